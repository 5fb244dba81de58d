#pragma once

#include <string>

// A run of the sample Exam test, for the tests and the bench that post runs to the server.
namespace apptest {

inline constexpr const char* ExamTestId = "6578F3B27A10C5D2";

// The sample Exam test answered as the browser check answers it; runs of other durations are
// other runs (the same run posted again is answered with its act instead of being stored).
inline std::string ExamResult(const std::string& TestContentVer, long Duration = 12) {
  return std::string("<TestResult TestId=\"") + ExamTestId + "\" TestContentVer=\"" +
         TestContentVer + "\" Duration=\"" + std::to_string(Duration) +
         "\"><StepsResults>"
         "<StepResult StepId=\"1\" Duration=\"2\"><StepResultAnswer AnswerId=\"1\"/></StepResult>"
         "<StepResult StepId=\"2\" Duration=\"2\"><StepResultAnswer AnswerId=\"2\"/></StepResult>"
         "<StepResult StepId=\"3\" Duration=\"2\"><StepResultAnswer AnswerId=\"\"/></StepResult>"
         "<StepResult StepId=\"4\" Duration=\"2\"><StepResultAnswer AnswerId=\"1\"/>"
         "<StepResultAnswer AnswerId=\"3\"/></StepResult>"
         "<StepResult StepId=\"5\" Duration=\"2\"><StepResultAnswer AnswerId=\"2\"/></StepResult>"
         "</StepsResults></TestResult>";
}

}  // namespace apptest
