// A world for the effect and camera tests: the renderer started headless, a terrain of flat or
// sloped ground, an object manager owning a camera, a captured debug log and seeded generators.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/simsupport/TestGame.h"
#include "common/renderer/Material.h"
#include "common/renderer/Renderer.h"
#include "core/Random.h"
#include "effects/Observer.h"
#include "effects/PuffSystem.h"
#include "objects/ObjectManager.h"
#include "session/RulesEngine.h"
#include "tests/renderer/KitTestSupport.h"
#include "tests/support/GroundShape.h"
#include "world/TerrainEngine.h"

namespace effecttest {

// One draw as the renderer's pre-draw hook saw it, with the states that stood then.
struct DrawSeen {
    DWORD mCount = 0;
    uint32_t mAlphaBlend = 0;
    uint32_t mSourceBlend = 0;
    uint32_t mDestBlend = 0;
    uint32_t mZWrite = 0;
    std::vector<Vertex> mVertices;
};

inline std::vector<DrawSeen>& SeenDraws()
{
    static std::vector<DrawSeen> draws;
    return draws;
}

inline void RecordDraw(void* vertices, DWORD count)
{
    DrawSeen seen;
    seen.mCount = count;
    const RenderStateCache& states = gRenderer.mStateCache;
    seen.mAlphaBlend = states.GetAlphaBlendEnable();
    seen.mSourceBlend = states.GetSourceBlend();
    seen.mDestBlend = states.GetDestBlend();
    seen.mZWrite = states.GetZWriteEnable();
    const auto* first = static_cast<const Vertex*>(vertices);
    seen.mVertices.assign(first, first + count);
    SeenDraws().push_back(seen);
}

class EffectWorld {
public:
    // flags: the renderer's start flags (0 hardware, Renderer::kSoftwareFlags software); -1 no renderer.
    explicit EffectWorld(int flags = 0)
    {
        if (flags >= 0) {
            EXPECT_TRUE(mHarness.Start(flags));
        }
        gDebugLog.SetCallback([this](const char* line) { mLog.emplace_back(line); });
        gTestGame.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
        gTestGame.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        // Bare: the ground is the plane of its bare ground, flat at 0 until a test tilts it.
        auto terrain = std::make_unique<TerrainEngine>();
        mTerrain = terrain.get();
        gTestGame.mBattle.mTerrain = std::move(terrain);
        auto* camera = new Observer;
        camera->mId = Objects().NextObjectId(true);
        camera->SetBounds(Vector2(0.0f, 0.0f), Vector2(10000.0f, 10000.0f));
        camera->Register();
        gTestGame.mBattle.mObserver = camera;
        LocalRandom().Seed(7);
        FastRandom::Seed(7);
        SeenDraws().clear();
    }
    ~EffectWorld()
    {
        gRenderer.mPreDrawHook = nullptr;
        gTestGame.mBattle.mObserver = nullptr;
        gTestGame.mBattle.mObjectManager.reset();
        gTestGame.mBattle.mTerrain.reset();
        gTestGame.mBattle.mRulesEngine.reset();
        gDebugLog.SetCallback({});
    }
    EffectWorld(const EffectWorld&) = delete;
    EffectWorld& operator=(const EffectWorld&) = delete;

    ObjectManager& Objects() { return *gTestGame.mBattle.mObjectManager; }
    Observer& Camera() { return *gTestGame.mBattle.mObserver; }

    // A registered local object of the class.
    template <typename T>
    T* Make(const Vector3& position = Vector3(500.0f, 500.0f, 0.0f))
    {
        auto* object = new T;
        object->mId = Objects().NextObjectId(true);
        object->mPosition = position;
        object->Register();
        return object;
    }

    int CountLogged(const std::string& text) const
    {
        int count = 0;
        for (const std::string& line : mLog)
            if (line.find(text) != std::string::npos)
                ++count;
        return count;
    }

    // The pre-draw hook records every draw from now on.
    void RecordDraws()
    {
        SeenDraws().clear();
        gRenderer.mPreDrawHook = RecordDraw;
    }

    kittest::RendererHarness mHarness;
    TerrainEngine* mTerrain = nullptr;
    std::vector<std::string> mLog;
};

} // namespace effecttest
