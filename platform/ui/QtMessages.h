#pragma once

#include "platform/base/Messages.h"

namespace platform {

// The message interface of the windowed programs: Qt message boxes, the database login dialog
// and an input dialog, all modal over the active window. Install it with
// platform::SetMessages(std::make_shared<platform::QtMessages>()) once QApplication exists.
class QtMessages : public MessageInterface {
 public:
  MessageResult ShowMessage(const std::string& caption, const std::string& text, MessageKind kind,
                            MessageButtons buttons) override;
  bool PromptLogin(const std::string& dataSource, std::string& user,
                   std::string& password) override;
  std::optional<std::string> PromptText(const std::string& caption, const std::string& text,
                                        const std::string& defaultValue) override;
};

}  // namespace platform
