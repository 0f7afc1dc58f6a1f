// btrun end to end, as a user runs it: exit codes and statuses, the
// fault report, --trace, --fail, --message and the option errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

// Runs the built btrun binary as a child process and compares its exit status, standard output and
// standard error with expected text. Each test goes through the helper btrun, which starts the
// child, waits for it and returns a Finished holding all three results. The guest programs are
// read from the build tree, so they must be built before the tests run. Runs in one process reuse
// the same two capture files, so they must follow one another.
extern char** environ;

namespace {

const std::string kBtrun = BTRON_BUILD_DIR "/btrun";
const std::string kPrograms = BTRON_BUILD_DIR "/tests/host/";

struct Finished {
  int status;  // the exit status, or 128 + the signal that ended it
  std::string out, err;
};

// A file that cannot be opened reads as an empty string, the same as an empty one.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Takes args by value because the program path is put in front as argv[0]. The process id in the
// file names keeps test processes running side by side apart.
Finished btrun(std::vector<std::string> args) {
  args.insert(args.begin(), kBtrun);
  std::string base = ::testing::TempDir() + "btrun-run-" + std::to_string(getpid());
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, (base + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&files, 2, (base + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The pointers lead into the strings of args, which must stay unchanged until the spawn; the
  // null ends the list.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  EXPECT_EQ(posix_spawn(&pid, kBtrun.c_str(), &files, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&files);
  int w;
  waitpid(pid, &w, 0);
  // The files must be read before the unlinks below. A child ended by signal 11 gives 128 + 11 =
  // 139.
  Finished finished{WIFEXITED(w) ? WEXITSTATUS(w) : 128 + WTERMSIG(w), slurp(base + ".out"), slurp(base + ".err")};
  unlink((base + ".out").c_str());
  unlink((base + ".err").c_str());
  return finished;
}

// The code is printed as it stands, but btrun's own status differs from it: 7 gives 0 and -3 gives
// 1.
TEST(Btrun, ShowsTheProgramsTextAndExitCode) {
  struct Row {
    std::string code;
    int status;
  } rows[] = {{"0", 0}, {"7", 0}, {"-3", 1}};
  for (const Row& r : rows) {
    Finished run = btrun({"-v", kPrograms + "host_calls", r.code});
    EXPECT_EQ(run.out, "hello, world\n");
    EXPECT_EQ(run.err, "btrun: exit code " + r.code + "\n");
    EXPECT_EQ(run.status, r.status) << r.code;
  }
}

TEST(Btrun, RefusesWhatItCannotRun) {
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string err;
  } rows[] = {
      {{"/no/such/file"}, 127, "btrun: /no/such/file: No such file or directory\n"},
      {{"/bin/true"}, 126, "btrun: /bin/true: not a 32-bit ELF file\n"},
      {{kPrograms + "host_calls", "a b"}, 2,
       "btrun: argument 1 'a b' cannot be passed in TRON code: "},
      {{"--fail", "b_nothing=1", "x"}, 2, "btrun: --fail: no call named 'b_nothing'\n"},
      {{"--message", "40", "x"}, 2, "btrun: --message: TYPE must be 0 to 31 in '40'\n"},
      {{"--bogus"}, 2, "btrun: unknown option '--bogus'\n"},
      {{}, 2, "btrun: no program given\n"},
  };
  for (const Row& r : rows) {
    Finished run = btrun(r.args);
    EXPECT_EQ(run.status, r.status) << r.err;
    // Compares the start of the text, so a row may stop before a variable tail, as the TRON-code
    // row does. Output shorter than the row fails the comparison.
    EXPECT_EQ(run.err.substr(0, r.err.size()), r.err);
    EXPECT_EQ(run.out, "");
  }
}

TEST(Btrun, AFaultIsReportedAndEndsBtrunByTheSameSignal) {
  struct Row {
    std::string which;
    int signal;
    std::string report;
  } rows[] = {
      {"s", SIGSEGV, "SIGSEGV (Segmentation fault) at address 0x00000000, instruction 0x"},
      {"i", SIGILL, "SIGILL (Illegal instruction) at address 0x00000000, instruction 0x"},
      {"d", SIGFPE, "SIGFPE (Floating point exception) at address 0x"},
  };
  for (const Row& r : rows) {
    Finished run = btrun({kPrograms + "host_faults", r.which});
    EXPECT_EQ(run.status, 128 + r.signal) << r.which;
    // rfind with position 0 can match only at the very start, which makes it a prefix test.
    EXPECT_EQ(run.err.rfind("btrun: " + kPrograms + "host_faults: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(r.report), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  EXPECT_NE(btrun({kPrograms + "host_faults", "s"}).err.find("<_start+0x"), std::string::npos);
  // Returning from _start also ends in SIGSEGV, but the report names the cause in place of a
  // symbol and offset.
  Finished returned = btrun({kPrograms + "host_returns"});
  EXPECT_EQ(returned.status, 128 + SIGSEGV);
  EXPECT_NE(returned.err.find("<returned from _start>\n"), std::string::npos) << returned.err;
}

TEST(Btrun, TraceShowsEveryCallOnStderrOnly) {
  Finished run = btrun({"--trace", kPrograms + "host_calls", "5"});
  EXPECT_EQ(run.out, "hello, world\n");
  EXPECT_NE(run.err.find("b_rcv_msg(0x7fffffff, 0x"), std::string::npos) << run.err;
  // The 13 counts the newline: 12 characters of text and one more.
  EXPECT_NE(run.err.find("console_out(1, \"hello, world\\n\", 13) = 13\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("b_ext_prc(5) = ?\n"), std::string::npos) << run.err;
}

TEST(Btrun, FailInjectsACodeThatTheTraceMarks) {
  Finished run = btrun({"--trace", "--fail", "console_out=-0x30000", kPrograms + "host_calls", "1"});
  EXPECT_EQ(run.out, "");
  // -0x30000 is -196608 in decimal, the form the trace prints.
  EXPECT_NE(run.err.find("= -196608 ER_ID (no such object) [injected]\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.status, 0);
}

TEST(Btrun, AMessageIsEnteredAtItsCall) {
  // host_entry declares its handler entry, then calls b_mbk_sts: the
  // second call.
  Finished run = btrun({"--trace", "--message", "9:16@2", kPrograms + "host_entry"});
  EXPECT_NE(run.err.find("b_mbk_sts(0x"), std::string::npos);
  EXPECT_NE(run.err.find("--- message 9 entered at 0x"), std::string::npos) << run.err;
  // The offset shows the message arriving inside the call, 11 bytes past its start.
  EXPECT_NE(run.err.find("<b_mbk_sts+0xb>"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("b_RetMsgHdr(2) = 0\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.status, 0);
}

TEST(Btrun, HelpAndVersion) {
  EXPECT_EQ(btrun({"--help"}).out.rfind("usage: btrun [options] PROGRAM [ARG...]\n", 0), 0u);
  EXPECT_EQ(btrun({"--version"}).out.rfind("btrun ", 0), 0u);
}

}  // namespace
