#pragma once

#include <QDialog>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <string>
#include <vector>

// The list of the open MDI windows of a main window: activate one, or close several in turn.
class TMDIChildListForm : public QDialog {
 public:
  explicit TMDIChildListForm(QWidget* Owner = nullptr);

  // Shows the window whose row is selected (restored when minimised).
  void ActivateSelectedChild();
  // Asks the selected window to close and removes its row; the list stays open.
  void CloseSelectedChild();

  QMdiArea* MDIForm = nullptr;  // the MDI parent whose children are listed
  QListWidget* MDIChildListBox;
  QPushButton* WndActivateButton;
  QPushButton* WndCloseButton;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void UpdateButtons();

  // The children in list order, taken when the list is shown.
  std::vector<QPointer<QMdiSubWindow>> Children;
};

extern TMDIChildListForm* MDIChildListForm;

void ShowMDIChildList(QWidget* Owner, QMdiArea* MDIForm);
void ShowMDIChildListWithCaption(QWidget* Owner, QMdiArea* MDIForm, const std::string& Caption);
