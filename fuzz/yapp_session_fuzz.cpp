// A YAPP sender and receiver of ours on one channel the input disturbs. Input:
// a byte of options (checksum offered, checksum wanted, resume, data size), a
// byte of file length (times 9), then steps of [op, arg]: deliver arg bytes one
// way or the other, let time pass, cancel either end, or (disturbing) drop,
// change or insert a byte.
//
// Checks, against a model of the file: what the receiver stores is always the
// file's own bytes from the start (never more than announced) while nothing
// was disturbed; on a clean channel both ends end Done, agree on the mode, and
// the receiver holds the file exact; whatever happens, both ends are over once
// the time-outs have run (no end waits for ever).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "yapp/receiver.hpp"
#include "yapp/sender.hpp"

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "yapp_session: %s\n", what);
  std::abort();
}

struct Source final : yapp::FileSource {
  std::string data;
  base::Result<std::size_t> ReadAt(std::uint64_t offset, std::span<char> into) override {
    if (offset > data.size()) fail("read past the end");
    const std::size_t n = std::min<std::size_t>(into.size(), data.size() - offset);
    std::copy_n(data.data() + offset, n, into.data());
    return n;
  }
};

struct Sink final : yapp::FileSink {
  std::string held;
  std::string data;
  bool open = false;
  yapp::HeaderAnswer Open(const yapp::FileHeader&) override {
    open = true;
    data = held;
    if (held.empty()) return {};
    return {yapp::HeaderAnswer::Action::Resume, held.size(), {}};
  }
  base::Status Write(std::string_view bytes) override {
    if (!open) fail("write to a closed file");
    data.append(bytes);
    return {};
  }
  base::Status Close() override {
    open = false;
    return {};
  }
  void Interrupted() override { open = false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t options = input[0];
  Source source;
  const std::size_t length = static_cast<std::size_t>(input[1]) * 9;
  for (std::size_t i = 0; i < length; ++i) source.data.push_back(static_cast<char>(i * 31 + 7));
  Sink sink;
  if ((options & 4) != 0) sink.held = source.data.substr(0, length / 2);

  yapp::SendOptions send_options;
  send_options.offer_checksum = (options & 1) != 0;
  send_options.data_bytes = 1 + ((options >> 3) & 0x1F) * 8;
  yapp::ReceiveOptions receive_options;
  receive_options.want_checksum = (options & 2) != 0;
  std::uint64_t now = 0;
  yapp::Sender sender({"file.bin", length, yapp::StampFromTime(1'600'000'000)}, source,
                      send_options, now);
  yapp::Receiver receiver(sink, receive_options, now, false);

  std::string to_receiver;
  std::string to_sender;
  bool disturbed = false;
  auto collect = [&] {
    sender.Poll(now);
    receiver.Poll(now);
    to_receiver += sender.TakeOutput();
    to_sender += receiver.TakeOutput();
  };
  auto deliver = [&](std::string& queue, yapp::Session& end, std::size_t n) {
    n = std::min(n, queue.size());
    end.Feed(std::string_view(queue).substr(0, n), now);
    queue.erase(0, n);
  };
  auto check_prefix = [&] {
    if (disturbed) return;
    if (sink.data.size() > length) fail("stored past the announced size");
    if (source.data.compare(0, sink.data.size(), sink.data) != 0)
      fail("stored bytes not the file's");
  };

  for (std::size_t at = 2; at + 1 < size; at += 2) {
    const std::uint8_t op = input[at];
    const std::uint8_t arg = input[at + 1];
    collect();
    switch (op % 10) {
      case 0:
      case 1:
      case 2:
        deliver(to_receiver, receiver, arg + 1u);
        break;
      case 3:
      case 4:
        deliver(to_sender, sender, arg + 1u);
        break;
      case 5:
        now += static_cast<std::uint64_t>(arg) * 1000;
        break;
      case 6:
        if (arg & 1)
          sender.Cancel("cancel", now);
        else
          receiver.Cancel("cancel", now);
        break;
      case 7: {
        std::string& queue = (arg & 1) ? to_sender : to_receiver;
        if (queue.empty()) break;
        queue.erase(arg % queue.size(), 1);
        disturbed = true;
        break;
      }
      case 8: {
        std::string& queue = (arg & 1) ? to_sender : to_receiver;
        if (queue.empty()) break;
        queue[arg % queue.size()] ^= static_cast<char>(arg | 1);
        disturbed = true;
        break;
      }
      case 9: {
        std::string& queue = (arg & 1) ? to_sender : to_receiver;
        queue.insert(queue.begin() + static_cast<std::ptrdiff_t>(arg % (queue.size() + 1)),
                     static_cast<char>(arg));
        disturbed = true;
        break;
      }
    }
    check_prefix();
  }

  // The rest on a clean channel, a second at a time, until both are over.
  const bool clean = !disturbed;
  const bool cancelled = sender.Ending() == yapp::Outcome::CancelledByUs ||
                         receiver.Ending() == yapp::Outcome::CancelledByUs;
  for (int round = 0; round < 4000 && !(sender.Finished() && receiver.Finished()); ++round) {
    collect();
    deliver(to_receiver, receiver, to_receiver.size());
    deliver(to_sender, sender, to_sender.size());
    collect();
    check_prefix();
    if (to_receiver.empty() && to_sender.empty()) now += 1000;
  }
  if (!sender.Finished() || !receiver.Finished()) fail("an end never finished");
  if (clean && !cancelled && sender.Ending() != yapp::Outcome::Failed) {
    // Only the time steps of the input can have made an end give up.
    if (sender.Ending() == yapp::Outcome::Done) {
      if (receiver.Ending() != yapp::Outcome::Done) fail("sender done, receiver not");
      if (sink.data != source.data) fail("file changed on the way");
      const bool checksum = send_options.offer_checksum && receive_options.want_checksum;
      if (sender.ChecksumMode() != checksum && length > sink.held.size())
        fail("ends disagree on the checksum mode");
    }
  }
  return 0;
}
