/*
 * Owns the core data module's lifetime and provides the calculated-field helpers of the result
 * windows. CheckCoreData needs the main data module: it creates the core module once into a
 * function-local owner, publishes the raw pointer in QuizaCoreDataModule, then binds the version
 * table if that isn't bound yet. FreeQuizaCoreDataModule clears both again. BuildTableList hands
 * the backup set-up to MainConnection. The Calc functions read ids or numbers from the current
 * row, look tests up in the test library and write a description, a bar or a percentage; the
 * overloads taking names resolve positions and delegate.
 */
#include "core/QuizaCoreDataModule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/QuizaMainDataModule.h"
#include "core/QuizaTestLibrary.h"
#include "lib/NovixBaseAdminDataModule.h"
#include "lib/NovixBaseVersInfoDataModule.h"
#include "platform/db/DbError.h"
#include "platform/db/DbValue.h"

using platform::db::Dataset;
using platform::db::FieldType;
using platform::db::Value;

TQuizaCoreDataModule* QuizaCoreDataModule = nullptr;

const char* const QuizaRatingBarFilled = "■";
const char* const QuizaRatingBarEmpty = "□";

namespace {

// The unique_ptr owns the module while the global only holds a raw copy of its address, so
// destruction happens in one place.
std::unique_ptr<TQuizaCoreDataModule>& Owner() {
  static std::unique_ptr<TQuizaCoreDataModule> owner;
  return owner;
}

const char* const kVersionTable = "QZ_A_Ver";

// Whole part plus one when the fraction is one half or more.
long RoundHalfUp(double x) {
  // Rounds by the floor, so negative halves round up as well: 2.5 gives 3, 2.49 gives 2, and -0.5
  // gives 0 (floor -1, fraction 0.5).
  const double whole = std::floor(x);
  return static_cast<long>(whole) + (x - whole >= 0.5 ? 1 : 0);
}

// Written whenever no scale description was found, even for an empty rating id, which gives
// "<Шкала:>".
std::string RatingFallback(const std::string& ratingId) {
  return "<Шкала:" + ratingId + ">";
}

}  // namespace

bool CheckCoreData() {
  if (QuizaMainDataModule == nullptr)
    return false;
  // If the constructor throws, the owner is reset and false is returned; a later call tries to
  // create the module again.
  if (QuizaCoreDataModule == nullptr) {
    try {
      Owner() = std::make_unique<TQuizaCoreDataModule>();
      QuizaCoreDataModule = Owner().get();
    } catch (...) {
      Owner().reset();
      QuizaCoreDataModule = nullptr;
    }
    if (QuizaCoreDataModule == nullptr)
      return false;
  }
  // Binding happens once. After that the call returns true without binding again; otherwise the
  // binding's own result is returned.
  if (!IsBaseVersInfoBound())
    return BindBaseVersInfoTable(&QuizaMainDataModule->MainConnection, kVersionTable);
  return true;
}

bool ExtRegistersReadOnly() {
  // One of the three columns is enough for the registers to count as kept elsewhere.
  return HasBaseVersInfoColumn("A_Opt_EV_Person_RO") || HasBaseVersInfoColumn("A_Opt_EV_PDep_RO") ||
         HasBaseVersInfoColumn("A_Opt_EV_PWPos_RO");
}

bool BuildTableList() {
  if (QuizaMainDataModule == nullptr)
    return false;
  auto setup = std::make_unique<NovixBaseAdminSetupClass>();
  // Details before their masters, so that a restore can empty the tables in this order.
  static const std::pair<const char*, bool> kTables[] = {
      {"QZ_MailMess", false},      {"QZ_MailMessModel", false}, {"QZ_MailMessPassCode", false},
      {"QZ_PlanPerson", false},    {"QZ_PlanTest", false},      {"QZ_Plan", false},
      {"QZ_ActStepAnswer", false}, {"QZ_ActStep", false},       {"QZ_ActResult", false},
      {"QZ_Act", false},           {"QZ_PersonAuth", false},    {"QZ_Person", true},
      {"QZ_PDep", true},           {"QZ_PWPos", true},          {"QZ_PGender", false},
      {"QZ_PGrade", false},        {"QZ_PStatus", false},       {"QZ_A_Ver", false},
  };
  // The bool of each pair is passed as the table's external flag; QZ_Person, QZ_PDep and QZ_PWPos
  // are the ones marked true.
  for (const auto& [name, external] : kTables)
    setup->AddTable(name, external);
  setup->VersionTableName = kVersionTable;
  setup->SetScriptFolder("update");
  // With internal registers, a full backup is forced and the marked tables are restored too. When
  // another system keeps the registers, both stay off so its data is not overwritten.
  const bool internalRegisters = !ExtRegistersReadOnly();
  setup->FullBackupForced = internalRegisters;
  setup->RestoreExternalTables = internalRegisters;
  // The set-up is moved into the binding, so this function keeps nothing of it.
  return BindBaseAdminSetup(&QuizaMainDataModule->MainConnection, std::move(setup));
}

