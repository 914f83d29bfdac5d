/*
 * Calls one function from each of three headers; the last line prints 55.
 */
#include <stdio.h>

#include "counter.h"
#include "greet.h"
#include "sum.h"

int main(void) {
  greet("OrlixMake");
  printf("%d words in \"one two three\"\n", count_words("one two three"));
  printf("1 + 2 + ... + 10 = %ld\n", sum_to(10));
  return 0;
}
