/*
 * Maps a file extension, dot included, to a content type by a linear, case-insensitive search of a
 * fixed table, falling back to a generic binary type when nothing matches or the extension is
 * null.
 */
#include "http/HTTPMimeType.h"

#include "http/HTTPText.h"

namespace {

struct MimeTypeClass {
  const char* Ext;
  const char* Type;
};

// Searched in order; the first match wins.
constexpr MimeTypeClass kMimeTypes[] = {
    {".htm", "text/html"},
    {".html", "text/html"},
    {".js", "text/javascript"},
    {".txt", "text/plain"},
    {".jpg", "image/jpeg"},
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
};

}  // namespace

// The dot must be part of the argument: "png" matches no entry and gives the fallback, while
// ".PNG" gives "image/png".
std::string HTTPMimeTypeByExt(const char* Ext) {
  if (Ext != nullptr)
    for (const MimeTypeClass& m : kMimeTypes)
      if (HTTPStrEqualNoCase(Ext, m.Ext))
        return m.Type;
  return "application/octet-stream";
}
