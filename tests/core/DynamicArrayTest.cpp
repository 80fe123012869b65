// Growth by whole steps, SetSize, RemoveAll and copies.
#include <gtest/gtest.h>

#include <string>

#include "core/DynamicArray.h"

namespace {

TEST(DynamicArray, GrowsByWholeStepsWhenTouched)
{
    struct Case {
        int growBy;
        int touch;
        int capacity;
        int size;
    };
    const Case cases[] = {
        {1, 0, 1, 1},                 // a new array already has room for one
        {1, 5, 6, 6},   {4, 3, 5, 4}, // a new array keeps its first capacity of 1
        {4, 9, 12, 10}, {3, 3, 4, 4}, // capacity 1 + one step of 3
    };
    for (const Case& c : cases) {
        DynamicArray<int> array(c.growBy);
        if (c.growBy == 4 && c.touch == 9)
            array.SetSize(4);
        array[c.touch] = 7;
        EXPECT_EQ(array.GetCapacity(), c.capacity) << "growBy " << c.growBy << " touch " << c.touch;
        EXPECT_EQ(array.GetSize(), c.size) << "growBy " << c.growBy << " touch " << c.touch;
        EXPECT_EQ(array[c.touch], 7);
    }
}

TEST(DynamicArray, AppendKeepsElementsAcrossGrowth)
{
    DynamicArray<std::string> names;
    for (int i = 0; i < 100; ++i)
        names.Append(std::to_string(i));
    ASSERT_EQ(names.GetSize(), 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(names[i], std::to_string(i));
    names.RemoveAt(0);
    EXPECT_EQ(names.GetSize(), 99);
    EXPECT_EQ(names[0], "1");
}

TEST(DynamicArray, SetSizeAndRemoveAll)
{
    DynamicArray<int> array(4);
    for (int i = 0; i < 10; ++i)
        array.Append(i);
    EXPECT_TRUE(array.SetSize(5));
    EXPECT_EQ(array.GetCapacity(), 8);
    EXPECT_EQ(array.GetSize(), 5);
    EXPECT_EQ(array[4], 4);
    EXPECT_TRUE(array.SetSize(0));
    EXPECT_EQ(array.GetCapacity(), 4);
    EXPECT_EQ(array.GetSize(), 0);
    EXPECT_TRUE(array.SetSize(-3));
    EXPECT_EQ(array.GetSize(), 0);
    EXPECT_EQ(array.GetCapacity(), 4);
    array[20] = 1;
    array.RemoveAll();
    EXPECT_EQ(array.GetSize(), 0);
    EXPECT_EQ(array.GetCapacity(), 4);
}

TEST(DynamicArray, CopiesAreDeepAndEqual)
{
    DynamicArray<std::string> a;
    a.Append("one");
    a.Append("two");
    DynamicArray<std::string> b(a);
    DynamicArray<std::string> c;
    c[7] = "old";
    c = a;
    a[0] = "changed";
    for (const auto* copy : {&b, &c}) {
        ASSERT_EQ(copy->GetSize(), 2);
        EXPECT_EQ(copy->At(0), "one");
        EXPECT_EQ(copy->At(1), "two");
    }
}

} // namespace
