// Minefields: the square they cover, the mines that go off under moving enemies, the forces that
// know them, clearing, the shared pattern and their records.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>

#include "core/MathConstants.h"
#include "PhysicsWorld.h"
#include "objects/MessageSymbols.h"
#include "tools/WorldFileWriter.h"
#include "core/Clock.h"
#include "objects/Minefield.h"
#include "vehicles/Projectile.h"
#include "vehicles/RotaryWing.h"
#include "vehicles/Tracked.h"

namespace {

// Gives a field what its checks need: a clock, force 1 to own it, force 2 for its enemies, and a
// projectile template to make mines from. The watched projectiles keep their messages, so a test
// can see what a field told them.
class MinefieldTest : public PhysicsWorld {
protected:
    void SetUp() override
    {
        PhysicsWorld::SetUp();
        gTestGame.mBattle.mClock = std::make_unique<Clock>();
        AddForce(1, 1, 1);
        AddForce(2, 2, 2);
        auto mine = std::make_unique<Watched<Projectile>>();
        mine->mTemplateName = "Projectile";
        Objects().AddTemplate(std::move(mine));
    }
    void TearDown() override
    {
        gTestGame.mBattle.mClock.reset();
        PhysicsWorld::TearDown();
    }

    // The heading goes in twice, as the angle and as the matching turn about z, so that both forms
    // agree. Deleting the returned field also takes it out of the registry.
    Minefield* Field(const Vector3& position, float heading = 0.0f, int32_t owner = 1)
    {
        auto* field = new Minefield;
        field->mId = Objects().NextObjectId(true);
        field->mOwner = owner;
        field->mPosition = position;
        field->mHeading = heading;
        field->mOrientation = Quat::FromAxisAngle(Vector3(0, 0, 1), heading);
        field->Register();
        return field;
    }

    std::vector<Watched<Projectile>*> Mines() { return Effects<Watched<Projectile>>("Projectile"); }

