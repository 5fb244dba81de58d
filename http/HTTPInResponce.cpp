/*
 * Reads a response head and builds its body as a join of streams: the kept status-line bytes then
 * the source when no status line parses, the source bounded by Content-length, or the source
 * unbounded. ReadHead resets every part first, so it may be called again.
 */
#include "http/HTTPInResponce.h"

HTTPInResponceClass::HTTPInResponceClass(HTTPInStreamClass* Source) : Source(Source) {}

HTTPInResponceClass::~HTTPInResponceClass() = default;

void HTTPInResponceClass::Clear() {
  Join.Reset();
  RawData.Reset();
  Bounded.Reset();
  Head.Clear();
  Source = nullptr;
}

int HTTPInResponceClass::ReadHead() {
  Head.Clear();
  Join.Reset();
  RawData.Reset();
  Bounded.Reset();
  if (Source == nullptr)
    return 101;

  HTTPHeaderLineResponceClass* line = Head.GetLine();
  int result = line->Read(Source);
  if (result != 0) {
    // No status line: the bytes read belong to an HTTP/0.9 body.
    RawData.Set(line->GetRawData(), line->GetRawLength());
    Join.Add(&RawData);
    // On -1 the body is just the bytes kept; a malformed line has the rest of the source follow
    // them.
    if (result == -1)
      return -1;
    Join.Add(Source);
    return result;
  }

  result = Head.ReadFields(Source);
  if (result != 0)
    return result;

  std::uint32_t length = 0;
  // An unreadable or conflicting Content-length leaves the body unbounded, read until the source
  // ends.
  if (!HTTPContentLength(Head, &length)) {
    Join.Add(Source);
    return 0;
  }
  if (line->GetMajor() == 1 && line->GetMinor() == 0) {
    // HTTP/1.0 without keep-alive: the body runs until the peer closes.
    if (HTTPHeaderIsKeepAlive(Head)) {
      Bounded.Set(Source, length);
      Join.Add(&Bounded);
    } else {
      Join.Add(Source);
    }
    return 0;
  }
  Bounded.Set(Source, length);
  Join.Add(&Bounded);
  return 0;
}

// Zero unless the body was bounded by a Content-length.
std::uint32_t HTTPInResponceClass::GetContentLength() const {
  return Join.HasStreams() && Bounded.HasSource() ? Bounded.GetLimit() : 0;
}
