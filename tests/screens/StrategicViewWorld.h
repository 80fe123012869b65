// The strategic map over a plane terrain, with a renderer whose draws are recorded.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "common/renderer/Material.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/software/TriangleDrawer.h"
#include "core/MathConstants.h"
#include "screens/StrategicView.h"
#include "tests/effects/EffectWorld.h"
#include "tests/screens/ScreensWorld.h"
#include "world/TerrainEngine.h"

namespace screentest {

// A platoon that sees as far as the test sets.
class SightPlatoon : public FakePlatoon {
public:
    // Overrides the range of FakePlatoon with a plain field, so a test can change what the platoon
    // sees at any time after it was added.
    float GetSightRange() const override { return mSight; }
    float mSight = 880.0f;
};

// One draw as the renderer saw it.
struct RecordedDraw {
    std::string mMaterial;
    uint32_t mCount = 0;
    uint32_t mColor = 0;
    float mDepth = 0.0f;
    float mX = 0.0f;
    float mY = 0.0f;
    // Whether kDrawGouraud was set in the triangle drawer's state mask; stays false when the
    // renderer has no drawer.
    bool mBit8 = false;
    uint32_t mDepthWrites = 0;
    uint32_t mBlend = 0;
    uint32_t mColorKey = 0;
    // The diffuse colour of every vertex in the order drawn; mColor repeats the first of them.
    std::vector<uint32_t> mColors;
};

// A static inside an inline function is one object for the whole program, so the hook and the
// tests share this list wherever the header is included. It outlives each test, which is why the
// fixture empties it.
inline std::vector<RecordedDraw>& RecordedDraws()
{
    static std::vector<RecordedDraw> draws;
    return draws;
}

// Runs as the renderer's pre-draw hook and copies vertices and state by value, since both may
// change before the test looks at the record.
inline void RecordDraw(void* vertices, DWORD count)
{
    RecordedDraw draw;
    const Material* material = gRenderer.GetCurrentMaterial();
    draw.mMaterial = material != nullptr ? std::string(material->mName.GetText()) : std::string();
    draw.mCount = count;
    const auto* v = static_cast<const Vertex*>(vertices);
    if (count > 0 && v != nullptr) {
        draw.mColor = v[0].diffuse;
        draw.mDepth = v[0].z;
        // Icons are centred on their point.
        draw.mX = count == 4 ? (v[0].x + v[3].x) * 0.5f : v[0].x;
        // For four vertices the centre is the mean of vertices 0 and 3, taken as opposite corners:
        // y values 20 and 36 give 28. Other counts keep the first vertex.
        draw.mY = count == 4 ? (v[0].y + v[3].y) * 0.5f : v[0].y;
        for (DWORD i = 0; i < count; ++i)
            draw.mColors.push_back(v[i].diffuse);
    }
    if (const TriangleDrawer* drawer = gRenderer.GetTriangleDrawer())
        draw.mBit8 = (drawer->GetStateMask() & kDrawGouraud) != 0;
    draw.mDepthWrites = gRenderer.mStateCache.GetZWriteEnable();
    draw.mBlend = gRenderer.mStateCache.GetAlphaBlendEnable();
    draw.mColorKey = gRenderer.mStateCache.GetColorKeyEnable();
    RecordedDraws().push_back(std::move(draw));
}

class StrategicWorld : public ScreensWorld {
protected:
    void SetUp() override
    {
        ScreensWorld::SetUp();
        auto terrain = std::make_unique<TerrainEngine>(gGameApp.mMainCamera.get());
        // The battle takes ownership below; this plain pointer is valid until TearDown resets the
        // terrain.
        mTerrain = terrain.get();
        gGameApp.mBattle.mTerrain = std::move(terrain);
        WorldExtent = 8192;
        RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
        rules.SetForceTeam(1, 0);
        rules.SetForceTeam(2, 1);
        RecordedDraws().clear();
        // Hooked last, so draws made while the world is set up are not recorded.
        gRenderer.mPreDrawHook = RecordDraw;
    }
    void TearDown() override
    {
        // Unhooked first, so that nothing drawn during the teardown reaches the list.
        gRenderer.mPreDrawHook = nullptr;
        RecordedDraws().clear();
        gGameApp.mStrategicView.reset();
        gGameApp.mBattle.mTerrain.reset();
        WorldExtent = 0;
        ScreensWorld::TearDown();
    }

    // Dereferences the view unchecked, so it must exist before Map() or Draw() is used.
    StrategicView& Map() const { return *gGameApp.mStrategicView; }

    // A platoon of the force whose one vehicle stands at the point.
    SightPlatoon* AddSightPlatoon(int owner, const Vector3& at)
    {
        ObjectManager& objects = *gGameApp.mBattle.mObjectManager;
        auto* platoon = new SightPlatoon;
        platoon->mId = objects.NextObjectId(false);
        platoon->mOwner = owner;
        platoon->mPosition = at;
        platoon->Register();
        auto* vehicle = new Actor;
        vehicle->mId = objects.NextObjectId(false);
        vehicle->mOwner = owner;
        // The link is kept on both sides: the vehicle names its platoon here, and the platoon
        // lists the vehicle below.
        vehicle->mUnitId = platoon->mId;
        vehicle->mPosition = at;
        vehicle->Register();
        platoon->mVehicles[0] = vehicle->mId;
        platoon->mVehicleCount = 1;
        // The owner must be a force the rules already have, as the result of GetForce is used
        // directly.
        gGameApp.mBattle.mRulesEngine->GetForce(owner)->AddPlatoon(platoon->mId);
        return platoon;
    }

    // The map drawn in the mode, the draws it made kept.
    std::vector<RecordedDraw> Draw(int mode)
    {
        RecordedDraws().clear();
        Map().Render(mode);
        // A copy, because the shared list is emptied next and refilled by the next draw.
        std::vector<RecordedDraw> draws = RecordedDraws();
        RecordedDraws().clear();
        return draws;
    }

    TerrainEngine* mTerrain = nullptr;
};

} // namespace screentest
