#include "engine/QuizaXSLReport.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <QDir>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>

#include "core/QuizaXMLFunctions.h"
#include "engine/QuizaReportPagePolicy.h"
#include "lib/NovixDataSetExport.h"
#include "lib/NovixFileUtils.h"
#include "platform/html/HtmlPageCleaner.h"
#include "platform/text/TextCase.h"
#include "platform/text/TextConvert.h"
#include "platform/xml/XslChildTransform.h"

namespace {

// The text between the first and the second double quote after the first letter of the word.
std::string QuotedAfter(const std::string& Line, std::string_view Word) {
  const std::size_t at = Line.find(Word);
  if (at == std::string::npos)
    return "";
  const std::size_t open = Line.find('"', at + 1);
  if (open == std::string::npos)
    return "";
  const std::size_t close = Line.find('"', open + 1);
  if (close == std::string::npos)
    return "";
  return Line.substr(open + 1, close - open - 1);
}

// The encoding that the template's XML declaration names; UTF-8 when it names none, as XML has it.
std::string DeclaredEncoding(const std::string& Text) {
  std::size_t start = Text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  if (Text.compare(start, 5, "<?xml") != 0)
    return "UTF-8";
  const std::size_t end = Text.find("?>", start);
  const std::string declaration =
      Text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  const std::size_t at = declaration.find("encoding");
  if (at == std::string::npos)
    return "UTF-8";
  std::size_t open = declaration.find_first_of("\"'", at);
  if (open == std::string::npos)
    return "UTF-8";
  const std::size_t close = declaration.find(declaration[open], open + 1);
  if (close == std::string::npos)
    return "UTF-8";
  return declaration.substr(open + 1, close - open - 1);
}

// A header value in memory's UTF-8, decoded from the template's own encoding.
std::string DecodeHeaderValue(const std::string& Value, const std::string& Encoding) {
  const std::string encoding = platform::ToUpperText(Encoding);
  if (encoding != "UTF-8" && encoding != "UTF8") {
    try {
      platform::TextConverter converter(Encoding, "UTF-8");
      if (std::optional<std::string> decoded = converter.Convert(Value))
        return *decoded;
    } catch (const std::exception&) {
      // An encoding that iconv does not know: the bytes are shown as far as they are UTF-8.
    }
  }
  return platform::MakeValidUtf8(Value);
}

}  // namespace

bool ReadReportTemplateHeader(const std::string& File, std::string& Desc, std::string& OutFormat) {
  Desc.clear();
  OutFormat.clear();
  std::string text;
  if (!ReadWholeFileText(text, File))
    return false;
  const std::size_t first = text.find('\n');
  if (first == std::string::npos)
    return false;
  const std::size_t second = text.find('\n', first + 1);
  if (second == std::string::npos)
    return false;
  // A CR before the second LF stays part of the line.
  const std::string line = text.substr(first + 1, second - first - 1);
  if (line.find("Report") == std::string::npos || line.find("Desc") == std::string::npos ||
      line.find("OutFormat") == std::string::npos)
    return false;
  // The words and quotes are ASCII in every encoding a template may declare; the values are not.
  const std::string encoding = DeclaredEncoding(text);
  Desc = DecodeHeaderValue(QuotedAfter(line, "Desc"), encoding);
  OutFormat = DecodeHeaderValue(QuotedAfter(line, "OutFormat"), encoding);
  return !Desc.empty() && !OutFormat.empty();
}

std::vector<QuizaReportTemplate> ListReportTemplates(const std::string& TemplateMask) {
  const std::size_t slash = TemplateMask.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : TemplateMask.substr(0, slash);
  const std::string mask =
      slash == std::string::npos ? TemplateMask : TemplateMask.substr(slash + 1);
  NovixFileNameListClass files;
  ListFolderFiles(files, folder.empty() ? "/" : folder, mask, false);
  std::vector<QuizaReportTemplate> templates;
  for (const auto& file : files) {
    QuizaReportTemplate item;
    item.File = file;
    if (ReadReportTemplateHeader(file, item.Desc, item.OutFormat))
      templates.push_back(std::move(item));
  }
  return templates;
}

std::string GetReportOutFileExt(std::string_view OutFormat) {
  const std::string format = platform::ToUpperText(OutFormat);
  if (format == "HTML")
    return ".html";
  if (format == "PDF")
    return ".pdf";
  return ".txt";
}

