// The artillery round: its flight time, where it bursts, the burst of each gun, the blast with the
// bridge under it, its removal, the messages it refuses, and its records.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <sstream>

#include "MunitionWorld.h"
#include "effects/Gibs.h"
#include "objects/MessageSymbols.h"

namespace {

class ProjectileTest : public MunitionWorld {
protected:
    // A round at the place aimed by 38 at the object, with the shooter and the values.
    Projectile* FireAt(const Vector3& from, const GameObject& target, ObjectId shooter = kNoObjectId,
                       const Vector3& offset = Vector3())
    {
        Projectile* round = Round(from);
        round->SetProperty(RoundSymbol::kShooter, Id(shooter), MessageArg());
        round->SetProperty(RoundSymbol::kTargetObject, Id(target.mId), Vec(offset));
        round->SetProperty(RoundSymbol::kValues, MessageArg(uint32_t(0)), MessageArg(uint32_t(500)));
        return round;
    }
};

TEST_F(ProjectileTest, ItBurstsAtItsTargetAfterItsFlightTime)
{
    struct Case {
        const char* name;
        float distance;
        int quietFrames; // frames after which it still waits
        int burstFrames; // frames after which it has burst
    } cases[] = {
        {"343 units take one second", 343.0f, 29, 31},
        {"686 units take two", 686.0f, 59, 61},
        {"no distance bursts on the next update", 0.0f, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* target = Body(Vector3(3000.0f + c.distance, 3000.0f, 0.0f));
        Projectile* round = FireAt(Vector3(3000.0f, 3000.0f, 0.0f), *target);
        const ObjectId id = round->mId;
        EXPECT_NEAR(round->mTimeToImpact, c.distance / 343.0f, 1e-5f);
        Frames(c.quietFrames);
        ASSERT_TRUE(Alive(id));
        EXPECT_TRUE(target->Of(ObjectSymbol::kCollision).empty());
        // The target moved meanwhile: it is hit where it now is.
        target->mPosition.y += 20.0f;
        Frames(c.burstFrames - c.quietFrames);
        EXPECT_FALSE(Alive(id));
        ASSERT_EQ(Hits(std::vector<Watched<PhysicalObject>*>{target}, id).size(), 1u);
        delete target;
    }
}

TEST_F(ProjectileTest, TargetsAreSetClearedAndRefused)
{
    auto* target = Body(Vector3(1343, 1000, 0));
    // Never given a target, a round waits.
    Projectile* idle = Round(Vector3(1000, 1000, 0));
    Frames(10);
    EXPECT_TRUE(Alive(idle->mId));
    EXPECT_EQ(idle->mTimeToImpact, FLT_MAX);

    // 38 naming no object is as if it never came, with a line in the log.
    Projectile* round = Round(Vector3(1000, 1000, 0));
    round->SetProperty(RoundSymbol::kTargetGround, Vec(Vector3(1000, 1686, 0)), Vec(Vector3(1, 2, 0)));
    EXPECT_EQ(round->SetProperty(RoundSymbol::kTargetObject, Id(0x7777), Vec(Vector3())), 0);
    EXPECT_TRUE(mLog.Contains("no target object 30583"));
    EXPECT_TRUE(round->HasGroundTarget());
    EXPECT_NEAR(round->mTimeToImpact, 2.0f, 1e-5f);
    EXPECT_EQ(round->mAimOffset, Vector3(1, 2, 0));

    // Vectors that are not finite are refused, each with a line.
    const struct {
        int32_t symbol;
        MessageArg a;
        MessageArg b;
    } refused[] = {
        {RoundSymbol::kTargetGround, Vec(Vector3(kNaN, 0, 0)), Vec(Vector3())},
        {RoundSymbol::kTargetGround, Vec(Vector3(1, 1, 0)), Vec(Vector3(0, INFINITY, 0))},
        {RoundSymbol::kTargetObject, Id(target->mId), Vec(Vector3(0, 0, kNaN))},
    };
    for (const auto& c : refused) {
        mLog.Clear();
        EXPECT_EQ(round->SetProperty(c.symbol, c.a, c.b), 0) << c.symbol;
        EXPECT_TRUE(mLog.Contains("not finite")) << c.symbol;
        EXPECT_TRUE(round->HasGroundTarget());
        EXPECT_EQ(round->mTarget.mPosition, Vector3(1000, 1686, 0));
    }

    // 40 after 38 leaves the time running, and the round bursts where the target was aimed at.
    round->SetProperty(RoundSymbol::kTargetObject, Id(target->mId), Vec(Vector3()));
    EXPECT_EQ(round->GetTargetId(), target->mId);
    target->mPosition.x = 1200.0f;
    round->SetProperty(RoundSymbol::kClearTarget, MessageArg(), MessageArg());
    EXPECT_NEAR(round->mTimeToImpact, 1.0f, 1e-5f);
    const ObjectId id = round->mId;
    Frames(31);
    EXPECT_FALSE(Alive(id));
    // 1343 is 143 from the moved target: out of the blast.
    EXPECT_TRUE(target->Of(ObjectSymbol::kCollision).empty());
}

TEST_F(ProjectileTest, EachGunHasItsBurst)
{
    struct Case {
        const char* gun;
        bool gibs;
    } cases[] = {{"203mm_Gun", true}, {"155mm_Gun", true}, {"152mm_Gun", true}, {"120mm_Gun", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gun);
        Weapon* gun = Gun(c.gun);
        auto* target = Body(Vector3(2000, 2000, 0));
        Projectile* round = FireAt(Vector3(2000, 1800, 0), *target, gun->mId, Vector3(0, 10, 0));
        const Quat turn = Quat::FromAxisAngle(Vector3(0, 0, 1), 0.5f);
        round->mOrientation = turn;
        Frames(20);
        const auto gibs = Effects<Gibs>("Gibs");
        const auto explosions = Effects<Explosion>("Explosion");
        ASSERT_EQ(gibs.size(), c.gibs ? 1u : 0u);
        ASSERT_EQ(explosions.size(), c.gibs ? 0u : 1u);
        GameObject* burst = c.gibs ? static_cast<GameObject*>(gibs[0]) : explosions[0];
        EXPECT_EQ(burst->mPosition, Vector3(2000, 2010, 0));
        if (c.gibs) {
            EXPECT_EQ(gibs[0]->GetKind(), 2);
            EXPECT_EQ(gibs[0]->mLifetime, 10.0f);
            EXPECT_EQ(gibs[0]->GetDebrisCount(), 0);
            EXPECT_EQ(gibs[0]->mOrientation, turn);
        }
        for (GameObject* effect : gibs)
            delete effect;
        for (GameObject* effect : explosions)
            delete effect;
        delete target;
        delete gun;
    }
    // A shooter that is no weapon (a minefield, or gone) makes no burst, but the blast still hits.
    auto* target = Body(Vector3(2000, 2000, 0));
    FireAt(Vector3(2000, 2000, 0), *target, target->mId);
    Frames(1);
    EXPECT_TRUE(Effects<Gibs>("Gibs").empty());
    EXPECT_TRUE(Effects<Explosion>("Explosion").empty());
    EXPECT_EQ(target->Of(ObjectSymbol::kCollision).size(), 1u);
}

TEST_F(ProjectileTest, TheBlastHitsEveryoneWithinAHundredOnceAndTheBridgeOnce)
{
    // The firer stands beside the target; one body is just out of reach.
    auto* firer = Body(Vector3(4000, 4060, 0));
    auto* target = Body(Vector3(4000, 4000, 0));
    auto* edge = Body(Vector3(4100, 4000, 0));
    auto* far = Body(Vector3(4100.5f, 4000, 0));
    auto* deck = new Watched<Bridge>;
    deck->mId = Objects().NextObjectId(true);
    deck->mPosition = Vector3(4030, 4000, 0);
    deck->mModel = LoadKit(BoxKit({40, 10, 1}));
    deck->BindModel(0, 0);
    deck->Register();
    LayDeck(*deck, Vector2(3990, 3990), Vector2(4050, 4010));
    Projectile* round = FireAt(Vector3(4000, 4000, 0), *target, firer->mId);
    const ObjectId id = round->mId;
    Frames(1);
    const std::vector<Watched<PhysicalObject>*> bodies{firer, target, edge, far};
    EXPECT_EQ(Hits(bodies, id), (std::vector<Watched<PhysicalObject>*>{firer, target, edge}));
    // In the radius list and under the point: hit once, not again by the bridge step.
    EXPECT_EQ(deck->Of(ObjectSymbol::kCollision).size(), 1u);

    // A bridge under the point but out of the list gets the bridge step's hit alone.
    deck->mMessages.clear();
    deck->mPosition = Vector3(9000, 9000, 0);
    SpanOver(*deck, Vector2(3990, 3990), Vector2(4050, 4010));
    Objects().CollisionPass(0.0f);
    FireAt(Vector3(4000, 4000, 0), *target, firer->mId);
    Frames(1);
    EXPECT_EQ(deck->Of(ObjectSymbol::kCollision).size(), 1u);
}

TEST_F(ProjectileTest, ALocalRoundIsQueuedASharedOneDestroyedThroughTheRouter)
{
    auto* target = Body(Vector3(5000, 5000, 0));
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared);
        mCounting->mDestroyed.clear();
        Projectile* round = Round(Vector3(5000, 5000, 0), shared);
        const ObjectId id = round->mId;
        round->SetProperty(RoundSymbol::kTargetObject, Id(target->mId), Vec(Vector3()));
        Frames(1);
        EXPECT_FALSE(Alive(id));
        EXPECT_EQ(mCounting->mDestroyed, shared ? std::vector<ObjectId>{id} : std::vector<ObjectId>{});
    }
    // Both burst once.
    EXPECT_EQ(target->Of(ObjectSymbol::kCollision).size(), 2u);
}

