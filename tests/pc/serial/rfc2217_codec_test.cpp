/*
 * Exercises the Telnet layer beneath RFC 2217: a decoder that takes one byte at a time and gives
 * at most one event for it, encoders for data and COM port commands, and the option table that
 * decides which negotiations deserve an answer. The decoder keeps its state between bytes, so
 * several cases cut a sequence across reads. In the byte strings 255 is IAC, 250 opens a
 * subnegotiation, 240 (SE) closes it, and 44 is the COM port option.
 */
#include "pc/serial/rfc2217_codec.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace tn = pc::telnet;
using Bytes = std::vector<std::uint8_t>;
using Kind = tn::Event::Kind;

tn::Event data(std::uint8_t byte) {
  return {Kind::data, byte, 0, {}};
}
// The verb goes into the field that holds the value in a data event.
tn::Event negotiation(std::uint8_t verb, std::uint8_t option) {
  return {Kind::negotiation, verb, option, {}};
}
tn::Event sub(std::uint8_t option, Bytes payload) {
  return {Kind::subnegotiation, 0, option, std::move(payload)};
}

// Prints events as {kind,byte,option,[payload]} in plain numbers, so a failed comparison can be
// read against the table.
std::string describe(const std::vector<tn::Event>& events) {
  std::string text;
  for (const auto& e : events) {
    text += "{" + std::to_string(static_cast<int>(e.kind)) + "," + std::to_string(e.byte) + "," +
            std::to_string(e.option) + ",[";
    for (const auto b : e.payload) text += std::to_string(b) + " ";
    text += "]} ";
  }
  return text;
}

struct DecodeCase {
  const char* name;
  std::vector<Bytes> chunks;  // fed one after the other to the same decoder
  std::vector<tn::Event> expected;
};

TEST(TelnetDecoder, TableOfByteStrings) {
  // In the case split in every place, the payload is command 101 with 0, 0, 37, 128, which is 37 *
  // 256 + 128 = 9600. The 255 that follows 128 is no payload, because 240 comes next. In the
  // unterminated case, 255 253 throws away the collected 7 and the 3 becomes the option of a DO.
  const DecodeCase cases[] = {
      {"plain data", {{'a', 0, 0x0D}}, {data('a'), data(0), data(0x0D)}},
      {"doubled IAC is one data byte", {{1, 255, 255, 2}}, {data(1), data(255), data(2)}},
      {"doubled IAC split across reads", {{255}, {255, 7}}, {data(255), data(7)}},
      {"negotiation", {{255, 253, 44}}, {negotiation(tn::do_, 44)}},
      {"negotiation split after verb",
       {{255, 251}, {0, 'x'}},
       {negotiation(tn::will, 0), data('x')}},
      {"modem state notification", {{255, 250, 44, 107, 0x30, 255, 240}}, {sub(44, {107, 0x30})}},
      {"subnegotiation split in every place",
       {{255}, {250}, {44}, {101}, {0}, {0, 37}, {128, 255}, {240}, {'z'}},
       {sub(44, {101, 0, 0, 37, 128}), data('z')}},
      {"IAC doubled inside a subnegotiation",
       {{255, 250, 44, 1, 255, 255, 255, 240}},
       {sub(44, {1, 255})}},
      {"IAC doubled inside a subnegotiation, split",
       {{255, 250, 44, 1, 255}, {255, 255}, {240}},
       {sub(44, {1, 255})}},
      {"other commands", {{255, 241, 'a'}}, {{Kind::command, 241, 0, {}}, data('a')}},
      {"stray SE is dropped", {{255, 240, 'b'}}, {data('b')}},
      {"unterminated subnegotiation ends at the next command",
       {{255, 250, 44, 7, 255, 253, 3}},
       {negotiation(tn::do_, 3)}},
  };
  for (const auto& c : cases) {
    // One decoder lives through all chunks of a case, carrying a half-read sequence over the cut,
    // and a new one starts each case clean.
    tn::Decoder decoder;
    std::vector<tn::Event> events;
    for (const auto& chunk : c.chunks) {
      for (const auto byte : chunk) {
        // An event appears only with the byte that completes it: 255, 253, 44 gives nothing for
        // the first two and the negotiation on the third.
        if (auto event = decoder.push(byte)) events.push_back(*event);
      }
    }
    EXPECT_EQ(events, c.expected) << c.name << ": got " << describe(events);
  }
}

TEST(TelnetDecoder, OverlongSubnegotiationIsDroppedAndDecodingGoesOn) {
  tn::Decoder decoder;
  Bytes input{255, 250, 44};
  // Ten bytes over the limit. The decoder must drop the payload yet keep watching for IAC SE,
  // otherwise the 'k' after it would be swallowed or some of the 'q' bytes would come out as data.
  input.insert(input.end(), tn::max_subnegotiation_bytes + 10, 'q');
  input.insert(input.end(), {255, 240, 'k'});
  std::vector<tn::Event> events;
  for (const auto byte : input) {
    if (auto event = decoder.push(byte)) events.push_back(*event);
  }
  EXPECT_EQ(events, std::vector<tn::Event>{data('k')});
}

