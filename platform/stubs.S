/*
 * One stub per kernel or driver call: the code word goes in EAX, the
 * address of the caller's argument list (just above the return address)
 * in EDX, and the trap hands both to the kernel.  Whatever the kernel
 * leaves in EAX is the result; every other register comes back as it was.
 */
#define KCALL(name, code, ...)              \
	.globl name;                        \
	.type name, @function;              \
	.p2align 2;                         \
name:	movl $code, %eax;                   \
	leal 4(%esp), %edx;                 \
	int $0x81;                          \
	ret;                                \
	.size name, . - name;

	.text
#include "calls.def"

	.section .note.GNU-stack, "", @progbits
