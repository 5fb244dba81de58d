/*
 * Lists the MDI area's subwindows in creation order, so that one can be brought forward or closed.
 * Children holds the windows at the same index as their list rows, and each change keeps the two
 * in step. The global MDIChildListForm points to the dialog only while ShowMDIChildListWithCaption
 * runs it modally.
 */
#include "backoffice/mainwindow/MDIChildListFormUnit.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <memory>

TMDIChildListForm* MDIChildListForm = nullptr;

TMDIChildListForm::TMDIChildListForm(QWidget* Owner) : QDialog(Owner) {
  setWindowTitle("Список окон");
  auto* Layout = new QVBoxLayout(this);
  auto* Group = new QGroupBox(" Открытые окна ", this);
  auto* GroupLayout = new QVBoxLayout(Group);
  MDIChildListBox = new QListWidget(Group);
  GroupLayout->addWidget(MDIChildListBox);
  Layout->addWidget(Group, 1);

  auto* Buttons = new QHBoxLayout();
  Buttons->addStretch(1);
  WndActivateButton = new QPushButton("Активировать", this);
  WndActivateButton->setToolTip("Активировать выбранное окно");
  WndActivateButton->setDefault(true);
  WndCloseButton = new QPushButton("Закрыть", this);
  WndCloseButton->setToolTip("Закрыть выбранное окно");
  WndCloseButton->setAutoDefault(false);
  Buttons->addWidget(WndActivateButton);
  Buttons->addWidget(WndCloseButton);
  Layout->addLayout(Buttons);

  connect(WndActivateButton, &QPushButton::clicked, this, [this] {
    ActivateSelectedChild();
    accept();
  });
  connect(MDIChildListBox, &QListWidget::itemDoubleClicked, this, [this] {
    ActivateSelectedChild();
    accept();
  });
  connect(WndCloseButton, &QPushButton::clicked, this, [this] { CloseSelectedChild(); });
}

// Rebuilt on every show, with nothing selected, so Activate and Close act only after the user
// picks a row.
void TMDIChildListForm::showEvent(QShowEvent* Event) {
  MDIChildListBox->clear();
  Children.clear();
  if (MDIForm != nullptr) {
    for (QMdiSubWindow* Child : MDIForm->subWindowList(QMdiArea::CreationOrder)) {
      Children.emplace_back(Child);
      MDIChildListBox->addItem(Child->windowTitle());
    }
  }
  MDIChildListBox->setCurrentRow(-1);
  MDIChildListBox->clearSelection();
  UpdateButtons();
  QDialog::showEvent(Event);
}

// Enabled by whether rows exist, not by the selection; the actions check the selection themselves.
void TMDIChildListForm::UpdateButtons() {
  const bool HasRows = MDIChildListBox->count() > 0;
  WndActivateButton->setEnabled(HasRows);
  WndCloseButton->setEnabled(HasRows);
}

// Acts only on a selected current row that has a matching window; a minimized window is restored
// before it is made active.
void TMDIChildListForm::ActivateSelectedChild() {
  const int Row = MDIChildListBox->currentRow();
  if (Row < 0 || !MDIChildListBox->item(Row)->isSelected() ||
      static_cast<std::size_t>(Row) >= Children.size()) {
    return;
  }
  QMdiSubWindow* Child = Children[static_cast<std::size_t>(Row)];
  if (Child == nullptr) {
    return;
  }
  if (Child->isMinimized()) {
    Child->showNormal();
  }
  Child->show();
  if (MDIForm != nullptr) {
    MDIForm->setActiveSubWindow(Child);
  }
}

// Removes the window's entry and its row at the same index to keep them aligned. Selection then
// moves to the row that took its place, or to the new last row when the last one was closed.
void TMDIChildListForm::CloseSelectedChild() {
  const int Row = MDIChildListBox->currentRow();
  if (Row < 0 || !MDIChildListBox->item(Row)->isSelected() ||
      static_cast<std::size_t>(Row) >= Children.size()) {
    return;
  }
  if (QMdiSubWindow* Child = Children[static_cast<std::size_t>(Row)]) {
    Child->close();
  }
  Children.erase(Children.begin() + Row);
  delete MDIChildListBox->takeItem(Row);
  const int Count = MDIChildListBox->count();
  if (Count > 0) {
    MDIChildListBox->setCurrentRow(Row < Count ? Row : Count - 1);
  }
  UpdateButtons();
}

void ShowMDIChildList(QWidget* Owner, QMdiArea* MDIForm) {
  ShowMDIChildListWithCaption(Owner, MDIForm, "");
}

// An empty caption keeps the default title. MDIChildListForm is cleared once exec returns, before
// the unique_ptr deletes the dialog.
void ShowMDIChildListWithCaption(QWidget* Owner, QMdiArea* MDIForm, const std::string& Caption) {
  auto Form = std::make_unique<TMDIChildListForm>(Owner);
  MDIChildListForm = Form.get();
  if (!Caption.empty()) {
    Form->setWindowTitle(QString::fromStdString(Caption));
  }
  Form->MDIForm = MDIForm;
  Form->exec();
  MDIChildListForm = nullptr;
}