TEST(TelnetEncoder, DoublesIacInDataAndSubnegotiations) {
  Bytes out;
  const Bytes payload{0x00, 0xFF, 0x41, 0xFF};
  tn::encode_data(payload, out);
  EXPECT_EQ(out, (Bytes{0x00, 0xFF, 0xFF, 0x41, 0xFF, 0xFF}));
  // 0x0000FFFF baud: both 0xFF bytes of the value are doubled.
  EXPECT_EQ(tn::com_port_baudrate(tn::com::set_baudrate, 65535),
            (Bytes{255, 250, 44, 1, 0, 0, 255, 255, 255, 255, 255, 240}));
  // 9600 is 0x00002580, sent as four bytes with the high one first; none of them is 255, so
  // nothing is doubled.
  EXPECT_EQ(tn::com_port_baudrate(tn::com::set_baudrate, 9600),
            (Bytes{255, 250, 44, 1, 0, 0, 0x25, 0x80, 255, 240}));
  EXPECT_EQ(tn::com_port_command(tn::com::set_control, tn::com::control_dtr_on),
            (Bytes{255, 250, 44, 5, 8, 255, 240}));
}

TEST(TelnetEncoder, EncodedStreamDecodesBack) {
  Bytes all;
  // Every byte value once; only 255 is doubled, so 256 bytes become 257 on the wire.
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  Bytes wire;
  tn::encode_data(all, wire);
  // The value has 0xFF in its first byte and its last two. On the wire it ends in five 255 bytes
  // and a 240: two doubled pairs, then the closing IAC SE, which the decoder must pair up
  // correctly.
  const auto sub_bytes = tn::com_port_baudrate(tn::com::set_baudrate, 0xFF00FFFFu);
  wire.insert(wire.end(), sub_bytes.begin(), sub_bytes.end());
  tn::Decoder decoder;
  Bytes decoded;
  std::vector<tn::Event> subs;
  for (const auto byte : wire) {
    auto event = decoder.push(byte);
    if (!event) continue;
    if (event->kind == Kind::data) {
      decoded.push_back(event->byte);
    } else {
      // Whatever is not data lands here, so a stray negotiation or command would also upset the
      // count of one below.
      subs.push_back(*event);
    }
  }
  EXPECT_EQ(decoded, all);
  ASSERT_EQ(subs.size(), 1u);
  const auto command = tn::parse_com_port(subs[0].payload);
  ASSERT_TRUE(command);
  EXPECT_EQ(command->command, tn::com::set_baudrate);
  EXPECT_EQ(command->number(), 0xFF00FFFFu);
  // An empty payload lacks even the command byte, so there is nothing to parse.
  EXPECT_FALSE(tn::parse_com_port({}));
}

TEST(TelnetOptions, NegotiationAnswersOnlyStateChanges) {
  // The first list names the options a side may switch on for itself, the second those it lets its
  // peer switch on. Here the client may offer the COM port option, and the server takes it from
  // the peer without offering it itself.
  tn::OptionTable client({tn::option_com_port, tn::option_binary}, {tn::option_binary});
  tn::OptionTable server({tn::option_binary}, {tn::option_com_port, tn::option_binary});
  // request() returns the bytes to send, and an empty result means there is nothing to send, as
  // for the repeat while the first offer is still unanswered.
  EXPECT_EQ(client.request(tn::will, 44), (Bytes{255, tn::will, 44}));
  EXPECT_TRUE(client.request(tn::will, 44).empty()) << "asked once";
  // The server accepts with DO; the client takes DO as the answer and stays quiet.
  EXPECT_EQ(server.receive(tn::will, 44), (Bytes{255, tn::do_, 44}));
  EXPECT_TRUE(client.receive(tn::do_, 44).empty());
  EXPECT_TRUE(client.local_enabled(44));
  EXPECT_TRUE(server.remote_enabled(44));
  // A repeated DO for an enabled option is not answered (no loop).
  EXPECT_TRUE(client.receive(tn::do_, 44).empty());
  // Unsupported options are refused; refusals of disabled ones are not answered.
  EXPECT_EQ(client.receive(tn::do_, 24), (Bytes{255, tn::wont, 24}));
  EXPECT_EQ(client.receive(tn::will, 1), (Bytes{255, tn::dont, 1}));
  // Option 24 was never on, so this DONT changes nothing; answering it could set two peers
  // replying to each other without end.
  EXPECT_TRUE(client.receive(tn::dont, 24).empty());
  // An unasked offer of an accepted option is agreed to.
  EXPECT_EQ(client.receive(tn::will, tn::option_binary), (Bytes{255, tn::do_, 0}));
  // Switching an enabled option off is acknowledged once.
  EXPECT_EQ(client.receive(tn::dont, 44), (Bytes{255, tn::wont, 44}));
  EXPECT_FALSE(client.local_enabled(44));
  EXPECT_TRUE(client.receive(tn::dont, 44).empty());
}

}  // namespace
