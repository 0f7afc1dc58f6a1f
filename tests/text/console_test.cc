// Console text I/O over a scripted console driver: the port is asked
// once and cached, port 1 stands in when the driver cannot tell it, and
// each operation turns the driver's result into its own.
#include "text_program.h"

namespace btrun {
namespace {

using namespace std::string_literals;

// Runs the program's console functions against scripted driver calls and checks both sides: what
// the driver was handed and what the caller got back. The helpers install the scripts, and a later
// driver_port, driver_out or driver_in replaces the answer of the earlier one. The scripts add to
// asks, ports and written, which keep growing through a test unless it clears them.
class Console : public TextProgram {
 protected:
  // The driver tells `port` with result `result`; every ask is counted.
  void driver_port(int32_t port, int32_t result = 0) {
    host.script("console_conf", [this, port, result](Call& c) -> std::optional<int32_t> {
      asks++;
      EXPECT_EQ(c.args[0], 33u);
      EXPECT_EQ(c.args[1], host.symbol("__MyConsPort"));
      // The driver stores the port straight into the program's cache variable, whose address it
      // was given; a failed ask leaves that variable untouched.
      if (result >= 0) *c.host.at<int32_t>(c.args[1]) = port;
      return result;
    });
  }
  // console_out reports `result`; the ports and texts written are kept.
  void driver_out(int32_t result) {
    host.script("console_out", [this, result](Call& c) -> std::optional<int32_t> {
      ports.push_back(int32_t(c.args[0]));
      // The text is taken by its length argument, not up to a terminator, so an empty write is
      // recorded as an empty string.
      written.push_back(std::string(c.host.at<char>(c.args[1]), c.args[2]));
      return result;
    });
  }
  // console_in delivers `input` (at most the count asked) or the error `error`.
  void driver_in(std::string input, int32_t error = 0) {
    host.script("console_in", [this, input, error](Call& c) -> std::optional<int32_t> {
      ports.push_back(int32_t(c.args[0]));
      if (error < 0) return error;
      size_t n = std::min<size_t>(input.size(), c.args[2]);
      memcpy(c.host.at<char>(c.args[1]), input.data(), n);
      return int32_t(n);
    });
  }
  int32_t put_string(const std::string& s) { return call("_PutString", {bytes(s)}); }

  int asks = 0;
  std::vector<int32_t> ports;
  std::vector<std::string> written;
};

TEST_F(Console, ThePortIsAskedOnceAndCached) {
  driver_port(7);
  driver_out(2);
  EXPECT_EQ(put_string("hi"), 2);
  // Only the low byte of 0x141 is written, 0x41 or 'A', and the driver's result of 2 becomes 1.
  EXPECT_EQ(call("_PutChar", {0x141}), 1);
  EXPECT_EQ(asks, 1);
  EXPECT_EQ(ports, (std::vector<int32_t>{7, 7}));
  EXPECT_EQ(written, (std::vector<std::string>{"hi", "A"}));
  EXPECT_EQ(*host.at<int32_t>(host.symbol("__MyConsPort")), 7);
}

TEST_F(Console, AFailedLookupFallsBackToPortOneUntilConsInit) {
  driver_port(0, -1);
  driver_out(1);
  put_string("a");
  put_string("b");
  EXPECT_EQ(asks, 1);
  EXPECT_EQ(ports, (std::vector<int32_t>{1, 1}));

  driver_port(5);
  EXPECT_EQ(call("cons_init", {}), 5);
  put_string("c");
  EXPECT_EQ(asks, 2);
  EXPECT_EQ(ports.back(), 5);
}

// A cached 0 counts as not yet known, so cons_init and the two writes make three asks, and the
// writes still go to port 0.
TEST_F(Console, APortOfZeroIsAskedForAgainEveryTime) {
  driver_port(0);
  driver_out(1);
  EXPECT_EQ(call("cons_init", {}), 0);
  put_string("a");
  put_string("b");
  EXPECT_EQ(asks, 3);
  EXPECT_EQ(ports, (std::vector<int32_t>{0, 0}));
}

TEST_F(Console, WritesReportMinusOneUnlessTheDriverWroteSomething) {
  driver_port(1);
  struct Row {
    int32_t driver;
    int32_t put_string, put_char;
  } rows[] = {{3, 3, 1}, {0, -1, -1}, {-18, -1, -1}};
  for (const Row& row : rows) {
    driver_out(row.driver);
    EXPECT_EQ(put_string("abc"), row.put_string) << row.driver;
    EXPECT_EQ(call("_PutChar", {'x'}), row.put_char) << row.driver;
  }
  // The rows left six texts behind. The empty string must still reach the driver, as a write of
  // length 0.
  written.clear();
  EXPECT_EQ(put_string(""), -1);  // the driver reports 0 bytes
  EXPECT_EQ(written, (std::vector<std::string>{""}));
}

// At most 256 bytes are asked for. Only a newline in the last place read becomes a terminator;
// otherwise none is added, and kUnwritten shows the next byte untouched. With 255 letters and a
// newline, the newline at index 255 turns into the terminator and the result is 255.
TEST_F(Console, GetStringTurnsAFinalNewlineIntoTheTerminator) {
  driver_port(1);
  struct Row {
    std::string input;
    int32_t error;
    int32_t result;
    std::string buffer;  // the first bytes of the buffer afterwards
  } rows[] = {
      {"abc\n", 0, 3, "abc\0"s},
      {"abc", 0, 3, "abc"s + kUnwritten},
      {"\n", 0, 0, "\0"s + kUnwritten},
      {"", 0, 0, ""s + kUnwritten},
      {"a\nb", 0, 3, "a\nb"s + kUnwritten},
      {"", -5, -5, ""s + kUnwritten},
      {std::string(300, 'x'), 0, 256, std::string(256, 'x') + kUnwritten},
      {std::string(255, 'y') + "\n", 0, 255, std::string(255, 'y') + '\0'},
  };
  for (const Row& row : rows) {
    driver_in(row.input, row.error);
    uint32_t buf = buffer(300);
    EXPECT_EQ(call("_GetString", {buf}), row.result) << row.input;
    EXPECT_EQ(read(buf, row.buffer.size()), row.buffer) << row.input;
  }
}

TEST_F(Console, GetCharGivesTheByteOrMinusOne) {
  driver_port(4);
  driver_in("\xFF");
  // The byte is not sign-extended, which keeps 0xFF apart from the -1 of an empty or failed read.
  EXPECT_EQ(call("_GetChar", {}), 255);
  driver_in("");
  EXPECT_EQ(call("_GetChar", {}), -1);
  driver_in("", -3);
  EXPECT_EQ(call("_GetChar", {}), -1);
  EXPECT_EQ(ports, (std::vector<int32_t>{4, 4, 4}));
}

TEST_F(Console, IoctlPassesTheDriversResultThrough) {
  driver_port(9);
  host.script("console_ctl", [](Call& c) -> std::optional<int32_t> {
    EXPECT_EQ(c.args[0], 9u);
    // The sum needs both arguments to arrive: 0x1200 + 0x34 gives 0x1234, returned negated to show
    // that a negative result is not turned into -1.
    return -int32_t(c.args[1] + c.args[2]);
  });
  EXPECT_EQ(call("cons_ioctl", {0x1200, 0x34}), -0x1234);
}

}  // namespace
}  // namespace btrun
