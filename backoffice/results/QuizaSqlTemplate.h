#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/DbValue.h"

// A query kept as lines of SQL with its bound values. The back office's templates start their
// condition with "(0 = 0)" and carry the marker line " AND (1 = 1)"; templates whose conditions
// the code rewrites carry " AND (2 = 2)" below it, and generated condition lines go between the
// two. Generated conditions carry named markers (":Name") whose values live in Params: values
// never become part of the SQL text.
struct QuizaSqlTemplate {
  std::vector<std::string> Lines;
  // Values of the named markers of the text (names compared ignoring letter case by the query).
  std::map<std::string, platform::db::Value> Params;

  std::string Text() const;  // the lines joined by LF
};

// A generated condition: its lines (each starting with " AND ") and the values of its markers.
struct QuizaSqlCondition {
  std::string Text;
  std::map<std::string, platform::db::Value> Params;
  bool operator==(const QuizaSqlCondition& Other) const;
};

// The index of the first line that, upper-cased and trimmed, equals the marker upper-cased and
// trimmed, or -1.
int FindSqlMarkerLine(const std::vector<std::string>& Lines, const std::string& Marker);
// The lines strictly between the two marker lines joined by LF; empty when a marker is missing or
// the start marker does not come before the end marker.
std::string GetSqlBetweenMarkers(const std::vector<std::string>& Lines,
                                 const std::string& StartMarker, const std::string& EndMarker);
// Replaces the lines strictly between the two marker lines by the lines of Text; false, with
// nothing changed, when a marker is missing or out of order.
bool ReplaceSqlBetweenMarkers(std::vector<std::string>& Lines, const std::string& Text,
                              const std::string& StartMarker, const std::string& EndMarker);

// "(" + Column IN (:Prefix0, :Prefix1, ...) + ")" with one bound value per item, in item order;
// empty for no items. A list longer than QuizaSqlInChunkSize (a selection of a whole company)
// would exceed the engines' limits on bound values (psqlODBC loses the connection from about 7,450
// on): on SQLite and PostgreSQL it becomes one bound value, the items as a JSON array that the
// engine unpacks (:Prefix); on other engines, IN lists of at most QuizaSqlInChunkSize items joined
// by OR.
QuizaSqlCondition BuildSqlInCondition(const std::string& Column,
                                      const std::vector<std::string>& Values,
                                      const std::string& ParamPrefix,
                                      platform::db::Engine Engine = platform::db::Engine::Other);
constexpr std::size_t QuizaSqlInChunkSize = 500;

// The texts as a JSON array of strings.
std::string QuizaSqlJsonArray(const std::vector<std::string>& Values);

// The markers the back office uses.
extern const char* const QuizaSqlMarker1;  // " AND (1 = 1)"
extern const char* const QuizaSqlMarker2;  // " AND (2 = 2)"
