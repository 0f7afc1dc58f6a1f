// The message dispatcher behind the handler entry, as a table of scripted
// receives, the installing of handlers, and the jump buffers.
#include <cstring>
#include <deque>

#include "runtime_fixture.h"

namespace btrun::runtime_test {
namespace {

// What a type's slot holds: one of the small values 0 to 3, or the address of one of the program's
// two handlers.
enum class Slot { Empty, One, Two, Accept, Recording, Jumping };

// One scripted answer of b_rcv_msg: its result and the size word it
// leaves in the buffer.
struct Answer {
  // Zero or more counts as a received message, a negative value as an error.
  int32_t result;
  uint32_t size_word;
};

// One receive as the dispatcher made it: mask and buffer size.
struct Receive {
  uint32_t mask;
  uint32_t size;
  bool operator==(const Receive&) const = default;
};
// Found by GoogleTest through argument-dependent lookup, so a failed comparison prints the fields
// instead of raw bytes.
void PrintTo(const Receive& r, std::ostream* os) { *os << "{mask " << r.mask << ", size " << r.size << "}"; }

constexpr uint32_t kBodyWord = 0x600DF00D;
constexpr uint32_t kHeader = 8;  // type and size words

struct Dispatcher : Program {
  Dispatcher() : Program(kDispatch) {}

  void set_slot(int type, Slot slot) {
    uint32_t value = 0;
    switch (slot) {
      case Slot::Empty: value = 0; break;
      case Slot::One: value = 1; break;
      case Slot::Two: value = 2; break;
      case Slot::Accept: value = 3; break;
      case Slot::Recording: value = symbol("recording_handler"); break;
      case Slot::Jumping: value = symbol("jumping_handler"); break;
    }
    // Expects success, so it may be called only for types 1 to 31; others are refused with -1.
    EXPECT_EQ(call("_SetMsgHandler", {uint32_t(type), value}), 0u);
  }

  // Answers receives in turn from `answers`, each message of the type
  // asked for, and b_RetMsgHdr from `next_types`, then with 0.  A message
  // received fills every byte of the buffer offered with kBodyWord, so a
  // buffer smaller than its stated size spoils the dispatcher's frame.
  void script(std::deque<Answer> answers, std::deque<int32_t> next_types) {
    // The lambda owns its queue and is mutable, so each receive takes the next answer and the
    // caller's table stays unchanged.
    host.script("b_rcv_msg", [answers = std::move(answers)](Call& call) mutable -> std::optional<int32_t> {
      // A receive beyond the script gets an error, and it still appears in receives(), where the
      // comparison exposes it.
      if (answers.empty()) return kNoSuchMessage;
      Answer a = answers.front();
      answers.pop_front();
      uint8_t* buffer = call.host.at<uint8_t>(call.args[1]);
      if (a.result >= 0)
        for (uint32_t i = kHeader; i < call.args[2]; i++) buffer[i] = uint8_t(kBodyWord >> (8 * (i % 4)));
      // The mask has bit type - 1 set, so 1 << 4 gives type 5. The header is written for errors
      // too, since after kMessageTooLarge the dispatcher needs the size word to choose its second
      // buffer.
      uint32_t header[2] = {uint32_t(__builtin_ctz(call.args[0]) + 1), a.size_word};
      memcpy(buffer, header, kHeader);
      return a.result;
    });
    host.script("b_RetMsgHdr", [next = std::move(next_types)](Call&) mutable -> std::optional<int32_t> {
      // Zero stands for no further message and ends the dispatcher's loop.
      if (next.empty()) return 0;
      int32_t type = next.front();
      next.pop_front();
      return type;
    });
  }

