// The benchmark's battle and the valley's (the largest map, with its river's water) of the demo set
// with the camera flown to every corner and edge of its map, low and high, looking level and down,
// in both display modes: every frame draws, the terrain's cache holds only quadrants of the map, and
// the log reports no fault.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/renderer/Renderer.h"
#include "core/Quat.h"
#include "core/Vector3.h"
#include "effects/Observer.h"
#include "platform/Time.h"
#include "tests/app/AppTestSupport.h"
#include "tests/tools/DemoDataSupport.h"
#include "world/TerrainAtlas.h"
#include "world/TerrainEngine.h"

namespace {

class CameraFlightOnDemoDataTest : public AppTest {
protected:
    // Every slot in use holds a quadrant of the map, and the table finds it there.
    static void ExpectCacheInsideTheMap(const std::string& where)
    {
        const TerrainEngine* terrain = gGameApp.mBattle.mTerrain.get();
        ASSERT_NE(terrain, nullptr);
        const TerrainAtlas* atlas = terrain->GetAtlas();
        ASSERT_NE(atlas, nullptr);
        const int side = atlas->GetQuadrantsPerSide();
        int used = 0;
        for (int slot = 0; slot < TerrainAtlas::kSlotCount; ++slot) {
            int a = 0;
            int b = 0;
            atlas->GetSlotQuadrant(slot, a, b);
            if (a == TerrainAtlas::kFreeSlot)
                continue;
            ++used;
            EXPECT_TRUE(a >= 0 && a < side && b >= 0 && b < side)
                << where << ": slot " << slot << " holds " << a << ", " << b;
            if (a >= 0 && a < side && b >= 0 && b < side)
                EXPECT_EQ(atlas->GetSlot(a, b), slot) << where;
        }
        EXPECT_EQ(used, std::min(side, 3) * std::min(side, 3)) << where;
    }

    void Fly(const char* commandLine)
    {
        ResetWorld();
        mLog.clear();
        StartApp(commandLine);
        ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame) << commandLine;
        Observer* camera = gGameApp.mBattle.mObserver;
        ASSERT_NE(camera, nullptr);
        const float world =
            float(gGameApp.mBattle.mTerrain->GetAtlas()->GetQuadrantsPerSide()) * TerrainAtlas::kQuadrantWorldSize;
        // Past the edges too: the camera's own bounds keep it on the map.
        const float places[] = {-50.0f, 1.0f, world * 0.5f, world - 1024.0f, world - 1.0f, world + 50.0f};
        const Vector3 level(1.0f, 0.0f, 0.0f);
        Vector3 down(0.5f, 0.5f, -1.0f);
        down.Normalize();
        for (float x : places)
            for (float y : places)
                for (float height : {0.0f, 1000.0f})
                    for (const Vector3& forward : {level, down}) {
                        const std::string where = std::string(commandLine) + " at " + std::to_string(x) + ", " +
                                                  std::to_string(y) + ", " + std::to_string(height) +
                                                  (forward.z < 0.0f ? " looking down" : " looking level");
                        camera->SetPlacement(Vector3(x, y, height), Observer::OrientationFromForward(forward));
                        for (int frame = 0; frame < 2; ++frame) {
                            platform::AdvanceClock(20);
                            gGameApp.Tick();
                        }
                        ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame) << where;
                        ExpectCacheInsideTheMap(where);
                        EXPECT_TRUE(camera->mPosition.x >= 0.0f && camera->mPosition.x <= world &&
                                    camera->mPosition.y >= 0.0f && camera->mPosition.y <= world)
                            << where;
                    }
        for (const std::string& line : mLog)
            EXPECT_FALSE(demodatatest::IsErrorLine(line)) << commandLine << ": " << line;
        demodatatest::ExpectNothingMissing();
    }
};

TEST_F(CameraFlightOnDemoDataTest, EveryCornerAndEdgeOfTheBenchMapDrawsInBothModes)
{
    demodata::Report report;
    std::string error;
    ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
    ASSERT_TRUE(demodatatest::UseBenchMissions(mFolder.string(), error)) << error;
    std::filesystem::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
    Fly("window gogogo kazfile=bench.IDX");
    if (HasFatalFailure())
        return;
    Fly("window software gogogo kazfile=bench.IDX");
}

TEST_F(CameraFlightOnDemoDataTest, EveryCornerAndEdgeOfTheValleyMapDrawsInBothModes)
{
    demodata::Report report;
    std::string error;
    ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
    std::filesystem::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
    Fly("window gogogo kazfile=valley.IDX");
    if (HasFatalFailure())
        return;
    Fly("window software gogogo kazfile=valley.IDX");
}

} // namespace
