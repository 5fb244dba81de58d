#pragma once

#include <memory>
#include <optional>
#include <string>

namespace platform {

// What kind of message box is asked for; decides the icon of a windowed implementation.
enum class MessageKind { Information, Warning, Error, Question };

// Button sets of a message box.
enum class MessageButtons { Ok, OkCancel, Cancel, YesNo, YesNoCancel };

// The button the user chose.
enum class MessageResult { Ok, Cancel, Yes, No };

// One small interface for message boxes, the database login prompt and a page's alert,
// confirm and prompt. The programs install a Qt implementation; headless runs and tests
// install one that records or prints the text instead of blocking on a modal window.
class MessageInterface {
 public:
  virtual ~MessageInterface() = default;

  // Shows a message and returns the chosen button.
  virtual MessageResult ShowMessage(const std::string& caption, const std::string& text,
                                    MessageKind kind, MessageButtons buttons) = 0;

  // Asks for a database login; `user` comes in as the proposed name. False when cancelled.
  virtual bool PromptLogin(const std::string& dataSource, std::string& user,
                           std::string& password) = 0;

  // Asks for one line of text (a page's prompt); nullopt when cancelled.
  virtual std::optional<std::string> PromptText(const std::string& caption,
                                                const std::string& text,
                                                const std::string& defaultValue) = 0;
};

// Writes every message to standard error and answers with the first button of its set
// (Ok, Cancel, Yes); logins and prompts are cancelled. Used by headless runs.
class StdErrMessages : public MessageInterface {
 public:
  MessageResult ShowMessage(const std::string& caption, const std::string& text, MessageKind kind,
                            MessageButtons buttons) override;
  bool PromptLogin(const std::string& dataSource, std::string& user,
                   std::string& password) override;
  std::optional<std::string> PromptText(const std::string& caption, const std::string& text,
                                        const std::string& defaultValue) override;
};

// The process-wide implementation; StdErrMessages until another is installed.
MessageInterface& Messages();

// Installs an implementation and returns the previous one (tests put it back).
std::shared_ptr<MessageInterface> SetMessages(std::shared_ptr<MessageInterface> messages);

// Shorthand for the common case.
MessageResult ShowMessage(const std::string& caption, const std::string& text,
                          MessageKind kind = MessageKind::Information,
                          MessageButtons buttons = MessageButtons::Ok);

}  // namespace platform
