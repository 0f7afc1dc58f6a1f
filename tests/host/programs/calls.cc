// A program for the host's tests: every kernel and driver stub, callable
// by symbol, a few buffers, and a _start that echoes its start-up
// message to the console and exits with the code it names.
#include <btron/console.h>
#include <btron/kernel.h>

extern "C" {

// Keeps every stub in the program so that tests can call it by name.
#define KCALL(name, ...) reinterpret_cast<void*>(name),
void* const kept_stubs[] = {
#include "platform/calls.def"
};
#undef KCALL

unsigned char startup[1024];
int startup_result;

// Exits with the number the first argument spells in ASCII digits
// (full-width TRON code), negated when it starts with '-'.
[[noreturn]] void _start(int n) {
  startup_result = b_rcv_msg(0x7FFFFFFF, startup, n <= int(sizeof startup) ? n : int(sizeof startup), 0x80000000);
  const TC* tc = reinterpret_cast<const TC*>(startup + 8);
  unsigned size = reinterpret_cast<MESSAGE*>(startup)->size / 2;
  unsigned i = 0;
  while (i < size && tc[i] != TC_SPACE) i++;  // skip the program's name
  int code = 0, sign = 1;
  for (i++; i < size && tc[i] != TC_SPACE; i++) {
    if (tc[i] == 0x215D) sign = -1;  // full-width minus
    if (tc[i] >= 0x2330 && tc[i] <= 0x2339) code = code * 10 + (tc[i] - 0x2330);
  }
  console_out(1, "hello, world\n", 13);
  b_ext_prc(sign * code);
}
}
