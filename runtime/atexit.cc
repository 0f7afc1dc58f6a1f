// The exit functions: up to 32, run by exit newest first.
#include <stdlib.h>

#include "runtime.h"

namespace {
constexpr int kExitSlots = 32;
}

extern "C" {

// Filled from slot 0 up and never emptied, so slots 0 to k-1 hold the
// functions in the order of their registration.
VoidFunction exit_func[kExitSlots];
VoidFunction __atexit_entry;

void atexit_exec(void) {
  for (int slot = kExitSlots - 1; slot >= 0; slot--)
    if (exit_func[slot] != nullptr) exit_func[slot]();
}

// A null function is "registered" into the first free slot, which stays
// free for the next registration; the hook is installed all the same.
int atexit(VoidFunction function) {
  for (VoidFunction& slot : exit_func) {
    if (slot == nullptr) {
      slot = function;
      __atexit_entry = atexit_exec;
      return 0;
    }
  }
  return -1;
}

}  // extern "C"
