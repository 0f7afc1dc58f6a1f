// The host library: loading, the start-up message, every kernel call's
// success and error paths, checked pointers, files, messages and faults.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "errors.h"
#include "text/asctotc_table.h"
#include "host.h"

namespace btrun {
namespace {

const std::string kPrograms = BTRON_BUILD_DIR "/tests/host/";

class HostTest : public ::testing::Test {
 protected:
  explicit HostTest(Options options = capture()) : host(std::move(options)) {
    LoadError error = host.load(kPrograms + "host_calls");
    EXPECT_FALSE(error) << error.message;
  }
  static Options capture() {
    Options o;
    o.capture_console = true;
    return o;
  }

  // Calls a stub by name and gives its result.
  int32_t call(const char* name, std::vector<uint32_t> args) {
    Outcome out = host.call(name, args);
    EXPECT_EQ(out.kind, Outcome::Returned);
    return int32_t(out.eax);
  }
  // A TRON-code string in the program's memory.
  uint32_t tc_string(const std::u16string& s) {
    uint32_t a = host.alloc(uint32_t(s.size() + 1) * 2);
    memcpy(host.at<char16_t>(a), s.c_str(), (s.size() + 1) * 2);
    return a;
  }
  // The ASCII text as full-width TRON code, as a program would hold a name.
  static std::u16string full_width(const std::string& ascii) {
    static constexpr char16_t kAsciiToTc[128] = {ASCII_TO_TC_TABLE};
    std::u16string s;
    for (unsigned char c : ascii) s += kAsciiToTc[c & 0x7F];
    return s;
  }

