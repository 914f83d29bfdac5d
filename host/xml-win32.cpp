// The project's XML read by XmlLite, the reader every Windows has, loaded
// from the system's own directory when it is first needed (mingw-w64 ships
// its header, not its import library), and copied into orlixmake's tree.
#include <objidl.h>
#include <shlwapi.h>
#include <windows.h>
#include <xmllite.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/windows_text.h"
#include "host/xml.h"

namespace orlix {

namespace {

using CreateXmlReaderFn = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

CreateXmlReaderFn LoadXmlLite() {
  static const CreateXmlReaderFn create = [] {
    HMODULE xmllite = LoadLibraryExW(L"xmllite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return xmllite == nullptr ? nullptr
                              : reinterpret_cast<CreateXmlReaderFn>(reinterpret_cast<void*>(
                                    GetProcAddress(xmllite, "CreateXmlReader")));
  }();
  return create;
}

template <typename T>
struct Released {
  T* p = nullptr;
  ~Released() {
    if (p != nullptr) p->Release();
  }
};

// What the Linux host's reader says of the same mistakes, so that both
// hosts say one thing.
const char* MessageOf(HRESULT result, bool anyElement) {
  switch (static_cast<unsigned long>(result)) {
    case MX_E_INPUTEND:
    case WC_E_ELEMENTMATCH:
      return anyElement ? "Start-end tags mismatch" : "No document element found";
    case WC_E_ROOTELEMENT:
    case WC_E_SYNTAX:
      return anyElement ? "Error parsing PCDATA section" : "No document element found";
    case WC_E_COMMENT:
      return "Error parsing comment";
    case WC_E_CDSECT:
    case WC_E_CDSECTEND:
      return "Error parsing CDATA section";
    case WC_E_DTDPROHIBITED:
    case WC_E_DECLDOCTYPE:
      return "Error parsing document type declaration";
    case WC_E_PI:
    case WC_E_XMLDECL:
    case WC_E_QUESTIONMARK:
      return "Error parsing document declaration/processing instruction";
    case WC_E_EQUAL:
    case WC_E_QUOTE:
    case WC_E_UNIQUEATTRIBUTE:
      return "Error parsing element attribute";
    default:
      return "Error parsing start element tag";
  }
}

// The reader's places in the text, in bytes. It counts lines from 1 and
// characters (UTF-16 units) from 1 within a line.
class Places {
 public:
  explicit Places(const std::string& text) : text_(text) {
    starts_.push_back(0);
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') starts_.push_back(i + 1);
    }
  }

  ptrdiff_t Offset(UINT line, UINT position) const {
    if (line == 0 || line > starts_.size()) return static_cast<ptrdiff_t>(text_.size());
    size_t at = starts_[line - 1];
    for (UINT unit = 1; unit < position && at < text_.size() && text_[at] != '\n'; ++at) {
      const unsigned char c = static_cast<unsigned char>(text_[at]);
      if ((c & 0xc0) == 0x80) continue;  // within a character
      unit += c >= 0xf0 ? 2 : 1;         // beyond the basic plane: a pair
    }
    return static_cast<ptrdiff_t>(at);
  }

  // Where the name of the element named name, whose start tag the reader
  // is at (on its "<" or its name, as readers differ), stands: the next
  // "<name" from there, and never before the element before it.
  ptrdiff_t NameOffset(UINT line, UINT position, const std::string& name, ptrdiff_t after) {
    const size_t from = static_cast<size_t>(std::max<ptrdiff_t>(Offset(line, position) - 1, after));
    const size_t found = text_.find("<" + name, from);
    last_ = found == std::string::npos ? Offset(line, position) : static_cast<ptrdiff_t>(found + 1);
    return last_;
  }
  ptrdiff_t last() const { return last_; }

 private:
  const std::string& text_;
  std::vector<size_t> starts_;
  ptrdiff_t last_ = 0;
};

class Reader {
 public:
  Reader(const std::string& text, XmlDocument* document, XmlError* error)
      : text_(text), places_(text), document_(document), error_(error) {}

  bool Read(IXmlReader* reader) {
    XmlNodeType type;
    HRESULT result;
    // Wine's reader, at the end of a text with an element still open, gives
    // blanks at the same place without end: that is the end. (It may tell
    // two blanks in a row at one place, so only a run of them counts.)
    UINT lastLine = 0, lastPosition = 0, repeats = 0;
    while ((result = reader->Read(&type)) == S_OK && type != XmlNodeType_None) {
      UINT line = 0, position = 0;
      reader->GetLineNumber(&line);
      reader->GetLinePosition(&position);
      const bool again =
          type == XmlNodeType_Whitespace && line == lastLine && position == lastPosition;
      repeats = again ? repeats + 1 : 0;
      if (repeats > 64) break;
      lastLine = line;
      lastPosition = position;
      if (type == XmlNodeType_Element) {
        if (!Element(reader)) return false;
      } else if (type == XmlNodeType_EndElement && !open_.empty()) {
        open_.pop_back();
      }
    }
    if (result == S_OK || (SUCCEEDED(result) && !open_.empty()))
      result = static_cast<HRESULT>(MX_E_INPUTEND);
    if (SUCCEEDED(result) && root_) return true;
    UINT line = 0, position = 0;
    reader->GetLineNumber(&line);
    reader->GetLinePosition(&position);
    const HRESULT inputEnd = static_cast<HRESULT>(MX_E_INPUTEND);
    const bool atEnd = result == inputEnd || !root_;
    // An element left open is told at the text's last character, no
    // element at all past its end, as pugixml tells them.
    const ptrdiff_t end = static_cast<ptrdiff_t>(text_.size()) - (root_ && !text_.empty() ? 1 : 0);
    error_->offset = atEnd ? end : places_.Offset(line, position);
    error_->message = MessageOf(FAILED(result) ? result : inputEnd, root_);
    const ptrdiff_t mismatch = MismatchedEndTag();
    if (mismatch >= 0) {
      error_->offset = mismatch;
      error_->message = "Start-end tags mismatch";
    }
    return false;
  }

