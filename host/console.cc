/*
 * Moves console text through two strings, out_ towards stdout and pending_in_ from stdin. write()
 * collects output until 64 KiB have gathered, and a read or finish() sends it sooner. When
 * capturing, both streams stay untouched: write() fills captured_ and read() drains the scripted
 * input.
 */
#include "console.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace btrun {

Console::Console(Setup setup) : setup_(std::move(setup)) {
  if (setup_.capture) pending_in_ = setup_.input;
}

Console::~Console() { finish(); }

void Console::write(std::string_view euc) {
  if (setup_.capture) {
    captured_.append(euc);
    return;
  }
  if (setup_.euc)
    out_.append(euc);
  else
    to_utf8_.convert(euc, out_);
  if (out_.size() >= kFlushAt) flush();
}

void Console::finish() {
  if (!setup_.euc && !setup_.capture) to_utf8_.finish(out_);
  flush();
}

void Console::flush() {
  const char* p = out_.data();
  size_t left = out_.size();
  while (left > 0) {
    ssize_t n = ::write(STDOUT_FILENO, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // stdout is gone: the text has nowhere to go
    p += n;
    left -= size_t(n);
  }
  out_.clear();
}

int32_t Console::read(char* buf, uint32_t room) {
  // A prompt still in out_ has to appear before the read below can block.
  flush();
  // Loops because a piece may hold only the start of a split character; returning 0 then would
  // signal the end of input.
  while (pending_in_.empty() && !setup_.capture) {
    char raw[4096];
    ssize_t n = ::read(STDIN_FILENO, raw, sizeof raw);
    if (n < 0 && errno == EINTR) return -1;
    if (n < 0) return -1;
    if (n == 0) {
      if (!setup_.euc) to_euc_.finish(pending_in_);
      break;
    }
    if (setup_.euc)
      pending_in_.append(raw, size_t(n));
    else
      to_euc_.convert(std::string_view(raw, size_t(n)), pending_in_);
  }
  uint32_t n = uint32_t(std::min<size_t>(room, pending_in_.size()));
  memcpy(buf, pending_in_.data(), n);
  pending_in_.erase(0, n);
  return int32_t(n);
}

}  // namespace btrun
