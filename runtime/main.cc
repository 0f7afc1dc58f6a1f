// The process's start-up, from the kernel's entry to exit, and the
// dispatcher behind the message-handler entry _fexchdr.
#include <btron/kernel.h>
#include <btron/message.h>
#include <setjmp.h>
#include <stdint.h>
#include <stdlib.h>

#include "../memory/arena.h"
#include "../memory/liblock.h"
#include "runtime.h"

extern "C" {
uintptr_t _MsgHandlers[MSG_TYPES];
jmp_buf _MsgHdrJmpBuf;
int _StartupError;
}

namespace {

// Start-up.
constexpr int kHandlerEntryKind = 1;
constexpr uint32_t kStartupTypeMask = 0x7FFFFFFF;
constexpr uint32_t kStartupReceiveOption = 0x80000000;
constexpr uint32_t kAllocatorMemoryAttribute = 0x8000;
// The type that tells MAIN there is no command line to look at.
constexpr int kNoCommandLine = -1;

// Dispatch.
constexpr uint32_t kDispatchReceiveOption = 1;
constexpr int kFirstBodyRoom = 256;
constexpr int kMessageTooLarge = -0x20000;  // the kernel's answer to a buffer too small
constexpr int kResultAccepted = 0;
constexpr int kResultFailed = 1;
constexpr int kResultDone = 2;
constexpr uintptr_t kSlotAccept = 3;
constexpr uintptr_t kLastEmptySlotValue = 2;  // 0, 1 and 2 all mean "no handler"

// Messages and start-up messages are taken on the stack, so their size
// is bounded: a larger one is refused rather than allowed to run the
// stack out.
constexpr int kMaxMessageBytes = 64 * 1024;

constexpr uint32_t roundUpToWord(uint32_t bytes) { return (bytes + 3) & ~uint32_t{3}; }

// The start-up buffer has N + 7 bytes with the two low bits cleared, so
// MAIN's terminator after a body of N - 8 bytes lies within it.  It is
// never smaller than a header and a terminator, and never larger than
// the bound on messages.
constexpr uint32_t kTerminatorBytes = sizeof(TC);
constexpr uint32_t startupReceiveSize(uint32_t n) {
  return n < kMaxMessageBytes ? n : kMaxMessageBytes;
}
constexpr uint32_t startupBufferSize(uint32_t n) {
  uint32_t wanted = startupReceiveSize(n);
  if (wanted < kMessageHeaderBytes) wanted = kMessageHeaderBytes;
  return (wanted + 7) & ~uint32_t{3};
}
static_assert(startupBufferSize(18) == 24);
static_assert(startupBufferSize(0) >= kMessageHeaderBytes + kTerminatorBytes);
static_assert(startupBufferSize(0xFFFFFFFF) == kMaxMessageBytes + 4);

// MAIN trusts the size word and writes a 0 TC right after the body.
// The message is handed on as a command line only when the receive got
// it whole and its body lies within what was received; otherwise MAIN
// sees no command line and the argument vector is empty.
void distrustIncompleteMessage(MESSAGE* message, int received, uint32_t receive_size) {
  bool whole = received >= 0 && receive_size >= kMessageHeaderBytes &&
               message->size <= receive_size - kMessageHeaderBytes;
  if (!whole) message->type = kNoCommandLine;
}

void noteFailure(int result) {
  if (result < 0) _StartupError = result;
}

// Types 1 to 31 have a slot and a bit in the receive mask.
bool hasSlot(int type) { return type >= 1 && type <= MSG_TYPES; }

}  // namespace

extern "C" [[noreturn]] void _C_startup(uint32_t n) {
  uint32_t receive_size = startupReceiveSize(n);
  auto* message = static_cast<MESSAGE*>(__builtin_alloca(startupBufferSize(n)));
  for (uintptr_t& slot : _MsgHandlers) slot = 0;
  (void)b_DefMsgHdr(kHandlerEntryKind, _fexchdr, 0);
  int received = b_rcv_msg(kStartupTypeMask, message, int(receive_size), kStartupReceiveOption);
  distrustIncompleteMessage(message, received, receive_size);
  noteFailure(__initloading());
  noteFailure(_init_liblock());
  noteFailure(_mem_init(kAllocatorMemoryAttribute, &_Lmacb));
  _init_compiler();
  exit(MAIN(message));
}

// Nothing else in the system installs a handler: this sets the slot of
// a type to a handler's address, to MSGHDR_ACCEPT, or back to
// MSGHDR_NONE, and refuses with -1 a type that has no slot.
extern "C" int _SetMsgHandler(int type, MSGHANDLER handler) {
  if (!hasSlot(type)) return -1;
  _MsgHandlers[type - 1] = reinterpret_cast<uintptr_t>(handler);
  return 0;
}

// Receives one message of the type into a buffer with room for a body of
// body_room bytes and hands it to its slot.  A type without a slot, or a
// room beyond the bound, is refused with kMessageTooLarge before anything
// is received; the caller turns that into result code 1.
extern "C" int _exec_msghdr(int type, int body_room) {
  if (!hasSlot(type) || body_room < 0 || body_room > kMaxMessageBytes) return kMessageTooLarge;
  uint32_t buffer_size = uint32_t(body_room) + kMessageHeaderBytes;
  uint32_t buffer[roundUpToWord(buffer_size) / sizeof(uint32_t)];
  auto* message = reinterpret_cast<MESSAGE*>(buffer);
  int received = b_rcv_msg(1u << (type - 1), message, int(buffer_size), kDispatchReceiveOption);
  if (received < 0) {
    int reported = int(message->size);
    return received == kMessageTooLarge && reported > kFirstBodyRoom ? reported : received;
  }
  uintptr_t slot = _MsgHandlers[type - 1];
  if (slot == kSlotAccept) return kResultAccepted;
  if (slot <= kLastEmptySlotValue) return kResultDone;
  if (__setjmp(_MsgHdrJmpBuf) == 0) reinterpret_cast<MSGHANDLER>(slot)(received, message);
  return kResultDone;
}

extern "C" int _C_fexchdr(int type) {
  if (type == 0) b_ext_tsk();
  int next = type;
  int returned;
  do {
    int r = _exec_msghdr(next, kFirstBodyRoom);
    if (r > kFirstBodyRoom) r = _exec_msghdr(next, r);
    if (uint32_t(r) > uint32_t(kFirstBodyRoom)) r = kResultFailed;
    returned = b_RetMsgHdr(r);
    next = returned;
  } while (next > 0);
  return returned;
}
