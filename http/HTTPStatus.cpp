/*
 * Supplies reason phrases, the no-body status rule and status-line filling, and combines them into
 * a one-shot text response. HTTPSendTextResponce fills an HTTP/1.0 status line through
 * HTTPResponce, sets the type and length fields, sends the head through the response object, and
 * then writes the body unless the request is HEAD or the status forbids a body. The 404 page is
 * built from a fixed template by plain text replacement.
 */
#include "http/HTTPStatus.h"

#include <cstring>

#include "http/HTTPMethod.h"
#include "http/HTTPText.h"

std::string HTTPStatusText(std::int32_t Code) {
  switch (Code) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Moved Temporarily";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 413:
      return "Request Entity Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    default:
      break;
  }
  // Codes missing from the table fall back to their class: 418 gives "Client Error", 299 gives
  // "Success", and 600 or a negative code gives "Unknown status code".
  if (Code >= 100 && Code <= 199)
    return "Information";
  if (Code >= 200 && Code <= 299)
    return "Success";
  if (Code >= 300 && Code <= 399)
    return "Redirect";
  if (Code >= 400 && Code <= 499)
    return "Client Error";
  if (Code >= 500 && Code <= 599)
    return "Server Error";
  return "Unknown status code";
}

bool HTTPStatusHasNoBody(std::int32_t Code) {
  return Code == 204 || Code == 304 || (Code >= 100 && Code <= 199);
}

void HTTPResponce(HTTPHeaderLineResponceClass& Line, std::int32_t Code, const char* Reason,
                  std::int32_t Major, std::int32_t Minor) {
  Line.Clear();
  // A null or empty reason is replaced by the table text, so Code 404 with major 1 and minor 0
  // gives "HTTP/1.0 404 Not Found".
  const std::string reason =
      (Reason == nullptr || *Reason == '\0') ? HTTPStatusText(Code) : std::string(Reason);
  const std::string text = "HTTP/" + HTTPIntToStr(Major) + "." + HTTPIntToStr(Minor) + " " +
                           HTTPIntToStr(Code) + " " + reason;
  Line.SetLineText(text);
  // The line is parsed back from the text just built, and any non-zero parse result turns into a
  // thrown std::string rather than a return code.
  if (Line.Parse() != 0)
    throw std::string("HTTPResponce: Error filling header line ") + text;
}

int HTTPSendTextResponce(HTTPInfoLogClass*, HTTPInRequestClass* Request,
                         HTTPOutResponceClass* Responce, std::int32_t Code, const char* Body,
                         const char* ContentType) {
  if (Responce == nullptr)
    return 201;
  HTTPHeaderResponceClass& head = Responce->GetHead();
  HTTPResponce(*head.GetLine(), Code, nullptr, 1, 0);
  // Any "Connection" field already on the head is dropped before the response is sent.
  HTTPHeaderFieldListRemove(head.Fields, "Connection");
  HTTPHeaderFieldListSet(head.Fields, "Content-type", ContentType);
  const std::size_t length = Body == nullptr ? 0 : std::strlen(Body);
  // The length is the byte count of the body text, and it is announced even when no body will
  // follow, as for a HEAD request.
  Responce->SetContentLength(static_cast<std::int32_t>(length));

  // A head that fails or was already sent returns its code here, and no body is written after it.
  const int result = Responce->SendHead();
  if (result != 0)
    return result;
  const std::string method =
      Request == nullptr ? std::string() : Request->GetHead().GetLine()->GetMethod();
  // Without a request there is no method to check, so only the head is sent.
  if ((Request == nullptr || HTTPMethodIsHead(method)) || HTTPStatusHasNoBody(Code))
    return 0;
  if (length == 0)
    return 0;
  const std::uint32_t n = static_cast<std::uint32_t>(length);
  // A short write by the sink is reported as -1.
  return Responce->GetBody()->Write(Body, n) == n ? 0 : -1;
}

const char HTTP404PageTemplate[] =
    "<html>\r\n"
    "<head>\r\n"
    "<title>File not found!</title>\r\n"
    "</head>\r\n"
    "\r\n"
    "<body>\r\n"
    "<h1><b>404</b> Not Found</h1><br/>\r\n"
    "<b>URI Requsted: '{URI}'</b><br/>\r\n"
    // Padding that keeps browsers from replacing a short error page with their own.
    "                                                                                "
    "                                                                                "
    "                                                                                "
    "                                                                                "
    "                                                                                "
    "                                                                                "
    "                                                                                "
    "                                        \r\n"
    "</body>\r\n"
    "</html>\r\n";

std::string HTTPMake404Page(const std::string& URI) {
  std::string page = HTTP404PageTemplate;
  // All occurrences are replaced, and the inserted text is never searched again, so a URI that
  // itself contains "{URI}" stays as it is.
  HTTPStrReplace(page, "{URI}", URI, true);
  return page;
}
