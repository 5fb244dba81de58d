/*
 * Rewrites each label of a 3D value axis after the base formatter has placed them, snapping the
 * label's value to the nearest whole step counted from the axis's minimum.
 */
#include "backoffice/results/QuizaValueAxisFormatter.h"

#include <QtDataVisualization/QValue3DAxis>
#include <cmath>

QValue3DAxisFormatter* TQuizaValueAxisFormatter::createNewInstance() const {
  return new TQuizaValueAxisFormatter;
}

void TQuizaValueAxisFormatter::recalculate() {
  QValue3DAxisFormatter::recalculate();
  const QValue3DAxis* Axis = axis();
  if (!Axis || Axis->segmentCount() <= 0)
    return;
  const double Low = Axis->min();
  const double Step = (static_cast<double>(Axis->max()) - Low) / Axis->segmentCount();
  if (!(Step > 0) || !std::isfinite(Step))
    return;
  QStringList& Labels = labelStrings();
  const QList<float>& At = labelPositions();
  for (qsizetype Label = 0; Label < Labels.size() && Label < At.size(); ++Label) {
    // Example: min 0, max 1e19 and 5 segments give Step 2e18; a position read back as 2.0000001e18
    // rounds to one step and is shown as 2e18.
    double Value = Low + std::round((valueAt(At[Label]) - Low) / Step) * Step;
    // What is left of single precision's error where the steps cross 0.
    if (std::abs(Value) < Step * 1e-3)
      Value = 0;
    Labels[Label] = stringForValue(Value, Axis->labelFormat());
  }
}
