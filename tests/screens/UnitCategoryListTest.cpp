// The buyable unit types by category: order, duplicates, the five-entry bound and reads outside
// the table.
#include <gtest/gtest.h>

#include "screens/UnitCategoryList.h"

namespace {

TEST(UnitCategoryListTest, NamesAreKeptInByteOrderWithTheirOwnWords)
{
    UnitCategoryList list;
    EXPECT_TRUE(list.Add("b", 3, 20));
    EXPECT_TRUE(list.Add("a", 3, 10));
    EXPECT_TRUE(list.Add("c", 3, 30));
    ASSERT_EQ(list.GetCount(3), 3);
    const char* names[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list.GetName(3, i), names[i]);
        EXPECT_EQ(list.GetWord(3, i), uint32_t(10 * (i + 1)));
    }
    // Byte order: capitals before small letters, a prefix before its longer names.
    for (const char* name : {"ab", "B"})
        EXPECT_TRUE(list.Add(name, 3, 1));
    EXPECT_EQ(list.GetName(3, 0), "B");
    EXPECT_EQ(list.GetName(3, 1), "a");
    EXPECT_EQ(list.GetName(3, 2), "ab");
    EXPECT_EQ(list.GetCount(0), 0);
}

TEST(UnitCategoryListTest, ANameTwiceIsOneEntryAndASixthIsRefused)
{
    UnitCategoryList list;
    EXPECT_TRUE(list.Add("Tank", 0, 100));
    EXPECT_TRUE(list.Add("Tank", 0, 999));
    EXPECT_EQ(list.GetCount(0), 1);
    EXPECT_EQ(list.GetWord(0, 0), 100u);
    for (const char* name : {"E", "D", "C", "B"})
        EXPECT_TRUE(list.Add(name, 0, 1));
    EXPECT_FALSE(list.Add("A", 0, 2));
    EXPECT_EQ(list.GetCount(0), 5);
    EXPECT_EQ(list.GetName(0, 0), "B");
    // Already there: true even when full.
    EXPECT_TRUE(list.Add("Tank", 0, 3));
}

TEST(UnitCategoryListTest, ReadsOutsideTheTableGiveEmptyAndZero)
{
    UnitCategoryList list;
    ASSERT_TRUE(list.Add("Tank", 2, 7));
    struct Case {
        int category;
        int index;
    };
    // The entry after the last name is readable and empty; everything else is outside.
    const Case outside[] = {{2, 1}, {2, 2}, {2, 5}, {2, -1}, {-1, 0}, {8, 0}, {0, 0}, {2, 1 << 30}};
    for (const Case& c : outside) {
        SCOPED_TRACE(::testing::Message() << c.category << "," << c.index);
        EXPECT_EQ(list.GetName(c.category, c.index), "");
        EXPECT_EQ(list.GetWord(c.category, c.index), 0u);
    }
    EXPECT_EQ(list.GetName(2, 0), "Tank");
    EXPECT_FALSE(list.Add("X", 8, 1));
    EXPECT_FALSE(list.Add("X", -1, 1));
    EXPECT_FALSE(list.Add("", 1, 1));
    EXPECT_EQ(list.GetCount(-1), 0);
    EXPECT_EQ(list.GetCount(8), 0);
    list.SetCategoryName("Armour", 2);
    list.SetCategoryName("", 2);
    list.SetCategoryName("Nothing", 9);
    EXPECT_EQ(list.GetCategoryName(2), "Armour");
    list.Clear();
    EXPECT_EQ(list.GetCount(2), 0);
    EXPECT_EQ(list.GetCategoryName(2), "");
    EXPECT_EQ(list.GetName(2, 0), "");
}

} // namespace