std::string ChangeReportFileExt(const std::string& Path, std::string_view Ext) {
  const std::size_t slash = Path.rfind('/');
  const std::size_t dot = Path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return Path + std::string(Ext);
  return Path.substr(0, dot) + std::string(Ext);
}

std::string ReserveTempFileName(const std::string& Folder, std::string_view Prefix) {
  std::string base = Folder;
  if (base.empty() || base.back() != '/')
    base += '/';
  base += Prefix.substr(0, 3);
  // A random number and an exclusive create: the name is new, and nobody can have put a file
  // or a link there beforehand.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char number[16];
    std::snprintf(number, sizeof number, "%X", static_cast<unsigned>(RandomValue()));
    const std::string path = base + number + ".tmp";
    const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (handle >= 0) {
      ::close(handle);
      return path;
    }
    if (errno != EEXIST)
      return "";
  }
  return "";
}

std::string ReportTempFolder() {
  return QDir::tempPath().toStdString();
}

bool WriteXSLReport(platform::db::Dataset* DataSet, const std::string& TemplateFile,
                    const std::string& OutFormat, const std::string& OutFileName,
                    NovixFileCreateMode OutMode, platform::XslTransformStop* Stop,
                    const ReportWorkRunner& RunWork, ReportProgress* Progress) {
  if (DataSet == nullptr)
    return false;
  try {
    // The work reads the rows from another thread: an edit is finished here, as an export does.
    if (DataSet->state() != platform::db::DatasetState::Browse)
      DataSet->Post();
  } catch (const std::exception&) {
    return false;
  }
  const std::string reserved = ReserveTempFileName(ReportTempFolder(), ReportTempFilePrefix);
  if (reserved.empty())
    return false;
  const std::string dataFile = ChangeReportFileExt(reserved, ".xml");
  // The data file is made new and private (it holds the employees' data) and goes whatever
  // happens, but only when this run made it; the reserved ".tmp" name stays, as every
  // reserved one, unless the report was stopped.
  int dataHandle = -1;
  if (!FileHandleCreateExclusive(dataHandle, dataFile, NovixFileCreateMode::Reserved))
    return false;
  FileHandleClose(dataHandle);
  struct RemoveWorkFiles {
    const std::string& Data;
    const std::string& Reserved;
    platform::XslTransformStop* Stop;
    ~RemoveWorkFiles() {
      std::error_code ignored;
      std::filesystem::remove(Data, ignored);
      if (Stop != nullptr && Stop->Stopped())
        std::filesystem::remove(Reserved, ignored);
    }
  } removeWorkFiles{dataFile, reserved, Stop};

  const auto stopped = [Stop] { return Stop != nullptr && Stop->Stopped(); };
  const auto steps = [&]() -> bool {
    const bool exported =
        WriteDataSetRowsetXML(*DataSet, dataFile, NovixFileCreateMode::ReplacePrivate,
                              [&](std::size_t Written, std::size_t Count) {
                                if (Progress != nullptr) {
                                  Progress->Rows = Count;
                                  Progress->RowsWritten = Written;
                                }
                                return !stopped();
                              });
    if (!exported || stopped())
      return false;
    if (Progress != nullptr)
      Progress->Transforming = true;
    // The transform runs in a child process, which a stop ends at once even inside one long
    // XPath step; the document's tree and the transform's memory leave with it.
    const TransformResult result =
        platform::TransformFileInChildProcess(TemplateFile, dataFile, Stop);
    if (!result)
      return false;
    std::string text = WideToStdString(result);
    if (platform::ToUpperText(OutFormat) == "HTML") {
      // A template may come from elsewhere: its refresh tags go first, also those a removal
      // joins together, so that none is left even as text; then the page keeps only what
      // reaches no network, and its windows-1251 META tag stands first with its content policy.
      const std::string cleaned = platform::CleanHtmlPage(
          WithReportPagePolicy(text), [Stop] { return Stop != nullptr && Stop->Stopped(); });
      text = WithReportPagePolicy(platform::Utf8ToCp1251(cleaned, platform::Unmappable::CharRef));
    }
    if (Stop != nullptr && Stop->Stopped())
      return false;
    return WriteWholeFileText(text, OutFileName, OutMode);
  };
  const auto work = [&]() -> bool {
    const bool written = steps();
    // The page's texts were tens of megabytes for a company's list: the heap gives them back.
    malloc_trim(0);
    return written;
  };
  return RunWork ? RunWork(work) : work();
}
