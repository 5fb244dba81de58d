#include "platform/db/DbCollation.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <stdexcept>

#include "platform/db/DbText.h"

namespace platform::db {

namespace {

// A collator per thread: the web server's connection threads sort too.
UCollator* Collator() {
  struct Holder {
    UCollator* collator = nullptr;
    Holder() {
      UErrorCode status = U_ZERO_ERROR;
      collator = ucol_open("", &status);
      if (U_FAILURE(status)) {
        ucol_close(collator);
        collator = nullptr;
      }
    }
    ~Holder() { ucol_close(collator); }
  };
  thread_local Holder holder;
  return holder.collator;
}

const UChar* AsUChars(const std::u16string& text) {
  return reinterpret_cast<const UChar*>(text.data());
}

}  // namespace

std::string TextSortKey(std::string_view utf8) {
  std::string key;
  if (UCollator* collator = Collator()) {
    const std::u16string text = Utf8ToUtf16(utf8);
    const auto length = static_cast<int32_t>(text.size());
    key.resize(text.size() * 4 + 16);
    int32_t size =
        ucol_getSortKey(collator, AsUChars(text), length, reinterpret_cast<uint8_t*>(key.data()),
                        static_cast<int32_t>(key.size()));
    if (size > static_cast<int32_t>(key.size())) {
      key.resize(static_cast<std::size_t>(size));
      size =
          ucol_getSortKey(collator, AsUChars(text), length, reinterpret_cast<uint8_t*>(key.data()),
                          static_cast<int32_t>(key.size()));
    }
    // The key ends with its terminating zero byte, which no key holds before its end: the text's
    // own bytes after it only decide between texts with equal keys.
    key.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  }
  if (key.empty() || key.back() != '\0')
    key += '\0';
  key.append(utf8);
  return key;
}

int CompareTextCollated(std::string_view a, std::string_view b) {
  const int c = TextSortKey(a).compare(TextSortKey(b));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::u16string FoldTextCaseFull(std::string_view utf8) {
  const std::u16string text = Utf8ToUtf16(utf8);
  // Full folding may lengthen a text, at most threefold.
  std::u16string folded(text.size() * 3 + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t size = u_strFoldCase(
      reinterpret_cast<UChar*>(folded.data()), static_cast<int32_t>(folded.size()), AsUChars(text),
      static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT, &status);
  if (U_FAILURE(status) || size < 0)
    return text;
  folded.resize(static_cast<std::size_t>(size));
  return folded;
}

}  // namespace platform::db