  Host host;
};

TEST_F(HostTest, StartupMessageCarriesTheCommandLineAndExitCodeEndsTheRun) {
  Outcome out = host.start({"/some/dir/host_calls", "-42"});
  ASSERT_EQ(out.kind, Outcome::Exited);
  EXPECT_EQ(out.exit_code, -42);
  EXPECT_EQ(host.console_output(), "hello, world\n");
  // type 0, body size, then "host_calls" 0x2121 "-42" in full-width TRON code
  const uint32_t* header = host.at<uint32_t>(host.symbol("startup"));
  std::u16string body = full_width("host") + u"\x2132" + full_width("calls") + u"\x2121\x215D" + full_width("42");
  EXPECT_EQ(header[0], 0u);
  EXPECT_EQ(header[1], body.size() * 2);
  EXPECT_EQ(std::u16string(host.at<char16_t>(host.symbol("startup") + 8), body.size()), body);
}

TEST_F(HostTest, ArgumentsThatCannotBeOneWordAreRefused) {
  for (std::string bad : {"two words", "tab\there", "caf\xc3\xa9", ""}) {
    auto error = host.check_arguments({"host_calls", bad});
    ASSERT_TRUE(error) << bad;
    EXPECT_EQ(error->status, 2);
    EXPECT_NE(error->message.find("argument 1"), std::string::npos) << error->message;
  }
  EXPECT_FALSE(host.check_arguments({"host_calls", "\xe6\x97\xa5\xe6\x9c\xac", "a/b.tad"}));
}

TEST_F(HostTest, MemoryBlocksComeInUnitsWithinTheLimitAndGoBackOnlyOnce) {
  uint32_t words = host.alloc(16);
  uint32_t* w = host.at<uint32_t>(words);
  ASSERT_EQ(call("b_mbk_sts", {words}), 0);
  EXPECT_EQ(w[0], 4096u);
  EXPECT_EQ(w[2], (1u << 30) / 4096);

  ASSERT_EQ(call("b_get_mbk", {words, 3, 0x8000}), 0);
  uint32_t block = w[0];
  EXPECT_EQ(block % 8, 0u);
  memset(host.at<char>(block), 0x5A, 3 * 4096);  // the whole block is the program's
  EXPECT_EQ(call("b_mbk_sts", {words}), 0);
  EXPECT_EQ(w[1], (1u << 30) / 4096 - 3);

  EXPECT_EQ(call("b_rel_mbk", {block + 8}), ER_ID);
  EXPECT_EQ(call("b_rel_mbk", {block}), 0);
  EXPECT_EQ(call("b_rel_mbk", {block}), ER_ID);
  EXPECT_EQ(call("b_mbk_sts", {block}), ER_ADR);  // no longer the program's memory

  // A block handed out again comes cleared, as a fresh one does.
  ASSERT_EQ(call("b_get_mbk", {words, 3, 0x8000}), 0);
  const char* again = host.at<char>(w[0]);
  EXPECT_EQ(std::count(again, again + 3 * 4096, 0), 3 * 4096);
  EXPECT_EQ(call("b_rel_mbk", {w[0]}), 0);

  EXPECT_EQ(call("b_get_mbk", {words, 0, 0x8000}), ER_PAR);
  EXPECT_EQ(call("b_get_mbk", {words, (1u << 30) / 4096 + 1, 0x8000}), ER_NOMEM);
  EXPECT_EQ(call("b_get_mbk", {0x100, 1, 0x8000}), ER_ADR);
}

TEST(HostMemoryLimit, BlocksBeyondTheLimitAreRefused) {
  Options o;
  o.memory_limit = 8192;
  Host host(o);
  ASSERT_FALSE(host.load(kPrograms + "host_calls"));
  uint32_t word = host.alloc(4);
  EXPECT_EQ(int32_t(host.call("b_get_mbk", {word, 2, 0x8000}).eax), 0);
  EXPECT_EQ(int32_t(host.call("b_get_mbk", {word, 1, 0x8000}).eax), ER_NOMEM);
}

// Every pointer a call is given is checked before the host touches it.
TEST_F(HostTest, PointersOutsideTheProgramsMemoryGetTheBadAddressCode) {
  uint32_t code = host.symbol("_start");  // the image's code cannot be written
  uint32_t unmapped = 0x00001000;
  uint32_t link = host.alloc(52);
  uint32_t name = tc_string(full_width("x"));
  struct Row {
    const char* call;
    std::vector<uint32_t> args;
  } rows[] = {
      {"b_get_lnk", {unmapped, link, 0}},
      {"b_get_lnk", {name, code, 0}},
      {"b_opn_fil", {unmapped, 0x104, 0}},
      {"b_mbk_sts", {code}},
      {"console_out", {1, unmapped, 5}},
      {"console_in", {1, code, 5}},
      {"console_conf", {33, unmapped}},
      {"b_DefMsgHdr", {1, link, 0}},  // a handler entry must be code
  };
  for (const Row& r : rows) EXPECT_EQ(call(r.call, r.args), ER_ADR) << r.call;
}

TEST_F(HostTest, UnknownCodeWordsAndUnsupportedRequestsGetAnErrorCode) {
  EXPECT_EQ(call("console_ctl", {1, 7, 0}), ER_NOSPT);
  EXPECT_EQ(call("serial_out", {0, 0, 0}), ER_NOSPT);
  EXPECT_EQ(call("console_conf", {34, host.alloc(4)}), ER_NOSPT);
  EXPECT_EQ(call("console_out", {2, host.alloc(4), 1}), ER_ID);
}

class FileTest : public HostTest {
 protected:
  FileTest() {
    dir = ::testing::TempDir() + "btrun-files-" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    std::ofstream(dir + "/doc.tad", std::ios::binary) << std::string("\xe0\xff\x02\x00zz", 6);
  }
  ~FileTest() override { std::system(("rm -rf " + dir).c_str()); }

  int32_t link(const std::string& path, uint32_t record) { return call("b_get_lnk", {tc_string(full_width(path)), record, 0}); }
  int32_t open(const std::string& path) {
    uint32_t record = host.alloc(52);
    int32_t r = link(path, record);
    return r < 0 ? r : call("b_opn_fil", {record, 0x104, 0});
  }

