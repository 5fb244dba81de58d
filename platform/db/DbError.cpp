/*
 * Builds the database layer's exception from a message and the driver's diagnostic records.
 */
#include "platform/db/DbError.h"

namespace platform::db {

DbError::DbError(const std::string& message, std::vector<DiagRecord> records)
    : std::runtime_error(message), records_(std::move(records)) {}

}  // namespace platform::db
