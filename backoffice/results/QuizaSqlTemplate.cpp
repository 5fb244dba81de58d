/*
 * Keeps SQL as a list of lines whose generated conditions sit between two marker lines, and builds
 * those conditions with bound values. The get and replace functions locate both markers through
 * one shared search that ignores case and surrounding blanks and requires the start before the
 * end, so they agree on the span. BuildSqlInCondition turns a value list into an IN test plus its
 * parameter map, using QuizaSqlJsonArray when the list travels as a single bound value.
 */
#include "backoffice/results/QuizaSqlTemplate.h"

#include <QString>
#include <algorithm>
#include <cstdio>
#include <sstream>

const char* const QuizaSqlMarker1 = " AND (1 = 1)";
const char* const QuizaSqlMarker2 = " AND (2 = 2)";

namespace {

// Both the marker and each line pass through this, so " and (1 = 1) " still matches
// QuizaSqlMarker1.
QString MarkerKey(const std::string& Line) {
  return QString::fromStdString(Line).trimmed().toUpper();
}

// The positions of both markers, or false when one is missing or they are out of order.
bool FindMarkers(const std::vector<std::string>& Lines, const std::string& StartMarker,
                 const std::string& EndMarker, int& Start, int& End) {
  Start = FindSqlMarkerLine(Lines, StartMarker);
  End = FindSqlMarkerLine(Lines, EndMarker);
  // Requiring Start < End also rejects a start marker found at or below the end marker.
  return Start >= 0 && End >= 0 && Start < End;
}

}  // namespace

std::string QuizaSqlTemplate::Text() const {
  std::string Result;
  for (std::size_t Index = 0; Index < Lines.size(); ++Index) {
    if (Index > 0)
      Result += '\n';
    Result += Lines[Index];
  }
  return Result;
}

// Params is an ordered map, so equal sizes plus every name found in Other mean the same set of
// names; values compare by null-ness and string form.
bool QuizaSqlCondition::operator==(const QuizaSqlCondition& Other) const {
  if (Text != Other.Text || Params.size() != Other.Params.size())
    return false;
  for (const auto& [Name, Value] : Params) {
    const auto Found = Other.Params.find(Name);
    if (Found == Other.Params.end() || Found->second.IsNull() != Value.IsNull() ||
        Found->second.AsString() != Value.AsString())
      return false;
  }
  return true;
}

int FindSqlMarkerLine(const std::vector<std::string>& Lines, const std::string& Marker) {
  const QString Key = MarkerKey(Marker);
  for (std::size_t Index = 0; Index < Lines.size(); ++Index)
    if (MarkerKey(Lines[Index]) == Key)
      return static_cast<int>(Index);
  return -1;
}

std::string GetSqlBetweenMarkers(const std::vector<std::string>& Lines,
                                 const std::string& StartMarker, const std::string& EndMarker) {
  int Start = 0;
  int End = 0;
  if (!FindMarkers(Lines, StartMarker, EndMarker, Start, End))
    return {};
  std::string Result;
  for (int Index = Start + 1; Index < End; ++Index) {
    if (Index > Start + 1)
      Result += '\n';
    Result += Lines[static_cast<std::size_t>(Index)];
  }
  return Result;
}

bool ReplaceSqlBetweenMarkers(std::vector<std::string>& Lines, const std::string& Text,
                              const std::string& StartMarker, const std::string& EndMarker) {
  int Start = 0;
  int End = 0;
  if (!FindMarkers(Lines, StartMarker, EndMarker, Start, End))
    return false;
  // Erasing only lines after Start keeps Start valid as the insertion point.
  Lines.erase(Lines.begin() + Start + 1, Lines.begin() + End);
  std::vector<std::string> Inserted;
  std::string Line;
  std::istringstream Stream(Text);
  // No line comes from empty Text or after a final LF, so "a\nb\n" inserts two lines and "" just
  // empties the span; the CR of a CRLF ending is dropped.
  while (std::getline(Stream, Line)) {
    if (!Line.empty() && Line.back() == '\r')
      Line.pop_back();
    Inserted.push_back(Line);
  }
  Lines.insert(Lines.begin() + Start + 1, Inserted.begin(), Inserted.end());
  return true;
}

