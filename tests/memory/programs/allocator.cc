// A program for the allocator's tests: it keeps every allocator entry
// point in the program, callable by name, and carries a check hook that
// records how it was called and answers as the test sets it to.
#include <btron/kernel.h>
#include <stdlib.h>
#include <string.h>

#include "memory/liblock.h"
#include "memory/memalloc.h"

extern "C" {

// External, so that the linker keeps it and with it every unit it names.
[[gnu::used]] extern void* const kept_entries[] = {
    reinterpret_cast<void*>(malloc),         reinterpret_cast<void*>(calloc),
    reinterpret_cast<void*>(realloc),        reinterpret_cast<void*>(free),
    reinterpret_cast<void*>(_mem_init),      reinterpret_cast<void*>(searchFreeArea),
    reinterpret_cast<void*>(appendFreeArea), reinterpret_cast<void*>(removeFreeQue),
    reinterpret_cast<void*>(insertAreaQue),  reinterpret_cast<void*>(removeAreaQue),
    reinterpret_cast<void*>(_mem_malloc),    reinterpret_cast<void*>(_mem_calloc),
    reinterpret_cast<void*>(_mem_realloc),   reinterpret_cast<void*>(_mem_free),
    reinterpret_cast<void*>(_init_liblock),  reinterpret_cast<void*>(_lib_lock),
    reinterpret_cast<void*>(_lib_locktmo),   reinterpret_cast<void*>(_lib_unlock),
    reinterpret_cast<void*>(memcpy),         reinterpret_cast<void*>(memset),
    &_Lmacb,                                 &_mem_minfragment,
    &_mem_chkalloc,
};

struct HookCall {
  void* ptr;
  uint32_t value;
  MACB* macb;
};
constexpr uint32_t HOOK_LOG_SIZE = 16;
HookCall hookLog[HOOK_LOG_SIZE];
uint32_t hookCalls;
int32_t hookAnswer = 1;

int32_t recordingHook(void* ptr, uint32_t value, MACB* macb) {
  if (hookCalls < HOOK_LOG_SIZE) hookLog[hookCalls] = {ptr, value, macb};
  ++hookCalls;
  return hookAnswer;
}

// Never run: the tests call the functions above one by one.
[[noreturn]] void _start() { b_ext_prc(0); }

}  // extern "C"
