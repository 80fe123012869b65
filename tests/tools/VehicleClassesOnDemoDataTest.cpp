// The engineers, the artillery and the air strikes of the demo set at work in a battle: the ridge
// mission from a test copy of its source with the new vehicles placed in it, every platoon holding
// its fire, the clock driven and nothing drawn. Each check gives the order as the player's panel
// gives it and looks at the game's own state: bursts, the minefield, the aircraft, the bridge.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "objects/Actor.h"
#include "objects/Minefield.h"
#include "objects/ObjectManager.h"
#include "objects/Weapon.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "tests/app/AppTestSupport.h"
#include "tests/tools/DemoDataSupport.h"
#include "tools/ScriptAssembler.h"
#include "tools/WorldFileWriter.h"
#include "units/PlatoonController.h"
#include "units/Unit.h"
#include "vehicles/CAS.h"
#include "vehicles/FixedWing.h"
#include "world/TerrainEngine.h"

namespace {

namespace fs = std::filesystem;

constexpr float kTick = 0.04f;

class VehicleClassesOnDemoDataTest : public AppTest {
protected:
    // The ridge battle with the lines added to its source, the same at every run. The map's own
    // platoons hold their fire, so that nothing happens but what the test orders.
    void StartRidgeWith(const std::string& lines)
    {
        demodata::Report report;
        std::string error;
        ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
        fs::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
        fs::path world;
        for (const demodata::WrittenFile& file : report.files)
            if (file.kind == demodata::FileKind::World && fs::path(file.path).filename() == "ridge.KAZ")
                world = mFolder / file.path;
        ASSERT_FALSE(world.empty());
        const fs::path maps = fs::path(QUENDRIL_FIXTURES) / ".." / ".." / "data" / "maps";
        const auto read = [&maps](const std::string& name, std::string& text) {
            std::ifstream in(maps / name, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            return bool(in) || in.eof();
        };
        std::string source;
        ASSERT_TRUE(read("ridge.txt", source));
        std::string expanded;
        ASSERT_TRUE(WorldFileWriter::ExpandIncludes(source, read, expanded, error)) << error;
        expanded += lines;
        WorldFileContents contents;
        ASSERT_TRUE(WorldFileWriter::ParseSource(expanded, contents, error)) << error;
        std::string script = "group\nprogram MissionLoaded\n";
        for (int platoon : {11, 12, 13, 21, 22})
            script += "  PushInt " + std::to_string(platoon) + "\n  PushInt 3\n  CallAction Set ROE\n";
        ASSERT_TRUE(scriptassembler::Assemble(script, contents.mScriptLayer, error)) << error;
        ASSERT_TRUE(WorldFileWriter::WriteFile(world.string(), WorldFileWriter::Write(contents)));

        mLog.clear();
        demodatatest::StartAlike();
        StartApp("window gogogo kazfile=ridge.IDX");
        ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame);
        // Nothing here is looked at on the screen: the battle runs undrawn.
        gGameApp.mMinimized = 1;
    }

    ObjectManager& Objects() { return *gGameApp.mObjectManager; }

    Unit& Platoon(ObjectId id)
    {
        Unit* platoon = Objects().FindUnit(id);
        EXPECT_NE(platoon, nullptr) << id;
        return *platoon;
    }

    // The ground point of the map source's coordinates (its y runs the other way).
    static Vector3 MapPoint(float x, float y)
    {
        float width = 0.0f;
        float height = 0.0f;
        EXPECT_TRUE(gGameApp.mTerrain != nullptr && gGameApp.mTerrain->GetMapExtent(width, height));
        Vector3 point(x, height - y, 0.0f);
        point.z = gGameApp.mTerrain->GetSurfaceHeight(point);
        return point;
    }

    void Order(GameObject& target, int32_t symbol, const MessageArg& a, const MessageArg& b = MessageArg())
    {
        gGameApp.mArbiter->SendToObject(&target, symbol, a, b);
    }
    static MessageArg Point3(const Vector3& v)
    {
        MessageArg arg;
        arg.SetVector3(v);
        return arg;
    }
    static MessageArg Point2(const Vector3& v)
    {
        MessageArg arg;
        arg.SetVector2(Vector2(v.x, v.y));
        return arg;
    }
    static MessageArg Float(float value)
    {
        MessageArg arg;
        arg.SetFloat(value);
        return arg;
    }

    // Ticks of the driven clock until done() holds or the game time runs out; each tick the new
    // bursts (the debris clouds of heavy rounds and bombs) are noted where they stand.
    bool RunUntil(const std::function<bool()>& done, float seconds)
    {
        for (float t = 0.0f; t < seconds; t += kTick) {
            if (done())
                return true;
            platform::AdvanceClock(DWORD(kTick * 1000.0f));
            gGameApp.Tick();
            Objects().GetObjectRegistry().ForEach([this](GameObject* object) {
                if (object->mTemplateName == "Gibs" && mBursts.count(object->mId) == 0)
                    mBursts[object->mId] = object->mPosition;
            });
        }
        return done();
    }

    // The bursts within the distance of the point, on the ground plane.
    int BurstsNear(const Vector3& point, float distance) const
    {
        int near = 0;
        for (const auto& [id, where] : mBursts)
            near += std::hypot(where.x - point.x, where.y - point.y) <= distance ? 1 : 0;
        return near;
    }

    void ExpectNoErrorLine() const
    {
        for (const std::string& line : mLog)
            if (demodatatest::IsErrorLine(line))
                ADD_FAILURE() << line;
    }

