// The buyable unit types by category.
#include "screens/UnitCategoryList.h"

#include <cstring>
#include <utility>

namespace {

// Keeps a fixed table of names by category, with a word beside each name in a parallel array. An
// empty name marks a free slot. Add fills the first free slot, raises the count and calls Sort,
// which packs the names to the front, so slots below the count are the used ones. Lookups out of
// range return this shared empty string or 0.
const String& EmptyString()
{
    static const String kEmpty("");
    return kEmpty;
}

bool InRange(int category)
{
    return category >= 0 && category < UnitCategoryList::kCategoryCount;
}

// Byte order, as unsigned characters.
bool Greater(const String& a, const String& b)
{
    // Capitals come before small letters: "Z" (90) sorts ahead of "a" (97).
    return std::strcmp(a.GetText(), b.GetText()) > 0;
}

} // namespace

UnitCategoryList::UnitCategoryList()
{
    Clear();
}

void UnitCategoryList::Clear()
{
    for (int c = 0; c < kCategoryCount; ++c) {
        mCategoryNames[size_t(c)] = "";
        mCounts[size_t(c)] = 0;
        for (int i = 0; i < kEntriesPerCategory; ++i) {
            mNames[size_t(c)][size_t(i)] = "";
            mWords[size_t(c)][size_t(i)] = 0;
        }
    }
}

void UnitCategoryList::SetCategoryName(const String& name, int category)
{
    // An empty name is ignored, so only Clear can blank a category name.
    if (InRange(category) && name.Length() > 0)
        mCategoryNames[size_t(category)] = name;
}

const String& UnitCategoryList::GetCategoryName(int category) const
{
    return InRange(category) ? mCategoryNames[size_t(category)] : EmptyString();
}

int UnitCategoryList::GetCount(int category) const
{
    return InRange(category) ? mCounts[size_t(category)] : 0;
}

bool UnitCategoryList::Add(const String& name, int category, uint32_t word)
{
    if (!InRange(category) || name.Length() == 0)
        return false;
    auto& names = mNames[size_t(category)];
    // Duplicates are looked for before a free slot. Adding "A" with 100 and again with 200 returns
    // true and keeps 100.
    for (const String& held : names)
        if (held.Length() > 0 && held == name)
            return true;
    for (int i = 0; i < kEntriesPerCategory; ++i) {
        if (names[size_t(i)].Length() != 0)
            continue;
        names[size_t(i)] = name;
        mWords[size_t(category)][size_t(i)] = word;
        ++mCounts[size_t(category)];
        Sort(category);
        return true;
    }
    return false;
}

void UnitCategoryList::Sort(int category)
{
    if (!InRange(category))
        return;
    auto& names = mNames[size_t(category)];
    auto& words = mWords[size_t(category)];
    // Each pass carries the greatest remaining entry to the end, so five passes are enough for
    // five slots. B, C, A becomes B, A, C after the first pass and A, B, C after the second.
    for (int pass = 0; pass < kEntriesPerCategory; ++pass)
        for (int i = 0; i + 1 < kEntriesPerCategory; ++i) {
            const String& first = names[size_t(i)];
            const String& second = names[size_t(i + 1)];
            const bool firstEmpty = first.Length() == 0;
            const bool secondEmpty = second.Length() == 0;
            // Equal names and pairs of empty slots are left in place.
            if ((firstEmpty && !secondEmpty) || (!firstEmpty && !secondEmpty && Greater(first, second))) {
                std::swap(names[size_t(i)], names[size_t(i + 1)]);
                std::swap(words[size_t(i)], words[size_t(i + 1)]);
            }
        }
}

bool UnitCategoryList::IsReadable(int category, int index) const
{
    // The count itself is a valid index, so a reader can walk until the empty name. With two
    // names, 0 to 2 are readable; with five, index 5 is stopped by the slot limit.
    return InRange(category) && index >= 0 && index < kEntriesPerCategory && index <= mCounts[size_t(category)];
}

const String& UnitCategoryList::GetName(int category, int index) const
{
    return IsReadable(category, index) ? mNames[size_t(category)][size_t(index)] : EmptyString();
}

uint32_t UnitCategoryList::GetWord(int category, int index) const
{
    return IsReadable(category, index) ? mWords[size_t(category)][size_t(index)] : 0;
}
