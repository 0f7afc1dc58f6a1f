// memcpy and memset over every alignment of both ends and lengths around
// the word size, with sentinels on both sides of the bytes they may touch.
#include <cstring>
#include <vector>

#include "allocator_fixture.h"

namespace btrun::memory_test {
namespace {

constexpr uint32_t kLengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 31, 32, 33, 1000};
// Every remainder modulo the 4-byte word, so source and destination meet in all 16 combinations.
constexpr uint32_t kOffsets[] = {0, 1, 2, 3};
// The furthest write starts at 4 + 3 and ends before byte 1007, which leaves 33 of the 1040 bytes
// as sentinels behind it.
constexpr uint32_t kRoom = 1024 + 16;
constexpr uint8_t kUntouched = 0x5A;

class CopyFillTest : public AllocatorTest {
 protected:
  CopyFillTest() {
    dst = host.alloc(kRoom);
    src = host.alloc(kRoom);
    // The factor 13 is odd, so the pattern repeats only after 256 bytes and a copy from a slightly
    // wrong offset shows.
    for (uint32_t i = 0; i < kRoom; ++i) host.at<uint8_t>(src)[i] = uint8_t(i * 13 + 1);
  }
  std::vector<uint8_t> bytes(uint32_t at) const { return {host.at<uint8_t>(at), host.at<uint8_t>(at) + kRoom}; }

  uint32_t dst = 0, src = 0;
};

TEST_F(CopyFillTest, MemcpyCopiesExactlyNBytesAndGivesDst) {
  for (uint32_t to : kOffsets)
    for (uint32_t from : kOffsets)
      for (uint32_t n : kLengths) {
        SCOPED_TRACE(::testing::Message() << "to +" << to << ", from +" << from << ", " << n << " bytes");
        std::memset(host.at<void>(dst), kUntouched, kRoom);
        // The host's own memcpy builds the expected room, sentinels included; the start at 4 + to
        // keeps at least four of them in front.
        std::vector<uint8_t> expected(kRoom, kUntouched);
        std::memcpy(&expected[4 + to], host.at<uint8_t>(src + 4 + from), n);
        ASSERT_EQ(call("memcpy", {dst + 4 + to, src + 4 + from, n}), dst + 4 + to);
        ASSERT_EQ(bytes(dst), expected);
      }
}

TEST_F(CopyFillTest, MemsetFillsExactlyNBytesWithTheLowByteAndGivesDst) {
  // The last two values have bits above the low byte, which must be ignored: 0x1FF fills with 0xFF
  // and 0xFFFFFF80 with 0x80.
  for (uint32_t value : {0u, 0xA5u, 0x1FFu, 0xFFFFFF80u})
    for (uint32_t to : kOffsets)
      for (uint32_t n : kLengths) {
        SCOPED_TRACE(::testing::Message() << "value " << value << ", to +" << to << ", " << n << " bytes");
        std::memset(host.at<void>(dst), kUntouched, kRoom);
        std::vector<uint8_t> expected(kRoom, kUntouched);
        std::memset(&expected[4 + to], uint8_t(value), n);
        ASSERT_EQ(call("memset", {dst + 4 + to, value, n}), dst + 4 + to);
        // Compares the whole room, so a write before or after the n bytes fails as well as a wrong
        // byte within them.
        ASSERT_EQ(bytes(dst), expected);
      }
}

}  // namespace
}  // namespace btrun::memory_test
