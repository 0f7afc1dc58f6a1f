// The destructors of C++ objects with static storage.  The compiler's
// code registers each one with __cxa_atexit as the object is built.
//
// They do not take exit-function slots: each is kept here with the
// number of exit functions registered before it, and atexit_exec
// destroys the objects between the exit functions, so that everything
// registered runs in the reverse order of its registration, as C++
// orders destructors and atexit functions.  The objects that the static
// constructors build therefore go after every exit function registered
// later, and before the static-destructor routine _fini in exit slot 0;
// a function-local static first used in main goes before the exit
// functions registered ahead of it.  The 32 slots stay for atexit.
#include "runtime.h"

namespace {

struct ObjectDestructor {
  void (*destructor)(void*);
  void* object;
  int exit_functions_before;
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
  destructors[registered++] = {destructor, object, _exit_slots_taken()};
  return 0;
}

// Exit slots are never freed, so the counts only grow along the table
// and the objects to destroy are at its end.  Each is destroyed once.
void _destroy_objects_after(int exit_functions) {
  while (registered > 0 && destructors[registered - 1].exit_functions_before >= exit_functions) {
    ObjectDestructor d = destructors[--registered];
    d.destructor(d.object);
  }
}

// Destroys every object still registered, newest first.  There is only
// one program, so the handle does not select any.
void __cxa_finalize(void*) { _destroy_objects_after(0); }

}  // extern "C"
