// atexit, exit and _exit: the order of the exit functions, the 32 slots,
// null and repeated registrations, C++ object destructors among the exit
// functions, an exit within an exit function, and the status reaching
// b_ext_prc.
#include <cstring>

#include "runtime_fixture.h"

namespace btrun::runtime_test {
namespace {

// Ends a loaded program through its own exit or _exit without running start-up or main, so the
// trail holds only letters noted while the process ends. Each test or table row takes a fresh
// Exiting, registers functions by their address in the program, ends the process and then reads
// the program's memory. Registration has to come first, since the ending call does not return.
constexpr int kExitSlots = 32;

struct Exiting : Program {
  Exiting() : Program(kLifecycle) {}

  int32_t atexit(const char* function) {
    return int32_t(call("atexit", {function ? symbol(function) : 0}));
  }
  std::string trail() { return std::string(&global<char>("trail"), global<int>("trail_length")); }
  // Gives a copy, so a snapshot can be compared with the table after a later registration.
  std::vector<uint32_t> slots() {
    const uint32_t* s = &global("exit_func");
    return std::vector<uint32_t>(s, s + kExitSlots);
  }
};

TEST(Exit, RunsTheExitFunctionsNewestFirstAndEndsWithTheStatus) {
  struct Case {
    const char* name;
    std::vector<const char*> registered;  // nullptr: a null function
    const char* end;                      // "exit" or "_exit"
    int32_t status;
    std::string trail;
  };
  // The low 16 bits of -0x20000 are clear, so a status cut to 8 or 16 bits on the way would come
  // out as 0.
  const Case cases[] = {
      {"nothing registered", {}, "exit", 0, ""},
      {"newest first", {"exit_a", "exit_b", "exit_c"}, "exit", 7, "cba"},
      {"registered twice", {"exit_a", "exit_b", "exit_a"}, "exit", 1, "aba"},
      {"null function", {"exit_a", nullptr, "exit_b"}, "exit", 2, "ba"},
      {"negative status", {"exit_a"}, "exit", -0x20000, "a"},
      {"_exit runs none", {"exit_a", "exit_b"}, "_exit", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exiting p;
    for (const char* f : c.registered) EXPECT_EQ(p.atexit(f), 0);
    p.host.clear_calls();
    Outcome out = p.host.call(c.end, {uint32_t(c.status)});
    ASSERT_EQ(out.kind, Outcome::Exited) << out.fault.symbol;
    EXPECT_EQ(out.exit_code, c.status);
    EXPECT_EQ(p.trail(), c.trail);
    EXPECT_EQ(p.call_names(), (std::vector<std::string>{"b_ext_prc"}));
  }
}

// Registered as a, p, b, q and 30 times r, the functions run as 30 times r, then q, b, p, a. Two
// plain functions and 32 objects are accepted together, so the two kinds do not share one set of
// 32 slots.
TEST(Exit, ObjectDestructorsRunAmongTheExitFunctionsInReverseOrderOfRegistration) {
  constexpr int kObjectSlots = 32;
  Exiting p;
  uint32_t letters = p.host.alloc(4);
  memcpy(p.host.at<char>(letters), "pqr", 4);
  auto object = [&](int i) {
    return int32_t(p.call("__cxa_atexit", {p.symbol("note_object"), letters + uint32_t(i), 0}));
  };
  EXPECT_EQ(p.atexit("exit_a"), 0);
  EXPECT_EQ(object(0), 0);
  EXPECT_EQ(p.atexit("exit_b"), 0);
  EXPECT_EQ(object(1), 0);
  for (int i = 2; i < kObjectSlots; i++) EXPECT_EQ(object(2), 0);
  EXPECT_EQ(object(0), -1) << "the 33rd object";
  Outcome out = p.host.call("exit", {0});
  ASSERT_EQ(out.kind, Outcome::Exited) << out.fault.symbol;
  EXPECT_EQ(p.trail(), std::string(kObjectSlots - 2, 'r') + "qbpa");
}

// exit(1) runs exit_b, then exit_again, whose nested exit(9) runs the remaining exit_a and ends
// the process. Control never comes back to the outer exit, hence status 9 and a single b_ext_prc.
TEST(Exit, AnExitFunctionThatExitsGoesOnWithTheRestAndEndsWithItsStatus) {
  Exiting p;
  for (const char* f : {"exit_a", "exit_again", "exit_b"}) EXPECT_EQ(p.atexit(f), 0);
  p.host.clear_calls();
  Outcome out = p.host.call("exit", {1});
  ASSERT_EQ(out.kind, Outcome::Exited) << out.fault.symbol;
  EXPECT_EQ(out.exit_code, 9);
  EXPECT_EQ(p.trail(), "bxa");  // each once: none started again
  EXPECT_EQ(p.call_names(), (std::vector<std::string>{"b_ext_prc"}));
}

TEST(Exit, HookIsInstalledByTheFirstRegistrationEvenOfANullFunction) {
  Exiting p;
  EXPECT_EQ(p.global("__atexit_entry"), 0u);
  EXPECT_EQ(p.atexit(nullptr), 0);
  EXPECT_EQ(p.global("__atexit_entry"), p.symbol("atexit_exec"));
  EXPECT_EQ(p.slots(), std::vector<uint32_t>(kExitSlots, 0));  // the null took no slot
  EXPECT_EQ(p.atexit("exit_a"), 0);
  EXPECT_EQ(p.slots()[0], p.symbol("exit_a"));
}

TEST(Exit, ThirtyTwoSlotsAndTheThirtyThirdIsRefused) {
  Exiting p;
  for (int i = 0; i < kExitSlots; i++) ASSERT_EQ(p.atexit("count_exit"), 0) << i;
  std::vector<uint32_t> full = p.slots();
  EXPECT_EQ(full, std::vector<uint32_t>(kExitSlots, p.symbol("count_exit")));
  EXPECT_EQ(p.atexit("exit_a"), -1);
  EXPECT_EQ(p.slots(), full);
  Outcome out = p.host.call("exit", {3});
  ASSERT_EQ(out.kind, Outcome::Exited);
  EXPECT_EQ(out.exit_code, 3);
  // count_exit leaves no letter, so the calls are counted here, and an empty trail shows that the
  // refused exit_a did not run.
  EXPECT_EQ(p.global<int>("exit_count"), kExitSlots);
  EXPECT_EQ(p.trail(), "");
}

}  // namespace
}  // namespace btrun::runtime_test