 private:
  bool Element(IXmlReader* reader) {
    std::string name;
    if (!Name(reader, &name)) return false;
    UINT line = 0, position = 0;
    reader->GetLineNumber(&line);
    reader->GetLinePosition(&position);
    const bool empty = reader->IsEmptyElement();
    xml_detail::Element* e =
        document_->AddElement(open_.empty() ? nullptr : open_.back(), name,
                              places_.NameOffset(line, position, name, places_.last()));
    root_ = true;
    lastName_ = name;
    for (HRESULT a = reader->MoveToFirstAttribute(); a == S_OK; a = reader->MoveToNextAttribute()) {
      std::string attribute, value;
      const WCHAR* text = nullptr;
      UINT length = 0;
      if (!Name(reader, &attribute) || FAILED(reader->GetValue(&text, &length)) ||
          !Ansi(text, length, &value))
        return false;
      document_->AddAttribute(e, attribute, value);
    }
    reader->MoveToElement();
    if (!empty) open_.push_back(e);
    return true;
  }

  // Where the name of the first end tag after the last start tag stands
  // that ends another element than the one still open (the last element's
  // own end tag aside): readers tell that mistake at different places, some
  // only at the end of the text. -1 when there is none.
  ptrdiff_t MismatchedEndTag() const {
    std::vector<const std::string*> open;
    for (const xml_detail::Element* e : open_) open.push_back(&e->name);
    bool ownEnd = !lastName_.empty() && (open_.empty() || open_.back()->name != lastName_);
    for (size_t end = text_.find("</", static_cast<size_t>(places_.last()));
         end != std::string::npos; end = text_.find("</", end + 2)) {
      const size_t nameEnd = std::min(text_.find_first_of(" \t\r\n>", end + 2), text_.size());
      const std::string name = text_.substr(end + 2, nameEnd - end - 2);
      if (ownEnd && name == lastName_) {
        ownEnd = false;
      } else if (!open.empty() && name == *open.back()) {
        open.pop_back();
      } else {
        return static_cast<ptrdiff_t>(end + 2);
      }
    }
    return -1;
  }

  bool Name(IXmlReader* reader, std::string* name) {
    const WCHAR* text = nullptr;
    UINT length = 0;
    if (FAILED(reader->GetQualifiedName(&text, &length)))
      return Fail("Error parsing start element tag");
    return Ansi(text, length, name);
  }

  // text as the library and the tools read names: in the ANSI code page.
  bool Ansi(const WCHAR* text, UINT length, std::string* ansi) {
    if (ToAnsi(text, length, ansi)) return true;
    return Fail("a name or value that the ANSI code page (" + std::to_string(GetACP()) +
                ") cannot write, in which the library and the tools read every name");
  }

  bool Fail(const std::string& message) {
    error_->offset = places_.last();
    error_->message = message;
    return false;
  }

  const std::string& text_;
  Places places_;
  XmlDocument* document_;
  XmlError* error_;
  std::vector<xml_detail::Element*> open_;  // the elements whose end is still to come
  bool root_ = false;
  std::string lastName_;  // of the last element begun
};

}  // namespace

bool ReadXml(const std::string& text, XmlDocument* document, XmlError* error) {
  const CreateXmlReaderFn create = LoadXmlLite();
  Released<IXmlReader> reader;
  if (create == nullptr ||
      FAILED(create(__uuidof(IXmlReader), reinterpret_cast<void**>(&reader.p), nullptr))) {
    error->offset = 0;
    error->message = "the system's XML reader (xmllite.dll) cannot be loaded";
    return false;
  }
  Released<IStream> stream;
  stream.p =
      SHCreateMemStream(reinterpret_cast<const BYTE*>(text.data()), static_cast<UINT>(text.size()));
  if (stream.p == nullptr || FAILED(reader.p->SetInput(stream.p))) {
    error->offset = 0;
    error->message = "Could not allocate memory";
    return false;
  }
  // A document type's declarations could make an entity of any size.
  reader.p->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
  return Reader(text, document, error).Read(reader.p);
}

}  // namespace orlix
