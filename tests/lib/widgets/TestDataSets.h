/*
 * Gives widget tests a small filled dataset and a way to catch message boxes instead of showing
 * them. People declares five fields, appends each row through Append, Set and Post, and returns
 * the dataset on its first row. MessageCapture installs a RecordingMessages as the platform's
 * message interface for its lifetime and puts the previous one back when it is destroyed.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/base/Messages.h"
#include "platform/db/Dataset.h"

namespace widgets_test {

// NAME text, AGE integer, SALARY float, BORN date-time, NOTE_C calculated text.
inline platform::db::Dataset People() {
  using namespace platform::db;
  // NOTE_C is a calculated field that the loop below never sets, so no row gives it a value of its
  // own.
  Dataset ds({{"NAME", FieldType::Text, true, 50},
              {"AGE", FieldType::Integer, true, 0},
              {"SALARY", FieldType::Float, true, 0},
              {"BORN", FieldType::DateTime, true, 0},
              {"NOTE_C", FieldType::Text, true, 20, FieldKind::Calculated}});
  struct Row {
    Value name, age, salary, born;
  };
  // The rows hold what a filter or sort must cope with: a quote inside a name, a lower-case
  // Cyrillic name, a missing salary or date, and a last row with a default Value in every field.
  const Row rows[] = {
      {"Ivanov", 30, 1500.5, DateTime{1994, 5, 12, 0, 0, 0}},
      {"Petrova", 25, 2000.0, DateTime{1999, 1, 2, 0, 0, 0}},
      {"O'Hara", 41, Value(), DateTime{1983, 7, 30, 10, 0, 0}},
      {"иванова", 30, 900.0, Value()},
      {Value(), Value(), Value(), Value()},
  };
  for (const Row& r : rows) {
    ds.Append();
    ds.Set("NAME", r.name);
    ds.Set("AGE", r.age);
    ds.Set("SALARY", r.salary);
    ds.Set("BORN", r.born);
    ds.Post();
  }
  // Callers get the dataset already on its first row.
  ds.First();
  return ds;
}

// Records message boxes instead of showing them.
class RecordingMessages : public platform::MessageInterface {
 public:
  // Caption and text land at the same index of their two vectors, and the answer is Ok whatever
  // buttons were asked for.
  platform::MessageResult ShowMessage(const std::string& caption, const std::string& text,
                                      platform::MessageKind, platform::MessageButtons) override {
    captions.push_back(caption);
    texts.push_back(text);
    return platform::MessageResult::Ok;
  }
  bool PromptLogin(const std::string&, std::string&, std::string&) override { return false; }
  std::optional<std::string> PromptText(const std::string&, const std::string&,
                                        const std::string&) override {
    return std::nullopt;
  }
  std::vector<std::string> captions;
  std::vector<std::string> texts;
};

// Installs a recorder for the scope.
struct MessageCapture {
  std::shared_ptr<RecordingMessages> messages = std::make_shared<RecordingMessages>();
  // Members start in declaration order, so messages exists before SetMessages installs it and
  // hands back the interface kept in previous.
  std::shared_ptr<platform::MessageInterface> previous = platform::SetMessages(messages);
  ~MessageCapture() { platform::SetMessages(previous); }
};

}  // namespace widgets_test
