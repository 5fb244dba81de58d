/*
 * Drives TQuizaSetupForm inside a real QApplication. Each test loads a QuizaSetupHeaderClass
 * record with SetupToForm, acts on the widgets through mouse and key events or direct setters, and
 * reads the record back with FormToSetup. A global gtest environment creates the application once
 * before all tests and deletes it after the last, so every form built inside a test has Qt
 * running. The checks cover defaults shown for empty optional fields, trimming, deriving the SMTP
 * user and server from the mail address, port parsing and refusal, password generation, length
 * limits and the dialog's results. Message boxes raised by a refused save are captured by
 * MessageRecorder, which swaps in a recording message interface while it lives.
 */
#include "core/ui/QuizaSetupFormUnit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/platform/base/RecordingMessages.h"

namespace {

// The application object lives from before the first test to after the last, and is destroyed
// while Qt's own globals still exist.
class ApplicationEnvironment : public ::testing::Environment {
 public:
  // Argc and the argv array are static because QApplication keeps references to them for its whole
  // life, so locals would dangle once SetUp returned.
  void SetUp() override {
    static int Argc = 1;
    static char Name[] = "test_core_ui";
    static char* Argv[] = {Name, nullptr};
    Application = new QApplication(Argc, Argv);
  }
  void TearDown() override { delete Application; }

 private:
  QApplication* Application = nullptr;
};

// Calling AddGlobalTestEnvironment from a namespace-scope initializer registers the environment
// before the tests run, and gtest takes ownership of the object. The variable exists only to force
// that call.
[[maybe_unused]] ::testing::Environment* const Registered =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

// Installs a recorder of message boxes for the life of the object.
class MessageRecorder {
 public:
  // The recorder is created first so that SetMessages can install it. The interface it replaces is
  // kept so the destructor can put it back.
  MessageRecorder() : Recorder(std::make_shared<RecordingMessages>()) {
    Previous = platform::SetMessages(Recorder);
  }
  // Restoring the previous interface sends later message boxes back where they went before.
  // Copying is deleted so the restore happens exactly once.
  ~MessageRecorder() { platform::SetMessages(Previous); }
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;
  // Texts grows by one for each message shown while this object is installed, so tests compare its
  // size before and after an action.
  const std::vector<std::string>& Texts() const { return Recorder->Texts; }

 private:
  std::shared_ptr<RecordingMessages> Recorder;
  std::shared_ptr<platform::MessageInterface> Previous;
};

class SetupFormTest : public ::testing::Test {
 protected:
  // Every field is filled and none is left to a default, so each check box loads unchecked.
  // WebAdminPassword has an inner blank to show that trimming touches only the ends.
  static QuizaSetupHeaderClass FullRecord() {
    QuizaSetupHeaderClass R;
    R.OrgName = "ООО Ромашка";
    R.TestBasePath = "/srv/tests";
    R.DataSourceName = "OTHER_DSN";
    R.WebServerAddr = "quiza.corp";
    R.WebServerPort = "8080";
    R.MailAddr = "robot@mail.corp";
    R.MailSMTPUserName = "smtpuser";
    R.MailSMTPPassword = "s3cret";
    R.MailSMTPServerAddr = "smtp.corp";
    R.MailSMTPServerPort = "587";
    R.WebAdminPassword = "pass word";
    return R;
  }

