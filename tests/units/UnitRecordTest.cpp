// The platoon's world-file record and set-up, and its save records with its controller, targets
// and orders.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "PlatoonWorld.h"
#include "common/renderer/Renderer.h"
#include "tools/WorldFileWriter.h"
#include "units/ArtilleryOrder.h"
#include "units/EngineeringOrders.h"
#include "units/MoveToLocationOrder.h"

namespace {

// Reads platoons from a world-file record and from the binary and text save records, and checks
// what comes back and which damaged records are refused. The save tests build a full platoon, keep
// its record as a string, swap in a new object manager and read the record into a platoon there.
// Records name vehicles by id, so the new world must make its objects in the same order for those
// ids to find them. Comparing the rewritten record with the first one covers whatever is written,
// beyond the fields checked by hand.
class UnitRecordTest : public PlatoonWorld {
protected:
    // Tracked templates of the names, the first with a script for its creation.
    void AddTemplates(std::initializer_list<const char*> names)
    {
        bool first = true;
        for (const char* name : names) {
            auto vehicle = std::make_unique<Tracked>();
            vehicle->mTemplateName = name;
            // Only the first template keeps a script entry, so making all the vehicles must queue
            // exactly one script task.
            if (first) {
                vehicle->ClearScriptEntries();
                vehicle->SetScriptEntry(3, 0);
            }
            first = false;
            // The object manager takes the template over, so it must be fully set up before this
            // call.
            Objects().AddTemplate(std::move(vehicle));
        }
    }