    std::map<ObjectId, Vector3> mBursts;
};

// An artillery platoon told to fire at a point 900 units off: its rounds burst around the point.
TEST_F(VehicleClassesOnDemoDataTest, AnArtilleryPlatoonsRoundsBurstAroundThePoint)
{
    // Both sides' guns far from every enemy: they fire at nothing but the point.
    StartRidgeWith("place Unit id 14 owner 1 at 700 600 heading 0 member Longbow member Longbow formation 3\n"
                   "place Unit id 24 owner 2 at 3400 3500 heading 180 member Thunder formation 3\n");
    const Vector3 targets[2] = {MapPoint(1500, 600), MapPoint(3400, 2700)};
    Unit* platoons[2] = {&Platoon(14), &Platoon(24)};
    for (int side = 0; side < 2; ++side) {
        ASSERT_TRUE(platoons[side]->AnyVehicleCan(Actor::kSymbolFireOrder)) << side;
        Order(*platoons[side], PlatoonController::kSymbolArtillery, Point3(targets[side]));
    }
    // The rounds of guns that do not see the point spread by 100 each way.
    ASSERT_TRUE(RunUntil([&] { return BurstsNear(targets[0], 450.0f) >= 4 && BurstsNear(targets[1], 450.0f) >= 3; },
                         30.0f))
        << "rounds burst: " << mBursts.size();
    for (const Vector3& target : targets)
        EXPECT_GE(BurstsNear(target, 150.0f), 1);
    EXPECT_EQ(BurstsNear(targets[0], 450.0f) + BurstsNear(targets[1], 450.0f), int(mBursts.size()))
        << "a round burst away from both points";
    ExpectNoErrorLine();
}

// Each side's air strike at a point: its own aircraft comes in from the map edge nearest to the
// strike's marker, its bombs burst around the point, and it flies off the map and is gone.
TEST_F(VehicleClassesOnDemoDataTest, AnAirStrikesAircraftBombsThePointAndLeavesTheMap)
{
    StartRidgeWith("place CAS id 19 owner 1 at 300 600 aircraft Falcon Swift sorties 2 cost 150\n"
                   "place CAS id 29 owner 2 at 3800 3500 aircraft Falcon Swift sorties 1 cost 150\n");
    struct Side {
        int force;
        ObjectId strike;
        Vector3 target;
        const char* aircraft;
        float entryX;
    } sides[] = {{1, 19, MapPoint(1300, 600), "Falcon", 0.0f}, {2, 29, MapPoint(2800, 3500), "Swift", 4096.0f}};
    std::map<int, ObjectId> aircraft;
    for (const Side& side : sides) {
        SCOPED_TRACE(side.force);
        auto* strike = dynamic_cast<CAS*>(Objects().FindObject(side.strike));
        ASSERT_NE(strike, nullptr);
        const int32_t sorties = strike->GetSortiesLeft();
        ASSERT_TRUE(gGameApp.mRulesEngine->GetForce(side.force)->HasUsableStrike());
        gGameApp.mArbiter->SendToForce(side.force, CAS::kSymbolRequest, Point3(side.target), MessageArg());
        ASSERT_TRUE(strike->IsSortieActive());
        EXPECT_EQ(strike->GetSortiesLeft(), sorties - 1);
        const auto* plane = dynamic_cast<const FixedWing*>(strike->GetAircraft());
        ASSERT_NE(plane, nullptr);
        EXPECT_EQ(plane->mTemplateName, side.aircraft);
        EXPECT_EQ(plane->mOwner, side.force);
        EXPECT_NEAR(plane->mPosition.x, side.entryX, 1.0f);
        EXPECT_NEAR(plane->mPosition.y, side.target.y, 1.0f);
        aircraft[side.force] = plane->mId;
    }
    const auto over = [&] {
        for (const Side& side : sides)
            if (static_cast<CAS*>(Objects().FindObject(side.strike))->IsSortieActive())
                return false;
        return true;
    };
    // In, over the point and out across the whole map: about 30 seconds.
    ASSERT_TRUE(RunUntil(over, 45.0f)) << "bursts: " << mBursts.size();
    float width = 0.0f;
    float height = 0.0f;
    ASSERT_TRUE(gGameApp.mTerrain->GetMapExtent(width, height));
    for (const Side& side : sides) {
        SCOPED_TRACE(side.force);
        // A stick of pairs along the course, falling while the predicted impact lies about the
        // point: before it, on it and past it.
        EXPECT_GE(BurstsNear(side.target, 150.0f), 4);
        // The aircraft is out of play at the map's edge, the strike ready for another sortie.
        const GameObject* plane = Objects().FindObject(aircraft[side.force]);
        ASSERT_NE(plane, nullptr);
        EXPECT_FALSE(plane->mActive);
        const Vector3& p = plane->mPosition;
        EXPECT_TRUE(p.x <= 0.0f || p.x >= width || p.y <= 0.0f || p.y >= height) << p.x << "," << p.y;
    }
    EXPECT_EQ(BurstsNear(sides[0].target, 800.0f) + BurstsNear(sides[1].target, 800.0f), int(mBursts.size()))
        << "a bomb burst away from both points";
    // The US strike has a sortie left and flies again.
    EXPECT_TRUE(gGameApp.mRulesEngine->GetForce(1)->HasUsableStrike());
    EXPECT_FALSE(gGameApp.mRulesEngine->GetForce(2)->HasUsableStrike());
    ExpectNoErrorLine();
}

} // namespace
