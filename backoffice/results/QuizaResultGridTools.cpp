#include "backoffice/results/QuizaResultGridTools.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/QuizaCoreDataModule.h"
#include "lib/widgets/DBGrid.h"
#include "lib/widgets/NovixDBGridFunctions.h"

namespace {

// Shows a column's numbers through FormatPercentText.
class PercentColumnDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QString displayText(const QVariant& Value, const QLocale&) const override {
    return QString::fromStdString(FormatPercentText(Value.toString().toStdString()));
  }
};

// Shows a column's date-times as their dates.
class DateColumnDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QString displayText(const QVariant& Value, const QLocale&) const override {
    return QString::fromStdString(FormatDateText(Value.toString().toStdString()));
  }
};

// The width of ten bar cells in any mix of filled and empty ones. Advances are fractional, so
// the whole texts are measured (a cell's advance alone is rounded) and a pixel is added.
int RatingBarTextWidth(const QFontMetrics& Metrics) {
  int Widest = 0;
  for (int Filled = 0; Filled <= 10; ++Filled) {
    QString Bar;
    for (int Cell = 0; Cell < 10; ++Cell)
      Bar += QString::fromUtf8(Cell < Filled ? QuizaRatingBarFilled : QuizaRatingBarEmpty);
    Widest = std::max(Widest, Metrics.horizontalAdvance(Bar));
  }
  return Widest + 1;
}

// The room a grid cell takes around its text: the item view's text margin on both sides, the
// grid line and a pixel of slack against rounding of fractional advances.
int CellPadding(const QWidget* Grid) {
  const int Margin = Grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Grid) + 1;
  return 2 * Margin + 2;
}

template <class Delegate>
void SetColumnDelegate(TDBGrid* Grid, const char* FieldName) {
  if (!Grid)
    return;
  const auto& Columns = Grid->Columns();
  for (std::size_t i = 0; i < Columns.size(); ++i) {
    const int Column = static_cast<int>(i);
    if (Columns[i].FieldName != FieldName) {
      if (dynamic_cast<Delegate*>(Grid->itemDelegateForColumn(Column)))
        Grid->setItemDelegateForColumn(Column, nullptr);
      continue;
    }
    if (!dynamic_cast<Delegate*>(Grid->itemDelegateForColumn(Column)))
      Grid->setItemDelegateForColumn(Column, new Delegate(Grid));
  }
}

}  // namespace

const char* const QuizaResultReportTemplateMask = "rep_tpl/*.xsl";

void SetRatingBarColumn(TDBGrid* Grid, const char* FieldName) {
  if (!Grid || !Grid->DataSet() || !Grid->DataSet()->FindField(FieldName))
    return;
  const int Width = RatingBarTextWidth(Grid->fontMetrics()) + CellPadding(Grid);
  NovixDBGridSetFieldColumnWidth(Grid, FieldName, Width);
}

void SetRatingBarEditWidth(QLineEdit* Edit) {
  if (!Edit)
    return;
  QStyleOptionFrame Option;
  Option.initFrom(Edit);
  Option.rect = Edit->rect();
  Option.lineWidth = Edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &Option, Edit);
  Option.midLineWidth = 0;
  Option.state |= QStyle::State_Sunken;
  const QMargins Text = Edit->textMargins();
  // A line edit keeps two pixels free on each side of its text.
  const QSize Contents(RatingBarTextWidth(Edit->fontMetrics()) + 4 + Text.left() + Text.right() + 2,
                       Edit->fontMetrics().height());
  Edit->setMinimumWidth(
      Edit->style()->sizeFromContents(QStyle::CT_LineEdit, &Option, Contents, Edit).width());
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
  if (Whole == 0)
    return "%";
  char Buffer[64];
  std::snprintf(Buffer, sizeof Buffer, "%.0f%%", Whole);
  return Buffer;
}

void SetPercentColumn(TDBGrid* Grid, const char* FieldName) {
  SetColumnDelegate<PercentColumnDelegate>(Grid, FieldName);
}

std::string FormatDateText(const std::string& Value) {
  // The stored form "YYYY-MM-DD HH:MM:SS": its first ten characters are the date.
  if (Value.size() == 19 && Value[4] == '-' && Value[7] == '-' && Value[10] == ' ')
    return Value.substr(0, 10);
  return Value;
}

void SetDateColumn(TDBGrid* Grid, const char* FieldName) {
  SetColumnDelegate<DateColumnDelegate>(Grid, FieldName);
}

void SetDefaultColumnWidths(TDBGrid* Grid) {
  if (!Grid || !Grid->DataSet())
    return;
  // A long text shows its beginning; the user widens the column for the rest.
  constexpr long kMostCharacters = 30;
  const QFontMetrics Metrics = Grid->fontMetrics();
  const QFontMetrics TitleMetrics(Grid->horizontalHeader()->font());
  const int Padding = CellPadding(Grid);
  const int Digit = Metrics.horizontalAdvance(QLatin1Char('0'));
  const int Letter = Metrics.averageCharWidth();
  for (int Column = 0; Column < static_cast<int>(Grid->Columns().size()); ++Column) {
    DBGridColumn& Shown = Grid->Columns()[static_cast<std::size_t>(Column)];
    if (Shown.Width > 0)
      continue;
    int Value = 0;
    if (const auto Index = Grid->DataSource()->ColumnFieldIndex(Column)) {
      const platform::db::FieldDef& Field = Grid->DataSet()->fields()[*Index];
      switch (Field.type) {
        case platform::db::FieldType::DateTime:
          Value = Metrics.horizontalAdvance(QStringLiteral("0000-00-00 00:00:00"));
          break;
        case platform::db::FieldType::Integer:
        case platform::db::FieldType::Float:
          Value = 6 * Digit;
          break;
        default: {
          const long Characters = Field.displayWidth > 0 ? Field.displayWidth : Field.size;
          Value = static_cast<int>(std::clamp(Characters, 1L, kMostCharacters)) * Letter;
        }
      }
    }
    const QString Title = QString::fromStdString(Grid->DataSource()->ColumnTitle(Column));
    // The header keeps room for its sort marker beside the title.
    const int TitleWidth = TitleMetrics.horizontalAdvance(Title) + Padding + 16;
    Shown.Width = std::max(Value + Padding, TitleWidth);
  }
  Grid->ApplyColumns();
}
