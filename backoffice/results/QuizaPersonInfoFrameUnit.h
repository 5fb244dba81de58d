#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QWidget>
#include <cstddef>
#include <string>

#include "platform/db/Dataset.h"

class TDBGrid;

// Shows the employee of the current row of a host's dataset: name, gender, birth date,
// education, status, department and position codes. It only reads; the host sets the dataset
// (and, when a grid moves the cursor, the grid) and clears it before it goes.
class TQuizaPersonInfoFrame : public QWidget {
 public:
  explicit TQuizaPersonInfoFrame(QWidget* Owner = nullptr);
  ~TQuizaPersonInfoFrame() override;

  // The dataset of PersonInfoDataSource; none shows empty edits. Neither is owned.
  void SetDataSet(platform::db::Dataset* DataSet, TDBGrid* Grid = nullptr);
  platform::db::Dataset* DataSet() const { return DataSet_; }
  void PersonInfoDataSourceDataChange();

  QGroupBox* PersonInfoGroupBox;
  QLineEdit* PERSON_FULLNAME_DBEdit;
  QLineEdit* PERSONGENDER_NAME_L_DBEdit;
  QLineEdit* PERSON_BDATE_DBEdit;
  QLineEdit* PERSONGRADE_NAME_L_DBEdit;
  QLineEdit* PERSONSTATUS_NAME_L_DBEdit;
  QLineEdit* PERSON_DEP_DBEdit;
  QLineEdit* PERSON_WPOS_DBEdit;

 private:
  void Unbind();
  std::string FieldText(const char* FieldName) const;

  platform::db::Dataset* DataSet_ = nullptr;
  std::size_t ListenerId_ = 0;
  QMetaObject::Connection GridConnection_;
};
