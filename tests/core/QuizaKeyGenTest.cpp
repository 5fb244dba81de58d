/*
 * Checks the key generator. Time-based ids must be upper-case hex whose first eight digits are the
 * current Unix second, and random parts and authorisation codes must vary between calls. Test file
 * names must embed the id and version as given, but refuse texts that could leave the folder.
 */
#include "core/QuizaKeyGen.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

// True for text made only of 0-9 and A-F, so lower-case hex fails; an empty text passes.
bool IsUpperHex(const std::string& Text) {
  return Text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

TEST(KeyGenTest, TimeBasedIdsAreUpperHexWithTheClockFirst) {
  struct Case {
    const char* Name;
    std::function<std::string()> Make;
    std::size_t Length;
  };
  const Case cases[] = {
      {"TestId", MakeTestId, 16},
      {"TestContentVer", MakeTestContentVer, 16},
      {"PersonId", MakePersonId, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    for (int i = 0; i < 50; ++i) {
      const std::time_t before = std::time(nullptr);
      const std::string id = c.Make();
      const std::time_t after = std::time(nullptr);
      ASSERT_EQ(id.size(), c.Length) << id;
      ASSERT_TRUE(IsUpperHex(id)) << id;
      // The first eight hex digits, read as seconds, must lie between the clock readings taken
      // around the call, with one second of slack either side.
      const auto seconds = static_cast<std::time_t>(std::stoul(id.substr(0, 8), nullptr, 16));
      EXPECT_GE(seconds, before - 1) << id;
      EXPECT_LE(seconds, after + 1) << id;
    }
  }
}

TEST(KeyGenTest, RandomPartsDiffer) {
  // Ids of one second differ only by their random bytes; a stuck source would repeat them.
  EXPECT_NE(MakeTestId().substr(8), MakeTestId().substr(8));
  // Two codes are joined on each side, so a false failure needs both pairs to repeat at once.
  EXPECT_NE(MakePersonAuthCode() + MakePersonAuthCode(),
            MakePersonAuthCode() + MakePersonAuthCode());
}

TEST(KeyGenTest, AuthCodesAlwaysHaveEightDigits) {
  bool topBitSeen = false;
  for (int i = 0; i < 200; ++i) {
    const std::string code = MakePersonAuthCode();
    ASSERT_EQ(code.size(), 8u) << code;
    ASSERT_TRUE(IsUpperHex(code)) << code;
    // A first digit of 8 or more means the top bit was set, so codes span all 32 bits. Together
    // with the length check, this means small values must still be written with eight digits.
    topBitSeen = topBitSeen || code[0] >= '8';
  }
  EXPECT_TRUE(topBitSeen);
}

TEST(KeyGenTest, TestFileNameHoldsTheTextsUnchanged) {
  EXPECT_EQ(MakeTestFileName("5F0A1B2C01020304", "5FB04C08DBE75543"),
            "Test_5F0A1B2C01020304_5FB04C08DBE75543.xml");
  EXPECT_EQ(MakeTestFileName(" a b ", "x\\y"), "Test_ a b _x\\y.xml");
  EXPECT_EQ(MakeTestFileName("", ""), "Test__.xml");
}

TEST(KeyGenTest, TestFileNameRefusesTextsThatLeaveTheFolder) {
  // Built with its length so the embedded NUL byte stays in the string.
  const std::string zero("AB\0CD", 5);
  const std::pair<std::string, std::string> cases[] = {
      {"../../etc", "1"}, {"1", "x/y"}, {"/abs", "1"}, {zero, "1"}, {"1", zero},
  };
  for (const auto& [id, ver] : cases) {
    try {
      MakeTestFileName(id, ver);
      ADD_FAILURE() << "accepted " << id << " / " << ver;
    } catch (const std::invalid_argument& e) {
      // Only std::invalid_argument is caught, so any other exception type fails the test.
      EXPECT_NE(std::string(e.what()).find("MakeTestFileName"), std::string::npos);
    }
  }
}

}  // namespace
