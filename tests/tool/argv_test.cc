// MAIN's splitting of the start-up message's command line, called by
// symbol in a program whose main keeps the vector it gets.
#include "tool_test.h"

namespace {

using namespace tool_test;

using Tcs = std::vector<uint16_t>;

constexpr uint16_t A = 0x2341, B = 0x2342, C = 0x2343;  // word characters
constexpr uint16_t SP = 0x2121;                          // the TRON-code space
constexpr int32_t kProbeResult = 0x1234;                 // what argv_probe's main returns
constexpr uint32_t kMessageHeader = 8;                   // type and size words
constexpr size_t kRoomAfterBody = 4;                     // bytes start-up leaves after the body

struct ArgvCase {
  const char* name;
  Tcs body;
  std::vector<size_t> words;  // where each word starts, in TCs from the body's start
  int32_t type = 0;
  std::optional<uint32_t> size = {};  // the size word; the body's bytes unless given
};

const ArgvCase kArgvCases[] = {
    {.name = "two words and a space", .body = {A, A, SP, B}, .words = {0, 3}},
    {.name = "leading, trailing and repeated separators",
     .body = {SP, SP, A, SP, SP, SP, B, B, SP},
     .words = {2, 6}},
    {.name = "control codes separate words", .body = {A, 0x0009, B, 0x000A, C, 0x0001, A}, .words = {0, 2, 4, 6}},
    {.name = "every code above the space is a word character",
     .body = {0x2122, 0xFE00, 0xFFFF, 0x8000, SP, 0x2121 + 2},
     .words = {0, 5}},
    {.name = "a 0 inside the body ends the command line", .body = {A, SP, B, 0, C, SP, A}, .words = {0, 2}},
    {.name = "a body without a 0 ends at its size", .body = {A, SP, B, B}, .words = {0, 2}},
    {.name = "an odd size ends the line on the body's last byte", .body = {A, SP, B, C}, .words = {0, 2}, .size = 7},
    {.name = "a size of 0", .body = {A, B}, .words = {}, .size = 0},
    {.name = "separators only", .body = {SP, 0x0009, SP, 0x000A}, .words = {}},
    {.name = "a type other than 0 has no command line", .body = {A, SP, B}, .words = {}, .type = 1},
    {.name = "a negative type has no command line", .body = {A}, .words = {}, .type = -1},
};

std::u16string tcsAt(const uint16_t* p) {
  std::u16string s;
  while (*p != 0) s += char16_t(*p++);
  return s;
}

// The run of word characters that starts at body[at], cut at the size.
std::u16string wordOf(const Tcs& body, size_t at, size_t end) {
  std::u16string s;
  for (size_t i = at; i < end && body[i] > SP; i++) s += char16_t(body[i]);
  return s;
}

// The message as MAIN should leave it: with a command line, a 0 TC at
// byte offset size (lowest bit cleared) of the body and one after each
// word; nothing else changed.
std::vector<uint8_t> splitInPlace(std::vector<uint8_t> message, const ArgvCase& c, uint32_t size) {
  if (c.type != 0) return message;
  uint8_t* body = message.data() + kMessageHeader;
  auto tcAt = [body](size_t byte) {
    uint16_t tc;
    memcpy(&tc, body + byte, 2);
    return tc;
  };
  auto endAt = [body](size_t byte) { memset(body + byte, 0, 2); };
  endAt(size & ~1u);
  for (size_t at : c.words) {
    size_t end = 2 * at;
    while (tcAt(end) > SP) end += 2;
    endAt(end);
  }
  return message;
}

TEST(Main, SplitsTheCommandLineIntoWordsInPlace) {
  btrun::Host host;
  ASSERT_NO_FATAL_FAILURE(load(host, kArgvProbe));
  auto* argc = host.at<int32_t>(host.symbol("probe_argc"));
  auto* argv = host.at<uint32_t>(host.symbol("probe_argv"));
  for (const ArgvCase& c : kArgvCases) {
    SCOPED_TRACE(c.name);
    const uint32_t bodyBytes = uint32_t(c.body.size() * 2);
    const uint32_t size = c.size.value_or(bodyBytes);
    // Word characters fill the room after the body, so that a missing
    // terminator shows as a longer word, and a scan past the room faults.
    std::vector<uint8_t> message(kMessageHeader + bodyBytes + kRoomAfterBody, 0);
    const Tcs room(kRoomAfterBody / 2, C);
    memcpy(message.data(), &c.type, 4);
    memcpy(message.data() + 4, &size, 4);
    memcpy(message.data() + kMessageHeader, c.body.data(), bodyBytes);
    memcpy(message.data() + kMessageHeader + bodyBytes, room.data(), kRoomAfterBody);
    const uint32_t address = placeGuarded(host, message.data(), message.size());
    const uint32_t body = address + kMessageHeader;
    *argc = -1;

    btrun::Outcome out = host.call("MAIN", {address});
    ASSERT_EQ(out.kind, btrun::Outcome::Returned) << describe(out);
    EXPECT_EQ(int32_t(out.eax), kProbeResult);
    ASSERT_EQ(*argc, int32_t(c.words.size()));
    for (size_t i = 0; i < c.words.size(); i++) {
      EXPECT_EQ(argv[i], body + 2 * c.words[i]) << "argv[" << i << "]";
      EXPECT_EQ(tcsAt(host.at<uint16_t>(argv[i])), wordOf(c.body, c.words[i], size / 2)) << "argv[" << i << "]";
    }
    EXPECT_EQ(argv[c.words.size()], 0u) << "the last entry";
    const uint8_t* left = host.at<uint8_t>(address);
    EXPECT_EQ(std::vector<uint8_t>(left, left + message.size()), splitInPlace(message, c, size))
        << "the message as MAIN left it";
  }
}

}  // namespace
