#pragma once

#include "platform/db/Dataset.h"

namespace company_db {

// The result list as the results window holds it (one row per scale value of an act), without
// rows: the columns the shipped results report reads.
platform::db::Dataset EmptyResultList();

}  // namespace company_db
