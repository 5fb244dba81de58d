/*
 * Checks how the category list is built from test entries. AddListCategories splits each entry's
 * folder on '/', puts every ancestor ahead of its children, and counts the entry once at each
 * level. AddCategoryPath can add a path without counting it. The same list is then read through
 * the path, caption and root helpers, and shrunk by removing one item and then clearing it.
 */
#include "backoffice/testlib/QuizaTestCategoryList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds an entry with only its folder set; every other field keeps its default.
QuizaListEntryClass Entry(const std::string& Folder) {
  QuizaListEntryClass Result;
  Result.FileFolder = Folder;
  return Result;
}

// Flattens the list into "path=count" strings so one comparison checks order and counts together;
// the root shows as "=1".
std::vector<std::string> Paths(const QuizaTestPathItemArrayClass& List) {
  std::vector<std::string> Result;
  for (const auto& Item : List) {
    Result.push_back(GetCategoryPath(Item.get()) + "=" + std::to_string(Item->Count));
  }
  return Result;
}

}  // namespace

// Trace: "Cat1/Sub" twice plus "Cat1" once give Cat1=3 and Cat1/Sub=2, the empty folder is the
// root counted once, and "A/B/C" adds A, A/B and A/B/C at 1 each.
TEST(TestCategoryListTest, CountsIncludeSubcategoriesAndRootCountsOnlyItsOwn) {
  QuizaTestPathItemArrayClass List;
  AddListCategories(
      List, {Entry("Cat1/Sub"), Entry("Cat1"), Entry("Cat1/Sub"), Entry(""), Entry("A/B/C")});
  // Ancestors come before their children, in the order first met.
  EXPECT_EQ(Paths(List),
            (std::vector<std::string>{"Cat1=3", "Cat1/Sub=2", "=1", "A=1", "A/B=1", "A/B/C=1"}));
  EXPECT_EQ(GetCategoryCaption(List[0].get()), "Cat1 (3)");
  EXPECT_EQ(GetCategoryCaption(List[1].get()), "Sub (2)");
  // The parent path keeps its trailing slash, while the folder name is the last segment alone.
  EXPECT_EQ(List[1]->ParentPath, "Cat1/");
  EXPECT_EQ(List[1]->FolderName, "Sub");
  EXPECT_EQ(GetCategoryCaption(List[2].get()), "<Без категории> (1)");
  EXPECT_TRUE(IsRootCategory(List[2].get()));
  EXPECT_TRUE(IsRootCategory(nullptr));
  EXPECT_FALSE(IsRootCategory(List[0].get()));
  EXPECT_EQ(GetCategoryPath(nullptr), "");

  // Uncounted additions list a category without counting; names are case-sensitive.
  AddCategoryPath(List, "cat1", false);
  AddCategoryPath(List, "Cat1/Sub", false);
  // A zero count leaves the number out of the caption, and re-adding Cat1/Sub uncounted leaves its
  // count at 2.
  EXPECT_EQ(Paths(List).back(), "cat1=0");
  EXPECT_EQ(GetCategoryCaption(List.back().get()), "cat1");
  EXPECT_EQ(List[1]->Count, 2);

  const QuizaTestPathItemType* Removed = List[0].get();
  RemoveCategoryItem(List, Removed);
  // Removing the parent leaves its child in place, which then moves to the front.
  EXPECT_EQ(Paths(List).front(), "Cat1/Sub=2");
  ClearCategoryList(List);
  EXPECT_TRUE(List.empty());
}
