#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/Messages.h"

// Records the caption and the text of every message box instead of showing it, and answers OK;
// asks for no login and no text.
class RecordingMessages : public platform::MessageInterface {
 public:
  platform::MessageResult ShowMessage(const std::string& caption, const std::string& text,
                                      platform::MessageKind, platform::MessageButtons) override {
    Captions.push_back(caption);
    Texts.push_back(text);
    return platform::MessageResult::Ok;
  }
  bool PromptLogin(const std::string&, std::string&, std::string&) override { return false; }
  std::optional<std::string> PromptText(const std::string&, const std::string&,
                                        const std::string&) override {
    return std::nullopt;
  }
  std::vector<std::string> Captions;
  std::vector<std::string> Texts;
};
