#pragma once

#include <QDialog>
#include <QPushButton>

// What the plan card's choosers (of employees, of tests) share: a selection frame over the row of
// the OK and Cancel buttons.
class TQuizaPlanChooserForm : public QDialog {
 public:
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;

 protected:
  TQuizaPlanChooserForm(QWidget* Owner, const char* Title, int Height);
  // Lays the chooser's frame (made with the dialog as parent) over the buttons; once, from the
  // chooser's constructor.
  void PlaceFrame(QWidget* Frame);
};
