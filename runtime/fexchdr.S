/*
 * The message-handler entry.  The kernel enters it, at any instruction
 * of the program, by pushing a return address and then a message type
 * and jumping here:
 *
 *	 4(%esp)  where the interrupted code goes on
 *	 0(%esp)  message type
 *
 * The type is exchanged with EAX so that EAX's old value takes its slot;
 * ECX, EDX and the flags are saved on top.  _C_fexchdr and everything
 * behind it keep EBX, ESI, EDI and EBP as the calling convention says.
 * On the way out EAX's slot is popped, and the ret takes the return
 * address: the stack pointer ends 8 bytes above where it was on entry.
 */
	.text
	.globl _fexchdr
	.type _fexchdr, @function
	.p2align 4
_fexchdr:
	xchgl %eax, (%esp)	/* EAX: the type; the slot: EAX's old value */
	pushl %ecx
	pushl %edx
	pushfl
	/* The interrupted code may have run with the direction flag set;
	   C++ code is entered with it clear.  popfl restores it. */
	cld
	/* The interrupted stack may have any alignment: align it for the
	   C++ code, keeping the old stack pointer in EBX. */
	pushl %ebx
	movl %esp, %ebx
	andl $-16, %esp
	subl $12, %esp
	pushl %eax
	call _C_fexchdr
	movl %ebx, %esp
	popl %ebx
	popfl
	popl %edx
	popl %ecx
	popl %eax
	ret
	.size _fexchdr, . - _fexchdr

	.section .note.GNU-stack, "", @progbits
