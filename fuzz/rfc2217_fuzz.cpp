// The Telnet / Com Port Control codec. Every input is used three ways:
//  1. as raw bytes from a peer: no more data bytes out than in, well-formed events,
//     subnegotiations within their bound, and the stream back in step after a
//     fixed tail (IAC SE IAC SE 'x' always ends on the data byte 'x');
//  2. as a script of things to send (data, negotiations, subnegotiations,
//     commands): encoding then decoding gives exactly the same events back;
//  3. as a script of option requests between two OptionTables with crossing
//     messages: the exchange ends, and both ends then agree on every option.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

#include "pc/serial/rfc2217_codec.hpp"

namespace {

namespace telnet = pc::telnet;
using Bytes = std::vector<std::uint8_t>;

void fail(const char* what, std::size_t detail) {
  std::fprintf(stderr, "rfc2217: %s (%zu)\n", what, detail);
  std::abort();
}

bool is_verb(std::uint8_t b) {
  return b == telnet::will || b == telnet::wont || b == telnet::do_ || b == telnet::dont;
}

void check_event(const telnet::Event& event) {
  switch (event.kind) {
    case telnet::Event::Kind::data:
      if (event.option != 0 || !event.payload.empty()) fail("data event with extras", 0);
      break;
    case telnet::Event::Kind::negotiation:
      if (!is_verb(event.byte)) fail("negotiation with a bad verb", event.byte);
      break;
    case telnet::Event::Kind::subnegotiation:
      if (event.payload.size() > telnet::max_subnegotiation_bytes) {
        fail("subnegotiation over its bound", event.payload.size());
      }
      break;
    case telnet::Event::Kind::command:
      if (event.byte == telnet::iac || event.byte == telnet::sb || event.byte == telnet::se ||
          is_verb(event.byte)) {
        fail("command event with a byte that has its own meaning", event.byte);
      }
      break;
  }
}

void decode_raw(const std::uint8_t* data, std::size_t size) {
  telnet::Decoder decoder;
  std::size_t data_out = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (const auto event = decoder.push(data[i])) {
      check_event(*event);
      if (event->kind == telnet::Event::Kind::data) ++data_out;
    }
  }
  if (data_out > size) fail("more data bytes out than in", data_out);
  const std::uint8_t tail[] = {telnet::iac, telnet::se, telnet::iac, telnet::se, 'x'};
  std::optional<telnet::Event> last;
  for (const std::uint8_t byte : tail) {
    if (auto event = decoder.push(byte)) last = std::move(event);
  }
  if (!last || last->kind != telnet::Event::Kind::data || last->byte != 'x') {
    fail("decoder not back in step after IAC SE IAC SE", 0);
  }
}

void round_trip(FuzzedDataProvider& in) {
  std::vector<telnet::Event> sent;
  Bytes wire;
  while (in.remaining_bytes() > 0 && sent.size() < 512) {
    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
      case 0: {
        const Bytes chunk = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 64));
        telnet::encode_data(chunk, wire);
        for (const std::uint8_t b : chunk) sent.push_back({telnet::Event::Kind::data, b, 0, {}});
        break;
      }
      case 1: {
        static constexpr std::uint8_t verbs[] = {telnet::will, telnet::wont, telnet::do_,
                                                 telnet::dont};
        const std::uint8_t verb = verbs[in.ConsumeIntegralInRange(0, 3)];
        const auto option = in.ConsumeIntegral<std::uint8_t>();
        const Bytes bytes = telnet::negotiation(verb, option);
        wire.insert(wire.end(), bytes.begin(), bytes.end());
        sent.push_back({telnet::Event::Kind::negotiation, verb, option, {}});
        break;
      }
      case 2: {
        const auto option = in.ConsumeIntegral<std::uint8_t>();
        const Bytes payload = in.ConsumeBytes<std::uint8_t>(
            in.ConsumeIntegralInRange<std::size_t>(0, telnet::max_subnegotiation_bytes));
        const Bytes bytes = telnet::subnegotiation(option, payload);
        wire.insert(wire.end(), bytes.begin(), bytes.end());
        sent.push_back({telnet::Event::Kind::subnegotiation, 0, option, payload});
        break;
      }
      case 3: {
        // Com Port Control commands, with their parse checked on the way.
        const auto command = in.ConsumeIntegral<std::uint8_t>();
        const bool baud = in.ConsumeBool();
        const auto value = in.ConsumeIntegral<std::uint32_t>();
        const Bytes bytes = baud ? telnet::com_port_baudrate(command, value)
                                 : telnet::com_port_command(command, value & 0xFF);
        wire.insert(wire.end(), bytes.begin(), bytes.end());
        Bytes payload{command};
        if (baud) {
          for (int shift = 24; shift >= 0; shift -= 8) payload.push_back((value >> shift) & 0xFF);
        } else {
          payload.push_back(value & 0xFF);
        }
        const auto parsed = telnet::parse_com_port(payload);
        if (!parsed || parsed->command != command) fail("com port command lost", command);
        if (parsed->number() != (baud ? value : (value & 0xFF))) fail("com port value lost", 0);
        sent.push_back({telnet::Event::Kind::subnegotiation, 0, telnet::option_com_port, payload});
        break;
      }
      default: {
        // A bare command (NOP, GA, ...): any byte that has no meaning of its own.
        const auto command = in.ConsumeIntegralInRange<std::uint8_t>(241, 249);
        wire.push_back(telnet::iac);
        wire.push_back(command);
        sent.push_back({telnet::Event::Kind::command, command, 0, {}});
        break;
      }
    }
  }
  telnet::Decoder decoder;
  std::vector<telnet::Event> got;
  for (const std::uint8_t byte : wire) {
    if (auto event = decoder.push(byte)) got.push_back(std::move(*event));
  }
  if (got.size() != sent.size()) fail("round trip changed the number of events", got.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (!(got[i] == sent[i])) fail("round trip changed an event", i);
  }
}

