// A program for the message-handler entry and the dispatcher: handlers
// that record what they get, one that jumps back out of its message, a
// probe of the jump buffer's registers, a frame probe that enters the
// entry as the kernel does, and a register churn that messages may
// interrupt anywhere.
#include <btron/kernel.h>
#include <btron/message.h>
#include <btron/tc.h>
#include <setjmp.h>

extern "C" {

// What the handlers saw of their last message.
int handler_calls;
int seen_received;
int seen_type;
unsigned seen_size;
unsigned seen_body_word;

void recording_handler(int received, MESSAGE* message) {
  handler_calls++;
  seen_received = received;
  seen_type = message->type;
  seen_size = message->size;
  seen_body_word = *reinterpret_cast<unsigned*>(message->body);
}

void jumping_handler(int received, MESSAGE* message) {
  recording_handler(received, message);
  longjmp(_MsgHdrJmpBuf, 0);
}

// __setjmp's second return with the value given to longjmp.
int jump_value(int value) {
  static jmp_buf buffer;
  int returned = __setjmp(buffer);
  if (returned == 0) longjmp(buffer, value);
  return returned;
}

// probe_entry(type): loads the registers with probe_values and the flags
// with probe_flags, then enters _fexchdr as the kernel does: a return
// address and the type pushed, and a jump.  What the registers, the
// stack pointer and the flags hold once the entry has returned goes to
// probe_after: eax ebx ecx edx esi edi ebp, esp minus the stack pointer
// before the two pushes, flags.
unsigned probe_values[7] = {0xA0A0A0A0, 0xB1B1B1B1, 0xC2C2C2C2, 0xD3D3D3D3,
                            0xE4E4E4E4, 0xF5F5F5F5, 0x06060606};
unsigned probe_flags = 0xCD7;  // CF PF AF ZF SF DF OF and the fixed bit 1
unsigned probe_flags_before;   // as popfl left them: IF stays as it was
unsigned probe_after[9];
unsigned probe_saved_esp;
void probe_entry(int type);

// jump_registers(): loads EBX, ESI, EDI and EBP with jump_values, calls
// __setjmp on jump_buffer, spoils the four registers and jumps back
// with longjmp(jump_buffer, 7).  After the second return, EAX and the
// four registers go to jump_after (eax ebx esi edi ebp), and the stack
// pointer at the first and the second return to jump_esp.
// jump_return_point is the address __setjmp returns to.
unsigned jump_values[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
jmp_buf jump_buffer;
unsigned jump_after[5];
unsigned jump_esp[2];
void jump_registers(void);
void jump_return_point(void);

// churn(iterations, out): a chain of additions with carry through all
// seven general registers, the carry flag living from one iteration to
// the next; the registers and the flags at the end go to out[0..7].
void churn(unsigned iterations, unsigned out[8]);
unsigned* churn_out;

int main(int, TC**) { return 0; }

}  // extern "C"

asm(R"(
	.text
	.globl probe_entry
probe_entry:
	pushl %ebp
	pushl %ebx
	pushl %esi
	pushl %edi
	movl 20(%esp), %eax
	movl %esp, probe_saved_esp
	pushl $1f
	pushl %eax
	pushl probe_flags
	popfl
	pushfl
	popl probe_flags_before
	movl probe_values+0, %eax
	movl probe_values+4, %ebx
	movl probe_values+8, %ecx
	movl probe_values+12, %edx
	movl probe_values+16, %esi
	movl probe_values+20, %edi
	movl probe_values+24, %ebp
	jmp _fexchdr
1:	pushfl
	popl probe_after+32
	cld
	movl %eax, probe_after+0
	movl %ebx, probe_after+4
	movl %ecx, probe_after+8
	movl %edx, probe_after+12
	movl %esi, probe_after+16
	movl %edi, probe_after+20
	movl %ebp, probe_after+24
	movl %esp, %eax
	subl probe_saved_esp, %eax
	movl %eax, probe_after+28
	movl probe_saved_esp, %esp
	popl %edi
	popl %esi
	popl %ebx
	popl %ebp
	ret

	.globl jump_registers
	.globl jump_return_point
jump_registers:
	pushl %ebp
	pushl %ebx
	pushl %esi
	pushl %edi
	movl jump_values+0, %ebx
	movl jump_values+4, %esi
	movl jump_values+8, %edi
	movl jump_values+12, %ebp
	pushl $jump_buffer
	call __setjmp
jump_return_point:
	testl %eax, %eax
	jnz 3f
	movl %esp, jump_esp+0
	movl $-1, %ebx
	movl $-1, %esi
	movl $-1, %edi
	movl $-1, %ebp
	pushl $7
	pushl $jump_buffer
	call longjmp
3:	movl %esp, jump_esp+4
	movl %eax, jump_after+0
	movl %ebx, jump_after+4
	movl %esi, jump_after+8
	movl %edi, jump_after+12
	movl %ebp, jump_after+16
	addl $4, %esp
	popl %edi
	popl %esi
	popl %ebx
	popl %ebp
	ret

	.globl churn
churn:
	pushl %ebp
	pushl %ebx
	pushl %esi
	pushl %edi
	movl 20(%esp), %ebp
	movl 24(%esp), %eax
	movl %eax, churn_out
	movl $0x01234567, %eax
	movl $0x89ABCDEF, %ebx
	movl $0xFEDCBA98, %ecx
	movl $0x76543210, %edx
	movl $0x0F1E2D3C, %esi
	movl $0x4B5A6978, %edi
	clc
2:	adcl %ebx, %eax
	adcl %eax, %ecx
	adcl %ecx, %edx
	adcl %edx, %esi
	adcl %esi, %edi
	adcl %edi, %ebx
	rcll $1, %eax
	decl %ebp		/* keeps the carry for the next round */
	jnz 2b
	pushl %eax
	movl churn_out, %eax
	popl 0(%eax)
	movl %ebx, 4(%eax)
	movl %ecx, 8(%eax)
	movl %edx, 12(%eax)
	movl %esi, 16(%eax)
	movl %edi, 20(%eax)
	movl %ebp, 24(%eax)
	pushfl
	popl 28(%eax)
	popl %edi
	popl %esi
	popl %ebx
	popl %ebp
	ret
)");
