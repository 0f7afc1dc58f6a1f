// btrun [options] PROGRAM [ARG...]: runs a BTRON program on this host.
#include <sys/resource.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <optional>
#include <string>
#include <vector>

#include "host.h"
#include "kernel.h"
#include "trap.h"

namespace {

// Kept apart from the 1 that main returns when the program exits with a negative code.
constexpr int kUsageStatus = 2;

const char kUsage[] =
    "usage: btrun [options] PROGRAM [ARG...]\n"
    "Runs the BTRON program PROGRAM, an i386 ELF executable, with ARG... as its command line.\n"
    "\n"
    "  -v, --verbose            print the program's exit code on stderr at the end\n"
    "      --trace              print one line per kernel or driver call on stderr\n"
    "      --fail CALL=CODE[:N] make the Nth call of CALL (every call without N)\n"
    "                           return CODE and do nothing else; may be repeated\n"
    "      --message TYPE[:BYTES][@N]\n"
    "                           deliver a message of TYPE with BYTES body bytes when\n"
    "                           the Nth kernel call returns (default: right after the\n"
    "                           start-up receive); may be repeated\n"
    "      --memory-limit BYTES memory blocks the program may hold in all (suffix K,\n"
    "                           M or G; default 1G)\n"
    "      --euc                write the console's EUC bytes unchanged\n"
    "      --exact-traps        make every call through the int $0x81 trap, with no\n"
    "                           fast path\n"
    "  -h, --help               show this help\n"
    "      --version            show btrun's version\n";

// Never returns, so the parsers below may dereference an optional right after a failed check has
// led here.
[[noreturn]] void usage_error(const std::string& message) {
  fprintf(stderr, "btrun: %s\nTry 'btrun --help'.\n", message.c_str());
  exit(kUsageStatus);
}

// A decimal or 0x-hex number with an optional minus sign, all of `text`.
std::optional<int64_t> parse_number(const std::string& text) {
  // strtoll would turn an empty string into 0 with nothing left over, so it has to be refused
  // first.
  if (text.empty()) return std::nullopt;
  // strtoll sets errno on overflow but never clears it, so an older error would look like a bad
  // number.
  errno = 0;
  char* end;
  // Base 0 reads the base from the prefix: 10 is ten, 0x10 is 16, and 010 is octal, 8.
  long long v = strtoll(text.c_str(), &end, 0);
  // The character set also keeps out leading blanks, which strtoll would skip.
  if (errno != 0 || *end != '\0' || text.find_first_not_of("+-0123456789abcdefxABCDEFX") != std::string::npos)
    return std::nullopt;
  return v;
}

// The range is checked in 64 bits before narrowing, so -1 is refused and does not wrap to
// 4294967295.
std::optional<uint32_t> parse_count(const std::string& text) {
  auto v = parse_number(text);
  if (!v || *v < 0 || *v > UINT32_MAX) return std::nullopt;
  return uint32_t(*v);
}

// Splits at the first '=' and then at the colon: CALL=-5:3 gives code -5 and nth 3. Without a
// colon, nth keeps the rule's default.
btrun::FailRule parse_fail(const std::string& option) {
  size_t eq = option.find('=');
  if (eq == std::string::npos) usage_error("--fail takes CALL=CODE[:N], not '" + option + "'");
  btrun::FailRule rule;
  rule.call = option.substr(0, eq);
  if (btrun::find_call(rule.call) == nullptr) usage_error("--fail: no call named '" + rule.call + "'");
  std::string code = option.substr(eq + 1);
  size_t colon = code.find(':');
  if (colon != std::string::npos) {
    auto nth = parse_count(code.substr(colon + 1));
    if (!nth || *nth == 0) usage_error("--fail: N must be a positive count in '" + option + "'");
    rule.nth = *nth;
    // N has been read by now; cutting it off leaves only the code, since parse_number accepts no
    // trailing text.
    code.resize(colon);
  }
  auto value = parse_number(code);
  if (!value || *value < INT32_MIN || *value > INT32_MAX) usage_error("--fail: '" + code + "' is not a 32-bit code");
  rule.code = int32_t(*value);
  return rule;
}

// Peels the option from the right, so each part is plain text when its turn comes: 4:100@7 sets
// at_call 7, then a body of 100 bytes, then type 4.
btrun::QueuedMessage parse_message(const std::string& option) {
  btrun::QueuedMessage m;
  std::string rest = option;
  if (size_t at = rest.find('@'); at != std::string::npos) {
    auto n = parse_count(rest.substr(at + 1));
    if (!n || *n == 0) usage_error("--message: N must be a positive count in '" + option + "'");
    m.at_call = *n;
    rest.resize(at);
  }
  if (size_t colon = rest.find(':'); colon != std::string::npos) {
    auto bytes = parse_count(rest.substr(colon + 1));
    // Checked before the resize, so a mistyped size cannot ask for gigabytes; exactly 16777216
    // still passes.
    if (!bytes || *bytes > (16u << 20)) usage_error("--message: BYTES must be a size up to 16M in '" + option + "'");
    m.body.resize(*bytes);
    rest.resize(colon);
  }
  auto type = parse_number(rest);
  if (!type || *type < 0 || *type > 31) usage_error("--message: TYPE must be 0 to 31 in '" + option + "'");
  m.type = int32_t(*type);
  return m;
}

// 64K becomes the digits 64 and the scale 1024, hence 65536. A suffix alone leaves no digits and
// is refused by parse_count.
uint32_t parse_size(const std::string& text) {
  std::string digits = text;
  uint64_t scale = 1;
  if (!digits.empty()) {
    switch (digits.back()) {
      case 'k': case 'K': scale = 1 << 10; break;
      case 'm': case 'M': scale = 1 << 20; break;
      case 'g': case 'G': scale = 1 << 30; break;
    }
    if (scale != 1) digits.pop_back();
  }
  auto v = parse_count(digits);
  // The product is formed in 64 bits: 3G fits, while 4G comes to 4294967296, one above the limit.
  if (!v || uint64_t(*v) * scale > UINT32_MAX) usage_error("--memory-limit: '" + text + "' is not a size below 4G");
  return uint32_t(*v * scale);
}

// nl_langinfo reports the environment's codeset only after setlocale has adopted it. Only LC_CTYPE
// changes, so number formatting stays in the C locale.
bool euc_locale() {
  setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return strcmp(codeset, "EUC-JP") == 0 || strcmp(codeset, "EUCJP") == 0;
}

// Ends btrun by the signal itself, so that the parent process sees a death by signal and not an
// ordinary exit status.
[[noreturn]] void die_by_signal(int sig) {
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);  // the host's core is of no use to anyone
  // An installed handler or an ignored signal would otherwise let raise return with the process
  // still alive.
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  // While blocked, the signal would merely stay pending after raise.
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  // Reached only if the signal did not kill the process; 128 + sig is the shell's convention, 130
  // for SIGINT.
  _exit(128 + sig);
}

}  // namespace

