#pragma once

// Reports of the result lists through XSL templates: the template header rule, the templates of
// a folder, and the report file made from a dataset's ROWSET XML by one template.
//
// A template names itself on its second line, e.g.
//   <!-- Report Desc="Результаты тестирования" OutFormat="HTML" -->
// The formats are "HTML", "PDF" and "TXT", compared in upper case.

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/NovixFileUtils.h"
#include "platform/db/Dataset.h"
#include "platform/xml/XslTransformStop.h"

// The largest page a report's transform may write (1 GB): a larger one is refused, not loaded.
inline constexpr std::size_t MaxReportPageBytes = std::size_t{1} << 30;

// Sets the bound a report's page is held to (MaxReportPageBytes unless set; tests set a small
// one, 0 restores it); returns the one before.
std::size_t SetReportPageBound(std::size_t Bytes);

// What the user is told of a page over that bound.
inline constexpr const char* ReportPageTooLargeMessage =
    "Страница отчета больше 1 ГБ: отчет не сформирован";

// The prefix of the temporary names a report reserves.
inline constexpr std::string_view ReportTempFilePrefix = "ZTmp";

// Reads the template's header line. False when the file cannot be read, has fewer than two line
// feeds, its second line lacks one of "Report", "Desc" and "OutFormat" (with case), or the
// description or the format is empty. Desc and OutFormat are set to what was found either way.
bool ReadReportTemplateHeader(const std::string& File, std::string& Desc, std::string& OutFormat);

// One valid template.
struct QuizaReportTemplate {
  std::string Desc;
  std::string File;       // full path
  std::string OutFormat;  // as written in the template
};

// The valid templates among the files that the mask ("rep_tpl/*.xsl") matches in its folder, in
// listing order; hidden files count. Invalid files are left out.
std::vector<QuizaReportTemplate> ListReportTemplates(const std::string& TemplateMask);

// ".html", ".pdf" or ".txt" by the format in upper case; ".txt" for any other or none.
std::string GetReportOutFileExt(std::string_view OutFormat);

// The path with its extension (the part from the last "." of the file name) replaced.
std::string ChangeReportFileExt(const std::string& Path, std::string_view Ext);

// Creates a new empty file with a unique name in the folder, made of the first three characters
// of the prefix, a hexadecimal number and ".tmp", and returns its path; "" when none can be
// made. The file stays.
std::string ReserveTempFileName(const std::string& Folder, std::string_view Prefix);
// The system's temporary folder.
std::string ReportTempFolder();

// What a running report has done, for the window that shows it; written by the report's work,
// read from any thread.
struct ReportProgress {
  std::atomic<std::size_t> Rows{0};         // the rows to write to the data file
  std::atomic<std::size_t> RowsWritten{0};  // of those, written so far
  std::atomic<bool> Transforming{false};    // the rows are written, the template transforms them
};

// Runs a report's work (the data file, the transform and the write) and gives back its result:
// MakeReport runs it on a thread of its own while the window shows its progress.
using ReportWorkRunner = std::function<bool(const std::function<bool()>& Work)>;

// Makes the report file: the dataset as ROWSET XML into a new private ".xml" work file (in
// ReportWorkFolder, beside a name reserved there), that transformed by the template in a child
// process (platform::TransformFileToFileInChildProcess) into a page work file of at most
// the bound (SetReportPageBound), and the page written to OutFileName as OutMode says (Replace for
// a name the user chose, Reserved for one derived from a reserved temporary name). The page is read
// once, from its file, and written as it is read. For "HTML" it is cleaned to what reaches no
// network (platform::CleanHtmlPageTo: its formatting, title and style sheets), declares
// windows-1251, carries its own content policy (ReportPagePolicyTags, after refresh tags went as
// WithReportPagePolicy removes them) and is written in that code page; other formats are
// written as the transform produced them. The work files are deleted whatever happened. The
// data file, the transform and the write run through RunWork when one is given: the rows are
// read there, without moving the dataset's current record, and nothing may change the dataset
// meanwhile. The work tells Progress what it has done and stops, writing nothing, when Stop is
// stopped. False when the data file, the transform or the write fails or was stopped, with
// PageTooLarge set when the page would pass that bound.
bool WriteXSLReport(platform::db::Dataset* DataSet, const std::string& TemplateFile,
                    const std::string& OutFormat, const std::string& OutFileName,
                    NovixFileCreateMode OutMode = NovixFileCreateMode::Replace,
                    platform::XslTransformStop* Stop = nullptr,
                    const ReportWorkRunner& RunWork = {}, ReportProgress* Progress = nullptr,
                    bool* PageTooLarge = nullptr);
