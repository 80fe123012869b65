// Targets and the platoon's target list: order of addition, least-used picks and records.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "../objects/CapturedLog.h"
#include "objects/Target.h"
#include "tests/support/SavedRecordChecks.h"

namespace {

// The user lists are filled with the same placeholder number, 1 for primary users and 2 for
// secondary, because the tests compare how many users a target has. The designated flag is what
// lets such a target into a list although it is never marked valid.
std::unique_ptr<Target> Designated(ObjectId id, int primaryUsers = 0, int secondaryUsers = 0)
{
    auto target = std::make_unique<Target>();
    target->mObjectId = id;
    target->mDesignated = true;
    target->mPrimaryUsers.assign(size_t(primaryUsers), 1);
    target->mSecondaryUsers.assign(size_t(secondaryUsers), 2);
    return target;
}

// Walks the list by index, so it shows the order of addition, while GetKeys gives the same ids in
// ascending order.
std::vector<ObjectId> Entries(const TargetList& list)
{
    std::vector<ObjectId> ids;
    for (int i = 0; i < list.GetCount(); ++i)
        ids.push_back(list.GetEntry(i)->mObjectId);
    return ids;
}

TEST(TargetListTest, EntriesKeepTheOrderOfTheirLastAddition)
{
    TargetList list;
    for (ObjectId id : {7u, 3u, 5u})
        EXPECT_TRUE(list.Add(Designated(id)));
    EXPECT_EQ(Entries(list), (std::vector<ObjectId>{7, 3, 5}));
    EXPECT_EQ(list.GetKeys(), (std::vector<ObjectId>{3, 5, 7}));
    // False here means the id was already held, not that the call did nothing: 3 moves from the
    // middle to the end, turning 7, 3, 5 into 7, 5, 3, and the count stays at three.
    EXPECT_FALSE(list.Add(Designated(3)));
    EXPECT_EQ(Entries(list), (std::vector<ObjectId>{7, 5, 3}));
    // With three entries the last index is 2, so 3 is just past the end; an index outside the list
    // yields null.
    EXPECT_EQ(list.GetEntry(3), nullptr);
    EXPECT_EQ(list.GetEntry(-1), nullptr);
    // An undesignated target that is not valid is refused.
    auto invalid = std::make_unique<Target>();
    invalid->mObjectId = 9;
    EXPECT_FALSE(list.Add(std::move(invalid)));
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_TRUE(list.Remove(5));
    EXPECT_FALSE(list.Remove(5));
    EXPECT_EQ(Entries(list), (std::vector<ObjectId>{7, 3}));
}

TEST(TargetListTest, TheLeastUsedTargetTiesToTheLowestId)
{
    TargetList list;
    list.Add(Designated(4, 2, 0));
    list.Add(Designated(9, 1, 0));
    list.Add(Designated(6, 1, 3));
    // The first pick counts primary users alone: 9 and 6 have one each against two for 4, and the
    // tie goes to 6 although 9 was added earlier and 6 has three secondary users. The overall pick
    // adds both kinds, so 6 has four users, 4 has two and 9 wins with one.
    EXPECT_EQ(list.FindLeastUsed()->mObjectId, 6u);
    EXPECT_EQ(list.FindLeastUsedOverall()->mObjectId, 9u);
    // One user in total ties with 9, and the lower id wins although it was added last.
    list.Add(Designated(2, 1, 0));
    EXPECT_EQ(list.FindLeastUsedOverall()->mObjectId, 2u);
    list.Clear();
    EXPECT_EQ(list.FindLeastUsed(), nullptr);
    EXPECT_EQ(list.GetCount(), 0);
}

std::string Write(const TargetList& list, bool binary)
{
    std::ostringstream out;
    binary ? list.WriteBinary(out) : list.WriteText(out);
    return out.str();
}

bool Read(TargetList& list, const std::string& bytes, bool binary)
{
    std::istringstream in(bytes);
    return binary ? list.ReadBinary(in) : list.ReadText(in);
}

TEST(TargetListTest, RecordsRoundTripAndRefuseWhatWouldHandOutNull)
{
    CapturedLog log;
    TargetList list;
    list.Add(Designated(7, 2, 1));
    auto position = std::make_unique<Target>();
    // Being valid is enough to enter the list without being designated. The id has its top bit set
    // and must come back unchanged in both forms for the Find below to succeed.
    position->mIsPosition = position->mValid = true;
    position->mPosition = Vector3(1, 2, 3);
    position->mObjectId = 0x80000005u;
    list.Add(std::move(position));
    for (bool binary : {true, false}) {
        const std::string bytes = Write(list, binary);
        TargetList copy;
        ASSERT_TRUE(Read(copy, bytes, binary)) << binary;
        EXPECT_EQ(Write(copy, binary), bytes);
        EXPECT_TRUE(copy.Find(0x80000005u)->mIsPosition);
        // Reading the same record again repeats keys the list holds.
        EXPECT_FALSE(Read(copy, bytes, binary));
        // A refused read leaves the earlier contents as they were, down to the byte.
        EXPECT_EQ(Write(copy, binary), bytes);
        // The text's last line end is all it can lose unseen.
        for (size_t cut = 0; cut + (binary ? 0 : 1) < bytes.size(); ++cut) {
            TargetList partial;
            EXPECT_FALSE(Read(partial, bytes.substr(0, cut), binary)) << cut;
            // Entries read before the cut must not stay behind.
            EXPECT_EQ(partial.GetCount(), 0) << cut;
        }
    }
    struct Case {
        const char* name;
        std::string text;
    };
    const std::string entry = "0\n<0, 0, 0>\n0\n0\n7\n0\n0\n0\n1\n\n";
    // A text record is a flag, the entry count, a key before each entry, then the order count and
    // the ids in order. Each case breaks one rule: for example, an order naming 8 when only 7 has
    // an entry would leave an index with no target behind it, and a count of 100000 users is
    // followed by a single one.
    const Case bad[] = {
        {"repeated key", "1\n2\n7\n" + entry + "7\n" + entry + "1\n7\n"},
        {"order id without entry", "1\n1\n7\n" + entry + "1\n8\n"},
        {"order id repeated", "1\n1\n7\n" + entry + "2\n7\n7\n"},
        {"entry count of 2^31", "1\n2147483648\n7\n" + entry},
        {"user count beyond the text", "1\n1\n7\n0\n<0, 0, 0>\n0\n0\n7\n0\n100000\n1\n"},
    };
    for (const Case& c : bad) {
        TargetList fresh;
        EXPECT_FALSE(Read(fresh, c.text, false)) << c.name;
        EXPECT_EQ(fresh.GetCount(), 0) << c.name;
    }
    TargetList good;
    // The same entry under matching counts is accepted, so the refusals above come from the broken
    // field and not from the entry's text.
    EXPECT_TRUE(Read(good, "1\n1\n7\n" + entry + "1\n7\n", false));
    ASSERT_NE(good.GetEntry(0), nullptr);
    std::string binaryCount = Write(list, true);
    // Byte 0 is the flag and bytes 1 to 4 hold the entry count, low byte first, so 00 00 00 80
    // makes 2^31, one more than a signed 32-bit count can hold.
    binaryCount[1] = 0;
    binaryCount[2] = 0;
    binaryCount[3] = 0;
    binaryCount[4] = char(0x80);
    TargetList huge;
    EXPECT_FALSE(Read(huge, binaryCount, true));
}

// A list of two targets read into an empty list: all of it or, cut short, nothing.
TEST(TargetListTest, ARecordIsTakenWholeOrNotAtAll)
{
    CapturedLog log;
    testsupport::CheckSavedRecord({"target list", [](bool filled) {
                                       auto list = std::make_unique<TargetList>();
                                       if (filled) {
                                           list->Add(Designated(7, 2, 1));
                                           list->Add(Designated(3, 0, 2));
                                           // The flag is set only by a record: an empty one clears it.
                                           std::istringstream unflagged("0 0 0");
                                           // The three numbers are the flag, an entry count of 0
                                           // and an order count of 0. Reading adds to what the
                                           // list holds, so the two targets stay and the flag
                                           // alone changes.
                                           EXPECT_TRUE(list->ReadText(unflagged));
                                       }
                                       return testsupport::Saved(std::move(list));
                                   }});
}

} // namespace
