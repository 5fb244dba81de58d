#pragma once

#include <functional>
#include <string>

#include <QComboBox>

#include "platform/db/Dataset.h"

// A drop-down list of the records of a list dataset, each row "[key] name", under a first row that
// stands for no value; it keeps the key of the chosen row as text. It is bound to no data field:
// the owner reads KeyValue and reacts to OnDataChange. Rows are loaded when the control is first
// shown and by Refresh; nothing else reloads them.
class ZDBLookupComboBox : public QComboBox {
 public:
  static constexpr const char* kEmptyRowText = "<Значение не определено>";

  explicit ZDBLookupComboBox(QWidget* parent = nullptr);

  const std::string& GetKeyFieldName() const { return KeyField_; }
  void SetKeyFieldName(std::string KeyField) { KeyField_ = std::move(KeyField); }
  const std::string& GetListFieldName() const { return ListField_; }
  void SetListFieldName(std::string ListField) { ListField_ = std::move(ListField); }
  // The list dataset; not owned.
  platform::db::Dataset* GetListSource() const { return ListSource_; }
  void SetListSource(platform::db::Dataset* ListSource);

  // The key of the chosen row; empty when the first row is chosen. The writer selects the row of
  // the key (letter case ignored); an unknown key selects the first row.
  const std::string& GetKeyFieldValue() const { return KeyValue_; }
  void SetKeyFieldValue(const std::string& Value);
  // The text of the chosen row; empty for the first row.
  const std::string& GetDataField() const { return DataField_; }
  void SetDataField(std::string DataField) { DataField_ = std::move(DataField); }

  bool RowsLoaded() const { return RowsLoaded_; }
  // Letter case is ignored when keys are looked up (the default).
  bool LocateCaseInsensitive = true;

  // Loads the rows from the list dataset again, keeping the chosen key when it is still there.
  // A key or list field the dataset lacks throws its error.
  void Refresh();
  // Selects the first row and empties the key and the text, without calling OnDataChange.
  void SetEmptyKeyValue();

  // Called after the user changed the choice or pressed Delete.
  std::function<void(ZDBLookupComboBox* Sender)> OnDataChange;

 protected:
  void DataChange();
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The record number (1-based) whose key is the value, or 0.
  int LocateKey(const std::string& Value) const;

  std::string KeyField_;
  std::string ListField_;
  platform::db::Dataset* ListSource_ = nullptr;
  std::string KeyValue_;
  std::string DataField_;
  bool RowsLoaded_ = false;
};
