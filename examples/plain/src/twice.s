# long twice(long n): n + n, System V AMD64 calling convention.
        .text
        .globl  twice
        .type   twice, @function
twice:
        leaq    (%rdi,%rdi), %rax
        ret
        .size   twice, .-twice
        .section .note.GNU-stack,"",@progbits
