#pragma once

#include <functional>
#include <string>

#include "core/QuizaTestLibrary.h"
#include "core/QuizaXMLTest.h"

// What the back office does to test files and category folders directly: moving all versions of
// a test, deleting one version, renaming a category folder and writing a new version when the
// constructor saves. Paths are "/"-separated; the library lists are the core's.

// The folder and the name joined by one "/" (none is added to an empty folder, none doubled).
std::string JoinTestPath(const std::string& Folder, const std::string& Name);
// The full path of a listed test file: test folder, its relative folder, its file name.
std::string GetListEntryFilePath(const QuizaListEntryClass& Entry);

// True when both name the same file or folder: equal once made absolute and normal, or the same
// existing object (Linux names are case-sensitive, so letter case is never ignored).
bool IsSamePath(const std::string& Path1, const std::string& Path2);

// A name that can stand for one category folder: not empty, no "/" or zero byte, and no leading
// "." (which hides a folder, and covers "." and "..").
bool IsCategoryFolderName(const std::string& Name);

// Moves every file of the list with exactly this TestId into the destination folder. A file
// already in place or missing is skipped; when the destination already holds the version the
// source is deleted instead. Hidden (temporary) versions stay hidden. Failures of single files
// are not reported.
void MoveTestFiles(const std::string& TestId, const std::string& Destination,
                   const QuizaListClass& List);
// MoveTestFiles over ActiveTests, EditingTests and ArchivedTests: every version moves.
void MoveTestAllFiles(const std::string& TestId, const std::string& Destination);

// Renames a folder; false when either path is too long, the new path exists or the rename fails.
bool RenameCategoryFolder(const std::string& OldPath, const std::string& NewPath);

// Deletes one test version file. Throws QuizaDataHelperException with code 7 when the file does
// not exist and 6 when it cannot be deleted, both with an empty message.
void DeleteTestVersionFile(const std::string& Path);

// The open test library window's rescan of the test folder; empty while no such window is open.
// The window sets it, so that saving a version needs no knowledge of the window.
extern std::function<void()> QuizaListFormReloadTestBase;

// Writes the document as a new content version beside the old file: a fresh TestContentVer, the
// file "Test_<TestId>_<TestContentVer>.xml" (hidden when Temporary), then the old file is
// deleted when it is a hidden (temporary) one, and the open test library window rescans.
// Exceptions of SaveTestFile reach the caller with the old file in place. Returns true.
bool SaveTestVersionFile(QuizaXMLTestClass* TestPtr, const std::string& OldFileName,
                         std::string& NewFileName, bool Temporary);