void CalcTestDescField(Dataset* DataSet, const std::string& TestIdFieldName,
                       const std::string& DescFieldName) {
  if (DataSet == nullptr)
    return;
  const Value& id = DataSet->Get(TestIdFieldName);
  // A null id leaves the description field as it was, while an empty id writes "".
  if (id.IsNull())
    return;
  const std::string testId = id.AsString();
  std::string desc;
  if (!testId.empty()) {
    // Only the current test is searched, so an id that exists only in the archive gives "<id>". So
    // does a test found with an empty description.
    if (const auto* entry = FindActiveTest(testId))
      desc = entry->TestHeader.TestDesc;
    if (desc.empty())
      desc = "<" + testId + ">";
  }
  DataSet->Set(DescFieldName, desc);
}

void CalcTestVersionDescField(Dataset* DataSet, const std::string& TestIdFieldName,
                              const std::string& ContentVerFieldName,
                              const std::string& DescFieldName) {
  if (DataSet == nullptr)
    return;
  CalcTestVersionDescField(DataSet, DataSet->FieldIndex(TestIdFieldName),
                           DataSet->FieldIndex(ContentVerFieldName),
                           DataSet->FieldIndex(DescFieldName));
}

void CalcTestVersionDescField(Dataset* DataSet, std::size_t TestIdField,
                              std::size_t ContentVerField, std::size_t DescField) {
  if (DataSet == nullptr)
    return;
  const Value& id = DataSet->Get(TestIdField);
  const Value& ver = DataSet->Get(ContentVerField);
  // If either value is null, the field stays untouched.
  if (id.IsNull() || ver.IsNull())
    return;
  const std::string testId = id.AsString();
  const std::string contentVer = ver.AsString();
  std::string desc;
  if (!testId.empty() && !contentVer.empty()) {
    // Any version, current or archived, is looked up. For example, id "A" with version "2" not
    // found gives "<A:2>".
    if (const auto* entry = FindTestVersion(testId, contentVer))
      desc = entry->TestHeader.TestDesc;
    if (desc.empty())
      desc = "<" + testId + ":" + contentVer + ">";
  }
  DataSet->Set(DescField, desc);
}

void CalcRatingDescField(Dataset* DataSet, const std::string& TestIdFieldName,
                         const std::string& RatingIdFieldName, const std::string& DescFieldName) {
  if (DataSet == nullptr)
    return;
  const Value& id = DataSet->Get(TestIdFieldName);
  const Value& rating = DataSet->Get(RatingIdFieldName);
  if (id.IsNull() || rating.IsNull())
    return;
  const std::string testId = id.AsString();
  const std::string ratingId = rating.AsString();
  std::string desc;
  if (!testId.empty() && !ratingId.empty()) {
    if (const auto* entry = FindActiveTest(testId))
      if (const auto* r = FindTestRating(*entry, ratingId))
        desc = r->RatingDesc;
  }
  // Unlike the test descriptions, the fallback is written even for an empty test id: an empty id
  // with rating "3" gives "<Шкала:3>".
  if (desc.empty())
    desc = RatingFallback(ratingId);
  DataSet->Set(DescFieldName, desc);
}

void CalcTestVersionRatingDescField(Dataset* DataSet, const std::string& TestIdFieldName,
                                    const std::string& ContentVerFieldName,
                                    const std::string& RatingIdFieldName,
                                    const std::string& DescFieldName) {
  if (DataSet == nullptr)
    return;
  CalcTestVersionRatingDescField(
      DataSet, DataSet->FieldIndex(TestIdFieldName), DataSet->FieldIndex(ContentVerFieldName),
      DataSet->FieldIndex(RatingIdFieldName), DataSet->FieldIndex(DescFieldName));
}

void CalcTestVersionRatingDescField(Dataset* DataSet, std::size_t TestIdField,
                                    std::size_t ContentVerField, std::size_t RatingIdField,
                                    std::size_t DescField) {
  if (DataSet == nullptr)
    return;
  const Value& id = DataSet->Get(TestIdField);
  const Value& ver = DataSet->Get(ContentVerField);
  const Value& rating = DataSet->Get(RatingIdField);
  if (id.IsNull() || ver.IsNull() || rating.IsNull())
    return;
  const std::string testId = id.AsString();
  const std::string contentVer = ver.AsString();
  const std::string ratingId = rating.AsString();
  std::string desc;
  if (!testId.empty() && !contentVer.empty() && !ratingId.empty()) {
    if (const auto* entry = FindTestVersion(testId, contentVer))
      if (const auto* r = FindTestRating(*entry, ratingId))
        desc = r->RatingDesc;
  }
  if (desc.empty())
    desc = RatingFallback(ratingId);
  DataSet->Set(DescField, desc);
}

