#include "lib/NovixDataSetCopy.h"

#include <utility>

namespace {

using platform::db::FieldType;
using platform::db::Value;

// The value as the target field's kind holds it, as a field assignment converts it.
Value ConvertToFieldType(const Value& Source, FieldType Type) {
  if (Source.IsNull())
    return Value();
  switch (Type) {
    case FieldType::Text:
      return Value(Source.AsString());
    case FieldType::Integer:
      return Value(static_cast<long long>(Source.AsInteger()));
    case FieldType::Float:
      return Value(Source.AsFloat());
    case FieldType::DateTime:
      return Value(Source.AsDateTime());
    case FieldType::Other:
      break;
  }
  return Source;
}

}  // namespace

void AssignSameNamedField(platform::db::Dataset* Target, platform::db::Dataset* Source,
                          std::string_view FieldName) {
  if (!Target || !Source)
    return;
  const auto targetField = Target->FindField(FieldName);
  const auto sourceField = Source->FindField(FieldName);
  if (!targetField || !sourceField)
    return;
  Target->Set(*targetField,
              ConvertToFieldType(Source->Get(*sourceField), Target->fields()[*targetField].type));
}

void AssignSameNamedFields(platform::db::Dataset* Target, platform::db::Dataset* Source) {
  if (!Target || !Source)
    return;
  // By index: the target's field list is not changed by assigning values.
  for (std::size_t i = 0; i < Target->FieldCount(); ++i)
    AssignSameNamedField(Target, Source, Target->fields()[i].name);
}

bool NovixDataSetScanRecordActionClass::ProcessRecord(platform::db::Dataset*) {
  return false;
}

bool NovixDataSetScanRecordActionClass::ScanDataSet(platform::db::Dataset* Source) {
  if (!Source || Source->IsEmpty())
    return true;
  // Always to the first record: a source left past its end may still stand on row 0.
  Source->First();
  while (!Source->Eof()) {
    if (!ProcessRecord(Source))
      return false;
    Source->Next();
  }
  return true;
}

NovixDataSetScanRecordActionAppendFromDataSetActionClass::
    ~NovixDataSetScanRecordActionAppendFromDataSetActionClass() {
  Target = nullptr;
}

bool NovixDataSetScanRecordActionAppendFromDataSetActionClass::ProcessRecord(
    platform::db::Dataset* Source) {
  if (!Source || !Target)
    return false;
  Target->Append();
  try {
    if (!AssignRecord(Target, Source)) {
      Target->Cancel();
      return false;
    }
    Target->Post();
  } catch (...) {
    Target->Cancel();
    throw;
  }
  return true;
}

bool NovixDataSetScanRecordActionAppendFromDataSetActionClass::AssignRecord(
    platform::db::Dataset* TargetSet, platform::db::Dataset* Source) {
  AssignSameNamedFields(TargetSet, Source);
  return true;
}

bool NovixDataSetScanRecordActionAppendFromDataSetActionClass::AppendFromDataSet(
    platform::db::Dataset* TargetSet, platform::db::Dataset* Source) {
  if (!TargetSet || !Source)
    return true;
  Target = TargetSet;
  // The datasets have no bound controls to hold back here: the grids over them read the rows
  // when they are shown again.
  return ScanDataSet(Source);
}

void AppendRecordsFromDataSet(platform::db::Dataset* Target, platform::db::Dataset* Source) {
  NovixDataSetScanRecordActionAppendFromDataSetActionClass action;
  action.AppendFromDataSet(Target, Source);
}