// Two ends of a connection with their option tables and the bytes in flight.
struct End {
  telnet::OptionTable table;
  telnet::Decoder decoder;
  std::deque<std::uint8_t> to_peer;
};

void send(End& from, const Bytes& bytes) {
  from.to_peer.insert(from.to_peer.end(), bytes.begin(), bytes.end());
}

// Delivers one byte from one end to the other; false when nothing was in flight.
bool deliver(End& from, End& to) {
  if (from.to_peer.empty()) return false;
  const std::uint8_t byte = from.to_peer.front();
  from.to_peer.pop_front();
  if (const auto event = to.decoder.push(byte);
      event && event->kind == telnet::Event::Kind::negotiation) {
    send(to, to.table.receive(event->byte, event->option));
  }
  return true;
}

void negotiate(FuzzedDataProvider& in) {
  // The client accepts binary and suppress-go-ahead both ways and wants the
  // server's Com Port Control; the server offers all three.
  const std::vector<std::uint8_t> common{telnet::option_binary, telnet::option_suppress_go_ahead};
  std::vector<std::uint8_t> with_com = common;
  with_com.push_back(telnet::option_com_port);
  End ends[2] = {{telnet::OptionTable(common, with_com), {}, {}},
                 {telnet::OptionTable(with_com, common), {}, {}}};
  std::size_t delivered = 0;
  while (in.remaining_bytes() > 0) {
    const int side = in.ConsumeIntegralInRange(0, 1);
    if (in.ConsumeIntegralInRange(0, 2) == 0) {
      // A few options, some that neither end accepts.
      static constexpr std::uint8_t options[] = {0, 1, 3, 24, 44};
      const std::uint8_t option = options[in.ConsumeIntegralInRange(0, 4)];
      send(ends[side],
           ends[side].table.request(in.ConsumeBool() ? telnet::will : telnet::do_, option));
    } else if (deliver(ends[side], ends[1 - side])) {
      ++delivered;
    }
  }
  // Everything in flight arrives; replies to replies must die out.
  while (deliver(ends[0], ends[1]) || deliver(ends[1], ends[0])) {
    if (++delivered > 100000) fail("option negotiation does not end", delivered);
  }
  for (int option = 0; option < 256; ++option) {
    const auto o = static_cast<std::uint8_t>(option);
    if (ends[0].table.local_enabled(o) != ends[1].table.remote_enabled(o) ||
        ends[1].table.local_enabled(o) != ends[0].table.remote_enabled(o)) {
      fail("the two ends disagree on an option", option);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  decode_raw(data, size);
  FuzzedDataProvider script(data, size);
  round_trip(script);
  FuzzedDataProvider requests(data, size);
  negotiate(requests);
  return 0;
}
