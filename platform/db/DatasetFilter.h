#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Dataset.h"

namespace platform::db {

// A dataset's filter expression, parsed once and checked against its fields:
//
//   expression := term { OR term }
//   term       := factor { AND factor }
//   factor     := "(" expression ")" | Field operator operand
//   operator   := "=" | "<>" | "<" | ">" | "<=" | ">=" | LIKE
//   operand    := 'quoted text' | number | Field
//
// Field names and the words AND, OR, LIKE ignore letter case; a name may be written in [square
// brackets]; a quote inside quoted text is doubled; blanks, tabs and line breaks separate tokens.
// Text compares ignoring letter case; numbers as numbers; a date-time field takes its operand as
// 'YYYY-MM-DD[ HH:MM[:SS]]' or 'DD.MM.YYYY[ HH:MM[:SS]]'. LIKE matches "%" or "*" to any run of
// characters and "_" to one. A NULL value satisfies no comparison. A blank text matches every row.
//
// The text is data, never code: whatever it holds, Parse either builds the expression or throws
// DbError naming what is wrong (an unknown field, a misplaced token, a value that does not fit the
// field's type).
class DatasetFilter {
 public:
  DatasetFilter() = default;
  static DatasetFilter Parse(std::string_view text, const std::vector<FieldDef>& fields);

  bool IsEmpty() const { return root_ == nullptr; }
  // Whether the row (0-based, own order) of the dataset passes; the dataset must have the fields
  // the filter was parsed with.
  bool Matches(const Dataset& dataset, std::size_t row) const;

  struct Node;

 private:
  std::shared_ptr<const Node> root_;
};

// LIKE matching on its own: the mask's "%" and "*" match any run of characters, "_" one; letter
// case is ignored.
bool MatchesLikeMask(std::string_view text, std::string_view mask);

// Case folding for comparisons of user text (full Unicode case folding), as UTF-16.
std::u16string FoldTextCase(std::string_view utf8);

}  // namespace platform::db
