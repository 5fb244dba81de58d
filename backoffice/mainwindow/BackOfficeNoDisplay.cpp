/*
 * Builds the Russian message shown when the back office has no display for its windows. The
 * message is a fixed lead, then either one reason per refused platform joined by "; " or the
 * reason the display was lost, then the hint about running without windows.
 */
#include "backoffice/mainwindow/BackOfficeNoDisplay.h"

namespace {

constexpr const char* Lead = "Нет дисплея для окон программы: ";
constexpr const char* WithoutWindows = " (или QT_QPA_PLATFORM=offscreen для работы без окон)";

// Entry names the platform tried and Display is the DISPLAY value. The empty string after the
// switch covers a value outside the enum.
std::string Why(const platform::DisplayRefusal& Refusal) {
  using Kind = platform::DisplayRefusal::Kind;
  switch (Refusal.Why) {
    case Kind::NoPlugin:
      return "нет модуля Qt для платформы " + Refusal.Entry;
    case Kind::ShowsNoWidgets:
      return "платформа " + Refusal.Entry + " не показывает окна";
    case Kind::CompositorSilent:
      return "композитор Wayland не отвечает";
    case Kind::DisplayNotSet:
      return "задайте DISPLAY";
    case Kind::XServerSilent:
      return "X-сервер дисплея " + Refusal.Display + " не отвечает";
    case Kind::QtDoesNotStart:
      return "Qt не запускается на платформе " + Refusal.Entry;
  }
  return {};
}

}  // namespace

std::string BackOfficeNoDisplayText(const std::vector<platform::DisplayRefusal>& Refusals) {
  std::string Reasons;
  for (const platform::DisplayRefusal& Refusal : Refusals) {
    // Two refusals give "reason1; reason2"; the first one gets no separator.
    Reasons += (Reasons.empty() ? "" : "; ") + Why(Refusal);
  }
  // No platform tried at all is X without DISPLAY, Qt's own default.
  return Lead + (Reasons.empty() ? std::string("задайте DISPLAY") : Reasons) + WithoutWindows;
}

// The reason is chosen by whether the start watch saw the display freeze or saw it go away.
std::string BackOfficeDisplayLostText(bool StoppedAnswering) {
  return Lead +
         std::string(StoppedAnswering ? "дисплей перестал отвечать после проверки при запуске"
                                      : "дисплей пропал после проверки при запуске") +
         WithoutWindows;
}
