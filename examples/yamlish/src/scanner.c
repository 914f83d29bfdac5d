#include "yamlish.h"

/* A hook kept for symmetry with the parser's: it reads none of its
   parameters. */
static int yamlish_at_line(const char* line, int number) { return 1; }

int yamlish_count_pairs(const char* text) {
  int pairs = 0, colon = 0;
  for (; *text != '\0'; ++text) {
    if (*text == ':') colon = 1;
    if (*text == '\n') {
      pairs += colon && yamlish_at_line(text, pairs);
      colon = 0;
    }
  }
  return pairs + colon;
}
