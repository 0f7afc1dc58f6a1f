// Setting up a control block: both queues empty, the kernel's unit size.
#include <btron/kernel.h>

#include "arena.h"

extern "C" int32_t _mem_init(uint32_t attr, MACB* macb) {
  macb = alignedControlBlock(macb);
  macb->unitSize = 0;
  macb->memAttr = attr;
  macb->chkLevel = 0;
  macb->areaQue.next = &macb->areaQue;
  macb->areaQue.prev = reinterpret_cast<uintptr_t>(&macb->areaQue);
  macb->freeQue.next = &macb->freeQue;
  macb->freeQue.prev = &macb->freeQue;

  // The kernel's memory status: the unit size, then two words unused here.
  unsigned status[3];
  int32_t result = b_mbk_sts(status);
  if (result < 0) return result;
  macb->unitSize = status[0];
  return 0;
}
