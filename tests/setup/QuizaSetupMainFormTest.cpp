// The backdrop opens the wizard once, keeps its banner across long steps and ends with it.
#include "setup/QuizaSetupMainForm.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "SetupTestSupport.h"
#include "SetupUiTestSupport.h"
#include "setup/ODBCCatalogue.h"
#include "setup/QuizaSetupCoreForm.h"
#include "setup/SetupGlobals.h"
#include "tests/DocPictures.h"

namespace {

using namespace setuptest;

class QuizaSetupMainFormTest : public SetupEnvironment {
 protected:
  void SetUp() override {
    SetupEnvironment::SetUp();
    App();
  }
};

TEST_F(QuizaSetupMainFormTest, WizardRunsModallyAndTheBackdropClosesAfterIt) {
  fs::path Install = MakeInstallFolder();
  InitSetupGlobals(Install.string());
  // The driver is installed by the installer stand-in, so the banner changes during the run.
  WriteFile(SysIni / "odbcinst.ini", "");
  WriteFile(DriverInstallerPath, "#!/bin/sh\nprintf '%s' '" + std::string(SQLite3DriverEntry) +
                                     "' >> \"$ODBCSYSINI/odbcinst.ini\"\n");
  fs::permissions(DriverInstallerPath, fs::perms::owner_all);

  TQuizaSetupMainForm Form;
  QuizaSetupMainForm = &Form;
  const QString Banner = Form.SetupLabel->text();
  const QString BannerAdd = Form.SetupAddLabel->text();
  EXPECT_EQ(Form.windowTitle().toStdString(), "Программный комплекс ZolvTest");
  std::vector<std::string> Log;
  bool WizardSeen = false;
  bool Busy = false;  // the driver step processes events, so the timer can fire inside it
  // Once the modal wizard is up: fast install, then "Готово".
  QTimer Driver;
  QObject::connect(&Driver, &QTimer::timeout, [&] {
    if (Busy || QuizaSetupCoreForm == nullptr || !QuizaSetupCoreForm->isVisible()) {
      return;
    }
    Busy = true;
    WizardSeen = true;
    EXPECT_EQ(QuizaSetupCoreForm->parent(), &Form);
    // The first and the last page, as the administrator's guide shows them.
    EXPECT_TRUE(quiza_test::ShowsSomething(
        quiza_test::SaveDocPicture(QuizaSetupCoreForm, "setup-first-page")));
    QuizaSetupCoreForm->ButtonNext->click();
    Log = QuizaSetupCoreForm->LogLines();
    EXPECT_TRUE(quiza_test::ShowsSomething(
        quiza_test::SaveDocPicture(QuizaSetupCoreForm, "setup-last-page")));
    QuizaSetupCoreForm->ButtonNext->click();
    Busy = false;
  });
  Driver.start(20);
  Form.show();
  QElapsedTimer Guard;
  Guard.start();
  while (Form.isVisible() && Guard.elapsed() < 20000) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  Driver.stop();
  QuizaSetupMainForm = nullptr;

  EXPECT_TRUE(WizardSeen);
  EXPECT_FALSE(Form.isVisible());
  EXPECT_EQ(QuizaSetupCoreForm, nullptr);
  EXPECT_EQ(Form.SetupLabel->text(), Banner);
  EXPECT_EQ(Form.SetupAddLabel->text(), BannerAdd);
  EXPECT_NE(std::find(Log.begin(), Log.end(), "Драйвер успешно установлен"), Log.end());
  EXPECT_TRUE(fs::exists(Install / "setup.log"));
  EXPECT_TRUE(DataSourceExists("QUIZA"));
  EXPECT_TRUE(Messages->Texts.empty());
}

}  // namespace
