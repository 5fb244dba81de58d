#pragma once

#include <QtDataVisualization/QValue3DAxisFormatter>

// The labels of the chart's value axis, each the value of its whole step. The graph reckons a
// label's value in single precision from the axis's ends, which on an axis to 1e19 put
// 219902326784 where 0 belongs; a label here says the step it stands on. A selected bar's label
// says the bar's own value.
class TQuizaValueAxisFormatter : public QValue3DAxisFormatter {
 public:
  using QValue3DAxisFormatter::QValue3DAxisFormatter;

 protected:
  QValue3DAxisFormatter* createNewInstance() const override;
  void recalculate() override;
};
