// A program for the host's fault reports: the first argument's first
// letter picks the fault.
#include <btron/kernel.h>

extern "C" {

unsigned char startup[256];
volatile int zero;

[[noreturn]] void _start(int n) {
  b_rcv_msg(0x7FFFFFFF, startup, n <= 256 ? n : 256, 0x80000000);
  const TC* tc = reinterpret_cast<const TC*>(startup + 8);
  unsigned i = 0;
  while (tc[i] != TC_SPACE) i++;
  switch (tc[i + 1]) {
    case 0x2373:  // s: a read through a null pointer
      zero = *reinterpret_cast<volatile int*>(zero);
      break;
    case 0x2369:  // i: an illegal instruction
      asm volatile("ud2");
      break;
    case 0x2364:  // d: a division by zero
      zero = 100 / zero;
      break;
  }
  b_ext_prc(0);
}
}
