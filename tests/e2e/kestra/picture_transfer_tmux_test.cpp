// Two kestra programs, each on one of tncsim's ptys and connected to each other
// through its simulated air, exchange a picture with Alt-F1 in both directions.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/support/tmux_server.hpp"
#include "tests/support/transfer_picture.hpp"
#include "tests/support/two_stations_fixture.hpp"

namespace {

namespace fs = std::filesystem;

using testing_support::Count;

using testing_support::ReadWholeFile;
using testing_support::TransferPicture;

// Drives the two programs by keystrokes alone and judges a transfer by the files it leaves. Each
// station has a directory under dir named like its tmux session, "a" or "b": AltF1 writes the
// picture into the sender's, and the tests read the received copy from the other. StartStations
// has to run before any keys are sent. SendPicture returns once both screens have reported the
// end, so a test compares files only after that.
class PictureTransferInTmux : public testing_support::TwoStationsFixture {
 protected:
  void SetUp() override { StartTmuxStations("kpx"); }

  // from sends name with Alt-F1; to stores it.
  void SendPicture(const std::string& from, const std::string& to, const std::string& name,
                   const std::string& pix, std::chrono::seconds timeout) {
    AltF1(from, name, pix);
    ASSERT_TRUE(WaitLong(to, "bytes received to " + name, timeout));
    ASSERT_TRUE(WaitLong(from, name + " has been sent.", timeout));
  }
  // The inner braces close the stream, so the whole picture is on disk before kestra looks for it.
  // Each prompt is awaited before the next keys, which would otherwise reach the wrong dialog.
  void AltF1(const std::string& from, const std::string& name, const std::string& pix) {
    { std::ofstream(dir / from / name, std::ios::binary) << pix; }
    Send(from, "M-F1");
    ASSERT_TRUE(tmux->WaitFor(from, "Mask :"));
    // The quotes keep the name apart from Enter, which is a key name and not text.
    Send(from, "'" + name + "' Enter");
    ASSERT_TRUE(tmux->WaitFor(from, "Highlight Filename"));
    Send(from, "Enter");
    ASSERT_TRUE(tmux->WaitFor(from, "Send fild as :"));
    // Accepts the offered name unchanged, which is why SendPicture looks for the same name on the
    // receiver.
    Send(from, "Enter");
  }
};

TEST_F(PictureTransferInTmux, APictureTravelsBothWaysByteForByte) {
  StartStations("--no-pacing");
  const std::string there = TransferPicture(5);
  SendPicture("a", "b", "SAT.PIC", there, std::chrono::seconds(60));
  EXPECT_TRUE(ReadWholeFile(dir / "b" / "SAT.PIC") == there) << "the stored SAT.PIC differs";
  // Lets the first exchange finish on a's screen before b starts sending the other way.
  EXPECT_TRUE(WaitLong("a", "Thank you for the file.", std::chrono::seconds(20)));
  const std::string back = TransferPicture(11);
  SendPicture("b", "a", "BACK.PIC", back, std::chrono::seconds(60));
  EXPECT_TRUE(ReadWholeFile(dir / "a" / "BACK.PIC") == back) << "the stored BACK.PIC differs";
  EXPECT_EQ(Count(tmux->Screen("a"), "bad blocks"), 0u);
}

TEST_F(PictureTransferInTmux, APictureTravelsAtA9600BaudAirRate) {
  // 9600 bits a second are 1200 bytes, so the 16002 bytes of a picture need at least 13 seconds,
  // hence the longer timeout.
  StartStations("--no-pacing --air-rate 1200");
  const std::string pix = TransferPicture(7);
  SendPicture("a", "b", "SLOW.PIC", pix, std::chrono::seconds(90));
  EXPECT_TRUE(ReadWholeFile(dir / "b" / "SLOW.PIC") == pix) << "the stored SLOW.PIC differs";
}

TEST_F(PictureTransferInTmux, CorruptedBytesAreReportedAsBadBlocks) {
  // A seed whose few corrupted bytes fall into block data, so the framing holds.
  StartStations("--no-pacing --corruption-rate 0.0003 --seed 3");
  const std::string pix = TransferPicture(9);
  SendPicture("a", "b", "NOISY.PIC", pix, std::chrono::seconds(60));
  const std::string screen = tmux->Screen("b");
  EXPECT_GT(Count(screen, "bad blocks"), 0u) << screen;
  // Only the length is checked, because corrupted bytes may differ from those sent.
  EXPECT_TRUE(ReadWholeFile(dir / "b" / "NOISY.PIC").size() == 16384u);
}

TEST_F(PictureTransferInTmux, TheSimulatorsAutomaticStationTakesAndSendsPictures) {
  const fs::path store = dir / "station";
  fs::create_directory(store);
  const std::string theirs = TransferPicture(3);
  { std::ofstream(dir / "STATION.PIC", std::ios::binary) << theirs; }
  StartStations("--no-pacing --station " + store.string() + " --station-picture " +
                    (dir / "STATION.PIC").string(),
                "PIXSTN");
  const std::string ours = TransferPicture(13);
  // The other end is no kestra with a screen to watch, so SendPicture does not fit and both
  // reports are awaited on a.
  AltF1("a", "OURS.PIC", ours);
  ASSERT_TRUE(WaitLong("a", "OURS.PIC has been sent.", std::chrono::seconds(60)));
  // The station's own report, after which its stored copy can be read.
  ASSERT_TRUE(WaitLong("a", "OURS.PIC received and stored to disk.", std::chrono::seconds(30)));
  EXPECT_TRUE(ReadWholeFile(store / "OURS.PIC") == ours) << "the station stored another picture";

  // Typed as plain text over the connection, this asks the station for its picture.
  Send("a", "SEND Enter");
  ASSERT_TRUE(WaitLong("a", "16002 bytes received to STATION.PIC", std::chrono::seconds(60)));
  EXPECT_TRUE(ReadWholeFile(dir / "a" / "STATION.PIC") == theirs)
      << "kestra stored another picture";
}

}  // namespace
