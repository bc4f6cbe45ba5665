#include "kestra/transfer/picture_receiver.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "picture/picture_stream.hpp"
#include "tests/kestra/transfer/transfer_station.hpp"
#include "tnc/transfer/transfer_texts.hpp"

namespace {

using testing_support::TransferStation;

const std::string SatRequest = "~~\\SAT.PIC\\16002\\134/Pix/~~\r";
const std::string Accept = "\r\r~~\\You may proceed.\r";

// The request arrives through the converse loop, as from the other station.
void Request(TransferStation& t, const std::string& line) {
  t.line->receive(line);
  t.station.Settle();
}

TEST(PictureReceiver, TakesAPictureStoresItAndClosesWithThanks) {
  TransferStation t;
  t.AnswerModeSwitches();
  const std::string pix = testing_support::NumberedPicture();
  t.data_phase = testing_support::FramedPicture(pix);
  Request(t, SatRequest);

  EXPECT_EQ(t.ReadFile("SAT.PIC"), testing_support::StoredPicture(pix));
  EXPECT_EQ(t.Files(), std::vector<std::string>{"SAT.PIC"});  // no temporary left
  EXPECT_EQ(t.line->written, "CONV\r" + Accept +
                                 "\x03\rTRANS\r\x03\x03\x03"
                                 "CONV\r" +
                                 "SAT.PIC received and stored to disk.\rThank you for the file.\r");
  EXPECT_NE(t.ReceiveWindow().find("16002 bytes received to SAT.PIC|"), std::string::npos)
      << t.ReceiveWindow();
  EXPECT_EQ(t.transfer.Receiver().ChecksumErrors, 0);
  EXPECT_TRUE(t.station.machine.video.is_text_mode());
  // The TNC was held off after blocks and let go again.
  const auto& lines = t.line->modem_control_history;
  EXPECT_NE(std::find(lines.begin(), lines.end(), 0x08), lines.end());
  EXPECT_EQ(lines.back(), 0x0B);
  EXPECT_TRUE(t.station.probe.Received().Lines().LastLine.empty());
}

TEST(PictureReceiver, ChecksumErrorsAreCountedOnTheLocalFinalLine) {
  TransferStation t;
  t.AnswerModeSwitches();
  const std::string pix = testing_support::NumberedPicture();
  std::string frames = testing_support::FramedPicture(pix);
  frames[7 + 10] ^= 0x01;           // data of block 1
  frames[128 * 5 + 7 + 3] ^= 0x40;  // data of block 6
  t.data_phase = frames;
  Request(t, SatRequest);
  // The wire texts are those of a completed transfer; locally the bad blocks show.
  EXPECT_TRUE(
      t.line->written.ends_with("SAT.PIC received and stored to disk.\rThank you for the file.\r"));
  EXPECT_EQ(t.transfer.Receiver().ChecksumErrors, 2);
  EXPECT_NE(t.ReceiveWindow().find("16002 bytes received to SAT.PIC, 2 bad blocks|"),
            std::string::npos)
      << t.ReceiveWindow();
}

// A damaged length byte loses the frame: the receiver finds its place again at
// the next block's preamble, and the picture is stored with that one block as
// zeros and counted bad; its bytes are not counted as received.
TEST(PictureReceiver, ADamagedFrameCostsOnlyItsBlockAndIsCountedBad) {
  TransferStation t;
  t.AnswerModeSwitches();
  const std::string pix = testing_support::NumberedPicture();
  std::string frames = testing_support::FramedPicture(pix);
  frames[128 * 2 + 6] ^= 0x10;  // the length byte of block 3
  t.data_phase = frames;
  Request(t, SatRequest);
  std::string want = testing_support::StoredPicture(pix);
  for (std::size_t i = 240; i < 360; ++i) want[picture::stream_to_buffer_offset(i)] = '\0';
  EXPECT_EQ(t.ReadFile("SAT.PIC"), want);
  EXPECT_EQ(t.transfer.Receiver().ChecksumErrors, 1);
  EXPECT_NE(t.ReceiveWindow().find("15882 bytes received to SAT.PIC, 1 bad blocks|"),
            std::string::npos)
      << t.ReceiveWindow();
}

TEST(PictureReceiver, RefusalsTheirFollowUpsAndTheirOrder) {
  struct Case {
    const char* name;
    std::string request;
    pc::Adapter adapter;
    std::vector<std::string> existing;
    std::string after_conv;  // what goes to the TNC after "CONV\r"
    std::string final_line;  // in the receive window, "" for none
  };
  const std::vector<Case> cases = {
      {"no backslash after the name",
       "~~\\SAT.PIC 16002\r",
       pc::Adapter::ega,
       {},
       "\r\r~~/Could not decode file name.\r",
       ""},
      {"no backslash after the size",
       "~~\\SAT.PIC\\16002/134/Pix/~~\r",
       pc::Adapter::ega,
       {},
       "\r\r~~/Cound not decode file size.\r",
       ""},
      {"no slash after the count",
       "~~\\SAT.PIC\\16002\\134\r",
       pc::Adapter::ega,
       {},
       "\r\r~~/Cound not decode block count.\r",
       ""},
      {"lower-case kind",
       "~~\\SAT.PIC\\16002\\134/pix/~~\r",
       pc::Adapter::ega,
       {},
       "\r\r~~/Only Pix transfers allowed with this pgm.\r",
       ""},
      {"no kind",
       "~~\\SAT.PIC\\16002\\134/~~\r",
       pc::Adapter::ega,
       {},
       "\r\r~~/Only Pix transfers allowed with this pgm.\r",
       ""},
      {"existing, even empty",
       SatRequest,
       pc::Adapter::ega,
       {"SAT.PIC"},
       "\r\r~~/File already exists.\rDuplicate filename SAT.PIC\r",
       "Dupe filename SAT.PIC"},
      {"existing in another letter case",
       SatRequest,
       pc::Adapter::ega,
       {"sat.pic"},
       "\r\r~~/File already exists.\rDuplicate filename SAT.PIC\r",
       "Dupe filename SAT.PIC"},
      {"existing on a monochrome display",
       SatRequest,
       pc::Adapter::mono,
       {"SAT.PIC"},
       "\r\r~~/File already exists.\rDuplicate filename SAT.PIC\r",
       "Dupe filename SAT.PIC"},
      {"monochrome display",
       SatRequest,
       pc::Adapter::mono,
       {},
       "\r\r~~/Unable to Rx pix... Monochrome Monitor...\r",
       "Cannot receive pix on MonoChrome Monitor."},
      {"letter after the count",
       "~~\\SAT.PIC\\16002\\134x/Pix/~~\r",
       pc::Adapter::ega,
       {},
       "\r\r~~/Cound not decipher block count.\rGot invalid block count 134x\r",
       "Invalid block count 134x"},
      {"count beyond 16 bits",
       "~~\\SAT.PIC\\16002\\40000/Pix/~~\r",
       pc::Adapter::ega,
       {},
       "\r\r~~/Cound not decipher block count.\rGot invalid block count 40000\r",
       "Invalid block count 40000"},
      {"negative count",
       "~~\\SAT.PIC\\16002\\-1/Pix/~~\r",
       pc::Adapter::ega,
       {},
       "\r\r~~/Cound not decipher block count.\rGot invalid block count -1\r",
       "Invalid block count -1"},
      {"control characters never reach our TNC",
       "~~\\SAT.PIC\\1\\1\x03"
       "CONV\x0D/Pix/~~\r",
       pc::Adapter::ega,
       {},
       "",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransferStation t(c.adapter);
    for (const std::string& name : c.existing) t.WriteFile(name, "");
    t.transfer.Receiver().AutoReceive(c.request);
    if (c.after_conv.empty()) {
      // The carriage return inside the count ended the line early: that is a refusal
      // of its own; fed whole, the count's Ctrl-C and CR go out as "?".
      t.line->written.clear();
      t.transfer.Receiver().AutoReceive("~~\\SAT.PIC\\1\\1\x03X\x0D/Pix/~~");
      EXPECT_EQ(t.line->written,
                "CONV\r\r\r~~/Cound not decipher block count.\rGot invalid block count 1?X?\r");
      continue;
    }
    EXPECT_EQ(t.line->written, "CONV\r" + c.after_conv);
    if (!c.final_line.empty()) {
      EXPECT_NE(t.ReceiveWindow().find(c.final_line + "|"), std::string::npos) << t.ReceiveWindow();
    }
    for (const std::string& name : c.existing) EXPECT_EQ(t.ReadFile(name), "");
    EXPECT_EQ(t.Files().size(), c.existing.size());
  }
}

TEST(PictureReceiver, NamesAreStoredOnlyAsPlainDosNamesHere) {
  struct Case {
    std::string announced;
    std::string stored;  // "" when refused
  };
  const std::vector<Case> cases = {
      {"../X", "X"},
      {"/etc/X", "X"},
      {"A:X.PIC", "X.PIC"},
      {"SUB/..", ""},
      {".HIDDEN", ""},
      // Longer names are cut as DOS cuts them; the rules hold for the whole name.
      {"TOOLONGNAME.PIC", "TOOLONGN.PIC"},
      {"A.PICT", "A.PIC"},
      {"verylongpict", "verylong"},
      {"ABCDEFGHIJ\x07.PIC", ""},
      {"NUL.PICTURE", ""},
      {"AUXILIARY", "AUXILIAR"},
      {"A B.PIC", ""},
      {"", ""},
      {"A.B.C", ""},
      {"SKY_1.PIC", "SKY_1.PIC"},
      // DOS device names, in any case and with any extension: on a DOS station
      // (or through a share) the picture would go to the device, not a file.
      {"CON", ""},
      {"nul.pic", ""},
      {"Aux.", ""},
      {"PRN.PIX", ""},
      {"COM1.PIC", ""},
      {"lpt9", ""},
      {"CLOCK$", ""},
      {"CONS.PIC", "CONS.PIC"},
      {"COM0.PIC", "COM0.PIC"},
      {"LPT10", "LPT10"},
      {"A!B.PIC", "A!B.PIC"},
      {"~KRX.TMP", "~KRX.TMP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.announced);
    TransferStation t;
    t.AnswerModeSwitches();
    t.data_phase = testing_support::FramedPicture(testing_support::NumberedPicture());
    t.transfer.Receiver().AutoReceive("~~\\" + c.announced + "\\16002\\134/Pix/~~\r");
    if (c.stored.empty()) {
      EXPECT_EQ(t.line->written, "CONV\r\r\r~~/Could not decode file name.\r");
      EXPECT_TRUE(t.Files().empty());
      EXPECT_NE(t.ReceiveWindow().find("File name refused: \""), std::string::npos)
          << t.ReceiveWindow();
    } else {
      EXPECT_EQ(t.Files(), std::vector<std::string>{c.stored});
    }
  }
}

// A configuration planted by a peer would be read at the next start, a temporary
// name removed as stale: each is refused as a name that is taken, and the
// operator is told why.
TEST(PictureReceiver, TheStationsOwnFilesAreRefusedAsExistingNames) {
  const struct {
    std::string name, refused;
  } cases[] = {{"KESTRA.CNF", "KESTRA.CNF"},
               {"kestra.cnf", "kestra.cnf"},
               {"A:KESTRA.CNF", "KESTRA.CNF"},
               {"../KESTRA.CNF", "KESTRA.CNF"},
               {"~KRX0000.TMP", "~KRX0000.TMP"},
               {"~krx9999.tmp", "~krx9999.tmp"},
               // Cut to 8+3 as stored, these would overwrite the same files.
               {"KESTRA.CNFX", "KESTRA.CNF"},
               {"~KRX00001.TMPA", "~KRX0000.TMP"}};
  for (const auto& [name, refused] : cases) {
    SCOPED_TRACE(name);
    TransferStation t;
    t.AnswerModeSwitches();
    t.data_phase = testing_support::FramedPicture(testing_support::NumberedPicture());
    t.transfer.Receiver().AutoReceive("~~\\" + name + "\\16002\\134/Pix/~~\r");
    EXPECT_EQ(t.line->written,
              "CONV\r\r\r~~/File already exists.\rDuplicate filename " + refused + "\r");
    EXPECT_TRUE(t.Files().empty());
    EXPECT_NE(t.ReceiveWindow().find("Refused " + refused + ": the station's own file|"),
              std::string::npos)
        << t.ReceiveWindow();
  }
}

// Bytes that would move the cursor out of the pop-up's line or ring show as "?".
TEST(PictureReceiver, ThePeersNumbersShowWithoutTheirControlCharacters) {
  TransferStation t;
  t.WriteFile("SAT.PIC", "");
  std::string shown;
  t.on_idle = [&] {
    if (shown.empty()) shown = pc::text_dump(t.station.machine.video);
  };
  t.transfer.Receiver().AutoReceive("~~\\SAT.PIC\\16\b\a002\\1\t3\n4/Pix/~~\r");
  EXPECT_NE(shown.find(" File contains 16??002 bytes ..."), std::string::npos) << shown;
  EXPECT_NE(shown.find(" Which will be sent in 1 3?4 blocks."), std::string::npos) << shown;
}

TEST(PictureReceiver, ASymbolicLinkByThatNameIsAnExistingFileAndIsNeverFollowed) {
  TransferStation t;
  std::filesystem::create_symlink(t.disk / "elsewhere", t.disk / "SAT.PIC");
  t.transfer.Receiver().AutoReceive(SatRequest);
  EXPECT_EQ(t.line->written, "CONV\r\r\r~~/File already exists.\rDuplicate filename SAT.PIC\r");
  EXPECT_FALSE(std::filesystem::exists(t.disk / "elsewhere"));
}

TEST(PictureReceiver, ACountOfZeroStoresAnEmptyPicture) {
  TransferStation t;
  t.AnswerModeSwitches();
  t.transfer.Receiver().AutoReceive("~~\\ZERO.PIC\\0\\0/Pix/~~\r");
  EXPECT_EQ(t.ReadFile("ZERO.PIC"), std::string(16384, '\0'));
  EXPECT_TRUE(t.line->written.ends_with(
      "ZERO.PIC received and stored to disk.\rThank you for the file.\r"));
}

TEST(PictureReceiver, AnAbortBlockFromTheSenderEndsItAndRemovesTheFile) {
  TransferStation t;
  t.AnswerModeSwitches();
  const std::string frames = testing_support::FramedPicture(testing_support::NumberedPicture());
  tnc::transfer::BlockBuffer abort;
  abort.Assign(tnc::transfer::SenderAbortText);
  t.data_phase = frames.substr(0, 128 * 3) + tnc::transfer::FrameBlock(abort);
  t.transfer.Receiver().AutoReceive(SatRequest);
  EXPECT_TRUE(t.Files().empty());
  EXPECT_TRUE(
      t.line->written.ends_with("CONV\rFile transfer ABORT ...\rFile removed from disk....\r"));
  EXPECT_EQ(t.line->written.find("Abort from user"), std::string::npos);
  EXPECT_NE(t.ReceiveWindow().find("File aborted and removed from disk...|"), std::string::npos);
}

TEST(PictureReceiver, EscapeAfterABlockSendsTheWholeAbortTextAndWaitsBeforeTheEscape) {
  TransferStation t;
  t.AnswerModeSwitches();
  t.data_phase = testing_support::FramedPicture(testing_support::NumberedPicture());
  // Esc once the first blocks are in.
  t.on_idle = [&] {
    if (t.data_phase.size() < 15000 && t.station.machine.keyboard.size() == 0 && t.prompts == 0 &&
        t.line->written.find("Abort") == std::string::npos) {
      t.station.machine.keyboard.push(pc::key::esc);
    }
  };
  t.transfer.Receiver().AutoReceive(SatRequest);
  const std::string& w = t.line->written;
  const std::size_t abort = w.find("\r\r~~/Abort from user/~~\r");
  ASSERT_NE(abort, std::string::npos) << w;
  EXPECT_EQ(w.substr(abort + 24, 3), "\x03\x03\x03");
  // 45 ticks after the abort text, then the escape's own 45 ticks of silence.
  EXPECT_EQ(t.sent_ticks[abort + 24] - t.sent_ticks[abort + 23], 90u);
  EXPECT_TRUE(w.ends_with("File transfer ABORT ...\rFile removed from disk....\r"));
  EXPECT_TRUE(t.Files().empty());
  EXPECT_EQ(t.prompts, 0);
}

TEST(PictureReceiver, AKeyDuringABlockWaitAnsweredNAbortsTheSameWay) {
  TransferStation t;
  t.AnswerModeSwitches();
  // Only part of the picture arrives; then the operator gives up.
  t.data_phase = testing_support::FramedPicture(testing_support::NumberedPicture()).substr(0, 3000);
  t.on_idle = [&] {
    if (t.data_phase.empty() && t.prompts == 0 && t.station.machine.keyboard.size() == 0 &&
        t.line->written.find("TRANS") != std::string::npos) {
      t.station.machine.keyboard.push(pc::keystroke_for_char('x'));
    }
  };
  t.transfer.Receiver().AutoReceive(SatRequest);
  EXPECT_EQ(t.prompts, 1);
  EXPECT_NE(t.line->written.find("\r\r~~/Abort from user/~~\r\x03"), std::string::npos);
  EXPECT_TRUE(t.Files().empty());
  EXPECT_NE(t.ReceiveWindow().find("File aborted and removed from disk...|"), std::string::npos);
}

TEST(PictureReceiver, APortLostDuringTheBlocksEndsItByItselfAndRemovesTheFile) {
  TransferStation t;
  t.AnswerModeSwitches();
  t.data_phase = testing_support::FramedPicture(testing_support::NumberedPicture()).substr(0, 3000);
  t.on_idle = [&] {
    if (t.data_phase.empty() && !t.line->is_lost &&
        t.line->written.find("TRANS") != std::string::npos)
      t.line->lose("device closed");
  };
  t.transfer.Receiver().AutoReceive(SatRequest);
  EXPECT_EQ(t.prompts, 0);
  EXPECT_TRUE(t.Files().empty());
  EXPECT_TRUE(t.line->written.ends_with("TRANS\r")) << t.line->written;
  EXPECT_NE(t.ReceiveWindow().find("File aborted and removed from disk...|"), std::string::npos)
      << t.ReceiveWindow();
}

// Over the line's 255 characters a request is refused as one that cannot be
// read, also when its first part is a good request: the sender learns at once.
TEST(PictureReceiver, ARequestLineOverTheLineLengthGetsARefusal) {
  for (const std::string& line :
       {"~~\\" + std::string(300, 'N') + "\\16002\\134/Pix/~~\r",
        "~~\\SAT.PIC\\16002\\134/Pix/~~" + std::string(250, ' ') + "\r"}) {
    TransferStation t;
    Request(t, line);
    EXPECT_EQ(t.line->written, "CONV\r\r\r~~/Could not decode file name.\r");
    EXPECT_TRUE(t.Files().empty());
  }
}

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// The sender's abort block after three blocks, with what runs while they arrive.
std::string AbortedAfterThreeBlocks() {
  tnc::transfer::BlockBuffer abort;
  abort.Assign(tnc::transfer::SenderAbortText);
  return testing_support::FramedPicture(testing_support::NumberedPicture()).substr(0, 128 * 3) +
         tnc::transfer::FrameBlock(abort);
}

// Under a umask that makes new files read-only the temporary file is still the
// station's own (0600) and goes when the transfer is aborted; a kept picture has
// the permissions the umask gives. "removed" is said only of a file that went.
TEST(PictureReceiver, TheTemporaryFileIsPrivateAndGoesWhateverTheUmask) {
  const mode_t old_umask = ::umask(0222);
  {
    TransferStation t;
    t.AnswerModeSwitches();
    t.data_phase = AbortedAfterThreeBlocks();
    mode_t during = 0;
    t.on_idle = [&] {
      if (during == 0) during = ModeOf(t.disk / "~KRX0000.TMP");
    };
    t.transfer.Receiver().AutoReceive(SatRequest);
    EXPECT_EQ(during, 0600u);
    EXPECT_TRUE(t.Files().empty()) << t.Files().front();
    EXPECT_NE(t.ReceiveWindow().find("File aborted and removed from disk...|"), std::string::npos);
  }
  {
    TransferStation t;
    t.AnswerModeSwitches();
    t.data_phase = testing_support::FramedPicture(testing_support::NumberedPicture());
    t.transfer.Receiver().AutoReceive(SatRequest);
    EXPECT_EQ(t.Files(), std::vector<std::string>{"SAT.PIC"});
    EXPECT_EQ(ModeOf(t.disk / "SAT.PIC"), 0444u);
  }
  ::umask(old_umask);
  {
    // Something the station cannot remove has taken the temporary name.
    TransferStation t;
    t.AnswerModeSwitches();
    t.data_phase = AbortedAfterThreeBlocks();
    t.on_idle = [&] {
      if (t.Exists("~KRX0000.TMP") && !t.Exists("MOVED")) {
        std::filesystem::rename(t.disk / "~KRX0000.TMP", t.disk / "MOVED");
        t.disk.make_dir("~KRX0000.TMP/inside");
      }
    };
    t.transfer.Receiver().AutoReceive(SatRequest);
    EXPECT_EQ(t.ReceiveWindow().find("removed from disk"), std::string::npos) << t.ReceiveWindow();
    EXPECT_NE(t.ReceiveWindow().find("File aborted; ~KRX0000.TMP could not be removed|"),
              std::string::npos)
        << t.ReceiveWindow();
    EXPECT_TRUE(t.line->written.ends_with("CONV\rFile transfer ABORT ...\r")) << t.line->written;
  }
}

// Temporary files that a receiver ended by force left behind go at the next
// start in that directory, and the operator is told; other things of such a
// name, and the files of a receiver still running, stay.
TEST(PictureReceiver, AStartRemovesStaleTemporaryFilesOnly) {
  testing_support::TempDir disk;
  disk.write("~KRX0000.TMP", 16384);
  disk.write("~krx0042.tmp", 100);
  disk.make_dir("~KRX0001.TMP");
  disk.write("KRX0002.TMP", 10);
  pc::FileSystem files{{{'D', disk.path()}}};
  static_cast<void>(files.set_current_drive('D'));
  auto running = pc::RecordFile::create_temporary(files, "~KRX0003.TMP");
  ASSERT_TRUE(running.is_open());

  testing_support::Station station(TransferStation::Options(disk, pc::Adapter::ega), {9, 5, 0, 0});
  static_cast<void>(station.machine.files.set_current_drive('D'));
  station.Start();
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(disk.path())) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"KRX0002.TMP", "~KRX0001.TMP", "~KRX0003.TMP"}));
  std::string shown;
  for (int row = 1; row <= 25; ++row) shown += station.Row(row) + "|";
  EXPECT_NE(shown.find(" Removed 2 temporary file(s) of a picture receiver that was ended"),
            std::string::npos)
      << shown;
}

