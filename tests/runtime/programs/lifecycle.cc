// A program for the process's life as a whole: a static constructor, a
// static object with a destructor, a static destructor, exit functions
// registered by the constructor and by main, and main's view of its
// arguments.  Each step leaves a letter in `trail`.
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

}  // namespace

// Registers three exit functions and ends with a negative status that
// depends on argc.
extern "C" int main(int argc, TC** argv) {
  note('M');
  main_argc = argc;
  for (int i = 0; i < argc && i < 4; i++) main_argv[i] = argv[i];
  atexit(exit_a);
  atexit(exit_b);
  atexit(exit_c);
  return -100 - argc;
}
