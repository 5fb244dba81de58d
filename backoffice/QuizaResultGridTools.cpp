#include "backoffice/QuizaResultGridTools.h"

#include "lib/widgets/DBGrid.h"
#include "lib/widgets/NovixDBGridFunctions.h"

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
