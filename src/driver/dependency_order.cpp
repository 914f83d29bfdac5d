/*
 * Orders nodes by a depth-first walk over an explicit stack, placing each after what it waits for,
 * or hands back the first cycle met.
 */
#include "driver/dependency_order.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace orlix {

std::vector<size_t> DependencyOrder(size_t count, const DependsOn& dependsOn,
                                    const std::vector<size_t>& roots, std::vector<size_t>* order) {
  enum : uint8_t { kNew, kOnPath, kPlaced };
  // A node moves from kNew to kOnPath to kPlaced and never back, so one that several others wait
  // for is appended once.
  std::vector<uint8_t> state(count, kNew);
  // The nodes on the path from the root, each with the next of what it
  // waits for to visit.
  std::vector<std::pair<size_t, size_t>> path;
  for (size_t root : roots) {
    if (state[root] != kNew) continue;
    state[root] = kOnPath;
    path.emplace_back(root, 0);
    while (!path.empty()) {
      const size_t node = path.back().first;
      const std::vector<size_t>& waits = dependsOn(node);
      // Everything this node waits for is placed by now; a node that waits for nothing gets here
      // at once.
      if (path.back().second == waits.size()) {
        state[node] = kPlaced;
        order->push_back(node);
        path.pop_back();
        continue;
      }
      const size_t next = waits[path.back().second++];
      // If 0 waits for 1 and 1 for 0, the path from root 0 is 0, 1 and the result is 0, 1, 0.
      if (state[next] == kOnPath) {
        auto from =
            std::find_if(path.begin(), path.end(),
                         [next](const std::pair<size_t, size_t>& p) { return p.first == next; });
        std::vector<size_t> cycle;
        for (; from != path.end(); ++from) cycle.push_back(from->first);
        cycle.push_back(next);
        return cycle;
      }
      if (state[next] == kNew) {
        state[next] = kOnPath;
        path.emplace_back(next, 0);
      }
    }
  }
  return {};
}

std::vector<size_t> AllNodes(size_t count) {
  std::vector<size_t> all(count);
  for (size_t i = 0; i < count; ++i) all[i] = i;
  return all;
}

}  // namespace orlix
