// KESTRA.CNF of any length and content, loaded at start-up and saved again.
// The input is the file.
//
// Checks: a file shorter than a record leaves the defaults and the port's start
// settings; a longer one gives the record of its first 78 bytes, which encodes
// back to them byte for byte, and port settings the driver can program (COM1-4,
// one or two stop bits, 7 or 8 data bits, a known parity); no attribute has the
// blink bit; loading leaves the file as it was; a save replaces it with exactly
// one whole record, which loads back as the record saved.

#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "kestra/comport/port_settings.hpp"
#include "kestra/files/config_record.hpp"
#include "kestra/files/configuration.hpp"
#include "kestra/screen/popup_window.hpp"
#include "kestra/screen/screen_kit.hpp"
#include "pc/clock/clock.hpp"
#include "pc/machine/machine.hpp"

namespace {

void fail(const char* what, std::size_t detail) {
  std::fprintf(stderr, "config_file: %s (%zu)\n", what, detail);
  std::abort();
}

using Bytes = std::vector<std::uint8_t>;

// One machine for all inputs, its drive D a temporary folder removed at exit: in
// memory where there is /dev/shm, as a save syncs the file to its disk.
struct Desk {
  static pc::MachineOptions Options(const std::filesystem::path& dir) {
    pc::MachineOptions options;
    options.drives = {{'D', dir.string()}};
    return options;
  }
  static std::filesystem::path MakeDir() {
    const std::filesystem::path shm = "/dev/shm";
    std::error_code error;
    const std::filesystem::path top =
        std::filesystem::is_directory(shm, error) ? shm : std::filesystem::temp_directory_path();
    std::string pattern = (top / "config_fuzz_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }
  Desk() {
    if (!machine.files.set_current_drive('D')) std::abort();
    screen.ScreenInit();
    machine.console.window(pc::screen_top_left, pc::screen_bottom_right);
  }
  ~Desk() {
    std::error_code error;
    std::filesystem::remove_all(dir, error);
  }

  void Write(const std::uint8_t* data, std::size_t size) const {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Bytes Read() const {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path dir = MakeDir();
  std::filesystem::path file = dir / "KESTRA.CNF";
  pc::VirtualClock clock;
  pc::Machine machine{Options(dir), clock, nullptr};
  kestra::ScreenKit screen{machine.video, machine.console};
  kestra::PopupWindow popup{machine.console, machine.heap, screen, [] {}};
};

void CheckPort(const kestra::PortSettings& port, const kestra::ConfigRecord& record) {
  if (port.port_number < 1 || port.port_number > 4) fail("COM port", port.port_number);
  if (record.com_port >= 1 && record.com_port <= 4 && port.port_number != record.com_port)
    fail("COM port not the record's", port.port_number);
  if (port.baud_rate != record.baud_rate) fail("baud rate not the record's", port.baud_rate);
  if (kestra::DivisorFor(port.baud_rate) == 0) fail("divisor 0", port.baud_rate);
  if (port.stop_bits != 1 && port.stop_bits != 2)
    fail("stop bits", static_cast<std::size_t>(port.stop_bits));
  if (port.data_bits != 7 && port.data_bits != 8)
    fail("data bits", static_cast<std::size_t>(port.data_bits));
  if (port.parity < 0 || port.parity > 2) fail("parity", static_cast<std::size_t>(port.parity));
}

void CheckAttributes(const Desk& desk) {
  for (const std::uint8_t attr : {desk.screen.LoAttr(), desk.screen.HiAttr(),
                                  desk.screen.LoInverseAttr(), desk.screen.HiInverseAttr()}) {
    if (attr & 0x80) fail("blink bit in an attribute", attr);
  }
  if (desk.machine.console.text_attr() != desk.screen.LoAttr())
    fail("console attribute", desk.machine.console.text_attr());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Desk desk;
  desk.Write(data, size);
  kestra::PortSettings port;
  kestra::Configuration config({desk.machine.console, desk.screen, desk.popup}, desk.machine.files,
                               desk.machine.timing(), port);
  config.LoadConfig();

  if (size < kestra::ConfigRecord::Bytes) {
    if (!(config.Record == kestra::ConfigRecord{})) fail("a short file changed the record", size);
    const kestra::PortSettings start;
    if (port.port_number != start.port_number || port.baud_rate != start.baud_rate ||
        port.stop_bits != start.stop_bits || port.data_bits != start.data_bits ||
        port.parity != start.parity)
      fail("a short file changed the port", size);
  } else {
    const auto encoded = config.Record.Encode();
    if (!std::equal(encoded.begin(), encoded.end(), data)) fail("record not as read", size);
    CheckPort(port, config.Record);
  }
  CheckAttributes(desk);
  if (desk.Read() != Bytes(data, data + size)) fail("loading changed the file", size);

  config.SaveConfig();
  if (!config.LastSave()) fail("save failed", 0);
  const Bytes saved = desk.Read();
  if (saved.size() != kestra::ConfigRecord::Bytes) fail("saved file size", saved.size());
  const kestra::ConfigRecord written = config.Record;
  kestra::PortSettings again;
  kestra::Configuration reload({desk.machine.console, desk.screen, desk.popup}, desk.machine.files,
                               desk.machine.timing(), again);
  reload.LoadConfig();
  if (!(reload.Record == written)) fail("saved record loads back otherwise", 0);
  CheckAttributes(desk);
  return 0;
}
