// A program whose main keeps the argument vector it receives, so that a
// test can call MAIN and look at what MAIN built.
#include <btron/tc.h>

constexpr int kProbeSlots = 16;
constexpr int kProbeResult = 0x1234;  // tells main's result apart from anything MAIN makes up

extern "C" {
int probe_argc = -1;
TC* probe_argv[kProbeSlots + 1];

int main(int argc, TC** argv) {
  probe_argc = argc;
  for (int i = 0; i <= argc && i <= kProbeSlots; i++) probe_argv[i] = argv[i];
  return kProbeResult;
}
}
