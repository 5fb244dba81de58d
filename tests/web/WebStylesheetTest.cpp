// Content checks of the stylesheets in the ready working folder: the pages they make from the
// sample tests and from hand-written act, employee and result-list documents.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "WebTestSupport.h"
#include "engine/QuizaXSLReport.h"
#include "lib/NovixDataSetExport.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const std::string WorkDir = QUIZA_WORKDIR;
const std::string DataDir = QUIZA_TEST_DATA_DIR;

const std::string ExamTest =
    WorkDir + "/TestBase/Охрана труда/Test_6578F3B27A10C5D2_6578F3B27A10C5D2.xml";
const std::string TimedTest =
    WorkDir + "/TestBase/Охрана труда/Test_6578F4C05B21D6E3_6578F4C05B21D6E3.xml";
const std::string CalcTest =
    WorkDir + "/TestBase/Психология/Test_6578F2A13C9D4E7B_6578F2A13C9D4E7B.xml";

// The tag the programs replace by the windows-1251 one, as libxslt writes it.
const std::string MetaTag =
    R"(<meta http-equiv="Content-Type" content="text/html; charset=UTF-8">)";
const std::string ScriptTag =
    R"(<script language="JavaScript" src="quiza.js" charset="windows-1251" type="text/javascript"></script>)";

std::string Page(const std::string& Xsl, const std::string& DocPath, bool SignedIn = false,
                 const std::string& AuthCode = "9F8E7D6C") {
  platform::XmlDocument doc = LoadWebTestDocument(DocPath);
  if (SignedIn)
    AddEmployeeXslParams(doc, "00000A1B2C", AuthCode);
  return TransformWebTestDocument(doc, WorkDir + "/" + Xsl);
}

int Count(const std::string& Text, const std::string& What) {
  int n = 0;
  for (size_t at = Text.find(What); at != std::string::npos; at = Text.find(What, at + What.size()))
    ++n;
  return n;
}

// The section of the page that shows question number Pos (1-based).
std::string StepSection(const std::string& Html, int Pos) {
  const std::string start = "id=\"qz-step-" + std::to_string(Pos) + "\"";
  size_t from = Html.find(start);
  if (from == std::string::npos)
    return {};
  size_t to = Html.find("</section>", from);
  return Html.substr(from, to - from);
}

// Every page is one the programs can send: the META tag they replace, nothing outside
// windows-1251.
void ExpectSendable(const std::string& Html) {
  EXPECT_EQ(Count(Html, MetaTag), 1);
  std::string bad;
  EXPECT_TRUE(FitsWindows1251(Html, &bad)) << "not in windows-1251: " << bad;
}

}  // namespace

TEST(WebTestPage, SignedInPagePostsTheSignInFieldsAndReferencesTheScriptByItsTag) {
  for (const std::string& test : {ExamTest, TimedTest, CalcTest}) {
    SCOPED_TRACE(test);
    const std::string html = Page("quiza2html.xsl", test, true);
    ExpectSendable(html);
    EXPECT_EQ(Count(html, ScriptTag), 1);
    EXPECT_THAT(html,
                HasSubstr(R"(<form id="qz-form" method="post" action="/Person_TestResult">)"));
    EXPECT_THAT(html, HasSubstr(R"(<input type="hidden" name="PersonId" value="00000A1B2C">)"));
    EXPECT_THAT(html, HasSubstr(R"(<input type="hidden" name="PersonAuthCode" value="9F8E7D6C">)"));
    EXPECT_THAT(html, HasSubstr(R"(<input type="hidden" name="TestResult" value="">)"));
    EXPECT_THAT(html,
                HasSubstr(R"(href="/Person?PersonId=00000A1B2C&amp;PersonAuthCode=9F8E7D6C")"));
  }
  const std::string exam = Page("quiza2html.xsl", ExamTest, true);
  EXPECT_THAT(exam, HasSubstr(R"(<input type="hidden" name="TestId" value="6578F3B27A10C5D2">)"));
  EXPECT_THAT(exam,
              HasSubstr(R"(<input type="hidden" name="TestContentVer" value="6578F3B27A10C5D2">)"));
}

