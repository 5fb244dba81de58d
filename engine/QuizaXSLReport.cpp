#include "engine/QuizaXSLReport.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <random>

#include "engine/QuizaReportPagePolicy.h"
#include "engine/QuizaReportWorkFolder.h"
#include "lib/NovixDataSetExport.h"
#include "lib/NovixFileUtils.h"
#include "platform/base/FreedMemory.h"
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

namespace {

// The transform's page mapped into memory, shared with its work file, for as long as it is read:
// its refresh tags are removed in place, with no copy of the page.
class MappedPage {
 public:
  MappedPage(const MappedPage&) = delete;
  MappedPage& operator=(const MappedPage&) = delete;
  explicit MappedPage(int Handle, std::size_t Size) : Size(Size) {
    if (Size > 0) {
      void* At = ::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_SHARED, Handle, 0);
      Data = At == MAP_FAILED ? nullptr : At;
    }
  }
  ~MappedPage() {
    if (Data != nullptr)
      ::munmap(Data, Size);
  }
  bool Failed() const { return Size > 0 && Data == nullptr; }
  std::string_view Text() const {
    return Data == nullptr ? std::string_view() : std::string_view(static_cast<char*>(Data), Size);
  }
  char* Bytes() const { return static_cast<char*>(Data); }

 private:
  void* Data = nullptr;
  std::size_t Size = 0;
};

// The report file, written piece by piece as text in memory's UTF-8, each piece turned into
// windows-1251 for a page or made valid UTF-8 for the other formats as it comes (a character cut
// at a piece's end waits for the rest), so that the file is what the whole text would give.
class ReportFileWriter {
 public:
  ReportFileWriter(const ReportFileWriter&) = delete;
  ReportFileWriter& operator=(const ReportFileWriter&) = delete;
  // A name the user chose keeps what stands there until the report is whole: the report is
  // written beside it and takes its place at the end, so that a stop or a failure midway leaves
  // the user's file as it was and no half report under its name. A reserved name is new and is
  // written in place.
  ReportFileWriter(const std::string& Name, NovixFileCreateMode Mode, bool ToCp1251)
      : ToCp1251(ToCp1251), Name(Name), Partial(Name) {
    if (Mode == NovixFileCreateMode::Reserved) {
      Ok = FileHandleCreateExclusive(Handle, Name, Mode);
      Made = Ok;
      return;
    }
    const mode_t Permissions = Mode == NovixFileCreateMode::ReplacePrivate ? 0600 : 0666;
    std::random_device Random;
    for (int Try = 0; Try < 16 && Handle < 0; ++Try) {
      char Suffix[16];
      std::snprintf(Suffix, sizeof Suffix, ".%08x.part", static_cast<unsigned>(Random()));
      Partial = Name + Suffix;
      Handle = ::open(Partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      Permissions);
      if (Handle < 0 && errno != EEXIST)
        break;
    }
    Ok = Made = Handle >= 0;
  }
  ~ReportFileWriter() { Finish(false); }

  bool Write(std::string_view Piece) {
    if (!Ok)
      return false;
    Held.append(Piece);
    std::size_t Whole = Held.size();
    // Back to the start of a last character that may still lack bytes.
    for (std::size_t Back = 1; Back <= 3 && Back <= Held.size(); ++Back) {
      const auto Byte = static_cast<unsigned char>(Held[Held.size() - Back]);
      if ((Byte & 0xC0) == 0x80)
        continue;
      const std::size_t Needs = Byte >= 0xF0 ? 4 : Byte >= 0xE0 ? 3 : Byte >= 0xC0 ? 2 : 1;
      if (Needs > Back)
        Whole = Held.size() - Back;
      break;
    }
    const bool Written = Put(std::string_view(Held).substr(0, Whole));
    Held.erase(0, Whole);
    return Written;
  }

  // Back to an empty file.
  bool Restart() {
    Held.clear();
    Ok = Ok && ::ftruncate(Handle, 0) == 0 && ::lseek(Handle, 0, SEEK_SET) == 0;
    return Ok;
  }

  // Closes the file; a whole report (Complete) takes its name, anything else goes.
  bool Finish(bool Complete) {
    if (Ok && Complete && !Held.empty())
      Put(Held);
    Held.clear();
    if (Handle >= 0 && !FileHandleClose(Handle))
      Ok = false;
    Handle = -1;
    Ok = Ok && Complete && (Partial == Name || ::rename(Partial.c_str(), Name.c_str()) == 0);
    if (!Ok && Made)
      ::unlink(Partial.c_str());
    Made = false;
    return Ok;
  }

 private:
  bool Put(std::string_view Text) {
    const std::string Bytes = ToCp1251 ? platform::Utf8ToCp1251(Text, platform::Unmappable::CharRef)
                                       : platform::MakeValidUtf8(Text);
    Ok = Ok && (Bytes.empty() || FileHandleWriteChunked(Handle, Bytes.data(),
                                                        static_cast<std::uint32_t>(Bytes.size())));
    return Ok;
  }

