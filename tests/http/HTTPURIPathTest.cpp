/*
 * Checks HTTPCheckURIPath and HTTPConvertURIPath over tables of paths under each setting of the
 * two process-wide flags, and checks the reserved and device name tables. The fixture saves both
 * flags before each test and restores them after it, so a test may change them without affecting
 * others. In every case both functions must give the same answer, and a successful conversion must
 * return the path unchanged.
 */
#include "http/HTTPURIPath.h"

#include <gtest/gtest.h>

namespace {

// Restores the process-wide flag after each test.
class HTTPURIPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = HTTPURIPathSpaceAllowed;
    savedNonAscii_ = HTTPURIPathNonAsciiAllowed;
  }
  void TearDown() override {
    HTTPURIPathSpaceAllowed = saved_;
    HTTPURIPathNonAsciiAllowed = savedNonAscii_;
  }

  static void Check(const std::vector<std::pair<std::string, bool>>& cases) {
    for (const auto& [path, ok] : cases) {
      EXPECT_EQ(HTTPCheckURIPath(path), ok) << "'" << path << "'";
      std::string out = "old";
      // out starts as "old", so a conversion that returns true is shown to overwrite it.
      EXPECT_EQ(HTTPConvertURIPath(out, path), ok) << "'" << path << "'";
      if (ok) {
        EXPECT_EQ(out, path);
      }
    }
  }

 private:
  bool saved_ = false;
  bool savedNonAscii_ = false;
};

TEST_F(HTTPURIPathTest, Tables) {
  EXPECT_FALSE(HTTPURIPathSpaceAllowed);  // off until the server turns it on
  EXPECT_FALSE(HTTPURIPathNonAsciiAllowed);
  EXPECT_STREQ(HTTPReservedPathNames[0], "");
  EXPECT_STREQ(HTTPReservedPathNames[5], "\\");
  EXPECT_STREQ(HTTPReservedPathNames[29], "CLOCK$");
  EXPECT_STREQ(HTTPDeviceNames[22], "CLOCK$");
}

TEST_F(HTTPURIPathTest, SpacesOff) {
  HTTPURIPathSpaceAllowed = false;
  // A path must start with '/' and may not hold an empty, '.' or '..' segment, a segment ending in
  // '.', a space, '?', '%', a backslash, a control byte or a high byte. A segment whose name
  // before the first '.' is a device name is refused in any case, while longer names such as
  // console, com10 or conx pass.
  Check({
      {"/index.html", true}, {"/dir/a-b_c~1$.js", true},
      {"/", true},           {"/a/b/", true},
      {"/.hidden", true},    {"/a.b.c", true},
      {"", false},           {"index.html", false},
      {"/a/../b", false},    {"/a//b", false},
      {"/a./b", false},      {"/a b", false},
      {"/a?b", false},       {"/a%b", false},
      {"/a\\b", false},      {"/a\xC0", false},
      {"/a\tb", false},      {"/a\x01", false},
      {"/..", false},        {"//", false},
      {"/con/x", false},     {"/dir/Com1.txt/y", false},
      {"/lpt9", false},      {"/aux.html", false},
      {"/a/.", false},       {"/nul.tar.gz", false},
      {"/CLOCK$", false},    {"/clock$.x", false},
      {"/console/x", true},  {"/com10", true},
      {"/conx.txt", true},   {"/lpt0", true},
      {"/x.con", true},      {"/ con", false},
  });
}

TEST_F(HTTPURIPathTest, SpacesOn) {
  HTTPURIPathSpaceAllowed = true;
  // A segment made only of spaces is refused, and spaces around a device name do not hide it.
  // Spaces inside or before ordinary names pass, and "a . " is not taken as ending in a dot.
  Check({
      {"/My Files/a b.txt", true},
      {"/ /x", false},
      {"/ con /x", false},
      {"/x/ aux .txt", false},
      {"/  /", false},
      {"/a b", true},
      {"/ a", true},
      {"/a\tb", false},
      {"/a/../b", false},
      {"/a . /b", true},
  });
}

TEST_F(HTTPURIPathTest, NonAsciiOn) {
  HTTPURIPathNonAsciiAllowed = true;
  // High bytes are accepted as they are, with no decoding, so the overlong form passes. The other
  // rules still apply, and the space flag stays off.
  Check({
      {"/TestData/images/\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.svg", true},  // UTF-8
      {"/TestData/images/\xF4\xEE\xF2\xEE.svg", true},                  // windows-1251
      {"/a\xC0", true},
      {"/\xC0\xAE\xC0\xAE/x", true},  // an overlong "..": no dot for the file system
      {"/\xD1\x84/../x", false},
      {"/\xD1\x84//x", false},
      {"/\xD1\x84\tx", false},
      {"/con/\xD1\x84", false},
      {"/a b", false},
  });
}

}  // namespace
