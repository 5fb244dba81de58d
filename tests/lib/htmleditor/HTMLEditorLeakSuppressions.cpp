// The browser engine's process-lifetime allocations, as the other WebEngine tests list them.
extern "C" const char* __lsan_default_options() {
  return "suppressions=" QUIZA_SOURCE_DIR "/tests/engine/ui/lsan-webengine.supp";
}
