/*
 * Each test gets a fresh folder under the system temporary directory, and all of its contents are
 * removed afterwards. PathOf, Write and Read all work on paths inside Dir.
 */
#pragma once

// A unique temporary folder per test, removed afterwards, and small file helpers.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class XmlTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "quiza-xml-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so it needs the string's writable buffer.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Dir = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing during TearDown.
    std::filesystem::remove_all(Dir, ec);
  }
  std::string PathOf(const std::string& name) const { return (Dir / name).string(); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    // Write replaces any file of that name. The temporary stream closes at the end of the
    // statement, before the path is returned.
    std::ofstream(PathOf(name), std::ios::binary) << bytes;
    return PathOf(name);
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  std::filesystem::path Dir;
};
