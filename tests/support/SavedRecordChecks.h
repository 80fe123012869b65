// The checks every saved record passes, in its binary form and in its text form where it has one:
// a record read into another object takes all of itself and writes the same again, and a record
// cut short anywhere is refused and leaves the object it was read into as it was.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// One object with a saved record, in either form.
class SavedRecord {
public:
    virtual ~SavedRecord() = default;
    virtual bool HasText() const = 0;
    virtual bool Write(std::ostream& out, bool binary) const = 0;
    virtual bool Read(std::istream& in, bool binary) = 0;
};

// An object, owned or not, whose record functions are its WriteBinary, ReadBinary and, where it
// has them, WriteText and ReadText.
template <class T>
class SavedObject : public SavedRecord {
public:
    explicit SavedObject(std::unique_ptr<T> object) : mOwned(std::move(object)), mObject(mOwned.get()) {}
    explicit SavedObject(T& object) : mObject(&object) {}

    bool HasText() const override
    {
        return requires(const T& t, std::ostream& out)
        {
            t.WriteText(out);
        };
    }
    bool Write(std::ostream& out, bool binary) const override
    {
        if (binary)
            return mObject->WriteBinary(out);
        if constexpr (requires(const T& t, std::ostream& o) { t.WriteText(o); })
            return mObject->WriteText(out);
        return false;
    }
    bool Read(std::istream& in, bool binary) override
    {
        if (binary)
            return mObject->ReadBinary(in);
        if constexpr (requires(T & t, std::istream & i) { t.ReadText(i); })
            return mObject->ReadText(in);
        return false;
    }

private:
    std::unique_ptr<T> mOwned;
    T* mObject;
};

template <class T>
std::unique_ptr<SavedRecord> Saved(std::unique_ptr<T> object)
{
    return std::make_unique<SavedObject<T>>(std::move(object));
}

// An object the test keeps.
template <class T>
std::unique_ptr<SavedRecord> SavedRef(T& object)
{
    return std::make_unique<SavedObject<T>>(object);
}

// A class under test: an object of it holding the values written (filled), or one holding
// others to read into.
struct SavedRecordRow {
    std::string name;
    std::function<std::unique_ptr<SavedRecord>(bool filled)> make;
};

inline std::string SavedForm(const SavedRecord& record, bool binary)
{
    std::ostringstream out;
    EXPECT_TRUE(record.Write(out, binary));
    return out.str();
}

// Every form the object writes, to tell whether a read changed it.
inline std::string SavedState(const SavedRecord& record)
{
    return SavedForm(record, true) + (record.HasText() ? "\n--\n" + SavedForm(record, false) : "");
}

// The lengths a record is cut to. The binary form: every length short of the whole; of a long
// record every length in its first and last kEveryByte bytes and every kStride-th between, a
// stride prime to the sizes of the fields and rows it passes over. The text form: the start of
// every line up to the one with the last field.
inline std::vector<size_t> CutLengths(const std::string& record, bool binary)
{
    constexpr size_t kEveryByte = 64;
    constexpr size_t kStride = 97;
    std::vector<size_t> lengths;
    if (binary) {
        for (size_t length = 0; length < record.size();) {
            lengths.push_back(length);
            const bool inMiddle = length >= kEveryByte && length + kEveryByte < record.size();
            length += inMiddle ? kStride : 1;
        }
        return lengths;
    }
    const size_t last = record.find_last_not_of(" \n");
    if (last == std::string::npos)
        return lengths;
    lengths.push_back(0);
    for (size_t at = record.find('\n'); at != std::string::npos && at < last; at = record.find('\n', at + 1))
        lengths.push_back(at + 1);
    return lengths;
}

inline void CheckSavedRecord(const SavedRecordRow& row)
{
    SCOPED_TRACE(row.name);
    const std::unique_ptr<SavedRecord> source = row.make(true);
    ASSERT_NE(source, nullptr);
    for (bool binary : {true, false}) {
        if (!binary && !source->HasText())
            continue;
        SCOPED_TRACE(binary ? "binary" : "text");
        const std::string record = SavedForm(*source, binary);
        ASSERT_FALSE(record.empty());

        const std::unique_ptr<SavedRecord> read = row.make(false);
        ASSERT_NE(SavedState(*read), SavedState(*source)) << "the object read into holds the values already";
        std::istringstream in(record);
        ASSERT_TRUE(read->Read(in, binary));
        if (!binary)
            in >> std::ws;
        EXPECT_EQ(in.peek(), std::char_traits<char>::eof()) << "record left unread";
        EXPECT_EQ(SavedForm(*read, binary), record);
        // The binary form carries every value the text form does.
        if (binary && source->HasText())
            EXPECT_EQ(SavedForm(*read, false), SavedForm(*source, false));

        const std::string before = SavedState(*row.make(false));
        for (size_t length : CutLengths(record, binary)) {
            const std::unique_ptr<SavedRecord> cut = row.make(false);
            std::istringstream shorter(record.substr(0, length));
            EXPECT_FALSE(cut->Read(shorter, binary)) << "cut to " << length;
            EXPECT_EQ(SavedState(*cut), before) << "cut to " << length;
        }
    }
}

} // namespace testsupport
