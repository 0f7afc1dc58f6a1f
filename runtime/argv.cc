// MAIN: splits the TRON-code command line of the start-up message into
// words in place and calls main with them.
#include <btron/kernel.h>
#include <btron/tc.h>
#include <stdint.h>

#include "runtime.h"

extern "C" int main(int argc, TC** argv);

namespace {

constexpr int kCommandLineMessage = 0;  // the start-up message type that carries a command line
constexpr TC kEndOfLine = 0;

// 0x0001 to 0x2121 separate words: the control codes and the TRON-code space.
bool isWordChar(TC c) { return c > TC_SPACE; }

TC* skipSeparators(TC* p) {
  while (*p != kEndOfLine && !isWordChar(*p)) p++;
  return p;
}

TC* skipWord(TC* p) {
  while (isWordChar(*p)) p++;
  return p;
}

int countWords(TC* line) {
  int count = 0;
  for (TC* p = skipSeparators(line); *p != kEndOfLine; p = skipSeparators(skipWord(p))) count++;
  return count;
}

}  // namespace

// The command line need not end with a 0 TC, so one is written at byte
// offset `size` (lowest bit cleared) of the body.  Start-up has made room
// for it after the body; the size word is trusted here.
extern "C" int MAIN(MESSAGE* message) {
  TC* line = reinterpret_cast<TC*>(message->body);
  int argc = 0;
  if (message->type == kCommandLineMessage) {
    line[message->size / sizeof(TC)] = kEndOfLine;
    argc = countWords(line);
  }
  TC* argv[argc + 1];
  TC* p = line;
  for (int i = 0; i < argc; i++) {
    p = skipSeparators(p);
    argv[i] = p;
    p = skipWord(p);
    *p++ = kEndOfLine;
  }
  argv[argc] = nullptr;
  return main(argc, argv);
}
