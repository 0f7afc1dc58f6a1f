// Start-up as a whole, from _start to b_ext_prc, against a scripted
// kernel: the order of the calls, the start-up buffer, start-up failures
// and the static constructors and destructors around main.
#include <cstring>

#include "runtime_fixture.h"

namespace btrun::runtime_test {
namespace {

constexpr uint32_t kStartupMask = 0x7FFFFFFF;
constexpr uint32_t kStartupOption = 0x80000000;
constexpr uint32_t kHeader = 8;
constexpr uint32_t kAllocatorAttribute = 0x8000;

// A start-up message: type, size word, then the body's TCs.
std::vector<uint8_t> startup_message(int32_t type, uint32_t size, const std::vector<uint16_t>& body) {
  std::vector<uint8_t> bytes(kHeader + 2 * body.size());
  memcpy(bytes.data(), &type, 4);
  memcpy(bytes.data() + 4, &size, 4);
  if (!body.empty()) memcpy(bytes.data() + kHeader, body.data(), 2 * body.size());
  return bytes;
}

// Two words, "AB" and "CD" in full-width TRON code, and a separator.
const std::vector<uint16_t> kTwoWords = {0x2341, 0x2342, 0x2121, 0x2343, 0x2344};

// One host per test: a program loads at a fixed address, so only one
// may be loaded at a time.
class StartupTest : public ::testing::Test, public Program {
 protected:
  StartupTest() : Program(kLifecycle) {}

