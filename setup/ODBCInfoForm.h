#pragma once

#include <QDialog>

#include "setup/ODBCCatalogue.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

// The lists the information window fills.
extern ODBCDriverListClass DriverList;
extern ODBCDataSourceListClass DataSourceList;

// Shows the installed ODBC drivers with their attributes and the user or system data sources.
class TODBCInfoForm : public QDialog {
 public:
  explicit TODBCInfoForm(QWidget* Owner = nullptr);

  void FormCreate();
  void DriverListBoxClick();
  void DataSourceListModeSystemCheckBoxClick();
  void DataSourceListBoxClick();

  QTabWidget* Pages = nullptr;
  QListWidget* DriverListBox = nullptr;
  QLineEdit* DriverAttrNameEdit = nullptr;
  QPlainTextEdit* DriverAttrListMemo = nullptr;
  QListWidget* DataSourceListBox = nullptr;
  QCheckBox* DataSourceListModeSystemCheckBox = nullptr;
  QLineEdit* DataSourceDescEdit = nullptr;
  QPushButton* CloseButton = nullptr;
};

// Shows the information window modally over the active window.
void ShowODBCInfoForm();
