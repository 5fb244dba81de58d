#pragma once

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <functional>
#include <string>
#include <vector>

#include "lib/widgets/DBGrid.h"
#include "lib/widgets/ZDBLookupComboBox.h"

class TQuizaPersonDataModule;
class TQuizaActResultValueFrame;

// The employee card: a modal dialog on the current employee of QuizaPersonDataModule and its
// access record, with the employee's results and waiting planned tests. Its controls edit through
// the data module, so the employee and the access copy are edited, posted and cancelled together.
class TQuizaPersonItemForm : public QDialog {
 public:
  explicit TQuizaPersonItemForm(QWidget* Owner = nullptr);
  ~TQuizaPersonItemForm() override;

  bool CloseOnOk = true;
  bool CloseOnCancel = true;

  void OkActionExecute();
  // False, with the error box, while the birth date edit holds a text that is no date.
  bool CheckBirthDate();
  void CancelActionExecute();
  void CloseActionExecute();
  void UpdateCaption();
  void UpdateAuthCodeInfo();
  void UpdateState();
  void PersonAuthMakeCodeButtonClick();
  void PersonAuthNewCodeButtonClick();
  void PersonAuthClearCodeButtonClick();
  void PersonActDetCtrShowLastCheckBoxClick();

  TQuizaPersonDataModule* DataModule;
  QTabWidget* PageControl;
  QLineEdit* PersonTNumEdit;
  QLineEdit* PersonIdEdit;
  QLineEdit* PersonFullNameEdit;
  ZDBLookupComboBox* PersonDepCombo;
  ZDBLookupComboBox* PersonWPosCombo;
  ZDBLookupComboBox* PersonGradeCombo;
  QLineEdit* PersonEMailEdit;
  QPlainTextEdit* PersonNotesMemo;
  QLineEdit* PersonBDateEdit;
  ZDBLookupComboBox* PersonGenderCombo;
  ZDBLookupComboBox* PersonStatusCombo;
  QLabel* PersonItemAuthCodeInfoLabel;
  QLineEdit* PersonAuthCodeEdit;
  QLineEdit* PersonAuthXEMailEdit;
  QLineEdit* PersonAuthPasswordEdit;
  QPushButton* PersonAuthMakeCodeButton;
  QPushButton* PersonAuthClearCodeButton;
  QPushButton* PersonAuthNewCodeButton;
  TDBGrid* PersonActDetGrid;
  QCheckBox* PersonActDetCtrShowLastCheckBox;
  TQuizaActResultValueFrame* ActResultValueFrame;
  TDBGrid* PersonPlanWaitGrid;
  // The navigators of the two detail grids: first, prior, next, last, refresh.
  std::vector<QToolButton*> PersonActDetNavigatorButtons;
  std::vector<QToolButton*> PersonPlanWaitNavigatorButtons;
  QPlainTextEdit* PersonAuthNotesMemo;
  QGroupBox* PersonGridDBNavigatorGroupBox;
  QGroupBox* PersonGridRODBNavigatorGroupBox;
  std::vector<QToolButton*> NavigatorButtons;
  QPushButton* OkButton;
  QPushButton* CloseButton;
  QLabel* MessFormTitlePrefixLabel;
  QLabel* MessFormTitleInsertLabel;
  QLabel* MessPersonAuthCodeExistLabel;
  QLabel* MessPersonAuthCodeEmptyLabel;

 protected:
  void done(int Result) override;
  void showEvent(QShowEvent* Event) override;
  // Backspace in a look-up combo empties its key field.
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void DataChange();
  void FillControls();
  void BindPersonEdit(QLineEdit* Edit, const char* Field);
  void BindPersonLookup(ZDBLookupComboBox* Combo, const char* KeyField, bool Integer);
  void BindAuthEdit(QLineEdit* Edit, const char* Field);
  QToolButton* AddNavButton(QLayout* Layout, const char* Text, const char* Hint,
                            std::function<void()> Click);
  void BeforeNavigatorChange(bool Insert);
  std::vector<QToolButton*> AddGridNavigator(QBoxLayout* Layout, TDBGrid* Grid,
                                             std::function<void()> Refresh);

  int HandlerId_ = 0;
  bool Filling_ = false;
  bool Closing_ = false;
  bool BDateInvalid_ = false;
  std::vector<std::function<void()>> Fillers_;
};
