// A program for the process's life as a whole: a static constructor, a
// static object with a destructor, a static destructor, exit functions
// registered by the constructor and by main, a function-local static
// object built between main's exit functions, an allocation, and main's
// view of its arguments.  Each step leaves a letter in `trail`.
#include <btron/kernel.h>
#include <btron/tc.h>
#include <stdlib.h>

extern "C" {

char trail[64];
int trail_length;
int main_argc = -1;
TC* main_argv[4];
int exit_count;

void note(char c) {
  if (trail_length < int(sizeof trail) - 1) trail[trail_length++] = c;
}

void exit_a() { note('a'); }
void exit_b() { note('b'); }
void exit_c() { note('c'); }
void exit_k() { note('k'); }
void count_exit() { exit_count++; }
// A destructor as the compiler registers it, for an object that is the
// letter it notes.
void note_object(void* letter) { note(*static_cast<char*>(letter)); }

// An exit function that ends the process again, with a status of its own.
void exit_again() {
  note('x');
  exit(9);
}

// A load hook for start-up to call in place of the default one.
int failing_load_hook() { return -0x7000; }

// Constructors of priority 200 run before the default ones, and their
// destructors after.
__attribute__((constructor(200))) void early_constructor() { note('I'); }
__attribute__((destructor(200))) void late_destructor() { note('F'); }

}  // extern "C"

namespace {

struct Traced {
  Traced() {
    note('C');
    atexit(exit_k);
  }
  ~Traced() { note('D'); }
};
Traced traced;

struct Local {
  Local() { note('S'); }
  ~Local() { note('L'); }
};

void use_local() { static Local local; }

}  // namespace

// Takes and gives back a block, registers three exit functions with the
// local static built after the first, and ends with a negative status
// that depends on argc.
extern "C" int main(int argc, TC** argv) {
  note('M');
  main_argc = argc;
  for (int i = 0; i < argc && i < 4; i++) main_argv[i] = argv[i];
  free(malloc(100));
  atexit(exit_a);
  use_local();
  atexit(exit_b);
  atexit(exit_c);
  return -100 - argc;
}
