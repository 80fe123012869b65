// Growth by whole steps, SetSize, RemoveAll and copies.
#include <gtest/gtest.h>

#include <string>

#include "core/DynamicArray.h"
#include "core/String.h"
#include "core/Vector2.h"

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

// Appending one of the array's own elements when the storage is full: the growth frees the old
// storage, which the value refers into, so the value must be taken before the old storage goes.
// The address checker reports the read from freed storage; the values are checked as well.
template <typename T, typename Make>
void AppendOwnElementAcrossGrowth(Make make)
{
    struct Case {
        int growBy;
        int size; // the elements before the append; the storage is full with them
        int from; // the element appended again
    };
    const Case cases[] = {
        {1, 1, 0}, // the first growth of a new array
        {1, 5, 4}, // the last element, one at a time
        {4, 5, 0}, // the first element, after one step of four
        {3, 7, 3}, // a middle element, after two steps of three
    };
    for (const Case& c : cases) {
        DynamicArray<T> array(c.growBy);
        for (int i = 0; i < c.size; ++i)
            array.Append(make(i));
        ASSERT_EQ(array.GetCapacity(), array.GetSize()) << "growBy " << c.growBy << " size " << c.size;
        array.Append(array[c.from]);
        ASSERT_EQ(array.GetSize(), c.size + 1);
        EXPECT_EQ(array.GetCapacity(), c.size + c.growBy);
        for (int i = 0; i < c.size; ++i)
            EXPECT_TRUE(array.At(i) == make(i)) << "growBy " << c.growBy << " element " << i;
        EXPECT_TRUE(array.At(c.size) == make(c.from)) << "growBy " << c.growBy << " size " << c.size;
    }
}

TEST(DynamicArray, AppendingAnOwnElementAtCapacityCopiesItBeforeTheStorageGoes)
{
    AppendOwnElementAcrossGrowth<int>([](int i) { return 10 + i; });
    AppendOwnElementAcrossGrowth<Vector2>([](int i) { return Vector2(float(i), -float(i)); });
    AppendOwnElementAcrossGrowth<std::string>([](int i) { return std::string(40, char('a' + i)); });
    AppendOwnElementAcrossGrowth<String>([](int i) { return String(std::string(40, char('a' + i)).c_str()); });
}

} // namespace
