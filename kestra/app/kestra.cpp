#include "kestra/app/kestra.hpp"

#include <sstream>
#include <vector>

#include "kestra/terminal/credit_block.hpp"
#include "pc/machine/program_exit.hpp"
#include "pc/posix/quit_signal.hpp"
#include "tnc/tnc_commands.hpp"

namespace kestra {

Kestra::Kestra(pc::Machine& machine)
    : machine_(machine),
      screen_(machine.video, machine.console),
      com_(machine, machine.timing()),
      popup_(machine.console, machine.heap, screen_,
             [this] {
               com_.ClosePort();
               // The screen that shows the message is gone once the program has ended.
               shutdown_.SetReport("kestra: Out of Memory!!!");
             }),
      clock_(machine.timing()),
      split_(machine.video, machine.console, screen_),
      keyboard_(Dialogs(), machine.timing(), machine.printer, com_, split_, received_),
      shutdown_(Terminal(), start_directory_, pix_),
      commands_(Dialogs(), machine.video, split_, keyboard_, shutdown_),
      file_keys_(machine.console, split_),
      files_(Dialogs(), machine.files, machine.timing(), com_, file_keys_),
      received_(machine.console, no_receiver_),
      pix_graphics_(machine.video, screen_, pix_),
      pix_mode_(Terminal(), machine.heap, files_.Selector, pix_graphics_),
      transfer_(Terminal(), pix_, pix_graphics_, files_.Selector),
      yapp_(Terminal(), files_.Selector),
      pix_runner_(&pix_mode_),
      record_(machine.clock),
      scrollback_(machine.video, machine.console, machine, screen_, record_) {
  file_keys_.Attach(files_);
  commands_.SetFileKeys(file_keys_);
  received_.SetWatcher(&record_);
  split_.SetWatcher(&record_);
  keyboard_.SetWatcher(&record_);
  commands_.SetScrollbackOpener([this] { OpenScrollback(); });
  received_.SetAutoReceiver(transfer_.Receiver());
  commands_.SetAutoSender(transfer_.Sender());
  received_.SetYappStarter(yapp_);
  commands_.SetYappStarter(yapp_);
}

base::Status Kestra::StartUpHeapShortfall(std::size_t heap_bytes) {
  // The same blocks in the same order as StartUp takes them.
  pc::Heap heap(heap_bytes);
  const pc::HeapBlock screen_save = heap.allocate(TerminalScreenSaveBytes);
  if (!screen_save) return base::fail(std::string(NoRoomForScreenSave));
  const pc::HeapBlock blocks[] = {heap.allocate(PixModeStart::BlockBytes),
                                  heap.allocate(PixModeStart::BlockBytes),
                                  heap.allocate(PixModeStart::BlockBytes)};
  for (const pc::HeapBlock& block : blocks) {
    if (!block) return base::fail(std::string(NoRoomForPictureBuffers));
  }
  return {};
}

int Kestra::Run() {
  // The TNC's port is closed (modem lines down, the line stopped) on every way out
  // of the run: Alt-Q, a closed front-end, out of memory, any exception.
  const pc::quit_signal::FinishOnExit close_port([this] { com_.ClosePort(); });
  try {
    StartUp();
    for (;;) {
      ConversePass();
      const pc::Display* display = machine_.display();
      // The window or terminal went away: nobody is left to press Alt-Q.
      if (display != nullptr && display->closed()) return 0;
    }
  } catch (const pc::ProgramExit& exit) {
    return exit.code;
  }
}

void Kestra::PixModeInit() {
  pix_.NoteStartupVideoMode(machine_.video.mode());
  machine_.console.clear_window();
}

void Kestra::TakeStartupBlocks() {
  if (!pix_.TakeBlocks(machine_.heap)) {
    shutdown_.SetReport(std::string(NoRoomForPictureBuffers));
    throw pc::ProgramExit{1};
  }
}

void Kestra::StartUp(std::unique_ptr<pc::SerialLine> line) {
  pc::Console& console = machine_.console;
  screen_.ScreenInit();  // also resets the pop-up stack

  terminal_screen_save_ = machine_.heap.allocate(TerminalScreenSaveBytes);
  if (!terminal_screen_save_) {
    shutdown_.SetReport(std::string(NoRoomForScreenSave));
    throw pc::ProgramExit{1};
  }
  PixModeInit();

  console.set_text_attr(screen_.LoAttr());
  console.clear_window();
  console.write(" Loading Quillon standby... ");

  shown_minute_ = NoMinuteShown;
  clock_.UpdateClock();
  keyboard_.KeepWaiting();

  files_.Config.LoadConfig();
  screen_.SetSnowCheck(files_.Config.Record.snow_checking != 0);

  console.set_text_attr(screen_.LoAttr());
  console.clear_window();
  console.write("Initializing...  ");
  console.write_line();

  TakeStartupBlocks();

  // Kept whole: a path cut to fit would not lead back at exit.
  start_directory_ = machine_.files.current_directory(machine_.files.current_drive());
  if (const int stale = RemoveStaleTemporaries(machine_.files); stale > 0) {
    AddStartupNote(" Removed " + std::to_string(stale) +
                   " temporary file(s) of a picture receiver that was ended");
  }

  keyboard_.TypedLine.clear();
  split_.HomeTypingCursor();
  received_.ForgetLine();

  split_.DrawLayout();
  console.window({.row = SplitScreen::ReceiveTop, .column = 1},
                 {.row = SplitScreen::ReceiveBottom, .column = 80});

  if (line) {
    com_.OpenPortOn(std::move(line));
  } else {
    com_.OpenPort();
  }
  com_.FlushReceive();

  screen_.FillCharsAt({.row = SplitScreen::TypingTop, .column = 1}, SplitScreen::Block, 1, false);
  console.go_to({.x = 1, .y = 1});
  WriteCreditBlock();
  split_.KeepReceiveCursor();
}

void Kestra::WriteCreditBlock() {
  for (const std::string& line :
       CreditBlock(machine_.com_addresses(), com_.Settings, com_.LineRate()))
    split_.WriteLine(line);
  for (const std::string& line : startup_notes_) split_.WriteLine(line);
  port_shown_open_ = com_.IsOpen();
  shown_losses_ = com_.LineLosses();
  if (!port_shown_open_) ReportClosedPort();
}

void Kestra::ReportClosedPort() {
  const std::string port = " COM" + std::to_string(com_.Settings.port_number);
  // The reason first; advice, where there is any, on rows of its own.
  std::vector<std::string> lines;
  std::istringstream error(com_.OpenError());
  for (std::string line; std::getline(error, line);) lines.push_back(line);
  if (lines.empty()) lines.emplace_back();
  if (com_.OpenFailure() == pc::OpenFailure::in_use && !com_.IsOpen()) {
    split_.WriteLine(port + ": " + lines[0]);
  } else {
    split_.WriteLine(port + " is not open: " + lines[0]);
  }
  for (std::size_t i = 1; i < lines.size(); ++i) split_.WriteLine(" " + lines[i]);
}

void Kestra::ReportLostPort() {
  // On a row of its own, wherever the received text left the cursor.
  if (machine_.console.where_x() != 1) split_.WriteLine();
  ReportClosedPort();
}

void Kestra::ReportPortBack() {
  if (machine_.console.where_x() != 1) split_.WriteLine();
  split_.WriteLine(" COM" + std::to_string(com_.Settings.port_number) +
                   " is back: " + com_.Describe());
}

void Kestra::ShowClock() {
  clock_.UpdateClock();
  if (clock_.ClockMinute == shown_minute_) return;
  screen_.WriteAtAttr({.row = 20, .column = 74}, " " + clock_.TimeText + " ", screen_.LoAttr(),
                      false);
  shown_minute_ = clock_.ClockMinute;
}

void Kestra::ConversePass() {
  ShowClock();
  // A line that went away (an adapter pulled out, a server gone) would otherwise
  // swallow every typed byte without a word.
  const bool open = com_.IsOpen();
  const std::uint32_t losses = com_.LineLosses();
  if (port_shown_open_ && !open) ReportLostPort();
  if (port_shown_open_ && open && losses != shown_losses_) {
    // Lost and back while a transfer or a dialog had the screen: still said once.
    if (machine_.console.where_x() != 1) split_.WriteLine();
    split_.WriteLine(" COM" + std::to_string(com_.Settings.port_number) +
                     " is not open: " + com_.LastLossReason());
    ReportPortBack();
  }
  if (!port_shown_open_ && open) ReportPortBack();
  port_shown_open_ = open;
  shown_losses_ = losses;
  bool found = false;
  if (com_.CharAvailable()) {
    // Several bytes a pass; the batch ends at a line for the picture receiver, which
    // reads the ring itself once the bytes before it are out.
    const std::size_t taken = received_.ProcessReceivedRun(com_.PeekRun(ReceiveBatchBytes));
    com_.TakeRun(taken);
    if (received_.HandOffPending()) received_.HandOffLine();
    found = true;
  }
  if (machine_.console.key_pressed()) {
    HandleKey();
    found = true;
  }
  // Idle, the loop has nothing to do before a byte, a key or the clock's next minute.
  machine_.poll(found, clock_.NextMinuteUs());
}

void Kestra::HandleKey() {
  split_.KeepReceiveCursor();
  split_.EnterTypingWindow();
  const std::uint8_t c = commands_.ReadCommandKey();
  if (c == CtrlA) {
    EnterPixMode();
  } else if (c != 0) {
    keyboard_.HandleTypedChar(c);
  }
  split_.EnterReceiveWindow();
}

void Kestra::OpenScrollback() {
  // Called with the typing window current, as every key is.
  scrollback_.Run([this] {
    ShowClock();
    if (!com_.CharAvailable()) return false;
    split_.EnterReceiveWindow();
    received_.ProcessReceivedByte(com_.GetChar());
    split_.KeepReceiveCursor();
    split_.EnterTypingWindow();
    return true;
  });
}

void Kestra::EnterPixMode() {
  if (machine_.video.mode() == pc::video_mode::mono80) {
    split_.SetCursor(split_.TypingCursor());
    split_.WriteTypingNotice("Cannot enter KESTRA while in Monochrome Mode.");
  } else if (pix_runner_ != nullptr) {
    auto saved = terminal_screen_save_.bytes();
    screen_.VideoGet(screen_.Screen(), saved, pc::text_page_bytes);
    pix_runner_->RunPixMode();
    screen_.VideoPut(saved, screen_.Screen(), pc::text_page_bytes);
    split_.EnterReceiveWindow();
    // A wait for CTS that a key can break: a TNC switched off must not hold the terminal.
    keyboard_.SendWaitingCts(tnc::carriage_return);
  }
  split_.SetCursor(split_.TypingCursor());
}

}  // namespace kestra
