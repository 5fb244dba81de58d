#pragma once

#include <memory>
#include <string>

#include "server/core/HTTPWebServLog.h"

// Access codes travel in URL queries ("/Person?PersonId=...&PersonAuthCode=..."), and a head
// repeats them in its request line and in fields such as "Referer". The log shows a query only
// by its length, as the path column does.

// The text with every query (from a "?" to the next blank or line end) written as "?+<n>bytes";
// a query already written that way is left alone.
std::string MaskLogQueries(const std::string& Text);

// A sink that masks every text of an entry before handing it on.
class QuizaServLogMaskSinkClass : public HTTPWebServLogSinkClass {
 public:
  explicit QuizaServLogMaskSinkClass(std::shared_ptr<HTTPWebServLogSinkClass> Target);
  bool IsLogUpdate() const override;
  void Post(HTTPWebServLogEntryType Entry) override;

 private:
  std::shared_ptr<HTTPWebServLogSinkClass> Target_;
};
