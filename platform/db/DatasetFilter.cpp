/*
 * Turns a filter text into a tree of And, Or and comparison nodes, then tests rows against that
 * tree. Tokenize splits the whole text first. It refuses bad quoting, bad numbers, stray
 * characters and over-long text. Parser builds the tree by recursive descent, with OR binding
 * looser than AND. It resolves field names to positions and converts each constant to its field's
 * type once, at parse time. Evaluate walks the tree for one row through Dataset::ValueAt, and a
 * NULL, a value that does not read as its type, or a DbError during conversion makes that
 * comparison false.
 */
#include "platform/db/DatasetFilter.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#include "platform/db/DbCollation.h"
#include "platform/db/DbError.h"
#include "platform/db/DbText.h"

namespace platform::db {

namespace {

enum class CompareOp { Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual, Like };

// Deeper nesting or longer text than this is refused rather than risking the stack (parsing,
// evaluation and release all recurse) on hostile text.
constexpr int kMaxDepth = 100;
// Tokenize checks this after each push, so at most this many tokens come before the closing End
// token.
constexpr std::size_t kMaxTokens = 10000;

[[noreturn]] void Fail(const std::string& detail) {
  throw DbError("Filter expression error: " + detail);
}

// Matches greedily and remembers only the last '%' or '*' seen; on a mismatch it goes back to just
// after that star and lets it take one more text character. For text "abcd" and mask "a%d": 'a'
// matches, the star is recorded at text position 1, then 'd' fails against 'b' and 'c' and matches
// at position 3.
bool LikeMatch(std::u16string_view text, std::u16string_view mask) {
  std::size_t t = 0;
  std::size_t m = 0;
  std::size_t starMask = std::u16string_view::npos;
  std::size_t starText = 0;
  while (t < text.size()) {
    if (m < mask.size() && (mask[m] == u'%' || mask[m] == u'*')) {
      starMask = m++;
      starText = t;
    } else if (m < mask.size() && (mask[m] == u'_' || mask[m] == text[t])) {
      ++m;
      ++t;
    } else if (starMask != std::u16string_view::npos) {
      m = starMask + 1;
      t = ++starText;
    } else {
      return false;
    }
  }
  // Stars left at the end of the mask match the empty rest of the text.
  while (m < mask.size() && (mask[m] == u'%' || mask[m] == u'*'))
    ++m;
  return m == mask.size();
}

// Trims blanks and tabs, then reads the text with the syntax of a stored real, so filter constants
// and text held in number fields parse alike.
std::optional<double> ParseNumber(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  if (text.empty())
    return std::nullopt;
  // The syntax of a stored number: "nan" or "inf" typed here would match no number, or all.
  if (const auto number = NumberInText(FieldType::Float, text))
    return number->AsFloat();
  return std::nullopt;
}

// A number typed in a filter, kept as exactly as it was typed: a whole number as that integer
// (Exact when the 64 bits of a long double's mantissa hold it, every value to 2^64; beyond, its
// sign and decimal digits), any other as the double it reads as, the value a real field stores
// for that text.
struct TypedNumber {
  // Whole numbers up to 2^64 hold their exact integer; other numbers, and huge ones, hold the
  // double the text reads as.
  long double Exact = 0;
  bool Whole = false;
  bool Huge = false;  // a whole number beyond 2^64
  bool Negative = false;
  std::string Digits;  // a huge one's, without leading zeros
};

static_assert(std::numeric_limits<long double>::digits >= 64,
              "every 64-bit integer and every double is exact as a long double");

// Examples: "-007" gives Whole, Negative and Exact -7. "1.5" stops at the '.' with Exact 1.5 and
// Whole false. "18446744073709551617" is longer than 2^64's digits allow, so it is Huge with those
// digits kept.
std::optional<TypedNumber> ParseTypedNumber(std::string_view text) {
  const std::optional<double> real = ParseNumber(text);
  if (!real)
    return std::nullopt;
  TypedNumber number;
  number.Exact = *real;
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
    digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return number;
  number.Whole = true;
  // Read from the trimmed text, so "+5" counts as positive.
  number.Negative = text.front() == '-';
  while (digits.size() > 1 && digits.front() == '0')
    digits.remove_prefix(1);
  constexpr std::string_view TwoTo64 = "18446744073709551616";
  // With leading zeros stripped, comparing the length and then the characters orders the digit
  // strings as numbers; 2^64 itself is not Huge.
  if (digits.size() > TwoTo64.size() || (digits.size() == TwoTo64.size() && digits > TwoTo64)) {
    number.Huge = true;
    number.Digits = std::string(digits);
    return number;
  }
  long double whole = 0;
  for (const char digit : digits)
    whole = whole * 10 + (digit - '0');  // exact: every step stays within 2^64
  number.Exact = number.Negative ? -whole : whole;
  return number;
}

// A stored number (exact as a long double) against a typed one, exactly.
int CompareWithTyped(long double value, const TypedNumber& typed) {
  if (!typed.Huge)
    return value < typed.Exact ? -1 : (typed.Exact < value ? 1 : 0);
  // Below a huge negative number every finite value of smaller size is greater (1). Below a huge
  // positive one, every such value is less (-1).
  const int sign = typed.Negative ? 1 : -1;  // the value's side of a huge number
  // A value that is no integer beyond 2^64 (every double is whole there) stands on its side.
  if (std::fabs(value) <= 0x1p64L || std::isinf(value) || (value < 0) != typed.Negative)
    return std::isinf(value) ? (value < 0 ? -1 : 1) : sign;
  // The value comes from a 64-bit integer or a double, so its integer digits (at most 309) fit
  // this buffer.
  char printed[400];
  std::snprintf(printed, sizeof printed, "%.0Lf", std::fabs(value));
  const std::string_view digits = printed;
  // Compares magnitudes by digit count and then by digits. A value of 3e19 against
  // "20000000000000000000" prints 20 digits, sorts after them and gives 1.
  const int magnitude = digits.size() != typed.Digits.size()
                            ? (digits.size() < typed.Digits.size() ? -1 : 1)
                        : digits.compare(typed.Digits) < 0 ? -1
                        : digits.compare(typed.Digits) > 0 ? 1
                                                           : 0;
  // For negative numbers the larger magnitude is the smaller number.
  return typed.Negative ? -magnitude : magnitude;
}

// Tries ISO first. Otherwise it reads "D.M.YYYY", notes with %n where that part ended, rewrites it
// as "YYYY-MM-DD" and appends the rest (such as " HH:MM"). DateTime::Parse then accepts or refuses
// the result.
std::optional<DateTime> ParseFilterDate(std::string_view text) {
  if (auto iso = DateTime::Parse(text))
    return iso;
  // Day first, as dates are typed in this system's locale.
  const std::string s(text);
  int day = 0, month = 0, year = 0, consumed = 0;
  if (std::sscanf(s.c_str(), "%2d.%2d.%4d%n", &day, &month, &year, &consumed) != 3)
    return std::nullopt;
  char iso[32];
  std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", year, month, day);
  return DateTime::Parse(std::string(iso) + s.substr(static_cast<std::size_t>(consumed)));
}

enum class TokenKind { Name, Text, Number, Operator, Open, Close, End };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;
  std::size_t position = 0;
};

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool IsNameChar(char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Positions are 1-based for error messages. The list always ends with an End token, which the
// parser relies on so that it never reads past the list.
std::vector<Token> Tokenize(std::string_view s) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (true) {
    while (i < s.size() && IsSpace(s[i]))
      ++i;
    Token t;
    t.position = i + 1;
    if (i >= s.size()) {
      tokens.push_back(t);
      return tokens;
    }
    const char c = s[i];
    // A doubled quote inside quoted text stands for one quote; text with no closing quote throws.
    if (c == '\'') {
      t.kind = TokenKind::Text;
      ++i;
      bool closed = false;
      while (i < s.size()) {
        if (s[i] == '\'') {
          if (i + 1 < s.size() && s[i + 1] == '\'') {
            t.text += '\'';
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        t.text += s[i++];
      }
      if (!closed)
        Fail("unterminated quoted text at position " + std::to_string(t.position));
    } else if (c == '[') {
      // A bracketed name may hold any characters except ']', blanks among them; "[]" is refused.
      const std::size_t end = s.find(']', i + 1);
      if (end == std::string_view::npos || end == i + 1)
        Fail("bad bracketed name at position " + std::to_string(t.position));
      t.kind = TokenKind::Name;
      t.text = std::string(s.substr(i + 1, end - i - 1));
      i = end + 1;
    } else if (IsNameStart(c)) {
      t.kind = TokenKind::Name;
      while (i < s.size() && IsNameChar(s[i]))
        t.text += s[i++];
    } else if (IsDigit(c) || ((c == '-' || c == '.') && i + 1 < s.size() && IsDigit(s[i + 1]))) {
      t.kind = TokenKind::Number;
      const std::size_t start = i++;
      while (i < s.size() && (IsDigit(s[i]) || s[i] == '.'))
        ++i;
      t.text = std::string(s.substr(start, i - start));
      if (i < s.size() && IsNameChar(s[i]))
        Fail("bad number at position " + std::to_string(t.position));
      if (!ParseNumber(t.text))
        Fail("bad number '" + t.text + "' at position " + std::to_string(t.position));
    } else if (c == '(' || c == ')') {
      t.kind = c == '(' ? TokenKind::Open : TokenKind::Close;
      t.text = c;
      ++i;
    } else if (c == '=' || c == '<' || c == '>') {
      t.kind = TokenKind::Operator;
      t.text = c;
      ++i;
      // '<' may take '=' or '>', and '>' may take '='. A second '=' after '=' becomes a token of
      // its own, so "==" fails in the parser.
      if (i < s.size() && (s[i] == '=' || (c == '<' && s[i] == '>')) && c != '=')
        t.text += s[i++];
    } else {
      Fail(std::string("unexpected character '") + c + "' at position " +
           std::to_string(t.position));
    }
    tokens.push_back(std::move(t));
    if (tokens.size() > kMaxTokens)
      Fail("expression too long");
  }
}

bool IsWord(const Token& t, std::string_view word) {
  return t.kind == TokenKind::Name && NamesEqualIgnoreCase(t.text, word);
}

}  // namespace

// And and Or nodes use only left and right. A comparison holds either otherField or one constant:
// text for LIKE and text fields, number for number fields, date for date-time fields.
struct DatasetFilter::Node {
  enum class Kind { And, Or, Compare } kind = Kind::Compare;
  std::shared_ptr<const Node> left;
  std::shared_ptr<const Node> right;
  // A comparison: the field, the operator and either a second field or a constant, prepared
  // for the field's type.
  std::size_t field = 0;
  FieldType type = FieldType::Text;
  CompareOp op = CompareOp::Equal;
  std::optional<std::size_t> otherField;
  FieldType otherType = FieldType::Text;
  std::u16string text;  // folded text or LIKE mask
  TypedNumber number;
  DateTime date;
};

namespace {

using Node = DatasetFilter::Node;

// Holds fields_ by reference, so it must not outlive the field list; Parse uses it within one
// call.
class Parser {
 public:
  Parser(std::string_view text, const std::vector<FieldDef>& fields)
      : tokens_(Tokenize(text)), fields_(fields) {}

  std::shared_ptr<const Node> Run() {
    if (Peek().kind == TokenKind::End)
      return nullptr;
    // Blank text yields a null root, and Matches treats that as matching every row.
    auto root = Expression(0);
    if (Peek().kind != TokenKind::End)
      Unexpected();
    return root;
  }

 private:
  const Token& Peek() const { return tokens_[pos_]; }
  // Stays on the End token once reached, so repeated Take and Peek calls at the end stay in range.
  const Token& Take() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }

  [[noreturn]] void Unexpected() const {
    const Token& t = Peek();
    if (t.kind == TokenKind::End)
      Fail("unexpected end of text");
    Fail("unexpected '" + t.text + "' at position " + std::to_string(t.position));
  }

  // Each OR or AND folds into the left side, so "A=1 OR B=2 AND C=3" becomes Or(A=1, And(B=2,
  // C=3)). Depth grows only at parentheses, so kMaxDepth limits their nesting.
  std::shared_ptr<const Node> Expression(int depth) {
    auto left = Term(depth);
    while (IsWord(Peek(), "OR")) {
      Take();
      auto node = std::make_shared<Node>();
      node->kind = Node::Kind::Or;
      node->left = std::move(left);
      node->right = Term(depth);
      left = std::move(node);
    }
    return left;
  }

  std::shared_ptr<const Node> Term(int depth) {
    auto left = Factor(depth);
    while (IsWord(Peek(), "AND")) {
      Take();
      auto node = std::make_shared<Node>();
      node->kind = Node::Kind::And;
      node->left = std::move(left);
      node->right = Factor(depth);
      left = std::move(node);
    }
    return left;
  }

  std::shared_ptr<const Node> Factor(int depth) {
    if (Peek().kind == TokenKind::Open) {
      if (depth >= kMaxDepth)
        Fail("expression nested too deeply");
      Take();
      auto inner = Expression(depth + 1);
      if (Peek().kind != TokenKind::Close)
        Unexpected();
      Take();
      return inner;
    }
    return Comparison();
  }

  // A linear search ignoring case; with two names that differ only in case, the first field wins.
  std::size_t FieldOf(const Token& t) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
      if (NamesEqualIgnoreCase(fields_[i].name, t.text))
        return i;
    Fail("unknown field '" + t.text + "' at position " + std::to_string(t.position));
  }

  std::shared_ptr<const Node> Comparison() {
    // The keywords cannot start a comparison, so "AND" at the start of one is reported as
    // misplaced, not as an unknown field.
    if (Peek().kind != TokenKind::Name || IsWord(Peek(), "AND") || IsWord(Peek(), "OR") ||
        IsWord(Peek(), "LIKE"))
      Unexpected();
    auto node = std::make_shared<Node>();
    node->field = FieldOf(Take());
    node->type = fields_[node->field].type;
    const std::string& fieldName = fields_[node->field].name;

    const Token& opToken = Peek();
    if (IsWord(opToken, "LIKE"))
      node->op = CompareOp::Like;
    else if (opToken.kind != TokenKind::Operator)
      Unexpected();
    else if (opToken.text == "=")
      node->op = CompareOp::Equal;
    else if (opToken.text == "<>")
      node->op = CompareOp::NotEqual;
    else if (opToken.text == "<")
      node->op = CompareOp::Less;
    else if (opToken.text == ">")
      node->op = CompareOp::Greater;
    else if (opToken.text == "<=")
      node->op = CompareOp::LessEqual;
    else if (opToken.text == ">=")
      node->op = CompareOp::GreaterEqual;
    else
      Unexpected();
    Take();

    // A field operand compares column against column. A quoted or numeric constant is converted
    // here for the left field's type: LIKE folds it as a mask whatever the type; number fields
    // accept it quoted or bare; date-time fields need quotes; every other type folds it as text,
    // so 007 on a text field compares as "007".
    const Token& operand = Peek();
    if (operand.kind == TokenKind::Name && !IsWord(operand, "AND") && !IsWord(operand, "OR") &&
        !IsWord(operand, "LIKE")) {
      if (node->op == CompareOp::Like)
        Fail("LIKE needs a quoted mask at position " + std::to_string(operand.position));
      node->otherField = FieldOf(operand);
      node->otherType = fields_[*node->otherField].type;
    } else if (operand.kind == TokenKind::Text || operand.kind == TokenKind::Number) {
      if (node->op == CompareOp::Like) {
        node->text = FoldTextCase(operand.text);
      } else if (node->type == FieldType::Integer || node->type == FieldType::Float) {
        const auto number = ParseTypedNumber(operand.text);
        if (!number)
          Fail("'" + operand.text + "' is not a number for field " + fieldName);
        node->number = *number;
      } else if (node->type == FieldType::DateTime) {
        const auto date =
            operand.kind == TokenKind::Text ? ParseFilterDate(operand.text) : std::nullopt;
        if (!date)
          Fail("'" + operand.text + "' is not a date for field " + fieldName);
        node->date = *date;
      } else {
        node->text = FoldTextCase(operand.text);
      }
    } else {
      Unexpected();
    }
    Take();
    return node;
  }

  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  const std::vector<FieldDef>& fields_;
};

bool IsNumberType(FieldType t) {
  return t == FieldType::Integer || t == FieldType::Float;
}

// Needs only operator<, which is all the folded texts, dates and long doubles compared here must
// provide.
template <class T>
int Compare3(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

bool Holds(CompareOp op, int c) {
  switch (op) {
    case CompareOp::Equal:
      return c == 0;
    case CompareOp::NotEqual:
      return c != 0;
    case CompareOp::Less:
      return c < 0;
    case CompareOp::Greater:
      return c > 0;
    case CompareOp::LessEqual:
      return c <= 0;
    case CompareOp::GreaterEqual:
      return c >= 0;
    // Never reached for LIKE, which Evaluate matches before computing any comparison result.
    case CompareOp::Like:
      return false;
  }
  return false;
}

// The number a value of a number field holds: an integer or a real that is no NaN, or a text that
// is a number in the field's own syntax (NumberInText); none for every other value.
std::optional<long double> NumberOf(const Value& v, FieldType type) {
  if (v.IsInteger())
    return static_cast<long double>(v.AsInteger());
  if (v.IsFloat()) {
    const double f = v.AsFloat();
    // A NaN yields no number, so it satisfies no comparison rather than failing every ordering
    // test.
    if (std::isnan(f))
      return std::nullopt;
    return f;
  }
  if (const auto text = v.TextIf())
    if (const auto number = NumberInText(type, *text))
      return NumberOf(*number, type);
  return std::nullopt;
}

// A stored value that does not read as its field's type (text in a number field) satisfies no
// comparison, "<>" among them, instead of failing the whole filter: number filters match numbers
// only.
bool Evaluate(const Node& node, const Dataset& ds, std::size_t row) {
  switch (node.kind) {
    case Node::Kind::And:
      // AND and OR stop early, so the right side is not evaluated once the left side decides.
      return Evaluate(*node.left, ds, row) && Evaluate(*node.right, ds, row);
    case Node::Kind::Or:
      return Evaluate(*node.left, ds, row) || Evaluate(*node.right, ds, row);
    case Node::Kind::Compare:
      break;
  }
  const Value& v = ds.ValueAt(row, node.field);
  // NULL fails every operator, "<>" among them.
  if (v.IsNull())
    return false;
  try {
    if (node.op == CompareOp::Like)
      return LikeMatch(FoldTextCase(v.AsString()), node.text);
    int c = 0;
    if (node.otherField) {
      const Value& w = ds.ValueAt(row, *node.otherField);
      if (w.IsNull())
        return false;
      // Column against column: numbers compare numerically only when both fields are numeric, and
      // date-times only when both are date-times. Any other pairing compares both values as folded
      // text.
      if (IsNumberType(node.type) && IsNumberType(node.otherType)) {
        const auto x = NumberOf(v, node.type);
        const auto y = NumberOf(w, node.otherType);
        if (!x || !y)
          return false;
        c = Compare3(*x, *y);
      } else if (node.type == FieldType::DateTime && node.otherType == FieldType::DateTime)
        c = Compare3(v.AsDateTime(), w.AsDateTime());
      else
        c = Compare3(FoldTextCase(v.AsString()), FoldTextCase(w.AsString()));
    } else if (IsNumberType(node.type)) {
      const auto x = NumberOf(v, node.type);
      if (!x)
        return false;
      c = CompareWithTyped(*x, node.number);
    } else if (node.type == FieldType::DateTime) {
      c = Compare3(v.AsDateTime(), node.date);
    } else {
      c = Compare3(FoldTextCase(v.AsString()), node.text);
    }
    return Holds(node.op, c);
  } catch (const DbError&) {
    return false;
  }
}

}  // namespace

// Throws DbError from Tokenize or Parser. The whole text is tokenized before parsing, so a bad
// character anywhere is reported first.
DatasetFilter DatasetFilter::Parse(std::string_view text, const std::vector<FieldDef>& fields) {
  DatasetFilter filter;
  filter.root_ = Parser(text, fields).Run();
  return filter;
}

// An empty filter (blank text or default-constructed) matches every row.
bool DatasetFilter::Matches(const Dataset& dataset, std::size_t row) const {
  return !root_ || Evaluate(*root_, dataset, row);
}

bool MatchesLikeMask(std::string_view text, std::string_view mask) {
  return LikeMatch(FoldTextCase(text), FoldTextCase(mask));
}

// Both the parser's constants and the evaluated values fold through here, so the two sides of a
// text comparison are always folded the same way.
std::u16string FoldTextCase(std::string_view utf8) {
  return FoldTextCaseFull(utf8);
}

}  // namespace platform::db
