/*
 * Walks the host's tree of ProjectNode records and reads names and attributes from it without
 * copying, so returned text lasts only as long as the host's buffers. Named lookups compare
 * exactly through NameMatches; EqualsIgnoreCase serves callers that ignore letter case.
 */
#include "boundary/project_node.h"

#include <cstdlib>
#include <cstring>

#include "boundary/host_string.h"

namespace orlix {

namespace {

bool NameMatches(const HostString& field, const char* name) {
  // The record's length is not consulted, so strcmp relies on a NUL in the host's buffer.
  return field.allocated != 0 && field.text != nullptr && std::strcmp(field.text, name) == 0;
}

const ProjectNode* FirstNamed(const ProjectNode* node, const char* name) {
  for (; node != nullptr; node = node->nextSibling) {
    if (NameMatches(node->name, name)) return node;
  }
  return nullptr;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

const char* Name(const ProjectNode* node) { return ReadText(node->name); }

const ProjectNode* FirstChild(const ProjectNode* node) { return node->firstChild; }

const ProjectNode* NextSibling(const ProjectNode* node) { return node->nextSibling; }

const ProjectNode* FirstChild(const ProjectNode* node, const char* name) {
  return FirstNamed(node->firstChild, name);
}

const ProjectNode* NextSibling(const ProjectNode* node, const char* name) {
  return FirstNamed(node->nextSibling, name);
}

const char* Attribute(const ProjectNode* node, const char* name) {
  const AttributeRecord* sentinel = &node->attributes;
  // The list is a ring whose head sits inside the node, so reaching that head again ends the walk;
  // a null link ends it too.
  for (const AttributeRecord* a = sentinel->next; a != nullptr && a != sentinel; a = a->next) {
    if (NameMatches(a->name, name)) return ReadText(a->value);
  }
  return nullptr;
}

const char* AttributeInt(const ProjectNode* node, const char* name, int32_t* out) {
  const char* value = Attribute(node, name);
  if (out != nullptr) {
    // strtoll saturates instead of wrapping, so the clamps below catch oversized input:
    // "3000000000" gives 2147483647.
    long long number = value ? std::strtoll(value, nullptr, 10) : 0;
    if (number > INT32_MAX) number = INT32_MAX;
    if (number < INT32_MIN) number = INT32_MIN;
    *out = static_cast<int32_t>(number);
  }
  return value;
}

bool NameIs(const ProjectNode* node, const char* name) {
  return std::strcmp(Name(node), name) == 0;
}

bool NameIsAnyCase(const ProjectNode* node, const char* name) {
  return EqualsIgnoreCase(Name(node), name);
}

bool EqualsIgnoreCase(const char* a, const char* b) {
  for (; *a != '\0' && AsciiLower(*a) == AsciiLower(*b); ++a, ++b) {
  }
  // Equal only if both strings ended together: "File" against "files" stops at NUL versus 's' and
  // fails.
  return AsciiLower(*a) == AsciiLower(*b);
}

}  // namespace orlix
