// The parsed XML behind a ProjectFile, for the readers of the project file
// that need its elements (the loader and the checks).
#ifndef ORLIXMAKE_HOST_PROJECT_XML_H_
#define ORLIXMAKE_HOST_PROJECT_XML_H_

#include <cstddef>
#include <pugixml.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "orlixmake/abi.h"

namespace orlix {

struct ProjectXml {
  std::string text;  // the file as read, for the lines and columns of messages
  pugi::xml_document document;
  // The element each record of the document was laid out from.
  std::unordered_map<const ProjectNode*, pugi::xml_node> elements;

  // "line:column" of a byte offset into text; a look up in the lines' starts,
  // found once.
  std::string LineAndColumn(ptrdiff_t offset) const;
  // The offset of attribute in element's start tag, or the element's own
  // (for an element made after reading, that of what it was made from).
  ptrdiff_t OffsetOf(const pugi::xml_node& element, const pugi::xml_attribute& attribute) const;
  // Says that element, made after reading, was made from what stands at
  // offset.
  void SetOrigin(const pugi::xml_node& element, ptrdiff_t offset) {
    origins_[element.internal_object()] = offset;
  }

 private:
  std::unordered_map<const void*, ptrdiff_t> origins_;
  mutable std::vector<size_t> lineStarts_;
};

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_PROJECT_XML_H_
