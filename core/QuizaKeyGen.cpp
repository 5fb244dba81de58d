/*
 * Builds identifiers as upper-case hexadecimal text: the clock's seconds cut to 32 bits, then
 * bytes from RandomByte, or one RandomSeedValue for the authorization code.
 */
#include "core/QuizaKeyGen.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "lib/NovixFileUtils.h"

namespace {

// Eight upper-case hexadecimal digits of the clock's seconds, read once per identifier.
std::string TimeHex() {
  char text[16];
  // The cast keeps the low 32 bits and the zero padding gives eight digits: a time of 0x5F5E100
  // prints as 05F5E100.
  std::snprintf(text, sizeof text, "%08lX",
                static_cast<unsigned long>(static_cast<std::uint32_t>(std::time(nullptr))));
  return text;
}

std::string ByteHex(std::uint8_t Byte) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(Byte));
  return text;
}

std::string MakeTimeRandomId(int RandomBytes) {
  std::string id = TimeHex();
  for (int i = 0; i < RandomBytes; ++i) {
    id += ByteHex(RandomByte());
  }
  return id;
}

}  // namespace

std::string MakeTestId() {
  return MakeTimeRandomId(4);
}

std::string MakeTestContentVer() {
  return MakeTimeRandomId(4);
}

std::string MakePersonId() {
  return MakeTimeRandomId(1);
}

std::string MakePersonAuthCode() {
  char text[16];
  std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(RandomSeedValue()));
  return text;
}

std::string MakeTestFileName(const std::string& TestId, const std::string& TestContentVer) {
  // Both texts are checked before the name is built, so a bad version is refused even when the id
  // is fine.
  for (const std::string* part : {&TestId, &TestContentVer}) {
    if (part->find('/') != std::string::npos || part->find('\0') != std::string::npos) {
      throw std::invalid_argument(
          "MakeTestFileName: a test id or version holds \"/\" or a zero byte");
    }
  }
  return "Test_" + TestId + "_" + TestContentVer + ".xml";
}
