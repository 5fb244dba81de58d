/*
 * Reads dates typed by users as day.month.year with dots, slashes or dashes, or as year-month-day
 * with dashes, and writes dates back as DD.MM.YYYY.
 */
#include "backoffice/shell/QuizaUserDate.h"

#include <cstdio>
#include <vector>

using platform::db::DateTime;
using platform::db::Value;

namespace {

std::string Trim(const std::string& Text) {
  const auto First = Text.find_first_not_of(" \t");
  if (First == std::string::npos) {
    return {};
  }
  return Text.substr(First, Text.find_last_not_of(" \t") - First + 1);
}

// The digit groups between one kind of separator; empty when the text holds anything else.
std::vector<std::string> Split(const std::string& Text, char Separator) {
  // Starts with one empty part, so text without the separator gives one group and "1..2" gives an
  // empty middle group.
  std::vector<std::string> Parts(1);
  for (char C : Text) {
    if (C == Separator) {
      Parts.emplace_back();
    } else if (C >= '0' && C <= '9') {
      Parts.back() += C;
    } else {
      return {};
    }
  }
  return Parts;
}

}  // namespace

std::optional<DateTime> ParseUserDate(const std::string& Text) {
  const std::string T = Trim(Text);
  if (T.empty()) {
    return std::nullopt;
  }
  // A separator the text does not use leaves other non-digits in it, so Split rejects the text for
  // that separator.
  for (char Separator : {'.', '/', '-'}) {
    const std::vector<std::string> P = Split(T, Separator);
    if (P.size() != 3) {
      continue;
    }
    // Year first ("1980-05-17") or last ("17.05.1980").
    const bool YearFirst = P[0].size() == 4 && Separator == '-';
    const std::string& Y = YearFirst ? P[0] : P[2];
    const std::string& M = P[1];
    const std::string& D = YearFirst ? P[2] : P[0];
    if (Y.size() != 4 || M.empty() || M.size() > 2 || D.empty() || D.size() > 2) {
      continue;
    }
    // Example: "7.5.1980" gives 7, 5 and 1980 and becomes "1980-05-07"; whether such a day exists
    // is left to DateTime::Parse.
    const std::string Iso = Y + (M.size() == 1 ? "-0" : "-") + M + (D.size() == 1 ? "-0" : "-") + D;
    if (auto Date = DateTime::Parse(Iso)) {
      return Date;
    }
  }
  return std::nullopt;
}

std::string UserDateText(const Value& Date) {
  if (Date.IsNull()) {
    return {};
  }
  std::optional<DateTime> D;
  if (Date.IsDateTime()) {
    D = Date.AsDateTime();
  } else {
    D = DateTime::Parse(Date.AsString());
  }
  if (!D) {
    // A text that parses as no date is returned as it stands.
    return Date.AsString();
  }
  char Text[32];
  std::snprintf(Text, sizeof Text, "%02d.%02d.%04d", D->day % 100, D->month % 100, D->year % 10000);
  return Text;
}
