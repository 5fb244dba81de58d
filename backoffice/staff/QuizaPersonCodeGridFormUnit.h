#pragma once

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "lib/widgets/ZDBSortGrid.h"
#include "platform/db/Dataset.h"

// What tells the two small staff registers (departments, work positions) apart.
struct TQuizaPersonCodeRegister {
  const char* TableName;  // the table
  const char* KeyField;   // its key column
  const char* KeyLabel;   // its display label
  bool KeyRequired;       // refused empty by the window (else the database decides)
  const char* NameField;  // the name column
  const char* NameLabel;
  const char* ReadOnlyOption;  // the version table's option column
  const char* Caption;         // window caption and status panel 0
  const char* GroupCaption;    // group box of the grid
  const char* PropertiesHint;
  const char* CardCaption;
  const char* CardGroupCaption;
  const char* CardKeyLabel;
  const char* CardNameLabel;
  const char* CardNavigatorCaption;
};

extern const TQuizaPersonCodeRegister QuizaPersonDepRegister;
extern const TQuizaPersonCodeRegister QuizaPersonWPosRegister;

// A code-and-name register's list window (an MDI child): its table read into GridDataSet on
// creation, edited through the card, written to the database on post.
class TQuizaPersonCodeGridForm : public QWidget {
 public:
  TQuizaPersonCodeGridForm(const TQuizaPersonCodeRegister& Register, QWidget* Owner);
  ~TQuizaPersonCodeGridForm() override;

  const TQuizaPersonCodeRegister& Register;
  platform::db::Dataset GridDataSet;
  bool ReadOnly = false;

  void OpenGridDataSet();
  void CloseGridDataSet();
  // Edits of the dataset; Post writes the row (insert, or update by the key it had) and throws
  // on a refusal or a database error, leaving the record in its edit state.
  // Moves the cursor in the order the grid shows: -2 first, -1 prior, 1 next, 2 last.
  void MoveInView(int Step);
  void Insert();
  void Edit();
  void Post();
  void Cancel();
  void Delete();
  void SetField(const std::string& Name, const std::string& Text);
  bool IsEditing() const { return GridDataSet.state() != platform::db::DatasetState::Browse; }

  void GridDataSourceDataChange();
  void GridRecPropertiesButtonClick();
  void GridRecInsertButtonClick();
  void GridRecDeleteButtonClick();
  void GridRecEditButtonClick();
  void GridRefreshButtonClick();
  void GridFilterButtonClick();
  void GridTitleClick(int Column);
  // Opens the card modally; it is freed after it closes.
  void ShowItemForm(bool CloseOnOk, bool CloseOnCancel);

  std::vector<QToolButton*> GridNavigatorButtons;
  QPushButton* GridRecPropertiesButton;
  QPushButton* GridRecInsertButton;
  QPushButton* GridRecDeleteButton;
  QPushButton* GridRecEditButton;
  QPushButton* GridRefreshButton;
  QPushButton* GridFilterButton;
  QGroupBox* GridGroupBox;
  TZDBSortGrid* Grid;
  QStatusBar* MainStatusBar;
  QLabel* MainStatusPanels[3];
  QLabel* MessSortedByLabel;
  QLabel* MessStatusFilterOnLabel;

  // Called at every data or state change (the card's buttons follow it).
  std::vector<std::pair<int, std::function<void()>>> StateChangeHandlers;

 private:
  void Changed();
  std::optional<std::string> EditKey_;  // the key the edited row had in the database
};

// The card of a code-and-name register, bound to its list window's dataset.
class TQuizaPersonCodeItemForm : public QDialog {
 public:
  explicit TQuizaPersonCodeItemForm(TQuizaPersonCodeGridForm* Owner);
  ~TQuizaPersonCodeItemForm() override;

  bool CloseOnOk = true;
  bool CloseOnCancel = true;

  void GridAuxEventDataSourceStateChange();
  void OkActionExecute();
  void CancelActionExecute();

  TQuizaPersonCodeGridForm* GridForm;
  QGroupBox* ItemGroupBox;
  QLineEdit* ItemIdDBEdit;
  QLineEdit* ItemDescDBEdit;
  QGroupBox* NavigatorGroupBox;
  std::vector<QToolButton*> NavigatorButtons;
  QPushButton* OkButton;
  QPushButton* CloseButton;

 protected:
  void done(int Result) override;

 private:
  void Fill();
  int HandlerId_ = 0;
};

// Runs a step of a code-and-name register; errors go to the application's error box.
void RunPersonCodeStep(const std::function<void()>& Step);
