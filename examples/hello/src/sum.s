# long sum_to(long n): 1 + 2 + ... + n, System V AMD64 calling convention.
        .text
        .globl  sum_to
        .type   sum_to, @function
sum_to:
        xorq    %rax, %rax
1:      testq   %rdi, %rdi
        jle     2f
        addq    %rdi, %rax
        decq    %rdi
        jmp     1b
2:      ret
        .size   sum_to, .-sum_to
        .section .note.GNU-stack,"",@progbits
