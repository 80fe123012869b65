// Close air support: the request and its refusals, the entry at the nearest edge, the bomb pairs,
// the exit, the lost aircraft, the records and a resumed sortie; then a whole sortie from a force's
// request to the script event, played twice to the same save.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "objects/MessageSymbols.h"
#include "tests/objects/PhysicsWorld.h"
#include "tests/session/RecordingRouter.h"
#include "tests/support/BombEnds.h"
#include "tools/WorldFileWriter.h"
#include "effects/Gibs.h"
#include "vehicles/Bomb.h"
#include "vehicles/CAS.h"
#include "vehicles/FixedWing.h"
#include "vehicles/Tracked.h"

namespace {

constexpr float kDt = 1.0f / 30.0f;
constexpr float kMap = 4096.0f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

MessageArg VectorArg(const Vector3& v)
{
    MessageArg arg;
    arg.SetVector3(v);
    return arg;
}

// A bomb that keeps the messages its strike sends it, and writes down how it ended.
class StandInBomb : public bombends::Ended<Bomb> {
public:
    GameObject* Clone() const override { return new StandInBomb(*this); }
    int SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b) override
    {
        mSymbols.push_back(symbol);
        uint32_t launcher = 0;
        if (symbol == RoundSymbol::kShooter && a.ReadUnsigned(launcher))
            mLauncherId = launcher;
        return Ended::SetProperty(symbol, a, b);
    }
    std::vector<int32_t> mSymbols;
};

class CASTest : public PhysicsWorld {
protected:
    void SetUp() override
    {
        PhysicsWorld::SetUp();
        WorldExtent = uint32_t(kMap);
        SetGround(*mTerrain, &BareGround::base, 20.0f);
        Build();
    }

    // A fresh manager with the templates, a recording router and the two forces.
    void Build()
    {
        gTestGame.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        *gTestGame.mBattle.mRandom = LaggedFibonacciRandom(kSeed);
        FastRandom::Seed(kSeed);
        auto router = std::make_unique<RecordingRouter>();
        mRouter = router.get();
        gTestGame.mBattle.mArbiter->SetRouter(std::move(router));
        AddForce(1, 1, 1);
        AddForce(2, 2, 2);
        Rules().mLocalForce = 1;
        Rules().mGameType = RulesEngine::kSinglePlayer;
        for (const char* name : {"Gibs", "SmokeStack", "ImpactEffect"}) {
            GameObject* effect = CreateObjectByClassName(name);
            effect->mTemplateName = name;
            Objects().AddTemplate(std::unique_ptr<GameObject>(effect));
        }
        for (const char* name : {"Harrier", "Fulcrum"}) {
            auto plane = std::make_unique<Watched<FixedWing>>();
            plane->mTemplateName = name;
            plane->mModel = LoadKit(BoxKit({10, 12, 3}));
            plane->BindModel(0, 0);
            plane->mBaseMaxSpeed = 200.0f;
            plane->mMaxSpeed = 200.0f;
            // Made at its entry height, it is in the air from its first step: the game's aircraft
            // reads its kit there, which finds it clear of the ground.
            plane->mAirborne = true;
            Objects().AddTemplate(std::move(plane));
        }
        auto bomb = std::make_unique<StandInBomb>();
        bomb->mTemplateName = "Bomb";
        bomb->mDamage = 5000;
        Objects().AddTemplate(std::move(bomb));
        auto marker = std::make_unique<GameObject>();
        marker->mTemplateName = "Marker";
        Objects().AddTemplate(std::move(marker));
    }

    Watched<CAS>* Strike(const Vector3& at, int32_t sorties, int32_t owner = 1, const char* side1 = "Harrier")
    {
        auto* strike = new Watched<CAS>;
        strike->mId = Objects().NextObjectId(true);
        strike->mPosition = at;
        strike->mOwner = owner;
        strike->SetAircraftNames(side1, "Fulcrum");
        strike->SetSortiesLeft(sorties);
        strike->Register();
        return strike;
    }

    Watched<FixedWing>* AircraftOf(const CAS& strike)
    {
        return dynamic_cast<Watched<FixedWing>*>(strike.GetAircraft());
    }

    // Steps the strike, then the aircraft, as the manager would in that order.
    void Step(CAS& strike, int frames)
    {
        for (int i = 0; i < frames; ++i) {
            strike.Update(kDt);
            if (GameObject* aircraft = strike.GetAircraft(); aircraft != nullptr && aircraft->mActive)
                aircraft->Update(kDt);
        }
    }

    // The pilot's calls played so far, of every name a sortie may speak.
    size_t HeardCalls() const
    {
        const std::string folder =
            std::string(gTestGame.mLanguageManager->GetLanguageName(gTestGame.mSettings->mLanguage).GetText()) + "\\";
        size_t heard = 0;
        for (const char* side : {"va_", "ca_"})
            for (const char* call : {"asa1", "asa2", "asa3", "ga1", "ga2", "asd1", "asd2", "asd3", "gd1", "gd2"})
                heard += mSounds->Latest((folder + side + call + ".wav").c_str()) != nullptr ? 1 : 0;
        return heard;
    }