    // The string holds raw bytes, zeros included, so records can be cut, patched and compared by
    // length rather than as C strings.
    static std::string Binary(const GameObject& object)
    {
        std::ostringstream out;
        object.WriteBinary(out);
        return out.str();
    }
    static std::string Text(const GameObject& object)
    {
        std::ostringstream out;
        object.WriteText(out);
        return out.str();
    }
};

TEST_F(UnitRecordTest, AWorldFilePlatoonStandsUpInFormation)
{
    AddTemplates({"T1", "T2", "T3", "T4"});
    WorldRecord record;
    record.mId = 0x80000100u;
    record.mPosition = Vector3(1000, 1000, 0);
    record.mHeadingDegrees = 45.0f;
    record.mMembers[0] = "T1";
    record.mMembers[1] = "T2";
    // No template has this name. The load drops it, so five names leave four pending templates.
    record.mMembers[2] = "Missing";
    record.mMembers[3] = "T3";
    record.mMembers[4] = "T4";
    record.mUnit = true;
    std::istringstream in(WorldFileWriter::Record(record));
    auto* platoon = new WatchedUnit;
    ASSERT_TRUE(platoon->LoadFromKAZ(in));
    EXPECT_EQ(platoon->mPendingTemplates.size(), 4u);
    // The test sets no formation on the record; 3 is what the load leaves, and the places below
    // are worked out with it.
    EXPECT_EQ(platoon->mFormation, 3);
    platoon->mOwner = 0;
    platoon->Register();
    // The platoon is already registered, so the new controller is active at once.
    platoon->SetProperty(PlatoonSymbol::kCreateController, MessageArg(), MessageArg());
    ASSERT_NE(platoon->GetController(), nullptr);
    EXPECT_TRUE(platoon->GetController()->IsActive());
    // A headless renderer counts the frames drawn while the vehicles are made.
    struct Frames {
        // A failed start only leaves the flag false; the assertion after the declaration reports
        // it, as a constructor cannot use ASSERT.
        explicit Frames(HWND window) { ready = gRenderer.Initialize(0, window) && gRenderer.Window(64, 64); }
        // As a destructor this also runs when an ASSERT returns early, so the renderer is put back
        // for later tests.
        ~Frames()
        {
            gRenderer.Release();
            // Release drops the resource managers that a renderer never started keeps (the kits
            // of the next tests load through them); starting it afresh makes them again.
            gRenderer.Initialize(0, nullptr);
        }
        bool ready = false;
    } frames(mWindow);
    ASSERT_TRUE(frames.ready);
    // The counter is global and need not start at zero, so only the difference is compared.
    const uint32_t firstFrame = gRenderer.mFrameNumber;
    EXPECT_EQ(platoon->SetProperty(PlatoonSymbol::kCreateVehicles, MessageArg(), MessageArg()), 1);
    EXPECT_EQ(gRenderer.mFrameNumber - firstFrame, 4u); // one for each vehicle, none for the missing name
    EXPECT_EQ(platoon->GetVehicleCount(), 4u);
    EXPECT_TRUE(platoon->mPendingTemplates.empty());
    EXPECT_EQ(platoon->Of(PlatoonSymbol::kAddVehicle).size(), 4u);
    // One task for four vehicles: only T1 was given a script entry.
    EXPECT_EQ(gTestGame.mBattle.mArbiter->GetScriptEngine().GetQueuedTaskCount(), 1u);
    const float c = std::cos(platoon->mHeading);
    const float s = std::sin(platoon->mHeading);
    // The vehicles fill slots 0 to 3 without a gap. T3, fourth in the record after the missing
    // name, stands in slot 2.
    for (int slot = 0; slot < 4; ++slot) {
        GameObject* vehicle = platoon->GetVehicle(slot);
        ASSERT_NE(vehicle, nullptr) << slot;
        EXPECT_LT(vehicle->mId, kFirstLocalObjectId); // made through the router
        Vector2 place;
        platoon->GetFormationPosition(slot, c, s, 3, place);
        EXPECT_NEAR(vehicle->mPosition.x, place.x, 1e-3f) << slot;
        EXPECT_NEAR(vehicle->mPosition.y, place.y, 1e-3f) << slot;
        EXPECT_NEAR(vehicle->mHeading, platoon->mHeading, 1e-5f);
        std::vector<int32_t> symbols;
        // Picks out the messages to this one vehicle in sending order, so the comparison below
        // checks their order as well as their number.
        for (const SentMessage& sent : mRouter->mSent)
            if (sent.mTarget.GetValueWord() == vehicle->mId)
                symbols.push_back(sent.mSymbol);
        // Placed, turned and headed, then joined to the platoon (20).
        EXPECT_EQ(symbols, (std::vector<int32_t>{ObjectSymbol::kPosition, ObjectSymbol::kOrientation,
                                                 VehicleSymbol::kDesiredHeading, ObjectSymbol::kUnitId}))
            << slot;
    }
    // A short name list fails.
    std::string cut = WorldFileWriter::Record(record);
    // Taking 40 characters off the end cuts into the names, the last part read, and the log must
    // name that step.
    std::istringstream shortIn(cut.substr(0, cut.size() - 40));
    Unit shortRecord;
    EXPECT_FALSE(shortRecord.LoadFromKAZ(shortIn));
    EXPECT_TRUE(mLog.Contains("Error reading template names for unit"));
    // Formations run from 0 to 4, so 5 is the first value past the end and the whole record is
    // refused.
    record.mFormation = 5;
    std::istringstream badFormation(WorldFileWriter::Record(record));
    EXPECT_FALSE(shortRecord.LoadFromKAZ(badFormation));
}

// A platoon with a controller, contacts, both kinds of target and every order class, made in
// the same id order in any world.
struct Fixture {
    // Borrowed pointers into the world that made them. Take what is needed from a Fixture before
    // the object manager is replaced.
    WatchedUnit* platoon = nullptr;
    std::vector<Actor*> vehicles;
};

class SavedPlatoon : public UnitRecordTest {
protected:
    // Both forms make the platoon first and then three vehicles, which gives them the same ids in
    // either world. The bare form stops there, without members, orders or the enemy.
    Fixture Build(bool full)
    {
        Fixture f;
        f.platoon = Platoon(0, Vector3(1000, 1000, 0), full);
        for (int i = 0; i < 3; ++i)
            f.vehicles.push_back(Vehicle(Vector3(1000 + 20.0f * float(i), 1000, 0)));
        if (!full)
            return f;
        for (Actor* vehicle : f.vehicles)
            EXPECT_TRUE(f.platoon->AddVehicle(vehicle->mId));
        Unit& p = *f.platoon;
        // Written directly rather than by contact messages. The low bits name the member slots
        // that see the contact, here 0 and 1, and 0x8000 marks one reported from outside.
        p.mContacts = {{f.vehicles[0]->mId, 0x0003}, {77, 0x8000}};
        p.mCommanderIndex = 4;
        p.mRulesOfEngagement = 2;
        p.mListIndex = 3;
        PlatoonController& controller = *p.GetController();
        Actor* enemy = Vehicle(Vector3(1300, 1000, 0), 1);
        p.SetProperty(PlatoonSymbol::kAttack, Id(p.mId), Id(enemy->mId));
        // Find relies on the attack message just sent having added this target.
        controller.GetTargets().Find(enemy->mId)->mPrimaryUsers = {f.vehicles[1]->mId};
        // A target by place, beside the one by object above, so that both kinds reach the record.
        controller.GetTargets().Add(std::make_unique<Target>(Vector3(1200, 1100, 0)));
        p.SetProperty(PlatoonSymbol::kBehaviour, MessageArg(int32_t(2)), Float(40.0f));
        p.SetProperty(PlatoonSymbol::kRally, Point3(Vector3(900, 900, 0)), MessageArg());
        p.mCamouflaged = 1; // after the rally order, which ends it
        Polygon route;
        route.AddPoint(Vector2(1, 2));
        route.AddPoint(Vector2(3, 4));
        // Thirteen orders are queued from here on. Adding another changes the count that the
        // round-trip test expects.
        controller.AppendOrder(std::make_unique<MoveOrder>(p.mId, Vector3(1500, 1500, 0)));
        controller.AppendOrder(std::make_unique<PatrolOrder>(p.GetBattle(), p.mId, Vector3(1600, 1500, 0)));
        controller.AppendOrder(std::make_unique<WaitingMoveOrder>(p.GetBattle(), p.mId, Vector3(1700, 1500, 0)));
        controller.AppendOrder(std::make_unique<ArtilleryOrder>(p.GetBattle(), p.mId, Vector3(3000, 3000, 0)));
        // Built for a vehicle, not the platoon, but queued with the platoon's orders so that its
        // record is covered too.
        controller.AppendOrder(
            std::make_unique<VehicleFireOrder>(f.vehicles[0]->GetBattle(), f.vehicles[0]->mId, Vector3(3000, 3000, 0)));
        controller.AppendOrder(std::make_unique<DeployBridgeOrder>(p.GetBattle(), p.mId, Vector2(1800, 1800)));
        controller.AppendOrder(std::make_unique<RetrieveBridgeOrder>(p.GetBattle(), p.mId, Vector2(1, 1), enemy->mId));
        controller.AppendOrder(std::make_unique<LayMinefieldOrder>(p.GetBattle(), p.mId, Vector2(1900, 1800), 3.0f));
        controller.AppendOrder(std::make_unique<ClearMinefieldOrder>(p.GetBattle(), p.mId, Vector2(1, 1), enemy->mId));
        controller.AppendOrder(std::make_unique<MoveToLocationOrder>(p.GetBattle(), p.mId, Vector2(10, 20), 45.0f));
        controller.AppendOrder(std::make_unique<RoutePatrolOrder>(p.GetBattle(), p.mId, route));
        controller.AppendOrder(std::make_unique<RoamOrder>(p.GetBattle(), p.mId, Vector2(30, 40), 150.0f));
        controller.AppendOrder(std::make_unique<FollowOrder>(p.GetBattle(), p.mId, enemy->mId));
        return f;
    }

