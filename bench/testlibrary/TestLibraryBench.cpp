// Scans a generated test folder and prints files per second of the library scan next to the
// rate of libxml2 parsing the same files alone (the scan's floor: it parses every file once).
//
// Usage: bench_testlibrary [file count (default 10000)] [rounds (default 3)]

#include <libxml/parser.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/QuizaTestLibrary.h"
#include "lib/NovixFileNameList.h"
#include "lib/NovixFileUtils.h"

namespace {

// A test of ten questions with four answers each and two rating scales, about 4 KB.
std::string TestXml(const std::string& id, const std::string& ver) {
  // The id and version go into the attributes and the description, so every file's header differs
  // from the others.
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Test FormatVer=\"1.0\" TestId=\"" + id +
      "\" TestDesc=\"Тест " + id + "\" TestModel=\"Calc\" TestContentVer=\"" + ver +
      "\">\n <Header Source=\"bench\" Author=\"bench\"><HeaderText>" +
      "Описание теста</HeaderText></Header>\n <Result>\n";
  for (int r = 1; r <= 2; ++r) {
    xml += "  <Rating RatingId=\"" + std::to_string(r) + "\" RatingDesc=\"Шкала " +
           std::to_string(r) +
           "\" RatingMinValue=\"0\" RatingMaxValue=\"10\">"
           "<RatingStep Value=\"5\" ValueDesc=\"middle\"><RatingStepText>Средне</RatingStepText>"
           "</RatingStep></Rating>\n";
  }
  xml += " </Result>\n <Steps TimeLimit=\"0\">\n";
  for (int s = 1; s <= 10; ++s) {
    xml += "  <Step StepId=\"" + std::to_string(s) + "\" AllowSkip=\"Off\"><StepText>Вопрос " +
           std::to_string(s) + "?</StepText><Choices SelectLimit=\"1\">\n";
    for (int a = 1; a <= 4; ++a) {
      // Each answer adds its own number (1 to 4) to rating 1, so a step's possible values are
      // 1..4.
      xml += "   <Answer AnswerId=\"" + std::to_string(a) + "\"><AnswerText>Ответ " +
             std::to_string(a) + "</AnswerText><AnswerOn><Calc RatingId=\"1\" Value=\"" +
             std::to_string(a) + "\"/></AnswerOn></Answer>\n";
    }
    xml += "  </Choices></Step>\n";
  }
  xml += " </Steps>\n</Test>\n";
  return xml;
}

// count files in 20 categories; every fourth test has a second version, every tenth a hidden one.
void Generate(const std::string& base, int count) {
  int written = 0;
  // i counts tests and written counts files, and the inner loop can stop partway through a test.
  // With count 5: test 0 writes two versions, tests 1–3 one each, for 5 files in total.
  for (int i = 0; written < count; ++i) {
    char id[17];
    // The id is i as sixteen upper-case hex digits, so i = 26 gives "000000000000001A". The 17
    // bytes hold the digits and the terminator.
    std::snprintf(id, sizeof id, "%016X", i);
    // Categories repeat every twenty tests, so test 20 shares Cat0 with test 0.
    const std::string folder = base + "/Cat" + std::to_string(i % 20);
    std::filesystem::create_directories(folder);
    int versions = (i % 4 == 0) ? 2 : 1;
    for (int v = 1; v <= versions && written < count; ++v, ++written) {
      char ver[17];
      std::snprintf(ver, sizeof ver, "%016X", v);
      // Only the second version is hidden, and only when i is divisible by both 4 and 10, which
      // means i = 0, 20, 40 and so on. All of these fall in Cat0.
      const bool hidden = (i % 10 == 0) && v == versions && versions > 1;
      const std::string name = std::string(hidden ? "." : "") + "Test_" + id + "_" + ver + ".xml";
      // The temporary stream closes at the end of the statement, so each file is complete before
      // the scan starts.
      std::ofstream(folder + "/" + name, std::ios::binary) << TestXml(id, ver);
    }
  }
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that isn't a number, and max raises that, or a negative value, to 1.
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

  // mkdtemp rewrites the six X characters in place, so the pattern must be a writable array. On
  // success it holds the created folder, which is removed at the end.
  char pattern[] = "/tmp/quiza-bench-testlib-XXXXXX";
  if (!mkdtemp(pattern)) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string base = std::string(pattern) + "/TestBase";
  Generate(base, count);

  NovixFileNameListClass files;
  // The list is built once before any timing, so listing time stays out of the libxml2 figure.
  ListFolderFilesRecursive(files, base, "Test_*_*.xml", false);

  // Each side keeps its fastest round; the huge start value guarantees the first round replaces
  // it.
  double bestScan = 1e30;
  double bestParse = 1e30;
  size_t active = 0, archived = 0, editing = 0;
  for (int round = 0; round < rounds; ++round) {
    // New lists each round keep the sizes to a single scan; the sizes from the last round are the
    // ones printed.
    QuizaListClass a, b, c;
    auto start = std::chrono::steady_clock::now();
    ScanTestBase(base, a, b, c);
    bestScan = std::min(bestScan, Seconds(std::chrono::steady_clock::now() - start));
    active = a.size();
    archived = b.size();
    editing = c.size();

    start = std::chrono::steady_clock::now();
    size_t parsed = 0;
    for (const std::string& path : files) {
      // Whitespace-only text nodes are dropped and no network access is made. A file that fails to
      // parse isn't counted.
      xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NOBLANKS | XML_PARSE_NONET);
      if (doc) {
        ++parsed;
        xmlFreeDoc(doc);
      }
    }
    bestParse = std::min(bestParse, Seconds(std::chrono::steady_clock::now() - start));
    // A mismatch only warns; the timings are still printed.
    if (parsed != files.Count()) {
      std::fprintf(stderr, "libxml2 parsed %zu of %zu files\n", parsed, files.Count());
    }
  }

  // Rates are files divided by the best time: 10000 files in 0.5 s gives 20000 files/s.
  const double n = static_cast<double>(files.Count());
  std::printf("test library scan benchmark (%s build), %zu files, best of %d rounds\n",
              QUIZA_BUILD_TYPE, files.Count(), rounds);
  std::printf("  lists: %zu active, %zu archived, %zu editing\n", active, archived, editing);
  std::printf("  ScanTestBase:        %10.0f files/s  (%.3f s)\n", n / bestScan, bestScan);
  std::printf("  libxml2 parse alone: %10.0f files/s  (%.3f s)\n", n / bestParse, bestParse);
  // The ratio of best times equals the scan rate over the parse rate: parsing in 0.4 s and
  // scanning in 0.5 s gives 0.80x.
  std::printf("scan / libxml2 parsing alone: %.2fx (goal 0.67x)\n", bestParse / bestScan);

  std::filesystem::remove_all(pattern);
  return 0;
}
