// The AGW frame codec against the header layout byte for byte, and the push
// parser on whole, split and broken streams.
#include "tncsim/agw/agw_frame.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tncsim::agw {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

std::vector<Frame> parse_all(const Bytes& stream, Parser& parser) {
  std::vector<Frame> frames;
  for (const std::uint8_t byte : stream) {
    if (auto frame = parser.push(byte)) frames.push_back(std::move(*frame));
  }
  return frames;
}

TEST(AgwFrame, HeaderLayout) {
  Frame frame{.port = 2,
              .kind = 'D',
              .pid = 0xF0,
              .call_from = "N0AAA-7",
              .call_to = "N0BBB",
              .data = bytes_of("hi"),
              .user = 0x01020304};
  Bytes wire;
  Encode(frame, wire);
  const Bytes expected = {2,   0,   0,   0,   'D', 0,   0xF0, 0,        // port .. PID
                          'N', '0', 'A', 'A', 'A', '-', '7',  0, 0, 0,  // call from
                          'N', '0', 'B', 'B', 'B', 0,   0,    0, 0, 0,  // call to
                          2,   0,   0,   0,                             // length
                          4,   3,   2,   1,                             // user
                          'h', 'i'};
  EXPECT_EQ(wire, expected);
  Parser parser;
  const auto frames = parse_all(wire, parser);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], frame);
}

TEST(AgwFrame, CallFields) {
  struct Case {
    std::string field;  // the ten bytes as sent
    std::string call;   // as read
  };
  const Case cases[] = {
      {std::string("N0AAA\0\0\0\0\0", 10), "N0AAA"},
      {std::string("N0AAA     ", 10), "N0AAA"},       // blank-padded
      {std::string("ABCDEFGHIJ", 10), "ABCDEFGHIJ"},  // no NUL at all
      {std::string("N0A\0junk\0\0", 10), "N0A"},      // what follows the NUL is ignored
      {std::string(10, '\0'), ""},
  };
  for (const Case& c : cases) {
    Bytes wire(36, 0);
    wire[4] = 'C';
    std::copy(c.field.begin(), c.field.end(), wire.begin() + 8);
    Parser parser;
    const auto frames = parse_all(wire, parser);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].call_from, c.call) << c.call;
  }
  // A call too long for the field is cut so the field still ends with a NUL.
  Bytes wire;
  Encode(Frame{.kind = 'X', .call_from = "ABCDEFGHIJKL"}, wire);
  EXPECT_EQ(wire[16], 'I');
  EXPECT_EQ(wire[17], 0);
}

TEST(AgwFrame, StreamsOfFrames) {
  Bytes wire;
  Encode(Frame{.kind = 'X', .call_from = "N0AAA"}, wire);  // no data
  Encode(Frame{.kind = 'D', .call_from = "N0BBB", .call_to = "N0AAA", .data = Bytes(300, 0xFF)},
         wire);
  Encode(Frame{.kind = 'Y', .data = {5, 1, 0, 0}}, wire);
  // Whole, and one byte a push: the same frames; the parser is ready for more.
  Parser whole;
  const auto frames = parse_all(wire, whole);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[1].data, Bytes(300, 0xFF));
  EXPECT_EQ(OutstandingCount(frames[2]), 261u);
  EXPECT_EQ(OutstandingCount(frames[0]), std::nullopt);
  Parser split;
  std::vector<Frame> one_by_one;
  for (std::size_t i = 0; i < wire.size(); ++i) {
    if (auto frame = split.push(wire[i])) one_by_one.push_back(*frame);
  }
  EXPECT_EQ(one_by_one, frames);
  EXPECT_FALSE(split.broken());
}

TEST(AgwFrame, AnswersAndBrokenStreams) {
  EXPECT_TRUE(RegisterAccepted(Frame{.kind = 'X', .data = {1}}));
  EXPECT_FALSE(RegisterAccepted(Frame{.kind = 'X', .data = {0}}));
  EXPECT_FALSE(RegisterAccepted(Frame{.kind = 'X'}));
  EXPECT_FALSE(RegisterAccepted(Frame{.kind = 'C', .data = {1}}));
  EXPECT_EQ(OutstandingCount(Frame{.kind = 'y', .data = {7, 0, 0, 0}}), 7u);
  EXPECT_EQ(OutstandingCount(Frame{.kind = 'Y', .data = {7, 0}}), std::nullopt);

  // A length beyond any frame: nothing more is trusted.
  Bytes wire(36, 0);
  wire[4] = 'D';
  wire[31] = 0x7F;
  Encode(Frame{.kind = 'X'}, wire);
  Parser parser;
  EXPECT_TRUE(parse_all(wire, parser).empty());
  EXPECT_TRUE(parser.broken());
}

}  // namespace
}  // namespace tncsim::agw