int main(int argc, char** argv) {
  btrun::Options options;
  bool verbose = false;
  int i = 1;
  // Moves the shared index onto the value, so the loop's own increment then steps past it.
  auto value = [&](const char* option) -> std::string {
    if (i + 1 >= argc) usage_error(std::string(option) + " needs a value");
    return argv[++i];
  };
  // Stops at the first word without a dash, which leaves the program's own options after it
  // untouched.
  for (; i < argc && argv[i][0] == '-'; i++) {
    std::string a = argv[i];
    std::string inline_value;
    // Only the first '=' splits, so --fail=CALL=-5 hands CALL=-5 to parse_fail.
    if (size_t eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      inline_value = a.substr(eq + 1);
      a.resize(eq);
    }
    auto arg = [&](const char* option) { return !inline_value.empty() ? inline_value : value(option); };
    if (a == "--") {
      // The break skips the loop's increment, which would leave i on the "--" itself.
      i++;
      break;
    } else if (a == "-v" || a == "--verbose") {
      verbose = true;
    } else if (a == "--trace") {
      options.trace = true;
    } else if (a == "--fail") {
      options.fails.push_back(parse_fail(arg("--fail")));
    } else if (a == "--message") {
      options.messages.push_back(parse_message(arg("--message")));
    } else if (a == "--memory-limit") {
      options.memory_limit = parse_size(arg("--memory-limit"));
    } else if (a == "--euc") {
      options.euc = true;
    } else if (a == "--exact-traps") {
      options.exact_traps = true;
    } else if (a == "-h" || a == "--help") {
      fputs(kUsage, stdout);
      return 0;
    } else if (a == "--version") {
      printf("btrun %s\n", BTRUN_VERSION);
      return 0;
    } else {
      usage_error("unknown option '" + a + "'");
    }
  }
  if (i >= argc) usage_error("no program given");
  // The locale can switch EUC output on but never cancels an explicit --euc.
  if (euc_locale()) options.euc = true;

  btrun::Host host(options);
  host.kernel().record_calls = false;
  if (btrun::LoadError error = host.load(argv[i])) {
    fprintf(stderr, "%s\n", error.message.c_str());
    return error.status;
  }
  // words[0] is the program's path as given, followed by its arguments.
  std::vector<std::string> words(argv + i, argv + argc);
  if (auto error = host.check_arguments(words)) {
    fprintf(stderr, "%s\n", error->message.c_str());
    return error->status;
  }

  btrun::turn_signals_into_messages();
  btrun::Outcome out = host.start(words);
  // Done before the switch because die_by_signal ends the process without running destructors or
  // exit handlers.
  host.kernel().console.finish();
  switch (out.kind) {
    case btrun::Outcome::Exited:
      if (verbose) fprintf(stderr, "btrun: exit code %d\n", out.exit_code);
      // Only the sign reaches the shell: -3 gives 1, while 0 and 5 both give 0. The full code is
      // shown with -v.
      return out.exit_code < 0 ? 1 : 0;
    case btrun::Outcome::TaskEnded:
      if (verbose) fprintf(stderr, "btrun: task ended\n");
      // A task that ended after an interrupt passes that signal on to btrun's parent; otherwise it
      // counts as success.
      if (int sig = btrun::interrupted_by()) die_by_signal(sig);
      return 0;
    case btrun::Outcome::Faulted: {
      const btrun::Fault& f = out.fault;
      // sigabbrev_np gives null for a number it does not know, hence the "?".
      fprintf(stderr, "btrun: %s: SIG%s (%s) at address 0x%08x, instruction 0x%08x%s%s%s\n", words[0].c_str(),
              sigabbrev_np(f.signal) ? sigabbrev_np(f.signal) : "?", strsignal(f.signal), f.address, f.instruction,
              f.symbol.empty() ? "" : " <", f.symbol.c_str(), f.symbol.empty() ? "" : ">");
      die_by_signal(f.signal);
    }
    case btrun::Outcome::Returned:
      break;
  }
  return 1;
}
