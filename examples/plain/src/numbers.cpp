/*
 * Stores the squares in a vector, then sums them; n below 1 gives 0.
 */
#include "numbers.h"

#include <numeric>
#include <vector>

int squares_to(int n) {
  std::vector<int> squares;
  for (int i = 1; i <= n; ++i) squares.push_back(i * i);
  return std::accumulate(squares.begin(), squares.end(), 0);
}