  bool ToCp1251 = false;
  std::string Name;
  std::string Partial;  // the file written: Name itself, or the one beside it
  bool Made = false;    // Partial was made here and not yet handed over
  int Handle = -1;
  bool Ok = false;
  std::string Held;
};

std::atomic<std::size_t> PageBound{MaxReportPageBytes};

// The size of the pieces a page that is not cleaned is written in.
constexpr std::size_t WritePiece = std::size_t{1} << 20;

}  // namespace

std::size_t SetReportPageBound(std::size_t Bytes) {
  return PageBound.exchange(Bytes == 0 ? MaxReportPageBytes : Bytes);
}

bool WriteXSLReport(platform::db::Dataset* DataSet, const std::string& TemplateFile,
                    const std::string& OutFormat, const std::string& OutFileName,
                    NovixFileCreateMode OutMode, platform::XslTransformStop* Stop,
                    const ReportWorkRunner& RunWork, ReportProgress* Progress, bool* PageTooLarge) {
  if (PageTooLarge != nullptr)
    *PageTooLarge = false;
  if (DataSet == nullptr)
    return false;
  try {
    // The work reads the rows from another thread: an edit is finished here, as an export does.
    if (DataSet->state() != platform::db::DatasetState::Browse)
      DataSet->Post();
  } catch (const std::exception&) {
    return false;
  }
  // The work files hold the employees' data: they lie in the user's own folder and go whatever
  // happens (with the run's folder at the program's end, or at the next start after a kill).
  const std::string folder = ReportWorkFolder();
  if (folder.empty())
    return false;
  const std::string reserved = ReserveTempFileName(folder, ReportTempFilePrefix);
  if (reserved.empty())
    return false;
  const std::string dataFile = ChangeReportFileExt(reserved, ".xml");
  const std::string pageFile = ChangeReportFileExt(reserved, ".page");
  int dataHandle = -1;
  if (!FileHandleCreateExclusive(dataHandle, dataFile, NovixFileCreateMode::Reserved))
    return false;
  FileHandleClose(dataHandle);
  struct RemoveWorkFiles {
    const std::string& Data;
    const std::string& Page;
    const std::string& Reserved;
    ~RemoveWorkFiles() {
      std::error_code ignored;
      std::filesystem::remove(Data, ignored);
      std::filesystem::remove(Page, ignored);
      std::filesystem::remove(Reserved, ignored);
    }
  } removeWorkFiles{dataFile, pageFile, reserved};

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
    // XPath step; the document's tree and the transform's memory leave with it. It writes the
    // page into a work file itself, up to the bound: the page is read here once, from there.
    const int pageHandle =
        ::open(pageFile.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (pageHandle < 0)
      return false;
    struct CloseHandle {
      int Handle;
      ~CloseHandle() { ::close(Handle); }
    } closePage{pageHandle};
    const std::size_t bound = PageBound.load();
    const platform::ChildTransformEnd end = platform::TransformFileToFileInChildProcess(
        TemplateFile, dataFile, pageHandle, bound, Stop);
    std::error_code ignored;
    std::filesystem::remove(dataFile, ignored);  // its rows are in the page now
    if (end == platform::ChildTransformEnd::TooLarge && PageTooLarge != nullptr)
      *PageTooLarge = true;
    struct stat info {};
    if (end != platform::ChildTransformEnd::Written || ::fstat(pageHandle, &info) != 0)
      return false;
    if (static_cast<std::uint64_t>(info.st_size) > bound) {
      if (PageTooLarge != nullptr)
        *PageTooLarge = true;
      return false;
    }
    const MappedPage page(pageHandle, static_cast<std::size_t>(info.st_size));
    if (page.Failed())
      return false;
    const bool html = platform::ToUpperText(OutFormat) == "HTML";
    ReportFileWriter out(OutFileName, OutMode, html);
    if (!html) {
      // Written as the transform produced it.
      const std::string_view text = page.Text();
      bool whole = true;
      for (std::size_t at = 0; whole && at < text.size(); at += WritePiece)
        whole = !stopped() && out.Write(text.substr(at, WritePiece));
      return out.Finish(whole && !stopped());
    }
    // A template may come from elsewhere: its refresh tags go first, also those a removal
    // joins together, so that none is left even as text, in one pass over the page in its
    // mapping (a page without one is not written to); then the page keeps only what reaches no
    // network, with its windows-1251 META tag and its content policy first, and is written in
    // that code page as it is cleaned.
    const std::optional<std::size_t> kept =
        RemoveReportRefreshTags(page.Bytes(), page.Text().size(), stopped);
    if (!kept)
      return false;
    const platform::CleanPageEnd cleaned = platform::CleanHtmlPageTo(
        page.Text().substr(0, *kept), ReportPagePolicyTags,
        [&out](std::string_view Piece) { return out.Write(Piece); },
        [&out] { return out.Restart(); }, stopped);
    return out.Finish(cleaned == platform::CleanPageEnd::Cleaned && !stopped());
  };
  const auto work = [&]() -> bool {
    const bool written = steps();
    // The page's texts were tens of megabytes for a company's list: the heap gives them back.
    platform::GiveBackFreedMemory();
    return written;
  };
  return RunWork ? RunWork(work) : work();
}
