/*
 * Drives the QtMessages dialogs from inside their own modal loops. A zero-delay timer finds the
 * active modal widget, checks what it shows, and closes it. The blocking call then returns
 * whatever that close chose. The login tests check the typed values and that a rejected dialog
 * leaves the caller's strings alone. The message box tests check the text, the icon and the
 * mapping of the clicked button.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "platform/ui/LoginDialog.h"
#include "platform/ui/QtMessages.h"

namespace {

// One QApplication per process, made on first call and kept for every test. argc and argv are
// static because QApplication keeps referring to them while it lives.
QApplication& App() {
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

// Runs `action` on the modal widget once it is shown.
void WhenModal(std::function<void(QWidget*)> action) {
  // The timer fires only once an event loop runs, which is the modal dialog's exec. If no modal
  // widget is active yet, it arms itself again for the next turn of the loop.
  QTimer::singleShot(0, [action] {
    QWidget* w = QApplication::activeModalWidget();
    if (w == nullptr) {
      WhenModal(action);
      return;
    }
    action(w);
  });
}

}  // namespace

TEST(QtMessages, LoginDialogGivesTheTypedValues) {
  App();
  platform::QtMessages messages;
  // This has to be armed before PromptLogin, which blocks until the dialog closes.
  WhenModal([](QWidget* w) {
    auto* dialog = dynamic_cast<platform::LoginDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->user(), "proposed");
    EXPECT_EQ(dialog->passwordEdit()->echoMode(), QLineEdit::Password);
    dialog->userEdit()->setText("Пользователь");
    dialog->passwordEdit()->setText("p;w}");
    dialog->accept();
  });
  std::string user = "proposed";
  std::string password;
  ASSERT_TRUE(messages.PromptLogin("QUIZA", user, password));
  EXPECT_EQ(user, "Пользователь");
  EXPECT_EQ(password, "p;w}");

  WhenModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  std::string untouched = "u";
  EXPECT_FALSE(messages.PromptLogin("QUIZA", untouched, password));
  EXPECT_EQ(untouched, "u");
}

TEST(QtMessages, MessageBoxShowsTheTextAndReturnsTheButton) {
  App();
  platform::QtMessages messages;
  WhenModal([](QWidget* w) {
    auto* box = dynamic_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text().toStdString(), "Ошибка подключения к БД");
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    // Clicking Cancel is what makes ShowMessage return MessageResult::Cancel below.
    box->button(QMessageBox::Cancel)->click();
  });
  EXPECT_EQ(messages.ShowMessage("Quiza", "Ошибка подключения к БД", platform::MessageKind::Error,
                                 platform::MessageButtons::Cancel),
            platform::MessageResult::Cancel);
  WhenModal([](QWidget* w) { static_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click(); });
  EXPECT_EQ(messages.ShowMessage("Quiza", "?", platform::MessageKind::Question,
                                 platform::MessageButtons::YesNo),
            platform::MessageResult::Yes);
}
