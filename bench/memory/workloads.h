// The allocator workloads, written once and built twice: into the BTRON
// benchmark program over the runtime's malloc, and into the benchmark
// itself over glibc's.  Each touches the memory it gets and returns a sum
// of what it read back, so no compiler can drop an allocation.
#pragma once

#include <stdint.h>
#include <stdlib.h>

namespace workload {

// The record dump tool's pattern: one block the size of a record, filled
// sparsely, read back and freed.
constexpr uint32_t kRecordSize = 100000;
constexpr uint32_t kTouchStride = 4096;

// Writes round r's bytes into a record and gives the sum read back.
inline uint32_t touchRecord(unsigned char* record, uint32_t r) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < kRecordSize; i += kTouchStride) record[i] = static_cast<unsigned char>(r + i);
  record[kRecordSize - 1] = static_cast<unsigned char>(r);
  for (uint32_t i = 0; i < kRecordSize; i += kTouchStride) sum += record[i];
  return sum + record[kRecordSize - 1];
}

inline uint32_t oneLargeBlock(uint32_t rounds) {
  uint32_t sum = 0;
  for (uint32_t r = 0; r < rounds; ++r) {
    auto* record = static_cast<unsigned char*>(malloc(kRecordSize));
    if (record == nullptr) return 0;
    sum += touchRecord(record, r);
    free(record);
  }
  return sum;
}

// Many small blocks of mixed sizes, freed in a shuffled order.
constexpr uint32_t kSmallBlocks = 256;
constexpr uint32_t kSmallMax = 512;

inline uint32_t nextRandom(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

inline uint32_t mixedSmallBlocks(uint32_t rounds, uint32_t seed) {
  unsigned char* blocks[kSmallBlocks];
  uint32_t sum = 0;
  for (uint32_t r = 0; r < rounds; ++r) {
    for (uint32_t i = 0; i < kSmallBlocks; ++i) {
      uint32_t size = 1 + nextRandom(seed) % kSmallMax;
      blocks[i] = static_cast<unsigned char*>(malloc(size));
      if (blocks[i] == nullptr) return 0;
      blocks[i][0] = static_cast<unsigned char>(size);
      blocks[i][size - 1] = static_cast<unsigned char>(i);
    }
    for (uint32_t i = kSmallBlocks - 1; i > 0; --i) {
      uint32_t j = nextRandom(seed) % (i + 1);
      unsigned char* swap = blocks[i];
      blocks[i] = blocks[j];
      blocks[j] = swap;
    }
    for (uint32_t i = 0; i < kSmallBlocks; ++i) {
      sum += blocks[i][0];
      free(blocks[i]);
    }
  }
  return sum;
}

// One block grown by realloc in small steps, as a buffer that is appended
// to, then freed.
constexpr uint32_t kGrowthStep = 24;

inline uint32_t growByRealloc(uint32_t steps) {
  unsigned char* buffer = nullptr;
  uint32_t sum = 0;
  for (uint32_t s = 1; s <= steps; ++s) {
    auto* grown = static_cast<unsigned char*>(realloc(buffer, s * kGrowthStep));
    if (grown == nullptr) {
      free(buffer);
      return 0;
    }
    buffer = grown;
    buffer[s * kGrowthStep - 1] = static_cast<unsigned char>(s);
    sum += buffer[(s - 1) * kGrowthStep / 2];
  }
  free(buffer);
  return sum;
}

}  // namespace workload
