// Every saved class, binary and text: a record read back takes all of itself and writes the same
// bytes again, and the binary and text paths carry the same values.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "effects/Observer.h"
#include "objects/ClassFactory.h"
#include "tests/objects/ObjectWorld.h"

namespace {

struct SavedClassRow {
    std::string name;
    std::function<GameObject*()> create;
};

std::vector<SavedClassRow> EverySavedClass()
{
    std::vector<SavedClassRow> classes;
    for (const ClassFactoryEntry& row : kClassFactoryTable)
        if (row.mCreator != nullptr)
            classes.push_back({row.mClassName, row.mCreator});
    classes.push_back({"Observer", [] { return static_cast<GameObject*>(new Observer()); }});
    return classes;
}

// Values no fresh object holds, so a field a reader leaves out shows in the bytes written again.
void MarkBaseFields(GameObject& object)
{
    object.mPosition = Vector3(11.5f, -2.25f, 37.0f);
    object.mHeading = 0.75f;
    object.mScale = Vector3(1.5f, 2.0f, 2.5f);
    object.mId = 4242;
    object.mUnitId = 17;
    object.mIsClone = true;
    object.mLifetime = 9.5f;
    object.mTag = 606;
    object.mOwner = 2;
}

std::string BinaryRecordOf(const GameObject& object)
{
    std::ostringstream out;
    EXPECT_TRUE(object.WriteBinary(out));
    return out.str();
}

std::string TextRecordOf(const GameObject& object)
{
    std::ostringstream out;
    EXPECT_TRUE(object.WriteText(out));
    return out.str();
}

// True when nothing but white space is left: the reader took every field the writer wrote.
bool OnlyWhiteSpaceLeft(std::istream& in)
{
    in >> std::ws;
    return in.peek() == std::char_traits<char>::eof();
}

// Writes a record in both forms, reads each into a fresh object of the class and writes again.
void CheckRoundTrip(const SavedClassRow& saved)
{
    SCOPED_TRACE(saved.name);
    std::unique_ptr<GameObject> source(saved.create());
    ASSERT_NE(source, nullptr);
    MarkBaseFields(*source);
    const std::string binary = BinaryRecordOf(*source);
    const std::string text = TextRecordOf(*source);
    ASSERT_FALSE(binary.empty());
    ASSERT_FALSE(text.empty());

    std::unique_ptr<GameObject> fromBinary(saved.create());
    std::istringstream binaryIn(binary);
    ASSERT_TRUE(fromBinary->ReadBinary(binaryIn));
    EXPECT_EQ(binaryIn.peek(), std::char_traits<char>::eof()) << "binary bytes left unread";
    EXPECT_EQ(BinaryRecordOf(*fromBinary), binary);

    std::unique_ptr<GameObject> fromText(saved.create());
    std::istringstream textIn(text);
    ASSERT_TRUE(fromText->ReadText(textIn));
    EXPECT_TRUE(OnlyWhiteSpaceLeft(textIn)) << "text fields left unread";
    EXPECT_EQ(TextRecordOf(*fromText), text);

    // The binary path carries every value the text path does (text, six digits, is not exact
    // the other way).
    EXPECT_EQ(TextRecordOf(*fromBinary), text);
}

// A record one byte, or one text field, short is refused.
void CheckCutRecord(const SavedClassRow& saved)
{
    SCOPED_TRACE(saved.name);
    std::unique_ptr<GameObject> source(saved.create());
    ASSERT_NE(source, nullptr);
    MarkBaseFields(*source);
    const std::string binary = BinaryRecordOf(*source);
    std::istringstream binaryIn(binary.substr(0, binary.size() - 1));
    std::unique_ptr<GameObject> fromBinary(saved.create());
    EXPECT_FALSE(fromBinary->ReadBinary(binaryIn));

    std::string text = TextRecordOf(*source);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    const size_t lastBreak = text.find_last_of('\n');
    ASSERT_NE(lastBreak, std::string::npos);
    std::istringstream textIn(text.substr(0, lastBreak + 1));
    std::unique_ptr<GameObject> fromText(saved.create());
    EXPECT_FALSE(fromText->ReadText(textIn));
}

class RecordFieldsTest : public ::testing::Test {
protected:
    ObjectWorld mWorld;
};

} // namespace

TEST_F(RecordFieldsTest, EverySavedClassReadsBackAllItWritesInBinaryAndText)
{
    for (const SavedClassRow& saved : EverySavedClass())
        CheckRoundTrip(saved);
}

TEST_F(RecordFieldsTest, ACutRecordOfEverySavedClassIsRefused)
{
    for (const SavedClassRow& saved : EverySavedClass())
        CheckCutRecord(saved);
}