  std::vector<Receive> receives() const {
    std::vector<Receive> r;
    for (const CallRecord* c : calls_named("b_rcv_msg")) {
      EXPECT_EQ(c->args[3], 1u);
      r.push_back({c->args[0], c->args[2]});
    }
    return r;
  }
  // The first argument of each b_RetMsgHdr call, in call order: the dispatcher's verdict on each
  // message.
  std::vector<uint32_t> result_codes() const {
    std::vector<uint32_t> codes;
    for (const CallRecord* c : calls_named("b_RetMsgHdr")) codes.push_back(c->args[0]);
    return codes;
  }
};

TEST(Dispatch, ReceivesAndResultCodes) {
  constexpr uint32_t kBit5 = 1u << 4, kBit6 = 1u << 5;
  struct Case {
    const char* name;
    int type;
    Slot slot;
    std::deque<Answer> answers;
    // Types that b_RetMsgHdr hands out after the first one; when they run out it answers 0.
    std::deque<int32_t> next_types;
    std::vector<Receive> receives;
    std::vector<uint32_t> codes;
    int handler_calls;
  };
  // The first receive offers 264 bytes. Only kMessageTooLarge with a size word that does not fit
  // there, up to 0x10000, leads to a second one, which offers the size word plus the 8 header
  // bytes: 1000 gives 1008 and 1001 gives 1009. The expected code is 0 for slot 3, 2 for a message
  // dropped or handled, and 1 for a failed receive or a type without a slot. In the case with
  // several messages type 6 has an empty slot, so three codes go with two handler calls.
  const Case cases[] = {
      {"empty slot drops", 5, Slot::Empty, {{0, 12}}, {}, {{kBit5, 264}}, {2}, 0},
      {"slot 1 drops", 5, Slot::One, {{0, 12}}, {}, {{kBit5, 264}}, {2}, 0},
      {"slot 2 drops", 5, Slot::Two, {{0, 12}}, {}, {{kBit5, 264}}, {2}, 0},
      {"slot 3 accepts", 5, Slot::Accept, {{0, 12}}, {}, {{kBit5, 264}}, {0}, 0},
      {"handler returns", 5, Slot::Recording, {{12, 12}}, {}, {{kBit5, 264}}, {2}, 1},
      {"handler jumps back", 5, Slot::Jumping, {{12, 12}}, {}, {{kBit5, 264}}, {2}, 1},
      {"types 1 and 31", 1, Slot::Empty, {{0, 0}, {0, 0}}, {31}, {{1, 264}, {1u << 30, 264}}, {2, 2}, 0},
      {"1000 bytes in two receives", 5, Slot::Recording, {{kMessageTooLarge, 1000}, {20, 1000}}, {},
       {{kBit5, 264}, {kBit5, 1008}}, {2}, 1},
      {"odd size rounded up", 5, Slot::Empty, {{kMessageTooLarge, 1001}, {0, 1001}}, {},
       {{kBit5, 264}, {kBit5, 1009}}, {2}, 0},
      {"too small with a small size", 5, Slot::Recording, {{kMessageTooLarge, 200}}, {}, {{kBit5, 264}}, {1}, 0},
      {"other receive error", 5, Slot::Recording, {{kNoSuchMessage, 0}}, {}, {{kBit5, 264}}, {1}, 0},
      {"second receive fails", 5, Slot::Recording, {{kMessageTooLarge, 1000}, {kNoSuchMessage, 0}}, {},
       {{kBit5, 264}, {kBit5, 1008}}, {1}, 0},
      {"second receive too small again", 5, Slot::Recording,
       {{kMessageTooLarge, 1000}, {kMessageTooLarge, 2000}}, {}, {{kBit5, 264}, {kBit5, 1008}}, {1}, 0},
      {"at the stack bound", 5, Slot::Recording, {{kMessageTooLarge, 0x10000}, {0, 0x10000}}, {},
       {{kBit5, 264}, {kBit5, 0x10008}}, {2}, 1},
      {"larger than the stack bound", 5, Slot::Recording, {{kMessageTooLarge, 0x10001}}, {}, {{kBit5, 264}}, {1}, 0},
      {"negative size word", 5, Slot::Recording, {{kMessageTooLarge, 0x80000000}}, {}, {{kBit5, 264}}, {1}, 0},
      {"several messages in one entry", 5, Slot::Jumping, {{0, 4}, {0, 4}, {0, 4}}, {6, 5},
       {{kBit5, 264}, {kBit6, 264}, {kBit5, 264}}, {2, 2, 2}, 2},
      {"type 32 has no slot", 32, Slot::Empty, {}, {}, {}, {1}, 0},
      {"negative type", -3, Slot::Empty, {}, {}, {}, {1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new program for each case, so slots, handler counts and recorded calls start afresh.
    Dispatcher d;
    // Types 32 and -3 cannot be installed; set_slot would report a failure of its own for them.
    if (c.type >= 1 && c.type <= 31) d.set_slot(c.type, c.slot);
    d.script(c.answers, c.next_types);
    Outcome out = d.host.call("_C_fexchdr", {uint32_t(c.type)});
    ASSERT_EQ(out.kind, Outcome::Returned) << out.fault.symbol;
    EXPECT_EQ(int32_t(out.eax), 0);  // b_RetMsgHdr's last answer
    EXPECT_EQ(d.receives(), c.receives);
    EXPECT_EQ(d.result_codes(), c.codes);
    EXPECT_EQ(d.global<int>("handler_calls"), c.handler_calls);
    if (c.handler_calls > 0) {
      // The program keeps only what its latest handler call saw. That matches the last answer and
      // c.type because each case that calls a handler ends with a message of its first type.
      const Answer& last = c.answers.back();
      EXPECT_EQ(d.global<int>("seen_received"), last.result);
      EXPECT_EQ(d.global<int>("seen_type"), c.type);
      EXPECT_EQ(d.global("seen_size"), last.size_word);
      EXPECT_EQ(d.global("seen_body_word"), kBodyWord);
    }
  }
}

TEST(Dispatch, TypeZeroEndsTheTaskWithoutReceiving) {
  Dispatcher d;
  Outcome out = d.host.call("_C_fexchdr", {0});
  EXPECT_EQ(out.kind, Outcome::TaskEnded);
  // The full list of calls, so a receive or a b_RetMsgHdr before the task ends would fail here.
  EXPECT_EQ(d.call_names(), (std::vector<std::string>{"b_ext_tsk"}));
}

TEST(Dispatch, HandlersAreInstalledOnlyForTypesWithASlot) {
  Dispatcher d;
  uint32_t handler = d.symbol("recording_handler");
  struct Case {
    int type;
    uint32_t value;
    int32_t result;
  };
  // Type 17 is set and then cleared, which shows that 0 is accepted as a value and empties the
  // slot.
  const Case cases[] = {{1, handler, 0}, {31, 3, 0}, {17, handler, 0}, {17, 0, 0}, {0, handler, -1},
                        {32, handler, -1}, {-1, handler, -1}, {INT32_MIN, handler, -1}};
  // Carried from case to case, so a refused type must leave all 31 slots as the earlier calls set
  // them.
  std::vector<uint32_t> expected(31, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(int32_t(d.call("_SetMsgHandler", {uint32_t(c.type), c.value})), c.result);
    // Slots start at type 1, so type 31 lands in the last one, index 30.
    if (c.result == 0) expected[c.type - 1] = c.value;
    const uint32_t* slots = &d.global("_MsgHandlers");
    EXPECT_EQ(std::vector<uint32_t>(slots, slots + 31), expected);
  }
}

TEST(Dispatch, SetjmpKeepsTheCallersRegistersInOrderAndLongjmpBringsThemBack) {
  Dispatcher d;
  d.call("jump_registers", {});
  const uint32_t* values = &d.global("jump_values");
  const uint32_t ebx = values[0], esi = values[1], edi = values[2], ebp = values[3];
  const uint32_t* esp = &d.global("jump_esp");
  const uint32_t* buffer = &d.global("jump_buffer");
  // The buffer holds edi before esi, unlike jump_values, and ends with the stack pointer and the
  // address to resume at.
  EXPECT_EQ(std::vector<uint32_t>(buffer, buffer + 6),
            (std::vector<uint32_t>{ebx, edi, esi, ebp, esp[0], d.symbol("jump_return_point")}));
  const uint32_t* after = &d.global("jump_after");
  // The leading 7 comes before the registers, which here follow the order of jump_values again.
  EXPECT_EQ(std::vector<uint32_t>(after, after + 5), (std::vector<uint32_t>{7, ebx, esi, edi, ebp}));
  EXPECT_EQ(esp[1], esp[0]);
}

TEST(Dispatch, LongjmpReturnsItsValueThroughSetjmpAndZeroAsOne) {
  Dispatcher d;
  // A plain return from setjmp gives 0, so longjmp must turn 0 into 1 to stay distinguishable;
  // negative values pass unchanged.
  for (int32_t value : {0, 1, 5, -1, INT32_MIN})
    EXPECT_EQ(int32_t(d.call("jump_value", {uint32_t(value)})), value == 0 ? 1 : value) << value;
}

}  // namespace
}  // namespace btrun::runtime_test
