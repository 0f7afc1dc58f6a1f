// exit: the exit functions, then the end of the process.
#include <stdlib.h>

#include "runtime.h"

extern "C" void exit(int status) {
  if (__atexit_entry != nullptr) __atexit_entry();
  _exit(status);
}