    // Checks until a mine goes off (four chances in five each), at most a few times.
    void CheckUntilMine(Minefield& field)
    {
        // Stopping at the first mine keeps the count at one. Twenty empty checks in a row come
        // about once in 10^14 runs, so an empty result means the field refused the vehicle.
        for (int i = 0; i < 20 && Mines().empty(); ++i)
            field.CheckMines();
    }
};

TEST_F(MinefieldTest, TheSquareIsTurnedByTheHeadingAndHoldsItsBounds)
{
    // The square reaches 120 from its centre on each local axis. The offset (125, 110) is 166.5
    // away, nearer than a corner at 169.7, yet outside because 125 exceeds 120. Turned by 45
    // degrees, (165, 0) becomes about 116.7 on both local axes and is inside, while (120, 120)
    // becomes 169.7 along one axis and is outside.
    struct Case {
        const char* name;
        float heading;
        Vector3 offset;
        bool inside;
    } cases[] = {
        {"on the local x bound", 0.0f, {120, 0, 0}, true},
        {"on the corner", 0.0f, {120, -120, 0}, true},
        {"just past the bound", 0.0f, {120.01f, 0, 0}, false},
        {"inside the radius, outside the square", 0.0f, {125, 110, 0}, false},
        {"the corner region of a turned field", kPi / 4, {165, 0, 0}, true},
        {"along a turned field's diagonal", kPi / 4, {120, 120, 0}, false},
        {"height does not count", 0.0f, {0, 0, 500}, true},
    };
    const Vector3 centre(1000, 1000, 0);
    for (const Case& c : cases) {
        Minefield field;
        field.mPosition = centre;
        // The angle is set here but mOrientation is not, so the turned cases pass only if the test
        // goes by mHeading.
        field.mHeading = c.heading;
        EXPECT_EQ(field.ContainsPoint(centre + c.offset), c.inside) << c.name;
    }
    // The registry finds the field by the same test.
    Minefield* field = Field(centre);
    EXPECT_EQ(Objects().FindMinefieldAt(centre + Vector3(120, 0, 0)), field);
    EXPECT_EQ(Objects().FindMinefieldAt(centre + Vector3(125, 110, 0)), nullptr);
    EXPECT_NE(Objects().GetVisibleRegistry().Find(field->mId), nullptr);
    delete field;
    EXPECT_EQ(Objects().FindMinefieldAt(centre), nullptr);
}

TEST_F(MinefieldTest, OnlyMovingEnemyGroundVehiclesSetOffMines)
{
    // The fields mine and properties differ just for the engineer vehicle: a mine is made for it,
    // but gets no messages about shooter, place or target.
    struct Case {
        const char* name;
        std::function<Actor*(const Vector3&)> make;
        int32_t owner;
        bool moving;
        bool mine;
        bool properties;
    } cases[] = {
        {"a moving enemy", [this](const Vector3& p) { return Place<Watched<Tracked>>(p); }, 2, true, true, true},
        {"a standing enemy", [this](const Vector3& p) { return Place<Watched<Tracked>>(p); }, 2, false, false, false},
        {"a moving friend", [this](const Vector3& p) { return Place<Watched<Tracked>>(p); }, 1, true, false, false},
        {"a helicopter", [this](const Vector3& p) { return Place<RotaryWing>(p); }, 2, true, false, false},
        {"an engineer vehicle (category 5)",
         [this](const Vector3& p) {
             Actor* engineer = Place<Watched<Tracked>>(p);
             engineer->mEquipment = 0x8;
             return engineer;
         },
         2, true, true, false},
        {"a wreck",
         [this](const Vector3& p) {
             Actor* wreck = Place<Watched<Tracked>>(p);
             wreck->mDamageState = PhysicalObject::kDestroyed;
             return wreck;
         },
         2, true, false, false},
    };
    float x = 1000.0f;
    for (const Case& c : cases) {
        x += 1000.0f;
        // Each case starts from the same seed, so its rolls don't depend on how many the cases
        // before it used.
        gTestGame.mBattle.mRandom = std::make_unique<LaggedFibonacciRandom>(kSeed);
        Minefield* field = Field(Vector3(x, 1000, 0));
        // The offset (50, 60) is well inside the square, which leaves owner, motion, kind and
        // state to decide the outcome.
        Actor* vehicle = c.make(Vector3(x + 50, 1060, 0));
        vehicle->mOwner = c.owner;
        // A drive vector other than zero makes the vehicle count as moving; the standing enemy
        // differs from the first case in this alone.
        if (c.moving)
            vehicle->mDriveVector = Vector3(1, 0, 0);
        CheckUntilMine(*field);
        const auto mines = Mines();
        ASSERT_EQ(mines.size(), c.mine ? 1u : 0u) << c.name;
        if (c.mine) {
            std::vector<int32_t> symbols;
            for (const auto& message : mines[0]->mMessages)
                symbols.push_back(message.mSymbol);
            const std::vector<int32_t> expected =
                c.properties
                    ? std::vector<int32_t>{RoundSymbol::kShooter, ObjectSymbol::kPosition, ObjectSymbol::kOrientation,
                                           RoundSymbol::kTargetObject, RoundSymbol::kValues}
                    : std::vector<int32_t>{};
            EXPECT_EQ(symbols, expected) << c.name;
            if (c.properties) {
                EXPECT_EQ(mines[0]->mShooterId, field->mId);
                EXPECT_EQ(mines[0]->GetTargetId(), vehicle->mId);
                // The mine's damage is the round's strength (its second value).
                EXPECT_EQ(mines[0]->mDamageClass, 1u);
                EXPECT_EQ(mines[0]->mDamage, 900u);
                EXPECT_LE(std::fabs(mines[0]->mPosition.x - vehicle->mPosition.x), 10.0f);
            }
            // A mine left over would stop the next case's loop before its first check, because
            // Mines() would not be empty.
            delete mines[0];
        }
        delete vehicle;
        delete field;
    }
}

TEST_F(MinefieldTest, ChecksComeEveryHalfToOneAndAHalfSecondsAndStopWhenCleared)
{
    Minefield* field = Field(Vector3(1000, 1000, 0));
    Actor* enemy = Place<Tracked>(Vector3(1010, 1000, 0));
    enemy->mOwner = 2;
    enemy->mDriveVector = Vector3(1, 0, 0);
    float previous = 0.0f;
    for (int i = 0; i < 10; ++i) {
        // Moves the clock just past the due time, and two seconds later still with each round. A
        // late check must set the next one from the current time, not from the missed one, for the
        // bounds below to hold.
        gTestGame.mBattle.mClock->SetGameTime(previous + 0.001f + float(i) * 2.0f);
        const float now = gTestGame.mBattle.mClock->GetGameTime();
        field->Update(0.0f);
        EXPECT_GE(field->mNextCheck, now + 0.5f);
        EXPECT_LT(field->mNextCheck, now + 1.5f);
        previous = field->mNextCheck;
        // Not yet due: the next update checks nothing.
        const size_t mines = Mines().size();
        field->Update(0.0f);
        EXPECT_EQ(Mines().size(), mines);
    }
    // Ten checks at four in five give eight mines on average; asking for five leaves room for
    // unlucky rolls.
    EXPECT_GE(Mines().size(), 5u);

    EXPECT_EQ(field->SetProperty(MinefieldSymbol::kClear, MessageArg(), MessageArg()), 1);
    EXPECT_TRUE(field->IsCleared());
    const size_t before = Mines().size();
    for (int i = 0; i < 10; ++i) {
        // The last due time is under 105.1, since the delays above add 90 and the ten intervals
        // less than 15. The clock reaches 118 here, so only the clearing holds the checks back.
        gTestGame.mBattle.mClock->SetGameTime(100.0f + float(i) * 2.0f);
        field->Update(0.0f);
    }
    EXPECT_EQ(Mines().size(), before);
    field->Draw(2); // draws nothing, and needs no kit to say so
    // Any other symbol is the base's answer plus one.
    EXPECT_EQ(field->SetProperty(ObjectSymbol::kActive, MessageArg(int32_t(1)), MessageArg()), 1);
}

TEST_F(MinefieldTest, ForceFlagsTakeForceNumbersOneToFourOnly)
{
    Minefield field;
    // 0 and 5 lie just outside the valid numbers. A refusal must leave the four flag bytes alone,
    // and a question about such a force is answered with no.
    for (int32_t force : {-1, 0, 5, 1000}) {
        EXPECT_FALSE(field.SetForceFlags(force, Minefield::kKnown | Minefield::kDrawn, true)) << force;
        EXPECT_FALSE(field.IsRevealedTo(force)) << force;
    }
    EXPECT_EQ(field.ForceFlags(), (std::array<uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_TRUE(field.SetForceFlags(4, Minefield::kKnown, true));
    EXPECT_TRUE(field.IsRevealedTo(4));
    EXPECT_FALSE(field.IsDrawnFor(4));
    // Force n has slot n - 1, so force 4 fills the last one.
    EXPECT_EQ(field.ForceFlags(), (std::array<uint8_t, 4>{0, 0, 0, 1}));
}

TEST_F(MinefieldTest, FieldsShareOnePatternMadeOnce)
{
    Minefield* first = Field(Vector3(1000, 1000, 0));
    first->ReadResources(nullptr);
    ASSERT_TRUE(Minefield::IsPatternMade());
    const auto pattern = Minefield::GetPattern();
    // Restarts the random sequence from another seed, so a pattern made a second time would come
    // out different and fail the comparison.
    FastRandom::Seed(99);
    Minefield* second = Field(Vector3(3000, 1000, 0), kPi / 3);
    second->ReadResources(nullptr);
    EXPECT_EQ(Minefield::GetPattern(), pattern);
    // Index i gives column i / 10 on x and row i % 10 on y. For i = 37 the cell centre is 3 * 24 -
    // 120 = -48 and 7 * 24 - 120 = 48.
    for (int i = 0; i < Minefield::kMineCount; ++i) {
        const Vector3& mine = pattern[size_t(i)];
        // Each mine lies in its own 24-unit cell of the square, at most 1.5 below the ground.
        EXPECT_LE(std::fabs(mine.x - (float(i / 10) * 24.0f - 120.0f)), 12.0f) << i;
        EXPECT_LE(std::fabs(mine.y - (float(i % 10) * 24.0f - 120.0f)), 12.0f) << i;
        EXPECT_LE(std::fabs(mine.z), 1.5f) << i;
    }
}

TEST_F(MinefieldTest, RecordsRoundTripAndClonesStartUnknown)
{
    WorldRecord record;
    record.mVisible = true;
    std::string world = WorldFileWriter::Record(record);
    WorldFileWriter::PutI32(world, 1234);
    {
        Minefield field;
        std::istringstream in(world);
        ASSERT_TRUE(field.LoadFromKAZ(in));
        EXPECT_EQ(field.mMineDamage, 1234);
        // One byte short cuts into the damage value; the field must then keep its default, not a
        // partly read number.
        std::istringstream shortIn(world.substr(0, world.size() - 1));
        Minefield other;
        EXPECT_FALSE(other.LoadFromKAZ(shortIn));
        EXPECT_EQ(other.mMineDamage, Minefield::kDefaultMineDamage);
    }

    Minefield field(false);
    field.mNextCheck = 12.5f;
    field.mMineDamage = -7;
    field.mCleared = true;
    field.SetForceFlags(2, Minefield::kKnown, true);
    std::ostringstream binary;
    ASSERT_TRUE(field.WriteBinary(binary));
    std::ostringstream text;
    ASSERT_TRUE(field.WriteText(text));
    Minefield base;
    std::ostringstream baseBinary;
    // Calls the base's writer by name, past the override, to measure its share; what the field
    // adds must be exactly kBinaryRecordSize bytes.
    base.VisibleObject::WriteBinary(baseBinary);
    EXPECT_EQ(binary.str().size(), baseBinary.str().size() + size_t(Minefield::kBinaryRecordSize));
    for (bool asText : {false, true}) {
        Minefield copy;
        std::istringstream in(asText ? text.str() : binary.str());
        ASSERT_TRUE(asText ? copy.ReadText(in) : copy.ReadBinary(in)) << asText;
        EXPECT_FALSE(copy.mArmed);
        EXPECT_TRUE(copy.mInitialized);
        EXPECT_EQ(copy.mNextCheck, 12.5f);
        EXPECT_EQ(copy.mMineDamage, -7);
    }
    std::istringstream cut(binary.str().substr(0, binary.str().size() - 2));
    Minefield cutCopy;
    EXPECT_FALSE(cutCopy.ReadBinary(cut));

    // A clone takes over the check time, the damage and the cleared state, but not which forces
    // know the field: force 2 knew the original and doesn't know the copy.
    std::unique_ptr<GameObject> clone(field.Clone());
    auto* copy = static_cast<Minefield*>(clone.get());
    EXPECT_FALSE(copy->mArmed);
    EXPECT_TRUE(copy->mCleared);
    EXPECT_EQ(copy->mNextCheck, 12.5f);
    EXPECT_EQ(copy->mMineDamage, -7);
    EXPECT_FALSE(copy->IsRevealedTo(2));
    EXPECT_EQ(copy->mKit, nullptr);
}

} // namespace
