// Feeds arbitrary bytes to the request reader, the form-field parser and the response reader. Only
// the exceptions the library documents for bad input may come out; anything else is a finding.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "http/HTTP.h"

namespace {

// Input that delivers at most Step bytes per read, as a socket may.
class ChunkedStream : public HTTPInStreamClass {
 public:
  // Step caps each read, so the parser sees the data split at arbitrary points; with Step 3 every
  // header line arrives in several pieces.
  ChunkedStream(const std::uint8_t* Data, std::size_t Size, std::uint32_t Step)
      : Data_(Data), Size_(Size), Step_(Step) {}
  std::uint32_t Read(void* Buffer, std::uint32_t Count) override {
    // Position_ never passes Size_, so n starts as what is left and is then cut to Count and to
    // Step_.
    std::size_t n = Size_ - Position_;
    if (n > Count)
      n = Count;
    if (n > Step_)
      n = Step_;
    std::memcpy(Buffer, Data_ + Position_, n);
    Position_ += n;
    return static_cast<std::uint32_t>(n);
  }

 private:
  const std::uint8_t* Data_;
  std::size_t Size_;
  std::size_t Position_ = 0;
  std::uint32_t Step_;
};

class NullSink : public HTTPOutStreamClass {
 public:
  // Every byte is reported as taken, so the response code runs to its end.
  std::uint32_t Write(const void*, std::uint32_t Count) override { return Count; }
};

// Any other message aborts, which the fuzzer reports as a crash together with the input.
void Documented(const std::string& Message) {
  if (Message == "URLDecode:String operation fail" ||
      Message == "URLRawDecode:String operation fail")
    return;
  std::abort();
}

void Drain(HTTPInStreamClass& Stream) {
  char buffer[512];
  while (Stream.Read(buffer, sizeof buffer) != 0) {
  }
}

void FuzzRequest(const std::uint8_t* Data, std::size_t Size, std::uint32_t Step) {
  ChunkedStream source(Data, Size, Step);
  HTTPInRequestClass request(&source);
  try {
    const int result = request.ReadHead();
    // Only a head that parsed goes on to the query, path, length, keep-alive, body and response
    // steps.
    if (result != 0)
      return;
    HTTPHeaderLineRequestClass* line = request.GetHead().GetLine();
    std::string text = request.GetHead().GetText();
    if (line->HasQuery()) {
      HTTPQueryFieldListClass query;
      const std::string q(line->GetQuery(), line->GetQueryLength());
      // The copy gives the string input a NUL end at the query's length; the input stops there or
      // at an earlier NUL.
      HTTPInStreamWrapByStringClass in(q.c_str());
      ParseQueryFields(query, &in);
    }
    std::string local;
    HTTPConvertURIPath(local, line->GetDecodedPath());
    HTTPContentLength(request.GetHead(), nullptr);
    HTTPHeaderIsKeepAlive(request.GetHead());
    Drain(*request.GetBody());
    NullSink sink;
    HTTPOutResponceClass responce(&sink);
    // The URI is escaped before it goes into the 404 page, which is sent to a sink that takes
    // everything.
    HTTPSendTextResponce(nullptr, &request, &responce, 404,
                         HTTPMake404Page(HTTPText2HTMLStr(line->GetURI().c_str())).c_str(),
                         "text/html");
  } catch (const std::string& message) {
    Documented(message);
  }
}

void FuzzForm(const std::uint8_t* Data, std::size_t Size) {
  // The data input reads the bytes as they are, NULs included.
  HTTPInStreamWrapByDataClass in(Data, static_cast<std::uint32_t>(Size));
  HTTPQueryFieldListClass list;
  try {
    ParseQueryFields(list, &in);
    for (const HTTPQueryFieldClass& field : list)
      field.GetText();
  } catch (const std::string& message) {
    Documented(message);
  }
  // A form read whole is parsed where it lies, with the same outcome.
  HTTPQueryFieldListClass whole;
  try {
    ParseQueryFieldsText(whole, std::string(reinterpret_cast<const char*>(Data), Size));
  } catch (const std::string& message) {
    Documented(message);
  }
}

void FuzzResponce(const std::uint8_t* Data, std::size_t Size) {
  HTTPInStreamWrapByDataClass in(Data, static_cast<std::uint32_t>(Size));
  HTTPInResponceClass responce(&in);
  // The result of ReadHead is not checked, so the body is drained either way.
  responce.ReadHead();
  Drain(*responce.GetBody());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  // Inputs above 0xFFFFFF bytes are skipped, which also keeps the casts of Size to 32 bits in
  // FuzzForm and FuzzResponce exact.
  if (Size > 0xFFFFFF)
    return 0;
  // Each request is parsed twice, once whole and once three bytes per read, and both must end
  // without an undocumented exception.
  FuzzRequest(Data, Size, 0xFFFFFFFFu);
  FuzzRequest(Data, Size, 3);
  FuzzForm(Data, Size);
  FuzzResponce(Data, Size);
  return 0;
}
