// Two battles side by side: an effect or a camera of a battle that is not the running one sees
// and changes its own battle's viewer and objects, never the running battle's.
#include <gtest/gtest.h>

#include <memory>

#include "battle/Battle.h"
#include "effects/Observer.h"
#include "effects/Snow.h"
#include "objects/ObjectManager.h"
#include "tests/effects/EffectWorld.h"
#include "world/TerrainEngine.h"

using effecttest::EffectWorld;

namespace {

// The test game's battle runs, with its camera at (3000, 3000); the first battle, made beside it,
// has a terrain, an object manager and a camera of its own at (1000, 1000).
class EffectBattleReachTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseBattle(mFirst);
        mFirst.mObjectManager = std::make_unique<ObjectManager>(mFirst);
        mFirst.mTerrain = std::make_unique<TerrainEngine>();
        mCamera = std::make_unique<Observer>();
        mCamera->SetBounds(Vector2(0.0f, 0.0f), Vector2(10000.0f, 10000.0f));
        mCamera->mPosition = Vector3(1000.0f, 1000.0f, 100.0f);
        mCamera->mForward = Vector3(1.0f, 0.0f, 0.0f);
        mFirst.mObserver = mCamera.get();
        UseBattle(gTestGame.mBattle);
        mWorld.Camera().mPosition = Vector3(3000.0f, 3000.0f, 100.0f);
        mWorld.Camera().mForward = Vector3(1.0f, 0.0f, 0.0f);
    }
    void TearDown() override
    {
        UseBattle(gTestGame.mBattle);
        mFirst.mObjectManager.reset();
    }

    EffectWorld mWorld{-1};
    Battle mFirst;
    std::unique_ptr<Observer> mCamera;
};

TEST_F(EffectBattleReachTest, SnowFallsAroundTheViewerOfItsBattle)
{
    UseBattle(mFirst);
    auto* snow = new Snow;
    snow->mId = mFirst.Objects()->NextObjectId(true);
    snow->mGameName = "Snow";
    snow->Register();
    UseBattle(gTestGame.mBattle);
    ASSERT_EQ(mFirst.Objects()->FindObject(snow->mId), snow);

    snow->Update(0.25f);
    ASSERT_EQ(snow->GetFlakes().size(), size_t(Snow::kFlakeCount));
    for (const Snow::Flake& flake : snow->GetFlakes())
        EXPECT_NEAR(flake.mPosition.x, 1100.0f, 100.0f);
    // Placed anew only where its battle's camera moved.
    mCamera->mPosition = Vector3(2000.0f, 2000.0f, 100.0f);
    Snow::ResetAll(CurrentBattle());
    for (const Snow::Flake& flake : snow->GetFlakes())
        EXPECT_NEAR(flake.mPosition.x, 1100.0f, 100.0f) << "the running battle's reset reached it";
    Snow::ResetAll(mFirst);
    for (const Snow::Flake& flake : snow->GetFlakes())
        EXPECT_NEAR(flake.mPosition.x, 2100.0f, 100.0f);
}

TEST_F(EffectBattleReachTest, ACameraThatGoesLeavesItsOwnBattleWithoutOne)
{
    Observer* running = &mWorld.Camera();
    mCamera.reset();
    EXPECT_EQ(mFirst.GetObserver(), nullptr);
    EXPECT_EQ(gTestGame.mBattle.GetObserver(), running);
}

} // namespace
