// What the tool's tests share: where the programs are, and placing a
// record in the program's memory right before an unreadable page.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host.h"

namespace tool_test {

inline const std::string kRecdump = BTRON_BUILD_DIR "/recdump";
inline const std::string kArgvProbe = BTRON_BUILD_DIR "/tests/tool/argv_probe";
inline const std::string kBtrun = BTRON_BUILD_DIR "/btrun";
inline const std::string kSamples = BTRON_SOURCE_DIR "/samples/";

inline btrun::Options capturing() {
  btrun::Options options;
  options.capture_console = true;
  return options;
}

// Loads `path` into `host`, failing the test when it cannot.
inline void load(btrun::Host& host, const std::string& path) {
  btrun::LoadError error = host.load(path);
  ASSERT_FALSE(error) << error.message;
}

// Copies `bytes` into program memory that ends where an unreadable page
// begins, so that any read past them faults.
inline uint32_t placeGuarded(btrun::Host& host, const void* bytes, size_t size) {
  uint32_t address = host.alloc(uint32_t(size), true);
  memcpy(host.at<void>(address), bytes, size);
  return address;
}

inline std::string describe(const btrun::Outcome& out) {
  switch (out.kind) {
    case btrun::Outcome::Returned: return "returned " + std::to_string(out.eax);
    case btrun::Outcome::Exited: return "exited with " + std::to_string(out.exit_code);
    case btrun::Outcome::TaskEnded: return "ended its task";
    case btrun::Outcome::Faulted:
      return "faulted with signal " + std::to_string(out.fault.signal) + " at " + out.fault.symbol;
  }
  return "?";
}

}  // namespace tool_test
