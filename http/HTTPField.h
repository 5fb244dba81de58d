#pragma once

#include <string>
#include <vector>

#include "http/HTTPLimits.h"
#include "http/HTTPStream.h"

// A name and a value.
class HTTPFieldClass {
 public:
  HTTPFieldClass() = default;
  HTTPFieldClass(const std::string& Name, const std::string& Value);
  virtual ~HTTPFieldClass() = default;
  virtual void Clear();

  std::string Name;
  std::string Value;
};

// A header field: written as "name: value".
class HTTPHeaderFieldClass : public HTTPFieldClass {
 public:
  using HTTPFieldClass::HTTPFieldClass;
  virtual std::string GetText() const;
};

// A query or form field: written as URL-encoded "name=value".
class HTTPQueryFieldClass : public HTTPFieldClass {
 public:
  using HTTPFieldClass::HTTPFieldClass;
  virtual std::string GetText() const;
};

// Handlers decide how names compare and how the values of repeated names are read back.
struct HTTPHeaderFieldListHandlerClass {
  static bool NameEqual(const std::string& A, const char* B);
  static constexpr const char* Separator = ",";  // repeated names joined
};

struct HTTPQueryFieldListHandlerClass {
  static bool NameEqual(const std::string& A, const char* B);
  static constexpr const char* Separator = nullptr;  // the first match wins
};

// An ordered list of fields; a name may occur any number of times.
template <class FieldT, class HandlerT>
class HTTPFieldListTplClass : public std::vector<FieldT> {
 public:
  virtual ~HTTPFieldListTplClass() = default;
  virtual void Clear() { this->clear(); }
  virtual bool IsEmpty() const { return this->empty(); }

  bool Has(const char* Name) const {
    if (Name == nullptr)
      return false;
    for (const FieldT& f : *this)
      if (HandlerT::NameEqual(f.Name, Name))
        return true;
    return false;
  }

  std::string Get(const char* Name) const {
    std::string result;
    if (Name == nullptr)
      return result;
    for (const FieldT& f : *this) {
      if (!HandlerT::NameEqual(f.Name, Name))
        continue;
      if (HandlerT::Separator == nullptr)
        return f.Value;
      if (result.empty()) {
        result = f.Value;
      } else {
        result += HandlerT::Separator;
        result += f.Value;
      }
    }
    return result;
  }

  void Remove(const char* Name) {
    if (Name == nullptr)
      return;
    std::erase_if(*this, [Name](const FieldT& f) { return HandlerT::NameEqual(f.Name, Name); });
  }
};

using HTTPHeaderFieldListClass =
    HTTPFieldListTplClass<HTTPHeaderFieldClass, HTTPHeaderFieldListHandlerClass>;
using HTTPQueryFieldListClass =
    HTTPFieldListTplClass<HTTPQueryFieldClass, HTTPQueryFieldListHandlerClass>;

// Header field list operations; names compare without regard to ASCII case.
bool HTTPHeaderFieldListHas(const HTTPHeaderFieldListClass& List, const char* Name);
std::string HTTPHeaderFieldListGet(const HTTPHeaderFieldListClass& List, const char* Name);
void HTTPHeaderFieldListRemove(HTTPHeaderFieldListClass& List, const char* Name);
void HTTPHeaderFieldListAdd(HTTPHeaderFieldListClass& List, const char* Name, const char* Value);
void HTTPHeaderFieldListSet(HTTPHeaderFieldListClass& List, const char* Name, const char* Value);
void HTTPHeaderFieldListSet(HTTPHeaderFieldListClass& List, const char* Name,
                            const std::string& Value);
// Reads a header field block up to its empty line: 0, 2 (malformed, or longer than a header
// line or MaxBytes allow) or -1 (the stream ended first).
int HTTPHeaderFieldListRead(HTTPHeaderFieldListClass& List, HTTPInStreamClass* Stream,
                            std::uint32_t MaxBytes = HTTPMaxHeadLength);
std::string HTTPHeaderFieldListGetText(const HTTPHeaderFieldListClass& List);
int HTTPHeaderFieldListWrite(const HTTPHeaderFieldListClass& List, HTTPOutStreamClass* Stream);

// Query and form field list operations.
std::string HTTPQueryFieldListGet(const HTTPQueryFieldListClass& List, const char* Name);
// Reads URL-encoded "name=value&..." pairs: 0, 201, 202, 203 or -1. A bad escape throws
// std::string "URLDecode:String operation fail".
int ParseQueryFields(HTTPQueryFieldListClass& List, HTTPInStreamClass* Stream);
// The same for a whole form held in Text, with the same results, the same exception and the
// same fields (on a failure, those before it). Every name and value is decoded where it lies, so
// the form takes no second copy of itself, and its largest value keeps Text's memory.
int ParseQueryFieldsText(HTTPQueryFieldListClass& List, std::string Text);
