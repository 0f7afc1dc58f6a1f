// The program runs natively in this process.  Its int $0x81 raises
// SIGSEGV; the handler serves the call, puts the result in EAX and steps
// over the two-byte instruction, so every other register and the flags
// come back as the program left them.  A due message is entered on the
// way back: the handler entry gets the type on top of the program's
// stack and the address to return to below it.  Any other fault ends the
// run with a report.  The handlers run on their own signal stack, so the
// program's stack holds nothing of the host's.  Stubs that the fast path
// rewrote (fast_path.cc) come in through gate.S instead and are served
// the same way by serve_call.
#include "trap.h"

#include <signal.h>
#include <sys/time.h>
#include <ucontext.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "kernel.h"

extern "C" {
struct GuestResult {
  uint32_t eax;
  uint32_t edx;
  double st0;
  uint32_t has_st0;
  uint32_t host_esp;
};
void btrun_enter_guest(uint32_t entry, uint32_t esp, GuestResult* result);
extern char btrun_guest_return[];
extern uint32_t btrun_gate_esp, btrun_gate_edx, btrun_gate_resume;
}

namespace btrun {
namespace {

constexpr uint16_t kTrapInstruction = 0x81CD;  // int $0x81, as it lies in memory
constexpr uint32_t kTrapLength = 2;
constexpr size_t kSignalStackSize = 1 << 20;
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};

enum RunJump { kEnded = 1, kFaulted = 2 };

Kernel* g_kernel;
sigjmp_buf g_run;
volatile sig_atomic_t g_in_guest;     // the program's code is running, not the host's
volatile sig_atomic_t g_interrupt;    // a SIGINT or SIGTERM waiting to become a message
volatile sig_atomic_t g_interrupted;  // the signal that ended the run that way
Fault g_fault;

struct RandomEntries {
  int32_t type;
  uint32_t body_size;
  long period_us;
  uint32_t left;
  uint32_t seed;
} g_random;

uint32_t& reg(ucontext_t* uc, int r) { return reinterpret_cast<uint32_t&>(uc->uc_mcontext.gregs[r]); }

bool at_trap(const Kernel& k, uint32_t eip) {
  if (!k.memory.is_code(eip) || !k.memory.is_code(eip + 1)) return false;
  uint16_t op;
  memcpy(&op, reinterpret_cast<const void*>(uintptr_t(eip)), sizeof op);
  return op == kTrapInstruction;
}

// Where the program resumes after a call, and with which EAX.
struct Resume {
  uint32_t eax;
  uint32_t eip;
  uint32_t esp;
};

// Enters the handler entry with a due message, if one may be entered.
void enter_due_message(Kernel& k, Resume& at) {
  std::optional<int32_t> type = k.message_to_enter();
  if (!type) return;
  uint32_t esp = at.esp - 8;
  auto* frame = reinterpret_cast<uint32_t*>(k.memory.bytes(GuestAddr{esp}, 8, Access::Write));
  if (frame == nullptr) {  // no room on the program's stack: the message waits
    k.dispatching = false;
    return;
  }
  frame[0] = uint32_t(*type);
  frame[1] = at.eip;
  k.note_entry(*type, at.eip);
  at.esp = esp;
  at.eip = k.handler_entry;
}

// A waiting SIGINT or SIGTERM becomes a type-0 message; with no handler
// entry to take it, the run ends as the signal would end it.
void take_interrupt(Kernel& k, Resume& at) {
  int sig = g_interrupt;
  if (sig == 0) return;
  g_interrupt = 0;
  g_interrupted = sig;
  if (k.handler_entry == 0) {
    k.run_end = RunEnd{Outcome::TaskEnded};
    siglongjmp(g_run, kEnded);
  }
  k.make_due_now(0, 0);
  if (!k.dispatching) enter_due_message(k, at);
}

// Serves one call on either path and decides where the program resumes.
Resume serve_call(Kernel& k, uint32_t code, uint32_t args, uint32_t eip, uint32_t esp) {
  g_in_guest = 0;
  int32_t result = k.dispatch(code, args);
  if (k.run_end) siglongjmp(g_run, kEnded);
  Resume at{uint32_t(result), eip, esp};
  take_interrupt(k, at);
  enter_due_message(k, at);
  g_in_guest = 1;
  return at;
}

Resume context_resume(ucontext_t* uc) { return {reg(uc, REG_EAX), reg(uc, REG_EIP), reg(uc, REG_ESP)}; }

void apply(ucontext_t* uc, const Resume& at) {
  reg(uc, REG_EAX) = at.eax;
  reg(uc, REG_EIP) = at.eip;
  reg(uc, REG_ESP) = at.esp;
}

void on_fault(int sig, siginfo_t* info, void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
  Kernel* k = g_kernel;
  if (!g_in_guest || k == nullptr) {  // the host's own fault: let it take its course
    signal(sig, SIG_DFL);
    return;
  }
  uint32_t eip = reg(uc, REG_EIP);
  if (sig == SIGSEGV && at_trap(*k, eip)) {
    apply(uc, serve_call(*k, reg(uc, REG_EAX), reg(uc, REG_EDX), eip + kTrapLength, reg(uc, REG_ESP)));
    return;
  }
  g_in_guest = 0;
  bool has_address = sig != SIGILL && sig != SIGTRAP;
  g_fault = Fault{sig, has_address ? uint32_t(uintptr_t(info->si_addr)) : 0, eip, k->program.symbolize(eip)};
  siglongjmp(g_run, kFaulted);
}

void arm_timer() {
  g_random.seed = g_random.seed * 1103515245 + 12345;
  long jitter = g_random.period_us > 1 ? long(g_random.seed >> 8) % g_random.period_us : 0;
  long us = g_random.period_us / 2 + jitter + 1;
  itimerval t{};
  t.it_value.tv_sec = us / 1000000;
  t.it_value.tv_usec = us % 1000000;
  setitimer(ITIMER_REAL, &t, nullptr);
}

void on_timer(int, siginfo_t*, void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
  Kernel* k = g_kernel;
  if (g_random.left == 0) return;
  if (g_in_guest && k != nullptr && k->memory.is_code(reg(uc, REG_EIP)) && k->handler_entry != 0 &&
      !k->dispatching) {
    k->make_due_now(g_random.type, g_random.body_size);
    Resume at = context_resume(uc);
    enter_due_message(*k, at);
    apply(uc, at);
    g_random.left--;
  }
  if (g_random.left > 0) arm_timer();
}

void on_interrupt(int sig, siginfo_t*, void* context) {
  g_interrupt = sig;
  Kernel* k = g_kernel;
  // In the program's own code nothing of the host is half done, so the
  // message can be entered at once; otherwise at the current call's end.
  auto* uc = static_cast<ucontext_t*>(context);
  if (g_in_guest && k != nullptr && k->memory.is_code(reg(uc, REG_EIP))) {
    g_in_guest = 0;
    Resume at = context_resume(uc);
    take_interrupt(*k, at);
    apply(uc, at);
    g_in_guest = 1;
  }
}

void handle(int sig, void (*handler)(int, siginfo_t*, void*), std::initializer_list<int> blocked,
            int flags = 0) {
  struct sigaction sa {};
  sa.sa_sigaction = handler;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | flags;
  sigemptyset(&sa.sa_mask);
  for (int b : blocked) sigaddset(&sa.sa_mask, b);
  sigaction(sig, &sa, nullptr);
}

void install_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  static std::vector<char> signal_stack(kSignalStackSize);
  stack_t ss{};
  ss.ss_sp = signal_stack.data();
  ss.ss_size = signal_stack.size();
  sigaltstack(&ss, nullptr);
  for (int sig : kFaultSignals) handle(sig, on_fault, {SIGALRM});
  // The timer only enters messages; a call of the host's that it breaks
  // into goes on as if it had not come.
  handle(SIGALRM, on_timer, {}, SA_RESTART);
}

}  // namespace

