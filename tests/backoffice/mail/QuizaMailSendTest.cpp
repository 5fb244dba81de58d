/*
 * Drives TQuizaMailSendForm against a local SmtpSink, with notices queued by the same calls the
 * queue tests use and employees added straight to the database. Each test sets SetupHeader's mail
 * settings on top of the SetUp defaults and presses the send button. It then checks the labels,
 * the log in SendInfoRichEdit, the QZ_MailMess rows and what the sink received or recorded.
 * FirstLetterSendForm overrides SendLetter to act just before the first letter goes out, which the
 * stop and lost-mark cases use to intervene in the middle of a run.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <functional>
#include <utility>

#include "backoffice/mail/QuizaMailDataModuleUnit.h"
#include "backoffice/mail/QuizaMailSendUnit.h"
#include "core/QuizaMainDataModule.h"
#include "platform/db/Query.h"
#include "tests/backoffice/BackOfficeTestSupport.h"
#include "tests/backoffice/mail/MailTestSupport.h"

using mail_test::MailDatabase;
using mail_test::SetupGuard;
using mail_test::SmtpSink;
using quiza_test::DbEngine;

namespace {

// The run's log as plain text, searched by the tests for expected lines and for text that must be
// absent.
std::string LogText(const TQuizaMailSendForm& Form) {
  return Form.SendInfoRichEdit->toPlainText().toStdString();
}

class MailSendTest : public ::testing::TestWithParam<DbEngine> {
 protected:
  void SetUp() override {
    backoffice_test::App();
    SetupHeader.MailAddr = "bot@example.org";
    SetupHeader.MailSMTPServerAddr = "127.0.0.1";
    SetupHeader.MailSMTPUserName = "";
    SetupHeader.MailSMTPPassword = "";
    SetupHeader.WebServerAddr = "srv";
    SetupHeader.WebServerPort = "8080";
  }
  // Employees: P1 with a main address (and her gender in lower case, as a register kept
  // elsewhere may write it), P2 with only the extra address (the main one blank), P3 with
  // neither, P4 without an access row.
  void AddStaff(MailDatabase& Db) {
    Db.AddPerson("P1", "Иванова Анна", "f", " anna@example.org ");
    Db.AddAuth("P1", "a+b", " ");
    Db.AddPerson("P2", "", "M", " ");
    Db.AddAuth("P2", "k2", "petr@example.org");
    Db.AddPerson("P3", "Без Адреса", "M", "");
    Db.AddAuth("P3", "k3", "");
    Db.AddPerson("P4", "Без Доступа", "M", "p4@example.org");
  }
  SetupGuard Guard;
};

TEST_P(MailSendTest, SendsWaitingLettersAndMarksThem) {
  MailDatabase Db(GetParam());
  AddStaff(Db);
  QueueLoginMail("P1");
  QueuePlanMail("P2", "T1", 7);
  QueueLoginMail("P3");
  QueueLoginMail("P4");
  SmtpSink Sink;
  SetupHeader.MailSMTPServerPort = std::to_string(Sink.Port());

  TQuizaMailSendForm Form;
  Form.show();
  EXPECT_EQ(Form.LettersLeft, 3);  // P4 has no access row
  EXPECT_EQ(Form.SendInfoLabel->text().toStdString(), "Количество неотправленых писем: 3");
  EXPECT_EQ(Form.SendButton->text().toStdString(), "Отправить");
  EXPECT_FALSE(Form.BottomPanel->isVisible());

  // Four notices are waiting, so the count of three shows that P4's notice is left out.
  Form.SendButton->click();
  EXPECT_EQ(Form.LettersLeft, 0);
  EXPECT_EQ(Form.SendButton->text().toStdString(), "Выход");
  EXPECT_EQ(Form.SendProcessLabel->text().toStdString(), "Нет сообщений к отправке");
  EXPECT_EQ(Form.SendInfoLabel->text().toStdString(), "Нет сообщений  для отправки");
  // P3 has an access row but no address anywhere, and P4 has no access row. Both rows stay waiting
  // and unstamped, while P1 and P2 are marked sent and stamped.
  EXPECT_EQ(Db.Notices(),
            (std::vector<std::string>{"11|0|P3|NULL|NULL|-", "11|0|P4|NULL|NULL|-",
                                      "11|1|P1|NULL|NULL|stamped", "21|1|P2|T1|7|stamped"}));
  const std::string Log = LogText(Form);
  EXPECT_NE(Log.find("Подготовка к отправке выполнена"), std::string::npos);
  EXPECT_NE(Log.find("Соединения c почтовым севером '127.0.0.1' успешно"), std::string::npos);
  // P1 is addressed by name with the surrounding spaces trimmed. P2 has no name, so the address
  // from the access row is used alone, because the main one is blank.
  EXPECT_NE(Log.find("Отправлено успешно сообщение для Иванова Анна <anna@example.org>"),
            std::string::npos);
  EXPECT_NE(Log.find("Отправлено успешно сообщение для petr@example.org"), std::string::npos);

  // What arrived, decoded by an independent parser.
  auto Messages = Sink.Messages();
  ASSERT_EQ(Messages.size(), 2u);
  // Sorting by subject fixes the order: the login letter ("Параметры") sorts before the plan
  // letter ("Плановое").
  std::sort(Messages.begin(), Messages.end(),
            [](const auto& A, const auto& B) { return A.at("subject") < B.at("subject"); });
  // The expected bodies come from MakeMailLetterBody with headers as the form should read them:
  // P1's gender upper-cased from the stored "f", P2 with no full name, and the test id for the
  // plan letter.
  QuizaMailMessageHeaderType P1;
  P1.MailMess_Model = 11;
  P1.Person_Id = "P1";
  P1.Person_FullName = "Иванова Анна";
  P1.Person_Gender = "F";
  P1.PersonAuth_Code = "a+b";
  QuizaMailMessageHeaderType P2;
  P2.MailMess_Model = 21;
  P2.Person_Id = "P2";
  P2.Person_Gender = "M";
  P2.PersonAuth_Code = "k2";
  P2.Test_Id = "T1";
  EXPECT_EQ(Messages[0].at("subject"), "[ZolvTest]:Параметры для входа");
  EXPECT_EQ(Messages[0].at("to"), "Иванова Анна <anna@example.org>");
  EXPECT_EQ(Messages[0].at("from"), "ZolvTest <bot@example.org>");
  EXPECT_EQ(Messages[0].at("type"), "text/plain");
  EXPECT_EQ(Messages[0].at("charset"), "windows-1251");
  EXPECT_EQ(Messages[0].at("body"), MakeMailLetterBody(P1, "http://srv:8080"));
  EXPECT_EQ(Messages[0].at("body").rfind("Уважаемая Иванова Анна\n", 0), 0u);
  // The '+' in P1's access code appears as %2B in the link's query string.
  EXPECT_NE(Messages[0].at("body").find("http://srv:8080/Person?PersonId=P1&PersonAuthCode=a%2Bb"),
            std::string::npos);
  EXPECT_EQ(Messages[1].at("subject"), "[ZolvTest]:Плановое тестирование");
  EXPECT_EQ(Messages[1].at("to"), "petr@example.org");
  EXPECT_EQ(Messages[1].at("body"), MakeMailLetterBody(P2, "http://srv:8080"));
  // Every envelope the sink records must begin with the sender address from the settings.
  for (const auto& Envelope : Sink.Envelopes())
    EXPECT_EQ(Envelope.rfind("from=bot@example.org\n", 0), 0u) << Envelope;
}

TEST_P(MailSendTest, RefusedConnectionMarksNothing) {
  MailDatabase Db(GetParam());
  AddStaff(Db);
  QueueLoginMail("P1");
  // The connection is refused before any letter is sent, so the button offers sending again and
  // the notice keeps pass code 0 with no stamp.
  SetupHeader.MailSMTPServerPort = std::to_string(mail_test::ClosedPort());
  TQuizaMailSendForm Form;
  Form.show();
  Form.SendButton->click();
  EXPECT_EQ(Form.SendProcessLabel->text().toStdString(),
            "Ошибка отправки (неотвечает почтовый сервер)");
  EXPECT_NE(LogText(Form).find("Ошибка соединения c почтовым севером '127.0.0.1'"),
            std::string::npos);
  EXPECT_EQ(Form.SendButton->text().toStdString(), "Отправить");
  EXPECT_EQ(Form.LettersLeft, 1);
  EXPECT_EQ(Db.Notices(), (std::vector<std::string>{"11|0|P1|NULL|NULL|-"}));
}

TEST_P(MailSendTest, LetterRefusedByTheServerIsMarkedFailed) {
  MailDatabase Db(GetParam());
  AddStaff(Db);
  QueueLoginMail("P1");
  QueuePlanMail("P2", "T1", 7);
  // The server wants a login that the settings do not give: it refuses every letter.
  SmtpSink Sink("u:secret");
  SetupHeader.MailSMTPServerPort = std::to_string(Sink.Port());
  TQuizaMailSendForm Form;
  Form.show();
  Form.SendButton->click();
  // Every letter was processed, so the label ends on "no messages"; the failures are in the log.
  const std::string Log = LogText(Form);
  EXPECT_NE(Log.find("Ошибка отправки сообщения для Иванова Анна <anna@example.org>"),
            std::string::npos);
  EXPECT_NE(Log.find("Ошибка отправки сообщения для petr@example.org"), std::string::npos);
  EXPECT_EQ(Db.Notices(),
            (std::vector<std::string>{"11|9|P1|NULL|NULL|stamped", "21|9|P2|T1|7|stamped"}));
  // Both notices are marked 9 and stamped even though the sink kept no message, so a refused
  // letter is marked failed rather than left waiting.
  EXPECT_TRUE(Sink.RawMessages().empty());
}

// The user name and password come from the settings. The sink records the login, and the log must
// not contain the password.
TEST_P(MailSendTest, LoginWithThePasswordOfTheSettingsWhichIsNeverLogged) {
  MailDatabase Db(GetParam());
  AddStaff(Db);
  QueueLoginMail("P1");
  SmtpSink Sink("mailer:s3cret-pw");
  SetupHeader.MailSMTPServerPort = std::to_string(Sink.Port());
  SetupHeader.MailSMTPUserName = "mailer";
  SetupHeader.MailSMTPPassword = "s3cret-pw";
  TQuizaMailSendForm Form;
  Form.show();
  Form.SendButton->click();
  EXPECT_EQ(Db.Notices(), (std::vector<std::string>{"11|1|P1|NULL|NULL|stamped"}));
  ASSERT_EQ(Sink.Envelopes().size(), 1u);
  EXPECT_NE(Sink.Envelopes()[0].find("login=mailer\n"), std::string::npos);
  EXPECT_EQ(LogText(Form).find("s3cret-pw"), std::string::npos);
}

TEST_P(MailSendTest, MissingSenderAddressSendsNothing) {
  MailDatabase Db(GetParam());
  AddStaff(Db);
  QueueLoginMail("P1");
  // An empty address and one with no '@' are both rejected. A fresh form is built for each value,
  // and neither run touches the notice.
  for (const char* Addr : {"", "bot.example.org"}) {
    SetupHeader.MailAddr = Addr;
    TQuizaMailSendForm Form;
    Form.show();
    Form.SendButton->click();
    EXPECT_NE(LogText(Form).find("Ошибка : Невыполнена настройка почтового адреса рассылки"),
              std::string::npos);
    EXPECT_EQ(Form.SendButton->text().toStdString(), "Отправить");
  }
  EXPECT_EQ(Db.Notices(), (std::vector<std::string>{"11|0|P1|NULL|NULL|-"}));
}

TEST_P(MailSendTest, NothingWaitingOffersExit) {
  MailDatabase Db(GetParam());
  TQuizaMailSendForm Form;
  Form.show();
  EXPECT_EQ(Form.SendButton->text().toStdString(), "Выход");
  EXPECT_EQ(Form.SendInfoLabel->text().toStdString(), "Нет сообщений  для отправки");
  // With nothing waiting, the bar is set to 1 of 1, so it shows as full.
  EXPECT_EQ(Form.SendProcessProgressBar->maximum(), 1);
  EXPECT_EQ(Form.SendProcessProgressBar->value(), 1);
  // "Подробнее" shows the log, "Скрыть" hides it again.
  Form.SendInfoButton->click();
  EXPECT_TRUE(Form.BottomPanel->isVisible());
  EXPECT_EQ(Form.SendInfoButton->text().toStdString(), "Скрыть");
  Form.SendInfoButton->click();
  EXPECT_FALSE(Form.BottomPanel->isVisible());
  EXPECT_EQ(Form.SendInfoButton->text().toStdString(), "Подробнее");
  // The button then reads as exit, and pressing it closes the form.
  Form.SendButton->click();
  EXPECT_FALSE(Form.isVisible());
}

// Counts the letters it sends and does Step as the first of them goes out.
class FirstLetterSendForm : public TQuizaMailSendForm {
 public:
  using Action = std::function<void(FirstLetterSendForm&, const QuizaMailMessageHeaderType&)>;
  explicit FirstLetterSendForm(Action Step) : Step_(std::move(Step)) {}
  bool SendLetter(const QuizaMailMessageHeaderType& Letter) override {
    // Sent++ == 0 holds only on the first call, so Step_ runs once, before the base class sends
    // that first letter.
    if (Sent++ == 0)
      Step_(*this, Letter);
    return TQuizaMailSendForm::SendLetter(Letter);
  }
  int Sent = 0;

 private:
  Action Step_;
};

// Presses "Остановить" while the first letter is being sent.
class StoppingSendForm : public FirstLetterSendForm {
 public:
  StoppingSendForm()
      : FirstLetterSendForm([](FirstLetterSendForm& Form, const QuizaMailMessageHeaderType&) {
          // The click is posted with a zero-delay timer rather than made at once. It is delivered
          // when events are next processed during the run, as a user's press would be.
          QTimer::singleShot(0, &Form, [&Form] { Form.SendButton->click(); });
        }) {}
};

TEST_P(MailSendTest, StopFinishesTheLetterInProgressAndASecondRunSendsTheRest) {
  MailDatabase Db(GetParam());
  AddStaff(Db);
  QueueLoginMail("P1");
  QueuePlanMail("P2", "T1", 7);
  SmtpSink Sink;
  SetupHeader.MailSMTPServerPort = std::to_string(Sink.Port());
  StoppingSendForm Form;
  Form.show();
  // The posted click stops the run after the first letter: one letter sent, one left, and the
  // button back to sending.
  Form.SendButton->click();
  EXPECT_EQ(Form.Sent, 1);
  EXPECT_EQ(Form.SendButton->text().toStdString(), "Отправить");
  EXPECT_EQ(Form.SendProcessLabel->text().toStdString(), "Прервано пользователем");
  EXPECT_NE(LogText(Form).find("Прервано пользователем"), std::string::npos);
  EXPECT_EQ(Form.LettersLeft, 1);
  EXPECT_EQ(Sink.RawMessages().size(), 1u);

  // The letter already sent is not sent again.
  Form.SendButton->click();
  EXPECT_EQ(Form.Sent, 2);
  EXPECT_EQ(Form.LettersLeft, 0);
  EXPECT_EQ(Sink.RawMessages().size(), 2u);
  EXPECT_EQ(Db.Count("select COUNT(*) from QZ_MailMess where MailMess_PassCode = 1"), 2);
}

TEST_P(MailSendTest, TickedUserNameBoxLogsInWithTheUserPartOfTheAddress) {
  MailDatabase Db(GetParam());
  AddStaff(Db);
  QueueLoginMail("P1");
  SmtpSink Sink("bot:pw-1");
  SetupHeader.MailSMTPServerPort = std::to_string(Sink.Port());
  // With an empty user name, the login is the part of MailAddr before '@', which is "bot" here.
  // The sink accepts "bot" with pw-1.
  SetupHeader.MailSMTPUserName = "";  // "Автоматически определить имя пользователя из адреса email"
  SetupHeader.MailSMTPPassword = "pw-1";
  TQuizaMailSendForm Form;
  Form.show();
  QTest::mouseClick(Form.SendButton, Qt::LeftButton);
  EXPECT_EQ(Db.Notices(), (std::vector<std::string>{"11|1|P1|NULL|NULL|stamped"}));
  ASSERT_EQ(Sink.Envelopes().size(), 1u);
  EXPECT_NE(Sink.Envelopes()[0].find("login=bot\n"), std::string::npos);
}

TEST_P(MailSendTest, RefusedLoginIsReportedAsARefusedLogin) {
  MailDatabase Db(GetParam());
  AddStaff(Db);
  QueueLoginMail("P1");
  SmtpSink Sink("bot:pw-1");
  SetupHeader.MailSMTPServerPort = std::to_string(Sink.Port());
  SetupHeader.MailSMTPPassword = "wrong";
  TQuizaMailSendForm Form;
  Form.show();
  QTest::mouseClick(Form.SendButton, Qt::LeftButton);
  EXPECT_EQ(Form.SendProcessLabel->text().toStdString(),
            "Ошибка отправки (почтовый сервер отклонил имя пользователя или пароль)");
  EXPECT_NE(LogText(Form).find("Ошибка авторизации на почтовом сервере '127.0.0.1' (bot)"),
            std::string::npos);
  EXPECT_EQ(LogText(Form).find("wrong"), std::string::npos);
  // The login is tried once, with the derived name. The log must contain neither the password nor
  // any retry.
  EXPECT_EQ(Sink.AuthAttempts(), (std::vector<std::string>{"bot"}));
  EXPECT_EQ(Form.SendButton->text().toStdString(), "Отправить");
  EXPECT_EQ(Db.Notices(), (std::vector<std::string>{"11|0|P1|NULL|NULL|-"}));
}

TEST_P(MailSendTest, PasswordNeverGoesInClearToAServerBeyondLoopback) {
  const std::string Host = mail_test::NonLoopbackAddress();
  // The sink has to listen on a non-loopback address. Without one, the case is skipped instead of
  // passing vacuously.
  if (Host.empty())
    GTEST_SKIP() << "this machine has no address beyond the loopback interface";
  MailDatabase Db(GetParam());
  AddStaff(Db);
  QueueLoginMail("P1");
  // A server that takes AUTH but offers no STARTTLS.
  SmtpSink Sink("bot:pw-1", Host);
  // Only the server address differs from the earlier login cases, which log in over 127.0.0.1.
  SetupHeader.MailSMTPServerAddr = Host;
  SetupHeader.MailSMTPServerPort = std::to_string(Sink.Port());
  SetupHeader.MailSMTPPassword = "pw-1";
  TQuizaMailSendForm Form;
  Form.show();
  QTest::mouseClick(Form.SendButton, Qt::LeftButton);
  EXPECT_EQ(Form.SendProcessLabel->text().toStdString(),
            "Ошибка отправки (почтовый сервер не поддерживает защищенное соединение)");
  EXPECT_NE(LogText(Form).find("Почтовый сервер '" + Host +
                               "' не предлагает защищенное соединение (STARTTLS)"),
            std::string::npos);
  // No AUTH attempt reaches the sink and no letter is sent, so the notice stays waiting.
  EXPECT_TRUE(Sink.AuthAttempts().empty());
  EXPECT_TRUE(Sink.RawMessages().empty());
  EXPECT_EQ(Db.Notices(), (std::vector<std::string>{"11|0|P1|NULL|NULL|-"}));
}

// Deletes the first letter's notice while the letter is on its way, so its mark finds no row.
class LostMarkSendForm : public FirstLetterSendForm {
 public:
  LostMarkSendForm()
      : FirstLetterSendForm([](FirstLetterSendForm&, const QuizaMailMessageHeaderType& Letter) {
          // The delete runs on QuizaMainDataModule's main connection and is keyed by the letter's
          // employee, so P1's row is gone before the form marks it.
          platform::db::Query Q(QuizaMainDataModule->MainConnection,
                                "delete from QZ_MailMess where Person_Id = ?");
          Q.SetParams({Letter.Person_Id});
          Q.Execute();
        }) {}
};

TEST_P(MailSendTest, AMarkThatCannotBeStoredIsReportedAndStopsTheRun) {
  MailDatabase Db(GetParam());
  AddStaff(Db);
  QueueLoginMail("P1");
  QueuePlanMail("P2", "T1", 7);
  SmtpSink Sink;
  SetupHeader.MailSMTPServerPort = std::to_string(Sink.Port());
  LostMarkSendForm Form;
  Form.show();
  QTest::mouseClick(Form.SendButton, Qt::LeftButton);
  // The first letter reached the sink, but failing to store its mark ends the run. P2's letter is
  // never sent.
  EXPECT_EQ(Form.Sent, 1);
  EXPECT_EQ(Sink.RawMessages().size(), 1u);
  EXPECT_EQ(Form.SendProcessLabel->text().toStdString(),
            "Ошибка записи результата отправки в базу данных");
  EXPECT_NE(LogText(Form).find("Ошибка записи результата отправки сообщения для"),
            std::string::npos);
  EXPECT_EQ(Form.SendButton->text().toStdString(), "Отправить");
  // The one waiting row is P2's; P1's row was deleted by the step.
  EXPECT_EQ(Db.Count("select COUNT(*) from QZ_MailMess where MailMess_PassCode = 0"), 1);
}

// Each test runs once per engine from AllDbEngines, named by DbEngineParamName.
INSTANTIATE_TEST_SUITE_P(Db, MailSendTest, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

}  // namespace
