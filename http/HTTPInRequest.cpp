#include "http/HTTPInRequest.h"

#include <algorithm>
#include <string>

#include "http/HTTPFormBuffer.h"
#include "http/HTTPLimits.h"
#include "http/HTTPText.h"

HTTPInRequestClass::HTTPInRequestClass(HTTPInStreamClass* Source) : Source(Source) {}

HTTPInRequestClass::~HTTPInRequestClass() = default;

void HTTPInRequestClass::Clear() {
  Body.Reset();
  Head.Clear();
  Source = nullptr;
}

int HTTPInRequestClass::ReadHead() {
  Head.Clear();
  Body.Reset();
  FormRead = false;
  FormResult = 0;
  if (Source == nullptr)
    return 101;
  const int result = Head.Read(Source);
  if (result != 0)
    return result;

  // The length bounds what is read as this request's body; a peer may not announce more than
  // the server takes, nor unbounded reading.
  std::uint32_t length = 0;
  if (!HTTPContentLength(Head, &length) || length > HTTPMaxRequestBodyLength)
    return 102;
  Body.Set(Source, length);
  return ParsesFormFields() ? ReadFormFields() : 0;
}

int HTTPInRequestClass::ReadFormFields() {
  if (FormRead)
    return FormResult;
  FormRead = true;
  if (Head.GetLine() == nullptr ||
      !HTTPStrEqualNoCase(Head.GetLine()->GetMethod().c_str(), "POST") ||
      !HTTPHeaderFieldListHas(Head.Fields, "Content-type") ||
      !HTTPStrEqualNoCase(HTTPHeaderFieldListGet(Head.Fields, "Content-type").c_str(),
                          "application/x-www-form-urlencoded"))
    return 0;
  const std::uint32_t Length = Body.GetLimit();
  if (Length > HTTPMaxFormBodyLength)
    return FormResult = 102;
  // A form past the first block that has still to come waits in a mapping of its own: a crowd of
  // begun forms of tens of kilobytes each would leave what they brought in the heap's arenas
  // after they closed. One that is all there is read at once, as a short one, and goes before any
  // wait: a mapping costs its pages' faults and its unmapping, many times the read itself.
  if (Length > HTTPFormFirstBlock && Body.Available() < Length)
    return ReadLargeForm(Length);
  // A short form, or one all there, is read into one text, parsed where it lies.
  std::string Text(Length, '\0');
  for (std::uint32_t Got = 0; Got < Length;) {
    const std::uint32_t Count = Body.Read(Text.data() + Got, Length - Got);
    if (Count == 0)
      return FormResult = -1;  // the body ended before its length
    Got += Count;
  }
  return FormResult = ParseQueryFieldsText(FormFields, std::move(Text));
}

int HTTPInRequestClass::ReadLargeForm(std::uint32_t Length) {
  // Its bytes wait in a mapping of their own while they come, often slowly and alongside many
  // others: the heap's arenas would keep that memory after the connections closed. The text
  // parsed is made once the whole form is in.
  HTTPFormBufferClass Buffer(Length);
  for (std::uint32_t Got = 0; Got < Length;) {
    const std::uint32_t Count =
        Body.Read(Buffer.Data() + Got, std::min(Length - Got, HTTPFormReadBlock));
    if (Count == 0)
      return FormResult = -1;  // the body ended before its length
    Got += Count;
  }
  return FormResult = ParseQueryFieldsText(FormFields, std::string(Buffer.Data(), Length));
}
