/* Handlers for the messages that the kernel delivers to the process.
   The runtime's handler entry receives each message into its own stack
   and looks its type up in _MsgHandlers: a slot of 0 (or 1 or 2) drops
   the message with result code 2, MSGHDR_ACCEPT drops it with result
   code 0, and a handler address receives it.  A handler may give up its
   message with longjmp(_MsgHdrJmpBuf, value); the message then ends as
   if the handler had returned. */
#ifndef BTRON_MESSAGE_H
#define BTRON_MESSAGE_H

#include <btron/kernel.h>
#include <setjmp.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MSG_TYPES 31 /* message types 1 to 31 have a slot; type 0 ends the task */

/* A handler gets the result of the receive (0 or more) and the message,
   which lives only until the handler returns. */
typedef void (*MSGHANDLER)(int received, MESSAGE *message);

#define MSGHDR_NONE ((MSGHANDLER)0)   /* receive and drop: result code 2 */
#define MSGHDR_ACCEPT ((MSGHANDLER)3) /* receive and drop: result code 0 */

/* Slot t-1 belongs to type t: MSGHDR_NONE, MSGHDR_ACCEPT or a handler. */
extern uintptr_t _MsgHandlers[MSG_TYPES];
extern jmp_buf _MsgHdrJmpBuf;

/* Sets the slot of a type: 0, or -1 for a type outside 1 to 31. */
int _SetMsgHandler(int type, MSGHANDLER handler);

#ifdef __cplusplus
}
#endif

#endif
