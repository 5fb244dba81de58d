#pragma once

#include <optional>
#include <string>

#include "platform/db/DbValue.h"

// Dates as the personnel department types and reads them (birth dates of the staff register).

// Reads "ДД.ММ.ГГГГ" (also with one-digit day or month, and with "/" or "-" between the parts)
// and "ГГГГ-ММ-ДД", blanks around allowed. Nullopt for an empty text, anything else or an
// impossible date (31.02.1980).
std::optional<platform::db::DateTime> ParseUserDate(const std::string& Text);

// "ДД.ММ.ГГГГ" for a date (its time part left out), the empty text for NULL, and the text itself
// for a value that does not read as a date.
std::string UserDateText(const platform::db::Value& Date);
