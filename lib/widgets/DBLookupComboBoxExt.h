#pragma once

#include <functional>
#include <string>

#include <QComboBox>

#include "lib/widgets/DataSetTableModel.h"

// A drop-down list bound to a field of a data source's current record: it offers the ListField
// texts of the list dataset and writes the chosen record's KeyField value into the record. Bound
// to a look-up field, it writes the look-up's key field (and shows the look-up text). The Delete
// key sets the bound field to NULL.
class TDBLookupComboBoxExt : public QComboBox {
 public:
  explicit TDBLookupComboBoxExt(QWidget* parent = nullptr);

  DataSetTableModel* DataSource() const { return DataSource_; }
  void SetDataSource(DataSetTableModel* DataSource);
  std::string DataField;
  platform::db::Dataset* ListSource = nullptr;  // not owned
  std::string KeyField;
  std::string ListField;

  // Called before the control's own handling of a key; it may change the key (0: nothing more).
  std::function<void(QObject* Sender, int& Key)> OnKeyDown;

  // Reads the list dataset's rows again and shows the current record's value.
  void Refresh();
  // Shows the current record's value (no row when it is not in the list).
  void ShowCurrentValue();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The field of the record the choice is written to: the look-up's key field, else DataField.
  std::string TargetFieldName() const;
  void Pick(int row);

  DataSetTableModel* DataSource_ = nullptr;
  QMetaObject::Connection ResetLink_;
  QMetaObject::Connection ChangeLink_;
};
