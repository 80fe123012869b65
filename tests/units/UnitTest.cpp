// The platoon: members, formation places, sight, the orders it may be given, and its contacts.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "PlatoonWorld.h"
#include "tests/support/GroundShape.h"
#include "tools/QuadrantFileWriter.h"

namespace {

// Checks the rules a platoon applies when vehicles join, leave or change slots, when it places and
// sees things, and when it is given orders and contact reports. Members sit in five slots, and
// each contact keeps a mask with one bit per slot, so a change of slots must change the masks too.
// Many tests walk a table and make new platoons for each row in the same world, where the objects
// of earlier rows stay. Effects are read from the platoon's own fields, from the messages counted
// by the router and from the log.
class UnitTest : public PlatoonWorld {};

TEST_F(UnitTest, MembersJoinLeaveAndSwap)
{
    struct Case {
        const char* name;
        // Runs on a platoon whose five slots are already filled. The vehicles come in slot order,
        // so v[2] starts in slot 2.
        std::function<void(UnitTest&, WatchedUnit&, std::vector<Actor*>&)> act;
        bool result;
        uint32_t count;
    };
    const Case cases[] = {
        {"a sixth vehicle is refused",
         [](UnitTest& t, WatchedUnit& p, std::vector<Actor*>&) {
             // All five members are intact, so there is no slot to take over.
             EXPECT_FALSE(p.AddVehicle(t.Vehicle(Vector3(9, 9, 0))->mId));
         },
         false, 5},
        {"a destroyed slot is reused without raising the count",
         [](UnitTest& t, WatchedUnit& p, std::vector<Actor*>& v) {
             // A destroyed member still holds its slot and still counts, so the newcomer takes
             // slot 2 and the count stays at 5.
             v[2]->mDamageState = PhysicalObject::kDestroyed;
             Actor* fresh = t.Vehicle(Vector3(9, 9, 0));
             EXPECT_TRUE(p.AddVehicle(fresh->mId));
             EXPECT_EQ(p.FindVehicleSlot(fresh->mId), 2);
         },
         true, 5},
        {"a member is refused again",
         [](UnitTest&, WatchedUnit& p, std::vector<Actor*>& v) {
             // A slot is freed first, so the refusal below comes from v[0] being a member already
             // and not from lack of room.
             EXPECT_TRUE(p.RemoveVehicle(v[4]->mId));
             EXPECT_FALSE(p.AddVehicle(v[0]->mId));
         },
         false, 4},
        {"a helicopter cannot join tanks",
         [](UnitTest& t, WatchedUnit& p, std::vector<Actor*>& v) {
             // Again room is made first, which leaves the mix of helicopter and tanks as the
             // reason for the refusal.
             EXPECT_TRUE(p.RemoveVehicle(v[4]->mId));
             EXPECT_FALSE(p.AddVehicle(t.Vehicle<RotaryWing>(Vector3(9, 9, 0))->mId));
         },
         false, 4},
        {"anything joins a wiped-out platoon, which moves to it",
         [](UnitTest& t, WatchedUnit& p, std::vector<Actor*>& v) {
             // With no member left alive, the rule against mixing kinds no longer applies.
             for (Actor* vehicle : v)
                 vehicle->mDamageState = PhysicalObject::kDestroyed;
             Actor* helicopter = t.Vehicle<RotaryWing>(Vector3(3000, 2000, 0));
             EXPECT_TRUE(p.AddVehicle(helicopter->mId));
             // The platoon jumps to the newcomer, which takes slot 0 as if the platoon had been
             // empty, and the count drops from 5 to 1.
             EXPECT_EQ(p.mPosition, Vector3(3000, 2000, 0));
             EXPECT_EQ(p.FindVehicleSlot(helicopter->mId), 0);
             EXPECT_EQ(p.CountVehicles(), 1);
         },
         true, 1},
        {"a removal empties the slot",
         [](UnitTest&, WatchedUnit& p, std::vector<Actor*>& v) {
             EXPECT_TRUE(p.RemoveVehicle(v[1]->mId));
             // The second removal fails, because the id no longer belongs to a member.
             EXPECT_FALSE(p.RemoveVehicle(v[1]->mId));
             EXPECT_EQ(p.GetVehicle(1), nullptr);
         },
         false, 4},
        {"slots swap inside 0-4 only",
         [](UnitTest&, WatchedUnit& p, std::vector<Actor*>& v) {
             EXPECT_TRUE(p.SwapVehicleSlots(0, 3));
             EXPECT_EQ(p.FindVehicleSlot(v[0]->mId), 3);
             // Slot 5 is one past the last and -1 one before the first. Both swaps are refused, so
             // the count is unchanged.
             EXPECT_FALSE(p.SwapVehicleSlots(0, 5));
             EXPECT_FALSE(p.SwapVehicleSlots(-1, 2));
         },
         true, 5},
    };
    for (const Case& c : cases) {
        WatchedUnit* platoon = Platoon();
        std::vector<Actor*> vehicles;
        for (int i = 0; i < 5; ++i) {
            vehicles.push_back(Vehicle(Vector3(1000 + 10.0f * float(i), 1000, 0)));
            ASSERT_TRUE(platoon->AddVehicle(vehicles.back()->mId)) << c.name;
            // Joining also writes the platoon's id into the vehicle, so the link holds from both
            // sides.
            EXPECT_EQ(vehicles.back()->mUnitId, platoon->mId);
        }
        c.act(*this, *platoon, vehicles);
        EXPECT_EQ(platoon->GetVehicleCount(), c.count) << c.name;
    }
    // A tank cannot join helicopters.
    WatchedUnit* air = Platoon();
    ASSERT_TRUE(air->AddVehicle(Vehicle<RotaryWing>(Vector3(5, 5, 0))->mId));
    EXPECT_FALSE(air->AddVehicle(Vehicle(Vector3(6, 6, 0))->mId));
    // The platoon has free slots, so this refusal is due to the id alone, which stands for no
    // object.
    EXPECT_FALSE(air->AddVehicle(kNoObjectId));
}

TEST_F(UnitTest, ContactBitsFollowTheirSlots)
{
    WatchedUnit* platoon = PlatoonOf(5);
    // The masks read as slot 1 alone, slots 0 to 2 with the outside mark 0x8000, and slot 3 with
    // that mark.
    platoon->mContacts = {{100, 0x0002}, {101, 0x8007}, {102, 0x8008}};
    // Bits 3 and 1 change places: 0x0002 becomes 0x0008 and 0x8008 becomes 0x8002. The outside
    // mark belongs to no slot and stays.
    Controller(*platoon).SwapContactBits(3, 1);
    EXPECT_EQ(platoon->mContacts[100], 0x0008);
    EXPECT_EQ(platoon->mContacts[102], 0x8002);
    Controller(*platoon).SwapContactBits(1, 3);
    EXPECT_EQ(platoon->mContacts[100], 0x0002);
    // Contact 101 is back at 0x8007 after the second swap, so clearing bit 2 leaves 0x8003.
    Controller(*platoon).ClearContactBit(2);
    EXPECT_EQ(platoon->mContacts[101], 0x8003);
    // Leaving members take their bits along.
    EXPECT_TRUE(platoon->SwapVehicleSlots(0, 1));
    // Slots 0 and 1 both see this contact, so swapping them changes nothing in its mask.
    EXPECT_EQ(platoon->mContacts[101], 0x8003);
    // Slot 1 is emptied and its bit goes with it: 0x8003 becomes 0x8001.
    EXPECT_TRUE(platoon->RemoveVehicle(platoon->mVehicles[1]));
    EXPECT_EQ(platoon->mContacts[101], 0x8001);
}

TEST_F(UnitTest, FormationPlaces)
{
    // Both the cosine and the sine of 45 degrees, so a single value serves as the two heading
    // arguments.
    const float q = 0.70710678f;
    // Offsets are along and across the heading. One rank is 37.5 (three quarters of 50) in
    // formation 3, so slot 3, in rank 2, stands at -75 and 75. In the column of formation 2 a
    // helicopter's step is 105, twice the 52.5 of a tank. Formation 9 lies outside the table and
    // gives the places of formation 3.
    struct Case {
        int32_t formation;
        int slot;
        bool helicopter;
        float dx, dy; // before the heading turn
    };
    // Slot s: rank (s + 1) / 2 on side s mod 2 (column: 2s), three quarters of the table's offset.
    const Case cases[] = {
        {3, 0, false, 0, 0},           {3, 1, false, -37.5f, 37.5f}, {3, 2, false, -37.5f, -37.5f},
        {3, 3, false, -75, 75},        {4, 4, false, 75, -75},       {1, 1, false, 0, 37.5f},
        {2, 1, false, -52.5f, 0},      {2, 2, false, -105, 0},       {2, 1, true, -105, 0},
        {0, 1, false, -37.5f, 37.5f}, // formation 0 stands as formation 3
        {9, 2, false, -37.5f, -37.5f},
    };
    for (const Case& c : cases) {
        WatchedUnit* platoon = Platoon(0, Vector3(1000, 1000, 0));
        for (int i = 0; i <= c.slot; ++i) {
            Actor* vehicle = c.helicopter ? static_cast<Actor*>(Vehicle<RotaryWing>(Vector3(1000, 1000, 0)))
                                          : static_cast<Actor*>(Vehicle(Vector3(1000, 1000, 0)));
            // The slots are filled directly, without AddVehicle, up to the one asked for, so the
            // platoon has members of the right kind there.
            platoon->mVehicles[size_t(i)] = vehicle->mId;
        }
        Vector2 place;
        platoon->GetFormationPosition(c.slot, q, q, c.formation, place);
        // This is the usual turn, x = dx * cos - dy * sin and y = dx * sin + dy * cos, with both
        // equal to q. Formation 3, slot 1: x = 1000 - 75 * 0.7071 = 946.97, and y stays 1000.
        EXPECT_NEAR(place.x, 1000 + (c.dx - c.dy) * q, 1e-3f) << c.formation << " " << c.slot;
        EXPECT_NEAR(place.y, 1000 + (c.dy + c.dx) * q, 1e-3f) << c.formation << " " << c.slot;
        EXPECT_TRUE(std::isfinite(place.x));
    }
}

TEST_F(UnitTest, FormationMessagesKeepZeroToFour)
{
    WatchedUnit* platoon = PlatoonOf(2);
    // Zero is a formation of its own and must be accepted, not taken for a missing argument.
    platoon->SetProperty(PlatoonSymbol::kFormation, MessageArg(uint32_t(0)), MessageArg());
    EXPECT_EQ(platoon->mFormation, 0);
    // This and the next message lie past either end of the range. Both leave the formation at 0
    // and are logged.
    platoon->SetProperty(PlatoonSymbol::kFormation, MessageArg(int32_t(7)), MessageArg());
    platoon->SetProperty(PlatoonSymbol::kFormation, MessageArg(int32_t(-1)), MessageArg());
    EXPECT_EQ(platoon->mFormation, 0);
    EXPECT_TRUE(mLog.Contains("no formation 0-4"));
}

TEST_F(UnitTest, SightRangeAndItsLongRangeMembers)
{
    struct Case {
        bool radar;
        bool jamming;
        float distance;
        bool seen;
    };
    // Each limit is tried just inside and exactly on it, and the limit itself no longer counts as
    // seen: 880 without radar, 1500 with it. The last row shows that a jamming radar vehicle loses
    // the longer range, since 1000 would lie well within 1500.
    const Case cases[] = {
        {false, false, 879.9f, true},  {false, false, 880.0f, false}, {true, false, 1499.9f, true},
        {true, false, 1500.0f, false}, {true, true, 1000.0f, false},
    };
    for (const Case& c : cases) {
        WatchedUnit* platoon = Platoon(0, Vector3(0, 0, 0));
        Actor* vehicle = Vehicle(Vector3(0, 0, 0));
        vehicle->mEquipment = c.radar ? Actor::kEquipRadar : 0;
        // The row's jamming state is set through this flag on the vehicle.
        vehicle->mListed = c.jamming;
        platoon->mVehicles[0] = vehicle->mId;
        platoon->mPosition = Vector3(0, 0, 0);
        // The point is 500 up. With height counted, 879.9 along the ground would be about 1012
        // away and out of sight, so the first row also shows that only the ground distance
        // matters.
        EXPECT_EQ(platoon->IsWithinSightRange(Vector3(c.distance, 0, 500)), c.seen) << c.distance;
    }
}

TEST_F(UnitTest, WhichOrdersMayBeIssued)
{
    // Ground and sky alike: the square 0..1900 with the hole 1400..1600.
    quadrantwriter::Options options;
    // The second square lies inside the first and becomes its hole. Compute must succeed for both
    // areas before they are written to the file.
    for (ContainmentInfo* area : {&options.land, &options.air}) {
        area->AddPolygon(quadrantwriter::Square(0, 0, 1900, 1900));
        area->AddPolygon(quadrantwriter::Square(1400, 1400, 1600, 1600));
        ASSERT_TRUE(area->Compute());
    }
    // Terrain is read by game path, from the folder the game runs in.
    std::filesystem::create_directories(mFolder / "terrain");
    ASSERT_TRUE(quadrantwriter::WriteFile((mFolder / "terrain" / "area.tgf").string(), quadrantwriter::Write(options)));
    // Changes the working folder for this test only. The destructor restores it even if an ASSERT
    // returns early, so later tests do not run in the wrong folder.
    struct InFolder {
        explicit InFolder(const std::filesystem::path& folder) { std::filesystem::current_path(folder); }
        ~InFolder() { std::filesystem::current_path(old); }
        // The initializer runs before the constructor's body, so this holds the folder from before
        // the change.
        std::filesystem::path old = std::filesystem::current_path();
    } inFolder(mFolder);
    // The flat ground with one bridge over the square 2000-2100.
    auto terrain = std::make_unique<TerrainEngine>();
    // The path is relative and resolves only because the working folder was changed just above.
    ASSERT_TRUE(terrain->Load(".\\terrain\\area.tgf", {}, 0, 0));
    Bridge* bridge = Plain<Bridge>(Vector3(2050, 2050, 0));
    SpanOver(*bridge, Vector2(2000, 2000), Vector2(2100, 2100));
    // The bridge is added while the test still owns the terrain; the pointer is moved into the
    // battle next.
    terrain->AddBridge(bridge);
    gTestGame.mBattle.mTerrain = std::move(terrain);
    WatchedUnit* tanks = PlatoonOf(1);
    WatchedUnit* highAir = Platoon();
    EXPECT_TRUE(highAir->AddVehicle(Vehicle<RotaryWing>(Vector3(1000, 1000, 0))->mId));
    // The two air platoons differ only in this flag, which decides whether the hole stops them.
    highAir->mHeightHigh = true;
    WatchedUnit* lowAir = Platoon();
    EXPECT_TRUE(lowAir->AddVehicle(Vehicle<RotaryWing>(Vector3(1000, 1000, 0))->mId));
    WatchedUnit* engineers = PlatoonOf(1);
    // Equipment on its one vehicle is what sets this platoon apart from the tanks in the mine
    // orders.
    static_cast<Actor*>(engineers->GetVehicle(0))->mEquipment = Actor::kEquipEngineer;
    Minefield* mines = Plain<Minefield>(Vector3(500, 500, 0));
    // Looked up by place, and the last check of the test runs only if the minefield is found here.
    const bool mined = Objects().FindMinefieldAt(Vector3(500, 500, 0)) != nullptr;
    struct Case {
        WatchedUnit* platoon;
        int32_t symbol;
        bool hasPoint;
        Vector3 point;
        bool result;
    };
    // The outer square ends at 1900, so 2050 is reached only over the bridge and 3050 lies outside
    // for tanks and high fliers alike. Mine orders take a point outside the area from engineers,
    // but not without a point. The rows from kMoveToObject on are refused even with one.
    const Case cases[] = {
        {tanks, PlatoonSymbol::kMove, true, Vector3(2050, 2050, 0), true},    // off the area, on the bridge
        {tanks, PlatoonSymbol::kMove, true, Vector3(500, 500, 0), true},      // in the area
        {tanks, PlatoonSymbol::kPatrol, true, Vector3(1500, 1500, 0), false}, // in its hole
        {lowAir, PlatoonSymbol::kMove, true, Vector3(1500, 1500, 0), false},
        {highAir, PlatoonSymbol::kRally, true, Vector3(1500, 1500, 0), true}, // flying high over the hole
        {highAir, PlatoonSymbol::kMove, true, Vector3(3050, 2050, 0), false},
        {tanks, PlatoonSymbol::kRally, true, Vector3(3050, 2050, 0), false},
        {tanks, PlatoonSymbol::kPatrol, false, Vector3(2050, 2050, 0), false},
        {engineers, PlatoonSymbol::kLayMines, true, Vector3(3000, 3000, 0), true},
        {tanks, PlatoonSymbol::kLayMines, true, Vector3(3000, 3000, 0), false},
        // Laying and clearing share one rule: lay where no minefield lies, clear where one does.
        {engineers, PlatoonSymbol::kClearMines, true, Vector3(3000, 3000, 0), true},
        {tanks, PlatoonSymbol::kClearMines, true, Vector3(3000, 3000, 0), false},
        {engineers, PlatoonSymbol::kLayMines, false, Vector3(), false},
        {tanks, PlatoonSymbol::kArtillery, false, Vector3(), false},
        {tanks, ForceSymbol::kRequestStrike, false, Vector3(), false},
        {tanks, PlatoonSymbol::kStopJamming, false, Vector3(), true},
        {tanks, PlatoonSymbol::kHeight, false, Vector3(), true},
        {tanks, PlatoonSymbol::kMoveToObject, true, Vector3(1, 1, 0), false},
        {tanks, PlatoonSymbol::kRoam, true, Vector3(1, 1, 0), false},
        {tanks, PlatoonSymbol::kFollow, true, Vector3(1, 1, 0), false},
        {tanks, PlatoonSymbol::kRoutePatrol, true, Vector3(1, 1, 0), false},
        {tanks, PlatoonSymbol::kBehaviour, true, Vector3(1, 1, 0), false},
        {tanks, 71, true, Vector3(1, 1, 0), false}, // no order
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.platoon->CanIssueOrder(c.symbol, c.hasPoint, c.point, false, nullptr), c.result)
            << c.symbol << " " << c.point.x
            << (c.platoon == tanks       ? " tanks"
                : c.platoon == engineers ? " engineers"
                                         : " air");
    if (mined) {
        // The minefield's own position, where clearing has something to clear.
        EXPECT_TRUE(engineers->CanIssueOrder(PlatoonSymbol::kClearMines, true, mines->mPosition, false, nullptr));
    }
}

TEST_F(UnitTest, AContactStaysUntilEveryMemberHasLostIt)
{
    WatchedUnit* platoon = PlatoonOf(3);
    // The two spotters sit in slots 0 and 2, so together they give the mask 0x0001 | 0x0004 =
    // 0x0005.
    const ObjectId a = platoon->mVehicles[0];
    const ObjectId b = platoon->mVehicles[2];
    const ObjectId enemy = Vehicle(Vector3(1500, 1000, 0), 1)->mId;
    platoon->SetProperty(PlatoonSymbol::kContactGained, Id(enemy), Id(a));
    platoon->SetProperty(PlatoonSymbol::kContactGained, Id(enemy), Id(b));
    EXPECT_EQ(platoon->mContacts[enemy], 0x0005);
    EXPECT_EQ(mRouter->Count(ForceSymbol::kContactGained), 1); // the team hears of it once
    // Clears bit 0 and leaves 0x0004, so the contact stays and the team is not told of a loss.
    platoon->SetProperty(PlatoonSymbol::kContactLost, Id(enemy), Id(a));
    // Asked with count, because operator[] on a map would add the entry that is being looked for.
    EXPECT_EQ(platoon->mContacts.count(enemy), 1u);
    EXPECT_EQ(mRouter->Count(ForceSymbol::kContactLost), 0);
    platoon->SetProperty(PlatoonSymbol::kContactLost, Id(enemy), Id(b));
    EXPECT_EQ(platoon->mContacts.count(enemy), 0u);
    EXPECT_EQ(mRouter->Count(ForceSymbol::kContactLost), 1);

    // A contact seen only from outside goes at the next loss report, whoever it names.
    platoon->SetProperty(PlatoonSymbol::kContactGained, Id(enemy), Id(kNoObjectId));
    EXPECT_EQ(platoon->mContacts[enemy], 0x8000);
    // The named member had no bit set. The report still ends the contact, since no member's bit
    // holds it.
    platoon->SetProperty(PlatoonSymbol::kContactLost, Id(enemy), Id(b));
    EXPECT_EQ(platoon->mContacts.count(enemy), 0u);
    // A spotter that is no member adds no bit and removes nothing.
    platoon->SetProperty(PlatoonSymbol::kContactGained, Id(enemy), Id(a));
    // The enemy itself is named as the spotter. It fills no slot, so no bit is cleared and the
    // contact stays at 0x0001.
    platoon->SetProperty(PlatoonSymbol::kContactLost, Id(enemy), Id(enemy));
    EXPECT_EQ(platoon->mContacts[enemy], 0x0001);
    // An id that names no object is not kept, nor told to the team.
    const int told = mRouter->Count(ForceSymbol::kContactGained);
    platoon->SetProperty(PlatoonSymbol::kContactGained, Id(0x7000), Id(a));
    EXPECT_EQ(platoon->mContacts.count(0x7000), 0u);
    EXPECT_EQ(mRouter->Count(ForceSymbol::kContactGained), told);
}

TEST_F(UnitTest, AVehicleTransfersInEitherArgumentOrder)
{
    struct Case {
        const char* what;
        bool platoonFirst; // the platoon panel's order: receiving platoon, then vehicle
        int32_t otherOwner;
        bool sameVehicle; // the vehicle named is the platoon's own
        int handled;
    };
    const Case cases[] = {
        {"vehicle, then platoon", false, 0, true, 1},
        {"platoon, then vehicle", true, 0, true, 1},
        {"another owner's platoon", true, 1, true, 0},
        {"a vehicle of another platoon", true, 0, false, 0},
    };
    // The giving platoon receives the message in each row. Only the order of the arguments, the
    // owner of the other platoon and the vehicle vary.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WatchedUnit* from = PlatoonOf(2);
        WatchedUnit* to = PlatoonOf(1, c.otherOwner);
        const ObjectId vehicle = c.sameVehicle ? from->GetVehicle(1)->mId : to->GetVehicle(0)->mId;
        // Both ids travel as plain unsigned numbers, so the platoon must tell from what they name
        // which is the vehicle and which the platoon.
        const MessageArg platoonArg{uint32_t(to->mId)};
        const MessageArg vehicleArg{uint32_t(vehicle)};
        const int handled = c.platoonFirst ? from->SetProperty(PlatoonSymbol::kTransferVehicle, platoonArg, vehicleArg)
                                           : from->SetProperty(PlatoonSymbol::kTransferVehicle, vehicleArg, platoonArg);
        EXPECT_EQ(handled, c.handled);
        // The vehicle is absent from the giving platoon after a transfer, and also in the last
        // row, where it never belonged to it. With another owner the transfer is refused and it
        // stays.
        EXPECT_EQ(from->FindVehicleSlot(vehicle) < 0, c.handled == 1 || !c.sameVehicle);
        // The mirror of the check above: the receiving platoon holds the vehicle after a transfer,
        // or because it was its own from the start.
        EXPECT_EQ(to->FindVehicleSlot(vehicle) >= 0, c.handled == 1 || !c.sameVehicle);
    }
}

