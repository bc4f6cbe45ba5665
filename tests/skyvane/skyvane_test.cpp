/*
 * Runs the whole viewer against a scripted TNC, with its keys queued beforehand and a virtual
 * clock. The fixture's Run builds a machine and a viewer, captures both output streams and returns
 * them with the exit code. The tests then compare the bytes written to the line, the texts and the
 * screen. The record, clock and viewer stay in the fixture, so they can be examined after Run
 * returns, and a test that loops over cases has to reset the record itself.
 */
#include "skyvane/skyvane.hpp"

#include "skyvane/viewer_texts.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pc/clock/clock.hpp"
#include "pc/display/psf_font.hpp"
#include "pc/display/window/display.hpp"
#include "pc/machine/machine.hpp"
#include "pc/video/text_dump.hpp"
#include "tests/skyvane/opener_for.hpp"

namespace skyvane {
namespace {

// Answers the "Press any key to continue" prompt, so each key list starts with it. The high byte
// is the scan code and the low byte the character.
constexpr std::uint16_t any_key = 0x1E61;  // a

const std::string instructions =
    "\n\nCOM1: set for 9600 Baud . . .\n"
    "\nPress F1 to toggle from CMD: mode to WEFAX mode\n"
    "\n When in WEFAX mode:\n"
    "\nPress '1' for 1 scan  per line\n"
    "Press '2' for 2 scans per line\n"
    "Press '3' for 3 scans per line\n"
    "Press '4' for 4 scans per line\n"
    "Press '5' for 5 scans per line\n"
    "Press '6' for 6 scans per line\n\n"
    " When in CMD: mode:\n\n"
    "Press ESC to exit to DOS\n\n";

// A window that the user closes as soon as it shows graphics.
class ClosedInGraphics final : public pc::Display {
 public:
  // Latches: once a graphics mode has been shown the window stays closed, even when the viewer
  // goes back to text mode while it cleans up.
  void present(const pc::Video& video) override { closed_ = closed_ || !video.is_text_mode(); }
  void pump(pc::Keyboard&) override {}
  void wait(int, pc::Waker&) override {}
  bool closed() const override { return closed_; }

 private:
  bool closed_ = false;
};

// A TNC that answers the viewer's dialogue; the WEFAX stream is two scans.
std::map<std::string, std::string> AnsweringTnc() {
  // Keys are command lines without their carriage return, so the empty key answers a bare one. The
  // command replies begin with the command itself, because the dialogue waits for that echo before
  // it goes on.
  return {
      {"", "\r\ncmd:"},
      {"MAXUSERS", "MAXUSERS\r\nMAXUSERS 4/10\r\ncmd:"},
      {"MAXUSERS 0/1", "MAXUSERS 0/1\r\ncmd:"},
      {"WEFAX 1280", "WEFAX 1280\r\n" + std::string(160, '\xF0')},
      {"\x03", ""},
      {"MAXUSERS 4/10", "MAXUSERS 4/10\r\ncmd:"},
  };
}

class SkyvaneTest : public ::testing::Test {
 protected:
  struct Outcome {
    int exit_code;
    std::string error;
    std::string output;
  };

  // The keys are the whole session, so the list must end with one that leaves the viewer, unless
  // the display closes itself. Without a display the viewer's texts go to standard error, where
  // the tests read them.
  Outcome Run(std::vector<std::string> arguments, std::vector<std::uint16_t> keys,
              pc::Adapter adapter = pc::Adapter::ega,
              std::unique_ptr<pc::Display> display = nullptr) {
    pc::MachineOptions options;
    options.adapter = adapter;
    options.baud = baud_;
    machine_.emplace(options, clock_, std::move(display));
    for (const std::uint16_t key : keys) machine_->keyboard.push(key);
    // The viewer expects the program name first, as in argv.
    arguments.insert(arguments.begin(), "skyvane");
    viewer_.emplace(*machine_, arguments, testing_support::OpenerFor(record_));
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    const int code = viewer_->Run();
    // Both captures must end before the next Run, since GoogleTest allows only one at a time for
    // each stream.
    std::string output = ::testing::internal::GetCapturedStdout();
    return {code, ::testing::internal::GetCapturedStderr(), output};
  }

