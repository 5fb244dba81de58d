/*
 * Checks the method predicates for both const char* and std::string: HEAD matches in any case, GET
 * and POST (also in any case) are supported and PUT is not, and a null pointer counts as HEAD but
 * not as supported.
 */
#include "http/HTTPMethod.h"

#include <gtest/gtest.h>

namespace {

TEST(HTTPMethodTest, HeadAndSupported) {
  const std::tuple<const char*, bool, bool> cases[] = {
      {"HEAD", true, true},  {"head", true, true},  {"GET", false, true},
      {"get", false, true},  {"POST", false, true}, {"Post", false, true},
      {"PUT", false, false}, {"", false, false},    {"HEADX", false, false},
  };
  for (const auto& [method, head, supported] : cases) {
    EXPECT_EQ(HTTPMethodIsHead(method), head) << method;
    EXPECT_EQ(HTTPMethodIsHead(std::string(method)), head) << method;
    EXPECT_EQ(HTTPMethodIsSupported(method), supported) << method;
    EXPECT_EQ(HTTPMethodIsSupported(std::string(method)), supported) << method;
  }
  EXPECT_TRUE(HTTPMethodIsHead(static_cast<const char*>(nullptr)));
  EXPECT_FALSE(HTTPMethodIsSupported(static_cast<const char*>(nullptr)));
}

}  // namespace
