#pragma once

#include <QDateTimeEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "lib/widgets/DBGrid.h"
#include "platform/db/Dataset.h"

class TQuizaPlanDataModule;
class TQuizaActResultValueFrame;

// The pairs (test id, employee id) of a wait list that the earlier list lacks, in the order of
// a byte-wise sort by test id, then employee id. Pairs that left the list produce nothing.
std::vector<std::pair<std::string, std::string>> NewPlanWaitPairs(
    std::vector<std::pair<std::string, std::string>> Old,
    std::vector<std::pair<std::string, std::string>> New);

// The card of one testing plan, over the plan list of the plan data module: its dates and text,
// its employees and tests, the pairs still waiting and the acts that count. When a change makes
// the plan's wait list gain pairs, a planned-test notice is queued for each new pair.
class TQuizaPlanItemForm : public QDialog {
 public:
  TQuizaPlanItemForm(TQuizaPlanDataModule* Module, QWidget* Owner = nullptr);
  ~TQuizaPlanItemForm() override;

  // The snapshot of the wait list taken before a change, and the notices for what the change
  // added to it.
  void SnapshotPlanWaitList();
  void NotifyNewPlanPairs();
  bool IsPlanWaitSnapshotActive() const { return SnapshotActive; }
  void ClosePlanWaitSnapshot();

  // Shows the plan list's current row and its lists; a different plan number closes the snapshot.
  void ShowCurrentPlan();
  // On every state change of the plan row.
  void PlanGridDataSetStateChange();

  // The commands of the card.
  void OkButtonClick();
  void CancelButtonClick();
  void PlanNavigatorInsert();
  void PlanNavigatorEdit();
  // False when the post was refused (the untouched new plan, dropped).
  bool PlanNavigatorPost();
  void PlanNavigatorCancel();
  void PlanNavigatorDelete();
  void PlanNavigatorMove(int Step);  // -2 first, -1 prior, 1 next, 2 last
  void PlanPersonButtonClick();
  void PlanTestButtonClick();

  // Shows a chooser modally; tests put their own in place.
  std::function<int(QDialog* Chooser)> ExecChooser = [](QDialog* Chooser) {
    return Chooser->exec();
  };

  bool CloseOnOk = true;
  bool CloseOnCancel = true;

  TQuizaPlanDataModule* Module;
  platform::db::Dataset PlanWaitMemDataSet;

  QTabWidget* PageControl;
  QLineEdit* PlanIdEdit;
  QLineEdit* PlanTextEdit;
  QDateTimeEdit* PlanFromDateTimeEdit;
  QDateTimeEdit* PlanToDateTimeEdit;
  QPushButton* FromNowButton;
  QPushButton* FromMinus1Button;
  QPushButton* FromMinus3Button;
  QPushButton* ToNowButton;
  QPushButton* ToPlus1Button;
  QPushButton* ToPlus3Button;
  QWidget* PlanPersonTab;
  QWidget* PlanTestTab;
  QWidget* PlanWaitTab;
  QWidget* PlanActTab;
  TDBGrid* PlanPersonDBGrid;
  TDBGrid* PlanTestDBGrid;
  TDBGrid* PlanWaitDBGrid;
  TDBGrid* PlanActDBGrid;
  QPushButton* PlanPersonButton;
  QPushButton* PlanTestButton;
  TQuizaActResultValueFrame* ActResultValueFrame = nullptr;
  QWidget* PlanNavigator;
  std::vector<QToolButton*> PlanNavigatorButtons;
  QPushButton* OkButton;
  QPushButton* CloseButton;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void reject() override;

 private:
  bool Editing() const;
  void ReadControls();
  void WriteControls();
  void SetDate(QDateTimeEdit* Edit, const platform::db::DateTime& Value);
  void ReopenDetailGrids();
  void EndPendingEdit();
  // Shows a chooser of the plan's employees or tests with its grid off and the wait list's
  // snapshot taken: Fill puts the plan's rows into the chooser, Save (when the chooser was
  // accepted and Changed) replaces them.
  void RunPlanChooser(QDialog* Chooser, TDBGrid* Grid, const std::function<void()>& Fill,
                      const std::function<bool()>& Changed, const std::function<void()>& Save);
  // Runs Change with the dataset controls of the wait list off; they come back also on failure.
  void WithWaitControlsDisabled(const std::function<void()>& Change);

  bool SnapshotActive = false;
  bool Filling = false;
  std::string ShownPlanId;
};
