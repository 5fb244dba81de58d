/*
 * Helpers for the backup window tests. RecordingMessages stands in for the platform's message
 * interface, records each text and answers at once without a user. MessageRecorder installs a
 * recorder for its own scope and puts the previous interface back when it is destroyed. TempFolder
 * makes a fresh, uniquely named folder under the system's temporary directory and removes it with
 * all its contents.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Messages.h"

namespace backup_test {

// Records message texts instead of showing them; answers with the first button.
class RecordingMessages : public platform::MessageInterface {
 public:
  platform::MessageResult ShowMessage(const std::string&, const std::string& Text,
                                      platform::MessageKind,
                                      platform::MessageButtons Buttons) override {
    Texts.push_back(Text);
    // A Cancel-only box answers Cancel, Yes/No and Yes/No/Cancel boxes answer Yes, and every other
    // box answers Ok.
    return Buttons == platform::MessageButtons::Cancel ? platform::MessageResult::Cancel
           : Buttons == platform::MessageButtons::YesNo ||
                   Buttons == platform::MessageButtons::YesNoCancel
               ? platform::MessageResult::Yes
               : platform::MessageResult::Ok;
  }
  // Login and text prompts always come back declined, as if the user had cancelled them.
  bool PromptLogin(const std::string&, std::string&, std::string&) override { return false; }
  std::optional<std::string> PromptText(const std::string&, const std::string&,
                                        const std::string&) override {
    return std::nullopt;
  }
  std::vector<std::string> Texts;
};

// Installs a recorder for the life of the object.
class MessageRecorder {
 public:
  // Previous takes the interface that SetMessages returns for the new recorder; this needs
  // Recorder declared first, as it is.
  MessageRecorder()
      : Recorder(std::make_shared<RecordingMessages>()),
        Previous(platform::SetMessages(Recorder)) {}
  // Putting back the earlier interface lets recorders nest.
  ~MessageRecorder() { platform::SetMessages(Previous); }
  const std::vector<std::string>& Texts() const { return Recorder->Texts; }

 private:
  std::shared_ptr<RecordingMessages> Recorder;
  std::shared_ptr<platform::MessageInterface> Previous;
};

// A temporary folder of its own, removed with the object.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quiza-backup-XXXXXX").string();
    // mkdtemp fills in the six X's inside the buffer itself, so it needs the string's writable
    // data.
    Path = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code form keeps the destructor from throwing when the removal fails.
    std::filesystem::remove_all(Path, ec);
  }
  std::string Path;
};

}  // namespace backup_test
