#pragma once

#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "lib/widgets/DBGrid.h"
#include "lib/widgets/NovixDBGridADODataSetSorter.h"

class TQuizaPlanDataModule;
class TQuizaPlanItemForm;

// The list of testing plans: a navigator and the commands around the plan grid; adding, changing
// and looking at a plan open the plan card.
class TQuizaPlanGridForm : public QWidget {
 public:
  // Without a module, the program's QuizaPlanDataModule.
  explicit TQuizaPlanGridForm(TQuizaPlanDataModule* DataModule = nullptr, QWidget* Owner = nullptr);
  ~TQuizaPlanGridForm() override;

  void InsertButtonClick();
  void EditButtonClick();
  void DeleteButtonClick();
  void RefreshButtonClick();
  void PropertiesButtonClick();
  void NavigatorMove(int Step);  // -2 first, -1 prior, 1 next, 2 last
  // Enables the commands that need a plan.
  void PlanGridDataSourceDataChange();

  // Shows the card modally; tests put their own in place.
  std::function<int(TQuizaPlanItemForm* Card)> ExecCard;

  TQuizaPlanDataModule* Module;
  std::vector<QToolButton*> NavigatorButtons;
  QPushButton* PropertiesButton;
  QPushButton* InsertButton;
  QPushButton* DeleteButton;
  QPushButton* EditButton;
  QPushButton* RefreshButton;
  TDBGrid* PlanDBGrid;
  QStatusBar* MainStatusBar;
  QLabel* SortLabel;

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  void OpenCard(bool CloseOnOk, bool CloseOnCancel);

  std::unique_ptr<NovixDBGridADODataSetSorterEventProcClass> Sorter;
  std::size_t ListenerId = 0;
};

extern TQuizaPlanGridForm* QuizaPlanGridForm;