std::string QuizaSqlJsonArray(const std::vector<std::string>& Values) {
  std::string Json = "[";
  for (std::size_t Index = 0; Index < Values.size(); ++Index) {
    Json += Index > 0 ? ",\"" : "\"";
    for (const char C : Values[Index]) {
      const auto Byte = static_cast<unsigned char>(C);
      if (C == '"' || C == '\\') {
        Json += '\\';
        Json += C;
      } else if (Byte < 0x20) {
        char Escaped[8];
        std::snprintf(Escaped, sizeof Escaped, "\\u%04x", Byte);
        Json += Escaped;
      } else {
        Json += C;
      }
    }
    Json += '"';
  }
  return Json + "]";
}

QuizaSqlCondition BuildSqlInCondition(const std::string& Column,
                                      const std::vector<std::string>& Values,
                                      const std::string& ParamPrefix, platform::db::Engine Engine) {
  QuizaSqlCondition Condition;
  if (Values.empty())
    return Condition;
  // Lists of up to QuizaSqlInChunkSize values, and lists of any length on Engine::Other, take the
  // per-value form below.
  if (Values.size() > QuizaSqlInChunkSize && Engine != platform::db::Engine::Other) {
    // On PostgreSQL the items split from one text at a separator no code holds: the planner folds
    // the split into a constant array, so it knows how many items there are and matches them by
    // hashing (for the elements of a JSON array it assumes a hundred and joined thousands of
    // employees by index look-ups, several times slower).
    constexpr char Separator = '\x1f';
    // A value holding the separator would split into two items, so such lists take the JSON form
    // even on PostgreSQL.
    const bool Splittable =
        Engine == platform::db::Engine::PostgreSQL &&
        std::none_of(Values.begin(), Values.end(), [](const std::string& Value) {
          return Value.find(Separator) != std::string::npos;
        });
    if (Splittable) {
      std::string Joined = Values.front();
      for (std::size_t Index = 1; Index < Values.size(); ++Index)
        (Joined += Separator) += Values[Index];
      // chr(31) is the same character as Separator; the single parameter is named ParamPrefix with
      // no index.
      Condition.Text =
          "(" + Column + " = ANY (string_to_array(CAST(:" + ParamPrefix + " AS text), chr(31))))";
      Condition.Params.emplace(ParamPrefix, platform::db::Value(std::move(Joined)));
      return Condition;
    }
    // SQLite unpacks the array with json_each; any other engine reaching here uses
    // json_array_elements_text.
    Condition.Text =
        "(" + Column +
        (Engine == platform::db::Engine::SQLite
             ? " IN (SELECT value FROM json_each(:" + ParamPrefix + ")))"
             : " IN (SELECT json_array_elements_text(CAST(:" + ParamPrefix + " AS json))))");
    Condition.Params.emplace(ParamPrefix, platform::db::Value(QuizaSqlJsonArray(Values)));
    return Condition;
  }
  // A new IN list opens at every QuizaSqlInChunkSize-th value, joined by OR. Example, prefix p: 3
  // values give "(col IN (:p0, :p1, :p2))"; 1200 values give lists :p0..:p499, :p500..:p999 and
  // :p1000..:p1199 inside one outer pair of parentheses.
  Condition.Text = "(";
  for (std::size_t Index = 0; Index < Values.size(); ++Index) {
    const std::string Name = ParamPrefix + std::to_string(Index);
    if (Index % QuizaSqlInChunkSize == 0)
      Condition.Text += (Index > 0 ? ") OR " : "") + Column + " IN (";
    else
      Condition.Text += ", ";
    Condition.Text += ":" + Name;
    Condition.Params.emplace(Name, platform::db::Value(Values[Index]));
  }
  Condition.Text += "))";
  return Condition;
}
