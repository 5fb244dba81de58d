#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/ui/QuizaPassWebFormEventHandler.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QStatusBar;
class TIEFrame;

inline constexpr const char* QuizaPassTestCaption = "Прохождение теста";
inline constexpr const char* QuizaActReviewCaption = "Результаты прохождения теста";
inline constexpr const char* QuizaPassTestPrepareErrorText = "Ошибка подготовки данных теста";
inline constexpr const char* QuizaActReviewPrepareErrorText =
    "Ошибка подготовки данных о результатах тестирования";

// The window of the in-browser test host: a page held in memory in the browser frame, and the
// navigation handler that answers the page's links and submissions. Without a handler every
// navigation goes through.
class TQuizaPassWebForm : public QDialog {
  Q_OBJECT

 public:
  explicit TQuizaPassWebForm(QWidget* owner = nullptr);
  ~TQuizaPassWebForm() override;

  // Shows the text through the frame, which keeps it as its current page.
  void ShowHTML(const std::string& html);

  QPushButton* ResetButton = nullptr;
  QPushButton* CloseButton = nullptr;
  QLineEdit* DescEdit = nullptr;
  QGroupBox* BrowserBox = nullptr;
  TIEFrame* IEFrame = nullptr;
  QStatusBar* MainStatusBar = nullptr;

  // Owned by the form.
  std::unique_ptr<QuizaPassWebFormEventHandlerClass> EventHandler;

 private slots:
  void ResetButtonClick();
  void CloseButtonClick();

 private:
  bool IEFrameWebBrowserBeforeNavigate2(const std::string& URL, const std::string& TargetFrame,
                                        const std::string& PostData, const std::string& Headers);
};

// Opens a run of the test file in a window of its own (a child of the application's MDI area
// when there is one) and returns it; nullptr after the message when the test cannot be shown.
TQuizaPassWebForm* PassTestInBrowser(const std::string& path);

// The review window of a stored act, ready to be shown; nullptr after the message when the act
// cannot be shown.
std::unique_ptr<TQuizaPassWebForm> CreateActReviewForm(const std::string& PersonId,
                                                       const std::string& TestId,
                                                       std::int32_t ActId);
// Shows the review of a stored act modally.
void ShowActInBrowser(const std::string& PersonId, const std::string& TestId, std::int32_t ActId);
