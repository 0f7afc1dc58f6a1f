// The standard allocation interface: each operation runs the engine on
// _Lmacb inside the library lock.
#include <stdlib.h>

#include "liblock.h"
#include "memalloc.h"

namespace {

// Runs op inside the allocator's lock; when the lock cannot be taken the
// operation does nothing and gives null.
template <class Operation>
void* underLock(Operation op) {
  if (_lib_lock(ALLOC_LOCK, ALLOC_LOCK_FLAG) < 0) return nullptr;
  void* result = op();
  _lib_unlock(ALLOC_LOCK);
  return result;
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
  return underLock([=] { return _mem_malloc(size, &_Lmacb); });
}

void* calloc(size_t count, size_t size) {
  return underLock([=] { return _mem_calloc(count, size, &_Lmacb); });
}

void* realloc(void* ptr, size_t size) {
  return underLock([=] { return _mem_realloc(ptr, size, &_Lmacb); });
}

void free(void* ptr) {
  (void)underLock([=]() -> void* {
    _mem_free(ptr, &_Lmacb);
    return nullptr;
  });
}

}  // extern "C"
