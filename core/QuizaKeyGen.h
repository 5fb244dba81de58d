#pragma once

#include <string>

// The hexadecimal identifiers of tests, test versions and employees, and the file name of a test
// version. Upper-case hexadecimal texts made from the clock (seconds since 1970, read once per
// identifier) and the random source; uniqueness is not checked against values in use.

// 16 characters: the time as 8 digits, then four random bytes of 2 digits each.
std::string MakeTestId();
// Made exactly as MakeTestId; the ordinal order of versions of one test is their age order.
std::string MakeTestContentVer();
// 10 characters: the time as 8 digits, then one random byte of 2 digits.
std::string MakePersonId();
// 8 characters: one 32-bit random value.
std::string MakePersonAuthCode();
// "Test_<TestId>_<TestContentVer>.xml" with the texts unchanged. Throws std::invalid_argument
// (naming this function) when a text holds "/" or a zero byte, which would lead outside the
// test folder.
std::string MakeTestFileName(const std::string& TestId, const std::string& TestContentVer);
