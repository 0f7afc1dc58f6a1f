// Messages and the end of the run.  Queued messages wait for their call;
// once due, the handler entry is entered with the type of the first, and
// b_RetMsgHdr ends that message and names the next due one.
#include <cstring>

#include "errors.h"
#include "kernel.h"

namespace btrun {
namespace {

constexpr uint32_t kStartupOption = 0x80000000;
constexpr uint32_t kMessageHeader = 8;  // type and size words

// The mask bit of a message type, or 0 for a type no mask can name.
uint32_t type_bit(int32_t type) { return type >= 1 && type <= 32 ? 1u << (type - 1) : 0; }

}  // namespace

void Kernel::queue(QueuedMessage m) {
  waiting_.push_back(Message{m.type, std::move(m.body), m.at_call, next_message_id_++});
}

void Kernel::make_due_now(int32_t type, uint32_t body_size) {
  due_.push_back(Message{type, std::vector<uint8_t>(body_size), 0, next_message_id_++});
}

std::optional<int32_t> Kernel::message_to_enter() {
  if (handler_entry == 0 || dispatching || due_.empty()) return std::nullopt;
  dispatching = true;
  current_message_ = due_.front().id;
  entries++;
  return due_.front().type;
}

void Kernel::note_entry(int32_t type, uint32_t at) {
  if (!options.trace) return;
  std::string where = program.symbolize(at);
  fprintf(stderr, "--- message %d entered at 0x%08x%s%s%s\n", type, at, where.empty() ? "" : " <",
          where.c_str(), where.empty() ? "" : ">");
}

// b_DefMsgHdr(kind, entry, 0): declares the handler entry; 0 clears it.
int32_t Kernel::b_DefMsgHdr(const uint32_t* args) {
  if (args[1] != 0 && !memory.is_code(args[1])) return ER_ADR;
  handler_entry = args[1];
  return 0;
}

// b_rcv_msg(mask, buffer, size, option): the start-up message under the
// start-up option, else the first due message whose type is in the mask.
// A buffer too small gets the type and body size and ER_PAR, and the
// message stays.  Nothing blocks: with no such message, ER_NOEXS.
int32_t Kernel::b_rcv_msg(const uint32_t* args) {
  uint32_t mask = args[0], room = args[2];
  std::vector<uint8_t> whole;
  auto due = due_.end();
  if (args[3] & kStartupOption) {
    if (startup_received || startup_message.empty()) return ER_NOEXS;
    whole = startup_message;
  } else {
    due = std::find_if(due_.begin(), due_.end(), [mask](const Message& m) { return type_bit(m.type) & mask; });
    if (due == due_.end()) return ER_NOEXS;
    whole.resize(kMessageHeader);
    uint32_t words[2] = {uint32_t(due->type), uint32_t(due->body.size())};
    memcpy(whole.data(), words, kMessageHeader);
    whole.insert(whole.end(), due->body.begin(), due->body.end());
  }
  if (room < whole.size()) {
    uint8_t* header = memory.bytes(GuestAddr{args[1]}, kMessageHeader, Access::Write);
    if (header == nullptr) return ER_ADR;
    memcpy(header, whole.data(), kMessageHeader);
    return ER_PAR;
  }
  uint8_t* buffer = memory.bytes(GuestAddr{args[1]}, uint32_t(whole.size()), Access::Write);
  if (buffer == nullptr) return ER_ADR;
  memcpy(buffer, whole.data(), whole.size());
  if (due != due_.end())
    due_.erase(due);
  else
    startup_received = true;
  return 0;
}

// b_RetMsgHdr(result): ends the message being dispatched, received or
// not, and returns the type of the next due message, or 0 when the
// dispatch is over.  A due message of type 0 is entered afresh instead,
// since the dispatcher's loop takes only positive types.
int32_t Kernel::b_RetMsgHdr(const uint32_t*) {
  std::erase_if(due_, [this](const Message& m) { return current_message_ && m.id == *current_message_; });
  current_message_.reset();
  if (!due_.empty() && due_.front().type > 0) {
    current_message_ = due_.front().id;
    return due_.front().type;
  }
  dispatching = false;
  return 0;
}

int32_t Kernel::b_ext_tsk(const uint32_t*) {
  run_end = RunEnd{Outcome::TaskEnded};
  return 0;
}

int32_t Kernel::b_ext_prc(const uint32_t* args) {
  run_end = RunEnd{Outcome::Exited, int32_t(args[0])};
  return 0;
}

}  // namespace btrun
