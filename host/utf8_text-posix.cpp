#include "host/utf8_text.h"

namespace orlix {

bool SystemTextAsUtf8(const std::string& text, std::string* utf8) {
  // A name is bytes, in no encoding the system knows of: one that is no
  // UTF-8 has no letters to write in it.
  if (!IsUtf8(text)) return false;
  *utf8 = text;
  return true;
}

}  // namespace orlix
