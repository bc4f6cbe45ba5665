/*
 * Checks the picture station that the engine runs on the simulated air, with the test as the
 * operator and computer at TNC 0. A transfer starts with a header line in converse mode and goes
 * on only after the "You may proceed" answer; then TNC 0 turns transparent and the framed blocks
 * follow. Helpers build a test picture, cut it into frames and move the clock while collecting the
 * screen. The tests cover storing, refusing, sending, aborting, and the names that a typed SEND
 * may give.
 */
#include "tncsim/engine/remote_station.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.hpp"
#include "tests/tncsim/engine/engine_fixture.hpp"
#include "tnc/transfer/block_frame.hpp"
#include "tnc/transfer/transfer_header.hpp"

namespace tncsim {
namespace {

constexpr std::uint64_t second_us = 1'000'000;

// Maps a place in the 16002-byte stream to its place in the 16384-byte picture buffer. The stream
// holds 200 rows of 80 bytes, taken in turn from two halves 0x2000 apart: byte 80 lands at 8192,
// byte 160 at 80, byte 15999 at 16191. The last two bytes go to 8000 and 8001, just past the rows
// of the first half.
std::size_t BufferOffset(std::size_t i) {
  if (i >= 16000) return 8000 + (i - 16000);
  return (i / 80 % 2) * 0x2000 + (i / 160) * 80 + i % 80;
}

std::string Picture() {
  std::string pix(16384, '\0');
  // The i / 300 part breaks the 256-byte repeat of i * 7, so that misplaced data shows. The 382
  // bytes outside the stream stay zero, and the stored file must match there too.
  for (std::size_t i = 0; i < 16002; ++i) pix[BufferOffset(i)] = static_cast<char>(i * 7 + i / 300);
  return pix;
}

std::string Frames(const std::string& pix, std::size_t stream_bytes = 16002) {
  std::string frames;
  // 16002 bytes make 133 blocks of 120 and a last one of 42, hence the block count 134 in the
  // headers below.
  for (std::size_t at = 0; at < stream_bytes; at += 120) {
    tnc::transfer::BlockBuffer block;
    for (std::size_t i = at; i < std::min(at + 120, stream_bytes); ++i) {
      block.Append(static_cast<std::uint8_t>(pix[BufferOffset(i)]));
    }
    frames += tnc::transfer::FrameBlock(block);
  }
  return frames;
}

class RemoteStationTest : public ::testing::Test {
 protected:
  static SimulatorOptions Options(const testing_support::TempDir& dir) {
    SimulatorOptions options;
    options.station.call = "PIXSTN";
    options.station.store_dir = dir.path();
    return options;
  }
  // TNC 1 (index 0) connected to the station, in converse mode.
  void Connect() {
    const std::string shown = sim.type(0, "CONNECT PIXSTN\r");
    EXPECT_NE(shown.find("*** CONNECTED to PIXSTN"), std::string::npos) << shown;
  }
  // Waits in steps, collecting what TNC 1 shows.
  std::string WaitShown(std::uint64_t us) {
    // Output is read after every 10 ms step. A wait that is not a multiple of 10 ms is rounded up.
    std::string shown;
    for (std::uint64_t t = 0; t < us; t += 10'000) {
      sim.wait_us(10'000);
      shown += sim.shown(0);
    }
    return shown;
  }
  // Types bytes as a computer that heeds CTS would.
  void Feed(const std::string& bytes) {
    // Waiting moves the simulated clock, which is what lets the input buffer drain and CTS rise
    // again.
    for (const char c : bytes) {
      while (!sim.engine.cts(0)) sim.wait_us(10'000);
      sim.engine.input(0, static_cast<std::uint8_t>(c), sim.now_us);
    }
  }
  // Ctrl-C comes first because TRANS is a command and would be sent as text in converse mode.
  void Transparent() {
    sim.type(0, "\x03");
    sim.type(0, "TRANS\r");
  }

  // dir must stay declared before sim: Options reads its path while sim is built, and members are
  // destroyed in reverse order, so the engine goes before its folder.
  testing_support::TempDir dir;
  testing_support::EngineFixture sim{Options(dir)};
};

TEST_F(RemoteStationTest, ItIsOnTheAirButHasNoComputerLine) {
  EXPECT_EQ(sim.engine.tnc_count(), 2);
  ASSERT_NE(sim.engine.station(), nullptr);
  EXPECT_NE(sim.type(0, "STATIONS\r").find("PIXSTN  picture station"), std::string::npos);
}

TEST_F(RemoteStationTest, StoresAPictureAsAReceivingKestraWould) {
  // A link planted where a careless writer would put its partial file.
  std::filesystem::create_symlink(dir / "elsewhere", dir / "SAT.PIC.part");
  Connect();
  // The header goes out in converse mode and the answer is awaited before the switch to
  // transparent mode.
  sim.type(0, tnc::transfer::PictureHeader("SAT.PIC").Bytes());
  EXPECT_NE(WaitShown(second_us).find("\r\r~~\\You may proceed.\r"), std::string::npos);
  Transparent();
  const std::string pix = Picture();
  Feed(Frames(pix));
  WaitShown(second_us);
  std::ifstream in(dir / "SAT.PIC", std::ios::binary);
  const std::string stored{std::istreambuf_iterator<char>(in), {}};
  // Compared inside EXPECT_TRUE so that a failure prints the size rather than 16384 binary bytes.
  EXPECT_TRUE(stored == pix) << "stored " << stored.size() << " bytes, not the picture";
  // A writer that followed the planted link would have created its target. The listing below also
  // shows that the link is untouched and that no temporary file is left.
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"SAT.PIC", "SAT.PIC.part"}));
  // The closing lines follow once a kestra would be back in converse mode.
  sim.wait_us(45 * 55'000 + 4 * second_us);  // the sender's escape
  sim.type(0, "\x03\x03\x03");
  const std::string closing = WaitShown(15 * second_us);
  EXPECT_NE(closing.find("SAT.PIC received and stored to disk.\rThank you for the file.\r"),
            std::string::npos)
      << closing;
}

TEST_F(RemoteStationTest, RefusesAsAKestraWould) {
  { std::ofstream(dir / "OLD.PIC") << "x"; }
  Connect();
  struct Case {
    std::string header;
    std::string reply;
  };
  // All the cases run over one connection, so each refusal must leave the station ready for the
  // next header.
  const Case cases[] = {
      {tnc::transfer::PictureHeader("OLD.PIC").Bytes(),
       "~~/File already exists.\rDuplicate filename OLD.PIC\r"},
      {"\r\r~~\\A.PIC\\16002\\99999/Pix/~~\r",
       "~~/Cound not decipher block count.\rGot invalid block count 99999\r"},
      {"\r\r~~\\A.PIC\\16002\\134/pix/~~\r", "~~/Only Pix transfers allowed with this pgm.\r"},
      // The names a kestra refuses: the station's own files as existing ones.
      {"\r\r~~\\kestra.cnf\\16002\\134/Pix/~~\r",
       "~~/File already exists.\rDuplicate filename kestra.cnf\r"},
      {"\r\r~~\\~KRX0001.TMP\\16002\\134/Pix/~~\r",
       "~~/File already exists.\rDuplicate filename ~KRX0001.TMP\r"},
      {"\r\r~~\\CON.PIC\\16002\\134/Pix/~~\r", "~~/Could not decode file name.\r"},
      // Last, as it is accepted: the folder goes, the name with its "!" stays.
      {"\r\r~~\\../A!B.PIC\\16002\\134/Pix/~~\r", "\r\r~~\\You may proceed.\r"},
  };
  for (const Case& c : cases) {
    sim.type(0, c.header);
    const std::string shown = WaitShown(second_us);
    EXPECT_NE(shown.find(c.reply), std::string::npos) << c.header << " got " << shown;
  }
}

TEST_F(RemoteStationTest, SendsItsPictureWhenToldSoAndStopsAtAnAbort) {
  Connect();
  sim.type(0, "send\r");
  std::string shown = WaitShown(second_us);
  EXPECT_NE(shown.find("\r\r~~\\STATION.PIC\\16002\\134/Pix/~~\r"), std::string::npos) << shown;
  sim.type(0, "\r\r~~\\You may proceed.\r");
  Transparent();
  shown = WaitShown(5 * second_us);
  tnc::transfer::BlockReader reader;
  int blocks = 0;
  // Push gives a true result once for each completed block, so the text around the frames does not
  // count.
  for (const char c : shown) blocks += reader.Push(static_cast<std::uint8_t>(c)) ? 1 : 0;
  EXPECT_EQ(blocks, 134);

  // Again, and the receiver aborts after the first blocks arrived.
  sim.type(0, "\x03\x03\x03");
  WaitShown(3 * second_us);
  sim.type(0, "CONV\r");
  sim.type(0, "SEND\r");
  WaitShown(second_us);
  sim.type(0, "\r\r~~\\You may proceed.\r");
  Transparent();
  // Long enough for some blocks to arrive, but too short for all 134. The abort is then typed
  // while TNC 0 is still transparent.
  shown = WaitShown(1'600'000);
  sim.type(0, "\r\r~~/Abort from user/~~\r");
  shown += WaitShown(5 * second_us);
  reader.Start();
  blocks = 0;
  for (const char c : shown) blocks += reader.Push(static_cast<std::uint8_t>(c)) ? 1 : 0;
  // It stopped at once: the rest of the picture never came.
  EXPECT_GT(blocks, 0);
  // The count takes in blocks shown before and after the abort, so the limit leaves room for those
  // already on their way.
  EXPECT_LT(blocks, 60);
  EXPECT_FALSE(sim.engine.station()->busy());
}

TEST(SendCommand, TakesTheTypedNameWithItsEscapes) {
  struct Case {
    std::string line;
    std::optional<std::string> name;
  };
  // A bare SEND takes the default name, and quotes allow an empty name or outer spaces. \x with
  // two hex digits becomes one byte: A\x07B\x0d\xFF gives the five bytes A, 07, B, 0D, FF. An
  // incomplete or wrong escape stays as typed, and a line that is not a SEND gives no name.
  const Case cases[] = {
      {"SEND\r", "OWN.PIC"},
      {"  send  \r", "OWN.PIC"},
      {"SEND Sat.pic\r", "Sat.pic"},
      {"SEND ../X.PIC\r", "../X.PIC"},
      {"SEND A\\B\r", "A\\B"},
      {"SEND A\\x07B\\x0d\\xFF\r", std::string("A\x07"
                                               "B\r\xFF")},
      {"SEND \\x0\r", "\\x0"},
      {"SEND \\xZZ\r", "\\xZZ"},
      {"SEND \"\"\r", ""},
      {"SEND \" A \"\r", " A "},
      {"SENDER\r", std::nullopt},
      {"RESEND X\r", std::nullopt},
      {"\r", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(send_command_name(c.line, "OWN.PIC"), c.name) << c.line;
  }
}

TEST_F(RemoteStationTest, SendsUnderATypedNameAndTellsTheAnswer) {
  std::vector<std::string> reports;
  SimulatorOptions options = Options(dir);
  // The callback has to be in the options before the engine is built, so this test makes its own
  // fixture. reports is declared first and so outlives the engine that writes to it.
  options.station.report = [&](const std::string& line) { reports.push_back(line); };
  testing_support::EngineFixture told{options};
  const std::string connected = told.type(0, "CONNECT PIXSTN\r");
  ASSERT_NE(connected.find("*** CONNECTED to PIXSTN"), std::string::npos) << connected;
  told.type(0, "SEND NEVER\\x01.PIC\r");
  told.wait_us(second_us);
  EXPECT_NE(told.shown(0).find("\r\r~~\\NEVER\x01.PIC\\16002\\134/Pix/~~\r"), std::string::npos);
  // No answer came: a new SEND starts again instead of waiting on.
  told.type(0, "SEND \"\"\r");
  told.wait_us(second_us);
  EXPECT_NE(told.shown(0).find("\r\r~~\\\\16002\\134/Pix/~~\r"), std::string::npos);
  told.type(0, "\r\r~~/Could not decode file name.\r");
  told.wait_us(second_us);
  // The unanswered first SEND left no report. The two spaces stand around the empty name.
  EXPECT_EQ(reports, std::vector<std::string>{"PIXSTN:  answered ~~/Could not decode file name."});
  told.type(0, "SEND A\\x1B[2J\r");
  told.wait_us(second_us);
  told.type(0, "\r\r~~/Could not decode file name.\r");
  told.wait_us(second_us);
  ASSERT_EQ(reports.size(), 2u);
  // The typed \x1B went out as one byte; the report writes it as text again, so no raw control
  // byte gets into the line.
  EXPECT_EQ(reports[1], "PIXSTN: A\\x1B[2J answered ~~/Could not decode file name.");
  told.type(0, "SEND A\\B\r");
  told.wait_us(second_us);
  told.type(0, "\r\r~~/Could not decode file name.\r");
  told.wait_us(second_us);
  ASSERT_EQ(reports.size(), 3u);
  // A backslash in the name is doubled in the report, which tells it apart from the start of an
  // escape such as \x1B.
  EXPECT_EQ(reports[2], "PIXSTN: A\\\\B answered ~~/Could not decode file name.");
}

}  // namespace
}  // namespace tncsim
