#pragma once

// Copying field values between two datasets by field name, and a small family of record actions
// that walk a source dataset and do one thing per record; the main one appends a record to a
// target dataset for every source record and fills it from the source.
//
// A missing dataset is a null pointer. Assigning a field copies its value, NULL included,
// converted to the kind of the target field; a value that cannot be converted throws
// platform::db::DbError, and so does a target that is neither being edited nor inserted.

#include <string_view>

#include "platform/db/Dataset.h"

// Assigns the source's field of that name to the target's field of that name. Nothing happens
// when either dataset is missing or either has no such field.
void AssignSameNamedField(platform::db::Dataset* Target, platform::db::Dataset* Source,
                          std::string_view FieldName);
// AssignSameNamedField for every field of the target, in the target's field order; fields that
// only the source has are ignored.
void AssignSameNamedFields(platform::db::Dataset* Target, platform::db::Dataset* Source);

// One action per record of a source dataset.
class NovixDataSetScanRecordActionClass {
 public:
  virtual ~NovixDataSetScanRecordActionClass() = default;

  // Handles the source's current record; false stops the scan. This one does nothing and
  // returns false.
  virtual bool ProcessRecord(platform::db::Dataset* Source);
  // From the first record to the end, ProcessRecord for each. True for a missing or empty
  // source and after the last record; false at once, with the source left on that record, when
  // ProcessRecord returns false. The former position is not restored.
  virtual bool ScanDataSet(platform::db::Dataset* Source);
};

// Appends one record to Target per source record and fills it through AssignRecord.
class NovixDataSetScanRecordActionAppendFromDataSetActionClass
    : public NovixDataSetScanRecordActionClass {
 public:
  ~NovixDataSetScanRecordActionAppendFromDataSetActionClass() override;

  // Appends a record to Target, fills it through AssignRecord and posts it. A refusing
  // AssignRecord cancels the new record and stops the scan; an exception from AssignRecord or
  // the post cancels it and passes on.
  bool ProcessRecord(platform::db::Dataset* Source) override;
  // Fills the freshly appended target record from the source's current record; true keeps the
  // record, false drops it and ends the copy. This one copies the same-named fields.
  virtual bool AssignRecord(platform::db::Dataset* Target, platform::db::Dataset* Source);
  // The whole copy: true without doing anything when either dataset is missing, otherwise the
  // result of the scan of the source.
  virtual bool AppendFromDataSet(platform::db::Dataset* Target, platform::db::Dataset* Source);

  // The dataset that receives the records; not owned. Set by AppendFromDataSet and left set.
  platform::db::Dataset* Target = nullptr;
};

// Appends a copy of every source record, by same-named fields, to the target.
void AppendRecordsFromDataSet(platform::db::Dataset* Target, platform::db::Dataset* Source);
