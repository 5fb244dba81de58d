#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/QuizaTestLibrary.h"

// The categories of the test library: the folders under the test folder, each with the number
// of listed test files in it and below it. Paths are relative to the test folder, "/"-separated;
// the root category (the test folder itself) has the empty path. Comparisons are exact.

inline constexpr const char* QuizaRootCategoryCaption = "<Без категории>";

struct QuizaTestPathItemType {
  // Listed test files in this folder and all folders below it; for the root category only the
  // files directly in the test folder.
  int Count = 0;
  // The parent category's path with a trailing "/", empty at the first level.
  std::string ParentPath;
  // The folder's name; empty for the root category.
  std::string FolderName;
};

// Owns its records; a record's address stays valid until it is removed or the list is cleared.
using QuizaTestPathItemArrayClass = std::vector<std::unique_ptr<QuizaTestPathItemType>>;

// Counts the record with exactly this parent path and folder name (when asked), appending it
// first when there is none (Count 1 when counted, else 0).
void AddCategoryItem(QuizaTestPathItemArrayClass& List, const std::string& ParentPath,
                     const std::string& FolderName, bool CountIt);
// Adds the category of every folder on the path, each ancestor before its child; the empty path
// gives the root category.
void AddCategoryPath(QuizaTestPathItemArrayClass& List, const std::string& Path, bool CountIt);
// Counts every entry of the library list in its folder's categories.
void AddListCategories(QuizaTestPathItemArrayClass& List, const QuizaListClass& Tests);
// Adds (uncounted) every non-hidden folder at any depth under the test folder.
void AddFolderCategories(QuizaTestPathItemArrayClass& List, const std::string& TestBasePath);
void ClearCategoryList(QuizaTestPathItemArrayClass& List);
// Takes the record out of the list and frees it.
void RemoveCategoryItem(QuizaTestPathItemArrayClass& List, const QuizaTestPathItemType* Item);

// ParentPath + FolderName; empty when the folder name is empty or there is no record.
std::string GetCategoryPath(const QuizaTestPathItemType* Item);
bool IsRootCategory(const QuizaTestPathItemType* Item);
// "<Без категории>" or the folder name, followed by " (Count)" when Count > 0.
std::string GetCategoryCaption(const QuizaTestPathItemType* Item);
