/*
 * Masks URL queries in log text. MaskLogQueries scans for each "?" and replaces everything up to
 * the next blank or line end with its length, but leaves a lone "?" or an already masked
 * "?+<digits>bytes" as it is. The sink applies this to each text field of an entry before passing
 * it to its target.
 */
#include "server/app/QuizaServLogMask.h"

#include <cctype>
#include <utility>

namespace {

bool IsQueryEnd(char C) {
  return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

// "?+123bytes", the form the log already uses.
bool IsMaskedQuery(const std::string& Query) {
  if (Query.size() < 7 || Query.compare(0, 2, "?+") != 0 ||
      Query.compare(Query.size() - 5, 5, "bytes") != 0) {
    return false;
  }
  for (std::size_t i = 2; i < Query.size() - 5; ++i) {
    if (std::isdigit(static_cast<unsigned char>(Query[i])) == 0) {
      return false;
    }
  }
  // "?+bytes" is seven characters with no digits, so it is masked again as "?+6bytes" rather than
  // kept.
  return Query.size() > 7;
}

}  // namespace

std::string MaskLogQueries(const std::string& Text) {
  std::string Result;
  Result.reserve(Text.size());
  std::size_t i = 0;
  while (i < Text.size()) {
    if (Text[i] != '?') {
      Result += Text[i++];
      continue;
    }
    std::size_t End = i + 1;
    while (End < Text.size() && !IsQueryEnd(Text[End])) {
      ++End;
    }
    const std::string Query = Text.substr(i, End - i);
    if (Query.size() == 1 || IsMaskedQuery(Query)) {
      Result += Query;
    } else {
      // The length excludes the "?", so "?a=1" becomes "?+3bytes".
      Result += "?+" + std::to_string(Query.size() - 1) + "bytes";
    }
    i = End;
  }
  return Result;
}

QuizaServLogMaskSinkClass::QuizaServLogMaskSinkClass(
    std::shared_ptr<HTTPWebServLogSinkClass> Target)
    : Target_(std::move(Target)) {}

bool QuizaServLogMaskSinkClass::IsLogUpdate() const {
  return Target_ && Target_->IsLogUpdate();
}

void QuizaServLogMaskSinkClass::Post(HTTPWebServLogEntryType Entry) {
  // Without a target, the entry is dropped.
  if (!Target_) {
    return;
  }
  Entry.Event = MaskLogQueries(Entry.Event);
  Entry.ReqPath = MaskLogQueries(Entry.ReqPath);
  Entry.Request = MaskLogQueries(Entry.Request);
  Entry.Responce = MaskLogQueries(Entry.Responce);
  Entry.Text = MaskLogQueries(Entry.Text);
  Target_->Post(std::move(Entry));
}