    static int32_t Integer(const MessageArg& arg)
    {
        int32_t value = -1;
        arg.ReadInteger(value);
        return value;
    }

    RecordingRouter* mRouter = nullptr;
};

TEST_F(CASTest, RequestsWithoutSortiesOrAFinitePointOnTheMapAreRefusedAndCostNothing)
{
    const struct {
        const char* name;
        int32_t sorties;
        MessageArg point;
        const char* logged;
    } cases[] = {
        {"no sorties", 0, VectorArg(Vector3(2000, 2000, 20)), nullptr},
        {"negative sorties act as none", -4, VectorArg(Vector3(2000, 2000, 20)), nullptr},
        {"not a point", 1, MessageArg(int32_t(3)), "finite point"},
        {"a NaN point", 1, VectorArg(Vector3(kNaN, 2000, 20)), "finite point"},
        {"west of the map", 1, VectorArg(Vector3(-1, 2000, 20)), "finite point"},
        {"north of the map", 1, VectorArg(Vector3(2000, kMap + 1, 20)), "finite point"},
        {"no aircraft of that name", 1, VectorArg(Vector3(2000, 2000, 20)), "no object template"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mLog.Clear();
        Watched<CAS>* strike = Strike(Vector3(100, 2000, 0), c.sorties, 1,
                                      std::string(c.name) == "no aircraft of that name" ? "Tornado" : "Harrier");
        const int handled = strike->SetProperty(AircraftSymbol::kRequest, c.point, MessageArg());
        EXPECT_EQ(handled, c.logged != nullptr && std::string(c.logged) == "no object template" ? 1 : 0);
        EXPECT_FALSE(strike->IsSortieActive());
        EXPECT_EQ(strike->GetSortiesLeft(), std::max(c.sorties, 0));
        EXPECT_TRUE(strike->Of(AircraftSymbol::kStarted).empty());
        if (c.logged != nullptr) {
            EXPECT_TRUE(mLog.Contains(c.logged));
        }
    }
    EXPECT_TRUE(Effects<FixedWing>("Harrier").empty());
}

TEST_F(CASTest, TheAircraftEntersAtTheNearestEdgeAboveTheGroundHeadingForThePoint)
{
    SetGround(*mTerrain, &BareGround::slopeX, 0.01f);
    const Vector3 target(2000, 2000, 40);
    const struct {
        const char* name;
        Vector3 at;
        Vector3 entry;
    } cases[] = {
        {"near the west edge: level with its own y", Vector3(100, 1500, 0), Vector3(0, 1500, 0)},
        {"near the south edge", Vector3(2500, 60, 0), Vector3(2500, 0, 0)},
        {"near the east edge", Vector3(4000, 3000, 0), Vector3(kMap, 3000, 0)},
        {"near the north edge", Vector3(700, 4050, 0), Vector3(700, kMap, 0)},
        {"equally near west and south: west, the first", Vector3(50, 50, 0), Vector3(0, 50, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Watched<CAS>* strike = Strike(c.at, 2);
        ASSERT_EQ(strike->SetProperty(AircraftSymbol::kRequest, VectorArg(target), MessageArg()), 1);
        ASSERT_TRUE(strike->IsSortieActive());
        EXPECT_EQ(strike->GetSortiesLeft(), 1);
        Watched<FixedWing>* plane = AircraftOf(*strike);
        ASSERT_NE(plane, nullptr);
        EXPECT_EQ(plane->mOwner, 1);
        EXPECT_NEAR(plane->mPosition.x, c.entry.x, 1e-3f);
        EXPECT_NEAR(plane->mPosition.y, c.entry.y, 1e-3f);
        EXPECT_NEAR(plane->mPosition.z, mTerrain->GetSurfaceHeight(c.entry) + CAS::kEntryHeight, 1e-3f);
        const Vector3 nose = plane->ToWorld(Vector3(1, 0, 0));
        const Vector3 toTarget(target.x - c.entry.x, target.y - c.entry.y, 0);
        EXPECT_NEAR(nose.Dot(toTarget), std::sqrt(toTarget.LengthSquared()), 1e-2f);
        // Weapons and a controller, then the point as its goal.
        ASSERT_EQ(plane->Of(VehicleSymbol::kCreateWeapons).size(), 1u);
        const auto goals = plane->Of(VehicleSymbol::kGoal);
        ASSERT_EQ(goals.size(), 1u);
        ASSERT_NE(goals[0].mA.GetVector2(), nullptr);
        EXPECT_EQ(goals[0].mA.GetVector2()->x, target.x);
        EXPECT_EQ(strike->Of(AircraftSymbol::kStarted).size(), 1u);
        // A second request while it flies is not handled.
        EXPECT_EQ(strike->SetProperty(AircraftSymbol::kRequest, VectorArg(target), MessageArg()), 0);
        EXPECT_EQ(strike->GetSortiesLeft(), 1);
    }
}

// A pair falls where the aircraft was at the moment it may: the stretch it flew since the last
// update is searched, so the pairs are a release interval apart in the flight's own time, not
// whole frames apart.
TEST_F(CASTest, BombsFallInPairsAcrossTheAircraftWhileTheMissWindowHolds)
{
    const Vector3 target(2000, 2000, 20);
    Watched<CAS>* strike = Strike(Vector3(100, 2000, 0), 1);
    ASSERT_EQ(strike->SetProperty(AircraftSymbol::kRequest, VectorArg(target), MessageArg()), 1);
    FixedWing* plane = AircraftOf(*strike);
    ASSERT_NE(plane, nullptr);
    std::vector<float> releaseTimes;
    // Where the strike saw the aircraft at its last update, and when.
    Vector3 last = plane->mPosition;
    float lastTime = 0.0f;
    float now = 0.0f;
    for (int frame = 0; frame < int(20.0f / kDt) && !strike->IsLeaving(); ++frame) {
        const Vector3 p = plane->mPosition;
        const Vector3 v = plane->ToWorld(plane->mVelocity);
        const Quat turn = plane->mOrientation;
        const size_t before = strike->Of(AircraftSymbol::kReleaseBomb).size();
        Step(*strike, 1);
        const auto releases = strike->Of(AircraftSymbol::kReleaseBomb);
        for (size_t k = before; k < releases.size(); k += 2) {
            ASSERT_LT(k + 1, releases.size());
            const Vector3 left = *releases[k].mA.GetVector3();
            const Vector3 right = *releases[k + 1].mA.GetVector3();
            // Both from one point of the stretch, 20 units apart across the aircraft, 5 below it.
            const Vector3 from = left - turn.Rotate(Vector3(0, -10, -5));
            EXPECT_NEAR((right - (from + turn.Rotate(Vector3(0, 10, -5)))).LengthSquared(), 0.0f, 1e-3f);
            const Vector3 stretch = p - last;
            const float share = stretch.Dot(from - last) / stretch.LengthSquared();
            ASSERT_GE(share, -1e-4f);
            ASSERT_LE(share, 1.0f + 1e-4f);
            EXPECT_NEAR((last + stretch * share - from).LengthSquared(), 0.0f, 1e-2f);
            releaseTimes.push_back(lastTime + share * (now - lastTime));
            EXPECT_NEAR((*releases[k].mB.GetVector3() - v).LengthSquared(), 0.0f, 1e-3f);
            // Inside the window, the first at its edge: closing and within the reach of a falling bomb.
            const float fall = (from.z - target.z) * -2.0f / PhysicalObject::kGravity;
            const float d2 = (from.x - target.x) * (from.x - target.x) + (from.y - target.y) * (from.y - target.y);
            const float miss = (v.x * v.x + v.y * v.y) * fall - d2;
            EXPECT_GT(miss, CAS::kMissLow - 10.0f);
            EXPECT_LT(miss, CAS::kMissHigh);
            EXPECT_LT(v.x * (from.x - target.x) + v.y * (from.y - target.y), 0.0f);
        }
        last = p;
        lastTime = now;
        now += kDt;
    }
    ASSERT_TRUE(strike->IsLeaving());
    ASSERT_GE(releaseTimes.size(), 5u);
    for (size_t i = 1; i < releaseTimes.size(); ++i)
        EXPECT_NEAR(releaseTimes[i] - releaseTimes[i - 1], CAS::kReleaseInterval, 1e-3f) << i;
    // Every bomb carries the aircraft's velocity and spares it.
    const auto bombs = Effects<StandInBomb>("Bomb");
    ASSERT_EQ(bombs.size(), 2 * releaseTimes.size());
    for (const StandInBomb* bomb : bombs) {
        EXPECT_EQ(bomb->mSymbols, (std::vector<int32_t>{ObjectSymbol::kWorldVelocity, RoundSymbol::kShooter}));
        EXPECT_EQ(bomb->mLauncherId, plane->mId);
        EXPECT_EQ(bomb->mOwner, 1);
    }
    // Leaving, no more fall; a release without an aircraft does nothing.
    Step(*strike, 30);
    EXPECT_EQ(Effects<StandInBomb>("Bomb").size(), bombs.size());
    Watched<CAS>* idle = Strike(Vector3(100, 100, 0), 1);
    EXPECT_EQ(idle->SetProperty(AircraftSymbol::kReleaseBomb, VectorArg(target), VectorArg(Vector3())), 0);
    EXPECT_EQ(Effects<StandInBomb>("Bomb").size(), bombs.size());
}

// The same strike flown at 10, 20, 60 and 300 frames a second, the object manager stepping it as
// the game does, and with frames of half a second to a second and a half among them while its bombs
// fall: the pairs fall at the same moments of the flight, every bomb is where it would be at any
// moment (one let go within a frame is where it would be at the frame's end, not where it was let
// go), each bursts with its blast at the same place, and the aircraft turns for the exit once and
// leaves. Over flat ground, up and down a slope and over hills (the window hangs on the height the
// aircraft holds over the ground under its whole path), on a course that passes the point just
// within the overflight's reach, which a step of a tenth of a second (20 units) carries the
// aircraft across between two looks, from a nose turned off the point, which the aircraft must turn
// back onto at the same rate whatever the step, and over a column of tanks, each under the path of
// one bomb, which bursts on it (at 10 frames a second every other one went through its tank between
// two looks of the collision pass and burst on the ground beyond). The strike's own bombs fall side
// by side and never shoot each other down (those made in one frame were taken for each other there).
class CASFrameRateTest : public CASTest {
protected:
    // Frames are counted in three-hundredths of a second, so that every frame rate's clock passes
    // the same moments: the bombs are looked at every half second.
    static constexpr int kTicksASecond = 300;
    static constexpr int kLookTicks = 150;

    struct Frames {
        const char* mName;
        int mTicks;
        // While bombs fall, every so many frames one of this length.
        int mLongTicks = 0;
        int mEvery = 0;
    };

    struct Flight {
        std::vector<Vector3> mBlasts;
        // Bombs that burst without their blast, and those of them on the tanks under the strike.
        size_t mShotDown = 0;
        std::vector<int> mOnVehicles;
        size_t mReleases = 0;
        int mTurns = 0;
        std::vector<int32_t> mOver;
        // Where each bomb was (by the order the bombs were made) at each look (by its time), and
        // how long the frame that ended there was.
        std::map<int, std::map<size_t, Vector3>> mLooks;
        std::map<int, int> mFrameBefore;
    };

    struct Case {
        const char* mName;
        float mBase;
        float mSlope;
        // How far beside the point the course runs (north of it).
        float mBeside;
        // How far the nose is turned off the point at the edge (radians, to the left).
        float mOffCourse = 0.0f;
        // Tanks stand under the strike's left-hand bombs.
        bool mTanks = false;
    };

    // Ridges across the course, 5 to 115 units high, on a map of 4 by 4 quadrants.
    void LoadHills()
    {
        quadrantwriter::Options options;
        options.quadrantsPerRow = options.rows = 4;
        options.heights = [](int column, int) {
            const float x = float(column) * kMap / 256.0f;
            const float height = 60.0f + 35.0f * std::sin(x / 170.0f) + 20.0f * std::sin(x / 53.0f + 1.3f);
            return uint8_t(std::lround(height * 0.5f));
        };
        options.air = options.land = quadrantwriter::RegionWithHoles(kMap, 10, {});
        ASSERT_TRUE(LoadQuadrants(options, "hills.tgf"));
        mHills = true;
    }

    Flight Fly(const Case& c, const Frames& frames)
    {
        Build();
        bombends::Ends().clear();
        if (!mHills)
            mTerrain->SetBareGround({.base = c.mBase, .slopeX = c.mSlope});
        const Vector3 target(2000, 2000, mTerrain->GetSurfaceHeight(Vector3(2000, 2000, 0)));
        Watched<CAS>* strike = Strike(Vector3(100, 2000, 0), 1);
        std::vector<Tracked*> tanks;
        // Every third bomb of the left-hand side lands on one (they land 40 units apart).
        for (float x = 1700.0f; c.mTanks && x <= 2300.0f; x += 120.0f) {
            auto* tank = Place<Tracked>(Vector3(x, 1990, mTerrain->GetSurfaceHeight(Vector3(x, 1990, 0))), {20, 11, 8});
            // None is wrecked: each stands under every bomb of its stretch.
            tank->mMaxHitPoints = tank->mHitPoints = 4000000000u;
            tanks.push_back(tank);
        }
        EXPECT_EQ(strike->SetProperty(AircraftSymbol::kRequest, VectorArg(target), MessageArg()), 1);
        Flight flight;
        FixedWing* plane = AircraftOf(*strike);
        EXPECT_NE(plane, nullptr);
        if (plane == nullptr)
            return flight;
        if (c.mBeside != 0.0f) {
            // Moved aside at the edge and sent along the parallel course.
            plane->mPosition.y += c.mBeside;
            MessageArg goal;
            goal.SetVector2(Vector2(kMap - 10.0f, target.y + c.mBeside));
            plane->SetProperty(VehicleSymbol::kGoal, goal, MessageArg());
        }
        if (c.mOffCourse != 0.0f) {
            MessageArg turn;
            turn.SetQuat(plane->mOrientation * Quat::FromAxisAngle(Vector3(0, 0, 1), c.mOffCourse));
            plane->SetProperty(ObjectSymbol::kOrientation, turn, MessageArg());
        }
        std::map<int, std::map<ObjectId, Vector3>> looks;
        std::set<ObjectId> bombs;
        bool leaving = false;
        int over = -1;
        int frame = 0;
        for (int ticks = 0; ticks < 90 * kTicksASecond && (over < 0 || ticks < over + 8 * kTicksASecond); ++frame) {
            const std::vector<StandInBomb*> falling = Effects<StandInBomb>("Bomb");
            const bool longFrame = frames.mEvery > 0 && !falling.empty() && frame % frames.mEvery == frames.mEvery - 1;
            const int length = longFrame ? frames.mLongTicks : frames.mTicks;
            const float step = float(length) / float(kTicksASecond);
            Objects().Update(step);
            Objects().CollisionPass(step);
            ticks += length;
            for (const StandInBomb* bomb : Effects<StandInBomb>("Bomb")) {
                bombs.insert(bomb->mId);
                if (ticks % kLookTicks == 0)
                    looks[ticks][bomb->mId] = bomb->mPosition;
            }
            flight.mFrameBefore[ticks] = length;
            flight.mTurns += strike->IsLeaving() && !leaving ? 1 : 0;
            leaving = strike->IsLeaving();
            if (over < 0 && !strike->IsSortieActive())
                over = ticks;
        }
        flight.mOnVehicles.assign(tanks.size(), 0);
        for (const bombends::End& end : bombends::Ends()) {
            bombs.insert(end.mId);
            if (end.mBlast) {
                flight.mBlasts.push_back(end.mAt);
                continue;
            }
            ++flight.mShotDown;
            for (size_t i = 0; i < tanks.size(); ++i)
                flight.mOnVehicles[i] += end.mHitter == tanks[i]->mId ? 1 : 0;
        }
        // The bombs by the order they were made in (their ids rise).
        std::map<ObjectId, size_t> order;
        for (const ObjectId id : bombs)
            order.emplace(id, order.size());
        for (const auto& [time, at] : looks)
            for (const auto& [id, position] : at)
                flight.mLooks[time][order[id]] = position;
        flight.mReleases = strike->Of(AircraftSymbol::kReleaseBomb).size();
        for (const auto& message : strike->Of(AircraftSymbol::kOver))
            flight.mOver.push_back(Integer(message.mA));
        return flight;
    }

    // The farthest a point of one list lies from the nearest of the other.
    static float Farthest(const std::vector<Vector3>& points, const std::vector<Vector3>& from)
    {
        float worst = 0.0f;
        for (const Vector3& point : points) {
            float nearest = 1e9f;
            for (const Vector3& other : from)
                nearest = std::min(nearest, std::sqrt((point - other).LengthSquared()));
            worst = std::max(worst, nearest);
        }
        return worst;
    }

    // Every case at every frame rate against 300 frames a second.
    void FlyAtEveryRate(const std::vector<Case>& cases)
    {
        const Frames rates[] = {
            {"10 frames a second", 30},
            {"20 frames a second", 15},
            {"60 frames a second", 5},
            {"300 frames a second", 1},
            {"10 frames a second, a frame of half a second in every four", 30, 150, 4},
            {"20 frames a second, a frame of a second in every six", 15, 300, 6},
            {"60 frames a second, a frame of a second and a half in every ten", 5, 450, 10},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.mName);
            const Flight reference = Fly(c, rates[3]);
            EXPECT_GE(reference.mReleases, 10u);
            if (c.mTanks)
                EXPECT_EQ(reference.mOnVehicles, std::vector<int>(6, 1));
            for (const Frames& frames : rates) {
                SCOPED_TRACE(frames.mName);
                const Flight flight = Fly(c, frames);
                EXPECT_EQ(flight.mTurns, 1);
                EXPECT_EQ(flight.mOver, std::vector<int32_t>{1});
                EXPECT_EQ(flight.mReleases, reference.mReleases);
                // Every bomb bursts with its blast, but those on the tanks.
                EXPECT_EQ(flight.mBlasts.size() + flight.mShotDown, flight.mReleases);
                EXPECT_EQ(flight.mOnVehicles, reference.mOnVehicles);
                EXPECT_EQ(flight.mShotDown,
                          size_t(std::accumulate(flight.mOnVehicles.begin(), flight.mOnVehicles.end(), 0)));
                // At the same places, and each bomb where it is at every look: within a few units,
                // a long frame's turn (drawn as a straight stretch) or a steady one's.
                const float near = frames.mEvery > 0 ? 10.0f : 3.0f;
                if (flight.mBlasts.size() == reference.mBlasts.size()) {
                    EXPECT_LT(Farthest(flight.mBlasts, reference.mBlasts), near);
                    EXPECT_LT(Farthest(reference.mBlasts, flight.mBlasts), near);
                }
                int compared = 0;
                for (const auto& [time, at] : flight.mLooks) {
                    const auto there = reference.mLooks.find(time);
                    if (there == reference.mLooks.end())
                        continue;
                    // A pair let go in a frame is made at the next one's start, where it is then: the
                    // pairs let go in the frame before the look may be still to come.
                    EXPECT_LE(at.size(), there->second.size()) << time;
                    EXPECT_GE(at.size() + 2 * size_t(flight.mFrameBefore.at(time) / 60 + 1), there->second.size())
                        << time;
                    for (const auto& [bomb, position] : at)
                        if (const auto same = there->second.find(bomb); same != there->second.end()) {
                            EXPECT_LT(std::sqrt((position - same->second).LengthSquared()), near)
                                << "bomb " << bomb << " at " << time << " ticks";
                            ++compared;
                        }
                }
                EXPECT_GT(compared, 0);
            }
        }
    }

    bool mHills = false;
};

TEST_F(CASFrameRateTest, TheSameStrikeLetsGoTheSamePairsThatBurstWithTheirBlastsAtTheSamePlacesAtAnyFrameRate)
{
    FlyAtEveryRate({
        {"over flat ground", 20.0f, 0.0f, 0.0f},
        {"up a slope", 20.0f, 0.03f, 0.0f},
        {"down a slope", 150.0f, -0.03f, 0.0f},
        {"passing just within reach of the point", 20.0f, 0.0f, 29.5f},
        {"turning onto the point from 20 degrees off it", 20.0f, 0.0f, 0.0f, 0.35f},
        {"over a column of tanks", 20.0f, 0.0f, 0.0f, 0.0f, true},
    });
}

TEST_F(CASFrameRateTest, OverHillsTheSameStrikeLetsGoTheSamePairsThatBurstWithTheirBlastsAtTheSamePlaces)
{
    LoadHills();
    FlyAtEveryRate({{"over hills", 0.0f, 0.0f, 0.0f}});
}

TEST_F(CASTest, TheExitLiesAheadOnTheEdgeNearestThePointAndNeverOnALineAlongTheCourse)
{
    const struct {
        const char* name;
        Vector3 target;
        Vector3 position;
        Vector3 velocity;
        Vector3 exit;
    } cases[] = {
        {"eastbound", Vector3(2000, 2000, 0), Vector3(1990, 2000, 0), Vector3(200, 0, 0), Vector3(kMap, 2000, 0)},
        {"westbound", Vector3(2000, 2000, 0), Vector3(2010, 2000, 0), Vector3(-200, 0, 0), Vector3(0, 2000, 0)},
        {"along the near south edge: the east edge", Vector3(2000, 100, 0), Vector3(1990, 100, 0), Vector3(200, 0, 0),
         Vector3(kMap, 100, 0)},
        {"along the near west edge, northbound", Vector3(50, 2000, 0), Vector3(50, 1980, 0), Vector3(0, 200, 0),
         Vector3(50, kMap, 0)},
        {"diagonal: the north edge is nearer", Vector3(1010, 3910, 0), Vector3(1000, 3900, 0), Vector3(100, 100, 0),
         Vector3(1196, kMap, 0)},
        {"standing still: the edge point nearest the aircraft", Vector3(120, 2000, 0), Vector3(100, 2000, 0),
         Vector3(0, 0, 0), Vector3(0, 2000, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vector3 exit(kNaN, kNaN, kNaN);
        CAS::ExitPoint(c.target, c.position, c.velocity, kMap, kMap, exit);
        EXPECT_NEAR(exit.x, c.exit.x, 1e-2f);
        EXPECT_NEAR(exit.y, c.exit.y, 1e-2f);
    }
}

TEST_F(CASTest, ADestroyedOrMissingAircraftEndsTheSortieAsLostAndAStrayTemplateIsRefused)
{
    const Vector3 target(2000, 2000, 20);
    for (const bool destroyed : {true, false}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "missing");
        Watched<CAS>* strike = Strike(Vector3(100, 2000, 0), 2);
        ASSERT_EQ(strike->SetProperty(AircraftSymbol::kRequest, VectorArg(target), MessageArg()), 1);
        FixedWing* plane = AircraftOf(*strike);
        ASSERT_NE(plane, nullptr);
        Step(*strike, 3);
        if (destroyed)
            plane->mDamageState = PhysicalObject::kDestroyed;
        else
            delete plane;
        Step(*strike, 1);
        const auto over = strike->Of(AircraftSymbol::kOver);
        ASSERT_EQ(over.size(), 1u);
        EXPECT_EQ(Integer(over[0].mA), 0);
        EXPECT_FALSE(strike->IsSortieActive());
        EXPECT_EQ(strike->GetAircraft(), nullptr);
        EXPECT_EQ(strike->GetSortiesLeft(), 1);
        // The strike is free for the next one.
        ASSERT_EQ(strike->SetProperty(AircraftSymbol::kRequest, VectorArg(target), MessageArg()), 1);
        EXPECT_TRUE(strike->IsSortieActive());
    }

    // A template that makes no vehicle: removed, logged, nothing spent.
    mLog.Clear();
    Watched<CAS>* stray = Strike(Vector3(100, 2000, 0), 1, 1, "Marker");
    EXPECT_EQ(stray->SetProperty(AircraftSymbol::kRequest, VectorArg(target), MessageArg()), 1);
    EXPECT_TRUE(mLog.Contains("makes no vehicle"));
    EXPECT_FALSE(stray->IsSortieActive());
    EXPECT_EQ(stray->GetSortiesLeft(), 1);
    Objects().Update(kDt);
    EXPECT_TRUE(Effects<GameObject>("Marker").empty());
}

TEST_F(CASTest, TheWorldRecordTakesFullNamesAndCountsNegativeSortiesAsNone)
{
    WorldRecord base;
    base.mPosition = Vector3(100, 200, 0);
    base.mOwner = 1;
    const std::string full(32, 'H');
    const struct {
        const char* name;
        std::string tail;
        bool read;
        const char* aircraft;
        int32_t sorties;
        int32_t cost;
    } cases[] = {
        {"names filling their fields", WorldFileWriter::CASTail(full, "Fulcrum", 3, 40), true, nullptr, 3, 40},
        {"negative sorties", WorldFileWriter::CASTail("Harrier", "Fulcrum", -2, 5), true, "Harrier", 0, 5},
        {"cut short", WorldFileWriter::CASTail("Harrier", "Fulcrum", 1, 5).substr(0, 70), false, "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorldRecord record = base;
        record.mTail = c.tail;
        const std::string bytes = WorldFileWriter::Record(record);
        std::istringstream in(bytes);
        CAS strike;
        ASSERT_EQ(strike.LoadFromKAZ(in), c.read);
        if (!c.read)
            continue;
        EXPECT_EQ(in.tellg(), std::streampos(GameObject::kWorldRecordSize + CAS::kWorldRecordSize));
        strike.mOwner = 1;
        EXPECT_EQ(std::string(strike.GetAircraftName().GetText()), c.aircraft != nullptr ? c.aircraft : full);
        EXPECT_EQ(strike.GetSortiesLeft(), c.sorties);
        EXPECT_EQ(strike.GetSortieCost(), c.cost);
        strike.mOwner = 2;
        EXPECT_EQ(std::string(strike.GetAircraftName().GetText()), "Fulcrum");
    }
}

TEST_F(CASTest, ASavedSortieReadBackStillBombsAndEnds)
{
    const Vector3 target(2000, 2000, 20);
    for (const bool text : {false, true}) {
        SCOPED_TRACE(text ? "text" : "binary");
        Watched<CAS>* strike = Strike(Vector3(100, 2000, 0), 2);
        ASSERT_EQ(strike->SetProperty(AircraftSymbol::kRequest, VectorArg(target), MessageArg()), 1);
        Step(*strike, 30);
        FixedWing* plane = AircraftOf(*strike);
        ASSERT_NE(plane, nullptr);
        std::ostringstream out;
        ASSERT_TRUE(text ? strike->WriteText(out) : strike->WriteBinary(out));
        const ObjectId id = strike->mId;
        delete strike;

        // The game's own object read again from the save: no target point of its own.
        auto* resumed = new Watched<CAS>;
        std::istringstream in(out.str());
        ASSERT_TRUE(text ? resumed->ReadText(in) : resumed->ReadBinary(in));
        ASSERT_EQ(resumed->mId, id);
        resumed->Register();
        ASSERT_TRUE(resumed->IsSortieActive());
        EXPECT_EQ(resumed->GetSortiesLeft(), 1);
        EXPECT_EQ(resumed->GetAircraft(), plane);
        for (int frame = 0; frame < int(40.0f / kDt) && resumed->IsSortieActive(); ++frame)
            Step(*resumed, 1);
        EXPECT_NEAR(resumed->GetTargetPoint().x, target.x, 1e-3f);
        EXPECT_NEAR(resumed->GetTargetPoint().z, mTerrain->GetSurfaceHeight(target), 1e-3f);
        EXPECT_FALSE(resumed->Of(AircraftSymbol::kReleaseBomb).empty());
        const auto over = resumed->Of(AircraftSymbol::kOver);
        ASSERT_EQ(over.size(), 1u);
        EXPECT_EQ(Integer(over[0].mA), 1);
        EXPECT_FALSE(plane->mActive);
    }

    // Cut records and a timer that is no number fail.
    Watched<CAS>* strike = Strike(Vector3(100, 2000, 0), 2);
    std::ostringstream out;
    ASSERT_TRUE(strike->WriteBinary(out));
    const std::string bytes = out.str();
    for (size_t cut : {bytes.size() - 1, bytes.size() - 10}) {
        CAS copy;
        std::istringstream in(bytes.substr(0, cut));
        EXPECT_FALSE(copy.ReadBinary(in)) << cut;
    }
    std::string bad = bytes;
    const size_t timer = bytes.size() - 4 - 1 - 4 - 1 - 4;
    for (int i = 0; i < 4; ++i)
        bad[timer + size_t(i)] = char(i == 3 ? 0x7F : i == 2 ? 0xC0 : 0);
    CAS copy;
    std::istringstream in(bad);
    EXPECT_FALSE(copy.ReadBinary(in));
}

// ---- A whole sortie ----

class CASSortieTest : public CASTest {
protected:
    struct Run {
        std::string mSave;
        std::vector<int32_t> mOver;
        int32_t mSortiesLeft = -1;
        size_t mTankHits = 0;
        size_t mQueuedEvents = 0;
        bool mSecondRequestIgnored = false;
        bool mEnteredAtEdge = false;
        size_t mCalls = 0;
        bool mAircraftInactive = false;
    };

    Run Play()
    {
        Build();
        Run run;
        const float ground = mTerrain->GetSurfaceHeight(Vector3());
        // The world file's strike of force 1 and one of force 2, the target tank of force 2.
        WorldRecord record;
        record.mPosition = Vector3(150, kMap - 2500, 0);
        record.mOwner = 1;
        record.mTail = WorldFileWriter::CASTail("Harrier", "Fulcrum", 1, 25);
        std::istringstream in(WorldFileWriter::Record(record));
        auto* strike = new Watched<CAS>;
        EXPECT_TRUE(strike->LoadFromKAZ(in));
        strike->mId = Objects().NextObjectId(false);
        strike->mPosition.y = kMap - strike->mPosition.y;
        strike->ClearScriptEntries();
        strike->SetScriptEntry(CAS::kSortieOverEvent, 0);
        strike->Register();
        auto* tank = Place<Watched<Tracked>>(Vector3(2200, 2500, ground), {8, 4, 3});
        Rules().GetForce(1)->CollectReinforcements();
        Rules().GetForce(2)->CollectReinforcements();

        // The request reaches the strike through its force.
        Rules().GetForce(1)->HandleMessage(ForceSymbol::kRequestStrike, VectorArg(Vector3(2200, 2500, ground)),
                                           MessageArg());
        const Watched<FixedWing>* plane = AircraftOf(*strike);
        EXPECT_NE(plane, nullptr);
        if (plane == nullptr)
            return run;
        const ObjectId planeId = plane->mId;
        run.mEnteredAtEdge = plane->mPosition.x == 0.0f && plane->mPosition.y == 2500.0f;
        // A bomb leaves the world when it bursts: its id is kept to tell its hits.
        std::set<ObjectId> bombs;
        const auto noteBombs = [&] {
            for (const StandInBomb* bomb : Effects<StandInBomb>("Bomb"))
                bombs.insert(bomb->mId);
        };
        for (int frame = 0; frame < int(60.0f / kDt) && strike->IsSortieActive(); ++frame) {
            Objects().Update(kDt);
            noteBombs();
            Objects().CollisionPass(kDt);
        }
        // Bombs still falling land.
        for (int frame = 0; frame < int(5.0f / kDt); ++frame) {
            Objects().Update(kDt);
            noteBombs();
        }
        Rules().GetForce(1)->HandleMessage(ForceSymbol::kRequestStrike, VectorArg(Vector3(2200, 2500, ground)),
                                           MessageArg());
        run.mSecondRequestIgnored = strike->Of(AircraftSymbol::kStarted).size() == 1;
        for (const auto& message : strike->Of(AircraftSymbol::kOver))
            run.mOver.push_back(Integer(message.mA));
        run.mSortiesLeft = strike->GetSortiesLeft();
        for (const auto& message : tank->Of(ObjectSymbol::kCollision)) {
            uint32_t hitter = 0;
            run.mTankHits += message.mA.ReadUnsigned(hitter) && bombs.count(hitter) != 0 ? 1 : 0;
        }
        run.mQueuedEvents = gTestGame.mBattle.mArbiter->GetScriptEngine().GetQueuedTaskCount();
        const GameObject* left = Objects().FindObject(planeId);
        run.mAircraftInactive = left != nullptr && !left->mActive;
        run.mCalls = HeardCalls();
        run.mSave = Save();
        return run;
    }

    static std::string Save()
    {
        std::ostringstream out;
        EXPECT_TRUE(gTestGame.mBattle.mObjectManager->SaveObjects(out));
        return out.str();
    }
};

TEST_F(CASSortieTest, AForceRequestFliesOneSortieThatBombsTheTankAndTellsTheScripts)
{
    const Run first = Play();
    EXPECT_TRUE(first.mEnteredAtEdge);
    EXPECT_EQ(first.mOver, std::vector<int32_t>{1});
    EXPECT_EQ(first.mSortiesLeft, 0);
    EXPECT_GT(first.mTankHits, 0u);
    EXPECT_EQ(first.mQueuedEvents, 1u);
    EXPECT_TRUE(first.mSecondRequestIgnored);
    EXPECT_TRUE(first.mAircraftInactive);
    EXPECT_GE(first.mCalls, 1u);

    const Run second = Play();
    EXPECT_EQ(second.mSave, first.mSave);
    EXPECT_EQ(second.mTankHits, first.mTankHits);
}

TEST_F(CASSortieTest, RadioCallsAreHeardByTheOwningPlayerOnly)
{
    const struct {
        int32_t localForce;
        bool heard;
    } cases[] = {{2, false}, {1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.localForce);
        Build();
        Rules().mLocalForce = c.localForce;
        Watched<CAS>* strike = Strike(Vector3(100, 2000, 0), 1);
        const int untouched = LaggedFibonacciRandom(kSeed).RangeInt(0, 1000000);
        *gTestGame.mBattle.mRandom = LaggedFibonacciRandom(kSeed);
        strike->SetProperty(AircraftSymbol::kStarted, MessageArg(uint32_t(12)), MessageArg());
        EXPECT_EQ(HeardCalls(), c.heard ? 1u : 0u);
        strike->SetProperty(AircraftSymbol::kOver, MessageArg(int32_t(1)), MessageArg());
        EXPECT_EQ(HeardCalls(), c.heard ? 2u : 0u);
        // Nothing is drawn from the game generator for a call nobody hears.
        EXPECT_EQ(gTestGame.mBattle.mRandom->RangeInt(0, 1000000) == untouched, !c.heard);
    }
}

} // namespace
