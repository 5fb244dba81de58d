#pragma once

#include <string>

// The result windows' export buttons open the library's export dialog.
#include "lib/widgets/NovixDBGridExportFormUnit.h"

class TDBGrid;

// The grid's columns of the rating-bar field get the width of the ten-cell bar.
void SetRatingBarColumn(TDBGrid* Grid, const char* FieldName);
// The grid's columns of a percent field show it as whole percent with the display format "###%"
// (a zero shows only the sign, NULL nothing).
void SetPercentColumn(TDBGrid* Grid, const char* FieldName);
std::string FormatPercentText(const std::string& Value);
// The report templates of the result lists.
extern const char* const QuizaResultReportTemplateMask;
