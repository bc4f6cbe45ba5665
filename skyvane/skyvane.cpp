#include "skyvane/skyvane.hpp"

#include <optional>
#include <string>
#include <utility>

#include "pc/machine/machine.hpp"
#include "pc/machine/program_exit.hpp"
#include "pc/posix/quit_signal.hpp"
#include "pc/serial/line_settings.hpp"
#include "skyvane/tnc_restore.hpp"
#include "skyvane/viewer_texts.hpp"
#include "skyvane/wefax_painter.hpp"
#include "tnc/tnc_commands.hpp"

namespace skyvane {

namespace {

constexpr int com1_index = 0;
// The PC's serial clock gives 115200 baud at divisor 1, and 115200 / 12 = 9600.
constexpr std::uint16_t divisor_9600 = 12;
// Bits 0-1 set select 8 data bits; bits 2 and 3 clear mean one stop bit and no parity.
constexpr std::uint8_t line_control_8n1 = 0x03;

// A caller's opener takes precedence. The fallback holds the machine by reference, so the machine
// must outlive it.
LineOpener MachineOpener(pc::Machine& machine, LineOpener opener) {
  if (opener) return opener;
  return [&machine](int com_number) { return machine.open_com(com_number); };
}

}  // namespace

// Members are built in declaration order, which matters here: port_ is given pacer_, and dialogue_
// is given both, so they must stay declared in that order.
Skyvane::Skyvane(pc::Machine& machine, std::vector<std::string> words, LineOpener opener)
    : machine_(machine),
      words_(std::move(words)),
      pacer_(machine.clock, machine.waker, [&machine] { machine.refresh(); }),
      bios_(machine.keyboard, machine.video),
      port_(MachineOpener(machine, std::move(opener)), pacer_),
      dialogue_(port_, pacer_) {}

int Skyvane::Run() {
  // The port goes back to how it was found however the run ends.
  const pc::quit_signal::FinishOnExit restore([this] { port_.PortRestore(); });
  try {
    StartUp();
    TerminalLoop();
  } catch (const pc::ProgramExit& exit) {
    return exit.code;
  }
}

void Skyvane::StartUp() {
  // Ctrl-C and Ctrl-Break arrive as ordinary keys and go to the TNC like any
  // other; main ignores the terminal's interrupt signal.
  bios_.ClearScreen();
  WriteError(texts::Banner);
  for (const std::string_view line : texts::Notice) WriteError(line);

  options_ = ApplyOptions(words_, ProbeAdapter());
  for (const std::string& message : options_.messages) WriteError(message);

  WriteError(texts::PressAnyKey);
  bios_.KeyRead();

  bios_.ClearScreen();
  // --baud was checked to be 115200 / a whole divisor.
  const std::uint32_t rate = machine_.baud_override().value_or(9600);
  const std::uint16_t divisor = pc::divisor_for_baud(rate).value_or(divisor_9600);
  WriteError(texts::RateBefore);
  WriteError(std::to_string(rate));
  WriteError(texts::RateAfter);
  for (const std::string_view line : texts::Instructions) WriteError(line);
  WriteError(texts::SaveInstruction);

  if (!port_.PortOpen(com1_index, divisor, line_control_8n1)) {
    machine_.write_host_diagnostic("COM1 could not be opened: " + port_.OpenError() + "\n");
  }
  port_.PortPutChar(tnc::carriage_return);
}

PainterKind Skyvane::ProbeAdapter() {
  const pc::Video& video = machine_.video;
  // An adapter ROM begins with 55 AA, and the EGA's carries the letters IBM at offset 1Eh. All
  // five bytes must match, otherwise the CGA is assumed.
  const bool ega = video.rom_byte(0x0000) == 0x55 && video.rom_byte(0x0001) == 0xAA &&
                   video.rom_byte(0x001E) == 'I' && video.rom_byte(0x001F) == 'B' &&
                   video.rom_byte(0x0020) == 'M';
  WriteError(ega ? texts::EgaFound : texts::EgaNotFound);
  return ega ? PainterKind::ega : PainterKind::cga;
}

// Each pass handles at most one key and one received byte, so neither direction can starve the
// other. `found` tells the machine's poll whether the pass had work.
void Skyvane::TerminalLoop() {
  for (;;) {
    bool found = false;
    if (bios_.KeyWaiting()) {
      found = true;
      const std::uint16_t key = bios_.KeyRead();
      // Run puts the port back on the way out.
      if (key == pc::key::esc) throw pc::ProgramExit{0};
      if (key == pc::key::f1) {
        WefaxDialogue();
      } else {
        // Keys are compared as full 16-bit words above, but only the low byte is sent.
        port_.PortPutChar(static_cast<std::uint8_t>(key & 0xFF));
      }
    }
    if (port_.PortCharReady()) {
      found = true;
      machine_.console.write(port_.PortGetChar());
    }
    ReportLostLine();
    // Nothing in this loop is due at a set time: idle, it waits for a key or a byte.
    machine_.poll(found, pc::Machine::no_deadline);
  }
}

void Skyvane::WefaxDialogue() {
  if (!options_.single_port_tnc) {
    dialogue_.SendCommandLine(tnc::maxusers);
    // Answered without the echo: nothing is changed yet, so stop here and say why.
    if (dialogue_.WaitForEcho(tnc::maxusers_echo, NoEchoAfterBytes, TncDialogue::PromptEnds::yes) ==
        TncDialogue::Echo::unechoed) {
      WriteOutput(texts::NoEcho);
      return;
    }
    saved_max_users_ = dialogue_.ReadReplyLine();
    dialogue_.SendCommandLine(tnc::maxusers_single);
    if (!dialogue_.WaitForText(tnc::prompt)) {
      WriteOutput(texts::MaxUsersFailed);
      return;
    }
  }
  dialogue_.SendCommandLine(tnc::wefax);
  switch (dialogue_.WaitForEcho(tnc::wefax_echo, NoEchoAfterBytes, TncDialogue::PromptEnds::no)) {
    case TncDialogue::Echo::echoed:
      break;
    case TncDialogue::Echo::silent:
      WriteOutput(texts::WefaxFailed);
      return;
    case TncDialogue::Echo::unechoed: {
      // Streaming its chart unechoed: stop the stream and put the TNC back.
      port_.PortPutChar(tnc::command_char);
      {
        const TncRestore restore(
            port_, dialogue_, bios_,
            options_.single_port_tnc ? std::nullopt : std::optional(saved_max_users_));
      }
      WriteOutput(texts::NoEcho);
      return;
    }
  }

  std::optional<base::Result<std::string>> saved;
  {
    // However the painter ends (a closed window ends the program from inside
    // it), the TNC is put back on the way out of this block.
    const TncRestore restore(
        port_, dialogue_, bios_,
        options_.single_port_tnc ? std::nullopt : std::optional(saved_max_users_));
    WefaxPainter painter(options_.painter, port_, bios_, machine_);
    painter.Run();
    saved = painter.LastSave();
  }

  if (saved) {
    WriteError(*saved ? "Picture saved as " + saved->value() + "\n"
                      : "Picture not saved: " + saved->error() + "\n");
  }
}

// Called on every pass of the terminal loop; an empty reason means there is no loss to report.
// Loss and return are tested separately, so one pass can report both, the loss first.
void Skyvane::ReportLostLine() {
  const std::string reason = port_.TakeLostReason();
  if (!reason.empty()) machine_.write_host_diagnostic("\nCOM1 lost: " + reason + "\n");
  if (port_.TakeBackNotice()) {
    machine_.write_host_diagnostic("\nCOM1 is back: " + port_.Describe() + "\n");
  }
}

// Handle 2 is standard error, handle 1 in WriteOutput standard output.
void Skyvane::WriteError(std::string_view text) {
  machine_.write_standard(2, text);
}

void Skyvane::WriteOutput(std::string_view text) {
  machine_.write_standard(1, text);
}

}  // namespace skyvane
