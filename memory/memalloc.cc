// The allocation engine: the queue operations over a control block and the
// operations that serve, resize and take back areas with them.
//
// Requests are met best fit from the free queue; an area larger than asked
// is split when the rest can stand as a free area of its own.  A request
// that no free area meets gets a memory block of its own from the kernel.
// Freeing merges an area with free neighbours on both sides at once, so no
// two free areas ever touch, and gives a memory block back to the kernel
// as soon as it holds a single free area.
#include <btron/kernel.h>
#include <string.h>

#include "memalloc.h"

namespace {

uintptr_t address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

bool hasFlag(const AreaHeader* area, uint32_t flag) { return (area->prev & flag) != 0; }
void setFlag(AreaHeader* area, uint32_t flag) { area->prev |= flag; }
void clearFlag(AreaHeader* area, uint32_t flag) { area->prev &= ~uintptr_t(flag); }
uint32_t flagsOf(const AreaHeader* area) { return area->prev & AREA_FLAGS; }

AreaHeader* predecessor(const AreaHeader* area) {
  return reinterpret_cast<AreaHeader*>(area->prev & ~uintptr_t(AREA_FLAGS));
}

// Neither handed out nor an end sentinel.
bool isFree(const AreaHeader* area) { return (area->prev & (AREA_USED | AREA_END)) == 0; }

// An area's payload runs from the end of its header to the next header.
uint32_t payloadSize(const AreaHeader* area) {
  return address(area->next) - address(area) - AREA_HEADER_SIZE;
}

FreeArea* asFree(AreaHeader* area) { return reinterpret_cast<FreeArea*>(area); }
FreeArea* areaOfLink(QueLink* link) {
  return reinterpret_cast<FreeArea*>(address(link) - offsetof(FreeArea, freeLink));
}
uint32_t entryPayload(QueLink* link) { return payloadSize(&areaOfLink(link)->header); }

AreaHeader* areaOfPointer(void* ptr) {
  return reinterpret_cast<AreaHeader*>(address(ptr) - AREA_HEADER_SIZE);
}

void makeEmptyRing(QueLink* head) { head->next = head->prev = head; }
bool isEmptyRing(const QueLink* head) { return head->next == head; }

void linkBefore(QueLink* at, QueLink* link) {
  link->next = at;
  link->prev = at->prev;
  at->prev->next = link;
  at->prev = link;
}

void unlink(QueLink* link) {
  link->prev->next = link->next;
  link->next->prev = link->prev;
}

// True when the check hook is active and refuses ptr.  A control block
// whose check level was raised without a hook being installed is treated
// as having a hook that accepts everything, rather than calling null.
bool checkRefuses(void* ptr, MACB* macb) {
  return macb->chkLevel > 0 && _mem_chkalloc != nullptr && _mem_chkalloc(ptr, 0, macb) == 0;
}

// Raises a request to the least payload and rounds it up to the area
// alignment.  0 stays 0, and so does a size whose rounding passes 2^32 - 1.
uint32_t adjustedSize(uint32_t size) {
  if (size != 0 && size < _mem_minfragment) size = _mem_minfragment;
  return (size + AREA_ALIGN - 1) & ~(AREA_ALIGN - 1);
}

// A new block holds the area's header and payload and the end sentinel.
constexpr uint32_t BLOCK_OVERHEAD = 2 * AREA_HEADER_SIZE;

// The units of a memory block whose top area holds a payload of size, or
// 0 when the count cannot be formed in 32 bits or passed to the kernel,
// which counts units in a signed word.  Such a request is refused like any
// other that cannot be met.
uint32_t unitsFor(uint32_t size, uint32_t unitSize) {
  constexpr uint32_t room = UINT32_MAX - (BLOCK_OVERHEAD - 1);
  if (unitSize > room || size > room - unitSize) return 0;
  uint32_t units = (size + BLOCK_OVERHEAD + unitSize - 1) / unitSize;
  return units <= uint32_t(INT32_MAX) ? units : 0;
}

// Keeps a payload of keep bytes in the area and queues the rest as a free
// area of its own, when the rest has room for a header and the least payload.
void splitArea(AreaHeader* area, uint32_t keep, MACB* macb) {
  if (payloadSize(area) - keep < _mem_minfragment + AREA_HEADER_SIZE) return;
  auto* rest = reinterpret_cast<AreaHeader*>(address(area) + AREA_HEADER_SIZE + keep);
  insertAreaQue(area, rest);
  appendFreeArea(asFree(rest), macb);
}

void* handOut(AreaHeader* area) {
  setFlag(area, AREA_USED);
  return reinterpret_cast<void*>(address(area) + AREA_HEADER_SIZE);
}

// Takes the free area that best fits size out of the free queue, or null.
AreaHeader* takeFreeArea(uint32_t size, MACB* macb) {
  QueLink* entry = searchFreeArea(size, macb);
  if (entry == &macb->freeQue) return nullptr;
  removeFreeQue(entry);
  return &areaOfLink(entry)->header;
}

// Obtains a memory block for one area of size and links it in first, as
// its top area and its end sentinel.  Null when the kernel has none.
AreaHeader* takeNewBlock(uint32_t size, MACB* macb) {
  if (macb->unitSize == 0) return nullptr;
  uint32_t units = unitsFor(size, macb->unitSize);
  if (units == 0) return nullptr;
  void* block;
  if (b_get_mbk(&block, int(units), macb->memAttr) < 0) return nullptr;
  auto* top = static_cast<AreaHeader*>(block);
  auto* end = reinterpret_cast<AreaHeader*>(address(block) + units * macb->unitSize - AREA_HEADER_SIZE);
  insertAreaQue(&macb->areaQue, end);
  insertAreaQue(&macb->areaQue, top);
  setFlag(top, AREA_TOP);
  setFlag(end, AREA_END);
  return top;
}

// Merges a free successor into the area, which then runs up to the
// successor's successor.
void absorbFreeSuccessor(AreaHeader* area) {
  AreaHeader* next = area->next;
  if (!isFree(next)) return;
  removeFreeQue(&asFree(next)->freeLink);
  removeAreaQue(next);
}

}  // namespace

