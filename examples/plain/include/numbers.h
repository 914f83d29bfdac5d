#ifndef PLAIN_NUMBERS_H_
#define PLAIN_NUMBERS_H_

#ifdef __cplusplus
extern "C" {
#endif
/* The sum of the squares 1 + 4 + ... + n * n (numbers.cpp). */
int squares_to(int n);
/* n + n (twice.s). */
long twice(long n);
#ifdef __cplusplus
}
#endif

#endif
