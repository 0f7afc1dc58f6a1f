// The BTRON host as a library: it loads a BTRON program into this 32-bit
// process, runs it or calls its functions natively, and stands in for the
// kernel and the console driver behind the program's int $0x81 traps.
// btrun is its command line; tests and benchmarks use it directly to call
// a program's functions by symbol, script the kernel and see every call.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace btrun {

class Kernel;
class Host;

// A --fail rule: the nth call of `call` (every call when nth is 0)
// returns `code` and does nothing else.
struct FailRule {
  std::string call;
  int32_t code = 0;
  uint32_t nth = 0;
};

// A message the kernel delivers: entered at the handler entry when the
// `at_call`th kernel call returns (0: right after the start-up receive).
struct QueuedMessage {
  int32_t type = 0;
  std::vector<uint8_t> body;
  uint32_t at_call = 0;
};

struct Options {
  uint32_t memory_limit = 1u << 30;  // bytes of memory blocks in all
  bool trace = false;                // one line per call on stderr
  bool euc = false;                  // console bytes go out unchanged
  bool capture_console = false;      // keep console output in console_output()
  bool exact_traps = false;          // every call takes the int $0x81 trap (no fast path)
  std::string console_input;         // what console_in reads when capturing
  std::vector<FailRule> fails;
  std::vector<QueuedMessage> messages;
};

// One kernel or driver call as the program made it.
struct CallRecord {
  uint32_t code = 0;
  const char* name = nullptr;  // null for an unknown code word
  std::vector<uint32_t> args;  // the 32-bit arguments, as many as the call has
  int32_t result = 0;
  bool injected = false;  // forced by a FailRule
  bool scripted = false;  // answered by a Script
};

// A real fault of the program.
struct Fault {
  int signal = 0;
  uint32_t address = 0;      // the faulting data address, where the signal has one
  uint32_t instruction = 0;  // EIP
  std::string symbol;        // "name+0x1c", or "" when no symbol is near
};

// How a run or a call ended.
struct Outcome {
  enum Kind { Returned, Exited, TaskEnded, Faulted } kind = Returned;
  uint32_t eax = 0;       // Returned: EAX
  uint32_t edx = 0;       // Returned: EDX (the high word of a 64-bit result)
  double st0 = 0;         // Returned: ST0, for functions that return a double
  int32_t exit_code = 0;  // Exited: the code given to b_ext_prc
  Fault fault;            // Faulted
};

// A call as a Script sees it.
struct Call {
  uint32_t code;
  const uint32_t* args;  // the program's argument list, already checked readable
  uint32_t arg_count;
  Host& host;
};

// A scripted kernel answer: return a result to answer the call yourself
// (the host then does nothing else for it), or nullopt to let the host
// serve it as usual.
using Script = std::function<std::optional<int32_t>(Call&)>;

struct LoadError {
  int status = 0;  // 0: loaded; 127: no such file; 126: not a program btrun can run
  std::string message;  // one line: "btrun: FILE: reason"
  explicit operator bool() const { return status != 0; }
};

class Host {
 public:
  explicit Host(Options options = {});
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Loads an ELF32 i386 executable's loadable segments at their addresses.
  LoadError load(const std::string& path);

  // Symbols of the loaded program: the address, or 0 when there is none.
  uint32_t symbol(std::string_view name) const;
  std::string symbolize(uint32_t address) const;  // "name+0x1c"

  // Runs the program from _start with the start-up message made from argv
  // (argv[0] is the program's path).  Refuses, with status 2 and a message,
  // an argument that cannot be carried in TRON code as one word.
  struct StartError {
    int status = 0;
    std::string message;
  };
  std::optional<StartError> check_arguments(const std::vector<std::string>& argv) const;
  Outcome start(const std::vector<std::string>& argv);
  // Runs from _start with a start-up message given as raw bytes (type,
  // size, body) and `n` as _start's argument, for tests of the start-up.
  Outcome start_message(const std::vector<uint8_t>& message, uint32_t n);

  // Calls a function of the program with cdecl 32-bit argument words on
  // the program's own stack.  A double argument takes two words (low first).
  Outcome call(uint32_t entry, const std::vector<uint32_t>& words);
  Outcome call(std::string_view name, const std::vector<uint32_t>& words);

  // Memory a test can hand to the program: mapped and counted as the
  // program's memory.  With guard_after the block ends exactly at a page
  // that cannot be read, so any read past it faults.
  uint32_t alloc(uint32_t size, bool guard_after = false);
  template <class T>
  T* at(uint32_t address) const {
    return reinterpret_cast<T*>(static_cast<uintptr_t>(address));
  }

  // The scripted kernel and what it saw.
  void script(std::string_view call_name, Script script);
  const std::vector<CallRecord>& calls() const;
  void clear_calls();
  const std::string& console_output() const;  // with Options::capture_console

  // Messages: queued ones are entered at a call's return; with
  // enter_at_random the handler entry is also entered at arbitrary
  // instructions of the program from a timer, `count` times.
  void queue_message(QueuedMessage message);
  void enter_at_random(int32_t type, uint32_t body_size, std::chrono::microseconds period,
                       uint32_t count);
  uint32_t messages_entered() const;

  Kernel& kernel();

 private:
  std::unique_ptr<Kernel> kernel_;
};

// A double as two cdecl argument words, low word first.
std::vector<uint32_t> double_words(double value);

}  // namespace btrun