    // A fresh object manager with the same objects, but a bare platoon.
    Fixture FreshWorld()
    {
        // A new manager starts its ids afresh, which lets the rebuilt platoon and vehicles match
        // the ids in the record.
        gTestGame.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        return Build(false);
    }
};

TEST_F(SavedPlatoon, BothRecordsReadIntoAFreshWorldAndWriteAlike)
{
    for (bool binary : {true, false}) {
        Fixture saved = Build(true);
        // Taken before the world is replaced, since the saved platoon must not be used afterwards.
        const std::string bytes = binary ? Binary(*saved.platoon) : Text(*saved.platoon);
        Fixture loaded = FreshWorld();
        std::istringstream in(bytes);
        ASSERT_TRUE(binary ? loaded.platoon->ReadBinary(in) : loaded.platoon->ReadText(in)) << binary;
        Unit& p = *loaded.platoon;
        ASSERT_NE(p.GetController(), nullptr);
        EXPECT_EQ(p.GetController()->GetOrderCount(), 13u);
        EXPECT_EQ(p.GetController()->GetTargets().GetCount(), 2);
        EXPECT_EQ(p.GetController()->GetBehaviour(), 2);
        EXPECT_TRUE(p.GetController()->HasRallyPoint());
        EXPECT_EQ(p.mContacts.size(), 2u);
        EXPECT_EQ(p.GetVehicleCount(), 3u);
        // The member must be the vehicle of the new world, found by its saved id.
        EXPECT_EQ(p.GetVehicle(2), loaded.vehicles[2]);
        EXPECT_EQ(p.mCommanderIndex, 4);
        EXPECT_EQ(p.mCamouflaged, 1);
        // Writing the loaded platoon again must give the same record, character for character. A
        // written field that the load dropped or changed shows up here even without a check of its
        // own.
        EXPECT_EQ(binary ? Binary(p) : Text(p), bytes) << binary;
        // Lets the text pass start from an empty world, as the binary pass did.
        gTestGame.mBattle.mObjectManager = std::make_unique<ObjectManager>();
    }
}

TEST_F(SavedPlatoon, TheFirstUpdateAfterALoadScans)
{
    Fixture saved = Build(true);
    SetTime(5.0f);
    saved.platoon->Update(0.1f);
    ASSERT_FLOAT_EQ(saved.platoon->GetController()->GetLastScanTime(), 5.0f);
    const std::string bytes = Binary(*saved.platoon);
    Fixture loaded = FreshWorld();
    std::istringstream in(bytes);
    ASSERT_TRUE(loaded.platoon->ReadBinary(in));
    ASSERT_NE(loaded.platoon->GetController(), nullptr);
    EXPECT_TRUE(loaded.platoon->GetController()->IsActive());
    // The active controller comes back, but the time of its last scan does not: it restarts at 0.
    EXPECT_FLOAT_EQ(loaded.platoon->GetController()->GetLastScanTime(), 0.0f);
    // Only 0.1 after the scan before the save. A scan at this time shows that the wait is counted
    // from the reset value and not from 5.0.
    SetTime(5.1f);
    loaded.platoon->Update(0.1f);
    EXPECT_FLOAT_EQ(loaded.platoon->GetController()->GetLastScanTime(), 5.1f);
}

TEST_F(SavedPlatoon, DamagedRecordsFail)
{
    Fixture saved = Build(true);
    const std::string bytes = Binary(*saved.platoon);
    const std::string text = Text(*saved.platoon);
    Fixture fresh = FreshWorld();
    // Tries each proper prefix of the record, from empty to one byte short, with a new Unit so
    // that nothing is left over from the previous cut.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        Unit unit;
        std::istringstream in(bytes.substr(0, cut));
        EXPECT_FALSE(unit.ReadBinary(in)) << cut;
    }
    // The platoon part after the GameObject part: formation, controller flag, ...
    const size_t platoonPart = size_t(GameObject::kBinaryRecordSize);
    struct Case {
        const char* name;
        size_t offset; // from the end when it is above the record size
        uint32_t value;
    };
    const size_t tail = bytes.size();
    // The later offsets count back from the end: 4 bytes of vehicle count, 4 more, then two
    // contacts of 6 bytes each (a 4-byte id and a 2-byte mask), and before them the 4-byte contact
    // count, 24 bytes from the end.
    const Case cases[] = {
        {"formation 5", platoonPart, 5},
        {"vehicle count 6", tail - 4, 6},
        {"contact count 2^31", tail - 4 - 4 - 2 * 6 - 4, 0x80000000u},
    };
    for (const Case& c : cases) {
        std::string bad = bytes;
        // Overwrites one 4-byte value, lowest byte first: 0x80000000 is stored as 00 00 00 80.
        for (int i = 0; i < 4; ++i)
            bad[c.offset + size_t(i)] = char((c.value >> (8 * i)) & 0xFF);
        Unit unit;
        std::istringstream in(bad);
        EXPECT_FALSE(unit.ReadBinary(in)) << c.name;
    }
    // A cut text contact map ends the read instead of looping.
    const size_t map = text.find("#2 {");
    ASSERT_NE(map, std::string::npos);
    // The cuts fall after the count mark, just inside the brace, within the contacts and right
    // before the closing brace.
    for (size_t end : {map + 1, map + 5, map + 12, text.find('}', map)}) {
        Unit unit;
        std::istringstream in(text.substr(0, end));
        EXPECT_FALSE(unit.ReadText(in)) << end;
    }
    // A commander outside the profiles is ignored, not a failure.
    std::string commander = bytes;
    const size_t at = tail - 32; // before the rules of engagement and the contacts
    // The saved index is 4, so its upper bytes are zero and changing the lowest one makes the
    // value exactly 30.
    commander[at] = 30;
    Unit unit;
    std::istringstream in(commander);
    EXPECT_TRUE(unit.ReadBinary(in));
    // The index keeps its default of 0. Neither 30 nor the saved 4 comes through, while the rest
    // of the record still loads.
    EXPECT_EQ(unit.mCommanderIndex, 0);
}

TEST_F(SavedPlatoon, AControllerRecordMakesTheControllerOfAPlatoonWithoutOne)
{
    Fixture saved = Build(true);
    const std::string bytes = Binary(*saved.platoon);
    Fixture fresh = FreshWorld();
    // Neither registered nor given a controller, so the read has to make one itself.
    auto* added = new WatchedUnit;
    std::istringstream in(bytes);
    ASSERT_TRUE(added->ReadBinary(in));
    ASSERT_NE(added->GetController(), nullptr);
    // Reading makes the controller but leaves it inactive, because the platoon is not registered
    // yet. Register activates it.
    EXPECT_FALSE(added->GetController()->IsActive());
    // The id must be set before Register, and the controller must then report this same id.
    added->mId = Objects().NextObjectId(true);
    added->Register();
    EXPECT_TRUE(added->GetController()->IsActive());
    EXPECT_EQ(added->GetController()->GetUnitId(), added->mId);
}

} // namespace
