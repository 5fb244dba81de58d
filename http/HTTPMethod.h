#pragma once

#include <string>

// True for "HEAD" without regard to case, and for a null method: no body is sent.
bool HTTPMethodIsHead(const char* Method);
bool HTTPMethodIsHead(const std::string& Method);
// True for "HEAD", "GET" and "POST" without regard to case; false for a null method.
bool HTTPMethodIsSupported(const char* Method);
bool HTTPMethodIsSupported(const std::string& Method);
