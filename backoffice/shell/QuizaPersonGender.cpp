/*
 * Upper-cases a gender code, so "f" and "F" find one catalogue key.
 */
#include "backoffice/shell/QuizaPersonGender.h"

#include "platform/text/TextCase.h"

std::string PersonGenderKey(std::string_view Code) {
  return platform::ToUpperText(Code);
}
