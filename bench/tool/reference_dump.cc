// reference_dump FILE: the record dump tool's listing of FILE, written
// plainly for this host with stdio, as the peer of recdump under btrun.
// It shares only the segment-name table with the tool.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "recdump.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  FILE* file = fopen(argv[1], "rb");
  if (file == nullptr) {
    perror(argv[1]);
    return 1;
  }
  std::vector<uint16_t> words;
  uint16_t buffer[4096];
  for (size_t n; (n = fread(buffer, sizeof buffer[0], 4096, file)) > 0;) words.insert(words.end(), buffer, buffer + n);
  fclose(file);

  const uint64_t count = words.size();
  for (uint64_t i = 0; i < count;) {
    const uint16_t w = words[i];
    if (w < 0xFF00) {
      i++;
      continue;
    }
    uint64_t length, data;
    if (i + 1 >= count) break;
    if (words[i + 1] == 0xFFFF) {
      if (i + 3 >= count) break;
      length = words[i + 2] | uint64_t(words[i + 3]) << 16;
      data = i + 4;
    } else {
      length = words[i + 1];
      data = i + 2;
    }
    printf("%08x: %04x %08x <%s>\n", unsigned(2 * i), unsigned(w), unsigned(length), find_segname(w & 0xFF));
    i = data + length / 2;
  }
  return 0;
}
