// What one source's compile may read: its directives followed in the order
// the compiler reads them, with its macros, so that an include under a
// branch known not to be taken is neither followed nor reported. A
// condition that is not known takes every branch, and whatever a branch
// that may not be taken defines is not known after it, so the files found
// are never fewer than the compiler reads.
#ifndef ORLIXMAKE_DEPEND_SOURCE_SCAN_H_
#define ORLIXMAKE_DEPEND_SOURCE_SCAN_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "depend/include_graph.h"

namespace orlix {

struct DependencyMessage;

struct ScanResult {
  // The files the compile may open, the source first, each once, in the
  // order they are first reached (those that could not be read too).
  std::vector<uint32_t> files;
  // The resolutions the compile relies on, each once: its includes, its
  // forced includes, its __has_include.
  std::vector<const IncludeGraph::Resolution*> resolutions;
  // The headers that a __has_include found, whose presence it relies on.
  std::vector<uint32_t> probed;
};

// How many directives one scan follows before it takes every condition as
// not known and every file once: a bound on hostile include structures.
constexpr size_t kScanBudget = size_t{1} << 20;

// Scans the source at sourcePath along graph. report receives what cannot
// be followed: files that cannot be read, includes through macros that
// name no header. Stops early when the graph's snapshot is aborted.
void ScanSource(IncludeGraph& graph, const std::string& sourcePath,
                const std::function<void(const DependencyMessage&)>& report, ScanResult* result,
                size_t budget = kScanBudget);

}  // namespace orlix

#endif  // ORLIXMAKE_DEPEND_SOURCE_SCAN_H_
