/*
 * Shows the table dialog to insert a new table or to change the attributes of the table the
 * document handler points at. Insertion starts from defaults and turns the dialog's values into a
 * JSON object. A script in the page builds the table from that object and answers its markup,
 * which the editor pastes. Editing first reads the attributes through a script that names the
 * table by TDocHandler::TableExpression, then shows them in Properties mode. A second script
 * writes them back onto the same element. Argument values travel as JSON, while the table
 * expression is put into the script text through %1.
 */
#include "lib/htmleditor/IEHTMLEditTableUnit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "lib/htmleditor/IEHTMLEditBrowserHost.h"
#include "lib/htmleditor/IEHTMLEditDialogControls.h"
#include "lib/htmleditor/IEHTMLEditDocument.h"
#include "lib/htmleditor/IEHTMLEditScript.h"
#include "lib/htmleditor/IEHTMLEditText.h"

namespace {

// Builds a table element with the dialog's values and answers its markup; the markup, not the
// element, is pasted into the document.
constexpr const char* kBuildTableScript = R"JS(function (a) {
  const table = document.createElement('table');
  for (let r = 0; r < a.rows; ++r) {
    const row = table.insertRow(r);
    for (let c = 0; c < a.columns; ++c)
      row.insertCell(c);
  }
  table.setAttribute('border', a.border);
  table.setAttribute('cellspacing', a.cellSpacing);
  table.setAttribute('cellpadding', a.cellPadding);
  if (a.align !== null)
    table.setAttribute('align', a.align);
  table.setAttribute('width', a.width);
  return table.outerHTML;
})JS";

// Returns null for anything that is not a table element. A missing attribute reads as an empty
// string, and the column count is taken from the first row only.
constexpr const char* kReadTableScript = R"JS(function () {
  const table = %1;
  if (!(table instanceof HTMLTableElement))
    return null;
  const rows = table.rows.length;
  const text = (name) => table.getAttribute(name) ?? '';
  return {
    rows: rows,
    columns: rows > 0 ? table.rows[0].cells.length : 0,
    border: text('border'),
    cellSpacing: text('cellspacing'),
    cellPadding: text('cellpadding'),
    align: text('align'),
    width: text('width'),
  };
})JS";

// Only attributes change; rows and cells stay as they are. With a null align, any align attribute
// already on the table is left as it was.
constexpr const char* kWriteTableScript = R"JS(function (a) {
  const table = %1;
  if (!(table instanceof HTMLTableElement))
    return false;
  table.setAttribute('border', a.border);
  table.setAttribute('cellspacing', a.cellSpacing);
  table.setAttribute('cellpadding', a.cellPadding);
  if (a.align !== null)
    table.setAttribute('align', a.align);
  table.setAttribute('width', a.width);
  return true;
})JS";

// After the first item, the items name the same alignments in the same order as kTableAlignWords.
constexpr std::array<const char*, 4> kAlignItems = {"<нет>", "по правому краю", "по центру",
                                                    "по левому краю"};

// The box takes values from 0 up to the maximum given.
QSpinBox* NewUpDown(QWidget* parent, int maximum) {
  auto* upDown = new QSpinBox(parent);
  upDown->setRange(0, maximum);
  return upDown;
}

// The attributes that insertion and the properties dialog both set.
QJsonObject TableAttributes(int border, const std::string& width, int alignment, int cellSpacing,
                            int cellPadding) {
  QJsonObject a;
  a["border"] = QString::number(border);
  a["cellSpacing"] = QString::number(cellSpacing);
  a["cellPadding"] = QString::number(cellPadding);
  // Alignment 0, the first item, becomes JSON null, so neither script sets an align attribute.
  a["align"] = alignment != 0 ? QJsonValue(QString::fromStdString(TableAlignToText(alignment)))
                              : QJsonValue(QJsonValue::Null);
  a["width"] = QString::fromStdString(width);
  return a;
}

}  // namespace