// The fast path's way in, from host/gate.S: the program's stack and the
// stub's resume address are in the gate's globals.
extern "C" uint32_t btrun_gate_call(uint32_t code) {
  uint32_t args = btrun_gate_esp + 4;  // what the stub's lea 4(%esp), %edx would have given
  btrun_gate_edx = args;
  Resume at = serve_call(*g_kernel, code, args, btrun_gate_resume, btrun_gate_esp);
  btrun_gate_resume = at.eip;
  btrun_gate_esp = at.esp;
  return at.eax;
}

uint32_t guest_return_address() { return uint32_t(uintptr_t(btrun_guest_return)); }

Outcome run_guest(Kernel& kernel, uint32_t entry, uint32_t esp) {
  install_handlers();
  g_kernel = &kernel;
  kernel.run_end.reset();
  static GuestResult result;
  int jumped = sigsetjmp(g_run, 1);
  if (jumped == 0) {
    g_in_guest = 1;
    btrun_enter_guest(entry, esp, &result);
    g_in_guest = 0;
    g_kernel = nullptr;
    Outcome out;
    out.eax = result.eax;
    out.edx = result.edx;
    out.st0 = result.has_st0 ? result.st0 : 0;
    return out;
  }
  g_in_guest = 0;
  g_kernel = nullptr;
  asm volatile("fninit");  // whatever the program left on the x87 stack stays behind
  Outcome out;
  if (jumped == kFaulted) {
    out.kind = Outcome::Faulted;
    out.fault = g_fault;
  } else {
    out.kind = kernel.run_end->kind;
    out.exit_code = kernel.run_end->exit_code;
  }
  return out;
}

void turn_signals_into_messages() {
  install_handlers();
  handle(SIGINT, on_interrupt, {SIGALRM});
  handle(SIGTERM, on_interrupt, {SIGALRM});
}

int interrupted_by() { return g_interrupted; }

void enter_at_random(int32_t type, uint32_t body_size, std::chrono::microseconds period, uint32_t count) {
  install_handlers();
  g_random = RandomEntries{type, body_size, long(period.count()), count, 12345};
  if (count > 0) arm_timer();
}

}  // namespace btrun
