// A program for the handler entry's frame: _start declares `entry` as
// the handler entry, loads known values into the registers and makes a
// kernel call, on whose return the host enters the handler with the
// queued message.  `entry` records the registers, the flags and the two
// words it finds on the stack, ends the dispatch and returns through the
// frame as a handler entry must.
#include <btron/kernel.h>

extern "C" {

// eax ebx ecx edx esi edi ebp esp flags, then the two stack words
unsigned seen[11];
unsigned status[3];
void entry();
void call_with_known_registers();
unsigned after_call;  // where the stub's trap returns to

asm(R"(
	.text
	.globl entry
entry:
	movl %eax, seen+0
	movl %ebx, seen+4
	movl %ecx, seen+8
	movl %edx, seen+12
	movl %esi, seen+16
	movl %edi, seen+20
	movl %ebp, seen+24
	movl %esp, seen+28
	pushfl
	popl seen+32
	movl 0(%esp), %eax
	movl %eax, seen+36
	movl 4(%esp), %eax
	movl %eax, seen+40
	pushl $2
	call b_RetMsgHdr
	addl $4, %esp
	movl seen+0, %eax
	leal 4(%esp), %esp
	ret

	.globl call_with_known_registers
call_with_known_registers:
	pushl %ebx
	pushl %esi
	pushl %edi
	pushl %ebp
	movl $0x11111111, %ebx
	movl $0x22222222, %esi
	movl $0x33333333, %edi
	movl $0x44444444, %ebp
	pushl $status
	call b_mbk_sts
	addl $4, %esp
	popl %ebp
	popl %edi
	popl %esi
	popl %ebx
	ret
)");

[[noreturn]] void _start(int) {
  b_DefMsgHdr(1, entry, 0);
  call_with_known_registers();
  b_ext_prc(0);
}
}
