#include "kestra/files/configuration.hpp"

#include "image/whole_file.hpp"
#include "kestra/files/wait_ticks.hpp"
#include "pc/dos/file_attributes.hpp"
#include "pc/dos/name_case.hpp"
#include "pc/dos/record_file.hpp"

namespace kestra {

namespace {
// About half a second at the PC's 18.2 ticks a second; the failure pause is about three.
constexpr std::uint16_t SavePauseTicks = 9;
// Long enough to read why the save failed.
constexpr std::uint16_t FailurePauseTicks = 54;
}  // namespace

std::uint8_t AttributeOf(int background, int foreground) {
  return static_cast<std::uint8_t>((background * 16 + foreground) & 0x7F);
}

void ApplyPortFields(const ConfigRecord& record, PortSettings& settings) {
  if (record.com_port >= 1 && record.com_port <= 4) settings.port_number = record.com_port;
  settings.baud_rate = record.baud_rate;
  // The record holds characters, not numbers, hence the comparison with '2'. A word length other
  // than '8' counts as 7.
  settings.stop_bits = record.stop_bits == '2' ? 2 : 1;
  settings.data_bits = record.word_length == '8' ? 8 : 7;
  switch (record.parity) {
    case 'E':
      settings.parity = 1;
      break;
    case 'O':
      settings.parity = 2;
      break;
    case 'N':
      settings.parity = 0;
      break;
    // An unknown letter means even parity, the same as the record's default 'E'.
    default:
      settings.parity = 1;
      break;
  }
}

void Configuration::LoadConfig() {
  Record = ConfigRecord{};
  pc::RecordFile file = pc::RecordFile::open_existing(files_, FileName);
  if (file.is_open()) {
    // Read aside: a short file must not leave half a record over the defaults.
    std::array<std::uint8_t, ConfigRecord::Bytes> bytes{};
    const bool whole = file.read_record(bytes);
    static_cast<void>(file.close());  // read only: what matters is whether it was whole
    if (whole) {
      Record = ConfigRecord::Decode(bytes);
      ApplyPortFields(Record, port_);
    }
  }
  screen_.SetAttrs({.lo = AttributeOf(Record.lo_background, Record.lo_foreground),
                    .hi = AttributeOf(Record.hi_background, Record.hi_foreground),
                    .lo_inverse = AttributeOf(Record.lo_foreground, Record.lo_background),
                    .hi_inverse = AttributeOf(Record.hi_foreground, Record.hi_background)});
  console_.set_text_attr(screen_.LoAttr());
  console_.clear_window();
}

base::Status Configuration::WriteRecord() {
  const pc::FileSystem& files = files_;
  // The file of that name whatever its letter case, else a new one.
  auto path = pc::existing_host_path(files, FileName);
  if (!path) {
    const auto typed = files.host_path(FileName);
    if (typed) path = pc::match_name_case(*typed, true);
  }
  if (!path) return base::fail("no such directory");
  const auto attributes = pc::host_attributes(*path);
  if (attributes && (*attributes & pc::dos_attribute::directory) != 0)
    return base::fail("a directory has that name");
  // As DOS would not create over it.
  if (attributes && (*attributes & pc::dos_attribute::read_only) != 0)
    return base::fail("the file is read-only");
  const auto bytes = Record.Encode();
  // Only an ordinary file is replaced: a FIFO or a device by that name is never
  // opened, where the save would wait for ever.
  const auto written = image::write_regular_file_whole(*path, bytes);
  if (written) return {};
  // "path: reason": the reason is what the operator needs.
  const std::string& error = written.error();
  const auto reason = error.rfind(": ");
  return base::fail(reason == std::string::npos ? error : error.substr(reason + 2));
}

void Configuration::SaveConfig() {
  pc::Console& console = console_;
  popup_.PopupOpen({.row = 12, .column = 25}, {.row = 18, .column = 55}, "", screen_.LoAttr());
  console.write_line();
  console.write(" Saving current configuration ");
  console.write_line();
  screen_.CursorHide();
  console.write(" to disk as KESTRA.CNF ");

  Record.options[0] = 0;
  Record.options[1] = 0;
  Record.options[2] = 0;
  Record.options[3] = 0;
  Record.options[4] = 1;
  Record.options[6] = 0;
  Record.options[7] = 0;
  Record.lo_foreground = screen_.LoAttr() & 0x0F;
  Record.lo_background = screen_.LoAttr() >> 4;
  Record.hi_background = screen_.HiAttr() >> 4;
  Record.hi_foreground = screen_.HiAttr() & 0x0F;
  Record.snow_checking = screen_.SnowCheck() ? 1 : 0;

  std::uint16_t pause = SavePauseTicks;
  last_save_ = WriteRecord();
  if (!last_save_) {
    console.write_line();
    console.write(" NOT SAVED: " + last_save_.error());
    pause = FailurePauseTicks;
  }
  WaitTicksOn(timing_, pause);
  popup_.PopupClose();
  screen_.CursorNormal();
}

}  // namespace kestra
