/*
 * Parses a libpq connection option text into ordered keyword/value pairs and writes pairs back as
 * text with every value quoted. The merge builds on both: it parses the data source's text, joins
 * the session's server options into a single "options" pair, adds the further keywords after it
 * and formats the result. When the text cannot be parsed, the merge keeps it unchanged and appends
 * the session's pairs after it.
 */
#include "platform/db/LibpqOptions.h"

#include <cctype>

namespace platform::db {

namespace {

bool IsBlank(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// A value quoted so that libpq reads it back as it is.
std::string Quote(const std::string& value) {
  // A backslash or single quote gets a backslash before it, so "it's" becomes 'it\'s' and an empty
  // value becomes ''.
  std::string out = "'";
  for (char c : value) {
    if (c == '\\' || c == '\'')
      out += '\\';
    out += c;
  }
  out += '\'';
  return out;
}

}  // namespace

// Read as libpq reads a connection string (conninfo_parse).
bool ParseLibpqOptions(const std::string& text, LibpqKeywords& keywords) {
  // The list is cleared first; on a false return it still holds the pairs read before the error.
  keywords.clear();
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (true) {
    while (i < n && IsBlank(text[i]))
      ++i;
    if (i == n)
      return true;
    std::string keyword;
    while (i < n && text[i] != '=' && !IsBlank(text[i]))
      keyword += text[i++];
    while (i < n && IsBlank(text[i]))
      ++i;
    // Blanks may stand around "=", but a keyword must be followed by one: "host localhost" fails
    // here.
    if (i == n || text[i] != '=')
      return false;
    ++i;
    while (i < n && IsBlank(text[i]))
      ++i;
    std::string value;
    // Inside quotes a backslash takes the next character as it is; a backslash or missing quote at
    // the end leaves closed false, so the text fails.
    if (i < n && text[i] == '\'') {
      ++i;
      bool closed = false;
      while (i < n) {
        if (text[i] == '\'') {
          ++i;
          closed = true;
          break;
        }
        if (text[i] == '\\') {
          ++i;
          if (i == n)
            break;
        }
        value += text[i++];
      }
      if (!closed)
        return false;
    } else {
      // An unquoted value ends at the first blank; a backslash at the very end is dropped.
      while (i < n && !IsBlank(text[i])) {
        if (text[i] == '\\') {
          ++i;
          if (i == n)
            break;
        }
        value += text[i++];
      }
    }
    keywords.emplace_back(std::move(keyword), std::move(value));
  }
}

std::string FormatLibpqOptions(const LibpqKeywords& keywords) {
  std::string out;
  for (const auto& [keyword, value] : keywords) {
    if (!out.empty())
      out += ' ';
    out += keyword + "=" + Quote(value);
  }
  return out;
}

std::string MergeLibpqOptions(const std::string& dataSourceText, const std::string& serverOptions,
                              const LibpqKeywords& further) {
  LibpqKeywords keywords;
  if (!ParseLibpqOptions(dataSourceText, keywords)) {
    LibpqKeywords ours = further;
    ours.insert(ours.begin(), {"options", serverOptions});
    return dataSourceText + " " + FormatLibpqOptions(ours);
  }
  // libpq takes the last "options"; the server splits its value at blanks, so the session's go
  // after the data source's with one blank between.
  std::string options;
  LibpqKeywords merged;
  // Each "options" overwrites the last, so only the final one counts, as in libpq. For
  // "options='-c a=1' options='-c b=2'" and serverOptions "-c c=3" the result is "-c b=2 -c c=3".
  for (auto& pair : keywords) {
    if (pair.first == "options")
      options = std::move(pair.second);
    else
      merged.push_back(std::move(pair));
  }
  if (!serverOptions.empty())
    options += (options.empty() ? "" : " ") + serverOptions;
  // The pair is always written, as options='' when both sides are empty.
  merged.emplace_back("options", options);
  merged.insert(merged.end(), further.begin(), further.end());
  return FormatLibpqOptions(merged);
}

}  // namespace platform::db
