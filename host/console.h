// The console driver's terminal: the program's EUC text goes to stdout,
// shown as UTF-8 unless the bytes are to pass unchanged, buffered for
// speed; console input comes from stdin the same way round.  Tests can
// capture the output and script the input instead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "euc_stream.h"

namespace btrun {

class Console {
 public:
  struct Setup {
    bool euc = false;      // pass EUC bytes unchanged
    bool capture = false;  // keep output in captured() and read input from `input`
    std::string input;
  };
  explicit Console(Setup setup);
  ~Console();

  void write(std::string_view euc);
  // Reads at most `room` bytes of EUC text; 0 at the end of input, -1 on error.
  int32_t read(char* buf, uint32_t room);
  void flush();   // writes what is buffered; a split character stays pending
  void finish();  // at the end: flushes a pending partial character too

  const std::string& captured() const { return captured_; }

 private:
  static constexpr size_t kFlushAt = 64 * 1024;

  Setup setup_;
  std::string out_;       // text waiting for stdout
  std::string captured_;  // raw EUC bytes, when capturing
  std::string pending_in_;  // converted input not yet read
  EucToUtf8 to_utf8_;
  Utf8ToEuc to_euc_;
};

}  // namespace btrun
