// recdump FILE: lists the TAD segments of FILE's main record.
#include <btron/kernel.h>
#include <stdio.h>
#include <stdlib.h>

#include "recdump.h"

static_assert(sizeof(LINK) == 52, "the link record the kernel fills");

namespace {

constexpr int kUsageError = -0x20000;    // no file name given
constexpr int kNoMemoryError = -0x80000;  // no block for the record
constexpr int kOpenForReading = 0x104;
constexpr int kFindMode = 5;
constexpr unsigned kMainRecordTypeMask = 2;  // the record type of the main TAD data

// The name the usage line shows when the command line held no word at
// all, so that there is no name by which the tool was called.
constexpr TC kToolName[] = {'r', 'e', 'c', 'd', 'u', 'm', 'p', 0};

// Finds the open file's main TAD record, reads it whole into one block
// and dumps it.  The caller closes the file.
int dumpMainRecord(int fd) {
  int result = b_fnd_rec(fd, kFindMode, kMainRecordTypeMask, 0, 0);
  if (result < 0) {
    printf("main: fnd_rec %d\n", result);
    return result;
  }
  int size = 0;
  result = b_rea_rec(fd, 0, nullptr, 0, &size, nullptr);
  if (result < 0) {
    printf("main: rea_rec %d\n", result);
    return result;
  }
  auto* record = static_cast<uint16_t*>(malloc(size_t(size)));
  if (record == nullptr) {
    printf("main: malloc NULL\n");
    return kNoMemoryError;
  }
  result = b_rea_rec(fd, 0, record, size, nullptr, nullptr);
  if (result < 0)
    printf("main: rea_rec %d\n", result);
  else
    dump(record, size / 2);
  free(record);
  return result;
}

}  // namespace

extern "C" int main(int argc, TC** argv) {
  if (argc <= 1) {
    printf("usage: %S [filename]\n", argc >= 1 ? argv[0] : kToolName);
    return kUsageError;
  }
  LINK link;
  int result = b_get_lnk(argv[1], &link, 0);
  if (result < 0) {
    printf("main: get_lnk %d\n", result);
    return result;
  }
  const int fd = b_opn_fil(&link, kOpenForReading, 0);
  if (fd < 0) {
    printf("main: opn_fil %d\n", fd);
    return fd;
  }
  result = dumpMainRecord(fd);
  (void)b_cls_fil(fd);  // nothing to do about a failing close
  return result;
}