TQuizaIETableForm::TQuizaIETableForm(TableDialogMode mode) {
  setWindowTitle("Свойства таблицы");

  auto* top = new QWidget(this);
  auto* topLayout = new QGridLayout(top);
  RowCountUpDown = NewUpDown(top, 100);
  ColumnCountUpDown = NewUpDown(top, 100);
  topLayout->addWidget(new QLabel("Кол-во строк", top), 0, 0);
  topLayout->addWidget(RowCountUpDown, 0, 1);
  topLayout->addWidget(new QLabel("Кол-во столбцов", top), 1, 0);
  topLayout->addWidget(ColumnCountUpDown, 1, 1);

  auto* client = new QWidget(this);
  auto* clientLayout = new QGridLayout(client);
  TableWidthUpDown = NewUpDown(client, 32767);
  BorderUpDown = NewUpDown(client, 100);
  CellSpasingUpDown = NewUpDown(client, 100);
  CellPaddingUpDown = NewUpDown(client, 100);
  AlignComboBox = NewAlignComboBox(client, kAlignItems);
  int line = 0;
  const auto addLine = [&](const char* caption, QWidget* control) {
    clientLayout->addWidget(new QLabel(caption, client), line, 0);
    clientLayout->addWidget(control, line++, 1);
  };
  addLine("Ширина", TableWidthUpDown);
  addLine("Border", BorderUpDown);
  addLine("Cell spacing", CellSpasingUpDown);
  addLine("Cell padding", CellPaddingUpDown);
  addLine("Выравнивание по горизонтали", AlignComboBox);

  const OkCancelPanel bottom = NewOkCancelPanel(this);
  OkButton = bottom.Ok;
  CancelButton = bottom.Cancel;

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(top);
  layout->addWidget(client, 1);
  layout->addWidget(bottom.Panel);

  // In Properties mode the counts read from the table are shown but cannot be changed. The write
  // script does not use them.
  if (mode == TableDialogMode::Properties) {
    RowCountUpDown->setEnabled(false);
    ColumnCountUpDown->setEnabled(false);
  }
  // A fixed border at the dialog's size, grown where its fonts need more room to show every
  // number and caption whole.
  setFixedSize(QSize(408, 256).expandedTo(sizeHint()));
}

bool ShowTableDialog(TableDialogMode mode, int& rows, int& columns, int& border, std::string& width,
                     int& alignment, int& cellSpacing, int& cellPadding) {
  TQuizaIETableForm form(mode);
  SetUpDownPosition(form.RowCountUpDown, rows);
  SetUpDownPosition(form.ColumnCountUpDown, columns);
  SetUpDownPosition(form.BorderUpDown, border);
  int widthNumber = 0;
  // A width text such as "100" shows as 100. Any text that TextToWholeNumber rejects shows as 0.
  SetUpDownPosition(form.TableWidthUpDown, TextToWholeNumber(width, widthNumber) ? widthNumber : 0);
  SetComboIndex(form.AlignComboBox, alignment);
  SetUpDownPosition(form.CellSpasingUpDown, cellSpacing);
  SetUpDownPosition(form.CellPaddingUpDown, cellPadding);
  if (form.exec() != QDialog::Accepted)
    return false;
  rows = form.RowCountUpDown->value();
  columns = form.ColumnCountUpDown->value();
  border = form.BorderUpDown->value();
  // The width always comes back as plain digits, so 100 gives "100".
  width = std::to_string(form.TableWidthUpDown->value());
  alignment = ComboIndexOfText(form.AlignComboBox);
  cellSpacing = form.CellSpasingUpDown->value();
  cellPadding = form.CellPaddingUpDown->value();
  return true;
}

namespace {
constexpr AlignWords kTableAlignWords = {"right", "center", "left"};
}  // namespace

std::string TableAlignToText(int index) {
  return AlignWordAt(kTableAlignWords, index);
}

int TableAlignFromText(const std::string& text) {
  return AlignIndexOfWord(kTableAlignWords, text);
}

void InsertTable(IEHTMLEditDocument& editor) {
  // A new table starts as 2 by 2 with border 1 and width "100".
  int rows = 2, columns = 2, border = 1, alignment = 0, cellSpacing = 0, cellPadding = 0;
  std::string width = "100";
  if (!ShowTableDialog(TableDialogMode::NewTable, rows, columns, border, width, alignment,
                       cellSpacing, cellPadding))
    return;
  QJsonObject a = TableAttributes(border, width, alignment, cellSpacing, cellPadding);
  // Rows and columns are needed only to build a new table; the properties dialog does not send
  // them.
  a["rows"] = rows;
  a["columns"] = columns;
  // This produces "(function (a) {...})({...})", so the dialog's values reach the page only as
  // JSON data.
  editor.PasteBuiltHTML(EditorScriptCall(kBuildTableScript, {a}));
}

void EditTableProperties(IEHTMLEditDocument& editor) {
  const QString expression = TDocHandler::TableExpression;
  const auto read =
      editor.ReadElement(EditorScriptCall(QString(kReadTableScript).arg(expression), {}));
  // An element that cannot be read ends the edit without a message.
  if (!read)
    return;
  const QVariantMap& table = *read;
  int rows = table.value("rows").toInt();
  int columns = table.value("columns").toInt();
  // Each attribute text, empty when it was missing, becomes a number through ScanLeadingNumber.
  int border = ScanLeadingNumber(table.value("border").toString().toStdString());
  int cellSpacing = ScanLeadingNumber(table.value("cellSpacing").toString().toStdString());
  int cellPadding = ScanLeadingNumber(table.value("cellPadding").toString().toStdString());
  int alignment = TableAlignFromText(table.value("align").toString().toStdString());
  std::string width = table.value("width").toString().toStdString();
  if (!ShowTableDialog(TableDialogMode::Properties, rows, columns, border, width, alignment,
                       cellSpacing, cellPadding))
    return;
  // The answer of the write script is not examined.
  editor.RunScript(
      EditorScriptCall(QString(kWriteTableScript).arg(expression),
                       {TableAttributes(border, width, alignment, cellSpacing, cellPadding)}));
}
