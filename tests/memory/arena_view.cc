/*
 * Reads the allocator's queues straight out of the program's memory and turns them into plain
 * lists or a verdict. arenaHolds first runs checkAreaQueue, which walks the kernel blocks and
 * fills a map of the free areas it meets, and then checkFreeQueue, which ticks those areas off as
 * it finds them in the free queue and its rings. That order matters, since the second check takes
 * both the legal links and their payload sizes from the map. Both report through a string that is
 * empty on success. freeRings and freePayloads check nothing and rely on a step limit to end.
 */
#include "arena_view.h"

#include <cstdio>
#include <map>
#include <string>

namespace btrun::arena {
namespace {

// No sound queue in these tests comes near this many steps; a corrupt one
// that loops is stopped by it.
constexpr size_t kMaxSteps = 1u << 20;

// Keeps the low 32 bits of a host pointer, which is lossless only for pointers into the program's
// memory, not for the host's own objects.
uint32_t addressOf(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }
template <class T>
const T* read(uint32_t address) {
  return reinterpret_cast<const T*>(uintptr_t(address));
}

const MACB* controlBlock(uint32_t macb) {
  return alignedControlBlock(reinterpret_cast<MACB*>(uintptr_t(macb)));
}

// The prev word of an area header also carries the AREA_FLAGS bits, so they must be masked off
// before it is compared with an address.
uint32_t addressPart(uintptr_t prev) { return uint32_t(prev & ~uintptr_t(AREA_FLAGS)); }

std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

struct FreeAreaInfo {
  // Measured from the area queue, so the free queue's order and rings are judged against an
  // independent figure.
  uint32_t payload;
  // Set by visit once a ring has been found to hold the area.
  bool seen;
};

// Invariants 1 to 3: walks the area queue block by block and collects the
// free areas, keyed by the address of their freeLink.
std::string checkAreaQueue(const MACB* macb, const std::vector<KernelBlock>& blocks,
                           const std::set<uint32_t>& handedOut,
                           std::map<uint32_t, FreeAreaInfo>& freeAreas) {
  const uint32_t head = addressOf(&macb->areaQue);
  // Only area headers may carry flags in prev; the queue head is not an area.
  if (macb->areaQue.prev & AREA_FLAGS) return "areaQue carries flags";
  uint32_t previous = head;
  uint32_t current = addressOf(macb->areaQue.next);
  size_t usedSeen = 0;
  for (const KernelBlock& block : blocks) {
    // The end sentinel is a bare header in the last AREA_HEADER_SIZE bytes of the block.
    const uint32_t end = block.address + block.size - AREA_HEADER_SIZE;
    // Compared before anything is read through current, so a link that leaves the listed blocks
    // ends in a message and not in a stray read.
    if (current != block.address)
      return "after " + hex(previous) + " the area queue goes to " + hex(current) + ", not to the block at " +
             hex(block.address);
    bool previousFree = false;
    // Ends without a step count: each next must lie above current and no higher than end, so the
    // walk reaches the sentinel or fails.
    for (;;) {
      const auto* area = read<AreaHeader>(current);
      if (addressPart(area->prev) != previous)
        return "the prev of " + hex(current) + " is " + hex(addressPart(area->prev)) + ", not " + hex(previous);
      const uint32_t flags = area->prev & AREA_FLAGS;
      previous = current;
      if (current == end) {
        // Exact equality, so a sentinel that also carries AREA_USED or AREA_TOP fails too.
        if (flags != AREA_END) return "the end sentinel " + hex(current) + " has flags " + hex(flags);
        current = addressOf(area->next);
        break;
      }
      const uint32_t expectTop = current == block.address ? AREA_TOP : 0;
      // AREA_USED is left out of this comparison because it is checked against handedOut below.
      if ((flags & (AREA_TOP | AREA_END)) != expectTop)
        return "the area " + hex(current) + " has flags " + hex(flags);
      const uint32_t next = addressOf(area->next);
      if (next <= current || next > end || next % AREA_ALIGN != 0)
        return "the area " + hex(current) + " is followed by " + hex(next) + ", not by a later header of its block";
      const uint32_t payload = next - current - AREA_HEADER_SIZE;
      if (payload < AREA_MIN_PAYLOAD) return "the area " + hex(current) + " has a payload of " + std::to_string(payload);
      const bool used = flags & AREA_USED;
      // Callers hold payload addresses, which lie AREA_HEADER_SIZE past the header that current
      // names.
      if (used != (handedOut.count(current + AREA_HEADER_SIZE) != 0))
        return "the area " + hex(current) + (used ? " is marked used but was not handed out" : " was handed out but is not marked used");
      if (!used && previousFree) return "the free area " + hex(current) + " follows another free area";
      if (used) ++usedSeen;
      else freeAreas[current + offsetof(FreeArea, freeLink)] = {payload, false};
      previousFree = !used;
      current = next;
    }
  }
  // With no blocks the loop is skipped, so this demands that areaQue.next points back at areaQue
  // itself.
  if (current != head) return "after the last block the area queue goes to " + hex(current) + ", not to areaQue";
  if (addressPart(macb->areaQue.prev) != previous)
    return "the prev of areaQue is " + hex(addressPart(macb->areaQue.prev)) + ", not " + hex(previous);
  // Every used area counted above matched a pointer in handedOut, so a smaller count means that
  // some pointer was never met.
  if (usedSeen != handedOut.size()) return "a pointer handed out is in no block of the area queue";
  return "";
}

// Marks a free area's link as seen in a ring; fails when it is not the
// link of a free area, or was seen before.
std::string visit(std::map<uint32_t, FreeAreaInfo>& freeAreas, uint32_t link, const char* where) {
  // Both callers call this before they read through link, so a link that is no map key is never
  // followed.
  auto area = freeAreas.find(link);
  if (area == freeAreas.end()) return std::string(where) + " holds " + hex(link) + ", not the link of a free area";
  if (area->second.seen) return std::string(where) + " holds the free area " + hex(link - 8) + " a second time";
  // The mark also bounds the walks in checkFreeQueue: a chain that loops without returning to its
  // head meets a marked link and fails.
  area->second.seen = true;
  return "";
}

// Invariants 4 to 6, over the free areas that the area queue holds.
std::string checkFreeQueue(const MACB* macb, std::map<uint32_t, FreeAreaInfo>& freeAreas) {
  const uint32_t head = addressOf(&macb->freeQue);
  uint32_t previous = head;
  uint32_t lastPayload = 0;
  for (uint32_t link = addressOf(macb->freeQue.next); link != head;) {
    if (std::string error = visit(freeAreas, link, "the free queue"); !error.empty()) return error;
    const auto* entry = read<FreeArea>(link - offsetof(FreeArea, freeLink));
    if (addressOf(entry->freeLink.prev) != previous) return "the free-queue entry " + hex(link) + " has a wrong prev";
    // visit has just found this key, so operator[] cannot insert a new entry here.
    const uint32_t payload = freeAreas[link].payload;
    // Equal sizes fail as well: a second area of the same size belongs in the first one's ring,
    // not in the queue.
    if (payload <= lastPayload)
      return "the free-queue entry of " + std::to_string(payload) + " bytes follows one of " + std::to_string(lastPayload);
    // The entry's sizeQue is the head of its ring, while the other members hang in that ring by
    // their freeLink, the same field that links entries into the queue.
    const uint32_t ring = addressOf(&entry->sizeQue);
    uint32_t memberPrevious = ring;
    for (uint32_t member = addressOf(entry->sizeQue.next); member != ring;) {
      if (std::string error = visit(freeAreas, member, "a same-size ring"); !error.empty()) return error;
      const auto* area = read<FreeArea>(member - offsetof(FreeArea, freeLink));
      if (addressOf(area->freeLink.prev) != memberPrevious) return "the ring member " + hex(member) + " has a wrong prev";
      if (freeAreas[member].payload != payload)
        return "the ring of " + std::to_string(payload) + " bytes holds an area of " +
               std::to_string(freeAreas[member].payload);
      // An empty ring is one whose head points at itself in both directions.
      if (addressOf(area->sizeQue.next) != addressOf(&area->sizeQue) ||
          addressOf(area->sizeQue.prev) != addressOf(&area->sizeQue))
        return "the ring member " + hex(member) + " has a ring of its own";
      memberPrevious = member;
      member = addressOf(area->freeLink.next);
    }
    // Closes the backward chain; the loop compared the prev of each member but not that of the
    // ring's head.
    if (addressOf(entry->sizeQue.prev) != memberPrevious) return "the ring of " + hex(link) + " has a wrong prev";
    lastPayload = payload;
    previous = link;
    link = addressOf(entry->freeLink.next);
  }
  if (addressOf(macb->freeQue.prev) != previous) return "the prev of freeQue is not the last entry";
  // Whatever is still unmarked was met in the area queue but is missing from the free queue and
  // all its rings.
  for (const auto& [link, area] : freeAreas)
    if (!area.seen) return "the free area " + hex(link - 8) + " is in no ring";
  return "";
}

}  // namespace

// Takes the distance to the next header, less the area's own header. The area must be linked in
// the area queue and must not be an end sentinel, whose next leads out of the block.
uint32_t payloadOf(uint32_t area) {
  return addressOf(read<AreaHeader>(area)->next) - area - AREA_HEADER_SIZE;
}

std::vector<std::vector<uint32_t>> freeRings(uint32_t macb) {
  const QueLink* head = &controlBlock(macb)->freeQue;
  std::vector<std::vector<uint32_t>> rings;
  // One count shared by both loops, so a looping ring uses up the limit for the whole walk; the
  // result is then cut short and not marked as such.
  size_t steps = 0;
  for (const QueLink* link = head->next; link != head && steps < kMaxSteps; link = link->next, ++steps) {
    // Links point at the freeLink field inside an area, so its offset is taken off to get back to
    // the header.
    const auto* entry = read<FreeArea>(addressOf(link) - offsetof(FreeArea, freeLink));
    rings.push_back({addressOf(entry)});
    for (const QueLink* member = entry->sizeQue.next; member != &entry->sizeQue && steps < kMaxSteps;
         member = member->next, ++steps)
      rings.back().push_back(addressOf(member) - offsetof(FreeArea, freeLink));
  }
  return rings;
}

// Reads each area's own header instead of repeating the entry's size, so rows {A, B} and {C} with
// payloads 16, 16 and 40 give 16, 16, 40.
std::vector<uint32_t> freePayloads(uint32_t macb) {
  std::vector<uint32_t> payloads;
  for (const auto& ring : freeRings(macb))
    for (uint32_t area : ring) payloads.push_back(payloadOf(area));
  return payloads;
}

::testing::AssertionResult arenaHolds(uint32_t macb, const std::vector<KernelBlock>& newestFirst,
                                      const std::set<uint32_t>& handedOut) {
  const MACB* block = controlBlock(macb);
  std::map<uint32_t, FreeAreaInfo> freeAreas;
  std::string error = checkAreaQueue(block, newestFirst, handedOut, freeAreas);
  // Skipped after an error, because the map may then be incomplete and would raise misleading
  // messages.
  if (error.empty()) error = checkFreeQueue(block, freeAreas);
  if (error.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << error;
}

}  // namespace btrun::arena
