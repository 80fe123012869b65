// Key-to-text table loaded from files of token pairs; missing keys show themselves.
#pragma once

#include <iosfwd>
#include <map>

#include "core/String.h"

class StringTable {
public:
    // A file holding more pairs than this is refused after the first pair beyond it.
    static constexpr int kMaxPairs = 10000;

    // Adds the file's pairs to the table (the first text of a key wins). False when the file is
    // missing, holds no pair or too many, or has a line too long to read; pairs read so far stay.
    bool Load(const char* fileName);
    // The same over an open text stream; `name` only labels the log lines.
    bool Load(std::istream& stream, const char* name);

    // The text under the key, or the key itself when there is none.
    String Lookup(const String& key) const;
    bool Contains(const String& key) const { return mEntries.find(key) != mEntries.end(); }
    int GetCount() const { return int(mEntries.size()); }
    void Clear() { mEntries.clear(); }

private:
    std::map<String, String> mEntries;
};
