/*
 * Crossing into the program and back.
 *
 * btrun_enter_guest(entry, esp, result) saves the host's callee-saved
 * registers and stack pointer, switches to the program's stack, already
 * laid out by the host (return address on top, then the arguments), and
 * jumps to entry.  A function called this way returns to
 * btrun_guest_return, which switches back and stores EAX, EDX and, when
 * the x87 stack holds a value, ST0 into *result.  A run that ends in the
 * kernel or by a fault never comes back here: the host leaves through
 * siglongjmp instead.
 *
 * EBX holds the result's address across the call: the called function
 * preserves it, as every cdecl function does.
 *
 * result:  0 eax   4 edx   8 st0 (double)   16 has_st0   20 the host's ESP
 */
	.text
	.globl btrun_enter_guest
	.type btrun_enter_guest, @function
btrun_enter_guest:
	pushl %ebp
	pushl %ebx
	pushl %esi
	pushl %edi
	movl 20(%esp), %eax		/* entry */
	movl 24(%esp), %ecx		/* the program's stack */
	movl 28(%esp), %ebx		/* result */
	movl %esp, 20(%ebx)
	movl %ecx, %esp
	jmp *%eax
	.size btrun_enter_guest, . - btrun_enter_guest

	.globl btrun_guest_return
	.type btrun_guest_return, @function
btrun_guest_return:
	movl 20(%ebx), %esp
	movl %ebx, %ecx
	movl %eax, 0(%ecx)
	movl %edx, 4(%ecx)
	movl $0, 16(%ecx)
	fxam
	fnstsw %ax
	andw $0x4500, %ax		/* C3 and C0 both set: ST0 is empty */
	cmpw $0x4100, %ax
	je 1f
	fstpl 8(%ecx)
	movl $1, 16(%ecx)
1:	popl %edi
	popl %esi
	popl %ebx
	popl %ebp
	ret
	.size btrun_guest_return, . - btrun_guest_return

	.section .note.GNU-stack, "", @progbits
