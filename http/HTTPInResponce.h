#pragma once

#include <cstdint>

#include "http/HTTPHeader.h"
#include "http/HTTPStream.h"

// A response head read back from a source stream, with its body (HTTP/0.9 responses included).
class HTTPInResponceClass {
 public:
  explicit HTTPInResponceClass(HTTPInStreamClass* Source);
  HTTPInResponceClass(const HTTPInResponceClass&) = delete;
  HTTPInResponceClass& operator=(const HTTPInResponceClass&) = delete;

  virtual ~HTTPInResponceClass();
  virtual void Clear();
  virtual int ReadHead();  // 0; 101 no source; 2, 4, -1 from the head
  virtual HTTPInStreamWrapByStreamJoinClass* GetBody() { return &Join; }
  virtual bool HasBody() const { return Join.HasStreams(); }
  virtual bool HasContentLength() const { return Bounded.HasSource(); }
  virtual std::uint32_t GetContentLength() const;

  HTTPHeaderResponceClass& GetHead() { return Head; }
  const HTTPHeaderResponceClass& GetHead() const { return Head; }

 private:
  HTTPHeaderResponceClass Head;
  HTTPInStreamWrapByStreamJoinClass Join;
  HTTPInStreamWrapByDataClass RawData;
  HTTPInStreamWrapByStreamClass Bounded;
  HTTPInStreamClass* Source;
};
