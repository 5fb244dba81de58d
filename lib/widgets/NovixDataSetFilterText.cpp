/*
 * Splits, joins and builds the text of a dataset's filter. GetBaseFilterPart and GetUserFilterPart
 * cut a stored text at its first TAB, JoinFilterParts puts the two parts back together, and
 * MakeFieldFilterCondition builds one field's condition for the user part. Reading goes the other
 * way: SplitFilterPieces cuts the user part at every TAB, and for a text field GetFilterLikeMode
 * and UnquoteFilterValue recover the mode and the value from a quoted piece. The blank tests all
 * share TrimWhite's white space, any byte up to the blank.
 */
#include "lib/widgets/NovixDataSetFilterText.h"

#include <string_view>

using platform::db::FieldDef;
using platform::db::FieldKind;
using platform::db::FieldType;

namespace {

// White space as the filter texts know it: every control character and the blank.
std::string_view TrimWhite(std::string_view s) {
  // Bytes are compared unsigned, so UTF-8 bytes above 127 are never taken for white space.
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
    s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
    s.remove_suffix(1);
  return s;
}

bool IsBlank(std::string_view s) {
  return TrimWhite(s).empty();
}

void RemoveAll(std::string& s, std::string_view what) {
  // Searching again from the erase point means the text before it is not looked at again.
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at))
    s.erase(at, what.size());
}

const std::string kAnd = " AND ";

}  // namespace

std::string GetBaseFilterPart(const std::string& FilterText) {
  if (IsBlank(FilterText))
    return {};
  // find gives npos without a TAB, and substr(0, npos) then keeps the whole text.
  return FilterText.substr(0, FilterText.find('\t'));
}

std::string GetUserFilterPart(const std::string& FilterText) {
  const std::size_t tab = FilterText.find('\t');
  if (IsBlank(FilterText) || tab == std::string::npos)
    return {};
  std::string user = FilterText.substr(tab + 1);
  // Only a text longer than " AND " loses it, so a user part of exactly " AND " is returned as it
  // is.
  if (user.size() > kAnd.size() && user.compare(0, kAnd.size(), kAnd) == 0)
    user.erase(0, kAnd.size());
  return user;
}

std::string JoinFilterParts(const std::string& BasePart, const std::string& UserPart) {
  const bool noBase = IsBlank(BasePart);
  const bool noUser = IsBlank(UserPart);
  if (noBase && noUser)
    return {};
  if (noUser)
    return BasePart;
  if (noBase)
    return "\t" + UserPart;
  // E.g. "A = 1" and "B = \t2\t" give "A = 1\t AND B = \t2\t"; GetUserFilterPart cuts that at its
  // first TAB and drops " AND ", giving "B = \t2\t" back.
  return BasePart + "\t" + kAnd + UserPart;
}

bool IsQueryUserFiltered(const platform::db::Dataset& Query) {
  return !IsBlank(GetUserFilterPart(Query.filter()));
}

bool IsDataSetFiltered(const platform::db::Dataset& DataSet) {
  // Unlike IsQueryUserFiltered, a base part alone counts, and so does a text of blanks.
  return !DataSet.filter().empty();
}

std::string UpdateFilteredCaption(const std::string& Caption, bool Filtered,
                                  const std::string& Mark) {
  if (Mark.empty())
    return Caption;
  // E.g. the mark "filter" gives the tail " (filter) ": it is added at most once and removed only
  // when the caption ends with exactly it.
  const std::string tail = " (" + Mark + ") ";
  const bool hasTail = Caption.size() >= tail.size() &&
                       Caption.compare(Caption.size() - tail.size(), tail.size(), tail) == 0;
  if (Filtered && !hasTail)
    return Caption + tail;
  if (!Filtered && hasTail)
    return Caption.substr(0, Caption.size() - tail.size());
  return Caption;
}

bool IsStringFilterField(const FieldDef& Field) {
  return Field.type == FieldType::Text;
}

bool IsIntegerFilterField(const FieldDef& Field) {
  return Field.type == FieldType::Integer;
}

bool IsFloatFilterField(const FieldDef& Field) {
  return Field.type == FieldType::Float;
}

bool IsFilterableField(const FieldDef& Field) {
  return Field.kind == FieldKind::Data &&
         (IsStringFilterField(Field) || IsIntegerFilterField(Field) || IsFloatFilterField(Field));
}

std::string QuoteFilterValue(const std::string& Value) {
  std::string quoted = "'";
  for (char c : Value) {
    quoted += c;
    // E.g. O'Neil becomes 'O''Neil'.
    if (c == '\'')
      quoted += '\'';
  }
  return quoted + "'";
}

std::string MakeFieldFilterCondition(const FieldDef& Field, std::optional<int> ModeIndex,
                                     const std::string& Text) {
  if (!IsStringFilterField(Field)) {
    // Numbers go in trimmed and unquoted between TABs; text fields keep their text untrimmed.
    const std::string value(TrimWhite(Text));
    if (value.empty())
      return {};
    return Field.name + " = \t" + value + "\t";
  }
  // An empty text gives no condition, but a text of blanks does.
  if (Text.empty() || !ModeIndex)
    return {};
  switch (*ModeIndex) {
    case 0:
      return Field.name + " LIKE \t" + QuoteFilterValue("%" + Text + "%") + "\t";
    case 1:
      return Field.name + " LIKE \t" + QuoteFilterValue(Text + "%") + "\t";
    default:
      return Field.name + " = \t" + QuoteFilterValue(Text) + "\t";
  }
}

int GetFilterLikeMode(const std::string& Piece) {
  // E.g. "'%ab%'" gives 0, "'ab%'" gives 1 and "'ab'" gives 2; a piece of two characters or fewer
  // counts as contains.
  if (Piece.size() <= 2 || Piece.compare(0, 2, "'%") == 0)
    return 0;
  if (Piece.compare(Piece.size() - 2, 2, "%'") == 0)
    return 1;
  return 2;
}

std::string UnquoteFilterValue(const std::string& Piece) {
  std::string value = Piece;
  // The quote-and-wildcard pairs go first, so "'%ab%'" loses "'%" and "%'" and leaves "ab" before
  // lone % signs and TABs are dropped.
  for (std::string_view what : {"'%", "%'", "'*", "*'", "%", "\t"})
    RemoveAll(value, what);
  if (!value.empty() && value.front() == '\'')
    value.erase(0, 1);
  if (!value.empty() && value.back() == '\'')
    value.pop_back();
  return value;
}

std::vector<std::string> SplitFilterPieces(const std::string& UserPart) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // E.g. "A = \t1\t AND B = \t2\t" gives "A = ", "1", " AND B = ", "2": names with their operators
  // alternate with values.
  while (start < UserPart.size()) {
    const std::size_t tab = UserPart.find('\t', start);
    if (tab == std::string::npos) {
      pieces.push_back(UserPart.substr(start));
      break;
    }
    pieces.push_back(UserPart.substr(start, tab - start));
    start = tab + 1;
  }
  return pieces;
}
