#pragma once

#include <cstdint>
#include <string>

#include "http/HTTPField.h"
#include "http/HTTPHeaderLine.h"
#include "http/HTTPStream.h"

// A head: the first line and the header field block (left out for the HTTP/0.9 forms).
class HTTPHeaderClass {
 public:
  virtual HTTPHeaderLineClass* GetLine() = 0;
  virtual int ReadFields(HTTPInStreamClass* Stream);  // 0, 2 or -1
  virtual std::string GetFieldsText() const;
  virtual int WriteFields(HTTPOutStreamClass* Stream);  // 0 or -1
  virtual void Clear();
  virtual int Read(HTTPInStreamClass* Stream);  // 0, 2, 4 or -1
  virtual std::string GetText();
  virtual int Write(HTTPOutStreamClass* Stream);  // 0 or -1

  const HTTPHeaderLineClass* GetLine() const {
    return const_cast<HTTPHeaderClass*>(this)->GetLine();
  }

  HTTPHeaderFieldListClass Fields;

 protected:
  HTTPHeaderClass() = default;
  HTTPHeaderClass(const HTTPHeaderClass&) = default;
  HTTPHeaderClass& operator=(const HTTPHeaderClass&) = default;
  ~HTTPHeaderClass() = default;
};

class HTTPHeaderRequestClass : public HTTPHeaderClass {
 public:
  HTTPHeaderLineRequestClass* GetLine() override { return &Line; }
  const HTTPHeaderLineRequestClass* GetLine() const { return &Line; }

 private:
  HTTPHeaderLineRequestClass Line;
};

class HTTPHeaderResponceClass : public HTTPHeaderClass {
 public:
  HTTPHeaderLineResponceClass* GetLine() override { return &Line; }
  const HTTPHeaderLineResponceClass* GetLine() const { return &Line; }

 private:
  HTTPHeaderLineResponceClass Line;
};

// The "Content-length" of a head. Without the field: true and 0. With it: true and its value
// when every repeated value is the same unsigned number below 4294967295 (text after the digits
// is ignored); otherwise false and 0. Value may be null.
bool HTTPContentLength(const HTTPHeaderClass& Head, std::uint32_t* Value);
// True when the head's "Connection" equals "keep-alive" without regard to case.
bool HTTPHeaderIsKeepAlive(const HTTPHeaderClass& Head);