  std::optional<std::uint32_t> baud_;  // --baud
  pc::VirtualClock clock_;
  testing_support::LineRecord record_;
  std::optional<pc::Machine> machine_;
  // Declared last and so destroyed first at teardown, while the machine and the record it refers
  // to still exist.
  std::optional<Skyvane> viewer_;
};

TEST_F(SkyvaneTest, StartsWithItsTextsOpensCom1AndEndsOnEsc) {
  struct Case {
    pc::Adapter adapter;
    std::vector<std::string> arguments;
    std::string probe_and_options;
    PainterKind painter;
  };
  // The last case has an EGA but asks for CGA with -c: the probe still reports the EGA, and the
  // option decides the painter.
  const Case cases[] = {
      {pc::Adapter::ega, {}, "EGA found\n", PainterKind::ega},
      {pc::Adapter::cga, {}, "EGA not found, using CGA\n", PainterKind::cga},
      {pc::Adapter::ega,
       {"-1", "-c"},
       "EGA found\nUsing CGA\nSet for single port TNC\n",
       PainterKind::cga},
  };
  for (const Case& c : cases) {
    // The histories grow with each opening of the line, so without this the second case would find
    // two divisors where one is expected.
    record_ = {};
    const Outcome outcome = Run(c.arguments, {any_key, pc::key::esc}, c.adapter);
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_TRUE(outcome.error.starts_with("skyvane 0.2"));
    // Skips the banner and compares everything from the probe's line to the end, so an extra or
    // missing text fails too.
    const std::size_t probe = outcome.error.find("EGA ");
    ASSERT_NE(probe, std::string::npos);
    EXPECT_EQ(outcome.error.substr(probe), c.probe_and_options +
                                               "\n Press any key to continue : " + instructions +
                                               "In WEFAX mode, F2 saves the picture as "
                                               "WEFAX001.PNG, WEFAX002.PNG, ...\n\n");
    EXPECT_EQ(viewer_->Options().painter, c.painter);
    // The UART divides 115200, so 9600 baud is 115200 / 9600 = 12. The line control value 0x03
    // means eight data bits, no parity and one stop bit.
    EXPECT_EQ(record_.divisor_history, std::vector<std::uint16_t>{12});
    EXPECT_EQ(record_.line_control_history, std::vector<std::uint8_t>{0x03});
    EXPECT_EQ(record_.written, "\r");
    EXPECT_TRUE(record_.stopped);
    // The port was given no earlier register values, so restoring must bring back the default
    // ones.
    EXPECT_EQ(viewer_->Port().Registers(), UartRegisters{});
    EXPECT_EQ(machine_->keyboard.size(), 0u);
  }
}

// --baud programs COM1 at its divisor, past the viewer's own 9600, and the
// instructions name that rate.
TEST_F(SkyvaneTest, BaudProgramsCom1AndIsNamedInTheInstructions) {
  // Must be set before Run, which copies it into the machine's options. The divisor becomes 115200
  // / 57600 = 2.
  baud_ = 57600;
  const Outcome outcome = Run({}, {any_key, pc::key::esc});
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(record_.divisor_history, std::vector<std::uint16_t>{2});
  EXPECT_NE(outcome.error.find("\n\nCOM1: set for 57600 Baud . . .\n\nPress F1"), std::string::npos)
      << outcome.error;
  EXPECT_EQ(outcome.error.find("9600 Baud"), std::string::npos);
}

// In a window the texts belong in the window, not on the launching terminal's
// standard error (here captured, as a 2>file would take it).
TEST_F(SkyvaneTest, InAWindowItsTextsAreOnThePageAndNotOnStandardError) {
  // SDL's dummy driver lets the window open on a machine without a screen.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  auto font = pc::PsfFont::load(pc::PsfFont::default_path);
  ASSERT_TRUE(font) << font.error();
  const Outcome outcome = Run({}, {any_key, pc::key::esc}, pc::Adapter::ega,
                              std::make_unique<pc::WindowDisplay>("skyvane", std::move(*font)));
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.output, "");
  // The page is read after the viewer has ended, so its texts must still be there then.
  const std::string page = pc::text_dump(machine_->video);
  EXPECT_NE(page.find("Press F1 to toggle from CMD: mode to WEFAX mode"), std::string::npos)
      << page;
  EXPECT_NE(page.find("In WEFAX mode, F2 saves the picture as WEFAX001.PNG"), std::string::npos)
      << page;
}

// The expected bytes need an explicit length of 7, because a plain C string would end at the arrow
// key's zero. The literal is split after \x03 because b and c are hex digits and would be taken
// into the escape.
TEST_F(SkyvaneTest, TerminalSendsTypedBytesAndShowsWhatTheTncSends) {
  // The answer to the opening carriage return is six bytes long. Six keys come between the first
  // one and ESC, which gives the loop enough passes to show the whole prompt.
  record_.replies = {{"", "\r\ncmd:"}};
  // Each pass of the loop takes one key and shows one received byte.
  const Outcome outcome =
      Run({}, {any_key, 0x1E61, 0x1C0D, pc::key::up, 0x2E03, 0x3062, 0x2E63, pc::key::esc});
  EXPECT_EQ(outcome.exit_code, 0);
  // An arrow key sends its zero character byte; Ctrl-C goes to the TNC too.
  EXPECT_EQ(record_.written, std::string("\ra\r\0\x03"
                                         "bc",
                                         7));
  const std::string screen = pc::text_dump(machine_->video);
  EXPECT_NE(screen.find("\ncmd:\n"), std::string::npos) << screen;
}

TEST_F(SkyvaneTest, F1RunsTheWefaxDialogueAndPutsMaxUsersBack) {
  record_.replies = AnsweringTnc();
  const Outcome outcome = Run({}, {any_key, pc::key::f1, pc::key::f1, pc::key::esc});
  EXPECT_EQ(outcome.exit_code, 0);
  // The first F1 asks for MAXUSERS, sets it to 0/1 and starts the stream; the second sends Ctrl-C,
  // a carriage return and the saved setting. The first and last carriage returns frame the
  // dialogue.
  EXPECT_EQ(record_.written,
            "\r"
            "MAXUSERS\r"
            "MAXUSERS 0/1\r"
            "WEFAX 1280\r"
            "\x03"
            "\r"
            "MAXUSERS 4/10\r"
            "\r");
  // Taken from the line after the echo, complete with the command name, so it can be sent back as
  // it stands.
  EXPECT_EQ(viewer_->SavedMaxUsers(), "MAXUSERS 4/10");
  EXPECT_EQ(outcome.output, "");
  EXPECT_EQ(machine_->video.mode(), pc::video_mode::text80);
  // The painter ran on the EGA page: both scans on line 0.
  EXPECT_EQ(machine_->video.ega_page()[0], 0xF0);
  EXPECT_EQ(machine_->video.ega_page()[79], 0xF0);
  EXPECT_EQ(machine_->video.ega_page()[80], 0);
}

TEST_F(SkyvaneTest, ClosingTheWindowInWefaxModeStillPutsTheTncBack) {
  record_.replies = AnsweringTnc();
  // There is no second F1 and no ESC: the closed window alone must end both the painter and the
  // terminal. The bytes expected are the same as when the user leaves with F1.
  const Outcome outcome =
      Run({}, {any_key, pc::key::f1}, pc::Adapter::ega, std::make_unique<ClosedInGraphics>());
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(record_.written,
            "\rMAXUSERS\rMAXUSERS 0/1\rWEFAX 1280\r"
            "\x03\rMAXUSERS 4/10\r\r");
  EXPECT_TRUE(record_.stopped);
}

TEST_F(SkyvaneTest, SinglePortTncSendsOnlyTheWefaxCommandAndCarriageReturns) {
  record_.replies = AnsweringTnc();
  const Outcome outcome = Run({"-1"}, {any_key, pc::key::f1, pc::key::f1, pc::key::esc});
  EXPECT_EQ(outcome.exit_code, 0);
  // With -1 the MAXUSERS query, the change and the putting back all drop out, which is why nothing
  // is saved either.
  EXPECT_EQ(record_.written, "\rWEFAX 1280\r\x03\r\r");
  EXPECT_EQ(viewer_->SavedMaxUsers(), "");
}

TEST_F(SkyvaneTest, ASilentTncIsReportedAtTheStepThatFailed) {
  struct Case {
    std::vector<std::string> arguments;
    std::string written;
    std::string output;
  };
  // With no replies set, the dialogue carries on past the unanswered query and gives up only at
  // the following command. With -1 the WEFAX command is the first step, so it fails there. The
  // final x is the key typed after F1.
  const Case cases[] = {
      {{}, "\rMAXUSERS\rMAXUSERS 0/1\rx", "TNC may not be responding!\n"},
      {{"-1"}, "\rWEFAX 1280\rx", "TNC may not be reponding!!\n"},
  };
  for (const Case& c : cases) {
    record_ = {};
    // The clock runs on from case to case, so each measures from its own start.
    const std::uint64_t start_us = clock_.now_us();
    // The key after F1 shows that the terminal carries on.
    const Outcome outcome = Run(c.arguments, {any_key, pc::key::f1, 0x2D78, pc::key::esc});
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(record_.written, c.written);
    EXPECT_EQ(outcome.output, c.output);
    // Each wait gives up after about three seconds of silence, the reply line too.
    const int waits = c.arguments.empty() ? 3 : 1;
    // Three waits make 9 virtual seconds and one makes 3, within a tenth of a second.
    EXPECT_NEAR(static_cast<double>(clock_.now_us() - start_us), waits * 3e6, 0.1e6);
  }
}

// A TNC that answers without echoing its commands is told at once, not after the
// budget, and one streaming its chart unechoed is stopped and put back.
TEST_F(SkyvaneTest, ATncThatDoesNotEchoIsToldToTurnEchoOn) {
  struct Case {
    std::vector<std::string> arguments;
    std::string written;
  };
  // In the first case the dialogue stops after the query, before any setting was changed, so there
  // is nothing to undo. In the second the stream is already running and needs Ctrl-C before the
  // terminal can go on.
  const Case cases[] = {
      {{}, "\rMAXUSERS\rx"},
      {{"-1"}, "\rWEFAX 1280\r\x03\r\rx"},
  };
  for (const Case& c : cases) {
    record_ = {};
    record_.replies = {
        {"", "\r\ncmd:"},
        {"MAXUSERS", "\r\nMAXUSERS 4/10\r\ncmd:"},
        {"WEFAX 1280", "\r\n" + std::string(3000, '\xF0')},
        {"\x03", ""},
    };
    const std::uint64_t start_us = clock_.now_us();
    const Outcome outcome = Run(c.arguments, {any_key, pc::key::f1, 0x2D78, pc::key::esc});
    EXPECT_EQ(record_.written, c.written);
    EXPECT_EQ(outcome.output, std::string(texts::NoEcho));
    // Below the three seconds of a single wait, so running out even one budget fails the test.
    EXPECT_LT(clock_.now_us() - start_us, 2'000'000u);
  }
}

// Counts how often the machine shows the screen and takes input.
class CountingDisplay final : public pc::Display {
 public:
  // The count lives in the test because the display itself is handed over to the machine.
  explicit CountingDisplay(int& presents) : presents_(presents) {}
  void present(const pc::Video&) override { ++presents_; }
  void pump(pc::Keyboard&) override {}
  void wait(int, pc::Waker&) override {}

 private:
  int& presents_;
};

TEST_F(SkyvaneTest, TheScreenStaysLiveWhileTheDialogueWaitsForASilentTnc) {
  int presents = 0;
  Run({"-1"}, {any_key, pc::key::f1, pc::key::esc}, pc::Adapter::ega,
      std::make_unique<CountingDisplay>(presents));
  // About three seconds of waiting, with the screen shown about 60 times a second.
  EXPECT_GT(presents, 100);
}

}  // namespace
}  // namespace skyvane
