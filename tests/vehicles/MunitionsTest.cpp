// Bombs and missiles: the release gate and the nose along the path, the burst and blast on the
// ground, being shot down, the guidance branch by branch, the single hit, the trail held by id,
// targets that are gone, refused vectors, and the records.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "MunitionWorld.h"
#include "effects/Gibs.h"
#include "objects/MessageSymbols.h"

namespace {

class MunitionsTest : public MunitionWorld {
protected:
    static constexpr float kG = 29.4f;

    std::vector<Gibs*> Bursts() { return Effects<Gibs>("Gibs"); }

    // Where a bomb let go there at that velocity bursts, stepped in steps of that length.
    Vector3 BurstOfABomb(const Vector3& at, const Vector3& velocity, float step)
    {
        Bomb* bomb = Fired<Bomb>(at, velocity);
        const ObjectId id = bomb->mId;
        for (int i = 0; i < 4000 && Alive(id); ++i)
            Objects().Update(step);
        EXPECT_FALSE(Alive(id));
        const auto bursts = Bursts();
        EXPECT_EQ(bursts.size(), 1u);
        const Vector3 burst = bursts.empty() ? Vector3() : bursts[0]->mPosition;
        for (Gibs* gibs : bursts)
            delete gibs;
        return burst;
    }
};

TEST_F(MunitionsTest, ABombTouchesNothingForHalfASecondAndKeepsItsNoseOnItsPath)
{
    Bomb* bomb = Fired<Bomb>(Vector3(1000, 1000, 800), Vector3(100, 0, 0));
    bomb->SetProperty(RoundSymbol::kValues, MessageArg(int32_t(1)), MessageArg(int32_t(9000)));
    EXPECT_EQ(bomb->mCollisionFlags, 0x14u);
    EXPECT_EQ(bomb->mDamage, 9000u);
    int opened = -1;
    for (int i = 0; i < 45; ++i) {
        const float speed = std::sqrt(bomb->mVelocity.LengthSquared());
        Frames(1);
        ASSERT_TRUE(bomb->mActive);
        if (opened < 0 && bomb->mCollisionFlags == 0x3Cu)
            opened = i;
        EXPECT_EQ(bomb->mCollisionFlags, opened < 0 ? 0x14u : 0x3Cu) << i;
        // The body frame's x axis is the path; the speed is the integrator's alone.
        const Vector3 world = bomb->ToWorld(bomb->mVelocity);
        Vector3 nose = bomb->ToWorld(Vector3(1, 0, 0));
        Vector3 path = world;
        path.Normalize();
        EXPECT_GT(nose.Dot(path), 0.999f) << i;
        EXPECT_NEAR(std::fabs(bomb->mVelocity.x), std::sqrt(world.LengthSquared()), 0.05f * speed) << i;
    }
    // Opened on the first update after 0.5 s of flight.
    EXPECT_GT(float(opened + 1) * kFrame, 0.5f);
    EXPECT_LE(float(opened + 1) * kFrame, 0.5f + 2.0f * kFrame + 1e-4f);
    // It has turned nose down.
    EXPECT_LT(bomb->ToWorld(Vector3(1, 0, 0)).z, -0.1f);
}

TEST_F(MunitionsTest, OnTheGroundABombBurstsAndBlastsAllButMunitionsAndItsLauncher)
{
    auto* launcher = Body(Vector3(2050, 2000, 0));
    auto* near = Body(Vector3(2000, 2090, 0));
    auto* far = Body(Vector3(2000, 2101, 0));
    Bomb* other = Fired<Bomb>(Vector3(2000, 1950, 400));
    Bomb* bomb = Fired<Bomb>(Vector3(2000, 2000, 6), Vector3(0, 0, -50));
    bomb->SetProperty(RoundSymbol::kShooter, Id(launcher->mId), MessageArg());
    const ObjectId id = bomb->mId;
    Frames(5);
    EXPECT_FALSE(Alive(id));
    EXPECT_TRUE(other->mActive);
    EXPECT_EQ(Hits(std::vector<Watched<PhysicalObject>*>{launcher, near, far}, id),
              std::vector<Watched<PhysicalObject>*>{near});
    const auto bursts = Bursts();
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_EQ(bursts[0]->GetKind(), 3);
    EXPECT_EQ(bursts[0]->mLifetime, 5.0f);
}

// A bomb comes down where its path meets the ground, not where the step that took it under the
// ground ended: at a low frame rate the step carries it tens of units on. Released level and fast
// over ground that rises ahead of it, at steps of 1/300 s to the longest the game takes, 0.75 s.
TEST_F(MunitionsTest, ABombBurstsWhereItsPathMeetsTheGroundWhateverTheStep)
{
    mTerrain->SetBareGround({.base = 10.0f, .slopeX = 0.05f});
    const auto burstAt = [&](float step) { return BurstOfABomb(Vector3(1000, 1000, 160), Vector3(180, 0, 0), step); };
    const Vector3 reference = burstAt(1.0f / 300.0f);
    // On the ground there.
    EXPECT_NEAR(reference.z, mTerrain->GetSurfaceHeight(reference), 1.0f);
    EXPECT_GT(reference.x, 1200.0f);
    const struct {
        float step;
        float within;
    } steps[] = {{1.0f / 60.0f, 0.5f}, {1.0f / 20.0f, 1.0f}, {1.0f / 10.0f, 2.0f}, {0.25f, 4.0f}, {0.75f, 10.0f}};
    for (const auto& s : steps) {
        const Vector3 at = burstAt(s.step);
        EXPECT_LT(std::sqrt((at - reference).LengthSquared()), s.within) << s.step;
    }
}

// A long step carried a bomb over a ridge: it was looked for on the ground only at the step's end,
// which lay beyond the ridge and aloft, and it burst on the ground far behind it. A ridge 80 units
// wide and 50 high across its path, which it meets half a second after its release.
TEST_F(MunitionsTest, ABombMeetsARidgeThatALongStepWouldCarryItOver)
{
    ASSERT_TRUE(LoadQuadrants(Ridge(2024.0f, 40.0f, 50.0f, 10.0f), "ridge.tgf"));
    const auto burstAt = [&](float step) { return BurstOfABomb(Vector3(1920, 1500, 55), Vector3(180, 0, 0), step); };
    const Vector3 reference = burstAt(1.0f / 300.0f);
    // On the ridge's near side.
    EXPECT_GT(reference.x, 1990.0f);
    EXPECT_LT(reference.x, 2024.0f);
    EXPECT_GT(reference.z, 30.0f);
    for (const float step : {1.0f / 10.0f, 0.25f, 0.5f, 0.75f})
        EXPECT_LT(std::sqrt((burstAt(step) - reference).LengthSquared()), 2.0f) << step;
}

// A strike's bombs fall side by side and pass through each other, as through the aircraft that let
// them go: bombs let go in the same frame were taken for each other along their paths and shot
// each other down. Whatever else meets a bomb still shoots it down: a bomb of another launcher, or
// one of no launcher. Two armed bombs fly head on through each other, at 10 and 300 frames a
// second (a bomb looks along its path for what it meets, the pass at the end of each frame).
TEST_F(MunitionsTest, BombsOfOneLauncherPassThroughEachOtherAndShootDownAnyOther)
{
    const struct {
        const char* name;
        ObjectId first;
        ObjectId second;
        bool pass;
    } cases[] = {
        {"let go by one aircraft", 77, 77, true},
        {"let go by two aircraft", 77, 78, false},
        {"one of no launcher", 77, kNoObjectId, false},
        {"both of no launcher", kNoObjectId, kNoObjectId, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const float rate : {10.0f, 300.0f}) {
            SCOPED_TRACE(rate);
            Bomb* a = Fired<Bomb>(Vector3(4000, 4000, 800), Vector3(100, 0, 0));
            Bomb* b = Fired<Bomb>(Vector3(4060, 4000, 800), Vector3(-100, 0, 0));
            for (auto [bomb, launcher] : {std::pair{a, c.first}, std::pair{b, c.second}}) {
                bomb->mLauncherId = launcher;
                bomb->mFlightTime = 1.0f;
                bomb->mCollisionFlags = Bomb::kArmedFlags;
            }
            const ObjectId ids[] = {a->mId, b->mId};
            for (int i = 0; i < int(rate * 0.6f); ++i) {
                Objects().Update(1.0f / rate);
                Objects().CollisionPass(1.0f / rate);
            }
            for (const ObjectId id : ids)
                EXPECT_EQ(Alive(id), c.pass);
            EXPECT_EQ(Bursts().size(), c.pass ? 0u : 2u);
            for (Gibs* gibs : Bursts())
                delete gibs;
            for (const ObjectId id : ids)
                if (GameObject* left = Objects().FindObject(id))
                    delete left;
        }
    }
}

TEST_F(MunitionsTest, ShotDownItBurstsWithoutABlast)
{
    struct Case {
        const char* name;
        ObjectId hitter;
        bool blast;
    } cases[] = {{"hit by something", 1234, false}, {"hit by nothing", kNoObjectId, true}};
    int bursts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* near = Body(Vector3(3000, 3020, 0));
        for (bool missile : {false, true}) {
            Bomb* bomb = missile ? Fired<Missile>(Vector3(3000, 3000, 300)) : Fired<Bomb>(Vector3(3000, 3000, 300));
            Objects().CollisionPass(0.0f);
            bomb->SetProperty(ObjectSymbol::kCollision, Id(c.hitter), MessageArg());
            EXPECT_FALSE(bomb->mActive);
            EXPECT_EQ(int(Bursts().size()), ++bursts);
            EXPECT_EQ(Hits(std::vector<Watched<PhysicalObject>*>{near}, bomb->mId).size(), c.blast ? 1u : 0u);
            // Spent, it ignores any further hit.
            bomb->SetProperty(ObjectSymbol::kCollision, Id(c.hitter), MessageArg());
            EXPECT_EQ(int(Bursts().size()), bursts);
            Frames(1);
        }
        delete near;
    }
}

