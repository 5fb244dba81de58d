#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

// The about box: product, version with the database model, and the two web addresses.
class TQuizaAboutForm : public QDialog {
 public:
  explicit TQuizaAboutForm(QWidget* Owner = nullptr);

  // Opens the caption of a link label in the browser.
  void URLLabelClick(QObject* Sender);

  QLabel* ProductNameLabel;
  QLabel* ProductOrgModelLabel;
  QLabel* ProductDescLabel;
  QLabel* VersionLabel;
  QLabel* SoftURLSignLabel;
  QLabel* SoftURLLabel;
  QLabel* DeveloperURLLabel;
  QPushButton* OKButton;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void FormCreate();
};
