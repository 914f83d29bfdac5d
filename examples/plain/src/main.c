/*
 * Prints the sum of squares up to three, 14, and twice four, 8.
 */
#include <stdio.h>

#include "numbers.h"
#include "words.h"

int main(void) {
  printf("%s squared and summed: %d\n", word_for(3), squares_to(3));
  printf("twice %s: %ld\n", word_for(4), twice(4));
  return 0;
}
