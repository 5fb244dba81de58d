#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <cstddef>
#include <string>

#include "platform/db/Dataset.h"

class TDBGrid;

// Shows one result row (one scale value of one act) under a result grid: test, version and name,
// date and duration, the scale, the value with its range, the ten-cell bar and the percent, and
// "Расшифровка", which opens the review of the act. It only reads. Hosts point it at their grid's
// dataset with SetDataSet and at nothing before they go.
class TQuizaActResultValueFrame : public QWidget {
 public:
  explicit TQuizaActResultValueFrame(QWidget* Owner = nullptr);
  ~TQuizaActResultValueFrame() override;

  // The dataset of the frame's data source; the frame follows its current row. With a grid, the
  // frame also follows the grid's current row (moving between rows changes no data, so the
  // dataset itself does not tell). Neither is owned.
  void SetDataSet(platform::db::Dataset* DataSet, TDBGrid* Grid = nullptr);
  platform::db::Dataset* DataSet() const { return DataSet_; }
  // The data source's switch; a disabled source shows nothing.
  void SetDataSourceEnabled(bool Enabled);

  void ActResultValueDataSourceDataChange();
  void ActResultValue_ACTRATING_VALUE_C_X_Update();
  void ActResultValue_TESTRATING_DESC_C_X_Update();
  void ActResultValue_TEST_Buttons_Update();
  void ActResultValueShowTestResultButtonClick();

  // Bound edits (read-only); the hidden ones feed the computed texts.
  QLineEdit* TEST_ID_DBEdit;
  QLineEdit* TEST_CONTENTVER_DBEdit;
  QLineEdit* TEST_DESC_C_DBEdit;
  QLineEdit* ACT_DATETIME_DBEdit;
  QLineEdit* ACT_DURATION_DBEdit;
  QLineEdit* ActResultValue_ACTRATING_VALUE_C_DBEdit;
  QLineEdit* ActResultValue_TESTRATING_ID_DBEdit;
  QLineEdit* ActResultValue_TESTRATING_DESC_C_DBEdit;
  QLineEdit* ActResultValue_ACTRATING_VALUE_DBEdit;
  QLineEdit* ActResultValue_ACTRATING_MINVALUE_DBEdit;
  QLineEdit* ActResultValue_ACTRATING_MAXVALUE_DBEdit;
  // Computed texts.
  QLineEdit* ActResultValue_TESTRATING_DESC_C_X_Edit;
  QLineEdit* ActResultValue_ACTRATING_VALUE_C_X_Edit;
  QLineEdit* ActResultValue_ACTRATING_VALUE_PERC_C_X_Edit;
  QPushButton* PriorButton;
  QPushButton* NextButton;
  QPushButton* ActResultValueShowTestResultButton;
  QLabel* MessPersonActDetResultValueMaxSepLabel;

 private:
  // Whether the current row is one the grid shows (the data source enabled, the row not hidden by
  // the dataset's filter).
  bool HasShownRow() const;
  // The field's display text on the current row; empty without a shown row or such a field.
  std::string FieldText(const char* FieldName) const;
  void Unbind();
  void MoveBy(int Step);

  platform::db::Dataset* DataSet_ = nullptr;
  TDBGrid* Grid_ = nullptr;
  std::size_t ListenerId_ = 0;
  bool Enabled_ = true;
  QMetaObject::Connection GridConnection_;
};
