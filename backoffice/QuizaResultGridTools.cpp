/*
 * Helpers for the result grids: one gives the rating-bar column a fixed width, and one shows
 * percent columns through a delegate that formats them with FormatPercentText. SetPercentColumn
 * puts one such delegate on each column of the field and takes it off any other column. This lets
 * it be called again after the columns change.
 */
#include "backoffice/QuizaResultGridTools.h"

#include <QStyledItemDelegate>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "lib/widgets/DBGrid.h"
#include "lib/widgets/NovixDBGridFunctions.h"

namespace {

// Shows a column's numbers through FormatPercentText.
class PercentColumnDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The locale is ignored; a null cell converts to empty text and so shows nothing.
  QString displayText(const QVariant& Value, const QLocale&) const override {
    return QString::fromStdString(FormatPercentText(Value.toString().toStdString()));
  }
};

}  // namespace

const char* const QuizaResultReportTemplateMask = "rep_tpl/*.xsl";

void SetRatingBarColumn(TDBGrid* Grid, const char* FieldName) {
  if (!Grid || !Grid->DataSet() || !Grid->DataSet()->FindField(FieldName))
    return;
  for (const DBGridColumn& Column : Grid->Columns()) {
    if (Column.FieldName == FieldName) {
      NovixDBGridSetFieldColumnWidth(Grid, FieldName, 109);
      return;
    }
  }
}

std::string FormatPercentText(const std::string& Value) {
  if (Value.empty())
    return {};
  char* End = nullptr;
  const double Number = std::strtod(Value.c_str(), &End);
  if (End == Value.c_str() || !std::isfinite(Number))
    return Value;
  // "#" digits only: rounded half away from zero, and no digit at all for zero.
  const double Whole = std::round(Number);
  // For example, 12.5 rounds to 13 and gives "13%". A value of -0.4 rounds to -0, which equals 0
  // and gives "%". Text such as "abc" is returned unchanged.
  if (Whole == 0)
    return "%";
  char Buffer[64];
  std::snprintf(Buffer, sizeof Buffer, "%.0f%%", Whole);
  return Buffer;
}

void SetPercentColumn(TDBGrid* Grid, const char* FieldName) {
  if (!Grid)
    return;
  const auto& Columns = Grid->Columns();
  for (std::size_t i = 0; i < Columns.size(); ++i) {
    const int Column = static_cast<int>(i);
    // This takes a percent delegate off a column that no longer shows the field.
    if (Columns[i].FieldName != FieldName) {
      if (dynamic_cast<PercentColumnDelegate*>(Grid->itemDelegateForColumn(Column)))
        Grid->setItemDelegateForColumn(Column, nullptr);
      continue;
    }
    // The delegate check keeps repeated calls from stacking delegates; each new one is parented to
    // the grid.
    if (!dynamic_cast<PercentColumnDelegate*>(Grid->itemDelegateForColumn(Column)))
      Grid->setItemDelegateForColumn(Column, new PercentColumnDelegate(Grid));
  }
}
