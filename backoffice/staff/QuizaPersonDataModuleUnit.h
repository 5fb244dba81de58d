#pragma once

#include <QObject>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"

// The employee register's data: the employee table with its look-ups, the detail queries of the
// current employee, and the edit copy of the employee's access record. The dataset layer has no
// events of its own, so the windows change the register only through the operations below, which
// carry out what each change must pull along (the access copy follows the employee, both are
// posted or cancelled together, the database is written on post).
class TQuizaPersonDataModule : public QObject {
 public:
  explicit TQuizaPersonDataModule(QObject* Owner = nullptr);
  ~TQuizaPersonDataModule() override;

  platform::db::Connection* Connection;

  platform::db::Dataset PersonGridDataSet;
  bool PersonGridReadOnly = false;
  platform::db::Dataset PGenderLookupDataSet;
  platform::db::Dataset PGradeLookupDataSet;
  platform::db::Dataset PStatusLookupDataSet;
  platform::db::Dataset PersonWPosLookupDataSet;
  platform::db::Dataset PersonDepLookupDataSet;

  platform::db::Dataset PersonActDetFullDataSet;
  platform::db::Dataset PersonActDetLastDataSet;
  platform::db::Dataset PersonPlanWaitDataSet;
  // The access record of the current employee as the database holds it (at most one row).
  platform::db::Dataset PersonAuthPureDataSet;
  // The edit copy of that record; every access control edits this one.
  platform::db::Dataset PersonAuthMemDataSet;
  bool LoadingAuth = false;

  bool PersonGridActive() const { return GridActive_; }
  // Reads the look-ups and the employee table (the table read-only when the register is kept by
  // another system), then loads the current employee's access record.
  void OpenPersonGrid();
  void ClosePersonGrid();
  void OpenLookups();
  void CloseLookups();

  // Navigation of the employee table; before moving, the access copy of a read-only register is
  // posted, after moving it is reloaded.
  void ScrollTo(std::size_t Row);
  void First();
  void Prior();
  void Next();
  void Last();
  // -2 first, -1 prior, 1 next, 2 last.
  void MoveInView(int Step);

  bool IsPersonEditing() const;
  bool IsAuthEditing() const;
  // Employee edits.
  void PersonInsert();
  void PersonEdit();
  // Throws NovixDataSetPostCancelExpection for a new employee with nothing entered; database
  // errors pass on with the record still being edited.
  void PersonPost();
  void PersonCancel();
  void PersonDelete();
  // After a field of the employee being edited was written directly: recalculates and tells the
  // windows.
  void PersonFieldsChanged();
  // Writes a field of the employee being edited (puts it into edit first).
  void SetPersonField(const std::string& Name, platform::db::Value Value);

  // Access copy edits.
  void AuthEnsureEditing();
  void SetAuthField(const std::string& Name, platform::db::Value Value);
  void AuthPost();
  void AuthCancel();

  // The detail query shown on the card's result page.
  void OpenActDetail(bool LastOnly);
  void OpenPlanWait();

  // Called after every change of the current employee or the states (the windows' data change).
  int AddDataChangeHandler(std::function<void()> Handler);
  void RemoveDataChangeHandler(int Id);
  void NotifyDataChange();

 private:
  void LoadPersonGrid();
  void ReloadAuthCopy();
  void CalcPersonRow(platform::db::Dataset& DataSet);
  std::string CurrentPersonId() const;
  std::string DbAuthCode() const;
  // Puts the employee into edit and keeps its columns as they were, to write only the changed.
  void BeginPersonEdit();
  platform::db::Value PersonColumnValue(const std::string& Column) const;
  // Writes the employee row; gives back its columns as stored (empty when not read back).
  std::vector<platform::db::Value> WritePersonRow(bool Insert);
  // The database side of posting the access copy (with its login notice), and the copy's side
  // once that is stored.
  void WriteAuthRecord();
  void AuthWritten();

  bool GridActive_ = false;
  std::string AuthLoadedId_;
  std::vector<std::pair<int, std::function<void()>>> DataChangeHandlers_;
  int NextHandlerId_ = 1;
  std::set<std::string> PersonsWithCode_;
  std::vector<platform::db::Value> PersonOriginal_;
};

extern TQuizaPersonDataModule* QuizaPersonDataModule;

// True when every field of the current record except PERSON_ID reads as an empty text (no
// current record counts as empty).
bool IsRecordEmptyButPersonId(const platform::db::Dataset& DataSet);
// Puts the dataset into edit state: append when it is empty, else edit; nothing while editing.
void EnsureDataSetEditing(platform::db::Dataset& DataSet);
bool IsDataSetEditing(const platform::db::Dataset& DataSet);
