/*
 * Checks the mapping from file extension to MIME type. The extension must include its leading dot
 * and is matched ignoring case. An unlisted, empty, dotless or null extension yields
 * application/octet-stream.
 */
#include "http/HTTPMimeType.h"

#include <gtest/gtest.h>

namespace {

TEST(HTTPMimeTypeTest, ByExtension) {
  // ".jpeg" is not listed though ".JPG" is, so it falls to the default.
  const std::pair<const char*, const char*> cases[] = {
      {".htm", "text/html"},
      {".HTML", "text/html"},
      {".js", "text/javascript"},
      {".txt", "text/plain"},
      {".JPG", "image/jpeg"},
      {".gif", "image/gif"},
      {".bmp", "image/x-xbitmap"},
      {".png", "image/png"},
      {".xml", "application/xml"},
      {".dtd", "application/xml-dtd"},
      {".xhtml", "application/xhtml+xml"},
      {".svg", "image/svg+xml"},
      {".atom", "application/atom+xml"},
      {".xsl", "application/xslt+xml"},
      {".rdf", "application/rdf+xml"},
      {".exe", "application/octet-stream"},
      {"", "application/octet-stream"},
      {"html", "application/octet-stream"},
      {".jpeg", "application/octet-stream"},
  };
  for (const auto& [ext, type] : cases)
    EXPECT_EQ(HTTPMimeTypeByExt(ext), type) << ext;
  EXPECT_EQ(HTTPMimeTypeByExt(nullptr), "application/octet-stream");
}

}  // namespace
