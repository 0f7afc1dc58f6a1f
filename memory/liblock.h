// The library lock around the allocator.  A process here runs on one
// task, so the lock holds no state: taking it always succeeds at once.
#ifndef BTRON_MEMORY_LIBLOCK_H
#define BTRON_MEMORY_LIBLOCK_H

#include <stdint.h>

extern "C" {

// The lock number and flag with which the allocator takes the lock.
constexpr int32_t ALLOC_LOCK = 0;
constexpr int32_t ALLOC_LOCK_FLAG = 1;

// A time-out that never expires.
constexpr int32_t LOCK_WAIT_FOREVER = -1;

[[nodiscard]] int32_t _init_liblock(void);
[[nodiscard]] int32_t _lib_lock(int32_t lock, int32_t flag);
[[nodiscard]] int32_t _lib_locktmo(int32_t lock, int32_t timeout, int32_t flag);
void _lib_unlock(int32_t lock);

}  // extern "C"

#endif
