#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <cstdlib>

#include "lib/ui/IEFrameUnit.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests))
    return RUN_ALL_TESTS();  // discovery needs no display
  // Chromium's sandbox refuses to run as root; the tests run as root in containers.
  if (geteuid() == 0)
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  // Sets the application attributes that Qt WebEngine needs before the application exists.
  TIEFrame::RegisterFrameScheme();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}

// Chromium inside Qt WebEngine deletes some objects through a base of another size; not ours.
extern "C" const char* __asan_default_options() {
  return "new_delete_type_mismatch=0";
}
// The browser engine's process-lifetime allocations, as the other WebEngine tests list them.
extern "C" const char* __lsan_default_options() {
  return "suppressions=" QUIZA_SOURCE_DIR "/tests/engine/ui/lsan-webengine.supp";
}
