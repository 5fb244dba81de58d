/*
 * Installs a Recorder through platform::SetMessages and checks that platform::ShowMessage hands it
 * the caption and text and returns its answer. The test then reinstalls the previous
 * implementation, which writes the text to standard error and returns Cancel when only Cancel is
 * offered.
 */
#include "platform/base/Messages.h"

#include <gtest/gtest.h>

namespace {

// Keeps only the last caption and text, joined by "|", and answers No so the test can see that the
// result came from it.
class Recorder : public platform::MessageInterface {
 public:
  std::string last;
  platform::MessageResult ShowMessage(const std::string& caption, const std::string& text,
                                      platform::MessageKind, platform::MessageButtons) override {
    last = caption + "|" + text;
    return platform::MessageResult::No;
  }
  bool PromptLogin(const std::string&, std::string&, std::string&) override { return false; }
  std::optional<std::string> PromptText(const std::string&, const std::string&,
                                        const std::string&) override {
    return std::nullopt;
  }
};

}  // namespace

TEST(Messages, InstalledImplementationGetsTheTextAndIsRestored) {
  auto recorder = std::make_shared<Recorder>();
  auto previous = platform::SetMessages(recorder);
  EXPECT_EQ(platform::ShowMessage("Caption", "Текст"), platform::MessageResult::No);
  EXPECT_EQ(recorder->last, "Caption|Текст");
  // Putting back what SetMessages returned leaves later tests with the implementation they had
  // before.
  platform::SetMessages(previous);
  // Standard error is captured because the restored implementation writes the message text there.
  testing::internal::CaptureStderr();
  EXPECT_EQ(platform::ShowMessage("C", "headless", platform::MessageKind::Error,
                                  platform::MessageButtons::Cancel),
            platform::MessageResult::Cancel);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("headless"), std::string::npos);
}
