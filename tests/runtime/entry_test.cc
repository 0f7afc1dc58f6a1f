// The handler entry's frame, and the entry entered at random instructions
// of running code: the registers and flags that code keeps, and the
// output of the record dump tool, come out as in an undisturbed run.
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>

#include "runtime_fixture.h"

namespace btrun::runtime_test {
namespace {

using std::chrono::microseconds;
using std::chrono::steady_clock;

constexpr int32_t kDropped = 5;  // a type whose slot stays empty
constexpr int32_t kJumped = 9;   // a type given jumping_handler

TEST(Entry, RestoresEveryRegisterAndTheFlagsAndTakesItsTwoWords) {
  for (int32_t type : {kDropped, kJumped, 40}) {
    SCOPED_TRACE(type);
    Program p(kDispatch);
    EXPECT_EQ(p.call("_SetMsgHandler", {uint32_t(kJumped), p.symbol("jumping_handler")}), 0u);
    p.host.script("b_rcv_msg", [](Call&) -> std::optional<int32_t> { return 0; });
    p.call("probe_entry", {uint32_t(type)});
    const uint32_t* values = &p.global("probe_values");
    const uint32_t* after = &p.global("probe_after");
    EXPECT_EQ(std::vector<uint32_t>(after, after + 7), std::vector<uint32_t>(values, values + 7));
    EXPECT_EQ(after[7], 0u) << "the stack pointer moved by " << int32_t(after[7]) - 8 << " more than the two words";
    EXPECT_EQ(after[8], p.global("probe_flags_before"));
    EXPECT_EQ(p.global<int>("handler_calls"), type == kJumped ? 1 : 0);
  }
}

// Calls `run` again and again while the host enters the handler entry at
// random instructions, until `entries` messages have been entered.
template <class Run>
void under_fire(Host& host, int32_t type, uint32_t entries, Run run) {
  host.enter_at_random(type, 40, microseconds(20), entries);
  auto deadline = steady_clock::now() + std::chrono::seconds(120);
  while (host.messages_entered() < entries && steady_clock::now() < deadline) run();
  host.enter_at_random(type, 0, microseconds(20), 0);
  EXPECT_GE(host.messages_entered(), entries);
}

TEST(Entry, ComputationInEveryRegisterSurvivesMessagesAtRandomInstructions) {
  constexpr uint32_t kIterations = 2'000'000;
  constexpr uint32_t kEntries = 5000;
  for (int32_t type : {kDropped, kJumped}) {
    SCOPED_TRACE(type);
    Program p(kDispatch);
    uint32_t out = p.host.alloc(8 * 4);
    p.call("churn", {kIterations, out});
    const std::vector<uint32_t> undisturbed(p.host.at<uint32_t>(out), p.host.at<uint32_t>(out) + 8);

    EXPECT_EQ(p.call("_SetMsgHandler", {uint32_t(kJumped), p.symbol("jumping_handler")}), 0u);
    EXPECT_EQ(p.call("b_DefMsgHdr", {1, p.symbol("_fexchdr"), 0}), 0u);
    int runs = 0;
    under_fire(p.host, type, kEntries, [&] {
      memset(p.host.at<uint32_t>(out), 0, 8 * 4);
      p.call("churn", {kIterations, out});
      ASSERT_EQ(std::vector<uint32_t>(p.host.at<uint32_t>(out), p.host.at<uint32_t>(out) + 8), undisturbed)
          << "run " << runs;
      runs++;
    });
    EXPECT_EQ(uint32_t(p.global<int>("handler_calls")), type == kJumped ? p.host.messages_entered() : 0);
  }
}

// A record of many short segments of every kind, and some words between,
// in a file that is removed when the test ends.
struct LargeSample {
  std::string path = ::testing::TempDir() + "runtime_entry_sample-" + std::to_string(getpid()) + ".tad";
  LargeSample();
  ~LargeSample() { unlink(path.c_str()); }
};

LargeSample::LargeSample() {
  std::vector<uint16_t> words;
  for (uint16_t i = 0; i < 20000; i++) {
    words.push_back(uint16_t(0xFF80 + i % 40));
    words.push_back(4);
    words.push_back(i);
    words.push_back(uint16_t(~i));
    if (i % 7 == 0) words.push_back(0x2121);
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(words.data()), std::streamsize(words.size() * 2));
}

TEST(Entry, RecordDumpUnderMessagesAtRandomInstructionsPrintsTheSame) {
  const std::string recdump = BTRON_BUILD_DIR "/recdump";
  const LargeSample large;
  const std::string& sample = large.path;
  Options options;
  options.capture_console = true;

  Outcome undisturbed;
  std::string expected;
  {
    Host quiet(options);  // gone before the next host loads the tool
    ASSERT_FALSE(quiet.load(recdump));
    undisturbed = quiet.start({recdump, sample});
    ASSERT_EQ(undisturbed.kind, Outcome::Exited) << undisturbed.fault.symbol;
    expected = quiet.console_output();
  }
  ASSERT_GT(expected.size(), 20000u * 30);

  uint32_t entered = 0;
  for (int run = 0; run < 20 && entered < 5000; run++) {
    Host busy(options);
    ASSERT_FALSE(busy.load(recdump));
    busy.enter_at_random(kDropped, 40, microseconds(10), 5000);
    Outcome out = busy.start({recdump, sample});
    busy.enter_at_random(kDropped, 0, microseconds(10), 0);
    ASSERT_EQ(out.kind, Outcome::Exited) << out.fault.symbol;
    EXPECT_EQ(out.exit_code, undisturbed.exit_code);
    ASSERT_EQ(busy.console_output(), expected) << "run " << run;
    entered += busy.messages_entered();
  }
  EXPECT_GE(entered, 5000u);
}

}  // namespace
}  // namespace btrun::runtime_test