TEST(WebTestPage, PageWithoutParameterListStillWorksAndPostsNoSignIn) {
  const std::string html = Page("quiza2html.xsl", ExamTest, false);
  ExpectSendable(html);
  EXPECT_EQ(Count(html, ScriptTag), 1);
  EXPECT_THAT(html, HasSubstr(R"(action="/Person_TestResult")"));
  EXPECT_THAT(html, HasSubstr(R"(name="TestResult")"));
  EXPECT_THAT(html, Not(HasSubstr("name=\"PersonId\"")));
  EXPECT_THAT(html, Not(HasSubstr("name=\"PersonAuthCode\"")));
  EXPECT_THAT(html, Not(HasSubstr("/Person?")));
  EXPECT_EQ(Count(html, "class=\"qz-card qz-step\""), 5);
}

TEST(WebTestPage, QuestionsCarryTheirChoiceKindSkippingAndTimeLimits) {
  const std::string exam = Page("quiza2html.xsl", ExamTest);
  EXPECT_THAT(exam, HasSubstr(R"(data-model="Exam")"));
  EXPECT_THAT(
      exam,
      HasSubstr(
          R"(id="qz-test" data-test-id="6578F3B27A10C5D2" data-test-content-ver="6578F3B27A10C5D2" data-time-limit="0")"));

  // A single choice question.
  const std::string one = StepSection(exam, 1);
  EXPECT_EQ(Count(one, "type=\"radio\""), 3);
  EXPECT_THAT(one, HasSubstr(R"(data-select-limit="1")"));
  EXPECT_THAT(one, HasSubstr(R"(data-skip="0")"));
  EXPECT_THAT(one, Not(HasSubstr("qz-skip")));

  // The timed question with its skip option: the empty first answer is the skip button, not a
  // choice.
  const std::string timed = StepSection(exam, 3);
  EXPECT_THAT(timed, HasSubstr(R"(data-time-limit="30")"));
  EXPECT_THAT(timed, HasSubstr(R"(data-skip="1")"));
  EXPECT_THAT(timed, HasSubstr("qz-skip"));
  EXPECT_EQ(Count(timed, "<input "), 3);
  EXPECT_THAT(timed, Not(HasSubstr(R"(value="")")));

  // Several answers, at most two.
  const std::string multi = StepSection(exam, 4);
  EXPECT_EQ(Count(multi, "type=\"checkbox\""), 4);
  EXPECT_THAT(multi, HasSubstr(R"(data-select-limit="2")"));

  // The last question finishes the test.
  EXPECT_THAT(StepSection(exam, 5), HasSubstr(">Завершить тест</button>"));

  // A limit on the whole test; every question may be skipped.
  const std::string timedTest = Page("quiza2html.xsl", TimedTest);
  EXPECT_THAT(timedTest, HasSubstr(R"(data-time-limit="120")"));
  EXPECT_EQ(Count(timedTest, R"(data-skip="1")"), 3);
}

TEST(WebTestPage, OnlyACalcPageCarriesTheScoringRules) {
  const std::string exam = Page("quiza2html.xsl", ExamTest);
  EXPECT_THAT(exam, Not(HasSubstr("qz-rule")));
  EXPECT_THAT(exam, Not(HasSubstr("data-rating-id")));

  const std::string calc = Page("quiza2html.xsl", CalcTest);
  EXPECT_THAT(calc, HasSubstr(R"(data-model="Calc")"));
  EXPECT_THAT(
      calc,
      HasSubstr(
          R"(<div id="qz-ratings" hidden="hidden"><span data-rating-id="1"></span><span data-rating-id="2"></span></div>)"));
  // An answer's changes when chosen and when not chosen.
  EXPECT_THAT(
      StepSection(calc, 3),
      HasSubstr(
          R"(<span class="qz-rule" data-answer-id="3"><span data-on="1" data-rating-id="2" data-value="2"></span><span data-on="0" data-rating-id="1" data-value="1"></span></span>)"));
  // The skip option's rule is there too: skipping chooses the empty answer.
  EXPECT_THAT(StepSection(calc, 4),
              HasSubstr(R"(<span class="qz-rule" data-answer-id=""></span>)"));
  // No model at all counts as Calc.
  EXPECT_THAT(Page("quiza2html.xsl", DataDir + "/Test_Hostile.xml"),
              HasSubstr(R"(data-model="Calc")"));
}

