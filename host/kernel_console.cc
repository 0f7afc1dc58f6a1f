// The console driver: one console, port 1, on the host's stdin and
// stdout.  The serial driver has no port here.
#include "errors.h"
#include "kernel.h"

namespace btrun {
namespace {

constexpr int32_t kConsolePort = 1;
constexpr uint32_t kPortItem = 33;

}  // namespace

int32_t Kernel::console_conf(const uint32_t* args) {
  // An unknown item is refused before the address is looked at, so it gives ER_NOSPT even with a
  // bad pointer.
  if (args[0] != kPortItem) return ER_NOSPT;
  auto* port = memory.object<int32_t>(GuestAddr{args[1]}, Access::Write);
  if (port == nullptr) return ER_ADR;
  *port = kConsolePort;
  return 0;
}

int32_t Kernel::console_out(const uint32_t* args) {
  // Signed, so a length word of 0xFFFFFFFF is -1 and gets ER_PAR instead of standing for 4 GB.
  int32_t count = int32_t(args[2]);
  if (int32_t(args[0]) != kConsolePort) return ER_ID;
  if (count < 0) return ER_PAR;
  const uint8_t* text = memory.bytes(GuestAddr{args[1]}, uint32_t(count), Access::Read);
  // Only a transfer with bytes to move needs a buffer; a zero count passes even with a null
  // pointer.
  if (text == nullptr && count > 0) return ER_ADR;
  console.write(std::string_view(reinterpret_cast<const char*>(text), uint32_t(count)));
  return count;
}

// Checks in the same order as console_out, but asks for write access, since the host stores into
// the program's memory.
int32_t Kernel::console_in(const uint32_t* args) {
  int32_t count = int32_t(args[2]);
  if (int32_t(args[0]) != kConsolePort) return ER_ID;
  if (count < 0) return ER_PAR;
  uint8_t* buffer = memory.bytes(GuestAddr{args[1]}, uint32_t(count), Access::Write);
  if (buffer == nullptr && count > 0) return ER_ADR;
  int32_t n = console.read(reinterpret_cast<char*>(buffer), uint32_t(count));
  // A short count, zero included, goes back as it is.
  return n < 0 ? ER_IO : n;
}

// Requests and calls the host's console does not offer.
int32_t Kernel::console_ctl(const uint32_t*) { return ER_NOSPT; }
int32_t Kernel::console_get(const uint32_t*) { return ER_NOSPT; }
int32_t Kernel::console_put(const uint32_t*) { return ER_NOSPT; }
int32_t Kernel::serial_in(const uint32_t*) { return ER_NOSPT; }
int32_t Kernel::serial_out(const uint32_t*) { return ER_NOSPT; }
int32_t Kernel::serial_ctl(const uint32_t*) { return ER_NOSPT; }

}  // namespace btrun
