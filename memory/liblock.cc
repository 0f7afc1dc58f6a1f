// The library lock.  Nothing here runs on more than one task, so there is
// nothing to exclude: every call succeeds at once and holds no state.
#include "liblock.h"

extern "C" {

int32_t _init_liblock(void) { return 0; }

int32_t _lib_locktmo(int32_t, int32_t, int32_t) { return 0; }

int32_t _lib_lock(int32_t lock, int32_t flag) {
  return _lib_locktmo(lock, LOCK_WAIT_FOREVER, flag);
}

void _lib_unlock(int32_t) {}

}  // extern "C"
