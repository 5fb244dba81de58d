#pragma once

// The navigation handlers of the in-browser test host. A handler is given every navigation the
// shown page asks for (URL with the frame's base removed, target frame, POST body, headers) and
// answers whether it is cancelled and which page, if any, is shown instead.

#include <string>

#include "platform/xml/XmlDocument.h"

inline constexpr const char* QuizaPassTestResultPath = "/Person_TestResult";
inline constexpr const char* QuizaPassTestDataErrorText = "Ошибка обработки данных теста";

class QuizaPassWebFormEventHandlerClass {
 public:
  // True cancels the navigation; html is the page to show instead (nothing when empty).
  virtual bool HandleNavigate(std::string& html, const std::string& URL,
                              const std::string& TargetFrame, const std::string& PostData,
                              const std::string& Headers) = 0;
  virtual ~QuizaPassWebFormEventHandlerClass() = default;
};

// A test run: a submission is scored at once and its result shown; nothing is stored. The links
// of the application's pages start the run over; everything else is cancelled.
class QuizaPassTestEventHandlerClass : public QuizaPassWebFormEventHandlerClass {
 public:
  bool HandleNavigate(std::string& html, const std::string& URL, const std::string& TargetFrame,
                      const std::string& PostData, const std::string& Headers) override;

  std::string TestPageHTML;
  platform::XmlDocument TestDocument;

 private:
  // The result page of a submission; false when it cannot be parsed, scored or transformed.
  bool RenderResultPage(std::string& html, const std::string& PostData);
};

// The review of a stored act: the page cannot leave itself.
class QuizaPassReviewTestActViewEventHandlerClass : public QuizaPassWebFormEventHandlerClass {
 public:
  bool HandleNavigate(std::string& html, const std::string& URL, const std::string& TargetFrame,
                      const std::string& PostData, const std::string& Headers) override;
};

// The host window's part of a navigation: nothing happens until the frame has loaded its text
// and a handler is set; then the frame's base is removed from the URL (the path and its query
// remain) and the handler decides. Returns true when the navigation is cancelled.
bool QuizaPassWebFormNavigate(QuizaPassWebFormEventHandlerClass* handler, bool htmlLoaded,
                              std::string URL, const std::string& TargetFrame,
                              const std::string& PostData, const std::string& Headers,
                              std::string& html);