extern "C" {

// Small requests walk up from the smallest entry, large ones down from the
// largest, where each is likely to find its fit soonest.  Both give the
// same entry: an exact fit, else the smallest larger one, else the head.
QueLink* searchFreeArea(uint32_t size, MACB* macb) {
  macb = alignedControlBlock(macb);
  QueLink* head = &macb->freeQue;
  if (size <= macb->unitSize / 4) {
    QueLink* entry = head->next;
    while (entry != head && entryPayload(entry) < size) entry = entry->next;
    return entry;
  }
  QueLink* entry = head->prev;
  while (entry != head && entryPayload(entry) > size) entry = entry->prev;
  if (entry == head) return head->next;
  return entryPayload(entry) == size ? entry : entry->next;
}

void appendFreeArea(FreeArea* area, MACB* macb) {
  macb = alignedControlBlock(macb);
  uint32_t size = payloadSize(&area->header);
  QueLink* entry = searchFreeArea(size, macb);
  clearFlag(&area->header, AREA_USED);
  if (entry != &macb->freeQue && entryPayload(entry) == size)
    linkBefore(&areaOfLink(entry)->sizeQue, &area->freeLink);  // last of its size
  else
    linkBefore(entry, &area->freeLink);  // a new entry, keeping the queue in order
  makeEmptyRing(&area->sizeQue);
}

void removeFreeQue(QueLink* link) {
  QueLink* members = &areaOfLink(link)->sizeQue;
  if (!isEmptyRing(members)) {
    // The first member becomes the entry, heading the others in their order.
    QueLink* first = members->next;
    unlink(members);
    linkBefore(first, &areaOfLink(first)->sizeQue);
    unlink(first);
    linkBefore(link, first);
  }
  unlink(link);
}

void insertAreaQue(AreaHeader* after, AreaHeader* area) {
  AreaHeader* successor = after->next;
  area->prev = address(after);
  area->next = successor;
  successor->prev = address(area) | flagsOf(successor);
  after->next = area;
}

void removeAreaQue(AreaHeader* area) {
  AreaHeader* before = predecessor(area);
  AreaHeader* after = area->next;
  before->next = after;
  after->prev = address(before) | flagsOf(after);
}

void* _mem_malloc(size_t size, MACB* macb) {
  macb = alignedControlBlock(macb);
  // The hook sees every allocation but cannot refuse one.
  if (macb->chkLevel > 0 && _mem_chkalloc != nullptr) (void)_mem_chkalloc(nullptr, 0, macb);
  size = adjustedSize(size);
  if (size == 0) return nullptr;
  AreaHeader* area = takeFreeArea(size, macb);
  if (area == nullptr) area = takeNewBlock(size, macb);
  if (area == nullptr) return nullptr;
  splitArea(area, size, macb);
  return handOut(area);
}

void* _mem_calloc(size_t count, size_t size, MACB* macb) {
  // A product that 32 bits cannot hold is refused like a request that
  // cannot be met, never served from its wrapped value.
  size_t total;
  if (__builtin_mul_overflow(count, size, &total)) return nullptr;
  void* block = _mem_malloc(total, macb);
  if (block != nullptr) memset(block, 0, total);
  return block;
}

void _mem_free(void* ptr, MACB* macb) {
  if (ptr == nullptr) return;
  macb = alignedControlBlock(macb);
  if (checkRefuses(ptr, macb)) return;
  AreaHeader* area = areaOfPointer(ptr);
  clearFlag(area, AREA_USED);
  absorbFreeSuccessor(area);
  if (!hasFlag(area, AREA_TOP)) {
    AreaHeader* before = predecessor(area);
    if (!hasFlag(before, AREA_USED)) {
      removeFreeQue(&asFree(before)->freeLink);
      removeAreaQue(area);
      area = before;
    }
  }
  if (hasFlag(area, AREA_TOP) && hasFlag(area->next, AREA_END)) {
    // The block holds nothing else: it goes back to the kernel at once.
    // It has left the queue already, so a refusal would change nothing.
    removeAreaQue(area->next);
    removeAreaQue(area);
    (void)b_rel_mbk(area);
    return;
  }
  appendFreeArea(asFree(area), macb);
}

void* _mem_realloc(void* ptr, size_t size, MACB* macb) {
  macb = alignedControlBlock(macb);
  if (checkRefuses(ptr, macb)) return nullptr;
  uint32_t wanted = adjustedSize(size);
  // A size whose rounding wraps to 0 would read as a request to free the
  // block; it is refused instead, like any request that cannot be met,
  // and the block stays as it was.
  if (wanted == 0 && size != 0) return nullptr;
  if (ptr == nullptr) return wanted == 0 ? nullptr : _mem_malloc(wanted, macb);

  AreaHeader* area = areaOfPointer(ptr);
  uint32_t old = payloadSize(area);
  absorbFreeSuccessor(area);
  if (wanted <= payloadSize(area)) {
    if (wanted == 0) {
      _mem_free(ptr, macb);
      return nullptr;
    }
    splitArea(area, wanted, macb);
    return handOut(area);
  }
  void* moved = _mem_malloc(wanted, macb);
  if (moved == nullptr) {
    splitArea(area, old, macb);  // gives an absorbed successor back
    return nullptr;
  }
  memcpy(moved, ptr, old);
  _mem_free(ptr, macb);
  return moved;
}

}  // extern "C"
