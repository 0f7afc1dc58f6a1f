// The call table and the one path every kernel or driver call takes:
// look the code word up, check the argument list, apply --fail rules and
// scripts, serve the call, record it and trace it.
#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "errors.h"
#include "euc_stream.h"
#include "kernel.h"
#include "tron_text.h"

namespace btrun {
namespace {

template <class... Kinds>
constexpr uint8_t count(Kinds...) {
  return sizeof...(Kinds);
}

using enum ArgKind;
// Each KCALL entry becomes a row whose handler is the Kernel member of the same name. The argument
// count comes from the list of kinds, so the two cannot disagree: a row with kinds Int, Ptr gets
// 2.
constexpr CallRow kCalls[] = {
#define KCALL(name, code, ...) {code, #name, &Kernel::name, count(__VA_ARGS__), {__VA_ARGS__}},
#include "platform/calls.def"
#undef KCALL
};
// dispatch() uses a row's position in this table as its index into calls_made_, so the table and
// kCallCount have to grow together.
static_assert(std::size(kCalls) == Kernel::kCallCount);

constexpr uint32_t kShownBytes = 64;     // of a console buffer in a trace
constexpr uint32_t kMaxTraceChars = 256;  // of a TRON-code string in a trace

// Console bytes as a trace shows them: as UTF-8, escaped.
std::string euc_for_display(std::string_view euc) {
  // A buffer cut at kShownBytes can end inside a character; finish() turns that leftover start
  // into a replacement mark instead of dropping it.
  std::string utf8;
  EucToUtf8 convert;
  convert.convert(euc, utf8);
  convert.finish(utf8);
  return utf8_for_display(utf8);
}

// The text in double quotes, then `close`.
std::string quoted(std::string_view text, const char* close) {
  std::string s(1, '"');
  s += text;
  s += close;
  return s;
}

}  // namespace

const CallRow* find_call(uint32_t code) {
  for (const CallRow& row : kCalls)
    if (row.code == code) return &row;
  return nullptr;
}

const CallRow* find_call(std::string_view name) {
  for (const CallRow& row : kCalls)
    if (name == row.name) return &row;
  return nullptr;
}

const FailRule* Kernel::fail_rule(const CallRow& row, uint32_t nth) const {
  // The last matching rule wins. With a rule for nth 0 (every use) followed by one for nth 3, the
  // third use gets the second rule and other uses the first; in the opposite order the nth 0 rule
  // hides the other.
  const FailRule* rule = nullptr;
  for (const FailRule& f : options.fails)
    if (f.call == row.name && (f.nth == 0 || f.nth == nth)) rule = &f;
  return rule;
}

// An empty result means that no script applies and dispatch() goes on to the real handler. A
// script's own 0 is a result like any other.
std::optional<int32_t> Kernel::run_script(uint32_t code, const uint32_t* args, uint32_t arg_count) {
  auto script = scripts.find(code);
  if (script == scripts.end() || host == nullptr) return std::nullopt;
  Call call{code, args, arg_count, *host};
  return script->second(call);
}

int32_t Kernel::dispatch(uint32_t code, uint32_t args_address) {
  const CallRow* row = find_call(code);
  // An unknown code counts as having no arguments, so nothing is read through args for it. A row
  // with 3 arguments needs 12 readable bytes.
  uint32_t arg_count = row != nullptr ? row->arg_count : 0;
  const auto* args = reinterpret_cast<const uint32_t*>(
      memory.bytes(GuestAddr{args_address}, arg_count * 4, Access::Read));
  // Counts from 1 and before the outcome is known, so uses that fail or are injected also advance
  // the number that --fail rules match.
  uint32_t nth = row != nullptr ? ++calls_made_[size_t(row - kCalls)] : 0;
  ++call_count_;

  // The order of the tests sets the precedence: unreadable arguments fail before any rule or
  // script sees them, an injected failure beats a script, and a script replaces the handler.
  int32_t result;
  Answer answer = Answer::Served;
  if (row == nullptr) {
    result = ER_NOSPT;
  } else if (args == nullptr) {
    result = ER_ADR;
  } else if (const FailRule* rule = fail_rule(*row, nth)) {
    result = rule->code;
    answer = Answer::Injected;
  } else if (std::optional<int32_t> scripted = run_script(code, args, arg_count)) {
    result = *scripted;
    answer = Answer::Scripted;
  } else {
    result = (this->*row->serve)(args);
  }

  if (record_calls) {
    CallRecord& rec = log.emplace_back();
    rec.code = code;
    rec.name = row != nullptr ? row->name : nullptr;
    // args points into the program's own memory, so the log takes a copy that later writes there
    // cannot change.
    if (args != nullptr) rec.args.assign(args, args + arg_count);
    rec.result = result;
    rec.injected = answer == Answer::Injected;
    rec.scripted = answer == Answer::Scripted;
  }
  if (options.trace) trace_call(row, code, args, result, answer);
  // Runs once the result is fixed, so a message with at_call 3 is released here at the end of the
  // third dispatch.
  release_due_messages();
  return result;
}

// One trace line: name(arguments) = result, strace-like.  A call that
// ends the run has no result to show.
void Kernel::trace_call(const CallRow* row, uint32_t code, const uint32_t* args, int32_t result,
                        Answer answer) {
  std::string line;
  if (row == nullptr) {
    char name[32];
    snprintf(name, sizeof name, "call 0x%08x(?)", code);
    line = name;
  } else {
    line = std::string(row->name) + "(";
    for (uint32_t i = 0; i < row->arg_count; i++) {
      if (i > 0) line += ", ";
      // The following argument goes along because an EucBuf takes its length from it; the last
      // argument gets 0 instead.
      line += args == nullptr ? "?" : show_arg(row->kinds[i], args[i], i + 1 < row->arg_count ? args[i + 1] : 0);
    }
    line += ")";
  }
  char value[96];
  // Injected and scripted results are printed even when run_end is set, since no handler produced
  // them.
  if (run_end && answer == Answer::Served) {
    snprintf(value, sizeof value, " = ?");
  } else if (const ErrorInfo* e = find_error(result); e != nullptr && result < 0) {
    // For example, -0x20000 prints as "= -131072 ER_PAR (bad parameter)". A negative value missing
    // from kErrors prints as a bare number.
    snprintf(value, sizeof value, " = %" PRId32 " %s (%s)", result, e->name, e->meaning);
  } else {
    snprintf(value, sizeof value, " = %" PRId32, result);
  }
  line += value;
  if (answer == Answer::Injected) line += " [injected]";
  if (answer == Answer::Scripted) line += " [scripted]";
  line += "\n";
  fputs(line.c_str(), stderr);
}

std::string Kernel::show_arg(ArgKind kind, uint32_t value, uint32_t next) const {
  char s[32];
  switch (kind) {
    case ArgKind::Int:
      snprintf(s, sizeof s, "%" PRId32, int32_t(value));
      return s;
    case ArgKind::Hex:
    case ArgKind::Ptr:
      snprintf(s, sizeof s, "0x%" PRIx32, value);
      return s;
    case ArgKind::TcStr:
      // Text that is unreadable or longer than the limit breaks out to the plain address at the
      // end.
      if (auto text = memory.tc_string(GuestAddr{value}, kMaxTraceChars)) return quoted(tc_for_display(*text), "\"");
      break;
    case ArgKind::EucBuf: {
      // A buffer of 100 bytes shows its first 64 and ends in "..." after the quote.
      uint32_t shown = std::min(next, kShownBytes);
      if (const uint8_t* bytes = memory.bytes(GuestAddr{value}, shown, Access::Read)) {
        std::string text = euc_for_display(std::string_view(reinterpret_cast<const char*>(bytes), shown));
        return quoted(text, shown < next ? "\"..." : "\"");
      }
      break;
    }
  }
  snprintf(s, sizeof s, "0x%" PRIx32, value);
  return s;
}

void Kernel::release_due_messages() {
  std::erase_if(waiting_, [this](Message& m) {
    // Using <= rather than == also releases a message whose call number had already passed when it
    // was queued.
    bool now = m.at_call == 0 ? startup_received : m.at_call <= call_count_;
    if (now) due_.push_back(std::move(m));
    return now;
  });
}

}  // namespace btrun
