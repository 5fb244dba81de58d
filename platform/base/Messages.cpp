/*
 * Keeps one process-wide message implementation and supplies a headless fallback that prints to
 * standard error. Current holds the installed object in a function-local static, created on first
 * use, and starts it as StdErrMessages. Messages and SetMessages read and replace that pointer
 * under g_mutex. The free ShowMessage forwards to whatever is installed. The fallback answers at
 * once with a fixed choice rather than waiting for input.
 */
#include "platform/base/Messages.h"

#include <cstdio>
#include <mutex>

namespace platform {

namespace {

std::mutex g_mutex;

std::shared_ptr<MessageInterface>& Current() {
  static std::shared_ptr<MessageInterface> current = std::make_shared<StdErrMessages>();
  return current;
}

const char* KindText(MessageKind kind) {
  switch (kind) {
    case MessageKind::Information:
      return "information";
    case MessageKind::Warning:
      return "warning";
    case MessageKind::Error:
      return "error";
    case MessageKind::Question:
      return "question";
  }
  // Reached only for a value outside the four enumerators, such as one cast from an integer.
  return "message";
}

}  // namespace

MessageResult StdErrMessages::ShowMessage(const std::string& caption, const std::string& text,
                                          MessageKind kind, MessageButtons buttons) {
  std::fprintf(stderr, "[%s] %s: %s\n", KindText(kind), caption.c_str(), text.c_str());
  switch (buttons) {
    case MessageButtons::Ok:
    case MessageButtons::OkCancel:
      return MessageResult::Ok;
    case MessageButtons::Cancel:
      return MessageResult::Cancel;
    case MessageButtons::YesNo:
    case MessageButtons::YesNoCancel:
      return MessageResult::Yes;
  }
  return MessageResult::Ok;
}

// The user and password arguments are left untouched; false reports the login as cancelled.
bool StdErrMessages::PromptLogin(const std::string& dataSource, std::string&, std::string&) {
  std::fprintf(stderr, "[login] %s: no interactive login in a headless run\n", dataSource.c_str());
  return false;
}

std::optional<std::string> StdErrMessages::PromptText(const std::string& caption,
                                                      const std::string& text,
                                                      const std::string&) {
  std::fprintf(stderr, "[prompt] %s: %s\n", caption.c_str(), text.c_str());
  return std::nullopt;
}

MessageInterface& Messages() {
  // The lock keeps this read of the pointer from overlapping a replacement in SetMessages.
  std::lock_guard lock(g_mutex);
  return *Current();
}

std::shared_ptr<MessageInterface> SetMessages(std::shared_ptr<MessageInterface> messages) {
  std::lock_guard lock(g_mutex);
  auto previous = Current();
  // A null argument restores the fallback, so the pointer is never empty and Messages can always
  // dereference it; the old object comes back to the caller.
  Current() = messages ? std::move(messages) : std::make_shared<StdErrMessages>();
  return previous;
}

MessageResult ShowMessage(const std::string& caption, const std::string& text, MessageKind kind,
                          MessageButtons buttons) {
  return Messages().ShowMessage(caption, text, kind, buttons);
}

}  // namespace platform
