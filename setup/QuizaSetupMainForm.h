#pragma once

#include <QMainWindow>

class QLabel;
class TQuizaSetupMainForm;

// The backdrop behind the wizard; its two labels are the status banner of long steps.
class TQuizaSetupMainForm : public QMainWindow {
 public:
  explicit TQuizaSetupMainForm(QWidget* Parent = nullptr);
  ~TQuizaSetupMainForm() override;

  void FormShow();
  // Opens the wizard once (modal); when it closes, the backdrop closes and the program ends.
  void FormActivate();

  // Sets or reads the banner.
  void SetBanner(const QString& Text, const QString& AddText);
  QString BannerText() const;
  QString BannerAddText() const;

  QLabel* SetupImage = nullptr;
  QLabel* SetupLabel = nullptr;
  QLabel* SetupAddLabel = nullptr;

 protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  bool Activated = false;
};

extern TQuizaSetupMainForm* QuizaSetupMainForm;
