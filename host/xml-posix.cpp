// The project's XML read by pugixml, and copied into orlixmake's own tree.
#include <pugixml.hpp>
#include <utility>
#include <vector>

#include "host/xml.h"

namespace orlix {

bool ReadXml(const std::string& text, XmlDocument* document, XmlError* error) {
  pugi::xml_document parsed;
  const pugi::xml_parse_result result = parsed.load_buffer(text.data(), text.size());
  if (!result) {
    error->offset = result.offset;
    error->message = result.description();
    return false;
  }
  // A stack of its own instead of recursion, so that deep nesting cannot exhaust the call stack.
  // The null parent makes the first element the root.
  std::vector<std::pair<pugi::xml_node, xml_detail::Element*>> pending{
      {parsed.document_element(), nullptr}};
  while (!pending.empty()) {
    auto [from, parent] = pending.back();
    pending.pop_back();
    xml_detail::Element* e = document->AddElement(parent, from.name(), from.offset_debug());
    for (const pugi::xml_attribute& a : from.attributes())
      document->AddAttribute(e, a.name(), a.value());
    // Pushed from last to first, so that they are popped, and added to their parent, in document
    // order. Nodes that are no elements, such as text, are left out.
    for (pugi::xml_node c = from.last_child(); c; c = c.previous_sibling()) {
      if (c.type() == pugi::node_element) pending.emplace_back(c, e);
    }
  }
  return true;
}

}  // namespace orlix
