#pragma once

#include <cstdint>
#include <string>

#include "http/HTTPLimits.h"
#include "http/HTTPStream.h"

// The first line of an HTTP message. Result codes of Read and Parse: 0 success; 2 malformed
// line text; 4 malformed parts; -1 the stream delivered nothing before the end of the line.
class HTTPHeaderLineClass {
 public:
  virtual bool IsSimple() const = 0;
  virtual int Read(HTTPInStreamClass* Stream) = 0;
  virtual std::string GetText() const = 0;
  virtual int Write(HTTPOutStreamClass* Stream);  // GetText in one write: 0 or -1
  virtual void Clear();

  // The stored line text, without its line end.
  const std::string& GetLineText() const { return Text; }
  void SetLineText(const std::string& Value) { Text = Value; }
  // The bytes the last Read took from its stream (empty lines before the line included).
  std::uint32_t GetReadCount() const { return ReadCount; }

 protected:
  HTTPHeaderLineClass() = default;
  HTTPHeaderLineClass(const HTTPHeaderLineClass&) = default;
  HTTPHeaderLineClass& operator=(const HTTPHeaderLineClass&) = default;
  ~HTTPHeaderLineClass() = default;

  struct PartClass {
    std::uint32_t Start = 0;
    std::uint32_t Length = 0;
  };
  std::string PartText(const PartClass& Part) const;

  std::string Text;
  std::uint32_t ReadCount = 0;
};

// A request line: «GET /Person?PersonId=1 HTTP/1.1», or «GET /» for HTTP/0.9.
class HTTPHeaderLineRequestClass : public HTTPHeaderLineClass {
 public:
  HTTPHeaderLineRequestClass() = default;
  bool IsSimple() const override;
  int Read(HTTPInStreamClass* Stream) override;
  std::string GetText() const override;  // the text and CR LF
  void Clear() override;
  virtual int Parse();
  virtual const char* GetQuery() const;  // null when empty; not ended by a NUL
  virtual std::uint32_t GetQueryLength() const;

  std::string GetMethod() const;
  std::string GetURI() const;
  std::string GetPath() const;
  // GetPath URL-decoded in raw mode; throws std::string "URLRawDecode:String operation fail".
  std::string GetDecodedPath() const;
  bool HasQuery() const { return Query.Length > 0; }
  std::uint32_t GetMajor() const { return Major; }
  std::uint32_t GetMinor() const { return Minor; }

 private:
  PartClass Method, URI, Protocol, Path, Query;
  std::uint32_t Major = 0;
  std::uint32_t Minor = 0;
};

// A status line: «HTTP/1.0 200 OK»; simple (HTTP/0.9) when it has no protocol name.
class HTTPHeaderLineResponceClass : public HTTPHeaderLineClass {
 public:
  HTTPHeaderLineResponceClass();
  bool IsSimple() const override;
  int Read(HTTPInStreamClass* Stream) override;
  std::string GetText() const override;  // empty when simple, else the text and CR LF
  void Clear() override;
  virtual int Parse();
  virtual const unsigned char* GetRawData() const;  // bytes kept from a failed Read
  virtual std::uint32_t GetRawLength() const;

  std::int32_t GetCode() const;  // 200 when simple
  void SetSimple();
  std::string GetReason() const;
  std::uint32_t GetMajor() const { return Major; }
  std::uint32_t GetMinor() const { return Minor; }

 private:
  std::int32_t Code = 200;
  PartClass Reason, Protocol;
  std::uint32_t Major = 0;
  std::uint32_t Minor = 9;
  unsigned char Raw[HTTPStatusLineRawSize + 1] = {};
  std::uint32_t RawLength = 0;
};
