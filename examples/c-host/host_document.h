/*
 * What a host in plain C needs beside the library's own header: the library
 * loaded by path, a directory made, and the project document laid out by
 * hand, every record the host's own. For hosts of one source file each.
 */
#ifndef ORLIXMAKE_EXAMPLES_C_HOST_HOST_DOCUMENT_H_
#define ORLIXMAKE_EXAMPLES_C_HOST_HOST_DOCUMENT_H_

#include <string.h>

#include "orlixmake/abi.h"

#ifdef _WIN32
#include <windows.h>
static inline void* LoadLibraryFile(const char* path) { return (void*)LoadLibraryA(path); }
static inline void* Symbol(void* library, const char* name) {
  return (void*)GetProcAddress((HMODULE)library, name);
}
static inline void MakeDirectory(const char* path) { CreateDirectoryA(path, NULL); }
#else
#include <dlfcn.h>
#include <sys/stat.h>
static inline void* LoadLibraryFile(const char* path) {
  return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}
static inline void* Symbol(void* library, const char* name) { return dlsym(library, name); }
static inline void MakeDirectory(const char* path) { mkdir(path, 0777); }
#endif

/* The document: every record is the host's, and stays valid while the
 * library may read it. */
static ProjectNode nodes[32];
static AttributeRecord attributes[64];
static int nodeCount, attributeCount;

/* A HostString over text: text's buffer is the host's and outlives it. */
static inline HostString Text(const char* text) {
  HostString s;
  s.text = (char*)text;
  s.allocated = (uint32_t)strlen(text) + 1;
  s.length = (uint32_t)strlen(text);
  return s;
}

/* A new element, the last child of parent (none for the root). An element
 * without attributes has a ring of its sentinel alone: it points at itself. */
static inline ProjectNode* Element(ProjectNode* parent, const char* name) {
  ProjectNode* node = &nodes[nodeCount++];
  ProjectNode** link;
  memset(node, 0, sizeof *node);
  node->name = Text(name);
  node->attributes.next = &node->attributes;
  if (parent != NULL) {
    for (link = &parent->firstChild; *link != NULL; link = &(*link)->nextSibling) {
    }
    *link = node;
  }
  return node;
}

/* A new attribute at the end of node's ring. */
static inline void Attribute(ProjectNode* node, const char* name, const char* value) {
  AttributeRecord* a = &attributes[attributeCount++];
  AttributeRecord* last = &node->attributes;
  memset(a, 0, sizeof *a);
  a->name = Text(name);
  a->value = Text(value);
  while (last->next != &node->attributes) last = last->next;
  a->next = &node->attributes;
  last->next = a;
}

/* Setup of record with tool as every tool (compiler, assembler, linker),
 * projectDir as ProjectDir, "." as ExtraDir and ToolDir, and root as the
 * document: what Setup answers. */
static inline int32_t SetUpWithOneTool(MakeInterface* record, const char* tool,
                                       const char* projectDir, const char* name,
                                       ProjectNode* root) {
  MakeSettings settings;
  memset(&settings, 0, sizeof settings);
  settings.compilerPath = settings.altCompilerPath = Text(tool);
  settings.assemblerPath = settings.linkerPath = Text(tool);
  settings.projectDir = Text(projectDir);
  settings.extraDir = settings.toolDir = Text(".");
  settings.interfaceName = Text(name);
  settings.projectRoot = root;
  return record->setup(&settings);
}

#endif /* ORLIXMAKE_EXAMPLES_C_HOST_HOST_DOCUMENT_H_ */
