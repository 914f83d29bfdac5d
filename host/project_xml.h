// The parsed XML behind a ProjectFile, for the readers of the project file
// that need its elements (the loader and the checks).
#ifndef ORLIXMAKE_HOST_PROJECT_XML_H_
#define ORLIXMAKE_HOST_PROJECT_XML_H_

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/project_check.h"
#include "host/xml.h"
#include "orlixmake/abi.h"

namespace orlix {

struct ProjectXml {
  std::string text;  // the file as read, for the lines and columns of messages
  XmlDocument document;
  // The element each record of the document was laid out from.
  std::unordered_map<const ProjectNode*, XmlNode> elements;

  // "line:column" of a byte offset into text; a look up in the lines' starts,
  // found once.
  std::string LineAndColumn(ptrdiff_t offset) const;
  // The offset of attribute in element's start tag, or the element's own.
  ptrdiff_t OffsetOf(const XmlNode& element, const XmlAttribute& attribute) const;
  // The <Configuration> whose Name is name in any letter case, as the
  // library finds it; empty when there is none.
  XmlNode Configuration(const std::string& name) const;

 private:
  mutable std::vector<size_t> lineStarts_;
};

// Whether an attribute's name is XML's own (a namespace declared,
// xml:lang): no name of any element to check.
bool IsXmlsOwnName(const std::string& name);

// What orlixmake says of a file that is not there, on every system.
extern const char kNoSuchFile[];

// Reads the whole file at path, what it is named in messages ("project
// file"), into xml, and how it was read into read. False, with error naming
// the file (and the line and column where there is one), when it is no
// regular file, cannot be read, is no XML or its root element is not
// rootName in any letter case.
bool ReadXmlFile(const std::string& path, const std::string& what, const char* rootName,
                 ProjectXml* xml, ProjectFileRead* read, std::string* error);

// A problem of project, at attribute in element (at element, when
// attribute is empty).
Problem ProblemAt(const ProjectFile& project, const XmlNode& element, const XmlAttribute& attribute,
                  const std::string& message, bool error = true);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_PROJECT_XML_H_
