/*
 * Tests of the pure letter-building functions: body text for each notice model, subjects,
 * salutations by gender code, the base web address with an optional port, the choice between two
 * addresses, the encoded message headers with recipient checks, and the check for loopback hosts.
 * Letter builds a header whose fields hold a space, a plus sign, an ampersand and Cyrillic, so
 * each kind of link encoding is exercised.
 */
#include <gtest/gtest.h>

#include "backoffice/mail/QuizaMailSMTPSender.h"
#include "backoffice/mail/QuizaMailSendUnit.h"

namespace {

// In the links, "P 1" becomes "P+1" and "a+b c" becomes "a%2Bb+c". The '&' in the test id becomes
// %26.
QuizaMailMessageHeaderType Letter(int Model) {
  QuizaMailMessageHeaderType L;
  L.MailMess_Model = Model;
  L.Person_Id = "P 1";
  L.Person_FullName = "Иванова Анна";
  L.Person_Gender = "F";
  L.PersonAuth_Code = "a+b c";
  L.Test_Id = "ТЕСТ&1";
  L.EMail = "anna@example.org";
  return L;
}

// Model 11 is the login letter, whose link points at /Person with the person id and auth code.
TEST(MailLetterTest, LoginLetterText) {
  EXPECT_EQ(MakeMailLetterBody(Letter(11), "http://srv:8080"),
            "Уважаемая Иванова Анна\n"
            "\n"
            "Вы подключены к системе корпоративного тестирования знаний сотрудников\n"
            "Для входа в свой персональный кабинет пользователя, воспользуйтесь ссылкой:\n"
            "\n"
            "http://srv:8080/Person?PersonId=P+1&PersonAuthCode=a%2Bb+c\n"
            "\n"
            "В своем персональном кабинете вы можете ознакомиться с перечнем доступных тестов.\n"
            "\n"
            "Желаем Вам приятной работы!\n"
            "---\n"
            "Это сообщение сгенерировано автоматически и не нуждается в ответе\n"
            "\n");
}

// Model 21 is the plan letter: its link adds the test id before the person id and auth code.
TEST(MailLetterTest, PlanLetterText) {
  // The test id's Cyrillic letters are encoded as their windows-1251 bytes, as the web server
  // decodes them.
  EXPECT_EQ(MakeMailLetterBody(Letter(21), "http://srv"),
            "Уважаемая Иванова Анна\n"
            "\n"
            "Вы включены в план прохождения теста в системе корпоративного тестирования знаний "
            "сотрудников\n"
            "Для прохождения теста, воспользуйтесь ссылкой:\n"
            "\n"
            "http://srv/Person_Test?TestId=%D2%C5%D1%D2%261&PersonId=P+1&PersonAuthCode=a%2Bb+c\n"
            "\n"
            "В своем персональном кабинете вы можете ознакомиться с полным перечнем "
            "запланированых тестов.\n"
            "Для входа в кабинет из режима тестирования воспользуйтесь кнопкой [В кабинет] в "
            "левом верхнем углу\n"
            "\n"
            "Желаем Вам приятной работы!\n"
            "---\n"
            "Это сообщение сгенерировано автоматически и не нуждается в ответе\n"
            "\n");
}

TEST(MailLetterTest, SubjectsSalutationsAddressesAndLinks) {
  std::string Subject;
  EXPECT_TRUE(MakeMailSubject(11, Subject));
  EXPECT_EQ(Subject, "[ZolvTest]:Параметры для входа");
  EXPECT_TRUE(MakeMailSubject(21, Subject));
  EXPECT_EQ(Subject, "[ZolvTest]:Плановое тестирование");
  // Model 31 has no subject and produces an empty body.
  EXPECT_FALSE(MakeMailSubject(31, Subject));
  EXPECT_EQ(MakeMailLetterBody(Letter(31), "http://x"), "");

  EXPECT_EQ(MakeMailSalutation("F"), "Уважаемая");
  EXPECT_EQ(MakeMailSalutation("M"), "Уважаемый");
  // A register kept elsewhere may write the codes in lower case: the same genders.
  EXPECT_EQ(MakeMailSalutation("f"), "Уважаемая");
  EXPECT_EQ(MakeMailSalutation("m"), "Уважаемый");
  EXPECT_EQ(MakeMailSalutation("X"), "Уважаемый(-ая)");
  EXPECT_EQ(MakeMailSalutation(""), "Уважаемый(-ая)");

  // The port is trimmed and a blank port is dropped. Port 80 is still written out explicitly.
  EXPECT_EQ(MakeMailBaseAddress("srv", ""), "http://srv");
  EXPECT_EQ(MakeMailBaseAddress("srv", "  "), "http://srv");
  EXPECT_EQ(MakeMailBaseAddress("srv", " 8080 "), "http://srv:8080");
  EXPECT_EQ(MakeMailBaseAddress("srv", "80"), "http://srv:80");

  // After trimming, the first address wins unless it is blank; when both are empty the result is
  // empty.
  EXPECT_EQ(ChooseMailAddress(" x@y ", " m@y "), "x@y");
  EXPECT_EQ(ChooseMailAddress(" ", " m@y "), "m@y");
  EXPECT_EQ(ChooseMailAddress("", ""), "");
}

TEST(MailLetterTest, MessageHeadersAreEncodedAndAddressesChecked) {
  QuizaMailLetterText L{"ZolvTest",
                        "bot@example.org",
                        "Иванова Анна",
                        "anna@example.org",
                        "[ZolvTest]:Параметры для входа",
                        "Строка\nвторая\n"};
  const std::string Text = BuildMailMessageText(L);
  EXPECT_NE(Text.find("From: ZolvTest <bot@example.org>\r\n"), std::string::npos);
  EXPECT_NE(Text.find("To: =?windows-1251?B?yOLg7e7i4CDA7e3g?= <anna@example.org>\r\n"),
            std::string::npos);
  EXPECT_NE(Text.find("Content-Type: text/plain; charset=\"windows-1251\"\r\n"), std::string::npos);
  // No raw 8-bit byte anywhere in the message.
  for (unsigned char C : Text)
    ASSERT_LT(C, 0x80);

  // Three recipients are rejected with invalid_argument: one carrying a line break followed by
  // extra command text, one containing '>', and an empty one.
  for (const char* Bad : {"a@b\r\nRCPT TO:<x@y>", "a>b@c", ""}) {
    QuizaMailLetterText B = L;
    B.RecipientAddress = Bad;
    EXPECT_THROW(BuildMailMessageText(B), std::invalid_argument) << Bad;
  }
}

TEST(MailLetterTest, OnlyLoopbackServersMayTakeAPasswordWithoutTLS) {
  for (const char* Host : {"localhost", "LocalHost", "127.0.0.1", "127.1.2.3", "::1", "[::1]"})
    EXPECT_TRUE(IsLoopbackMailHost(Host)) << Host;
  for (const char* Host :
       {"192.0.2.2", "mail.example.org", "128.0.0.1", "::2", "localhost.evil", "", "0.0.0.0"})
    EXPECT_FALSE(IsLoopbackMailHost(Host)) << Host;
}

}  // namespace
