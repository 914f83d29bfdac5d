#ifndef SUM_H
#define SUM_H

/* 1 + 2 + ... + n, written in x86-64 assembly in sum.s. */
long sum_to(long n);

#endif
