#include <cstddef>

// The browser engine's process-lifetime allocations, as the other WebEngine tests list them.
// The leak checker asks while the sanitizers start, before the C library or their own checks can
// be used: the text is put together by hand, unchecked.
extern "C" __attribute__((no_sanitize("address", "undefined"))) const char*
__lsan_default_options() {
  static char Options[4096];
  const char* const Parts[] = {"suppressions=", QUIZA_SOURCE_DIR,
                               "/tests/engine/ui/lsan-webengine.supp"};
  std::size_t Size = 0;
  for (const char* Part : Parts) {
    for (; *Part != '\0' && Size + 1 < sizeof Options; ++Part) {
      Options[Size++] = *Part;
    }
  }
  Options[Size] = '\0';
  return Options;
}
