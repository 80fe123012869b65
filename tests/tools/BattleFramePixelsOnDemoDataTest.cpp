// The battle frames of the demo set's bench mission at 800x600, in software mode and on the
// emulated 3-D device: the platoons, started alike and set on each other, fight for a while (shots,
// flashes, missile trails, burning wrecks), then the camera looks on
// from far and from near (models whole in view, cut by the view's edges and by the near plane,
// smoke and fire among them). Every pixel of each frame goes into one checksum per mode, pinned:
// work on the model and effect drawing must leave the picture as it was. The last frame of each mode
// is kept in the artefacts folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/renderer/Renderer.h"
#include "core/Matrix.h"
#include "core/Quat.h"
#include "effects/MissileTrail.h"
#include "effects/Observer.h"
#include "effects/SmokeStack.h"
#include "objects/Actor.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "platform/DirectDraw.h"
#include "platform/Time.h"
#include "session/Arbiter.h"
#include "tests/app/AppTestSupport.h"
#include "tests/tools/DemoDataSupport.h"
#include "world/TerrainEngine.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr DWORD kStepMs = 33;
// Steps before the frames are taken: the platoons have met and opened fire.
constexpr int kFightSteps = 140;
constexpr int kFramesPerView = 2;

// FNV-1a over the bytes.
void Mix(uint64_t& hash, const void* bytes, size_t count)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i) {
        hash ^= p[i];
        hash *= 1099511628211ull;
    }
}

class BattleFramePixelsOnDemoDataTest : public AppTest {
protected:
    struct Frames {
        uint64_t checksum = 14695981039346656037ull;
        int effects = 0;     // alive at the last frame
        int puffSystems = 0; // of them, the ones that draw runs of puffs
        int vehicles = 0;
        uint32_t triangles = 0; // of the last frame
    };

    // The whole back buffer, row by row, into the checksum.
    void AddBackBuffer(uint64_t& hash)
    {
        IDirectDrawSurface* surface = gRenderer.mBackBuffer.mSurface;
        ASSERT_NE(surface, nullptr);
        DDSURFACEDESC description;
        ASSERT_TRUE(SUCCEEDED(surface->Lock(nullptr, &description, DDLOCK_WAIT, nullptr)));
        const auto* rows = static_cast<const uint8_t*>(description.lpSurface);
        for (DWORD y = 0; y < description.dwHeight; ++y)
            Mix(hash, rows + size_t(y) * size_t(description.lPitch), size_t(description.dwWidth) * 2);
        surface->Unlock(description.lpSurface);
    }

    // The camera at a distance behind the middle of the vehicles, raised, looking at it.
    static void Look(const Vector3& middle, float distance, float height, float yawDegrees)
    {
        const float yaw = yawDegrees * 3.14159265f / 180.0f;
        Vector3 eye(middle.x - distance * std::cos(yaw), middle.y - distance * std::sin(yaw), 0.0f);
        eye.z = gGameApp.mBattle.mTerrain->GetSurfaceHeight(eye) + height;
        Vector3 forward = middle - eye;
        forward = forward * (1.0f / std::sqrt(forward.LengthSquared()));
        Vector3 left = Vector3(0.0f, 0.0f, 1.0f).Cross(forward);
        left = left * (1.0f / std::sqrt(left.LengthSquared()));
        const Vector3 up = forward.Cross(left);
        Observer& observer = *gGameApp.mBattle.mObserver;
        observer.Follow(nullptr);
        observer.mPosition = eye;
        observer.mOrientation = Quat::FromMatrix(
            Matrix(forward.x, forward.y, forward.z, left.x, left.y, left.z, up.x, up.y, up.z, 0.0f, 0.0f, 0.0f));
    }

