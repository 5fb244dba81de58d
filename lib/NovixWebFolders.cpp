/*
 * Builds the document-root and image folder paths from the program folder and the two relative
 * texts, and their browser URLs from the frame scheme base. It also cuts image names down to the
 * part after the image folder URL. Searches go through FindNoCase, which returns byte offsets and
 * byte lengths, so callers can slice the original std::string even when case folding runs on Qt
 * strings.
 */
#include "lib/NovixWebFolders.h"

#include <QString>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <utility>

#include "lib/NovixFileUtils.h"

std::string DocumentRootFolder = "DocumentRoot/";
std::string ImageFolder = "images/";

namespace {

bool IsValidUtf8(const std::string& Text) {
  // Decoding replaces bad sequences, so the re-encoded bytes differ from the input exactly when it
  // is not valid UTF-8.
  return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())).toUtf8() ==
         QByteArray(Text.data(), static_cast<qsizetype>(Text.size()));
}

// The 0-based byte offset and byte length of the first case-insensitive occurrence of Part in
// Text; {npos, 0} when absent.
std::pair<std::size_t, std::size_t> FindNoCase(const std::string& Part, const std::string& Text) {
  constexpr std::pair<std::size_t, std::size_t> absent{std::string::npos, 0};
  if (Part.empty()) {
    return absent;
  }
  if (IsValidUtf8(Part) && IsValidUtf8(Text)) {
    const QString text = QString::fromStdString(Text);
    const QString part = QString::fromStdString(Part);
    const qsizetype index = text.indexOf(part, 0, Qt::CaseInsensitive);
    if (index < 0) {
      return absent;
    }
    // QString indexes count UTF-16 units, so the prefix is re-encoded to get a byte offset; e.g.
    // text "Äb", part "b": index 1, "Ä" is 2 bytes, offset 2.
    const auto offset = static_cast<std::size_t>(text.left(index).toUtf8().size());
    // Measured on the matched text rather than on Part, since a case-insensitive match may not
    // have Part's exact bytes.
    const auto length = static_cast<std::size_t>(text.mid(index, part.size()).toUtf8().size());
    return {offset, length};
  }
  // Bytes that are not UTF-8 compare by ASCII case only.
  const auto it = std::search(
      Text.begin(), Text.end(), Part.begin(), Part.end(),
      [](unsigned char a, unsigned char b) { return std::toupper(a) == std::toupper(b); });
  if (it == Text.end()) {
    return absent;
  }
  return {static_cast<std::size_t>(it - Text.begin()), Part.size()};
}

}  // namespace

std::string DocumentRootPath() {
  return ProgramFolderPath() + DocumentRootFolder;
}

std::string ImageFolderPath() {
  return ProgramFolderPath() + DocumentRootFolder + ImageFolder;
}

std::string DocumentRootURL() {
  return DocumentRootBaseURL;
}

std::string ImageFolderURL() {
  QUrl url(QString::fromLatin1(DocumentRootBaseURL));
  url.setPath("/" + QString::fromStdString(ImageFolder), QUrl::DecodedMode);
  return url.toEncoded().toStdString();
}

std::string BackslashesToSlashes(const std::string& Text) {
  std::string result = Text;
  std::replace(result.begin(), result.end(), '\\', '/');
  return result;
}

int PosNoCase(const std::string& Part, const std::string& Text) {
  const std::size_t offset = FindNoCase(Part, Text).first;
  // Turns the 0-based offset into a 1-based position, so a match at the start gives 1 and 0 is
  // left free for absent.
  return offset == std::string::npos ? 0 : static_cast<int>(offset + 1);
}

std::string MakeImageNameRelative(const std::string& Name) {
  const std::string name = BackslashesToSlashes(Name);
  const auto [offset, length] = FindNoCase(BackslashesToSlashes(ImageFolderURL()), name);
  if (offset == std::string::npos) {
    return name;
  }
  return name.substr(offset + length);
}
