/*
 * Builds the result list with no rows: fourteen typed columns, the act's date first and
 * ACTRATING_VALUE_PERC_C the only Float, under the dataset name ActResultFullDataSet.
 */
#include "bench/company/ResultList.h"

namespace company_db {

platform::db::Dataset EmptyResultList() {
  using platform::db::FieldDef;
  using platform::db::FieldType;
  // The columns come in this order, so field numbers follow it: ACT_DATETIME is field 0 and
  // ACTRATING_MAXVALUE is field 13.
  platform::db::Dataset List(
      {FieldDef{"ACT_DATETIME", FieldType::DateTime}, FieldDef{"PERSON_TNUM", FieldType::Text},
       FieldDef{"PERSON_FULLNAME", FieldType::Text}, FieldDef{"PERSONDEP_NAME_L", FieldType::Text},
       FieldDef{"PERSON_ID", FieldType::Text}, FieldDef{"TEST_ID", FieldType::Text},
       FieldDef{"TEST_DESC_C", FieldType::Text}, FieldDef{"TESTRATING_ID", FieldType::Integer},
       FieldDef{"TESTRATING_DESC_C", FieldType::Text},
       FieldDef{"ACTRATING_VALUE", FieldType::Integer},
       FieldDef{"ACTRATING_VALUE_PERC_C", FieldType::Float},
       FieldDef{"ACT_DURATION", FieldType::Integer},
       FieldDef{"ACTRATING_MINVALUE", FieldType::Integer},
       FieldDef{"ACTRATING_MAXVALUE", FieldType::Integer}});
  List.SetName("ActResultFullDataSet");
  return List;
}

}  // namespace company_db
