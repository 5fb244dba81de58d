// Qt's own texts in the windowed programs' language: a standard message box and a file dialog
// after the programs' start-up has loaded Qt's translations.
#include "platform/ui/QtStartup.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include "platform/ui/QtMessages.h"

namespace {

TEST(QtStartup, StandardDialogsSpeakRussian) {
  platform::QtProgramArguments Arguments("test_platform_ui_startup");
  QApplication Application(Arguments.Count(), Arguments.Vector());
  ASSERT_TRUE(platform::InstallQtTranslations());

  QStringList Buttons;
  QTimer::singleShot(0, [&Buttons] {
    auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(Box, nullptr);
    for (QAbstractButton* Button : Box->buttons()) {
      Buttons << Button->text();
    }
    Box->reject();
  });
  platform::QtMessages().ShowMessage("Заголовок", "Текст", platform::MessageKind::Question,
                                     platform::MessageButtons::YesNoCancel);
  EXPECT_TRUE(Buttons.contains("&Да")) << Buttons.join(",").toStdString();
  EXPECT_TRUE(Buttons.contains("&Нет")) << Buttons.join(",").toStdString();
  EXPECT_TRUE(Buttons.contains("Отмена")) << Buttons.join(",").toStdString();

  // Qt's own file dialog, as the programs open it for a folder or a file.
  QFileDialog Dialog(nullptr, "Выбор", "/tmp");
  Dialog.setOption(QFileDialog::DontUseNativeDialog);
  Dialog.setAcceptMode(QFileDialog::AcceptOpen);
  QStringList DialogTexts;
  for (QAbstractButton* Button : Dialog.findChildren<QAbstractButton*>()) {
    DialogTexts << Button->text();
  }
  EXPECT_TRUE(DialogTexts.contains("&Открыть") || DialogTexts.contains("Открыть"))
      << DialogTexts.join(",").toStdString();
}

}  // namespace
