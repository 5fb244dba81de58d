#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <string>

#include "backoffice/shell/QuizaWorkWindowHost.h"
#include "backoffice/staff/QuizaPersonEditStep.h"
#include "lib/widgets/ZDBSortGrid.h"

class TQuizaPersonDataModule;

// The employee register's list window (an MDI child, one at most): the employees with their
// look-ups, the buttons that edit them through the card, and the quick grant and clear of access.
// It works on QuizaPersonDataModule, which must exist.
class TQuizaPersonGridForm : public QWidget, public TQuizaCloseQueryWindow {
 public:
  explicit TQuizaPersonGridForm(QWidget* Owner = nullptr);
  ~TQuizaPersonGridForm() override;

  void PersonGridAuxEventsDataSourceDataChange();
  void GridRecPropertiesButtonClick();
  void GridRecInsertButtonClick();
  void GridRecDeleteButtonClick();
  void GridRecEditButtonClick();
  void GridRefreshButtonClick();
  void GridFilterButtonClick();
  void AccessGrantButtonClick();
  void AccessClearButtonClick();
  void PersonGridTitleClick(int Column);
  // Backspace on a look-up column empties its key in the employee being edited.
  void PersonGridKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
  void UpdateFilterStatus();

  // Opens the card modally; the card is freed after it closes.
  void ShowPersonItemForm(bool CloseOnOk, bool CloseOnCancel);

  TQuizaPersonDataModule* DataModule;
  QToolButton* NavFirstButton;
  QToolButton* NavPriorButton;
  QToolButton* NavNextButton;
  QToolButton* NavLastButton;
  QPushButton* GridRecPropertiesButton;
  QPushButton* GridRecInsertButton;
  QPushButton* GridRecDeleteButton;
  QPushButton* GridRecEditButton;
  QPushButton* GridRefreshButton;
  QPushButton* GridFilterButton;
  QPushButton* AccessGrantButton;
  QPushButton* AccessClearButton;
  QGroupBox* PersonGridGroupBox;
  TZDBSortGrid* PersonGrid;
  QStatusBar* PersonGridStatusBar;
  QLabel* PersonGridStatusPanels[3];
  QLabel* MessSortedByLabel;
  QLabel* MessStatusFilterOnLabel;

 protected:
  void showEvent(QShowEvent* Event) override;
  // Closing with an edit pending asks whether to store it.
  void closeEvent(QCloseEvent* Event) override;

 public:
  bool CloseQuery() override;

 protected:
 private:
  void AccessButtonClick(bool Grant);
  void FollowCursor();
  int HandlerId_ = 0;
};

extern TQuizaPersonGridForm* QuizaPersonGridForm;
