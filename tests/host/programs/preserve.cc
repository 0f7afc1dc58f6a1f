// A program for what a kernel call leaves: `probe` puts known values in
// every register, the flags and the x87 unit, makes a call through a stub
// and records them all before and after.  `own_trap` is a trap site of
// another form than the stubs', which the fast path must leave alone.
#include <btron/kernel.h>

extern "C" {

// eax ebx ecx edx esi edi ebp esp flags fpu-control
unsigned before[10], after[10];
double pi_after;  // what was on the x87 stack across the call
unsigned status[3];

unsigned probe();
int own_trap(unsigned* status);

asm(R"(
	.text
	.globl probe
probe:
	pushl %ebx
	pushl %esi
	pushl %edi
	pushl %ebp
	subl $4, %esp
	movw $0x027F, (%esp)	/* double precision, every exception masked */
	fldcw (%esp)
	addl $4, %esp
	fldpi
	pushl $status
	movl $0x11111111, %ebx
	movl $0x33333333, %ecx
	movl $0x44444444, %edx
	movl $0x55555555, %esi
	movl $0x66666666, %edi
	movl $0x77777777, %ebp
	pushl $0x0CD7		/* CF PF AF ZF SF DF OF */
	popfl
	movl %eax, before+0
	movl %ebx, before+4
	movl %ecx, before+8
	movl %edx, before+12
	movl %esi, before+16
	movl %edi, before+20
	movl %ebp, before+24
	movl %esp, before+28
	pushfl
	popl before+32
	fnstcw before+36
	call b_mbk_sts
	movl %eax, after+0
	movl %ebx, after+4
	movl %ecx, after+8
	movl %edx, after+12
	movl %esi, after+16
	movl %edi, after+20
	movl %ebp, after+24
	movl %esp, after+28
	pushfl
	popl after+32
	fnstcw after+36
	cld
	fstpl pi_after
	addl $4, %esp
	popl %ebp
	popl %edi
	popl %esi
	popl %ebx
	ret

	.globl own_trap
own_trap:
	movl $0x0103010B, %eax	/* b_mbk_sts */
	movl %esp, %edx
	addl $4, %edx
own_trap_int:
	int $0x81
	ret

	.data
	.p2align 2
	.globl own_trap_site	/* the address of own_trap's int $0x81 */
own_trap_site:
	.long own_trap_int
)");

[[noreturn]] void _start(int) { b_ext_prc(0); }
}
