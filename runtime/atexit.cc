// The exit functions: up to 32, run by exit newest first, with the
// destructors of C++ objects in between in the order of registration.
#include <stdlib.h>

#include "runtime.h"

namespace {

constexpr int kExitSlots = 32;

// The slots below this one have not run yet.  An exit function that
// itself calls exit thus goes on with the functions still to run rather
// than start them all again, and the process ends with the status of
// that later exit.
int slots_to_run = kExitSlots;

}  // namespace

extern "C" {

// Filled from slot 0 up and never emptied, so slots 0 to k-1 hold the
// functions in the order of their registration.
VoidFunction exit_func[kExitSlots];
VoidFunction __atexit_entry;

int _exit_slots_taken(void) {
  int taken = 0;
  while (taken < kExitSlots && exit_func[taken] != nullptr) taken++;
  return taken;
}

// Before each slot's function, the objects registered after it are
// destroyed; those registered before any exit function are left to the
// static-destructor routine in slot 0.
void atexit_exec(void) {
  while (slots_to_run > 0) {
    _destroy_objects_after(slots_to_run);
    VoidFunction function = exit_func[--slots_to_run];
    if (function != nullptr) function();
  }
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
