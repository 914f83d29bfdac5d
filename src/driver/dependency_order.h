// The order in which things that wait for each other can be taken: the
// projects of a workspace, their links, the steps that make files.
#ifndef ORLIXMAKE_DRIVER_DEPENDENCY_ORDER_H_
#define ORLIXMAKE_DRIVER_DEPENDENCY_ORDER_H_

#include <cstddef>
#include <functional>
#include <vector>

namespace orlix {

// What node waits for: indices below the number of nodes.
using DependsOn = std::function<const std::vector<size_t>&(size_t node)>;

// Visits, depth first from each of roots in turn, every node that it waits
// for, and appends each node reached to *order once every node it waits
// for is there. Returns the nodes of the first cycle met, the first of them
// again at the end (*order is then incomplete); empty when there is none.
// The walk keeps its own stack, so a chain as long as the list costs no
// recursion.
std::vector<size_t> DependencyOrder(size_t count, const DependsOn& dependsOn,
                                    const std::vector<size_t>& roots, std::vector<size_t>* order);

// Every node, as roots in their own order.
std::vector<size_t> AllNodes(size_t count);

}  // namespace orlix

#endif  // ORLIXMAKE_DRIVER_DEPENDENCY_ORDER_H_