void CalcRatingBarFields(Dataset* DataSet, const std::string& ValueFieldName,
                         const std::string& MinFieldName, const std::string& MaxFieldName,
                         const std::string& BarFieldName, const std::string& PercentFieldName) {
  if (DataSet == nullptr)
    return;
  // Value, minimum and maximum must exist. The bar and percent fields are looked up with
  // FindField, and an empty or absent name gives nullopt, which skips that output.
  const std::size_t value = DataSet->FieldIndex(ValueFieldName);
  const std::size_t minimum = DataSet->FieldIndex(MinFieldName);
  const std::size_t maximum = DataSet->FieldIndex(MaxFieldName);
  CalcRatingBarFields(
      DataSet, value, minimum, maximum,
      BarFieldName.empty() ? std::nullopt : DataSet->FindField(BarFieldName),
      PercentFieldName.empty() ? std::nullopt : DataSet->FindField(PercentFieldName));
}

void CalcRatingBarFields(Dataset* DataSet, std::size_t ValueField, std::size_t MinField,
                         std::size_t MaxField, std::optional<std::size_t> BarField,
                         std::optional<std::size_t> PercentField) {
  if (DataSet == nullptr)
    return;
  const Value& v = DataSet->Get(ValueField);
  const Value& lo = DataSet->Get(MinField);
  const Value& hi = DataSet->Get(MaxField);
  // Any null input leaves both outputs as they were.
  if (v.IsNull() || lo.IsNull() || hi.IsNull())
    return;
  std::int64_t value = 0;
  std::int64_t minimum = 0;
  std::int64_t maximum = 0;
  // Texts are checked before AsInteger, so a text that is not a number returns quietly. A DbError
  // thrown during conversion also just leaves the fields alone.
  try {
    // A fractional number is rounded; a text that is no number by the rule of the sort and the
    // number filter (" 5", "5.0", "abc") leaves the fields alone.
    for (const Value* Stored : {&v, &lo, &hi})
      if (const auto Text = Stored->TextIf();
          Text && !platform::db::NumberInText(platform::db::FieldType::Integer, *Text))
        return;
    value = v.AsInteger();
    minimum = lo.AsInteger();
    maximum = hi.AsInteger();
  } catch (const platform::db::DbError&) {
    return;
  }
  // Equal bounds would divide by zero, and reversed bounds have no meaning, so both are skipped.
  if (minimum >= maximum)
    return;
  // Clamping makes a value below the range give an empty bar and 0 %, and a value above it give a
  // full bar and 100 %.
  value = std::clamp(value, minimum, maximum);
  // The differences in floating point: a wide range must not overflow.
  const double share = (static_cast<double>(value) - static_cast<double>(minimum)) /
                       (static_cast<double>(maximum) - static_cast<double>(minimum));

  if (BarField) {
    const double x = std::clamp(share * 10.0, 0.0, 10.0);
    // Example: value 3 on 0..8 gives a share of 0.375 and x = 3.75, which rounds to 4 filled marks
    // followed by 6 empty ones. The min keeps n at 10 or less.
    const long n = std::min<long>(RoundHalfUp(x), 10);
    std::string bar;
    for (long i = 0; i < 10; ++i)
      bar += i < n ? QuizaRatingBarFilled : QuizaRatingBarEmpty;
    DataSet->Set(*BarField, bar);
  }
  {
    if (const auto index = PercentField) {
      // Same example: p = 37.5 and k = 38. The text form uses printf's own rounding of p, which
      // may differ from RoundHalfUp at exact halves, so the text and integer forms can differ by
      // one there.
      const double p = std::clamp(share * 100.0, 0.0, 100.0);
      const long k = std::clamp<long>(RoundHalfUp(p), 0, 100);
      // The percent field's declared type picks the form written; any type not listed is left
      // unchanged.
      switch (DataSet->fields()[*index].type) {
        case FieldType::Text: {
          char text[32];
          std::snprintf(text, sizeof text, "%.0lf%%", p);
          DataSet->Set(*index, std::string(text));
          break;
        }
        case FieldType::Integer:
          DataSet->Set(*index, k);
          break;
        case FieldType::Float:
          DataSet->Set(*index, p);
          break;
        default:
          break;
      }
    }
  }
}

void FreeQuizaCoreDataModule() {
  // The global is cleared before the owner destroys the module, so the pointer never names a freed
  // object. A later CheckCoreData creates a new module.
  QuizaCoreDataModule = nullptr;
  Owner().reset();
}