  std::string trail() { return std::string(&global<char>("trail"), global<int>("trail_length")); }
  uint32_t startup_buffer() {
    auto receives = calls_named("b_rcv_msg");
    EXPECT_FALSE(receives.empty());
    return receives.empty() ? 0 : receives.front()->args[1];
  }
};

TEST_F(StartupTest, RunsFromStartToExitInOrder) {
  Outcome out = host.start({kLifecycle, "one"});
  ASSERT_EQ(out.kind, Outcome::Exited) << out.fault.symbol;
  EXPECT_EQ(out.exit_code, -102);  // main's result for two words, negative as it is

  ASSERT_EQ(call_names(), (std::vector<std::string>{"b_DefMsgHdr", "b_rcv_msg", "b_mbk_sts", "b_get_mbk",
                                                    "b_rel_mbk", "b_ext_prc"}));
  const std::vector<CallRecord>& calls = host.calls();
  EXPECT_EQ(calls[0].args, (std::vector<uint32_t>{1, host.symbol("_fexchdr"), 0}));
  uint32_t buffer = calls[1].args[1];
  uint32_t size_word = host.at<uint32_t>(buffer)[1];
  EXPECT_EQ(calls[1].args, (std::vector<uint32_t>{kStartupMask, buffer, kHeader + size_word, kStartupOption}));
  EXPECT_EQ(calls[3].args.at(2), kAllocatorAttribute);  // what start-up gave the allocator
  EXPECT_EQ(calls[5].args, (std::vector<uint32_t>{uint32_t(-102)}));

  // Constructors (the early one first), main with its local static (S),
  // then everything in the reverse order of its registration: main's exit
  // functions with the local static (L) between them, the object (D)
  // ahead of the exit function its constructor registered (k), and last
  // the static destructors (F).
  EXPECT_EQ(trail(), "ICMScbLaDkF");
  EXPECT_EQ(global<int>("main_argc"), 2);
  EXPECT_EQ(global("main_argv"), buffer + kHeader);
  EXPECT_EQ(global<int>("_StartupError"), 0);
}

TEST_F(StartupTest, StartupBufferHoldsTheMessageAndTheTerminatorAfterIt) {
  // N = 18: a 10-byte body, and a buffer of 24 bytes.  The receive fills
  // all 24 with the message and a pattern; only MAIN's terminator may
  // change the pattern, and nothing of start-up may live there.
  std::vector<uint8_t> message = startup_message(0, 10, kTwoWords);
  constexpr uint32_t kN = 18, kBuffer = 24;
  ASSERT_EQ(message.size(), kN);
  host.script("b_rcv_msg", [&](Call& call) -> std::optional<int32_t> {
    uint8_t* buffer = call.host.at<uint8_t>(call.args[1]);
    memcpy(buffer, message.data(), kN);
    memset(buffer + kN, 0xEE, kBuffer - kN);
    return 0;
  });
  Outcome out = host.start_message(message, kN);
  ASSERT_EQ(out.kind, Outcome::Exited) << out.fault.symbol;

  uint32_t buffer = startup_buffer();
  EXPECT_EQ(buffer % 4, 0u);
  EXPECT_EQ(calls_named("b_rcv_msg").front()->args[2], kN);
  ASSERT_EQ(global<int>("main_argc"), 2);
  EXPECT_EQ((&global("main_argv"))[0], buffer + kHeader);
  EXPECT_EQ((&global("main_argv"))[1], buffer + kHeader + 6);
  const uint8_t* bytes = host.at<uint8_t>(buffer);
  EXPECT_EQ(std::vector<uint8_t>(bytes + kN, bytes + kBuffer), (std::vector<uint8_t>{0, 0, 0xEE, 0xEE, 0xEE, 0xEE}));
}

// Start-up messages that MAIN must not act on as they stand, and a size
// beyond the bound on what is taken on the stack.
TEST(Startup, MessagesThatDoNotFitLeaveTheArgumentsEmptyOrBounded) {
  struct Case {
    const char* name;
    uint32_t n;
    std::vector<uint8_t> message;
    bool receive_fails;
    uint32_t receive_size;
    int argc;
  };
  const Case cases[] = {
      {"failed receive", 18, startup_message(0, 10, kTwoWords), true, 18, 0},
      {"size word past the buffer", 18, startup_message(0, 0x100000, kTwoWords), false, 18, 0},
      {"size word of all ones", 18, startup_message(0, 0xFFFFFFFF, kTwoWords), false, 18, 0},
      {"no room for a header", 4, startup_message(0, 0, {}), false, 4, 0},
      {"N far beyond the bound", 0xFFFFFFF0, startup_message(0, 10, kTwoWords), false, 64 * 1024, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program p(kLifecycle);
    if (c.receive_fails) p.host.script("b_rcv_msg", [](Call&) -> std::optional<int32_t> { return kNoSuchMessage; });
    Outcome out = p.host.start_message(c.message, c.n);
    ASSERT_EQ(out.kind, Outcome::Exited) << out.fault.symbol;
    EXPECT_EQ(out.exit_code, -100 - c.argc);
    EXPECT_EQ(p.host.calls().at(1).args.at(2), c.receive_size);
  }
}

TEST(Startup, FailuresAreRecordedAndMainStillRuns) {
  struct Case {
    const char* name;
    bool hook_fails;
    bool memory_fails;
    int32_t recorded;
  };
  constexpr int32_t kHookCode = -0x7000, kMemoryCode = -0x50000;
  const Case cases[] = {
      {"load hook", true, false, kHookCode},
      {"memory status, after the load hook", true, true, kMemoryCode},
      {"memory status alone", false, true, kMemoryCode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program p(kLifecycle);
    if (c.hook_fails) p.global("__initloading") = p.symbol("failing_load_hook");
    // The load hook runs after the start-up receive and before the
    // allocator's set-up, and the constructors after that.
    int32_t& recorded = p.global<int32_t>("_StartupError");
    int32_t at_receive = 1, at_memory_status = 1;
    int constructors_before_memory = -1;
    p.host.script("b_rcv_msg", [&](Call&) -> std::optional<int32_t> {
      at_receive = recorded;
      return std::nullopt;
    });
    p.host.script("b_mbk_sts", [&](Call&) -> std::optional<int32_t> {
      at_memory_status = recorded;
      constructors_before_memory = p.global<int>("trail_length");
      return c.memory_fails ? std::optional<int32_t>(kMemoryCode) : std::nullopt;
    });
    Outcome out = p.host.start({kLifecycle});
    ASSERT_EQ(out.kind, Outcome::Exited) << out.fault.symbol;
    EXPECT_EQ(out.exit_code, -101);
    EXPECT_EQ(recorded, c.recorded);
    EXPECT_EQ(at_receive, 0);
    EXPECT_EQ(at_memory_status, c.hook_fails ? kHookCode : 0);
    EXPECT_EQ(constructors_before_memory, 0);
    EXPECT_EQ(p.global<int>("main_argc"), 1);
  }
}

TEST_F(StartupTest, MessageDuringStartupIsReceivedAndDropped) {
  constexpr int32_t kType = 5;
  host.queue_message({kType, std::vector<uint8_t>(12, 0x5A), 0});
  Outcome out = host.start({kLifecycle});
  ASSERT_EQ(out.kind, Outcome::Exited) << out.fault.symbol;
  EXPECT_EQ(out.exit_code, -101);
  EXPECT_EQ(trail(), "ICMScbLaDkF");

  std::vector<std::string> names = call_names();
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
            (std::vector<std::string>{"b_DefMsgHdr", "b_rcv_msg", "b_rcv_msg", "b_RetMsgHdr"}));
  const std::vector<CallRecord>& calls = host.calls();
  EXPECT_EQ(calls[2].args[0], 1u << (kType - 1));
  EXPECT_EQ(calls[2].args[2], 264u);
  EXPECT_EQ(calls[2].result, 0);
  EXPECT_EQ(calls[3].args, (std::vector<uint32_t>{2}));
  EXPECT_EQ(calls[3].result, 0);
}

}  // namespace
}  // namespace btrun::runtime_test
