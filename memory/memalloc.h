// The allocation operations on a given control block: the engine behind
// malloc, calloc, realloc and free, and the check hook that can vet their
// pointers.
#ifndef BTRON_MEMORY_MEMALLOC_H
#define BTRON_MEMORY_MEMALLOC_H

#include "arena.h"

extern "C" {

// The check hook: given the caller's pointer (or null), 0 and the control
// block, it returns 0 to refuse the operation.  Called only while the
// control block's chkLevel is above 0.
typedef int32_t (*MemCheckHook)(void* ptr, uint32_t value, MACB* macb);
extern MemCheckHook _mem_chkalloc;

[[nodiscard]] void* _mem_malloc(size_t size, MACB* macb);
[[nodiscard]] void* _mem_calloc(size_t count, size_t size, MACB* macb);
[[nodiscard]] void* _mem_realloc(void* ptr, size_t size, MACB* macb);
void _mem_free(void* ptr, MACB* macb);

}  // extern "C"

#endif
