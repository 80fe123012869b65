// The ground vehicles' records: world record of the bridge layer, save records in both forms
// mid-animation and mid-mark, what a damaged record may not carry in, and a whole battle played
// twice to the same bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>

#include "VehicleWorld.h"
#include "objects/MessageSymbols.h"
#include "tools/WorldFileWriter.h"

namespace {

// Returns the object's binary save record as a string, so tests can compare, cut or patch it. A
// failed write is reported by the EXPECT but doesn't stop the test, and whatever was written is
// still returned.
std::string Binary(const GameObject& object)
{
    std::ostringstream out;
    EXPECT_TRUE(object.WriteBinary(out));
    return out.str();
}

std::string Text(const GameObject& object)
{
    std::ostringstream out;
    EXPECT_TRUE(object.WriteText(out));
    return out.str();
}

// Overwrites four bytes in place with the float's bit pattern, low byte first: 1.0f is 0x3F800000
// and becomes 00 00 80 3F. Shifting the word gives that order on any host. The string doesn't
// grow, so at + 4 must not pass its end.
void PutFloat(std::string& bytes, size_t at, float value)
{
    uint32_t word = 0;
    std::memcpy(&word, &value, 4);
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = char(word >> (8 * i) & 0xFF);
}

// Throttle (0), steering (4) or level (9) of either ground class.
float ControlField(const Actor& vehicle, size_t field)
{
    if (const auto* car = dynamic_cast<const Wheeled*>(&vehicle))
        return field == 0 ? car->GetThrottle() : field == 4 ? car->GetSteering() : car->GetCamouflageLevel();
    // The reference cast throws for an actor that is neither class, so a wrong caller fails loudly
    // instead of reading a null pointer.
    const auto& tank = dynamic_cast<const Tracked&>(vehicle);
    // Any field other than 0 and 4 falls through to the level. The offset field, 13, would too,
    // but its only case is refused before the value is read.
    return field == 0 ? tank.GetThrottle() : field == 4 ? tank.GetSteering() : tank.GetFortifyLevel();
}

class RecordTest : public VehicleWorld {
protected:
    // A tank that laid marks and is digging in where it stopped, its controls off zero.
    Tracked* BusyTank(const Vector3& at)
    {
        // The tank has to move first and stop afterwards, since one drive can't show both states:
        // twenty frames under way lay the marks, then the drive vector is cleared and the digging
        // in gets ten frames to raise its level.
        auto* tank = Vehicle<Tracked>(at);
        tank->mController = std::make_unique<VehicleController>(tank->mId, 0.0f);
        tank->GetController()->mGoal = Vector2(at.x - 100.0f, at.y);
        tank->mDriveVector = Vector3(5.0f, 0.0f, 0.0f);
        tank->mAtRest = false;
        tank->SetThrottle(0.3f);
        tank->SetSteering(-0.2f);
        Frames(20);
        // Stopped, it digs in; the marks stay with it.
        tank->mDriveVector = Vector3();
        Frames(3);
        tank->mFortified = true;
        // With the preparation timer at zero, the ten frames that follow go into the fortify level
        // itself; SaveRecordsRoundTripMidAnimationAndMidMark asserts that it has risen above zero.
        tank->mPrepTimer = 0.0f;
        Frames(10);
        return tank;
    }
};

TEST_F(RecordTest, SaveRecordsRoundTripMidAnimationAndMidMark)
{
    auto* tank = BusyTank(Vector3(1000, 1000, 0));
    // These checks guard the setup: a tank without marks or with a level of zero would round trip
    // too, and prove nothing about those fields.
    ASSERT_FALSE(tank->GetTreadMarks().IsFree());
    ASSERT_GT(tank->GetFortifyLevel(), 0.0f);
    auto* car = Vehicle<Wheeled>(Vector3(1000, 1300, 0), "HMMWV");
    car->SetSteering(0.5f);
    car->mCamouflaged = true;
    car->mDriveVector = Vector3(8.0f, 1.0f, 0.0f);
    car->mAtRest = false;
    auto* layer = Vehicle<Bridgelayer>(Vector3(900, 900, 0), "MTU-72", LayerParts(true));
    layer->SetProperty(BridgelayerSymbol::kLay, PointArg(1000, 1000), PointArg(1100, 1000));
    // Forty frames carry the clock past 1 while the laying still runs, so the record is taken in
    // the middle of the animation.
    Frames(40);
    ASSERT_TRUE(layer->IsAnimating());
    ASSERT_GT(layer->GetClock(), 1.0f);

    struct Case {
        const char* name;
        Actor* original;
        // A record is read into a vehicle that already exists, so each case builds one of the same
        // class, name and parts, at another place. A position that wasn't restored would then show
        // up in the comparison.
        std::function<Actor*()> fresh;
    };
    const Case cases[] = {
        {"tracked", tank, [this] { return Vehicle<Tracked>(Vector3(500, 500, 0)); }},
        {"wheeled", car, [this] { return Vehicle<Wheeled>(Vector3(500, 600, 0), "HMMWV"); }},
        {"bridge layer", layer,
         [this] { return Vehicle<Bridgelayer>(Vector3(500, 700, 0), "MTU-72", LayerParts(true)); }},
    };
    for (const Case& c : cases) {
        const std::string binary = Binary(*c.original);
        Actor* copy = c.fresh();
        std::istringstream binaryIn(binary);
        ASSERT_TRUE(copy->ReadBinary(binaryIn)) << c.name;
        // Nothing may be left over: a reader that takes fewer bytes than were written would
        // misplace every record after it in a longer stream.
        EXPECT_EQ(binaryIn.peek(), EOF) << c.name;
        // EXPECT_TRUE on the comparison keeps raw binary out of the failure message.
        EXPECT_TRUE(Binary(*copy) == binary) << c.name << ": the second binary save differs";

        const std::string text = Text(*c.original);
        // The text form gets its own new vehicle; reusing the one filled from binary would hide a
        // field that the text reader skips.
        Actor* fromText = c.fresh();
        std::istringstream textIn(text);
        ASSERT_TRUE(fromText->ReadText(textIn)) << c.name;
        EXPECT_EQ(Text(*fromText), text) << c.name;
    }
    // Equal bytes don't show that the state is usable, so a further layer is asked directly. The
    // bridge counts as laid while the animation is still running.
    auto* restored = Vehicle<Bridgelayer>(Vector3(500, 800, 0), "MTU-72", LayerParts(true));
    std::istringstream in(Binary(*layer));
    ASSERT_TRUE(restored->ReadBinary(in));
    EXPECT_TRUE(restored->IsBridgeLaid());
    EXPECT_TRUE(restored->IsAnimating());
    EXPECT_FLOAT_EQ(restored->GetClock(), layer->GetClock());
}

TEST_F(RecordTest, DamagedControlRecordsAreClampedOrRefused)
{
    // The last 17 bytes: throttle, steering, stop, level, offset.
    struct Case {
        const char* name;
        bool wheeled;
        size_t field; // byte offset within those 17
        float value;
        bool accepted;
        float expected;
    };
    const float pi = kPi;
    // Finite values out of range are accepted and pulled to the nearest limit, while NaN and
    // infinities refuse the whole record. The limits differ by class: steering stops at pi for
    // tracked vehicles and at 0.375 pi, or 67.5 degrees, for wheeled ones.
    const Case cases[] = {
        {"throttle high", false, 0, 5.0f, true, 1.0f},
        {"throttle low", false, 0, -5.0f, true, -0.5f},
        {"steering", false, 4, -9.0f, true, -pi},
        {"wheeled steering", true, 4, 9.0f, true, 0.375f * pi},
        {"level beyond the ring", false, 9, 1e30f, true, 8.0f},
        {"level below", true, 9, -3.0f, true, 0.0f},
        {"throttle not a number", false, 0, NAN, false, 0.0f},
        {"steering infinite", true, 4, INFINITY, false, 0.0f},
        {"level not a number", false, 9, NAN, false, 0.0f},
        {"offset infinite", true, 13, -INFINITY, false, 0.0f},
    };
    auto* tank = Vehicle<Tracked>(Vector3(1000, 1000, 0));
    auto* car = Vehicle<Wheeled>(Vector3(1000, 1100, 0));
    for (const Case& c : cases) {
        Actor* vehicle = c.wheeled ? static_cast<Actor*>(car) : static_cast<Actor*>(tank);
        std::string bytes = Binary(*vehicle);
        // The tail starts 17 bytes before the end. The stop flag takes one byte, at 8, which is
        // why the level sits at 9 and not at 12: its float starts 8 bytes before the end.
        PutFloat(bytes, bytes.size() - 17 + c.field, c.value);
        // A new target for each case keeps a value accepted earlier from passing for the result of
        // this one.
        Actor* target = c.wheeled ? static_cast<Actor*>(Vehicle<Wheeled>(Vector3(500, 500, 0)))
                                  : static_cast<Actor*>(Vehicle<Tracked>(Vector3(500, 500, 0)));
        std::istringstream in(bytes);
        EXPECT_EQ(target->ReadBinary(in), c.accepted) << c.name;
        if (!c.accepted)
            continue;
        const float got = ControlField(*target, c.field);
        EXPECT_FLOAT_EQ(got, c.expected) << c.name;
    }
    // The same through the text form: the level is the fourth value from the end.
    std::string text = Text(*tank);
    const size_t end = text.size();
    // Walks back over line ends. With a newline closing the text, the first pass finds that one
    // and the second finds the one ending the line before the last. Each search starts at cut - 1,
    // or rfind would return the same newline again.
    size_t cut = end;
    for (int lines = 0; lines < 2; ++lines)
        cut = text.rfind('\n', cut - 1);
    const size_t levelStart = text.rfind('\n', cut - 1) + 1;
    text = text.substr(0, levelStart) + "1e30\n" + text.substr(cut + 1);
    auto* fromText = Vehicle<Tracked>(Vector3(500, 900, 0));
    std::istringstream in(text);
    ASSERT_TRUE(fromText->ReadText(in));
    EXPECT_FLOAT_EQ(fromText->GetFortifyLevel(), 8.0f);
    std::string broken = text.substr(0, levelStart) + "nan\n" + text.substr(cut + 1);
    std::istringstream brokenIn(broken);
    EXPECT_FALSE(Vehicle<Tracked>(Vector3(500, 950, 0))->ReadText(brokenIn));
}

TEST_F(RecordTest, EveryShortRecordFailsAndTheLayerClockIsBounded)
{
    auto* layer = Vehicle<Bridgelayer>(Vector3(900, 900, 0), "Wolverine", LayerParts(false));
    layer->SetProperty(BridgelayerSymbol::kLay, PointArg(1000, 1000), PointArg(1100, 1000));
    Frames(10);
    const std::string bytes = Binary(*layer);
    auto* target = Vehicle<Bridgelayer>(Vector3(500, 500, 0), "Wolverine", LayerParts(false));
    // Starts at zero, so the empty record is tried as well. The same target takes every failed
    // read and must still accept a whole record afterwards.
    for (size_t length = 0; length < bytes.size(); ++length) {
        std::istringstream in(bytes.substr(0, length));
        ASSERT_FALSE(target->ReadBinary(in)) << length << " of " << bytes.size();
    }
    // A clock far out of the animation comes back within it, so the pick-up still ends.
    std::string far = bytes;
    // The layer's record ends with the clock and then the direction, four bytes each. The clock of
    // 1e30 must come back as at most 6, and the direction of -7 as -1, which runs the animation
    // backwards.
    PutFloat(far, far.size() - 8, 1e30f);
    PutFloat(far, far.size() - 4, -7.0f);
    std::istringstream in(far);
    ASSERT_TRUE(target->ReadBinary(in));
    EXPECT_EQ(target->GetDirection(), -1.0f);
    EXPECT_LE(target->GetClock(), 6.0f);
    // The 300 steps of 0.1 make 30 seconds against a clock of at most 6. The bound lets a clock
    // that never ends fail the check below instead of hanging the test.
    for (int i = 0; i < 300 && target->IsAnimating(); ++i)
        target->Animate(0.1f);
    EXPECT_FALSE(target->IsAnimating());
    EXPECT_FALSE(target->IsBridgeLaid());
    std::string notANumber = bytes;
    // NaN compares false with both limits, so it can't be clamped like the large clock above and
    // has to be refused.
    PutFloat(notANumber, notANumber.size() - 8, NAN);
    std::istringstream nanIn(notANumber);
    EXPECT_FALSE(target->ReadBinary(nanIn));

    // The world record: the actor's, then the bridge record value; short fails.
    WorldRecord record;
    record.mVisible = record.mPhysical = record.mActor = true;
    // The explicit length of 4 is needed because the literal holds zero bytes, where a plain
    // conversion would stop after the first character. Low byte first, the bytes read as
    // 0x80000007; the set top bit also shows that the sign survives.
    const std::string world = WorldFileWriter::Record(record) + std::string("\x07\x00\x00\x80", 4);
    Bridgelayer fromWorld;
    std::istringstream worldIn(world);
    ASSERT_TRUE(fromWorld.LoadFromKAZ(worldIn));
    EXPECT_EQ(fromWorld.GetBridgeRecordValue(), int32_t(0x80000007u));
    auto* copy = static_cast<Bridgelayer*>(fromWorld.Clone());
    EXPECT_EQ(copy->GetBridgeRecordValue(), int32_t(0x80000007u));
    delete copy;
    // Cuts of one to four bytes take away part or all of the last value and leave the actor's part
    // whole, so the failure must come from the layer's own read.
    for (size_t cut = 1; cut <= 4; ++cut) {
        Bridgelayer shortLayer;
        std::istringstream shortIn(world.substr(0, world.size() - cut));
        EXPECT_FALSE(shortLayer.LoadFromKAZ(shortIn)) << cut;
    }
}

// Twelve vehicles for a minute, twice, each time in a fresh manager: the same bytes.
class BattleTest : public VehicleWorld {
protected:
    std::string Play()
    {
        // A new manager drops the objects and templates of the previous battle, and the generator
        // is seeded again. Both are needed for equal bytes, and the templates have to be added
        // anew each time.
        gTestGame.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        *gTestGame.mBattle.mRandom = LaggedFibonacciRandom(kSeed);
        auto mark = std::make_unique<TreadMark>();
        mark->mTemplateName = "TreadMark";
        Objects().AddTemplate(std::move(mark));
        for (const char* name : {"MTU72Bridge", "WolverineBridge"}) {
            auto bridge = std::make_unique<Bridge>();
            bridge->mTemplateName = name;
            bridge->mGameName = name;
            Objects().AddTemplate(std::move(bridge));
        }
        mTerrain->SetSeason(1);
        SetGround(*mTerrain, &BareGround::slopeX, 0.02f);
        LaggedFibonacciRandom& random = *gTestGame.mBattle.mRandom;
        std::vector<Actor*> vehicles;
        for (int i = 0; i < 11; ++i) {
            const Vector3 at(random.Range(500.0f, 1500.0f), random.Range(500.0f, 1500.0f), 0.0f);
            // Indices 0 to 5 are tanks, 6 and 7 HMMWVs, and 8 to 10 trucks; the bridge layer added
            // after the loop is the twelfth.
            Actor* vehicle = i < 6   ? static_cast<Actor*>(Vehicle<Tracked>(at, "M1"))
                             : i < 8 ? static_cast<Actor*>(Vehicle<Wheeled>(at, "HMMWV", WheelParts()))
                                     : static_cast<Actor*>(Vehicle<Wheeled>(at, "Truck", WheelParts()));
            vehicle->mController = std::make_unique<VehicleController>(vehicle->mId, 0.0f);
            vehicles.push_back(vehicle);
        }
        auto* layer = Vehicle<Bridgelayer>(Vector3(1000, 400, 0), "MTU-72", LayerParts(true));
        ObjectId bridge = kNoObjectId;
        for (int frame = 0; frame < int(60.0f / kFrame); ++frame) {
            // Frame 0 counts too, so the vehicles have orders from the start and get new ones
            // every 90 frames.
            if (frame % 90 == 0)
                for (Actor* vehicle : vehicles) {
                    const Vector2 goal(random.Range(300.0f, 1700.0f), random.Range(300.0f, 1700.0f));
                    vehicle->GetController()->mGoal = goal;
                    const Vector3 to(goal.x - vehicle->mPosition.x, goal.y - vehicle->mPosition.y, 0.0f);
                    const float length = std::sqrt(to.LengthSquared());
                    MessageArg x;
                    MessageArg y;
                    // Scales the way to the goal to a length of 15: an offset of (300, 400) is 500
                    // long and gives a drive of (9, 12).
                    x.SetFloat(to.x / length * 15.0f);
                    y.SetFloat(to.y / length * 15.0f);
                    vehicle->SetProperty(VehicleSymbol::kDrive, x, y);
                    MessageArg heading;
                    heading.SetFloat(std::atan2(to.y, to.x));
                    vehicle->SetProperty(VehicleSymbol::kDesiredHeading, heading, MessageArg());
                }
            if (frame == 150) {
                layer->SetProperty(BridgelayerSymbol::kLay, PointArg(1000, 1000), PointArg(1100, 1000));
                // The search runs right after the order, so the bridge must already be registered
                // when the lay call returns. The pick-up at frame 900 needs this id.
                Objects().GetObjectRegistry().ForEach([&](GameObject* object) {
                    if (object->HasKind(kKindBridge))
                        bridge = object->mId;
                });
            }
            if (frame == 900)
                layer->SetProperty(BridgelayerSymbol::kPickUp, MessageArg(uint32_t(bridge)), MessageArg());
            Objects().CollisionPass(kFrame);
            Objects().Update(kFrame);
        }
        // Without these two checks, a battle in which the bridge was never laid or never picked up
        // could still match itself.
        EXPECT_NE(bridge, kNoObjectId);
        EXPECT_FALSE(layer->IsBridgeLaid());
        std::ostringstream out;
        EXPECT_TRUE(Objects().SaveObjects(out));
        return out.str();
    }
};

TEST_F(BattleTest, AMinuteOfBattleTwiceEndsInTheSameBytes)
{
    const std::string first = Play();
    // Counted before the second battle, which replaces the manager. More than ten marks show that
    // the compared bytes come from a battle that really left tracks.
    const size_t marks = Marks().size();
    const std::string second = Play();
    EXPECT_GT(marks, 10u);
    EXPECT_EQ(first.size(), second.size());
    EXPECT_TRUE(first == second) << "the saved object lists differ";
}

} // namespace
