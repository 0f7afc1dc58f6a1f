// The fixture of the text tests: the text probe program under a host
// that captures the console, and helpers that put strings in its memory
// and call its functions.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host.h"

namespace btrun {

class TextProgram : public ::testing::Test {
 protected:
  TextProgram() : host(capture()) {
    LoadError error = host.load(BTRON_BUILD_DIR "/tests/text/text_probe");
    EXPECT_FALSE(error) << error.message;
  }
  static Options capture() {
    Options options;
    options.capture_console = true;
    return options;
  }

  // Calls a function of the program and gives EAX.
  int32_t call(const char* name, const std::vector<uint32_t>& words) {
    Outcome out = host.call(name, words);
    EXPECT_EQ(out.kind, Outcome::Returned) << name << " " << out.fault.symbol;
    return int32_t(out.eax);
  }
  // The bytes with a NUL after them, in the program's memory.
  uint32_t bytes(const std::string& s) {
    uint32_t address = host.alloc(uint32_t(s.size() + 1));
    memcpy(host.at<char>(address), s.c_str(), s.size() + 1);
    return address;
  }
  // The TRON-code string with its 0 TC, in the program's memory.
  uint32_t tc_string(const std::u16string& s) {
    uint32_t address = host.alloc(uint32_t(s.size() + 1) * 2);
    memcpy(host.at<char16_t>(address), s.c_str(), (s.size() + 1) * 2);
    return address;
  }
  // A buffer of `size` bytes filled with kUnwritten, to see what a call stores.
  uint32_t buffer(uint32_t size) {
    uint32_t address = host.alloc(size);
    memset(host.at<char>(address), kUnwritten, size);
    return address;
  }
  std::string read(uint32_t address, size_t size) { return std::string(host.at<char>(address), size); }

  static constexpr char kUnwritten = char(0xEE);
  Host host;
};

}  // namespace btrun
