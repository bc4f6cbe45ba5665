#pragma once
// A started kestra with the picture transfer installed, on a fake TNC line that
// answers from an ordered script, with a temporary directory as its current drive. Whenever the
// program idles, the operator's prompt is answered, data waiting for the data phase is fed in
// pieces, and a test's own hook may act.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestra/files/file_selector.hpp"
#include "kestra/transfer/picture_transfer.hpp"
#include "picture/picture_stream.hpp"
#include "tests/kestra/app/station_fixture.hpp"
#include "tests/support/fake_serial_line.hpp"
#include "tests/support/temp_dir.hpp"
#include "tnc/transfer/block_frame.hpp"

namespace testing_support {

class TransferStation {
 public:
  static constexpr std::size_t FeedPiece = 1500;

  explicit TransferStation(pc::Adapter adapter = pc::Adapter::ega)
      : station(Options(disk, adapter), {9, 5, 0, 0},
                std::make_unique<testing_support::SnoopDisplay>(
                    [this](const pc::Video& video, pc::Keyboard& keyboard) {
                      Idle(video, keyboard);
                    })) {
    static_cast<void>(station.machine.files.set_current_drive('D'));
    line->on_written = [this](std::uint8_t) { Written(); };
    station.probe.StartUp(std::make_unique<testing_support::FakeSerialLine>(*line));
    station.Settle();
    line->written.clear();
    sent_ticks.clear();
  }

  static pc::MachineOptions Options(const testing_support::TempDir& dir, pc::Adapter adapter) {
    pc::MachineOptions options;
    options.adapter = adapter;
    options.drives = {{'D', dir.path()}};
    return options;
  }

  // Once all the program wrote so far ends with `trigger`, `reply` arrives. Each
  // entry answers once, in the order of the script.
  void Answer(std::string trigger, std::string reply) {
    script_.emplace_back(std::move(trigger), std::move(reply));
  }
  // Into and out of transparent mode the TNC shows its prompt at once: after
  // Ctrl-C and CR, and after the escape.
  void AnswerModeSwitches() {
    Answer("\x03\r", "\r\ncmd:");
    Answer("\x03\x03\x03", "\r\ncmd:");
  }

  // Bytes that arrive once the program is in transparent mode and has emptied its
  // ring, a piece at a time while it has room.
  std::string data_phase;
  // Runs on every idle pass after the ones above.
  std::function<void()> on_idle;
  std::uint8_t answer = 'N';
  int prompts = 0;

  void WriteFile(const std::string& name, std::string_view bytes) {
    std::ofstream(disk / name, std::ios::binary) << bytes;
  }
  std::string ReadFile(const std::string& name) {
    std::ifstream in(disk / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  bool Exists(const std::string& name) { return std::filesystem::exists(disk / name); }
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(disk.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // The receive window's text, rows joined with "|", trailing blanks cut.
  std::string ReceiveWindow() {
    std::string text;
    for (int row = 1; row <= 18; ++row) {
      std::string r = station.Row(row);
      r.erase(r.find_last_not_of(' ') + 1);
      if (!r.empty()) text += r + "|";
    }
    return text;
  }
  std::uint64_t TickOfWritten(std::string_view what) {
    const std::size_t at = line->written.find(what);
    return at == std::string::npos ? 0 : sent_ticks[at + what.size() - 1];
  }

  testing_support::TempDir disk;
  testing_support::Station station;
  testing_support::LineRecord* line = station.line;
  std::vector<std::uint64_t> sent_ticks;  // the tick each written byte went out in
  kestra::PictureTransfer& transfer = station.probe.Transfer();

 private:
  void Written() {
    sent_ticks.push_back(station.clock.tick_count());
    if (next_ < script_.size() && line->written.ends_with(script_[next_].first)) {
      line->receive(script_[next_++].second);
    }
  }
  void Idle(const pc::Video& video, pc::Keyboard& keyboard) {
    if (pc::text_at(video, 23, 22, 15) == "Continue Y/N : " && keyboard.size() == 0) {
      ++prompts;
      keyboard.push(pc::keystroke_for_char(answer));
      return;
    }
    if (!data_phase.empty() && line != nullptr) {
      const std::size_t trans = line->written.rfind("TRANS\r");
      const bool flushed =
          trans != std::string::npos && station.clock.tick_count() > sent_ticks[trans + 5] + 5;
      if (flushed && station.probe.Com().UnreadCount() < 1000) {
        line->receive(data_phase.substr(0, FeedPiece));
        data_phase.erase(0, std::min(FeedPiece, data_phase.size()));
      }
    }
    if (on_idle) on_idle();
  }

  std::vector<std::pair<std::string, std::string>> script_;
  std::size_t next_ = 0;
};

// A picture with every byte of its image, its two numbers and its gaps set.
inline std::string NumberedPicture() {
  std::string pix(picture::picture_bytes, '\0');
  for (std::size_t i = 0; i < pix.size(); ++i) pix[i] = static_cast<char>(i * 13 + i / 256);
  return pix;
}

// What a sending kestra puts on the line for a picture: 134 framed blocks.
inline std::string FramedPicture(const std::string& pix) {
  const picture::PictureStream stream = picture::picture_stream(picture::PictureView(
      reinterpret_cast<const std::uint8_t*>(pix.data()), picture::picture_bytes));
  std::string frames;
  for (std::size_t at = 0; at < stream.size(); at += 120) {
    tnc::transfer::BlockBuffer block;
    const std::size_t n = std::min<std::size_t>(120, stream.size() - at);
    block.Assign(std::string_view(reinterpret_cast<const char*>(stream.data() + at), n));
    frames += tnc::transfer::FrameBlock(block);
  }
  return frames;
}

// What a receiving kestra stores for it: the image, the two numbers, zeros elsewhere.
inline std::string StoredPicture(const std::string& pix) {
  std::string stored(picture::picture_bytes, '\0');
  for (std::size_t i = 0; i < picture::picture_stream_bytes; ++i) {
    const std::size_t at = picture::stream_to_buffer_offset(i);
    stored[at] = pix[at];
  }
  return stored;
}

}  // namespace testing_support
