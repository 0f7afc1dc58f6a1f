/*
 * The fast path into the host: a kernel-call stub whose trap was
 * rewritten jumps to its thunk, which records where the stub resumes
 * (its ret, right after the former int $0x81) and jumps here.  The gate
 * switches to a stack of its own, so that the program's stack is left
 * as the trap would leave it, saves the flags, ECX and the FPU and SSE
 * state, and lets btrun_gate_call serve the call.  Then it restores them
 * and resumes the program with the result in EAX and EDX holding the
 * argument list's address, as after the trap: either at the stub's ret,
 * or at the handler entry when a message is to be entered.
 *
 * The host is linked at fixed addresses, so the gate's state is plain
 * globals.
 */
/* Where fxsave puts what the gate looks at, and the values it wants. */
#define FXSAVE_CONTROL 0		/* the x87 control word */
#define FXSAVE_TAGS 4			/* one bit per x87 register in use */
#define FXSAVE_MXCSR 24
#define X87_DEFAULT_CONTROL 0x037F	/* every exception masked, 64-bit precision, round to nearest */
#define MXCSR_DEFAULT 0x1F80		/* every SSE exception masked, round to nearest */

	.text
	.globl btrun_gate
	.type btrun_gate, @function
btrun_gate:
	movl %esp, btrun_gate_esp	/* the program's stack, as the stub had it */
	movl $btrun_gate_stack_top, %esp
	pushfl
	cld
	pushl %ecx
	fxsave btrun_gate_fpu
	/*
	 * The host's code starts with a clean FPU, as a signal handler
	 * would: an empty x87 stack and the default control words.  Most
	 * calls find it so already, and resetting costs more than looking.
	 */
	cmpb $0, btrun_gate_fpu+FXSAVE_TAGS
	jne 1f
	cmpw $X87_DEFAULT_CONTROL, btrun_gate_fpu+FXSAVE_CONTROL
	jne 1f
	cmpl $MXCSR_DEFAULT, btrun_gate_fpu+FXSAVE_MXCSR
	je 2f
1:	fninit
	ldmxcsr btrun_gate_mxcsr
2:	pushl %eax			/* the code word */
	call btrun_gate_call
	addl $4, %esp
	fxrstor btrun_gate_fpu
	popl %ecx
	movl btrun_gate_edx, %edx
	popfl
	movl btrun_gate_esp, %esp
	jmp *btrun_gate_resume
	.size btrun_gate, . - btrun_gate

	.data
	.globl btrun_gate_esp, btrun_gate_edx, btrun_gate_resume
	.p2align 2
btrun_gate_esp:		.long 0
btrun_gate_edx:		.long 0
btrun_gate_resume:	.long 0
btrun_gate_mxcsr:	.long MXCSR_DEFAULT

	.bss
	.p2align 4
btrun_gate_fpu:		.space 512
btrun_gate_stack:	.space 1 << 20
btrun_gate_stack_top:

	.section .note.GNU-stack, "", @progbits
