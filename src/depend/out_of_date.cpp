#include "depend/out_of_date.h"

#include <string>

#include "boundary/project_node.h"
#include "depend/include_tree.h"
#include "platform/os.h"

namespace orlix {

int32_t IsOutOfDate(const char* configuration, const ProjectNode* node) {
  if (configuration == nullptr || node == nullptr) return 0;
  if (!NameIsAnyCase(node, "File")) return NameIsAnyCase(node, "OrlixProject") ? 1 : 0;

  int32_t type = 0;
  AttributeInt(node, "FileType", &type);
  if (type < 1 || type > 3) return 0;

  const char* output = Attribute(node, "Output");
  std::string objectPath =
      os::NativePath(std::string(configuration) + "\\" + (output ? output : ""));
  // A missing object is compiled without reading anything.
  if (!os::Exists(objectPath)) return 1;
  os::FileTime objectTime;
  // An object that exists but gives no time to compare with is compiled too.
  if (!os::ReadFileTime(objectPath, &objectTime)) return 1;

  const char* source = Attribute(node, "RelativePath");
  CIncludeTree tree(os::NativePath(source ? source : ""));
  tree.ScanFile(tree.Root());
  return tree.IsNewerThan(tree.Root(), objectTime);
}

}  // namespace orlix
