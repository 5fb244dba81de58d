/*
 * Builds the backdrop (a full-window gradient with two banner labels) and runs the wizard from it.
 * The first showEvent queues FormActivate, which opens the wizard modally, then deletes it, clears
 * the global and closes the backdrop. The global QuizaSetupCoreForm is shared with closeEvent:
 * closing the backdrop while the wizard is open ends the wizard's modal loop, and FormActivate
 * then frees it.
 */
#include "setup/QuizaSetupMainForm.h"

#include <QCloseEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "setup/QuizaSetupCoreForm.h"

TQuizaSetupMainForm* QuizaSetupMainForm = nullptr;

TQuizaSetupMainForm::TQuizaSetupMainForm(QWidget* Parent) : QMainWindow(Parent) {
  setWindowTitle(QString::fromUtf8("Программный комплекс ZolvTest"));
  // With the customize hint and only the title hint, the title bar has no minimize, maximize or
  // close buttons.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  SetupImage = new QLabel;
  SetupImage->setAutoFillBackground(true);
  SetupImage->setStyleSheet(
      "background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
      "stop:0 #0b2a5b, stop:1 #2f6db5);");
  SetupImage->setScaledContents(true);
  SetupLabel = new QLabel(QString::fromUtf8("ZolvTest"), SetupImage);
  SetupLabel->setStyleSheet(
      "color: white; background: transparent; font-weight: bold; "
      "font-style: italic; font-size: 21px;");
  SetupAddLabel = new QLabel(QString::fromUtf8("Автоматизированная система \n"
                                               "для корпоративного тестирования\n"
                                               "знаний персонала"),
                             SetupImage);
  SetupAddLabel->setStyleSheet(
      "color: yellow; background: transparent; font-weight: bold; "
      "font-style: italic; font-size: 19px;");
  auto* Layout = new QVBoxLayout(SetupImage);
  Layout->addWidget(SetupLabel);
  Layout->addWidget(SetupAddLabel);
  Layout->addStretch();
  setCentralWidget(SetupImage);
}

TQuizaSetupMainForm::~TQuizaSetupMainForm() {
  // The global is cleared only while it still points at this form, so a form registered in it
  // later is left alone.
  if (QuizaSetupMainForm == this) {
    QuizaSetupMainForm = nullptr;
  }
}

void TQuizaSetupMainForm::FormShow() {
  // The vertical layout gives both banner labels the full client width; the window opens
  // maximized.
  SetupLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  SetupAddLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void TQuizaSetupMainForm::FormActivate() {
  // A repeated activation only brings the running wizard forward instead of opening a second one.
  if (QuizaSetupCoreForm != nullptr) {
    QuizaSetupCoreForm->activateWindow();
    return;
  }
  QuizaSetupCoreForm = new TQuizaSetupCoreForm(this);
  QuizaSetupCoreForm->exec();
  delete QuizaSetupCoreForm;
  QuizaSetupCoreForm = nullptr;
  close();
}

void TQuizaSetupMainForm::SetBanner(const QString& Text, const QString& AddText) {
  SetupLabel->setText(Text);
  SetupAddLabel->setText(AddText);
}

QString TQuizaSetupMainForm::BannerText() const {
  return SetupLabel->text();
}

QString TQuizaSetupMainForm::BannerAddText() const {
  return SetupAddLabel->text();
}

void TQuizaSetupMainForm::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  FormShow();
  // Activated makes only the first show event open the wizard; later show events only rerun
  // FormShow.
  if (!Activated) {
    Activated = true;
    // The zero-delay timer lets this show event return first, so the backdrop is on screen before
    // exec starts the wizard's modal loop.
    QTimer::singleShot(0, this, [this] { FormActivate(); });
  }
}

void TQuizaSetupMainForm::closeEvent(QCloseEvent* Event) {
  // A wizard still open ends its modal loop; FormActivate frees it.
  if (QuizaSetupCoreForm != nullptr) {
    QuizaSetupCoreForm->done(QDialog::Rejected);
  }
  QMainWindow::closeEvent(Event);
}
