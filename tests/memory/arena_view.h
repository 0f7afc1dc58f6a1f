// Reading a program's allocator arena from the host: the free queue as
// the tests compare it, and a checker of everything that must hold about
// a control block between two allocator operations.  The program's memory
// lies at the same addresses in the host, so its headers are read in place.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "memory/arena.h"

namespace btrun::arena {

// A memory block the kernel handed out.
struct KernelBlock {
  uint32_t address;
  uint32_t size;
};

// The payload size of the area whose header is at area.
uint32_t payloadOf(uint32_t area);

// The free queue, one row per entry in queue order: the entry's area, then
// the areas of its same-size ring in ring order.
std::vector<std::vector<uint32_t>> freeRings(uint32_t macb);

// The payload sizes of every free area, in the order of freeRings.
std::vector<uint32_t> freePayloads(uint32_t macb);

// Checks the control block at macb (rounded down to a multiple of 8)
// against the memory blocks the kernel holds for it, newest first, and
// the pointers handed out from it:
//  1. the area queue is a ring from areaQue that holds each block as one
//     run, top area first, areas in address order back to back, the end
//     sentinel last, blocks in the given order;
//  2. top areas, end sentinels and handed-out areas, and only they, carry
//     their flags;
//  3. no two free areas are neighbours;
//  4. the free queue runs in strictly ascending payload size, one entry per
//     size;
//  5. every same-size ring holds only free areas of its entry's size, each
//     with an empty ring of its own;
//  6. every free area is in exactly one ring, and nothing else is in any.
// Every address is checked to lie inside a block before it is read.
::testing::AssertionResult arenaHolds(uint32_t macb, const std::vector<KernelBlock>& newestFirst,
                                      const std::set<uint32_t>& handedOut);

}  // namespace btrun::arena
