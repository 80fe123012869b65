/*
 * Checks the table a session keeps of each force's platoons, their members and vehicle counts. The
 * fixture builds two small forces; RecordForceStructure then fills the rows and initial counts,
 * and RecordForceStatus later brings the live counts up to date, from which the losses follow. The
 * last test writes the table to a stream and reads it back, whole and cut short.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "session/ForceStructureRecord.h"
#include "tests/session/SessionWorld.h"
#include "vehicles/RotaryWing.h"
#include "vehicles/Tracked.h"

namespace {

class ForceStructureRecordTest : public SessionWorld {
protected:
    // A vehicle of the owner in a member slot of the platoon.
    void AddVehicle(Unit* platoon, int slot, GameObject* vehicle, const char* name)
    {
        vehicle->mId = Objects().NextObjectId(false);
        vehicle->mOwner = platoon->mOwner;
        vehicle->mGameName = name;
        vehicle->Register();
        platoon->mVehicles[size_t(slot)] = vehicle->mId;
    }

    // Force 1 (team 1) with three platoons, the first holding a tank in slot 0 and a helicopter in
    // slot 3; force 2 (team 2) with one empty platoon and one tank outside any platoon.
    void BuildForces()
    {
        AddForce(1, 1, 1);
        AddForce(2, 2, 2);
        Unit* first = AddPlatoon(1, 0);
        first->mCommanderIndex = 7;
        AddVehicle(first, 0, new Tracked, "Abrams");
        AddVehicle(first, 3, new RotaryWing, "Apache");
        AddPlatoon(1, 0)->mCommanderIndex = 3;
        AddPlatoon(1, 0);
        AddPlatoon(2, 0);
        // This tank stands in no platoon slot, so it shows that the initial count takes in loose
        // vehicles too: 1 for force 2, although its one platoon is empty.
        auto* loose = new Tracked;
        loose->mId = Objects().NextObjectId(false);
        loose->mOwner = 2;
        loose->Register();
    }
};

TEST_F(ForceStructureRecordTest, RowsDescribeThePlatoonListAndTheFilledSlotsOnly)
{
    BuildForces();
    Rules().RecordForceStructure();
    const ForceStructureRecord& record = *Rules().GetForceStructureRecord();
    const ForceStructureRecord::Block& block = record.GetBlock(1);
    EXPECT_EQ(record.GetCell(1, 0), 7);
    EXPECT_EQ(record.GetCell(1, 1), 3);
    EXPECT_EQ(block.mRows[0].mPlatoonId, Rules().GetForce(1)->GetUnitAt(0));
    // A Tracked gives category 1 and a RotaryWing 4, while -1 marks an empty slot.
    const int32_t categories[] = {1, -1, -1, 4, -1};
    const char* names[] = {"Abrams", "", "", "Apache", ""};
    for (int member = 0; member < ForceStructureRecord::kMembers; ++member) {
        // Starts as x so that an empty slot has to overwrite it with an empty text.
        String name("x");
        ASSERT_TRUE(record.GetText(name, 1, 0, member));
        EXPECT_EQ(name, names[member]) << member;
        EXPECT_EQ(record.GetCategory(1, 0, member), categories[member]) << member;
    }
    for (int row = 3; row < ForceStructureRecord::kRows; ++row) {
        EXPECT_EQ(block.mRows[size_t(row)].mPlatoonId, 0u);
        EXPECT_EQ(block.mRows[size_t(row)].mCategories[0], -1);
    }
    EXPECT_EQ(block.mInitialVehicles, 2);
    EXPECT_EQ(record.GetBlock(2).mInitialVehicles, 1);
    EXPECT_EQ(record.GetBlock(3).mInitialVehicles, 0);
    EXPECT_EQ(record.FirstOccupiedRow(1), 0);
    EXPECT_EQ(record.FirstOccupiedRow(2), 0);
    // One index at a time is out of range: the force, then the row, then the member. GetText
    // returns false and leaves the caller's text as it was.
    String untouched("kept");
    EXPECT_FALSE(record.GetText(untouched, 5, 0, 0));
    EXPECT_FALSE(record.GetText(untouched, 1, 16, 0));
    EXPECT_FALSE(record.GetText(untouched, 1, 0, 5));
    EXPECT_EQ(untouched, "kept");
    EXPECT_EQ(record.GetCell(-1, 0), 0);
}

TEST_F(ForceStructureRecordTest, LossesCountEnemiesButNeverTeamFour)
{
    BuildForces();
    AddForce(3, 2, 4);
    Rules().RecordForceStructure();
    ForceStructureRecord& record = *Rules().GetForceStructureRecord();
    // A large count makes a slip visible: if force 3 were taken for an enemy, EnemyInitial(1)
    // would be 1 + 9 = 10.
    record.GetBlock(3).mInitialVehicles = 9;
    // Force 1 loses its helicopter.
    Objects().FindObject(Rules().GetForce(1)->GetPlatoonAt(0)->mVehicles[3])->mActive = false;
    // Losses are the initial count less the live one, here 2 - 1 = 1, so the status must be
    // recorded anew after a vehicle drops out.
    Rules().RecordForceStatus();
    EXPECT_EQ(record.GetBlock(1).mLiveVehicles, 1);
    EXPECT_EQ(record.ForceLosses(Rules().GetForce(1)), 1);
    EXPECT_EQ(record.ForceInitial(Rules().GetForce(1)), 2);
    EXPECT_EQ(record.EnemyInitial(2), 2);
    EXPECT_EQ(record.EnemyLosses(2), 1);
    EXPECT_EQ(record.EnemyInitial(1), 1); // force 2 only: force 3 plays on team 4
    EXPECT_EQ(record.EnemyLosses(1), 1);
    EXPECT_EQ(record.ForceLosses(nullptr), 0);
}

TEST_F(ForceStructureRecordTest, TheBinaryFormComesBackEqualOrNotAtAll)
{
    BuildForces();
    Rules().RecordForceStructure();
    const ForceStructureRecord& record = *Rules().GetForceStructureRecord();
    std::stringstream bytes;
    ASSERT_TRUE(record.WriteBinary(bytes));
    ForceStructureRecord copy;
    ASSERT_TRUE(copy.ReadBinary(bytes));
    EXPECT_TRUE(copy == record);
    String name;
    copy.GetText(name, 1, 0, 3);
    EXPECT_EQ(name, "Apache");

    const std::string saved = bytes.str();
    ForceStructureRecord empty;
    // One object serves all four cuts, so anything a failed read left behind would show in the
    // comparison with a fresh record.
    for (size_t cut : {size_t(0), size_t(7), saved.size() / 2, saved.size() - 1}) {
        std::stringstream shorter(saved.substr(0, cut));
        EXPECT_FALSE(empty.ReadBinary(shorter)) << cut;
        EXPECT_TRUE(empty == ForceStructureRecord()) << cut;
    }
}

} // namespace
