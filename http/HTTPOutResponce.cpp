/*
 * Holds an outgoing response whose head callers fill in, then write once with SendHead; only after
 * that write succeeds does the body wrapper forward to the same sink and count what it takes.
 * Content length is left alone for simple status lines, which carry no header fields.
 */
#include "http/HTTPOutResponce.h"

#include "http/HTTPText.h"

HTTPOutResponceClass::HTTPOutResponceClass(HTTPOutStreamClass* Sink) : Sink(Sink) {}

HTTPOutResponceClass::~HTTPOutResponceClass() = default;

void HTTPOutResponceClass::Clear() {
  Body.Reset();
  Head.Clear();
  // With the sink cleared, SendHead returns 201 until a sink is given again.
  Sink = nullptr;
  HeadSent = false;
}

int HTTPOutResponceClass::SendHead() {
  if (HeadSent)
    return 202;
  if (Sink == nullptr)
    return 201;
  const int result = Head.Write(Sink);
  // HeadSent is set even when the write fails, so a retry returns 202; the body is attached only
  // on success, so body writes after a failed head take nothing.
  HeadSent = true;
  if (result == 0)
    Body.Set(Sink);
  return result;
}

void HTTPOutResponceClass::SetContentLength(std::int32_t Count) {
  if (Head.GetLine()->IsSimple())
    return;
  // An existing "Content-length" field is replaced with the new count.
  HTTPHeaderFieldListSet(Head.Fields, "Content-length", HTTPIntToStr(Count));
}

void HTTPOutResponceClass::SetSimple() {
  Head.GetLine()->SetSimple();
}

std::uint32_t HTTPOutResponceClass::GetContentLength() const {
  if (Head.GetLine()->IsSimple())
    return 0;
  std::uint32_t length = 0;
  return HTTPContentLength(Head, &length) ? length : 0;
}

bool HTTPOutResponceClass::IsComplete() const {
  return !Head.GetLine()->IsSimple() && HTTPContentLength(Head, nullptr);
}