TEST_F(UnitTest, CommandersOutsideTheProfilesAreIgnored)
{
    WatchedUnit* platoon = Platoon();
    // 21 is the highest index accepted here; 22, the next one, is refused below.
    platoon->SetProperty(PlatoonSymbol::kCommander, MessageArg(uint32_t(21)), MessageArg());
    EXPECT_EQ(platoon->mCommanderIndex, 21);
    for (int32_t bad : {22, -1, 1000}) {
        // The script's message obeys the same limits as the plain one, and a refused value leaves
        // 21 in place.
        platoon->SetProperty(PlatoonSymbol::kScriptCommander, MessageArg(bad), MessageArg());
        EXPECT_EQ(platoon->mCommanderIndex, 21) << bad;
    }
    EXPECT_TRUE(mLog.Contains("commander 22"));
}

TEST_F(UnitTest, PendingTemplatesAndSetUps)
{
    WatchedUnit* platoon = Platoon();
    // Six names are sent but only five are kept, one for each slot of a platoon.
    for (int i = 0; i < 6; ++i)
        platoon->SetProperty(PlatoonSymbol::kAddPending, MessageArg(),
                             MessageArg(String(("T" + std::to_string(i)).c_str())));
    EXPECT_EQ(platoon->mPendingTemplates.size(), 5u);
    // A name that is not pending removes nothing, so of the two removals only T2 counts: 5 - 1 =
    // 4.
    platoon->SetProperty(PlatoonSymbol::kRemovePending, MessageArg(), MessageArg(String("nothing")));
    platoon->SetProperty(PlatoonSymbol::kRemovePending, MessageArg(), MessageArg(String("T2")));
    EXPECT_EQ(platoon->mPendingTemplates.size(), 4u);
    platoon->mHeading = 1.0f;
    // Switches to the other set-up, which has not been filled yet: no pending names and a position
    // of zero.
    platoon->SetProperty(PlatoonSymbol::kSwapSetup, MessageArg(int32_t(0)), MessageArg());
    EXPECT_TRUE(platoon->mPendingTemplates.empty());
    EXPECT_EQ(platoon->mPosition, Vector3());
    // Switching back restores what the first set-up held, names, position and heading together, so
    // nothing was lost in between.
    platoon->SetProperty(PlatoonSymbol::kSwapSetup, MessageArg(int32_t(1)), MessageArg());
    EXPECT_EQ(platoon->mPendingTemplates.size(), 4u);
    EXPECT_EQ(platoon->mPosition, Vector3(1000, 1000, 0));
    EXPECT_FLOAT_EQ(platoon->mHeading, 1.0f);
}

} // namespace
