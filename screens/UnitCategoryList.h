// The unit types that a force may buy, by category: eight categories of at most five template
// names, each with a word beside it (the cost), every category kept in byte order of the names.
#pragma once

#include <array>
#include <cstdint>

#include "core/String.h"

class UnitCategoryList {
public:
    static constexpr int kCategoryCount = 8;
    static constexpr int kEntriesPerCategory = 5;

    UnitCategoryList();

    // Every name and category name empty, every word and count 0.
    void Clear();
    // Ignored outside 0-7 and for an empty name.
    void SetCategoryName(const String& name, int category);
    // Empty outside 0-7.
    const String& GetCategoryName(int category) const;
    // 0 outside 0-7.
    int GetCount(int category) const;
    // True when the name is in the category afterwards: a name already there changes nothing.
    // False outside 0-7, for an empty name and for a full category.
    bool Add(const String& name, int category, uint32_t word);
    // Empty names last, the others in ascending byte order; the words move with their names.
    void Sort(int category);
    // Entry index of the category for index 0 up to the count (the entry after the last name is
    // the empty one); an empty String for anything else.
    const String& GetName(int category, int index) const;
    // The word under the same conditions; 0 otherwise.
    uint32_t GetWord(int category, int index) const;

private:
    bool IsReadable(int category, int index) const;

    std::array<String, kCategoryCount> mCategoryNames;
    std::array<int32_t, kCategoryCount> mCounts{};
    std::array<std::array<String, kEntriesPerCategory>, kCategoryCount> mNames;
    std::array<std::array<uint32_t, kEntriesPerCategory>, kCategoryCount> mWords{};
};