    Frames Play(bool software)
    {
        Frames frames;
        ResetWorld();
        demodatatest::StartAlike(4242, 500000);
        // Started as the battle benchmark starts it.
        StartApp(software ? "window software" : "window");
        gGameApp.mBattle.mArbiter->SetMode(Arbiter::kModeSingle, false);
        EXPECT_TRUE(gGameApp.mBattle.mArbiter->LoadMission("bench.IDX"));
        EXPECT_TRUE(gGameApp.StartGame());
        EXPECT_EQ(gGameApp.GetState(), GameApp::kStateGame);
        if (gGameApp.GetState() != GameApp::kStateGame || gGameApp.mBattle.mObserver == nullptr)
            return frames;
        EXPECT_EQ(gRenderer.mSoftwareRasteriser != 0, software);
        // Every vehicle is set on one across from it.
        const std::vector<Actor*> us = demodatatest::ForceVehicles(1);
        const std::vector<Actor*> them = demodatatest::ForceVehicles(2);
        EXPECT_FALSE(us.empty());
        EXPECT_FALSE(them.empty());
        if (us.empty() || them.empty())
            return frames;
        for (size_t i = 0; i < us.size(); ++i)
            us[i]->SetProperty(VehicleSymbol::kSetTarget, MessageArg(uint32_t(them[i % them.size()]->mId)),
                               MessageArg(int32_t(1)));
        for (size_t i = 0; i < them.size(); ++i)
            them[i]->SetProperty(VehicleSymbol::kSetTarget, MessageArg(uint32_t(us[i % us.size()]->mId)),
                                 MessageArg(int32_t(1)));
        for (int step = 0; step < kFightSteps; ++step) {
            platform::AdvanceClock(kStepMs);
            gGameApp.Tick();
        }
        Vector3 middle;
        int vehicles = 0;
        for (const auto* node = gGameApp.mBattle.mObjectManager->GetObjectRegistry().GetFirstNode(); node != nullptr;
             node = node->mNext)
            if (node->mValue->mActive && node->mValue->HasKind(kKindActor)) {
                middle = middle + node->mValue->mPosition;
                ++vehicles;
            }
        EXPECT_GT(vehicles, 0);
        if (vehicles == 0)
            return frames;
        middle = middle * (1.0f / float(vehicles));
        // From far over the whole battle, then close among the vehicles.
        const struct {
            float distance, height, yaw;
        } kViews[] = {{700.0f, 200.0f, 0.0f}, {120.0f, 15.0f, 90.0f}, {40.0f, 6.0f, 200.0f}};
        for (const auto& view : kViews)
            for (int i = 0; i < kFramesPerView; ++i) {
                Look(middle, view.distance, view.height, view.yaw);
                platform::AdvanceClock(kStepMs);
                gGameApp.Tick();
                AddBackBuffer(frames.checksum);
            }
        // The last frame is kept, to be looked at when the checksum moves.
        std::filesystem::create_directories(QUENDRIL_ARTEFACTS);
        const std::string kept =
            std::string(QUENDRIL_ARTEFACTS) + "/BattleFrame-" + (software ? "Software" : "Device") + ".bmp";
        EXPECT_TRUE(SaveSurfaceToBitmap(gRenderer.mBackBuffer.mSurface, kept.c_str())) << kept;

        frames.triangles = gRenderer.mTrianglesDrawn;
        for (const auto* node = gGameApp.mBattle.mObjectManager->GetObjectRegistry().GetFirstNode(); node != nullptr;
             node = node->mNext)
            if (node->mValue->mActive) {
                frames.effects += node->mValue->HasKind(kKindSpecialFX) ? 1 : 0;
                frames.puffSystems += dynamic_cast<const SmokeStack*>(node->mValue) != nullptr ||
                                              dynamic_cast<const MissileTrail*>(node->mValue) != nullptr
                                          ? 1
                                          : 0;
                frames.vehicles += node->mValue->HasKind(kKindActor) ? 1 : 0;
            }
        return frames;
    }

    // The frames of the mode, checked against the checksum taken on the drawing code before its
    // speed-ups (and taken anew, looked at, when the effects began to blend, and when the software
    // mode came to key them instead, when the vehicles got their lower detail levels and painted
    // materials, when the control panel came to name the platoon's formation "Column", and when
    // the vehicles came to turn away small heading errors, which moved the camera's point by a
    // fraction of a unit).
    void Check(bool software, uint64_t pinned)
    {
        demodata::Report report;
        std::string error;
        ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
        ASSERT_TRUE(demodatatest::UseBenchMissions(mFolder.string(), error)) << error;
        std::filesystem::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
        std::ofstream("Quendril.ini") << "[Quendril]\r\nScreenWidth=" << kWidth << "\r\nScreenHeight=" << kHeight
                                      << "\r\n";
        const Frames frames = Play(software);
        if (HasFailure())
            return;
        // A battle worth the check: many vehicles, effects alive, models drawn.
        EXPECT_GT(frames.vehicles, 90);
        EXPECT_GT(frames.effects, 0);
        EXPECT_GT(frames.puffSystems, 0);
        EXPECT_GT(frames.triangles, 1000u);
        EXPECT_EQ(frames.checksum, pinned) << std::hex << "0x" << frames.checksum;
    }
};

// A suite a mode: each runs on its own.
class SoftwareBattleFramePixelsTest : public BattleFramePixelsOnDemoDataTest {};
class DeviceBattleFramePixelsTest : public BattleFramePixelsOnDemoDataTest {};

TEST_F(SoftwareBattleFramePixelsTest, BenchBattleFramesKeepTheirPixels)
{
    Check(true, 0x6b7c7c669a17dcd2ull);
}

TEST_F(DeviceBattleFramePixelsTest, BenchBattleFramesKeepTheirPixels)
{
    Check(false, 0x0267ff94c9cc0bf4ull);
}

} // namespace
