#pragma once

#include <cstdint>
#include <string>

#include "http/HTTPHeaderLine.h"
#include "http/HTTPInRequest.h"
#include "http/HTTPInfoLog.h"
#include "http/HTTPOutResponce.h"

// Reason phrase of a status code (its class's text for codes not in the table).
std::string HTTPStatusText(std::int32_t Code);
// True for 1xx, 204 and 304.
bool HTTPStatusHasNoBody(std::int32_t Code);
// Fills a status line "HTTP/<Major>.<Minor> <Code> <Reason>"; a null or empty reason is the
// code's status text. Throws std::string "HTTPResponce: Error filling header line <text>" when
// the line does not parse back.
void HTTPResponce(HTTPHeaderLineResponceClass& Line, std::int32_t Code, const char* Reason,
                  std::int32_t Major, std::int32_t Minor);
// Sends a whole HTTP/1.0 text response: 0, 201, 202 or -1. The log is not used.
int HTTPSendTextResponce(HTTPInfoLogClass* Log, HTTPInRequestClass* Request,
                         HTTPOutResponceClass* Responce, std::int32_t Code, const char* Body,
                         const char* ContentType);

// The "File not found" page; "{URI}" marks where the URI goes.
extern const char HTTP404PageTemplate[];
// The page with every "{URI}" replaced by the text unchanged (callers escape it).
std::string HTTPMake404Page(const std::string& URI);
