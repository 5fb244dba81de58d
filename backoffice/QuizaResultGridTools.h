#pragma once

#include <string>

// The result windows' export buttons open the library's export dialog.
#include "lib/widgets/NovixDBGridExportFormUnit.h"

class TDBGrid;

// The grid's columns of the rating-bar field get the width of the ten-cell bar.
void SetRatingBarColumn(TDBGrid* Grid, const char* FieldName);
// The report templates of the result lists.
extern const char* const QuizaResultReportTemplateMask;
