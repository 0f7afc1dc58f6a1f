/*
 * The process's entry.  The kernel enters _start as a call with one
 * argument, N, the size of the start-up message:
 *
 *	 4(%esp)  N
 *	 0(%esp)  return address (never used: start-up does not return)
 *
 * A jump, not a call, hands that same frame on to _C_startup, whose
 * first argument N then is.
 */
	.text
	.globl _start
	.type _start, @function
_start:
	jmp _C_startup
	.size _start, . - _start

	.section .note.GNU-stack, "", @progbits
