#pragma once

// The texts of a dataset's filter in the back office. The filter is a base part that the program
// sets and a user part that the run-time filter dialog owns, joined as: base part, TAB, " AND ",
// user part. The user part holds, for every offered field in field order, either two TABs (no
// condition) or the field's condition "Name = \tvalue\t" or "Name LIKE \t'mask'\t", every
// condition but the first preceded by " AND ". Since a TAB is a blank to the filter parser, the
// whole text is also a valid filter expression.

#include <optional>
#include <string>
#include <vector>

#include "platform/db/Dataset.h"

// The text before the first TAB (the whole text without one); empty for a blank text.
std::string GetBaseFilterPart(const std::string& FilterText);
// The text after the first TAB without its leading " AND "; empty for a blank text or one
// without a TAB.
std::string GetUserFilterPart(const std::string& FilterText);
// The inverse of the two above; a part is blank when it is empty after trimming white space.
std::string JoinFilterParts(const std::string& BasePart, const std::string& UserPart);
// Whether the user part of the dataset's filter is not blank.
bool IsQueryUserFiltered(const platform::db::Dataset& Query);
// Whether the dataset has a filter text (filtering switched on or not).
bool IsDataSetFiltered(const platform::db::Dataset& DataSet);
// Adds or removes the tail " (" + Mark + ") " of a window caption.
std::string UpdateFilteredCaption(const std::string& Caption, bool Filtered,
                                  const std::string& Mark);

// The fields the dialog offers: data fields of a text, integer or fractional type.
bool IsStringFilterField(const platform::db::FieldDef& Field);
bool IsIntegerFilterField(const platform::db::FieldDef& Field);
bool IsFloatFilterField(const platform::db::FieldDef& Field);
bool IsFilterableField(const platform::db::FieldDef& Field);

// The field's condition for the typed text, or empty for none. ModeIndex is the selected item of
// the field's mode box (0 contains, 1 begins with, otherwise equals); without a mode box a text
// field gives no condition.
std::string MakeFieldFilterCondition(const platform::db::FieldDef& Field,
                                     std::optional<int> ModeIndex, const std::string& Text);
// The value between single quotes, every single quote inside doubled.
std::string QuoteFilterValue(const std::string& Value);
// Reading a text field's stored piece back: its mode index and its value.
int GetFilterLikeMode(const std::string& Piece);
std::string UnquoteFilterValue(const std::string& Piece);
// The user part cut at every TAB; a TAB at the very end adds no empty piece after it.
std::vector<std::string> SplitFilterPieces(const std::string& UserPart);
