// _exit: the end of the process, with no exit function run.
#include <btron/kernel.h>
#include <stdlib.h>

extern "C" void _exit(int status) { b_ext_prc(status); }