TEST(WebTestPage, AuthorHtmlIsShownAsHtmlAndEverythingElseEscaped) {
  const std::string exam = Page("quiza2html.xsl", ExamTest);
  EXPECT_THAT(
      StepSection(exam, 2),
      HasSubstr(
          R"(<img src="/TestData/images/exit-sign.svg" alt="Зелёный знак с бегущим человеком и стрелкой" width="240" height="120">)"));
  EXPECT_THAT(StepSection(exam, 2), HasSubstr("<b>Выход</b> — направление"));
  EXPECT_TRUE(
      std::filesystem::is_regular_file(WorkDir + "/DocumentRoot/TestData/images/exit-sign.svg"));

  const std::string html = Page("quiza2html.xsl", DataDir + "/Test_Hostile.xml", true, "a&b\"c<d");
  ExpectSendable(html);
  EXPECT_THAT(html, HasSubstr("<title>Заголовок &lt;script&gt;x()&lt;/script&gt;</title>"));
  EXPECT_THAT(html, Not(HasSubstr("<script>x()")));
  EXPECT_THAT(html, HasSubstr("&lt;b&gt;plain&lt;/b&gt; &amp; text"));
  // Only "HTML" exactly marks HTML.
  EXPECT_THAT(html, HasSubstr("&lt;u&gt;lower-case html is plain&lt;/u&gt;"));
  EXPECT_THAT(html, HasSubstr("<i>author html</i>"));
  EXPECT_THAT(html, HasSubstr(R"(<p class="author">Вопрос <em>2</em></p>)"));
  // Identifiers stay inside their attribute values.
  EXPECT_THAT(html, HasSubstr(R"(value='a"b&lt;')"));
  EXPECT_THAT(html, HasSubstr(R"(data-rating-id='R"1')"));
  // A negative limit allows any number of answers; a limit of 1 is a single choice.
  EXPECT_THAT(StepSection(html, 1), HasSubstr(R"(data-select-limit="0")"));
  EXPECT_THAT(StepSection(html, 2), HasSubstr(R"(type="radio")"));
  // The sign-in goes into links percent-encoded and into fields escaped.
  EXPECT_THAT(html, HasSubstr("PersonAuthCode=a%26b%22c%3Cd"));
  EXPECT_THAT(html, HasSubstr(R"(name="PersonAuthCode" value='a&amp;b"c&lt;d')"));
}

TEST(WebActPage, VerdictsAreHtmlOnlyWhenMarkedSo) {
  const std::string html = Page("qzact2html.xsl", DataDir + "/TestActView_Exam.xml");
  ExpectSendable(html);
  EXPECT_THAT(html,
              HasSubstr("<title>Результат: Охрана труда и пожарная безопасность в офисе</title>"));
  EXPECT_THAT(html,
              HasSubstr(R"(<div class="qz-verdict"><b>Отлично!</b> Все ответы верны.</div>)"));
  EXPECT_THAT(html,
              HasSubstr(R"(<div class="qz-verdict">&lt;i&gt;plain&lt;/i&gt; &amp; text</div>)"));
  EXPECT_THAT(html, HasSubstr("уровень от 6 и выше"));
  // Whole-number levels: the one from 0 below the threshold 1 holds 0 alone.
  EXPECT_THAT(html, HasSubstr("уровень 0<"));
  EXPECT_THAT(html, HasSubstr("4 из 5"));
  // Without the test appended no answers are listed.
  EXPECT_THAT(html, Not(HasSubstr("qz-answers")));
  // The sign-in of the parameter list goes on in the links, percent-encoded.
  EXPECT_THAT(
      html, HasSubstr(R"(href="/Person?PersonId=00000A1B2C&amp;PersonAuthCode=9F%268E%22%3C7D")"));
  EXPECT_THAT(
      html,
      HasSubstr(
          R"(href="/Person_Test?TestId=6578F3B27A10C5D2&amp;PersonId=00000A1B2C&amp;PersonAuthCode=9F%268E%22%3C7D")"));

  // A Calc act in the document's own windows-1251: no steps, HTML verdict list.
  const std::string calc = Page("qzact2html.xsl", DataDir + "/TestActView_Calc.xml");
  ExpectSendable(calc);
  EXPECT_THAT(calc, HasSubstr("<ul><li>обсудить нагрузку с руководителем;</li>"));
  EXPECT_THAT(calc, HasSubstr("1 мин 35 сек"));
  // The level reached at 5 ends one below the next threshold 9.
  EXPECT_THAT(calc, HasSubstr("уровень от 5 до 8<"));
  EXPECT_THAT(calc, Not(HasSubstr("Отвечено вопросов")));
  EXPECT_THAT(calc, Not(HasSubstr("/Person?")));
}

// The server reads the requests of its pages in windows-1251, so a link's values are
// percent-encoded in that code page, not in UTF-8.
TEST(WebLinks, SignInIsPercentEncodedInTheServersCodePage) {
  struct Case {
    std::string Xsl, Doc, Link;
  };
  const std::vector<Case> cases = {
      {"quiza2html.xsl", ExamTest, "/Person?PersonId="},
      {"qzact2html.xsl", DataDir + "/TestActView_Calc.xml", "/Person_Test?TestId="},
      {"qzpsn2html.xsl", "", "/Person_Test?TestId="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Xsl);
    platform::XmlDocument doc =
        c.Doc.empty() ? platform::XmlDocument::ParseText(
                            "<PersonInfo><Person Person_Id=\"00000A1B2C\"/><PersonTestActs/>"
                            "<PersonTestPlans/><TestsList><TestInfo TestId=\"6578F3B27A10C5D2\" "
                            "TestDesc=\"T\"/></TestsList></PersonInfo>")
                      : LoadWebTestDocument(c.Doc);
    ASSERT_FALSE(doc.IsNull());
    // "Ключ €" is CA EB FE F7, a blank and 88 in windows-1251.
    AddEmployeeXslParams(doc, "00000A1B2C", "Ключ €");
    const std::string html = TransformWebTestDocument(doc, WorkDir + "/" + c.Xsl);
    ExpectSendable(html);
    EXPECT_THAT(html, HasSubstr(c.Link));
    EXPECT_THAT(html, HasSubstr("PersonAuthCode=%CA%EB%FE%F7%20%88\""));
    EXPECT_THAT(html, Not(HasSubstr("%D0%9A")));
  }
}

TEST(WebActPage, StoredActWithItsTestEscapesTheRunsAnswerIds) {
  // The web server's review route: qzact2html.xsl over the act with the test appended.
  const std::string act = Page("qzact2html.xsl", DataDir + "/TestActView_ExamReview.xml", true);
  ExpectSendable(act);
  EXPECT_THAT(act, HasSubstr("Ответ: <b>Выход</b> — направление к эвакуационному выходу"));
  EXPECT_THAT(act, HasSubstr("Ответ: Регулярные перерывы; Гимнастика для глаз"));
  EXPECT_THAT(act, HasSubstr("Вопрос пропущен."));
  EXPECT_THAT(act, HasSubstr("&lt;script&gt;alert(\"x\")&lt;/script&gt;"));
  EXPECT_THAT(act, Not(HasSubstr("<script")));
  // The short verdict comes from the appended test.
  EXPECT_THAT(act, HasSubstr(R"(<div class="qz-value-desc">Отлично</div>)"));
}

TEST(WebReviewPage, MarksChosenAnswersAndEscapesAHostileAnswerId) {
  const std::string html = Page("qzrsl2html.xsl", DataDir + "/TestActView_ExamReview.xml");
  ExpectSendable(html);
  EXPECT_THAT(html, Not(HasSubstr("<script")));
  EXPECT_THAT(
      html,
      HasSubstr(
          "Выбран вариант, которого нет в тесте: «&lt;script&gt;alert(\"x\")&lt;/script&gt;»"));
  EXPECT_EQ(Count(html, "Выбран вариант, которого нет в тесте"), 1);
  // Chosen: answer 1 of question 1, 2 of 2, 1 and 3 of 4; question 3 skipped.
  EXPECT_EQ(Count(html, "<li class=\"qz-chosen\">"), 4);
  EXPECT_EQ(Count(html, "checked"), 4);
  EXPECT_THAT(html, HasSubstr("Вопрос пропущен."));
  EXPECT_THAT(html, HasSubstr("время ответа 30 сек (ограничение 30 сек)"));
  EXPECT_THAT(html, HasSubstr("<b>Отлично!</b> Все ответы верны."));
  EXPECT_THAT(html, HasSubstr("&lt;i&gt;plain&lt;/i&gt; &amp; text"));
  EXPECT_THAT(html, HasSubstr("Знание правил +1 при выборе"));

  // A Calc act has no stored answers.
  const std::string calc = Page("qzrsl2html.xsl", DataDir + "/TestActView_Calc.xml");
  ExpectSendable(calc);
  EXPECT_THAT(calc, HasSubstr("Ответы на вопросы в этой попытке не сохранялись"));
}

TEST(WebPersonPage, ListsActsPlansAndTestsWithSignedInLinks) {
  const std::string html = Page("qzpsn2html.xsl", DataDir + "/PersonInfo.xml");
  ExpectSendable(html);
  EXPECT_THAT(html, HasSubstr("<h1>Иванова Мария Петровна</h1>"));
  EXPECT_THAT(html, HasSubstr("<td>Главный бухгалтер</td>"));
  // A NULL (one blank) is not shown; codes and passwords are never shown.
  EXPECT_THAT(html, Not(HasSubstr("Электронная почта")));
  EXPECT_THAT(html, Not(HasSubstr("Secret-Pass-17")));
  // Earlier acts link to their review; the act of a version no longer in the library shows its
  // ids, escaped.
  EXPECT_THAT(
      html,
      HasSubstr(
          R"(href="/Person_TestAct?TestId=6578F3B27A10C5D2&amp;ActId=2&amp;PersonId=00000A1B2C&amp;PersonAuthCode=9F8E7D6C")"));
  EXPECT_THAT(
      html,
      HasSubstr(
          R"(href="/Person_TestAct?TestId=6578F3B27A10C5D2&amp;ActId=1&amp;PersonId=00000A1B2C&amp;PersonAuthCode=9F8E7D6C")"));
  EXPECT_THAT(html, HasSubstr("&lt;6578F3B27A10C5D2:65000000AAAAAAAA&gt;"));
  EXPECT_THAT(html, HasSubstr("5 мин 12 сек"));
  // Waiting plans first, each with a link to take the test while it is a current test; a done
  // plan links to its act.
  EXPECT_EQ(Count(html, "class=\"qz-plan-wait\""), 2);
  EXPECT_EQ(Count(html, "class=\"qz-plan-done\""), 1);
  EXPECT_LT(html.find("qz-plan-wait"), html.find("qz-plan-done"));
  EXPECT_THAT(html, HasSubstr("Пройти до 2026-03-20 18:00:00"));
  EXPECT_THAT(
      html,
      HasSubstr(
          R"(href="/Person_Test?TestId=6578F2A13C9D4E7B&amp;PersonId=00000A1B2C&amp;PersonAuthCode=9F8E7D6C")"));
  // A planned test that is no longer current gets no link the server would refuse.
  EXPECT_THAT(html, Not(HasSubstr("/Person_Test?TestId=65000000BBBBBBBB")));
  EXPECT_EQ(Count(html, "Тест сейчас недоступен"), 1);
  // The tests list with categories.
  EXPECT_EQ(Count(html, "class=\"qz-test\""), 3);
  EXPECT_THAT(html, HasSubstr("Психология; вопросов: 6"));
  EXPECT_THAT(
      html,
      HasSubstr(
          R"(href="/Person_Test?TestId=6578F4C05B21D6E3&amp;PersonId=00000A1B2C&amp;PersonAuthCode=9F8E7D6C")"));

  const std::string empty = Page("qzpsn2html.xsl", DataDir + "/PersonInfo_Empty.xml");
  ExpectSendable(empty);
  EXPECT_THAT(empty, HasSubstr("<h1>Петров &lt;Пётр&gt; &amp; Co</h1>"));
  EXPECT_THAT(empty, HasSubstr("Запланированных тестов нет."));
  EXPECT_THAT(empty, HasSubstr("Доступных тестов нет."));
  EXPECT_THAT(empty, HasSubstr("Вы ещё не проходили тестов."));
  EXPECT_THAT(empty, Not(HasSubstr("Табельный номер")));
}

// The result list of the hand-made ROWSET fixture as a dataset: text fields in the fixture's
// order, NULL where the fixture says IsNull.
platform::db::Dataset ResultListFromFixture(const std::string& Path) {
  platform::XmlDocument doc = LoadWebTestDocument(Path);
  platform::db::Dataset rows;
  rows.SetName(doc.DocumentElement().Attribute("DataSetName").value_or(""));
  for (const auto& row : doc.DocumentElement().SelectNodes("ROW")) {
    std::vector<platform::db::Value> values;
    for (auto field = row.FirstChild(); field; field = field.NextSibling()) {
      if (!field.IsElement())
        continue;
      if (!rows.FindField(field.Name()))
        rows.AddField(platform::db::FieldDef{field.Name(), platform::db::FieldType::Text});
      values.push_back(field.Attribute("IsNull") ? platform::db::Value()
                                                 : platform::db::Value(field.Text()));
    }
    rows.AppendRow(std::move(values));
  }
  return rows;
}

TEST(WebReportTemplate, NamesItselfOnItsSecondLineAndReportsAResultList) {
  int templates = 0;
  for (const auto& entry : std::filesystem::directory_iterator(WorkDir + "/rep_tpl")) {
    if (entry.path().extension() != ".xsl")
      continue;
    ++templates;
    SCOPED_TRACE(entry.path().string());
    // As the report dialog reads it.
    std::string desc, format;
    EXPECT_TRUE(ReadReportTemplateHeader(entry.path().string(), desc, format));
    EXPECT_THAT(GetReportOutFileExt(format), ::testing::AnyOf(".html", ".pdf", ".txt"));
    EXPECT_THAT(format, ::testing::AnyOf("HTML", "PDF", "TXT"));
  }
  EXPECT_GE(templates, 1);

  // The rows go through the program's own ROWSET export, as a report takes them.
  platform::db::Dataset list = ResultListFromFixture(DataDir + "/ResultRows.xml");
  ASSERT_EQ(list.RecordCount(), 4u);
  const std::string exported = (std::filesystem::temp_directory_path() /
                                ("web-report-rows-" + std::to_string(::getpid()) + ".xml"))
                                   .string();
  ASSERT_TRUE(ExportDataSetToRowsetXML(&list, exported));
  platform::XmlDocument rows = LoadWebTestDocument(exported);
  std::filesystem::remove(exported);
  const std::string html = TransformWebTestDocument(rows, WorkDir + "/rep_tpl/qzrep_results.xsl");
  ExpectSendable(html);
  EXPECT_THAT(html, HasSubstr("Записей: 4; сотрудников: 2; тестов: 2"));
  // Two values of one scale, 5 and 3, average 4.
  EXPECT_THAT(
      html,
      HasSubstr(
          R"(<td>Знание правил</td><td class="qz-num">2</td><td class="qz-num">4</td><td class="qz-num">3</td><td class="qz-num">5</td><td class="qz-num">0 .. 6</td>)"));
  EXPECT_THAT(html, HasSubstr("<td>Сидоров &lt;Пётр&gt; &amp; Co</td><td></td>"));
  EXPECT_THAT(html, HasSubstr(R"(<td class="qz-num">83,33</td>)"));
}

TEST(WebPageScripts, ScriptsArePlainAsciiAndEveryReferencedOneExists) {
  std::vector<std::string> scripts;
  for (const auto& entry : std::filesystem::directory_iterator(WorkDir + "/DocumentRoot")) {
    if (entry.path().extension() != ".js")
      continue;
    const std::string name = entry.path().filename().string();
    scripts.push_back(name);
    for (char c : name)
      EXPECT_FALSE(c >= 'A' && c <= 'Z') << name << " is not lower case";
    const std::string text = ReadWebTestFile(entry.path().string());
    // The back office puts the text inside a script element of the page.
    EXPECT_EQ(text.find("</"), std::string::npos) << name;
    EXPECT_EQ(text.find("<!--"), std::string::npos) << name;
    for (size_t i = 0; i < text.size(); ++i)
      ASSERT_LT(static_cast<unsigned char>(text[i]), 0x80)
          << name << " has a non-ASCII byte at " << i;
  }
  EXPECT_THAT(scripts, ::testing::Contains("quiza.js"));

  for (const auto& entry : std::filesystem::directory_iterator(WorkDir)) {
    if (entry.path().extension() != ".xsl")
      continue;
    const std::string text = ReadWebTestFile(entry.path().string());
    const std::string head = R"(<script language="JavaScript" src=")";
    const std::string tail = R"(" charset="windows-1251" type="text/javascript"></script>)";
    for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
      const size_t end = text.find('"', at + head.size());
      ASSERT_NE(end, std::string::npos);
      EXPECT_EQ(text.compare(end, tail.size(), tail), 0) << entry.path() << ": the tag differs";
      EXPECT_THAT(scripts,
                  ::testing::Contains(text.substr(at + head.size(), end - at - head.size())))
          << entry.path();
    }
  }
}
