#pragma once

// Test files: a test document moved between a file and memory. Every failure is thrown as
// QuizaDataHelperException with its code:
//   0 no file of that name (load)            1 the XML document cannot be created (load)
//   2 the file cannot be read or parsed (load); the XML document cannot be created (save)
//   3 the writer failed (save, its message)  4 the file is not a valid test (load, the reader's
//   message) 5 the tree cannot be created (load) 6 the target cannot be replaced (save): "Ошибка
//   удаления файла <name>" 8 the new file cannot be written (save): "Ошибка сохранения файла
//   <name>"
// The test library window also throws it when deleting (7 missing file, 6 cannot delete).

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/QuizaXMLTest.h"

class QuizaDataHelperException : public std::runtime_error {
 public:
  explicit QuizaDataHelperException(int8_t code) : std::runtime_error(""), Code(code) {}
  QuizaDataHelperException(int8_t code, const std::string& message)
      : std::runtime_error(message), Code(code) {}

  int8_t Code;
};

// The test of the file, owned by the caller.
std::unique_ptr<QuizaXMLTestClass> LoadTestFile(const std::string& TestFileName);

// Writes the test to the file, replacing a file of that name. The new content goes to a
// temporary file beside it first, which then takes the target's name in one step: a failed save
// leaves the old file as it was and no temporary file behind. Checks nothing, makes no
// identifier and sets no attribute.
void SaveTestFile(const std::string& TestFileName, const QuizaXMLTestClass* TestPtr);
