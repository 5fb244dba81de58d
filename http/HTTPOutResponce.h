#pragma once

#include <cstdint>

#include "http/HTTPHeader.h"
#include "http/HTTPStream.h"

// An outgoing response over a sink stream it does not own. The head is written once; the body
// stream counts the bytes written after it.
class HTTPOutResponceClass {
 public:
  explicit HTTPOutResponceClass(HTTPOutStreamClass* Sink);
  HTTPOutResponceClass(const HTTPOutResponceClass&) = delete;
  HTTPOutResponceClass& operator=(const HTTPOutResponceClass&) = delete;

  virtual ~HTTPOutResponceClass();
  virtual void Clear();
  // 0; 202 sent already; 201 no sink; -1 the sink did not take the whole head.
  virtual int SendHead();
  virtual HTTPOutStreamWrapByStreamClass* GetBody() { return &Body; }
  virtual void SetContentLength(std::int32_t Count);
  virtual void SetSimple();
  virtual std::uint32_t GetContentLength() const;
  virtual bool IsComplete() const;
  virtual bool IsHeadSent() const { return HeadSent; }

  HTTPHeaderResponceClass& GetHead() { return Head; }
  const HTTPHeaderResponceClass& GetHead() const { return Head; }
  HTTPOutStreamClass* GetSink() const { return Sink; }

 private:
  HTTPHeaderResponceClass Head;
  HTTPOutStreamWrapByStreamClass Body;
  HTTPOutStreamClass* Sink;
  bool HeadSent = false;
};
