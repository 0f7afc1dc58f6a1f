// The whole tool, run from its entry by the host: each way it can end,
// with the line it prints, its exit code and the file and memory calls
// it makes; then runs of build/btrun itself, each way again and the
// commands that samples/README.md shows.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tool_test.h"

namespace {

using namespace tool_test;

// The tool ends with negative codes and prints them in decimal, so -0x40000 shows up as "main:
// get_lnk -262144". The low 16 bits of each code here are zero.
constexpr int32_t kUsageError = -0x20000;
// Expected for an empty record as well as for a real shortage of memory: both end at the same
// "malloc NULL" line.
constexpr int32_t kNoMemoryError = -0x80000;
constexpr int32_t kNotFound = -0x40000;       // the host's code for a file that does not exist
constexpr int32_t kNotRegularFile = -0x60000;  // the host's code for opening a directory
constexpr int32_t kInjected = -0x70000;        // what the fail rules make a call return

// Each line gives a segment's offset, id, length and name. The text segment at 8 ends at 8 + 4 +
// 0x18 = 0x24, yet the next line is at 0x28: the four bytes between are no segment and get no
// line. The last header ends at 0x2e + 4 = 0x32, which is 50 bytes or 25 words.
const std::string kListing25 =
    "00000000: ffe0 00000004 <TS_INFO>\n"
    "00000008: ffe1 00000018 <TS_TEXT>\n"
    "00000028: ffa2 00000002 <TS_TFONT>\n"
    "0000002e: ffe2 00000000 <TS_TEXTEND>\n";

// The image's length, 0x10020, does not fit in 16 bits, so a lister that kept only the low half
// would show 0x20 and lose its place. The last offset, 0x100d6, puts the record above 65750 bytes,
// well past the 16 KiB limit that one of the cases sets.
const std::string kDocumentListing =
    "00000000: ffe0 00000004 <TS_INFO>\n"
    "00000008: ffe1 00000018 <TS_TEXT>\n"
    "00000024: ffa2 00000006 <TS_TFONT>\n"
    "0000003e: ffa3 00000004 <TS_TCHAR>\n"
    "00000060: ffe3 00000018 <TS_FIG>\n"
    "0000007c: ffb0 0000000e <TS_FPRIM>\n"
    "0000008e: ffb0 0000000c <TS_FPRIM>\n"
    "0000009e: ffe4 00000000 <TS_FIGEND>\n"
    "000000a8: ffe5 00010020 <TS_IMAGE>\n"
    "000100d6: ffe2 00000000 <TS_TEXTEND>\n";

// A file of one byte, made once for the tests that need it and removed
// when they end.
struct OneByteFile {
  std::string path = testing::TempDir() + "recdump_one_byte-" + std::to_string(getpid()) + ".tad";
  // The stream is a temporary that closes at the end of the statement, so the byte is in the file
  // before any test opens it.
  OneByteFile() { std::ofstream(path, std::ios::binary) << '\xE0'; }
  ~OneByteFile() { unlink(path.c_str()); }
};

const std::string& oneByteFile() {
  // Built on the first call and destroyed at normal process exit, so the returned path stays valid
  // for as long as tests run.
  static const OneByteFile file;
  return file.path;
}

// Picks the calls whose order is compared. Calls outside this set, such as those for memory, are
// left out of that list.
const std::set<std::string> kFileCalls = {"b_get_lnk", "b_opn_fil", "b_fnd_rec", "b_rea_rec", "b_cls_fil"};

// One run and all that is expected of it. The rows in runCases use designated initializers, which
// must follow the order of declaration, so a new field needs its place here and in the rows; one
// with a default can be left out of them.
struct RunCase {
  const char* name;
  std::vector<std::string> args;  // after the program's name
  std::string lines;
  int32_t exit_code;
  std::vector<std::string> file_calls;
  // A rule holds the call's name, the result to force and which occurrence it applies to: with 2,
  // the first b_rea_rec succeeds and the second fails.
  std::vector<btrun::FailRule> fails = {};
  uint32_t memory_limit = 1u << 30;
  std::string called = "recdump";  // the name the command line starts with
};

// The path of a complete run. It is also what a failed second read leaves behind, since the file
// is still closed after it.
const std::vector<std::string> kAllFileCalls = {"b_get_lnk", "b_opn_fil", "b_fnd_rec", "b_rea_rec", "b_rea_rec", "b_cls_fil"};

// The failures follow the tool's own order of calls, so each row's list stops one step later. Up
// to a failed open there is no descriptor and no b_cls_fil is expected; from b_fnd_rec on, every
// ending must include the close. When memory cannot be had, only the size request appears, not the
// second read.
std::vector<RunCase> runCases() {
  const std::string segments25 = kSamples + "segments25.tad";
  const std::string document = kSamples + "document.tad";
  return {
      {.name = "no file name", .args = {}, .lines = "usage: recdump [filename]\n", .exit_code = kUsageError, .file_calls = {}},
      {.name = "no file name, called by another name",
       .args = {},
       .lines = "usage: tadlist [filename]\n",
       .exit_code = kUsageError,
       .file_calls = {},
       .called = "/usr/local/bin/tadlist"},
      {.name = "a missing file",
       .args = {kSamples + "no-such-file.tad"},
       .lines = "main: get_lnk " + std::to_string(kNotFound) + "\n",
       .exit_code = kNotFound,
       .file_calls = {"b_get_lnk"}},
      {.name = "a directory",
       .args = {kSamples},
       .lines = "main: opn_fil " + std::to_string(kNotRegularFile) + "\n",
       .exit_code = kNotRegularFile,
       .file_calls = {"b_get_lnk", "b_opn_fil"}},
      {.name = "open fails",
       .args = {segments25},
       .lines = "main: opn_fil " + std::to_string(kInjected) + "\n",
       .exit_code = kInjected,
       .file_calls = {"b_get_lnk", "b_opn_fil"},
       .fails = {{"b_opn_fil", kInjected, 1}}},
      {.name = "finding the record fails",
       .args = {segments25},
       .lines = "main: fnd_rec " + std::to_string(kInjected) + "\n",
       .exit_code = kInjected,
       .file_calls = {"b_get_lnk", "b_opn_fil", "b_fnd_rec", "b_cls_fil"},
       .fails = {{"b_fnd_rec", kInjected, 1}}},
      {.name = "asking the record's size fails",
       .args = {segments25},
       .lines = "main: rea_rec " + std::to_string(kInjected) + "\n",
       .exit_code = kInjected,
       .file_calls = {"b_get_lnk", "b_opn_fil", "b_fnd_rec", "b_rea_rec", "b_cls_fil"},
       .fails = {{"b_rea_rec", kInjected, 1}}},
      {.name = "reading the record fails",
       .args = {segments25},
       .lines = "main: rea_rec " + std::to_string(kInjected) + "\n",
       .exit_code = kInjected,
       .file_calls = kAllFileCalls,
       .fails = {{"b_rea_rec", kInjected, 2}}},
      {.name = "an empty record",
       .args = {kSamples + "empty.tad"},
       .lines = "main: malloc NULL\n",
       .exit_code = kNoMemoryError,
       .file_calls = {"b_get_lnk", "b_opn_fil", "b_fnd_rec", "b_rea_rec", "b_cls_fil"}},
      {.name = "too little memory for the record",
       .args = {document},
       .lines = "main: malloc NULL\n",
       .exit_code = kNoMemoryError,
       .file_calls = {"b_get_lnk", "b_opn_fil", "b_fnd_rec", "b_rea_rec", "b_cls_fil"},
       .memory_limit = 16 << 10},
      {.name = "a record of one byte", .args = {oneByteFile()}, .lines = "", .exit_code = 0, .file_calls = kAllFileCalls},
      {.name = "a record of 25 words", .args = {segments25}, .lines = kListing25, .exit_code = 0, .file_calls = kAllFileCalls},
      {.name = "words after the file name are ignored",
       .args = {segments25, kSamples + "no-such-file.tad", "x"},
       .lines = kListing25,
       .exit_code = 0,
       .file_calls = kAllFileCalls},
      {.name = "a document", .args = {document}, .lines = kDocumentListing, .exit_code = 0, .file_calls = kAllFileCalls},
  };
}

using Args = std::vector<uint32_t>;

// What each file call is given: b_opn_fil opens the link record that
// b_get_lnk filled, for reading; the other calls name the descriptor it
// gave; the first read only asks the size, the second reads that many
// bytes into a block.
void expectFileCallArguments(const std::vector<btrun::CallRecord>& calls, uint32_t recordSize) {
  constexpr uint32_t kOpenForReading = 0x104;
  // Carried from one call to the next: the address given to b_get_lnk must come back in b_opn_fil,
  // and the descriptor from b_opn_fil in each later call.
  uint32_t link = 0, fd = 0;
  int reads = 0;
  for (const btrun::CallRecord& call : calls) {
    // A call without a name becomes "?", which matches no branch below and is passed over.
    const std::string name = call.name != nullptr ? call.name : "?";
    const Args& a = call.args;
    if (name == "b_get_lnk") {
      EXPECT_EQ(a[2], 0u) << name;
      link = a[1];
    } else if (name == "b_opn_fil") {
      // Comparing the whole vector fixes the number of arguments as well as their values.
      EXPECT_EQ(a, (Args{link, kOpenForReading, 0})) << name;
      fd = uint32_t(call.result);
    } else if (name == "b_fnd_rec") {
      EXPECT_EQ(a, (Args{fd, 5, 2, 0, 0})) << name;
    } else if (name == "b_rea_rec" && ++reads == 1) {
      // a[4] is compared with itself because the address for the size can be anything; the next
      // line only requires that it is not zero. The count in the branch above goes up only for
      // b_rea_rec, since && stops at any other name.
      EXPECT_EQ(a, (Args{fd, 0, 0, 0, a[4], 0})) << "asking the size";
      EXPECT_NE(a[4], 0u) << "asking the size";
    } else if (name == "b_rea_rec") {
      // The block's address is free but must not be zero, while the length must be the file's
      // exact size: 1 for the one-byte file.
      EXPECT_EQ(a, (Args{fd, 0, a[2], recordSize, 0, 0})) << "reading the record";
      EXPECT_NE(a[2], 0u) << "reading the record";
    } else if (name == "b_cls_fil") {
      EXPECT_EQ(a, Args{fd}) << name;
    }
  }
}

// Each case gets a host of its own, so the recorded calls, fail rules and memory limit of one case
// do not reach the next.
TEST(Recdump, EndsEachWayWithItsLineAndCodeAndGivesBackWhatItTook) {
  for (const RunCase& c : runCases()) {
    SCOPED_TRACE(c.name);
    btrun::Options options = capturing();
    options.fails = c.fails;
    options.memory_limit = c.memory_limit;
    btrun::Host host(options);
    // An ASSERT inside load returns only from load; this wrapper is what stops the test when the
    // program could not be loaded.
    ASSERT_NO_FATAL_FAILURE(load(host, kRecdump));
    std::vector<std::string> argv = {c.called};
    argv.insert(argv.end(), c.args.begin(), c.args.end());

    btrun::Outcome out = host.start(argv);
    ASSERT_EQ(out.kind, btrun::Outcome::Exited) << describe(out);
    EXPECT_EQ(out.exit_code, c.exit_code);
    EXPECT_EQ(host.console_output(), c.lines);

    std::vector<std::string> fileCalls;
    int blocksHeld = 0;
    for (const btrun::CallRecord& call : host.calls()) {
      std::string name = call.name != nullptr ? call.name : "?";
      if (kFileCalls.count(name) != 0) fileCalls.push_back(name);
      // The order matters, not just the totals: a block released after the close would still
      // balance at the end, so the count is checked at the close itself.
      if (name == "b_cls_fil") EXPECT_EQ(blocksHeld, 0) << "the block is freed before the file is closed";
      // Only successful calls move the count. A refused allocation has a negative result and
      // leaves nothing to give back, so the low-memory case still ends at 0.
      if (name == "b_get_mbk" && call.result >= 0) blocksHeld++;
      if (name == "b_rel_mbk" && call.result >= 0) blocksHeld--;
    }
    EXPECT_EQ(fileCalls, c.file_calls);
    EXPECT_EQ(blocksHeld, 0) << "memory blocks not given back";
    std::error_code noSize;
    // The overload with an error code does not throw for the missing file. The size then passed is
    // 0, which goes unused because that run ends before any read.
    const uintmax_t size = c.args.empty() ? 0 : std::filesystem::file_size(c.args[0], noSize);
    expectFileCallArguments(host.calls(), noSize ? 0 : uint32_t(size));
  }
}

// With no word on the command line there is no name by which the tool
// was called, and the usage line shows the tool's own.
TEST(Recdump, WithoutACommandLineShowsItsOwnName) {
  // The bodies are 16-bit character codes, 0x2121 being the full-width space. The last case does
  // hold letters, so it shows that the message's type, and not just an empty body, keeps a name
  // from being taken.
  struct {
    const char* name;
    int32_t type;
    std::vector<uint16_t> body;
  } const cases[] = {
      {"an empty command line", 0, {}},
      {"separators only", 0, {0x2121, 0x000A}},
      {"a start-up message of another type", 1, {0x2341, 0x2121, 0x2342}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    btrun::Host host(capturing());
    ASSERT_NO_FATAL_FAILURE(load(host, kRecdump));
    // The header is the type and the body's length in bytes, not characters: three codes give 6,
    // and the whole message is 8 + 6 = 14 bytes.
    const uint32_t header[2] = {uint32_t(c.type), uint32_t(c.body.size() * 2)};
    std::vector<uint8_t> message(sizeof header + header[1]);
    memcpy(message.data(), header, sizeof header);
    memcpy(message.data() + sizeof header, c.body.data(), header[1]);

    // Hands over the raw message where the other test passes a list of words, which is how the
    // type and the separators can be chosen freely.
    btrun::Outcome out = host.start_message(message, uint32_t(message.size()));
    ASSERT_EQ(out.kind, btrun::Outcome::Exited) << describe(out);
    EXPECT_EQ(out.exit_code, kUsageError);
    EXPECT_EQ(host.console_output(), "usage: recdump [filename]\n");
  }
}

struct Process {
  int status = -1;  // the exit status, or -1 when it did not exit
  std::string out, err;
};

// A file that cannot be opened reads as an empty string, so a run that wrote nothing shows up as a
// mismatch in the caller's comparison.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs build/btrun with `args` and the recdump program, from the source
// tree's root as a user would.
Process btrun(const std::vector<std::string>& options, const std::vector<std::string>& args) {
  // The process id keeps test processes running side by side apart. Within one process the names
  // repeat, so runs must follow one another.
  const std::string out = testing::TempDir() + "recdump_btrun-" + std::to_string(getpid()) + ".out";
  const std::string err = testing::TempDir() + "recdump_btrun-" + std::to_string(getpid()) + ".err";
  std::string command = "cd '" BTRON_SOURCE_DIR "' && '" + kBtrun + "' -v";
  // Each word is put in single quotes so that the shell passes it on unchanged; a word must
  // therefore contain no single quote itself.
  for (const std::string& o : options) command += " '" + o + "'";
  command += " '" + kRecdump + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  command += " >'" + out + "' 2>'" + err + "'";
  int status = system(command.c_str());
  // Both files must be read here, before the unlinks below. WIFEXITED guards WEXITSTATUS, which
  // has a meaning only for a process that exited.
  Process finished{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readAll(out), readAll(err)};
  unlink(out.c_str());
  unlink(err.c_str());
  return finished;
}

// The full code is checked through this line because a process's exit status keeps only 8 bits:
// the low byte of -0x20000 is 0, which would look like success.
std::string exitLine(int32_t code) { return "btrun: exit code " + std::to_string(code) + "\n"; }

struct BtrunCase {
  const char* name;
  std::vector<std::string> options;
  std::vector<std::string> args;
  std::string out;
  int32_t exit_code;
};

TEST(Recdump, RunsUnderBtrun) {
  const std::string injected = std::to_string(kInjected);
  // The paths are relative to the source tree's root, where btrun changes directory first. In a
  // --fail option, ":1" or ":2" picks the occurrence, needed for b_rea_rec because a full run
  // calls it twice.
  const BtrunCase cases[] = {
      {"a document", {}, {"samples/document.tad"}, kDocumentListing, 0},
      {"a record cut short", {}, {"samples/truncated.tad"},
       "00000000: ffe0 00000004 <TS_INFO>\n00000008: ffe1 00000018 <TS_TEXT>\n", 0},
      {"no file name", {}, {}, "usage: recdump [filename]\n", kUsageError},
      {"a missing file", {}, {"samples/no-such-file.tad"}, "main: get_lnk " + std::to_string(kNotFound) + "\n",
       kNotFound},
      {"a directory", {}, {"samples"}, "main: opn_fil " + std::to_string(kNotRegularFile) + "\n", kNotRegularFile},
      {"a failing open", {"--fail", "b_opn_fil=" + injected}, {"samples/segments25.tad"},
       "main: opn_fil " + injected + "\n", kInjected},
      {"no main record", {"--fail", "b_fnd_rec=" + injected}, {"samples/segments25.tad"},
       "main: fnd_rec " + injected + "\n", kInjected},
      {"a failing size request", {"--fail", "b_rea_rec=" + injected + ":1"}, {"samples/segments25.tad"},
       "main: rea_rec " + injected + "\n", kInjected},
      {"a failing read", {"--fail", "b_rea_rec=" + injected + ":2"}, {"samples/segments25.tad"},
       "main: rea_rec " + injected + "\n", kInjected},
      {"an empty record", {}, {"samples/empty.tad"}, "main: malloc NULL\n", kNoMemoryError},
      {"a memory limit below the record's size", {"--memory-limit", "16K"}, {"samples/document.tad"},
       "main: malloc NULL\n", kNoMemoryError},
  };
  for (const BtrunCase& c : cases) {
    SCOPED_TRACE(c.name);
    Process p = btrun(c.options, c.args);
    EXPECT_EQ(p.out, c.out);
    EXPECT_EQ(p.err, exitLine(c.exit_code));
    // The status tells only failure from success: any negative code becomes 1, and the exact one
    // is in the line on stderr.
    EXPECT_EQ(p.status, c.exit_code < 0 ? 1 : 0);
  }
}

// Each command that samples/README.md shows ("    $ " and the command,
// then the lines it prints) prints exactly those lines.  The commands
// are ./recdump FILE and build/btrun OPTIONS build/recdump FILE; they run
// here with this build's programs.
TEST(Recdump, PrintsWhatTheSamplesReadmeShows) {
  const std::string kIndent = "    ", kPrompt = kIndent + "$ ";
  std::ifstream readme(kSamples + "README.md");
  ASSERT_TRUE(readme) << "no samples/README.md";
  std::vector<std::pair<std::string, std::string>> shown;  // command, its lines
  for (std::string line; std::getline(readme, line);) {
    // The prompt begins with the indent, so it must be tested first, or a command would be added
    // to the lines of the one before it. A blank line matches no branch and neither ends a block
    // nor adds to it.
    if (line.rfind(kPrompt, 0) == 0)
      shown.push_back({line.substr(kPrompt.size()), ""});
    else if (line.rfind(kIndent, 0) == 0 && !shown.empty())
      shown.back().second += line.substr(kIndent.size()) + "\n";
    else if (!line.empty())
      shown.emplace_back();  // prose ends the command's lines
  }
  int commands = 0;
  for (const auto& [command, lines] : shown) {
    // Prose left these empty entries, which collect any indented text that follows it and belongs
    // to no command.
    if (command.empty()) continue;
    SCOPED_TRACE(command);
    std::istringstream words(command);
    std::vector<std::string> options, args;
    std::string word;
    words >> word;
    if (word == "build/btrun") {
      while (words >> word && word != "build/recdump") options.push_back(word);
      // Also fails when the words run out before the program's name, since the last word read is
      // then something else.
      ASSERT_EQ(word, "build/recdump") << "a btrun command without build/recdump";
    } else {
      ASSERT_EQ(word, "./recdump") << "a command this test does not run";
    }
    while (words >> word) args.push_back(word);
    // Only standard output is compared, so the exit-code line on stderr need not appear in the
    // README.
    EXPECT_EQ(btrun(options, args).out, lines);
    commands++;
  }
  // Without this, a README whose commands are no longer recognized would pass with nothing run.
  EXPECT_GT(commands, 0) << "no command found in samples/README.md";
}

}  // namespace
