// The host's stand-in for the BTRON kernel and console driver: the state
// of one program's run and one member function per call of
// platform/calls.def, reached through dispatch().
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "console.h"
#include "guest_memory.h"
#include "host.h"
#include "program.h"

namespace btrun {

enum class ArgKind : uint8_t { Int, Hex, Ptr, TcStr, EucBuf };

class Kernel;

// One row of the call table.
struct CallRow {
  uint32_t code;
  const char* name;
  int32_t (Kernel::*serve)(const uint32_t* args);
  uint8_t arg_count;
  ArgKind kinds[6];
};

const CallRow* find_call(uint32_t code);
const CallRow* find_call(std::string_view name);

// How a run ended, when it has.
struct RunEnd {
  Outcome::Kind kind;
  int32_t exit_code = 0;
};

class Kernel {
 public:
  explicit Kernel(const Options& options);
  ~Kernel();

  // Serves one trap: the code word and the address of the argument list.
  int32_t dispatch(uint32_t code, uint32_t args_address);

  // After a call has returned or at a timer tick: the type of a due
  // message to enter the handler entry with, or nothing.  Marks the
  // dispatch as begun.
  std::optional<int32_t> message_to_enter();
  void note_entry(int32_t type, uint32_t at);  // for the trace

  // The calls, one per row of platform/calls.def.
#define KCALL(name, ...) int32_t name(const uint32_t* args);
#include "platform/calls.def"
#undef KCALL
#define KCALL(name, ...) +1
  static constexpr size_t kCallCount = 0
#include "platform/calls.def"
      ;
#undef KCALL

  Options options;
  GuestMemory memory;
  Program program;
  Console console;
  std::optional<RunEnd> run_end;

  // The start-up message, delivered once by the start-up receive.
  std::vector<uint8_t> startup_message;
  bool startup_received = false;

  std::vector<CallRecord> log;
  std::unordered_map<uint32_t, Script> scripts;
  Host* host = nullptr;

  // Messages: waiting for their call, then due until received or done.
  struct Message {
    int32_t type;
    std::vector<uint8_t> body;
    uint32_t at_call;
    uint64_t id;
  };
  void queue(QueuedMessage m);
  void make_due_now(int32_t type, uint32_t body_size);
  uint32_t handler_entry = 0;
  bool dispatching = false;
  uint32_t entries = 0;
  bool record_calls = true;

  // The program's stack, and the page that a return from _start lands on.
  uint32_t stack_top = 0;
  uint32_t return_trap = 0;
  // Memory handed to the program by a test.
  uint32_t map_for_program(uint32_t size, bool guard_after);
  // A mapping of the host's for the program, unmapped with the kernel.
  void own_mapping(void* start, size_t size) { mappings_.push_back({start, size}); }

 private:
  enum class Answer { Served, Injected, Scripted };
  const FailRule* fail_rule(const CallRow& row, uint32_t nth) const;
  std::optional<int32_t> run_script(uint32_t code, const uint32_t* args, uint32_t arg_count);
  void trace_call(const CallRow* row, uint32_t code, const uint32_t* args, int32_t result, Answer answer);
  std::string show_arg(ArgKind kind, uint32_t value, uint32_t next) const;
  void release_due_messages();

  uint64_t call_count_ = 0;
  std::array<uint32_t, kCallCount> calls_made_{};  // by row of calls.def
  std::vector<Message> waiting_;
  std::deque<Message> due_;
  uint64_t next_message_id_ = 1;
  std::optional<uint64_t> current_message_;

  // Files: resolved links and open descriptors.
  std::vector<std::string> links_;
  struct OpenFile {
    int fd;
    uint32_t size;
    bool record_found;
  };
  std::map<int32_t, OpenFile> files_;
  int32_t next_descriptor_ = 1;

  struct Mapping {
    void* start;
    size_t size;
  };
  std::vector<Mapping> mappings_;  // the stack, the return trap, test memory

  // Memory blocks handed out: start address to size in bytes.
  std::map<uint32_t, uint32_t> blocks_;
  uint64_t block_bytes_ = 0;
  // Blocks given back and kept to be handed out again (kernel_memory.cc).
  std::vector<Mapping> kept_blocks_;
  uint64_t kept_bytes_ = 0;
  void* take_kept_block(size_t bytes);
};

}  // namespace btrun
