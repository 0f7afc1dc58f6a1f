/* Non-local jumps.  The buffer holds EBX, EDI, ESI, EBP, the stack
   pointer and the return address; a longjmp value of 0 becomes 1. */
#ifndef BTRON_SETJMP_H
#define BTRON_SETJMP_H

#ifdef __cplusplus
extern "C" {
#endif

typedef int jmp_buf[6];

/* Said outright, since not every compiler knows the name: the caller's
   code must expect __setjmp to return a second time. */
__attribute__((returns_twice)) int __setjmp(jmp_buf env);
[[noreturn]] void longjmp(jmp_buf env, int value);

#define setjmp(env) __setjmp(env)

#ifdef __cplusplus
}
#endif

#endif
