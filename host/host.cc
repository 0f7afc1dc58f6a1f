/*
 * Loads a program into a Kernel, builds its initial stack and runs it through run_guest(). load()
 * comes first, since the entry point and symbols come from the loaded program. start() packs the
 * command line into a startup message for _start, while call() enters a single function with given
 * argument words. The remaining methods mostly pass scripts, messages and queries on to the
 * kernel.
 */
#include "host.h"

#include <cstring>
#include <stdexcept>

#include "fast_path.h"
#include "kernel.h"
#include "trap.h"
#include "tron_text.h"

namespace btrun {
namespace {

constexpr char16_t kWordSeparator = 0x2121;
constexpr uint32_t kStackSlack = 64;  // bytes left unused at the stack's top

std::string base_name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The words of the command line as the program sees them: its file name
// without directories, then each argument.
std::vector<std::string> command_words(const std::vector<std::string>& argv) {
  std::vector<std::string> words(argv);
  if (!words.empty()) words[0] = base_name(words[0]);
  return words;
}

}  // namespace

namespace {

// BTRUN_EXACT_TRAPS=1 in the environment forces the trap path, so that a
// whole test suite can run on either path.
Options with_environment(Options options) {
  if (const char* exact = getenv("BTRUN_EXACT_TRAPS"); exact != nullptr && strcmp(exact, "1") == 0)
    options.exact_traps = true;
  return options;
}

}  // namespace

Host::Host(Options options) : kernel_(std::make_unique<Kernel>(with_environment(std::move(options)))) {
  // Kernel::run_script() ignores scripts while this pointer is null, because a script is handed a
  // reference to its Host.
  kernel_->host = this;
}

Host::~Host() = default;

Kernel& Host::kernel() { return *kernel_; }

LoadError Host::load(const std::string& path) {
  bool missing = false;
  std::string why = kernel_->program.load(path, kernel_->memory, &missing);
  if (why.empty()) {
    // Has to follow a successful load, since the rewriting scans the code regions the load has
    // added.
    if (!kernel_->options.exact_traps) rewrite_trap_sites(*kernel_);
    return {};
  }
  // These follow the shell's convention: 127 for a command that is not found, 126 for one that is
  // found but cannot be run.
  return LoadError{missing ? 127 : 126, "btrun: " + path + ": " + why};
}

uint32_t Host::symbol(std::string_view name) const { return kernel_->program.symbol(name); }
std::string Host::symbolize(uint32_t address) const { return kernel_->program.symbolize(address); }

// Splits words just as start() does, so it can report beforehand a word that start() would
// silently leave out of the message.
std::optional<Host::StartError> Host::check_arguments(const std::vector<std::string>& argv) const {
  std::vector<std::string> words = command_words(argv);
  for (size_t i = 0; i < words.size(); i++) {
    std::string why;
    if (!host_word_to_tc(words[i], &why)) {
      std::string which = i == 0 ? "program name" : "argument " + std::to_string(i);
      return StartError{2, "btrun: " + which + " '" + words[i] + "' cannot be passed in TRON code: " + why};
    }
  }
  return std::nullopt;
}

Outcome Host::start(const std::vector<std::string>& argv) {
  std::u16string body;
  for (const std::string& word : command_words(argv)) {
    if (!body.empty()) body += kWordSeparator;
    std::string why;
    body += host_word_to_tc(word, &why).value_or(u"");
  }
  uint32_t body_bytes = uint32_t(body.size() * 2);
  // Two 32-bit words, 0 and the body's size in bytes, precede the text. A body of 4 TCs takes 8
  // bytes, giving the header {0, 8} and a message of 16 bytes.
  std::vector<uint8_t> message(8 + body_bytes);
  uint32_t header[2] = {0, body_bytes};
  memcpy(message.data(), header, sizeof header);
  memcpy(message.data() + 8, body.data(), body_bytes);
  return start_message(message, uint32_t(message.size()));
}

Outcome Host::start_message(const std::vector<uint8_t>& message, uint32_t n) {
  kernel_->startup_message = message;
  // Until this becomes true, queued messages with at_call 0 stay in waiting_.
  kernel_->startup_received = false;
  // _start is entered as a call with one argument; its return address
  // is an unmapped page, so a return from _start is a fault.
  uint32_t esp = (kernel_->stack_top - kStackSlack) & ~15u;
  // esp is lowered within this expression, so run_guest() below receives the address of the frame.
  // With stack_top 0x10000, the slack brings it to 0xFFC0 and the frame lies at 0xFFB8.
  uint32_t* frame = at<uint32_t>(esp -= 8);
  frame[0] = kernel_->return_trap;
  frame[1] = n;
  Outcome out = run_guest(*kernel_, kernel_->program.entry(), esp);
  // Only a fault at the return_trap address itself means that _start returned; other faults keep
  // their symbol.
  if (out.kind == Outcome::Faulted && out.fault.instruction == kernel_->return_trap)
    out.fault.symbol = "returned from _start";
  return out;
}

Outcome Host::call(uint32_t entry, const std::vector<uint32_t>& words) {
  // Rounds down before taking 4 off for the return address, so the first argument lies on a
  // 16-byte boundary, as the i386 calling convention expects. With stack_top 0x10000 and 3 words,
  // 0xFFB4 rounds to 0xFFB0 and esp becomes 0xFFAC.
  uint32_t esp = ((kernel_->stack_top - kStackSlack - 4 * uint32_t(words.size())) & ~15u) - 4;
  uint32_t* frame = at<uint32_t>(esp);
  // Unlike _start, a function entered here may return, so its frame holds a different address from
  // return_trap.
  frame[0] = guest_return_address();
  std::copy(words.begin(), words.end(), frame + 1);
  return run_guest(*kernel_, entry, esp);
}

Outcome Host::call(std::string_view name, const std::vector<uint32_t>& words) {
  uint32_t entry = symbol(name);
  // symbol() answers 0 for an unknown name, and entering address 0 would hide the mistake behind a
  // fault.
  if (entry == 0) throw std::invalid_argument("btrun: the program has no symbol " + std::string(name));
  return call(entry, words);
}

uint32_t Host::alloc(uint32_t size, bool guard_after) { return kernel_->map_for_program(size, guard_after); }

void Host::script(std::string_view call_name, Script script) {
  const CallRow* row = find_call(call_name);
  if (row == nullptr) throw std::invalid_argument("btrun: no call named " + std::string(call_name));
  // Scripts are keyed by call code, so a second script for the same call replaces the first.
  kernel_->scripts[row->code] = std::move(script);
}

const std::vector<CallRecord>& Host::calls() const { return kernel_->log; }
void Host::clear_calls() { kernel_->log.clear(); }
const std::string& Host::console_output() const { return kernel_->console.captured(); }

void Host::queue_message(QueuedMessage message) { kernel_->queue(std::move(message)); }

void Host::enter_at_random(int32_t type, uint32_t body_size, std::chrono::microseconds period, uint32_t count) {
  // The qualification selects the free function; the bare name would find this member and recurse.
  btrun::enter_at_random(type, body_size, period, count);
}

uint32_t Host::messages_entered() const { return kernel_->entries; }

std::vector<uint32_t> double_words(double value) {
  // Splits a double into the two words it occupies as an argument to call(), low word first on
  // x86: 1.0 gives {0, 0x3FF00000}.
  uint32_t w[2];
  memcpy(w, &value, sizeof w);
  return {w[0], w[1]};
}

}  // namespace btrun
