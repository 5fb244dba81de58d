#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/db/Dataset.h"

// The core data module: created by CheckCoreData, it stands for the start-up step that binds the
// database's version table. It holds no datasets of its own.
class TQuizaCoreDataModule {
 public:
  TQuizaCoreDataModule() = default;
};

// The one instance, alive from CheckCoreData until the program ends.
extern TQuizaCoreDataModule* QuizaCoreDataModule;

// After ConnectDatabase: creates the core data module and binds the version table "QZ_A_Ver" to
// MainConnection. False without a database connection or when a module cannot be created.
bool CheckCoreData();

// True when the version table has one of the option columns "A_Opt_EV_Person_RO",
// "A_Opt_EV_PDep_RO", "A_Opt_EV_PWPos_RO": the staff registers are kept by another system.
// Errors of the probe are thrown on.
bool ExtRegistersReadOnly();

// Describes the system's eighteen tables to the backup and restore (NovixBaseAdminSetupClass)
// and binds that set-up to MainConnection. False without a database connection.
bool BuildTableList();

// Calculated fields of the result windows and the employee pages. Each is called from a
// dataset's calculate handler (or on a row being edited) and writes the description field; a
// field name the dataset lacks throws platform::db::DbError. A null dataset does nothing.

// The current test's description for the id, or "<id>"; an empty id gives "".
void CalcTestDescField(platform::db::Dataset* DataSet, const std::string& TestIdFieldName,
                       const std::string& DescFieldName);
// The description of that test version (current or archived), or "<id:version>".
void CalcTestVersionDescField(platform::db::Dataset* DataSet, const std::string& TestIdFieldName,
                              const std::string& ContentVerFieldName,
                              const std::string& DescFieldName);
// The description of a scale of the current test, or "<Шкала:rating>".
void CalcRatingDescField(platform::db::Dataset* DataSet, const std::string& TestIdFieldName,
                         const std::string& RatingIdFieldName, const std::string& DescFieldName);
// The description of a scale of that test version, or "<Шкала:rating>".
void CalcTestVersionRatingDescField(platform::db::Dataset* DataSet,
                                    const std::string& TestIdFieldName,
                                    const std::string& ContentVerFieldName,
                                    const std::string& RatingIdFieldName,
                                    const std::string& DescFieldName);
// The ten-mark bar ("■" filled, "□" empty) and the percentage of a value on its scale. The bar
// and percent field names may be empty; a field the dataset lacks is skipped. The percentage is
// written by the field's type: text "38%", integer 38, floating point 37.5; other types are left.
void CalcRatingBarFields(platform::db::Dataset* DataSet, const std::string& ValueFieldName,
                         const std::string& MinFieldName, const std::string& MaxFieldName,
                         const std::string& BarFieldName, const std::string& PercentFieldName);

// The same three by field positions, for calculate handlers that look their fields up once per
// dataset instead of for every row. A bar or percent position may be absent.
void CalcTestVersionDescField(platform::db::Dataset* DataSet, std::size_t TestIdField,
                              std::size_t ContentVerField, std::size_t DescField);
void CalcTestVersionRatingDescField(platform::db::Dataset* DataSet, std::size_t TestIdField,
                                    std::size_t ContentVerField, std::size_t RatingIdField,
                                    std::size_t DescField);
void CalcRatingBarFields(platform::db::Dataset* DataSet, std::size_t ValueField,
                         std::size_t MinField, std::size_t MaxField,
                         std::optional<std::size_t> BarField,
                         std::optional<std::size_t> PercentField);

// The characters of the rating bar.
extern const char* const QuizaRatingBarFilled;
extern const char* const QuizaRatingBarEmpty;

// Destroys the module (end of program, tests).
void FreeQuizaCoreDataModule();
