/*
 * Carries a YAPP session between the serial port, the keyboard and a pop-up. YappSend and
 * YappReceive each switch the TNC over, build their session and hand it to Run with a callback
 * that turns the session's state into two lines of text. Run returns when the session is over or
 * the port is lost; after a broken transfer on a live port LetQuiet discards the leftovers. Once
 * the pop-up is open, each path ends in Finish, which undoes the mode change and the pop-up.
 */
#include "kestra/transfer/yapp_transfer.hpp"

#include "kestra/terminal/control_chars.hpp"
#include "kestra/transfer/yapp_files.hpp"
#include "pc/dos/data_file.hpp"
#include "yapp/receiver.hpp"
#include "yapp/sender.hpp"

namespace kestra {

namespace {
constexpr pc::ScreenPos PopupTop{8, 6};
constexpr pc::ScreenPos PopupBottom{15, 75};
constexpr pc::ScreenPos PhaseAt{10, 9};
constexpr pc::ScreenPos ProgressAt{12, 9};
constexpr pc::ScreenPos HintAt{14, 9};
// Text starts at column 9, so 64 characters end at column 72, short of the pop-up's edge at 75.
constexpr std::size_t LineWidth = 64;
constexpr std::size_t ReceiveRunBytes = 1024;

// Makes each line exactly LineWidth long: the blanks wipe what a longer line left there before,
// and a text that is too long is cut to stay in the pop-up.
std::string Padded(std::string text) {
  text.resize(LineWidth, ' ');
  return text;
}

// The file's own name, without the drive and directory the selector may add.
std::string PlainName(const std::string& file_name) {
  const std::size_t cut = file_name.find_last_of(":/\\");
  return cut == std::string::npos ? file_name : file_name.substr(cut + 1);
}

std::string Ending(const yapp::Session& session) {
  switch (session.Ending()) {
    case yapp::Outcome::Done:
      return "done";
    case yapp::Outcome::Refused:
      return "refused: " + session.Reason();
    case yapp::Outcome::CancelledByUs:
      return "cancelled here";
    case yapp::Outcome::CancelledByPeer:
      return "cancelled by the other station" +
             (session.Reason().empty() ? std::string() : ": " + session.Reason());
    case yapp::Outcome::Failed:
      return "failed: " + session.Reason();
    case yapp::Outcome::Running:
      break;
  }
  return "stopped";
}
}  // namespace

void YappTransfer::Open(std::string_view title) {
  popup_.PopupOpen(PopupTop, PopupBottom, title, screen_.LoAttr());
  screen_.CursorHide();
  screen_.WriteAt(HintAt, "Esc cancels, any other key asks.", false);
}

void YappTransfer::Show(const View& view) {
  screen_.WriteAt(PhaseAt, Padded(view.phase), false);
  screen_.WriteAt(ProgressAt, Padded(view.progress), false);
}

// Two limits run side by side: heard moves on with each byte, began does not. A station that sends
// a byte every second keeps resetting the silence, so then only packet_ms ends the wait.
void YappTransfer::LetQuiet() {
  Show({"Waiting for the line to go quiet...", {}});
  const std::uint64_t began = NowMs();
  std::uint64_t heard = began;
  for (std::uint64_t now = began; now - heard < QuietMs && now - began < Timeouts.packet_ms;
       now = NowMs()) {
    bool found = false;
    while (com_.CharAvailable()) {
      com_.GetChar();
      heard = now;
      found = true;
    }
    if (console_.key_pressed()) {
      while (console_.key_pressed()) console_.read_key();
      return;
    }
    if (!com_.IsOpen()) return;
    timing_.idle.poll_until(found, timing_.clock.now_us() + ShowEveryMs * 1000);
  }
}

// The lines are written only after the pop-up is closed and the receive window entered, so they
// land in the converse text and not in the box.
void YappTransfer::Finish(const std::vector<std::string>& lines) {
  Show({"Going back to converse mode...", {}});
  keyboard_.KeepWaiting();
  modes_.ReturnToConverseMode();
  com_.FlushReceive();
  keyboard_.KeepWaiting();
  popup_.PopupClose();
  screen_.CursorNormal();
  split_.EnterReceiveWindow();
  split_.WriteLine();
  for (const std::string& line : lines) split_.WriteLine(line);
  split_.KeepReceiveCursor();
}

void YappTransfer::Key(yapp::Session& session, std::uint64_t now_ms) {
  pc::Console& console = console_;
  if (console.read_key() == ascii::Esc) {
    session.Cancel("Cancelled by the operator", now_ms);
    return;
  }
  while (console.key_pressed()) console.read_key();
  keyboard_.KeepWaiting();
  keyboard_.OperatorInterrupt();
  // The question can stay open for long, so the cancel takes a fresh time and not the now_ms from
  // before it.
  if (!keyboard_.OperatorContinue()) session.Cancel("Cancelled by the operator", NowMs());
  keyboard_.KeepWaiting();
  screen_.CursorHide();
}

// Each pass feeds what arrived, lets the session act on the time, sends what the port will take,
// then looks at the port, the keyboard and the display. No step waits for the line, so a stalled
// transmitter leaves Esc and the time-outs working.
template <class ShowFn>
bool YappTransfer::Run(yapp::Session& session, ShowFn show) {
  const std::uint32_t losses = com_.LineLosses();
  std::string out;
  std::size_t out_at = 0;
  std::uint64_t shown_ms = 0;
  bool first = true;
  while (!session.Finished()) {
    std::uint64_t now = NowMs();
    bool found = false;
    if (com_.CharAvailable()) {
      const std::span<const std::uint8_t> run = com_.PeekRun(ReceiveRunBytes);
      session.Feed({reinterpret_cast<const char*>(run.data()), run.size()}, now);
      // Released only after Feed has read it, as run is a view into the port's own data and not a
      // copy.
      com_.TakeRun(run.size());
      found = true;
    }
    session.Poll(now);
    // One packet at a time from the engine, so a sender's data waits in the
    // engine (and its cancel goes out after at most one packet).
    if (out_at >= out.size() && session.HasOutput()) {
      out = session.TakeOutput();
      out_at = 0;
    }
    // Bytes the port will not take yet stay in out from out_at on, and the next pass goes on from
    // there.
    while (out_at < out.size() && com_.CtsReady() && com_.TransmitterReady()) {
      com_.WriteByte(static_cast<std::uint8_t>(out[out_at++]));
      found = true;
    }
    if (com_.LostSince(losses)) {
      session.Cancel("the port was lost", now);
      return false;
    }
    if (console_.key_pressed()) {
      Key(session, now);
      found = true;
      // Key may have waited for the operator's answer, so the time is read again before the
      // display uses it.
      now = NowMs();
    }
    // Looked at on every pass, so no file's end is missed; drawn now and then.
    const View view = show(now);
    if (first || now - shown_ms >= ShowEveryMs) {
      Show(view);
      shown_ms = now;
      first = false;
    }
    timing_.idle.poll_until(found, timing_.clock.now_us() + ShowEveryMs * 1000);
  }
  // The last state seen too (the file that ended the session).
  Show(show(NowMs()));
  // What the session said last (an AT, a CA) goes out whole.
  out.erase(0, out_at);
  // The unsent rest of the last packet comes first, then the session's further output, so the
  // bytes keep their order on the line.
  out += session.TakeOutput();
  com_.SendString(out);
  return true;
}

void YappTransfer::YappSend() {
  popup_.PopupOpen({0, 0}, {0, 0}, "", screen_.LoAttr());
  console_.window({1, 1}, {25, 80});
  selector_.SelectPurpose = SelectPurposeSend;
  const std::string file_name = selector_.SelectFile();
  popup_.PopupClose();
  screen_.CursorNormal();
  split_.EnterReceiveWindow();
  if (file_name.empty()) return;
  auto file = pc::DataFile::open_read(files_, file_name);
  // The TNC is still in converse mode and the transfer pop-up not yet open, so the error is
  // written directly, without Finish.
  if (!file) {
    split_.WriteLine("YAPP: cannot send " + file.error());
    split_.KeepReceiveCursor();
    return;
  }
  yapp::FileHeader header{PlainName(file_name), file->size(),
                          yapp::StampFromTime(file->modified())};

  Open(" YAPP  send " + header.name + " ");
  Show({"Going to transparent mode...", {}});
  keyboard_.KeepWaiting();
  modes_.EnterTransparentMode();
  // The mode change may already be under way, so giving up here goes through Finish as well.
  if (!keyboard_.OperatorContinue()) {
    Finish({header.name + ": YAPP not started, the TNC did not answer"});
    return;
  }
  YappFileSource source(*file);
  yapp::SendOptions options;
  options.timeouts = Timeouts;
  const std::uint64_t began = NowMs();
  yapp::Sender sender(header, source, options, began);
  TransferProgress progress;
  // Set on the first look past Init and Header. Counting from there keeps the wait for the other
  // station's answer out of the rate.
  bool data_started = false;
  const bool port_kept = Run(sender, [&](std::uint64_t now) -> View {
    using State = yapp::Sender::State;
    switch (sender.Phase()) {
      case State::Init:
        return {"Waiting for " + header.name + " to be taken (SI sent)...", {}};
      case State::Header:
        return {"Header sent, waiting for the answer...", {}};
      default:
        break;
    }
    if (!data_started) {
      progress.Start(header.size, sender.ResumedFrom(), now);
      data_started = true;
    }
    progress.Update(sender.Position(), now);
    std::string phase = header.name;
    if (sender.ChecksumMode()) phase += ", with checksums";
    if (sender.ResumedFrom() > 0) phase += ", resumed at " + std::to_string(sender.ResumedFrom());
    if (sender.Phase() != State::Data) phase += ", waiting for the last answer";
    return {phase, progress.Line()};
  });
  const std::uint64_t ended = NowMs();
  if (port_kept && sender.Ending() != yapp::Outcome::Done) LetQuiet();
  std::string line = header.name + " by YAPP: " + Ending(sender);
  // Run cancels the session itself when the port goes, so its own ending would hide the real
  // cause.
  if (!port_kept) line = header.name + " by YAPP: the port was lost";
  // Tested last, so a session that ended as Done is reported as sent even if the port was lost in
  // the same pass.
  if (sender.Ending() == yapp::Outcome::Done) {
    // If no look saw the data phase, the time is counted from began and includes the wait for the
    // answer.
    if (!data_started) progress.Start(header.size, sender.ResumedFrom(), began);
    progress.Update(sender.Position(), ended);
    line = header.name + " sent by YAPP" + (sender.ChecksumMode() ? " with checksums" : "") + ": " +
           progress.Summary(ended);
  }
  Finish({line});
}

void YappTransfer::YappReceive() {
  Open(" YAPP  receive ");
  Show({"SI received, going to transparent mode...", {}});
  keyboard_.KeepWaiting();
  modes_.EnterTransparentMode();
  if (!keyboard_.OperatorContinue()) {
    Finish({"YAPP: not received, the TNC did not answer"});
    return;
  }
  YappFileSink sink(files_);
  yapp::ReceiveOptions options;
  options.timeouts = Timeouts;
  yapp::Receiver receiver(sink, options, NowMs(), true);
  std::vector<std::string> lines;
  TransferProgress progress;
  int files_seen = 0;
  bool in_data = false;
  bool checksums = false;
  std::string notice;
  const bool port_kept = Run(receiver, [&](std::uint64_t now) -> View {
    if (receiver.FilesDone() > files_seen) {
      // A small file can come whole between two looks.
      if (!in_data) progress.Start(receiver.Header().size, receiver.ResumedFrom(), now);
      // For a file never seen in its data phase, Start and Summary get the same time: the line
      // says 0:00 and leaves out the rate.
      progress.Update(receiver.Stored(), now);
      lines.push_back(sink.StoredName() + " received by YAPP" +
                      (checksums ? " with checksums" : "") + ": " + progress.Summary(now));
      files_seen = receiver.FilesDone();
      // The next file must call Start again, or it would go on with this one's total and samples.
      in_data = false;
    }
    if (sink.Notice() != notice) {
      notice = sink.Notice();
      // Relies on the prefix that YappFileSink::Refuse puts before its reason; the two must change
      // together. A refused file never reaches the data phase, so this is where it gets its line.
      if (notice.starts_with("refused")) lines.push_back(receiver.Header().name + ": " + notice);
    }
    if (receiver.Phase() != yapp::Receiver::State::Data) {
      return {receiver.Phase() == yapp::Receiver::State::Init ? "Waiting for the sender..."
                                                              : "Waiting for a header...",
              {}};
    }
    if (!in_data) {
      progress.Start(receiver.Header().size, receiver.ResumedFrom(), now);
      in_data = true;
    }
    progress.Update(receiver.Stored(), now);
    // Kept outside the callback because the line for a finished file is written on a later look.
    checksums = receiver.ChecksumMode();
    return {notice + (receiver.ChecksumMode() ? ", with checksums" : ""), progress.Line()};
  });
  if (port_kept && receiver.Ending() != yapp::Outcome::Done) LetQuiet();
  if (receiver.Ending() != yapp::Outcome::Done) {
    std::string line = (sink.StoredName().empty() ? "YAPP" : sink.StoredName()) + ": ";
    line += port_kept ? Ending(receiver) : "the port was lost";
    if (sink.KeptForResume() > 0) {
      line += "; " + std::to_string(sink.KeptForResume()) + " bytes kept for a resume";
    }
    // A refusal was normally reported by the callback already, so it adds a line only when there
    // is none at all.
    if (receiver.Ending() != yapp::Outcome::Refused || lines.empty()) lines.push_back(line);
  }
  Finish(lines);
}

}  // namespace kestra
