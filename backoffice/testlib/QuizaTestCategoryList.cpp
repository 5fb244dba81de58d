/*
 * Builds the flat list of category records that the library tree shows. Each record is a parent
 * path ending in "/" plus one folder name, with a count of tests. Folders of test entries add
 * counted records, subfolders of the test folder add uncounted ones, and a path met again only
 * raises the count. The record with an empty folder name stands for the root.
 */
#include "backoffice/testlib/QuizaTestCategoryList.h"

#include <algorithm>

#include "lib/NovixFileNameList.h"
#include "lib/NovixFileUtils.h"

// Records are matched by parent path and folder name, and a match only counts, so each category
// has one record.
void AddCategoryItem(QuizaTestPathItemArrayClass& List, const std::string& ParentPath,
                     const std::string& FolderName, bool CountIt) {
  for (const auto& Item : List) {
    if (Item->ParentPath == ParentPath && Item->FolderName == FolderName) {
      if (CountIt) {
        ++Item->Count;
      }
      return;
    }
  }
  auto Item = std::make_unique<QuizaTestPathItemType>();
  Item->Count = CountIt ? 1 : 0;
  Item->ParentPath = ParentPath;
  Item->FolderName = FolderName;
  List.push_back(std::move(Item));
}

void AddCategoryPath(QuizaTestPathItemArrayClass& List, const std::string& Path, bool CountIt) {
  std::string Parent;
  std::size_t Start = 0;
  // Each segment gets its own record: "A/B" counted once adds 1 to both ("", "A") and ("A/", "B"),
  // so a category's count includes the tests of its subcategories.
  for (std::size_t Slash = Path.find('/'); Slash != std::string::npos;
       Slash = Path.find('/', Start)) {
    const std::string Segment = Path.substr(Start, Slash - Start);
    AddCategoryItem(List, Parent, Segment, CountIt);
    Parent += Segment + "/";
    Start = Slash + 1;
  }
  // An empty path adds the root record ("", ""); a trailing slash, as in "A/", adds nothing after
  // "A".
  if (Start == 0 || Start < Path.size()) {
    AddCategoryItem(List, Parent, Path.substr(Start), CountIt);
  }
}

void AddListCategories(QuizaTestPathItemArrayClass& List, const QuizaListClass& Tests) {
  for (const QuizaListEntryClass& Entry : Tests) {
    AddCategoryPath(List, Entry.FileFolder, true);
  }
}

void AddFolderCategories(QuizaTestPathItemArrayClass& List, const std::string& TestBasePath) {
  NovixFileNameListClass Folders;
  ListSubfolders(Folders, TestBasePath, true);
  std::string Prefix = TestBasePath;
  if (Prefix.empty() || Prefix.back() != '/') {
    Prefix += '/';
  }
  for (const std::string& Folder : Folders) {
    // Only folders strictly below the prefix are kept: with base "T" the folder "T/A/B" becomes
    // "A/B", and "T/" itself is skipped.
    if (Folder.size() > Prefix.size() && Folder.compare(0, Prefix.size(), Prefix) == 0) {
      AddCategoryPath(List, Folder.substr(Prefix.size()), false);
    }
  }
}

void ClearCategoryList(QuizaTestPathItemArrayClass& List) {
  List.clear();
}

void RemoveCategoryItem(QuizaTestPathItemArrayClass& List, const QuizaTestPathItemType* Item) {
  const auto Found = std::find_if(List.begin(), List.end(),
                                  [Item](const auto& Owned) { return Owned.get() == Item; });
  // Erasing destroys the owned record, so Item must not be used afterwards.
  if (Found != List.end()) {
    List.erase(Found);
  }
}

std::string GetCategoryPath(const QuizaTestPathItemType* Item) {
  // A null record and the root record both give the empty path, so IsRootCategory is true for
  // both.
  if (Item == nullptr || Item->FolderName.empty()) {
    return {};
  }
  return Item->ParentPath + Item->FolderName;
}

bool IsRootCategory(const QuizaTestPathItemType* Item) {
  return GetCategoryPath(Item).empty();
}

std::string GetCategoryCaption(const QuizaTestPathItemType* Item) {
  std::string Caption = IsRootCategory(Item) ? QuizaRootCategoryCaption : Item->FolderName;
  // A count of 3 gives "Name (3)"; a zero count adds nothing.
  if (Item != nullptr && Item->Count > 0) {
    Caption += " (" + std::to_string(Item->Count) + ")";
  }
  return Caption;
}