TEST_F(ProjectileTest, RecordsRoundTripAndRefuseShortOrNonFiniteOnes)
{
    auto* target = Body(Vector3(6000, 6000, 0));
    Projectile* round = FireAt(Vector3(6100, 6000, 0), *target, 77, Vector3(3, 4, 0));
    Projectile* ground = Round(Vector3(6000, 6100, 0));
    ground->SetProperty(RoundSymbol::kTargetGround, Vec(Vector3(6000, 6200, 5)), Vec(Vector3(1, 0, 0)));
    for (Projectile* original : {round, ground}) {
        const std::string bytes = Binary(*original);
        Projectile copy;
        std::istringstream in(bytes);
        ASSERT_TRUE(copy.ReadBinary(in));
        EXPECT_EQ(Binary(copy), bytes);
        EXPECT_EQ(copy.mTimeToImpact, original->mTimeToImpact);
        EXPECT_EQ(copy.mShooterId, original->mShooterId);
        EXPECT_EQ(copy.mAimOffset, original->mAimOffset);
        EXPECT_EQ(copy.GetTargetId(), original->GetTargetId());
        Projectile fromText;
        std::istringstream text(Text(*original));
        ASSERT_TRUE(fromText.ReadText(text));
        EXPECT_EQ(Text(fromText), Text(*original));

        // Cut anywhere, or with a time that is no number, the record fails and changes nothing.
        for (size_t length : {bytes.size() - 1, bytes.size() - 13, size_t(GameObject::kBinaryRecordSize + 5)}) {
            Projectile cut;
            std::istringstream part(bytes.substr(0, length));
            EXPECT_FALSE(cut.ReadBinary(part)) << length;
            EXPECT_EQ(cut.mTimeToImpact, FLT_MAX);
        }
    }
    Projectile broken;
    broken.mTimeToImpact = kNaN;
    Projectile copy;
    std::istringstream in(Binary(broken));
    EXPECT_FALSE(copy.ReadBinary(in));
    EXPECT_EQ(copy.mTimeToImpact, FLT_MAX);
    // A clone keeps the values and the weapon, and waits for a target.
    std::unique_ptr<GameObject> clone(round->Clone());
    auto* cloned = static_cast<Projectile*>(clone.get());
    EXPECT_EQ(cloned->mDamage, 500u);
    EXPECT_EQ(cloned->mShooterId, 77u);
    EXPECT_EQ(cloned->mTimeToImpact, FLT_MAX);
    EXPECT_EQ(cloned->GetTargetId(), kNoObjectId);
    EXPECT_EQ(cloned->mAimOffset, Vector3());
}

} // namespace
