#include "battle/Battle.h"

#include "core/Clock.h"
#include "core/Random.h"
#include "multiplayer/NetworkNode.h"
#include "objects/ObjectManager.h"
#include "session/Arbiter.h"
#include "session/RulesEngine.h"
#include "world/TerrainEngine.h"

Battle::Battle() = default;
Battle::Battle(Battle&&) noexcept = default;

Battle& Battle::operator=(Battle&& other) noexcept
{
    if (this == &other)
        return *this;
    Drop();
    mTerrain = std::move(other.mTerrain);
    mObserver = other.mObserver;
    other.mObserver = nullptr;
    mClock = std::move(other.mClock);
    mObjectManager = std::move(other.mObjectManager);
    mArbiter = std::move(other.mArbiter);
    mRulesEngine = std::move(other.mRulesEngine);
    mNetworkNode = std::move(other.mNetworkNode);
    mRandom = std::move(other.mRandom);
    return *this;
}

Battle::~Battle()
{
    Drop();
}

// The parts go in the order the application has always dropped them in: the objects (and with
// them the viewpoint) before the terrain, the arbiter before the rules, the network node last.
void Battle::Drop()
{
    mObserver = nullptr;
    mObjectManager.reset();
    mTerrain.reset();
    mArbiter.reset();
    mRulesEngine.reset();
    mClock.reset();
    mRandom.reset();
    mNetworkNode.reset();
}
