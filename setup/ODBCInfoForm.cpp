/*
 * Shows the driver manager's installed drivers and its user or system data sources in two tabs of
 * a modal window. The catalogue is read into the global DriverList and DataSourceList, and each
 * list box row is added in the same order as the items, so a row number is also an index into its
 * list. Row changes and the system check box call the slots. FormCreate fills both tabs once, at
 * the end of the constructor. Filling a box happens under a signal blocker, and the matching slot
 * is then called by hand.
 */
#include "setup/ODBCInfoForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

// Filled by FormCreate and indexed by the driver box's row in DriverListBoxClick.
ODBCDriverListClass DriverList;
// Refilled each time the system check box changes. It holds user or system data sources depending
// on the box's state.
ODBCDataSourceListClass DataSourceList;

namespace {

QString Q(const std::string& Text) {
  return QString::fromStdString(Text);
}

// Wraps one widget in a titled group box. The new layout reparents the widget into the box.
QGroupBox* Group(const char* Title, QWidget* Content) {
  auto* Box = new QGroupBox(QString::fromUtf8(Title));
  auto* Layout = new QVBoxLayout(Box);
  Layout->addWidget(Content);
  return Box;
}

}  // namespace

TODBCInfoForm::TODBCInfoForm(QWidget* Owner) : QDialog(Owner) {
  setWindowTitle("ODBC Info");
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  resize(560, 380);
  Pages = new QTabWidget;

  // Drivers.
  DriverListBox = new QListWidget;
  DriverAttrNameEdit = new QLineEdit;
  DriverAttrNameEdit->setReadOnly(true);
  DriverAttrListMemo = new QPlainTextEdit;
  DriverAttrListMemo->setReadOnly(true);
  DriverAttrListMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* AttrPanel = new QWidget;
  auto* AttrLayout = new QVBoxLayout(AttrPanel);
  AttrLayout->addWidget(new QLabel("Driver name"));
  AttrLayout->addWidget(DriverAttrNameEdit);
  AttrLayout->addWidget(DriverAttrListMemo);
  auto* DriverSplitter = new QSplitter;
  DriverSplitter->addWidget(Group(" Drivers list ", DriverListBox));
  DriverSplitter->addWidget(Group(" Selected driver attrs ", AttrPanel));
  Pages->addTab(Group(" [SQLDrivers] List of ODBC Drivers installed ", DriverSplitter), "Drivers");

  // Data sources.
  DataSourceListBox = new QListWidget;
  DataSourceListModeSystemCheckBox = new QCheckBox(QString::fromUtf8("Системные источники данных"));
  DataSourceDescEdit = new QLineEdit;
  DataSourceDescEdit->setReadOnly(true);
  auto* ListPanel = new QWidget;
  auto* ListLayout = new QVBoxLayout(ListPanel);
  ListLayout->addWidget(Group(" Data Sources list ", DataSourceListBox));
  ListLayout->addWidget(DataSourceListModeSystemCheckBox);
  auto* DescPanel = new QWidget;
  auto* DescLayout = new QVBoxLayout(DescPanel);
  DescLayout->addWidget(new QLabel("Data Source description (Driver name)"));
  DescLayout->addWidget(DataSourceDescEdit);
  DescLayout->addStretch();
  auto* SourcePanel = new QWidget;
  auto* SourceLayout = new QHBoxLayout(SourcePanel);
  SourceLayout->addWidget(ListPanel);
  SourceLayout->addWidget(Group("Selected Data source Information ", DescPanel));
  Pages->addTab(Group(" [SQLDataSource] List of installed ODBC data sources ", SourcePanel),
                "DataSources");

  CloseButton = new QPushButton("Close");
  CloseButton->setDefault(true);
  auto* Bar = new QHBoxLayout;
  Bar->addStretch();
  Bar->addWidget(CloseButton);
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(Pages);
  Layout->addLayout(Bar);

  connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
  // Fires on mouse and on keyboard selection alike, so the attribute panel always follows the
  // current row.
  connect(DriverListBox, &QListWidget::currentRowChanged, this, [this] { DriverListBoxClick(); });
  connect(DataSourceListBox, &QListWidget::currentRowChanged, this,
          [this] { DataSourceListBoxClick(); });
  connect(DataSourceListModeSystemCheckBox, &QCheckBox::toggled, this,
          [this] { DataSourceListModeSystemCheckBoxClick(); });
  // Runs after every widget exists and every slot is connected, because the slots read the
  // widgets.
  FormCreate();
}

void TODBCInfoForm::FormCreate() {
  // Stops currentRowChanged from firing once per cleared or added row. The panel is updated once,
  // below.
  const QSignalBlocker Blocker(DriverListBox);
  DriverListBox->clear();
  // On a failed read the box stays empty. Items read before the failure stay in DriverList, but no
  // row can reach them.
  if (LoadODBCDriverList(DriverList)) {
    for (const auto& Item : DriverList.Items) {
      DriverListBox->addItem(Q(Item.Description));
    }
  }
  DriverListBoxClick();
  // Fills the data source tab for the first time. The box starts unchecked, so this lists the user
  // data sources.
  DataSourceListModeSystemCheckBoxClick();
}

void TODBCInfoForm::DriverListBoxClick() {
  DriverAttrListMemo->clear();
  DriverAttrNameEdit->clear();
  int Row = DriverListBox->currentRow();
  // Guards row -1 (no selection) and any row beyond the list.
  if (Row < 0 || static_cast<std::size_t>(Row) >= DriverList.Items.size()) {
    return;
  }
  const auto& Item = DriverList.Items[static_cast<std::size_t>(Row)];
  QStringList Lines;
  for (const auto& Attribute : Item.Attributes.Items) {
    Lines << Q(Attribute);
  }
  // One "keyword=value" attribute per line; the memo does not wrap them.
  DriverAttrListMemo->setPlainText(Lines.join('\n'));
  DriverAttrNameEdit->setText(Q(Item.Description));
}

void TODBCInfoForm::DataSourceListModeSystemCheckBoxClick() {
  {
    // The blocker lives only for the refill, so later selections made by the user emit again.
    const QSignalBlocker Blocker(DataSourceListBox);
    DataSourceListBox->clear();
    // Checked lists the system data sources; unchecked lists the user's.
    if (LoadODBCDataSourceList(DataSourceList, DataSourceListModeSystemCheckBox->isChecked())) {
      for (const auto& Item : DataSourceList.Items) {
        DataSourceListBox->addItem(Q(Item.Name));
      }
    }
  }
  DataSourceListBoxClick();
}

void TODBCInfoForm::DataSourceListBoxClick() {
  DataSourceDescEdit->clear();
  int Row = DataSourceListBox->currentRow();
  if (Row < 0 || static_cast<std::size_t>(Row) >= DataSourceList.Items.size()) {
    return;
  }
  DataSourceDescEdit->setText(Q(DataSourceList.Items[static_cast<std::size_t>(Row)].Description));
}

void ShowODBCInfoForm() {
  // A stack object: exec blocks until the window closes, and the window is destroyed on return.
  // The owner is null when no window is active.
  TODBCInfoForm Form(QApplication::activeWindow());
  Form.exec();
}