TEST(PictureReceiver, RoomOnDiskIsComparedWithoutOverflow) {
  EXPECT_TRUE(kestra::EnoughRoom(std::int64_t{5} << 32, 16002));
  EXPECT_TRUE(kestra::EnoughRoom(16002, 16002));
  EXPECT_FALSE(kestra::EnoughRoom(16001, 16002));
  EXPECT_TRUE(kestra::EnoughRoom(-1, 16002));  // unknown refuses nothing
}

}  // namespace

namespace {

TEST(PictureReceiver, BlocksThatArriveWhileItSwitchesToTransparentModeAreKept) {
  TransferStation t;
  const std::string pix = testing_support::NumberedPicture();
  const std::string frames = testing_support::FramedPicture(pix);
  // A quick sender: its first blocks come right behind the TNC's echo of TRANS.
  t.Answer("\x03\r", "\r\ncmd:");
  t.Answer("TRANS\r", "TRANS\r\n" + frames.substr(0, 1000));
  t.Answer("\x03\x03\x03", "\r\ncmd:");
  t.data_phase = frames.substr(1000);
  t.transfer.Receiver().AutoReceive(SatRequest);
  EXPECT_TRUE(t.ReadFile("SAT.PIC") == testing_support::StoredPicture(pix));
  EXPECT_EQ(t.transfer.Receiver().ChecksumErrors, 0);
}

}  // namespace
