#pragma once

#include <string>

// The result windows' export buttons open the library's export dialog.
#include "lib/widgets/NovixDBGridExportFormUnit.h"

class QLineEdit;
class QWidget;
class TDBGrid;

// The grid's columns of the rating-bar field get the width that shows all ten cells of the bar
// in the grid's font.
void SetRatingBarColumn(TDBGrid* Grid, const char* FieldName);
// The smallest width of an edit that shows all ten cells of a bar in its font.
void SetRatingBarEditWidth(QLineEdit* Edit);
// The grid's columns of a percent field show it as whole percent with the display format "###%"
// (a zero shows only the sign, NULL nothing).
void SetPercentColumn(TDBGrid* Grid, const char* FieldName);
std::string FormatPercentText(const std::string& Value);
// The grid's columns of a date field show the date alone.
void SetDateColumn(TDBGrid* Grid, const char* FieldName);
std::string FormatDateText(const std::string& Value);
// Columns without a width of their own get one that shows their title and a value of the field's
// declared length (long texts up to a limit).
void SetDefaultColumnWidths(TDBGrid* Grid);
// The report templates of the result lists.
extern const char* const QuizaResultReportTemplateMask;
