// Read-only access to the host's project document.
#ifndef ORLIXMAKE_BOUNDARY_PROJECT_NODE_H_
#define ORLIXMAKE_BOUNDARY_PROJECT_NODE_H_

#include <cstdint>

#include "orlixmake/abi.h"

namespace orlix {

// The element's name, or "" when its name has no buffer.
const char* Name(const ProjectNode* node);

const ProjectNode* FirstChild(const ProjectNode* node);
const ProjectNode* NextSibling(const ProjectNode* node);

// The first child, or the first later sibling, whose name equals name byte for
// byte. A name without a buffer never matches. Null when there is none.
const ProjectNode* FirstChild(const ProjectNode* node, const char* name);
const ProjectNode* NextSibling(const ProjectNode* node, const char* name);

// The value of the first attribute named exactly name: null when there is
// none, "" when its value has no buffer.
const char* Attribute(const ProjectNode* node, const char* name);

// Attribute(node, name); when out is given, it receives the value read as
// atoi reads it (leading white space, an optional sign, digits up to the first
// non-digit), clamped to the 32-bit range, or 0 when the attribute is absent.
const char* AttributeInt(const ProjectNode* node, const char* name, int32_t* out);

// The element name compared exactly, or ASCII letters in any case.
bool NameIs(const ProjectNode* node, const char* name);
bool NameIsAnyCase(const ProjectNode* node, const char* name);

// ASCII comparison without regard to letter case, as _stricmp in the C locale.
bool EqualsIgnoreCase(const char* a, const char* b);

}  // namespace orlix

#endif  // ORLIXMAKE_BOUNDARY_PROJECT_NODE_H_
