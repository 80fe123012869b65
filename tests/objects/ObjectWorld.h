// A fresh object manager, rules engine, terrain and observer in the application for one test.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "tests/simsupport/TestGame.h"
#include "common/renderer/Renderer.h"
#include "core/PathManager.h"
#include "effects/Observer.h"
#include "objects/ObjectManager.h"
#include "session/RulesEngine.h"
#include "world/TerrainEngine.h"

// The object's binary record as written, refused or not.
inline std::string RecordBytes(const GameObject& object)
{
    std::ostringstream out;
    object.WriteBinary(out);
    return out.str();
}

class ObjectWorld {
public:
    ObjectWorld()
    {
        gTestGame.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
        gTestGame.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        gTestGame.mBattle.mTerrain = std::make_unique<TerrainEngine>();
        mObserver = std::make_unique<Observer>();
        gTestGame.mBattle.mObserver = mObserver.get();
        mOldExtent = WorldExtent;
    }
    ~ObjectWorld()
    {
        gTestGame.mBattle.mObjectManager.reset();
        mObserver.reset();
        gTestGame.mBattle.mTerrain.reset();
        gTestGame.mBattle.mRulesEngine.reset();
        gTestGame.mPathManager.reset();
        gRenderer.mAllowsNearestDetail = true;
        WorldExtent = mOldExtent;
    }
    ObjectWorld(const ObjectWorld&) = delete;
    ObjectWorld& operator=(const ObjectWorld&) = delete;

    ObjectManager& Manager() { return *gTestGame.mBattle.mObjectManager; }

private:
    uint32_t mOldExtent = 0;
    // The camera stays out of the object manager here.
    std::unique_ptr<Observer> mObserver;
};
