#pragma once

#include <string>

// The content type of a file extension given with its dot; "application/octet-stream" when
// the extension is not known.
std::string HTTPMimeTypeByExt(const char* Ext);
