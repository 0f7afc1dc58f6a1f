/*
 * Non-local jumps.  A jump buffer is six words:
 *
 *	 0  EBX    4  EDI    8  ESI    12  EBP
 *	16  the caller's stack pointer once __setjmp has returned
 *	20  the return address into the caller
 *
 * ECX, EDX, the flags and the floating-point state are not kept.
 */
	.text
	.globl __setjmp
	.type __setjmp, @function
	.p2align 4
__setjmp:
	movl 4(%esp), %eax	/* the buffer */
	movl %ebx, 0(%eax)
	movl %edi, 4(%eax)
	movl %esi, 8(%eax)
	movl %ebp, 12(%eax)
	leal 4(%esp), %ecx	/* past the return address: the caller's stack */
	movl %ecx, 16(%eax)
	movl (%esp), %ecx
	movl %ecx, 20(%eax)
	xorl %eax, %eax
	ret
	.size __setjmp, . - __setjmp

	.globl longjmp
	.type longjmp, @function
	.p2align 4
longjmp:
	movl 4(%esp), %edx	/* the buffer */
	movl 8(%esp), %eax	/* the value __setjmp returns again */
	testl %eax, %eax
	jnz 1f
	incl %eax		/* 0 would read as the first return */
1:	movl 0(%edx), %ebx
	movl 4(%edx), %edi
	movl 8(%edx), %esi
	movl 12(%edx), %ebp
	movl 16(%edx), %esp
	jmp *20(%edx)
	.size longjmp, . - longjmp

	.section .note.GNU-stack, "", @progbits
