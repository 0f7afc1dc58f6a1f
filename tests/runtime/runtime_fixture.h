// What the runtime's tests share: the programs they load and a host that
// has loaded one, with ways to reach the program's globals and calls.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host.h"

namespace btrun::runtime_test {

inline const std::string kLifecycle = BTRON_BUILD_DIR "/tests/runtime/runtime_lifecycle";
inline const std::string kDispatch = BTRON_BUILD_DIR "/tests/runtime/runtime_dispatch";

constexpr int32_t kMessageTooLarge = -0x20000;
constexpr int32_t kNoSuchMessage = -0x40000;

struct Program {
  explicit Program(const std::string& path, Options options = {}) : host(std::move(options)) {
    LoadError error = host.load(path);
    EXPECT_FALSE(error) << error.message;
  }

  template <class T = uint32_t>
  T& global(const char* name) {
    uint32_t address = host.symbol(name);
    EXPECT_NE(address, 0u) << name;
    return *host.at<T>(address);
  }
  uint32_t symbol(const char* name) const {
    uint32_t address = host.symbol(name);
    EXPECT_NE(address, 0u) << name;
    return address;
  }

  // Calls a function that must return, and gives EAX.
  uint32_t call(const char* name, const std::vector<uint32_t>& words) {
    Outcome out = host.call(name, words);
    EXPECT_EQ(out.kind, Outcome::Returned) << name << ": " << out.fault.symbol;
    return out.eax;
  }

  // The calls the program made, by name, in order.
  std::vector<std::string> call_names() const {
    std::vector<std::string> names;
    for (const CallRecord& c : host.calls()) names.push_back(c.name ? c.name : "?");
    return names;
  }
  std::vector<const CallRecord*> calls_named(const std::string& name) const {
    std::vector<const CallRecord*> found;
    for (const CallRecord& c : host.calls())
      if (c.name && name == c.name) found.push_back(&c);
    return found;
  }

  Host host;
};

}  // namespace btrun::runtime_test
