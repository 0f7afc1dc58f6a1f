// Running the program's code: the int $0x81 trap, the handler entry,
// faults and the signals that become messages.
#pragma once

#include <chrono>
#include <cstdint>

#include "host.h"

namespace btrun {

class Kernel;

// Runs the program from `entry` on its stack at `esp`, which holds the
// return address and the arguments, until it returns to
// guest_return_address(), ends the run in the kernel or faults.
Outcome run_guest(Kernel& kernel, uint32_t entry, uint32_t esp);
uint32_t guest_return_address();

// From now on SIGINT and SIGTERM become a message of type 0 to the
// running program (btrun's behaviour); interrupted_by() tells which
// signal ended the run that way, or 0.
void turn_signals_into_messages();
int interrupted_by();

// Enters the handler entry at arbitrary instructions of the program,
// about every `period` of CPU time, `count` times.
void enter_at_random(int32_t type, uint32_t body_size, std::chrono::microseconds period, uint32_t count);

}  // namespace btrun
