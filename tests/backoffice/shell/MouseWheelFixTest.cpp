/*
 * Tests TMouseWheelFixDataModule. While one exists with the application as its parent, a vertical
 * wheel turn reaches the widget as an Up or Down key press instead of a wheel event. Once it is
 * destroyed, wheels arrive as wheels again. KeyRecorder counts both kinds of input so that each
 * test can tell which one got through.
 */
#include "backoffice/shell/MouseWheelFixUnit.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QListWidget>
#include <QWheelEvent>
#include <vector>

#include "tests/backoffice/BackOfficeTestSupport.h"

using namespace backoffice_test;

namespace {

// Remembers the keys it receives and whether a wheel event reached it.
class KeyRecorder : public QWidget {
 public:
  std::vector<int> Keys;
  int Wheels = 0;

 protected:
  void keyPressEvent(QKeyEvent* Event) override { Keys.push_back(Event->key()); }
  void wheelEvent(QWheelEvent* Event) override {
    ++Wheels;
    Event->accept();
  }
};

// Builds a wheel event at (5, 5) with the given angle delta and sends it synchronously, so its
// effect is visible as soon as the call returns.
void Wheel(QWidget* Target, QPoint AngleDelta) {
  const QPointF Pos(5, 5);
  QWheelEvent Event(Pos, Target->mapToGlobal(Pos), QPoint(), AngleDelta, Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(Target, &Event);
}

TEST(MouseWheelFixTest, WheelBecomesUpAndDownKeys) {
  App();
  KeyRecorder Widget;
  Widget.resize(50, 50);
  Widget.show();
  {
    TMouseWheelFixDataModule Module(QApplication::instance());
    Wheel(&Widget, QPoint(0, 120));
    Wheel(&Widget, QPoint(0, -120));
    // A turn of 240, two notches, still gives a single Key_Up, as the expected list shows.
    Wheel(&Widget, QPoint(0, 240));
    // A sideways wheel and an event without any turn are not translated.
    Wheel(&Widget, QPoint(120, 0));
    Wheel(&Widget, QPoint(0, 0));
    EXPECT_EQ(Widget.Keys, std::vector<int>({Qt::Key_Up, Qt::Key_Down, Qt::Key_Up}));
    // The two untranslated wheels, sideways and zero, reach the widget as wheel events.
    EXPECT_EQ(Widget.Wheels, 2);
  }
  // Without the module the wheel is a wheel again.
  Wheel(&Widget, QPoint(0, 120));
  EXPECT_EQ(Widget.Keys.size(), 3u);
  EXPECT_EQ(Widget.Wheels, 3);
}

TEST(MouseWheelFixTest, WheelMovesTheCurrentRowOfAList) {
  App();
  TMouseWheelFixDataModule Module(QApplication::instance());
  QListWidget List;
  List.addItems({"a", "b", "c", "d"});
  List.setCurrentRow(2);
  List.resize(100, 100);
  List.show();
  Wheel(List.viewport(), QPoint(0, 120));
  // One turn up moves the current row from 2 to 1. The two turns down below then move it to 3.
  EXPECT_EQ(List.currentRow(), 1);
  Wheel(List.viewport(), QPoint(0, -120));
  Wheel(List.viewport(), QPoint(0, -120));
  EXPECT_EQ(List.currentRow(), 3);
}

}  // namespace
