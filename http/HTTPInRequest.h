#pragma once

#include <cstdint>

#include "http/HTTPField.h"
#include "http/HTTPHeader.h"
#include "http/HTTPStream.h"

// An incoming request over a source stream it does not own.
class HTTPInRequestClass {
 public:
  explicit HTTPInRequestClass(HTTPInStreamClass* Source);
  HTTPInRequestClass(const HTTPInRequestClass&) = delete;
  HTTPInRequestClass& operator=(const HTTPInRequestClass&) = delete;

  virtual bool ParsesFormFields() const { return true; }
  virtual ~HTTPInRequestClass();
  // Detaches the body, clears the head and drops the source; the form fields stay.
  virtual void Clear();
  // Reads the head and sets up the body: 0; 101 no source; 102 a bad "Content-length" (not a
  // number, signed, conflicting or above HTTPMaxRequestBodyLength); 2, 4, -1 from the head;
  // 201, 202, 203, -1 from a URL-encoded form body. A bad escape in the form throws
  // std::string "URLDecode:String operation fail".
  virtual int ReadHead();
  virtual HTTPInStreamWrapByStreamClass* GetBody() { return &Body; }
  virtual bool HasBody() const { return Body.HasSource(); }
  virtual bool IsComplete() const { return true; }
  virtual std::uint32_t GetContentLength() const { return Body.GetLimit(); }

  HTTPHeaderRequestClass& GetHead() { return Head; }
  const HTTPHeaderRequestClass& GetHead() const { return Head; }
  HTTPQueryFieldListClass& GetFormFields() { return FormFields; }
  const HTTPQueryFieldListClass& GetFormFields() const { return FormFields; }
  HTTPInStreamClass* GetSource() const { return Source; }

 private:
  HTTPHeaderRequestClass Head;
  HTTPInStreamWrapByStreamClass Body;
  HTTPQueryFieldListClass FormFields;
  HTTPInStreamClass* Source;
};
