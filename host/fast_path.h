// The fast path for kernel calls: the loaded image's call stubs (never
// the file) are rewritten to reach the host by a jump instead of the
// int $0x81 trap, in the manner of binary-translating emulators.
#pragma once

#include <cstdint>

namespace btrun {

class Kernel;

// Rewrites every stub of the standard form in the program's code and
// returns how many.  A trap site of any other form is left as it is and
// keeps taking the trap.
uint32_t rewrite_trap_sites(Kernel& kernel);

}  // namespace btrun
