/*
 * Prints the version and the pair count of a two-line sample, 2.
 */
#include <stdio.h>

#include "yamlish.h"

int main(void) {
  printf("yamlish %s: %d pairs\n", yamlish_version(),
         yamlish_count_pairs("name: yamlish\nkind: example\n"));
  return 0;
}
