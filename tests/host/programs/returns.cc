// A program whose _start returns, which a process must never do.
asm(".text\n.globl _start\n_start: ret\n");
