/*
 * Classifies request method names by a case-insensitive compare: HEAD, which also covers a null
 * method, means no body is sent, and only HEAD, GET and POST count as supported.
 */
#include "http/HTTPMethod.h"

#include "http/HTTPText.h"

bool HTTPMethodIsHead(const char* Method) {
  return Method == nullptr || HTTPStrEqualNoCase(Method, "HEAD");
}

bool HTTPMethodIsHead(const std::string& Method) {
  return HTTPMethodIsHead(Method.c_str());
}

bool HTTPMethodIsSupported(const char* Method) {
  if (Method == nullptr)
    return false;
  return HTTPStrEqualNoCase(Method, "HEAD") || HTTPStrEqualNoCase(Method, "GET") ||
         HTTPStrEqualNoCase(Method, "POST");
}

bool HTTPMethodIsSupported(const std::string& Method) {
  return HTTPMethodIsSupported(Method.c_str());
}
