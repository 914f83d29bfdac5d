/*
 * Looks digits up in a table of static strings, which callers must not free.
 */
#include "words.h"

const char* word_for(int n) {
  static const char* const names[] = {"zero", "one", "two",   "three", "four",
                                      "five", "six", "seven", "eight", "nine"};
  /* A negative n gives "many" too. */
  return n >= 0 && n < 10 ? names[n] : "many";
}
