#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform::db {

// libpq's connection options as psqlODBC's Pqopt entry holds them: "keyword=value" pairs apart
// by blanks, a value in single quotes when it holds blanks, a backslash taking the next character
// as it is. libpq keeps only the last of two keywords of one name, so whatever a connection adds
// to a data source's own options must go into them, not beside them.

using LibpqKeywords = std::vector<std::pair<std::string, std::string>>;

// The pairs of a Pqopt text, in their order, with quotes and escapes undone; false when the text
// is not well formed (a keyword without "=", a quote that is not closed).
bool ParseLibpqOptions(const std::string& text, LibpqKeywords& keywords);

// The pairs written back as a Pqopt text, every value quoted.
std::string FormatLibpqOptions(const LibpqKeywords& keywords);

// The data source's Pqopt with the session's own added: serverOptions go at the end of the data
// source's "options" (the server's start-up options: of two settings of one name the server
// keeps the last, so the session's hold), the further keywords after the data source's. A Pqopt
// that is not well formed is kept as it is, with the session's after it: libpq then tells what is
// wrong with it.
std::string MergeLibpqOptions(const std::string& dataSourceText, const std::string& serverOptions,
                              const LibpqKeywords& further);

}  // namespace platform::db
