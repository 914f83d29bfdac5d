/*
 * Counts words by stream extraction: runs of blanks separate once, empty text gives 0.
 */
#include "counter.h"

#include <sstream>
#include <string>

int count_words(const char* text) {
  std::istringstream words(text);
  std::string word;
  int count = 0;
  while (words >> word) ++count;
  return count;
}