TEST_F(MunitionsTest, GuidanceTakesEachBranch)
{
    const Vector3 at(1000, 1000, 500);
    const Vector3 g(0, 0, -kG);
    struct Case {
        const char* name;
        Vector3 line; // aim point minus position, in the body (and world) frame
        int32_t air;
        Vector3 force;
        float speedAfter; // body x speed after the step
    } cases[] = {
        {"inside half a second it snaps to 300 on the aim line", {50, 0, 0}, 0, {0, 0, kG}, 300.0f},
        {"a far ground point lofts at 4 g", {400, 0, 0}, 0, {250, 0, 4 * kG}, 150.0f},
        {"a ground point within the band: lateral times 8", {130, 20, 0}, 0, {0, 160, kG}, 150.0f},
        {"the same for an air target: no band", {130, 20, 0}, 1, {0, 20, kG}, 150.0f},
        {"a close ground point: gravity only", {100, 0, 0}, 0, {0, 0, kG}, 150.0f},
        {"a far air target: 1.25 g", {400, 0, 0}, 1, {250, 0, 1.25f * kG}, 150.0f},
        {"behind: no compensation, never braking", {-400, 100, 0}, 0, {0, 100, 0}, 150.0f},
        {"within 10 across it lets go", {5, 5, 50}, 0, {0, 0, 0}, 150.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Missile missile;
        missile.mPosition = at;
        missile.mAirTarget = c.air;
        missile.mTarget = Target(at + c.line);
        missile.UpdateMotion(g);
        EXPECT_NEAR(missile.GetCommand().x, c.force.x, 1e-3f);
        EXPECT_NEAR(missile.GetCommand().y, c.force.y, 1e-3f);
        EXPECT_NEAR(missile.GetCommand().z, c.force.z, 1e-3f);
        EXPECT_EQ(missile.mAcceleration, missile.GetCommand());
        EXPECT_NEAR(missile.mVelocity.x, c.speedAfter, 1e-3f);
        EXPECT_GE(missile.GetCommand().x, 0.0f);
    }
}

TEST_F(MunitionsTest, ALetGoMissileFallsOnWithoutTurningBack)
{
    Missile* missile = Fired<Missile>(Vector3(4000, 4000, 600), Vector3(150, 0, 0));
    missile->SetProperty(RoundSymbol::kTargetGround, Vec(Vector3(4003, 4004, 500)), Vec(Vector3()));
    Frames(1);
    EXPECT_FALSE(missile->mTarget.mIsPosition);
    EXPECT_EQ(missile->mTarget.mObjectId, kNoObjectId);
    for (int i = 0; i < 20; ++i) {
        Frames(1);
        ASSERT_TRUE(missile->mActive);
        EXPECT_EQ(missile->GetCommand(), Vector3());
        // Gravity alone: it keeps heading away from the origin.
        EXPECT_GT(missile->ToWorld(missile->mVelocity).x, 0.0f);
        EXPECT_NEAR(missile->ToWorld(missile->mVelocity).y, 0.0f, 1e-3f);
    }
    EXPECT_LT(missile->ToWorld(missile->mVelocity).z, -10.0f);
}

TEST_F(MunitionsTest, AMissileHitsItsTargetOnceAndIsGoneWithoutABlast)
{
    // The missile flies through the middle of its height.
    auto* target = Place<Watched<PhysicalObject>>(Vector3(5035, 5000, 295), {40, 20, 10});
    auto* bystander = Body(Vector3(5000, 5050, 300));
    Missile* missile = Fired<Missile>(Vector3(5000, 5000, 300), Vector3(150, 0, 0));
    missile->SetProperty(RoundSymbol::kTargetObject, Id(target->mId), Vec(Vector3()));
    const ObjectId id = missile->mId;
    Frames(10);
    EXPECT_FALSE(Alive(id));
    EXPECT_EQ(Hits(std::vector<Watched<PhysicalObject>*>{target}, id).size(), 1u);
    EXPECT_TRUE(bystander->Of(ObjectSymbol::kCollision).empty());
    ASSERT_EQ(Bursts().size(), 1u);
    EXPECT_EQ(Bursts()[0]->GetKind(), 3);
}

// A missile hits its target at any frame rate: at 300 units a second a step of a quarter second is
// 75 units, which carried it past the box between two looks, and it then turned back for it.
TEST_F(MunitionsTest, AMissileHitsItsTargetWhateverTheStep)
{
    for (const float step : {1.0f / 300.0f, 1.0f / 30.0f, 0.1f, 0.25f, 0.75f}) {
        SCOPED_TRACE(step);
        auto* target = Place<Watched<PhysicalObject>>(Vector3(5200, 5000, 295), {40, 20, 10});
        Missile* missile = Fired<Missile>(Vector3(5000, 5000, 300), Vector3(300, 0, 0));
        missile->SetProperty(RoundSymbol::kTargetObject, Id(target->mId), Vec(Vector3()));
        const ObjectId id = missile->mId;
        for (int i = 0; i < int(3.0f / step) && Alive(id); ++i)
            Objects().Update(step);
        EXPECT_FALSE(Alive(id));
        EXPECT_EQ(Hits(std::vector<Watched<PhysicalObject>*>{target}, id).size(), 1u);
        delete target;
    }
}

TEST_F(MunitionsTest, TargetsThatAreGoneLeaveAMissileCoasting)
{
    // A body that answers as a helicopter.
    auto* helicopter = Body(Vector3(6200, 6000, 400));
    helicopter->mKindBits |= kKindRotaryWing;
    Missile* missile = Fired<Missile>(Vector3(6000, 6000, 400), Vector3(150, 0, 0));
    missile->SetProperty(RoundSymbol::kTargetObject, Id(helicopter->mId), Vec(Vector3(0, 0, 2)));
    EXPECT_EQ(missile->mAirTarget, 1);
    EXPECT_NEAR(missile->mLaunchSpacing, 0.25f * 200 * 200, 1e-2f);
    EXPECT_EQ(missile->mAimOffset, Vector3(0, 0, 2));
    // Aimed at an object that does not exist: no air target, no spacing, no steering.
    missile->SetProperty(RoundSymbol::kTargetObject, Id(0x7777), Vec(Vector3()));
    EXPECT_EQ(missile->mAirTarget, 0);
    EXPECT_EQ(missile->mLaunchSpacing, 0.0f);
    Frames(1);
    EXPECT_EQ(missile->GetCommand(), Vector3());
    // A target destroyed in flight: it coasts on.
    missile->SetProperty(RoundSymbol::kTargetObject, Id(helicopter->mId), Vec(Vector3()));
    Frames(1);
    EXPECT_NE(missile->GetCommand(), Vector3());
    delete helicopter;
    Frames(1);
    EXPECT_EQ(missile->GetCommand(), Vector3());
    EXPECT_TRUE(missile->mActive);
}

TEST_F(MunitionsTest, TheTrailIsHeldByIdAndOutlivesTheMissile)
{
    Missile* missile = Fired<Missile>(Vector3(7000, 7000, 600), Vector3(150, 0, 0));
    missile->mScale = Vector3(2, 2, 2);
    Frames(1);
    auto trails = Effects<MissileTrail>("MissileTrail");
    ASSERT_EQ(trails.size(), 1u);
    EXPECT_EQ(missile->mTrailId, trails[0]->mId);
    EXPECT_EQ(trails[0]->mScale, Vector3(2, 2, 2));
    Frames(3);
    EXPECT_EQ(trails[0]->mPosition, missile->mPosition);
    // A trail that has gone counts as none: a new one follows.
    delete trails[0];
    Frames(1);
    trails = Effects<MissileTrail>("MissileTrail");
    ASSERT_EQ(trails.size(), 1u);
    EXPECT_EQ(missile->mTrailId, trails[0]->mId);
    delete missile;
    EXPECT_EQ(trails[0]->mLifetime, 5.0f);
}

TEST_F(MunitionsTest, VectorsThatAreNotFiniteAreRefused)
{
    Missile* missile = Fired<Missile>(Vector3(8000, 8000, 600), Vector3(150, 0, 0));
    missile->SetProperty(RoundSymbol::kTargetGround, Vec(Vector3(8400, 8000, 600)), Vec(Vector3(1, 1, 0)));
    const Vector3 velocity = missile->mVelocity;
    const struct {
        int32_t symbol;
        MessageArg a;
        MessageArg b;
    } cases[] = {
        {ObjectSymbol::kWorldVelocity, Vec(Vector3(kNaN, 0, 0)), MessageArg()},
        {RoundSymbol::kTargetGround, Vec(Vector3(0, INFINITY, 0)), Vec(Vector3())},
        {RoundSymbol::kTargetGround, Vec(Vector3(8000, 8000, 0)), Vec(Vector3(kNaN, 0, 0))},
        {RoundSymbol::kTargetObject, Id(missile->mId), Vec(Vector3(0, 0, -INFINITY))},
    };
    for (const auto& c : cases) {
        mLog.Clear();
        EXPECT_EQ(missile->SetProperty(c.symbol, c.a, c.b), 0) << c.symbol;
        EXPECT_TRUE(mLog.Contains("not finite")) << c.symbol;
        EXPECT_EQ(missile->mVelocity, velocity);
        EXPECT_EQ(missile->mTarget.mPosition, Vector3(8400, 8000, 600));
        EXPECT_EQ(missile->mAimOffset, Vector3(1, 1, 0));
    }
}

TEST_F(MunitionsTest, RecordsRoundTripAndRefuseShortOrNonFiniteOnes)
{
    Bomb* bomb = Fired<Bomb>(Vector3(9000, 9000, 500), Vector3(20, 0, -5));
    bomb->SetProperty(RoundSymbol::kValues, MessageArg(uint32_t(2)), MessageArg(uint32_t(4000)));
    bomb->SetProperty(RoundSymbol::kShooter, Id(42), MessageArg());
    bomb->SetProperty(RoundSymbol::kTargetGround, Vec(Vector3(9100, 9000, 0)), MessageArg());
    Missile* missile = Fired<Missile>(Vector3(9000, 9200, 500), Vector3(150, 0, 0));
    missile->SetProperty(RoundSymbol::kTargetGround, Vec(Vector3(9300, 9200, 0)), Vec(Vector3(0, 2, 0)));
    Frames(2);
    ASSERT_NE(missile->mTrailId, kNoObjectId);
    for (Bomb* original : {bomb, static_cast<Bomb*>(missile)}) {
        const bool isMissile = original == missile;
        SCOPED_TRACE(isMissile ? "missile" : "bomb");
        std::unique_ptr<Bomb> copy(isMissile ? static_cast<Bomb*>(new Missile) : new Bomb);
        const std::string bytes = Binary(*original);
        std::istringstream in(bytes);
        ASSERT_TRUE(copy->ReadBinary(in));
        EXPECT_EQ(Binary(*copy), bytes);
        EXPECT_EQ(copy->mDamage, original->mDamage);
        EXPECT_EQ(copy->mLauncherId, original->mLauncherId);
        EXPECT_EQ(copy->mFlightTime, original->mFlightTime);
        std::unique_ptr<Bomb> fromText(isMissile ? static_cast<Bomb*>(new Missile) : new Bomb);
        std::istringstream text(Text(*original));
        ASSERT_TRUE(fromText->ReadText(text));
        EXPECT_EQ(Text(*fromText), Text(*original));
        for (size_t cut : {size_t(1), size_t(4), size_t(9)}) {
            std::unique_ptr<Bomb> shortCopy(isMissile ? static_cast<Bomb*>(new Missile) : new Bomb);
            std::istringstream part(bytes.substr(0, bytes.size() - cut));
            EXPECT_FALSE(shortCopy->ReadBinary(part)) << cut;
            EXPECT_EQ(shortCopy->mLauncherId, kNoObjectId);
        }
    }
    auto* trailCopy = new Missile;
    std::istringstream in(Binary(*missile));
    ASSERT_TRUE(trailCopy->ReadBinary(in));
    EXPECT_EQ(trailCopy->mTrailId, missile->mTrailId);
    delete trailCopy;
    // A flight time that is no number fails the record.
    bomb->mFlightTime = kNaN;
    Bomb refused;
    std::istringstream nan(Binary(*bomb));
    EXPECT_FALSE(refused.ReadBinary(nan));
    EXPECT_EQ(refused.mFlightTime, 0.0f);
    // A clone keeps the values and the mass and starts afresh.
    bomb->mMass = 33.0f;
    std::unique_ptr<GameObject> clone(bomb->Clone());
    auto* cloned = static_cast<Bomb*>(clone.get());
    EXPECT_EQ(cloned->mDamage, 4000u);
    EXPECT_EQ(cloned->mDamageClass, 2u);
    EXPECT_EQ(cloned->mMass, 33.0f);
    EXPECT_EQ(cloned->mLauncherId, kNoObjectId);
    EXPECT_EQ(cloned->mFlightTime, 0.0f);
    EXPECT_FALSE(cloned->mTarget.mIsPosition);
    EXPECT_TRUE(cloned->mAirborne);
}

} // namespace
