// The allocator's arena: the control block, the areas into which a memory
// block from the kernel is cut, and the two queues that tie them together.
//
// A memory block is a run of whole kernel units.  Areas lie back to back
// in it from its first byte on, each beginning with an 8-byte header; the
// last 8 bytes hold one more header, the end sentinel.  No size is kept:
// an area's payload runs from its header's end to the next header.
//
// The area queue links every header of every memory block, in address
// order within a block, so that an area's neighbours are one step away.
// The free queue holds one entry per free payload size, in ascending
// order; further free areas of an entry's size hang off the entry in a
// ring of their own, in the order in which they were freed.
//
// This header is plain data and declarations, so the host's tests can
// read a control block with the same layout the program uses.
#ifndef BTRON_MEMORY_ARENA_H
#define BTRON_MEMORY_ARENA_H

#include <stddef.h>
#include <stdint.h>

extern "C" {

// Flags kept in the low bits of an area header's prev word.
enum : uint32_t {
  AREA_USED = 1,  // handed out to a caller
  AREA_TOP = 2,   // the first area of a memory block
  AREA_END = 4,   // the end sentinel of a memory block
};
constexpr uint32_t AREA_FLAGS = AREA_USED | AREA_TOP | AREA_END;

// Area addresses, payload sizes and the pointers handed out are all
// multiples of this, which leaves the low 3 bits of an address free.
constexpr uint32_t AREA_ALIGN = 8;

struct AreaHeader {
  AreaHeader* next;  // the next header in the area queue
  uintptr_t prev;    // the previous header's address, with the area's flags
};

// A link in a circular doubly linked ring that begins at a head link;
// an empty ring is a head that points to itself both ways.
struct QueLink {
  QueLink* next;
  QueLink* prev;
};

// An area while it is free: its two links fill the first 16 bytes of the
// payload, so no area may be smaller than that.
struct FreeArea {
  AreaHeader header;
  QueLink freeLink;  // its place in the free queue or in a same-size ring
  QueLink sizeQue;   // as a free-queue entry: the head of its same-size ring
};

struct MACB {
  uint32_t reserved[2];  // never touched: room for rounding the address down
  AreaHeader areaQue;    // head of the area queue; carries no flags
  QueLink freeQue;       // head of the free queue
  uint32_t unitSize;     // bytes in one kernel memory unit; 0 until known
  uint32_t memAttr;      // the attribute passed to b_get_mbk
  int32_t chkLevel;      // above 0: every operation calls the check hook first
};

constexpr uint32_t AREA_HEADER_SIZE = sizeof(AreaHeader);
constexpr uint32_t AREA_MIN_PAYLOAD = sizeof(FreeArea) - sizeof(AreaHeader);

static_assert(sizeof(AreaHeader) == 8 && offsetof(AreaHeader, prev) == 4);
static_assert(sizeof(QueLink) == 8 && offsetof(QueLink, prev) == 4);
static_assert(sizeof(FreeArea) == 24 && offsetof(FreeArea, freeLink) == 8 &&
              offsetof(FreeArea, sizeQue) == 16);
static_assert(sizeof(MACB) == 36 && offsetof(MACB, areaQue) == 8 &&
              offsetof(MACB, freeQue) == 16 && offsetof(MACB, unitSize) == 24 &&
              offsetof(MACB, memAttr) == 28 && offsetof(MACB, chkLevel) == 32);
static_assert((AREA_FLAGS & ~(AREA_ALIGN - 1)) == 0, "flags must fit below the alignment");

// Every operation given a control block first rounds its address down to
// a multiple of 8, since the address of areaQue is kept beside flag bits.
inline MACB* alignedControlBlock(MACB* macb) {
  return reinterpret_cast<MACB*>(reinterpret_cast<uintptr_t>(macb) & ~uintptr_t(AREA_ALIGN - 1));
}

// The control block of malloc, calloc, realloc and free.
extern MACB _Lmacb;

// The least payload handed out, and the least payload split off a larger
// area; never below AREA_MIN_PAYLOAD.
extern uint32_t _mem_minfragment;

// Makes both queues of macb empty and asks the kernel for its unit size.
// 0, or the kernel's negative code, in which case unitSize stays 0.
[[nodiscard]] int32_t _mem_init(uint32_t attr, MACB* macb);

// The free-queue entry with the smallest payload of at least size, or the
// head freeQue when there is none.
[[nodiscard]] QueLink* searchFreeArea(uint32_t size, MACB* macb);

// Queues an area, already linked in the area queue, as free.
void appendFreeArea(FreeArea* area, MACB* macb);

// Takes a free area out of the free queue or out of its same-size ring.
void removeFreeQue(QueLink* link);

// Links a header that is in no queue right after one that is.
void insertAreaQue(AreaHeader* after, AreaHeader* area);

// Unlinks a header from the area queue, leaving its own words as they are.
void removeAreaQue(AreaHeader* area);

}  // extern "C"

#endif
