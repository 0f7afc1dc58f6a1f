// The start-up's hooks: the load hook, and the static constructors and
// destructors of the program's .init_array and .fini_array.
#include <stdlib.h>

#include "runtime.h"

extern "C" {

// The linker's bounds of the constructor and destructor arrays.
extern VoidFunction __init_array_start[], __init_array_end[];
extern VoidFunction __fini_array_start[], __fini_array_end[];

int initloading(void) { return 0; }

// Constructors run in array order.
void _init(void) {
  for (VoidFunction* f = __init_array_start; f != __init_array_end; f++) (*f)();
}

// The C++ objects still registered, those built before any exit
// function was registered, go first, newest first; then the array's own
// entries from its end back to its start.
void _fini(void) {
  __cxa_finalize(nullptr);
  for (VoidFunction* f = __fini_array_end; f != __fini_array_start;) (*--f)();
}

StartupHook __initloading = initloading;
VoidFunction __callinit = _init;
VoidFunction __callfini = _fini;

// Registered first, the static destructors run after every exit function
// that the constructors or main register later.
void _init_compiler(void) {
  (void)atexit(__callfini);
  __callinit();
}

}  // extern "C"
