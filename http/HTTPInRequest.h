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

  // Whether ReadHead parses a url-encoded form body at once; a server that decides per path
  // answers false and calls ReadFormFields where a form is wanted.
  virtual bool ParsesFormFields() const { return true; }
  virtual ~HTTPInRequestClass();
  // Detaches the body, clears the head and drops the source; the form fields stay.
  virtual void Clear();
  // Reads the head and sets up the body: 0; 101 no source; 102 a bad "Content-length" (not a
  // number, signed, conflicting or above HTTPMaxRequestBodyLength); 2, 4, -1 from the head;
  // 201, 202, 203, -1 from a URL-encoded form body. A bad escape in the form throws
  // std::string "URLDecode:String operation fail".
  virtual int ReadHead();
  // Parses the body of a url-encoded POST into the form fields (nothing for other requests):
  // 0; 102 when the body is longer than HTTPMaxFormBodyLength (nothing of it is read); -1 when
  // the body ends before its "Content-length"; 201, 202, 203, -1 from the form. A bad escape
  // throws as ReadHead does. A second call gives the first call's result again: the body is
  // read once.
  virtual int ReadFormFields();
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
  // A form longer than its first block, read into a mapping of its own.
  int ReadLargeForm(std::uint32_t Length);

  HTTPHeaderRequestClass Head;
  HTTPInStreamWrapByStreamClass Body;
  HTTPQueryFieldListClass FormFields;
  HTTPInStreamClass* Source;
  bool FormRead = false;
  int FormResult = 0;
};
