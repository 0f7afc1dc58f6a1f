// The destructors of C++ objects with static storage.  The compiler's
// code registers each one with __cxa_atexit as the object is built.
//
// They do not take exit-function slots: they are kept here and run by
// _fini, the static-destructor routine that start-up registers in exit
// slot 0.  So the objects built by the static constructors are destroyed
// newest first, after every exit function registered later, and the
// 32 slots stay for atexit.  An object built later, such as a
// function-local static first used in main, is destroyed at the same
// point, after all exit functions, rather than before the exit functions
// registered ahead of it.
#include "runtime.h"

namespace {

struct ObjectDestructor {
  void (*destructor)(void*);
  void* object;
};

constexpr int kObjectDestructors = 32;
ObjectDestructor destructors[kObjectDestructors];
int registered;

}  // namespace

extern "C" {

// The one program of the process: its handle only has to be distinct.
void* __dso_handle = &__dso_handle;

// 0 when registered; -1 when the table is full and the object will not
// be destroyed.
int __cxa_atexit(void (*destructor)(void*), void* object, void*) {
  if (registered == kObjectDestructors) return -1;
  destructors[registered++] = {destructor, object};
  return 0;
}

// Runs every registered destructor, newest first, each once.  There is
// only one program, so the handle does not select any.
void __cxa_finalize(void*) {
  while (registered > 0) {
    ObjectDestructor d = destructors[--registered];
    d.destructor(d.object);
  }
}

}  // extern "C"
