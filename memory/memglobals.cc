// The allocator's globals.
#include "memalloc.h"

extern "C" {

// Zero-filled at load; _mem_init makes its queues rings.  Aligned so that
// rounding its address down to a multiple of 8 changes nothing.
alignas(AREA_ALIGN) MACB _Lmacb;

uint32_t _mem_minfragment = AREA_MIN_PAYLOAD;

MemCheckHook _mem_chkalloc = nullptr;

}  // extern "C"