  // Uses EXPECT rather than ASSERT, so every differing field is reported instead of stopping at
  // the first.
  static void ExpectSame(const QuizaSetupHeaderClass& A, const QuizaSetupHeaderClass& B) {
    EXPECT_EQ(A.OrgName, B.OrgName);
    EXPECT_EQ(A.TestBasePath, B.TestBasePath);
    EXPECT_EQ(A.DataSourceName, B.DataSourceName);
    EXPECT_EQ(A.WebServerAddr, B.WebServerAddr);
    EXPECT_EQ(A.WebServerPort, B.WebServerPort);
    EXPECT_EQ(A.MailAddr, B.MailAddr);
    EXPECT_EQ(A.MailSMTPUserName, B.MailSMTPUserName);
    EXPECT_EQ(A.MailSMTPPassword, B.MailSMTPPassword);
    EXPECT_EQ(A.MailSMTPServerAddr, B.MailSMTPServerAddr);
    EXPECT_EQ(A.MailSMTPServerPort, B.MailSMTPServerPort);
    EXPECT_EQ(A.WebAdminPassword, B.WebAdminPassword);
  }
};

// Only MailAddr is set. The form shows the standard ports 80 and 25, derives the SMTP user and
// server from the parts before and after the '@', and disables each defaulted or derived edit.
TEST_F(SetupFormTest, EmptyOptionalFieldsShowDefaultsAndComeBackEmpty) {
  QuizaSetupHeaderClass In;
  In.MailAddr = "robot@mail.corp";
  TQuizaSetupForm Form;
  EXPECT_EQ(Form.windowTitle(), "Настройка");
  EXPECT_EQ(Form.SetupPageControl->currentWidget(), Form.CommonTabSheet);
  Form.SetupToForm(In);

  EXPECT_TRUE(Form.WebServerPortDefCheckBox->isChecked());
  EXPECT_EQ(Form.WebServerPortEdit->text(), "80");
  EXPECT_FALSE(Form.WebServerPortEdit->isEnabled());
  EXPECT_TRUE(Form.MailSMTPServerPortDefCheckBox->isChecked());
  EXPECT_EQ(Form.MailSMTPServerPortEdit->text(), "25");
  EXPECT_FALSE(Form.MailSMTPServerPortEdit->isEnabled());
  EXPECT_EQ(Form.MailSMTPUserNameEdit->text(), "robot");
  EXPECT_FALSE(Form.MailSMTPUserNameEdit->isEnabled());
  EXPECT_EQ(Form.MailSMTPServerAddrEdit->text(), "mail.corp");
  EXPECT_FALSE(Form.MailSMTPServerAddrEdit->isEnabled());
  EXPECT_TRUE(Form.MailSMTPPasswordNoneCheckBox->isChecked());
  EXPECT_EQ(Form.MailSMTPPasswordEdit->text(), "");
  EXPECT_FALSE(Form.MailSMTPPasswordEdit->isEnabled());
  // Opened as created, the test folder is locked.
  EXPECT_FALSE(Form.TestBasePathEdit->isEnabled());
  EXPECT_FALSE(Form.TestBasePathLockWarnLabel->isHidden());

  // Out starts with junk in each optional field, which proves that FormToSetup writes empty
  // strings for checked boxes instead of leaving old values.
  QuizaSetupHeaderClass Out;
  Out.WebServerPort = "x";
  Out.MailSMTPServerPort = "x";
  Out.MailSMTPUserName = "x";
  Out.MailSMTPServerAddr = "x";
  Out.MailSMTPPassword = "x";
  // DataSourceName is preset from In so that ExpectSame holds for it whether or not FormToSetup
  // writes that field.
  Out.DataSourceName = In.DataSourceName;
  Form.FormToSetup(Out);
  ExpectSame(In, Out);
}

// With every optional field filled, all five boxes load unchecked with their edits enabled, and
// the record comes back unchanged.
TEST_F(SetupFormTest, FullRecordRoundTripsWithBoxesUnchecked) {
  const QuizaSetupHeaderClass In = FullRecord();
  TQuizaSetupForm Form;
  Form.SetupToForm(In);
  for (QCheckBox* Box : {Form.WebServerPortDefCheckBox, Form.MailSMTPUserNameAutoCheckBox,
                         Form.MailSMTPPasswordNoneCheckBox, Form.MailSMTPServerAddrAutoCheckBox,
                         Form.MailSMTPServerPortDefCheckBox}) {
    EXPECT_FALSE(Box->isChecked()) << Box->text().toStdString();
  }
  for (QLineEdit* Edit :
       {Form.WebServerPortEdit, Form.MailSMTPUserNameEdit, Form.MailSMTPPasswordEdit,
        Form.MailSMTPServerAddrEdit, Form.MailSMTPServerPortEdit}) {
    EXPECT_TRUE(Edit->isEnabled());
  }
  EXPECT_EQ(Form.MailSMTPUserNameEdit->text(), "smtpuser");
  EXPECT_EQ(Form.MailSMTPServerAddrEdit->text(), "smtp.corp");
  // Secrets are masked on the screen.
  EXPECT_EQ(Form.MailSMTPPasswordEdit->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Form.WebAdminPasswordEdit->echoMode(), QLineEdit::Password);

  QuizaSetupHeaderClass Out;
  Out.DataSourceName = In.DataSourceName;
  Form.FormToSetup(Out);
  ExpectSame(In, Out);
}

TEST_F(SetupFormTest, BlanksAreTrimmedInEveryFieldTheAdminPasswordToo) {
  TQuizaSetupForm Form;
  Form.SetupToForm(FullRecord());
  Form.OrgNameEdit->setText("  Org \t");
  Form.TestBasePathEdit->setText(" /t ");
  Form.WebServerAddrEdit->setText(" host ");
  Form.MailAddrEdit->setText(" a@b ");
  Form.WebServerPortEdit->setText(" 81 ");
  Form.MailSMTPPasswordEdit->setText(" pw ");
  Form.WebAdminPasswordEdit->setText("  keep me\t ");
  // Out is blank, so each expected value can only come from the trimmed text of an edit.
  QuizaSetupHeaderClass Out;
  Form.FormToSetup(Out);
  EXPECT_EQ(Out.OrgName, "Org");
  EXPECT_EQ(Out.TestBasePath, "/t");
  EXPECT_EQ(Out.WebServerAddr, "host");
  EXPECT_EQ(Out.MailAddr, "a@b");
  EXPECT_EQ(Out.WebServerPort, "81");
  EXPECT_EQ(Out.MailSMTPPassword, "pw");
  // The back office sends the password without blanks at either end, the server expects it so.
  EXPECT_EQ(Out.WebAdminPassword, "keep me");
}

TEST_F(SetupFormTest, UncheckingStandardPortKeepsTheNumberAndStoresIt) {
  TQuizaSetupForm Form;
  Form.SetupToForm(QuizaSetupHeaderClass());
  // The click needs the form shown and the right tab visible. Unchecking keeps the displayed
  // default 80, and FormToSetup then stores it as an explicit port.
  Form.show();
  Form.SetupPageControl->setCurrentWidget(Form.WebServerTabSheet);
  QTest::mouseClick(Form.WebServerPortDefCheckBox, Qt::LeftButton);
  EXPECT_FALSE(Form.WebServerPortDefCheckBox->isChecked());
  EXPECT_TRUE(Form.WebServerPortEdit->isEnabled());
  EXPECT_EQ(Form.WebServerPortEdit->text(), "80");
  QuizaSetupHeaderClass Out;
  Form.FormToSetup(Out);
  EXPECT_EQ(Out.WebServerPort, "80");

  // Checking it again shows the standard port and stores nothing.
  Form.WebServerPortEdit->setText("8080");
  // Rechecking discards the typed 8080 and puts 80 back, and the port is then stored empty, which
  // stands for the default.
  QTest::mouseClick(Form.WebServerPortDefCheckBox, Qt::LeftButton);
  EXPECT_EQ(Form.WebServerPortEdit->text(), "80");
  Form.FormToSetup(Out);
  EXPECT_EQ(Out.WebServerPort, "");
}

TEST_F(SetupFormTest, TypingTheAddressFillsOnlyAutomaticEdits) {
  TQuizaSetupForm Form;
  Form.SetupToForm(QuizaSetupHeaderClass());
  Form.show();
  Form.SetupPageControl->setCurrentWidget(Form.MailTabSheet);
  Form.MailAddrEdit->setFocus();
  // keyClicks sends one key at a time, so the derived edits follow every change. After "ab@c" the
  // user is "ab" and the server "c"; one more "d" makes the server "cd".
  QTest::keyClicks(Form.MailAddrEdit, "ab@c");
  EXPECT_EQ(Form.MailSMTPUserNameEdit->text(), "ab");
  EXPECT_EQ(Form.MailSMTPServerAddrEdit->text(), "c");
  QTest::keyClicks(Form.MailAddrEdit, "d");
  EXPECT_EQ(Form.MailSMTPServerAddrEdit->text(), "cd");

  // With the boxes unchecked, the address changes nothing else.
  QTest::mouseClick(Form.MailSMTPUserNameAutoCheckBox, Qt::LeftButton);
  QTest::mouseClick(Form.MailSMTPServerAddrAutoCheckBox, Qt::LeftButton);
  EXPECT_TRUE(Form.MailSMTPUserNameEdit->isEnabled());
  EXPECT_TRUE(Form.MailSMTPServerAddrEdit->isEnabled());
  Form.MailAddrEdit->setText("x@y");
  EXPECT_EQ(Form.MailSMTPUserNameEdit->text(), "ab");
  EXPECT_EQ(Form.MailSMTPServerAddrEdit->text(), "cd");

  // An address without "@" leaves the derived edits as they were.
  QTest::mouseClick(Form.MailSMTPUserNameAutoCheckBox, Qt::LeftButton);
  EXPECT_EQ(Form.MailSMTPUserNameEdit->text(), "x");
  Form.MailAddrEdit->setText("plain");
  EXPECT_EQ(Form.MailSMTPUserNameEdit->text(), "x");
}

TEST_F(SetupFormTest, NoPasswordBoxEmptiesThePassword) {
  TQuizaSetupForm Form;
  Form.SetupToForm(FullRecord());
  Form.show();
  Form.SetupPageControl->setCurrentWidget(Form.MailTabSheet);
  EXPECT_EQ(Form.MailSMTPPasswordEdit->text(), "s3cret");
  // Checking the no-password box clears the text as well as disabling the edit, so the old secret
  // is not stored.
  QTest::mouseClick(Form.MailSMTPPasswordNoneCheckBox, Qt::LeftButton);
  EXPECT_EQ(Form.MailSMTPPasswordEdit->text(), "");
  EXPECT_FALSE(Form.MailSMTPPasswordEdit->isEnabled());
  QuizaSetupHeaderClass Out;
  Form.FormToSetup(Out);
  EXPECT_EQ(Out.MailSMTPPassword, "");
}

TEST_F(SetupFormTest, RandomPasswordIsTenReadableAlphanumerics) {
  TQuizaSetupForm Form;
  Form.SetupToForm(FullRecord());
  std::set<QString> Seen;
  // Twenty clicks must give more than fifteen distinct passwords. This is a loose randomness check
  // that tolerates a few repeats.
  for (int i = 0; i < 20; ++i) {
    Form.WebAdminPasswordMakeButton->click();
    const QString Password = Form.WebAdminPasswordEdit->text();
    ASSERT_EQ(Password.size(), 10);
    for (QChar C : Password) {
      EXPECT_TRUE((C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'))
          << Password.toStdString();
    }
    Seen.insert(Password);
  }
  // After generation the password is shown in clear: the edit's echo mode switches from Password
  // to Normal.
  EXPECT_EQ(Form.WebAdminPasswordEdit->echoMode(), QLineEdit::Normal);
  EXPECT_GT(Seen.size(), 15u);

  // A shorter limit of the edit is kept.
  Form.WebAdminPasswordEdit->setMaxLength(7);
  Form.WebAdminPasswordMakeButton->click();
  EXPECT_EQ(Form.WebAdminPasswordEdit->text().size(), 7);
}

// RandomPasswordChar maps 0..9 to digits, 10..35 to capital letters and 36..61 to small letters.
// For example, 10 gives 'A' and 35 gives 'Z'. Both 62 and 1000 give '.'.
TEST(RandomPasswordCharTest, MapsTheRanges) {
  const std::pair<int, char> Cases[] = {{0, '0'},  {9, '9'},  {10, 'A'}, {35, 'Z'},
                                        {36, 'a'}, {61, 'z'}, {62, '.'}, {1000, '.'}};
  for (const auto& [N, C] : Cases) {
    EXPECT_EQ(RandomPasswordChar(N), C) << N;
  }
}

// Loaded values longer than the typing limits (130 against 100, 230 against 200, 40 against 32)
// must survive a save unchanged. Ports with leading zeros come back as plain numbers, for example
// "0008080" as "8080".
TEST_F(SetupFormTest, OverLongLoadedValuesComeBackWholeWhileTypingStaysLimited) {
  QuizaSetupHeaderClass In = FullRecord();
  In.OrgName = std::string(130, 'o');
  In.WebServerAddr = std::string(230, 'a');
  // A port comes back as the number it is, whatever its length.
  In.WebServerPort = "0008080";
  In.MailSMTPServerPort = "0000587";
  In.WebAdminPassword = "0123456789012345678901234567890123456789";
  TQuizaSetupForm Form;
  Form.SetupToForm(In);
  // Saved without a change, the record is the one that was loaded.
  QTimer::singleShot(0, &Form, [&Form] { Form.SaveButton->click(); });
  ASSERT_EQ(Form.exec(), QDialog::Accepted);
  QuizaSetupHeaderClass Out;
  Out.DataSourceName = In.DataSourceName;
  Form.FormToSetup(Out);
  In.WebServerPort = "8080";
  In.MailSMTPServerPort = "587";
  ExpectSame(In, Out);
  // The seven-digit port is set only for the reload further down, after ExpectSame has already
  // compared the record.
  In.WebServerPort = "1234567";

  // What is typed stays within each edit's limit.
  struct Case {
    QLineEdit* Edit;
    int Limit;
  };
  for (const Case& C : {Case{Form.OrgNameEdit, 100}, Case{Form.WebServerAddrEdit, 200},
                        Case{Form.WebServerPortEdit, 5}, Case{Form.MailSMTPServerPortEdit, 5},
                        Case{Form.WebAdminPasswordEdit, 32}}) {
    // Clearing the edit first makes the count exact: Limit + 7 sevens are typed and only Limit
    // remain.
    C.Edit->selectAll();
    QTest::keyClick(C.Edit, Qt::Key_Delete);
    QTest::keyClicks(C.Edit, QString(C.Limit + 7, '7'));
    EXPECT_EQ(C.Edit->text().size(), C.Limit) << C.Edit->objectName().toStdString();
  }

  // An over-long loaded value can be shortened by typing, not lengthened.
  Form.SetupToForm(In);
  // end(false) moves the cursor to the end without selecting. The appended '1' is refused, three
  // backspaces leave "1234", and the second '9' is refused at five characters, leaving "12349".
  Form.WebServerPortEdit->end(false);
  QTest::keyClick(Form.WebServerPortEdit, Qt::Key_1);
  EXPECT_EQ(Form.WebServerPortEdit->text(), "1234567");
  for (int I = 0; I < 3; ++I) {
    QTest::keyClick(Form.WebServerPortEdit, Qt::Key_Backspace);
  }
  EXPECT_EQ(Form.WebServerPortEdit->text(), "1234");
  QTest::keyClick(Form.WebServerPortEdit, Qt::Key_9);
  QTest::keyClick(Form.WebServerPortEdit, Qt::Key_9);
  EXPECT_EQ(Form.WebServerPortEdit->text(), "12349");
}

// A port field holds five characters: typed with leading zeros it is stored as its number, and
// one that is no port (0, above 65535) keeps the dialog open on its page with the field's
// message, so that no settings file the programs would refuse is written.
TEST_F(SetupFormTest, APortIsStoredAsItsNumberAndOneThatIsNoPortIsRefused) {
  // Installed before the form, so every message box raised by Save in this test lands in Texts.
  MessageRecorder Messages;
  // Each typed value has at most five characters. Stored values drop the leading zeros, and 0 or
  // anything above 65535 is refused.
  const struct {
    const char* Typed;
    const char* Stored;  // nullptr: refused
  } Cases[] = {{"00080", "80"},    {"08080", "8080"}, {"65535", "65535"}, {"1", "1"},
               {"00000", nullptr}, {"0", nullptr},    {"65536", nullptr}, {"99999", nullptr}};
  TQuizaSetupForm Form;
  const struct {
    QCheckBox* Box;
    QLineEdit* Edit;
    QWidget* Page;
    const char* Message;
    // The pointer to member lets one loop check either port field of the record.
    std::string QuizaSetupHeaderClass::*Field;
  } Fields[] = {{Form.WebServerPortDefCheckBox, Form.WebServerPortEdit, Form.WebServerTabSheet,
                 "Неверно указан порт HTTP сервера: [", &QuizaSetupHeaderClass::WebServerPort},
                {Form.MailSMTPServerPortDefCheckBox, Form.MailSMTPServerPortEdit, Form.MailTabSheet,
                 "Неверно указан порт SMTP: [", &QuizaSetupHeaderClass::MailSMTPServerPort}};
  for (const auto& Field : Fields) {
    for (const auto& C : Cases) {
      const std::string What = Field.Edit->objectName().toStdString() + " " + C.Typed;
      // Reloading FullRecord each round resets the edits changed by the previous case and leaves
      // both boxes unchecked.
      Form.SetupToForm(FullRecord());
      Form.SetupPageControl->setCurrentWidget(Form.CommonTabSheet);
      Form.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
      Form.SetupPageControl->setCurrentWidget(Field.Page);
      // The box starts unchecked, so the two clicks check it and then uncheck it. This leaves the
      // edit enabled, as the next assertion requires.
      QTest::mouseClick(Field.Box, Qt::LeftButton);
      QTest::mouseClick(Field.Box, Qt::LeftButton);
      ASSERT_TRUE(Field.Edit->isEnabled()) << What;
      Field.Edit->selectAll();
      QTest::keyClick(Field.Edit, Qt::Key_Delete);
      QTest::keyClicks(Field.Edit, QString::fromUtf8(C.Typed));
      // Leaving the field's page before saving lets the test confirm that a refusal brings that
      // page back.
      Form.SetupPageControl->setCurrentWidget(Form.CommonTabSheet);
      const std::size_t Before = Messages.Texts().size();
      QTest::mouseClick(Form.SaveButton, Qt::LeftButton);
      if (C.Stored == nullptr) {
        EXPECT_TRUE(Form.isVisible()) << What;
        ASSERT_EQ(Messages.Texts().size(), Before + 1) << What;
        // rfind at position 0 checks that the message starts with the field's text followed by the
        // typed value in brackets, such as "65536]".
        EXPECT_EQ(Messages.Texts().back().rfind(std::string(Field.Message) + C.Typed + "]", 0), 0u)
            << What << ": " << Messages.Texts().back();
        EXPECT_EQ(Form.SetupPageControl->currentWidget(), Field.Page) << What;
        EXPECT_EQ(Form.focusWidget(), Field.Edit) << What;
        // reject closes the dialog left open by the refusal, so the next case starts from a hidden
        // form.
        Form.reject();
        continue;
      }
      EXPECT_FALSE(Form.isVisible()) << What;
      EXPECT_EQ(Form.result(), QDialog::Accepted) << What;
      EXPECT_EQ(Messages.Texts().size(), Before) << What;
      QuizaSetupHeaderClass Out;
      Form.FormToSetup(Out);
      EXPECT_EQ(Out.*Field.Field, C.Stored) << What;
      // What is stored reads back as the same port.
      int Port = 0;
      EXPECT_TRUE(ParsePortNumber(Out.*Field.Field, Port)) << What;
    }
  }
}

// exec runs a local event loop, so each action is queued with a zero-delay timer that fires once
// the dialog is running. Escape is expected to reject, just like Cancel.
TEST_F(SetupFormTest, SaveAndCancelCloseWithTheirResults) {
  {
    TQuizaSetupForm Form;
    QTimer::singleShot(0, &Form, [&Form] { Form.SaveButton->click(); });
    EXPECT_EQ(Form.exec(), QDialog::Accepted);
  }
  {
    TQuizaSetupForm Form;
    QTimer::singleShot(0, &Form, [&Form] { QTest::keyClick(&Form, Qt::Key_Escape); });
    EXPECT_EQ(Form.exec(), QDialog::Rejected);
  }
  {
    TQuizaSetupForm Form;
    QTimer::singleShot(0, &Form, [&Form] { Form.CancelButton->click(); });
    EXPECT_EQ(Form.exec(), QDialog::Rejected);
  }
}

}  // namespace