  std::string dir;
};

TEST_F(FileTest, AHostFileIsOneMainRecordReadWhole) {
  int32_t fd = open(dir + "/doc.tad");
  ASSERT_GT(fd, 0);
  uint32_t size = host.alloc(4), buf = host.alloc(6);
  EXPECT_EQ(call("b_rea_rec", {uint32_t(fd), 0, 0, 0, size, 0}), ER_NOEXS);  // no record found yet
  EXPECT_EQ(call("b_fnd_rec", {uint32_t(fd), 5, 1, 0, 0}), ER_NOEXS);        // no record of that type
  EXPECT_EQ(call("b_fnd_rec", {uint32_t(fd), 5, 2, 0, 0}), 0);
  EXPECT_EQ(call("b_rea_rec", {uint32_t(fd), 0, 0, 0, size, 0}), 0);
  EXPECT_EQ(*host.at<int32_t>(size), 6);
  EXPECT_EQ(call("b_rea_rec", {uint32_t(fd), 0, buf, 6, 0, 0}), 0);
  EXPECT_EQ(std::string(host.at<char>(buf), 6), std::string("\xe0\xff\x02\x00zz", 6));
  EXPECT_EQ(call("b_rea_rec", {uint32_t(fd), 7, buf, 6, 0, 0}), ER_PAR);
  uint32_t short_buf = host.alloc(5, true);
  EXPECT_EQ(call("b_rea_rec", {uint32_t(fd), 0, short_buf, 6, 0, 0}), ER_ADR);  // 5 of the 6 bytes would fit
  EXPECT_EQ(call("b_cls_fil", {uint32_t(fd)}), 0);
  EXPECT_EQ(call("b_cls_fil", {uint32_t(fd)}), ER_ID);
  EXPECT_EQ(call("b_fnd_rec", {uint32_t(fd), 5, 2, 0, 0}), ER_ID);
}

TEST_F(FileTest, MissingAndNonRegularFilesAreRefusedWithoutBlocking) {
  mkfifo((dir + "/fifo").c_str(), 0600);
  EXPECT_EQ(open(dir + "/missing"), ER_NOEXS);
  EXPECT_EQ(open(dir + "/doc.tad/below"), ER_NOEXS);
  EXPECT_EQ(open(dir), ER_OBJ);
  EXPECT_EQ(open(dir + "/fifo"), ER_OBJ);
  EXPECT_EQ(open("/dev/null"), ER_OBJ);
  EXPECT_EQ(call("b_opn_fil", {host.alloc(52), 0x104, 0}), ER_ID);  // a link record never filled
}

TEST_F(HostTest, ScriptsAnswerCallsAndEveryCallIsRecorded) {
  host.script("console_conf", [](Call& c) -> std::optional<int32_t> {
    *c.host.at<int32_t>(c.args[1]) = 7;
    return 0;
  });
  uint32_t port = host.alloc(4);
  EXPECT_EQ(call("console_conf", {33, port}), 0);
  EXPECT_EQ(*host.at<int32_t>(port), 7);
  EXPECT_EQ(call("console_ctl", {1, 2, 3}), ER_NOSPT);
  ASSERT_EQ(host.calls().size(), 2u);
  EXPECT_STREQ(host.calls()[0].name, "console_conf");
  EXPECT_TRUE(host.calls()[0].scripted);
  EXPECT_EQ(host.calls()[1].args, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(host.calls()[1].result, ER_NOSPT);
}

TEST(HostFail, AFailRuleAnswersTheNthCallAndDoesNothingElse) {
  Options o;
  o.capture_console = true;
  o.fails = {{"console_out", -7, 2}};
  Host host(o);
  ASSERT_FALSE(host.load(kPrograms + "host_calls"));
  uint32_t text = host.alloc(2);
  *host.at<char>(text) = 'x';
  std::vector<int32_t> results;
  for (int i = 0; i < 3; i++) results.push_back(int32_t(host.call("console_out", {1, text, 1}).eax));
  EXPECT_EQ(results, (std::vector<int32_t>{1, -7, 1}));
  EXPECT_EQ(host.console_output(), "xx");
  EXPECT_TRUE(host.calls()[1].injected);
}

TEST(HostEntry, TheHandlerEntryGetsTypeAndReturnAddressWithTheRegistersAsLeft) {
  Options o;
  o.messages = {{5, {}, 2}};  // after the second call: b_mbk_sts
  Host host(o);
  ASSERT_FALSE(host.load(kPrograms + "host_entry"));
  Outcome out = host.start({"host_entry"});
  ASSERT_EQ(out.kind, Outcome::Exited);
  const uint32_t* seen = host.at<uint32_t>(host.symbol("seen"));
  EXPECT_EQ(seen[0], 0u);  // EAX: b_mbk_sts's result
  EXPECT_EQ(seen[1], 0x11111111u);
  EXPECT_EQ(seen[4], 0x22222222u);
  EXPECT_EQ(seen[5], 0x33333333u);
  EXPECT_EQ(seen[6], 0x44444444u);
  EXPECT_EQ(seen[9], 5u);                                // the type on top
  EXPECT_EQ(seen[10], host.symbol("b_mbk_sts") + 11);  // the stub's ret, after its int $0x81
  EXPECT_EQ(host.messages_entered(), 1u);
}

// Runs check(host, exact_traps) on host_preserve, loaded once for each
// path into the host.
template <class Check>
void on_both_paths(Check check) {
  for (bool exact : {false, true}) {
    SCOPED_TRACE(exact ? "traps" : "fast path");
    Options o;
    o.exact_traps = exact;
    Host host(o);
    ASSERT_FALSE(host.load(kPrograms + "host_preserve"));
    check(host, exact);
  }
}

// Both paths into the host, the trap and the fast path's gate, leave a
// call's registers as the trap defines them: the result in EAX, EDX at
// the argument list, everything else, the flags and the x87 unit as the
// program had them.
TEST(HostCall, ACallLeavesEveryRegisterButEaxAndEdxAsTheProgramHadThem) {
  on_both_paths([](Host& host, bool) {
    ASSERT_EQ(host.call("probe", {}).kind, Outcome::Returned);
    const uint32_t* before = host.at<uint32_t>(host.symbol("before"));
    const uint32_t* after = host.at<uint32_t>(host.symbol("after"));
    enum { kEax, kEbx, kEcx, kEdx, kEsi, kEdi, kEbp, kEsp, kFlags, kFpuControl };
    EXPECT_EQ(after[kEax], 0u);                       // b_mbk_sts's result
    EXPECT_EQ(after[kEdx], before[kEsp]);             // lea 4(%esp) inside the stub
    for (int r : {kEbx, kEcx, kEsi, kEdi, kEbp, kEsp, kFlags, kFpuControl}) EXPECT_EQ(after[r], before[r]) << r;
    EXPECT_EQ(*host.at<double>(host.symbol("pi_after")), 3.14159265358979311600);
    EXPECT_EQ(host.at<uint32_t>(host.symbol("status"))[0], 4096u);
  });
}

// The fast path rewrites the stubs of the loaded image and nothing else:
// a trap site of another form keeps its int $0x81 and still works.
TEST(HostCall, TheFastPathRewritesOnlyTheStubs) {
  constexpr uint8_t kJmp = 0xE9, kIntOpcode = 0xCD, kTrapNumber = 0x81;
  constexpr uint32_t kStubTrapAt = 9;
  // BTRUN_EXACT_TRAPS=1 keeps every host on the trap path.
  const bool fast_path_allowed = getenv("BTRUN_EXACT_TRAPS") == nullptr;
  on_both_paths([&](Host& host, bool exact) {
    const uint8_t* stub = host.at<uint8_t>(host.symbol("b_mbk_sts"));
    if (exact || !fast_path_allowed) {
      EXPECT_EQ(stub[kStubTrapAt], kIntOpcode);
    } else {
      EXPECT_EQ(stub[kStubTrapAt - 4], kJmp);
    }
    const uint8_t* own = host.at<uint8_t>(host.at<uint32_t>(host.symbol("own_trap_site"))[0]);
    EXPECT_EQ(own[0], kIntOpcode);
    EXPECT_EQ(own[1], kTrapNumber);
    uint32_t status = host.alloc(12);
    Outcome out = host.call("own_trap", {status});
    EXPECT_EQ(out.kind, Outcome::Returned);
    EXPECT_EQ(out.eax, 0u);
    EXPECT_EQ(host.at<uint32_t>(status)[0], 4096u);
    ASSERT_FALSE(host.calls().empty());
    EXPECT_STREQ(host.calls().back().name, "b_mbk_sts");
  });
}

TEST(HostLoad, ProgramsBtrunCannotRunAreRefusedWithTheirReason) {
  Host host;
  LoadError missing = host.load("/no/such/program");
  EXPECT_EQ(missing.status, 127);
  std::string text_file = ::testing::TempDir() + "not-a-program-" + std::to_string(getpid());
  std::ofstream(text_file) << "#!/bin/sh\n";
  struct Row {
    std::string path, reason;
  } rows[] = {{text_file, "not an ELF executable"}, {"/bin/true", "not a 32-bit ELF file"}, {"/tmp", "not a regular file"}};
  for (const Row& r : rows) {
    LoadError e = host.load(r.path);
    EXPECT_EQ(e.status, 126) << r.path;
    EXPECT_EQ(e.message, "btrun: " + r.path + ": " + r.reason);
  }
  unlink(text_file.c_str());
}

}  // namespace
}  // namespace btrun
