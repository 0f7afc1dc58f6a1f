// A program for the call benchmark: n kernel calls in a row.
#include <btron/kernel.h>

extern "C" void call_loop(int n) {
  unsigned status[3];
  for (int i = 0; i < n; i++) b_mbk_sts(status);
}

extern "C" int main() { return 0; }
