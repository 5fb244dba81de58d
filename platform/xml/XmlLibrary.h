#pragma once

// One-time, thread-safe set-up of libxml2, libxslt and libexslt, and the error type of the XML
// layer.
//
// The set-up installs the safety rules for everything parsed in this process: no DTD is loaded, no
// external entity is read and nothing is fetched from the network; a stylesheet may import or
// include stylesheet files, but a running transform reads no file and may not write files, create
// folders or use the network.

#include <stdexcept>
#include <string>

namespace platform {

// Raised by the XML layer where a failure cannot be reported as a result (a bad XPath expression,
// a node operation the library refuses).
class XmlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Initialises the libraries once; every class of this folder calls it, so callers need not.
void InitXmlLibraries();

}  // namespace platform
