// The particle list: pool limits, emission timing, damping, retirement and seeded repeatability.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "common/renderer/Renderer.h"
#include "tests/support/CallRecorder.h"
#include "tests/effects/EffectWorld.h"
#include "effects/SpecialFX.h"
#include "effects/PuffSystem.h"
#include "objects/WorldSprite.h"

using effecttest::EffectWorld;
using effecttest::SeenDraws;

namespace {

// Drives smoke and trail puff systems with chosen time steps and checks the pool they fill: how
// many particles a step emits, how they slow down and retire, and which records are drawn. Each
// test makes its EffectWorld before its puff system, and all but the first take that system from
// one shared builder, already started. The later tests then hand the filled pool to a WorldSprite
// and compare what reaches the renderer, by recorded draws or by pixels.
const Vector3 kUp(0.0f, 0.0f, 1.0f);

// A smoke column of the given pool and rate, speed 10 +- 0, started.
std::unique_ptr<SmokePuffSystem> Column(int pool, float rate, float lifetime)
{
    auto puffs = std::make_unique<SmokePuffSystem>();
    EXPECT_TRUE(puffs->InitSmoke(pool, rate, Matrix(), Vector3(0.0f, 0.0f, 10.0f), Vector3(5.0f, 5.0f, 20.0f), kUp));
    // With a spread of 0 the puffs leave at exactly 10, which lets the damping test compare
    // against fixed numbers. The seeded run sets its own spread afterwards.
    puffs->SetSpeed(10.0f, 0.0f);
    puffs->SetParticleLifetime(lifetime);
    puffs->Start();
    return puffs;
}

} // namespace

TEST(PuffSystemTest, APoolAboveTheLiveFlagsIsRefusedWithALogLine)
{
    EffectWorld world(-1);
    TrailPuffSystem puffs;
    EXPECT_FALSE(puffs.InitTrail(PuffSystem::kMaxParticles + 1, 10.0f, Matrix(), Vector3(), kUp, 30.0f));
    EXPECT_EQ(world.CountLogged("PuffSystem::Init() -- pool of 2049 particles refused"), 1);
    EXPECT_EQ(puffs.GetPoolSize(), 0);
    // The refusal leaves the object usable: the same system accepts a pool of exactly the limit,
    // 2048, straight after.
    EXPECT_TRUE(puffs.InitTrail(PuffSystem::kMaxParticles, 10.0f, Matrix(), Vector3(), kUp, 30.0f));
    EXPECT_EQ(puffs.GetPoolSize(), PuffSystem::kMaxParticles);
}

TEST(PuffSystemTest, EmissionWaitsForAWholeParticleAndDropsWhatFindsNoSlot)
{
    EffectWorld world(-1);
    auto puffs = Column(3, 10.0f, 100.0f);
    puffs->Update(0.05f, Vector3(), kUp);
    EXPECT_EQ(puffs->GetLiveCount(), 0) << "0.05 x 10 truncates to 0";
    EXPECT_FLOAT_EQ(puffs->GetEmissionTime(), 0.1f) << "a step that emits nothing counts twice";
    puffs->Update(0.05f, Vector3(), kUp);
    EXPECT_EQ(puffs->GetLiveCount(), 1) << "0.15 x 10 gives one";
    // The 0.15 s held 1.5 particles. One is emitted and the half left over is dropped with the
    // time, not carried into the next step.
    EXPECT_EQ(puffs->GetEmissionTime(), 0.0f);

    // Every slot alive: what is due is dropped and the time starts again.
    puffs->Update(1.0f, Vector3(), kUp);
    // Ten are due but only two slots are free, so two are filled and eight are lost. The lifetime
    // of 100 keeps any from retiring here.
    EXPECT_EQ(puffs->GetLiveCount(), 3);
    puffs->Update(1.0f, Vector3(), kUp);
    EXPECT_EQ(puffs->GetLiveCount(), 3);
    EXPECT_EQ(puffs->GetEmissionTime(), 0.0f);
}

TEST(PuffSystemTest, ParticlesAreDampedAndRetireButKeepTheirRecords)
{
    EffectWorld world(-1);
    auto puffs = Column(1, 1000.0f, 0.25f);
    const Vector3 emitter(100.0f, 100.0f, 0.0f);
    // 0.01 x 1000 makes ten due, so the single slot is certain to be filled on the first step.
    puffs->Update(0.01f, emitter, kUp);
    ASSERT_TRUE(puffs->IsLive(0));
    const Particle& puff = puffs->GetParticle(0);
    EXPECT_EQ(puff.mVelocity, Vector3(0.0f, 0.0f, 10.0f));
    const Vector3 start = puff.mPosition;
    // Stops emission, or the slot would be filled again once its puff retires and the checks below
    // would see a new particle.
    puffs->SetRate(0.0f);
    puffs->Update(0.1f, emitter, kUp);
    // The move uses the speed from before the damping: 10 x 0.1 = 1. Only then does the speed lose
    // a twentieth, 10 to 9.5, and on the next step 9.5 to 9.025.
    EXPECT_FLOAT_EQ(puff.mPosition.z, start.z + 1.0f);
    EXPECT_FLOAT_EQ(puff.mVelocity.z, 9.5f);
    EXPECT_EQ(puff.mPositionCopy, puff.mPosition);
    puffs->Update(0.1f, emitter, kUp);
    EXPECT_FLOAT_EQ(puff.mVelocity.z, 9.025f);
    puffs->Update(0.1f, emitter, kUp);
    EXPECT_FALSE(puffs->IsLive(0)) << "age 0.3 is past the lifetime";
    EXPECT_EQ(puffs->GetLiveCount(), 0);
    // Retiring clears the live flag only; the record still counts as spawned and can be read
    // through the same reference.
    EXPECT_TRUE(puff.mSpawned);
}

TEST(PuffSystemTest, TwoSeededRunsAreIdentical)
{
    EffectWorld world(-1);
    auto run = [] {
        // Seeded inside the run, before the system is built, so that both runs draw the same
        // random numbers from the start.
        LocalRandom().Seed(1234);
        auto puffs = Column(40, 25.0f, 1.0f);
        puffs->SetSpeed(15.0f, 5.0f);
        std::vector<float> trace;
        // Each step emits one puff, as 0.05 x 25 = 1.25 truncates to 1. Sixty puffs through 40
        // slots means that slots are used again, so the comparison covers reuse as well.
        for (int step = 0; step < 60; ++step) {
            puffs->Update(0.05f, Vector3(300.0f, 300.0f, float(step)), kUp);
            for (int i = 0; i < puffs->GetPoolSize(); ++i) {
                const Particle& p = puffs->GetParticle(i);
                trace.insert(trace.end(), {p.mPosition.x, p.mPosition.y, p.mPosition.z, p.mVelocity.z, p.mSpin});
            }
        }
        return trace;
    };
    const std::vector<float> first = run();
    EXPECT_EQ(run(), first);
}

TEST(PuffSystemTest, DrawsSkipRecordsNeverSpawned)
{
    EffectWorld world;
    WorldSprite sprite;
    ASSERT_TRUE(sprite.Initialize("smoke.tga", Vector3(5.0f, 5.0f, 5.0f)));
    sprite.SetAnimation(2.0f, 2, 2, false);
    auto puffs = Column(10, 20.0f, 2.0f);
    puffs->Update(0.1f, Vector3(200.0f, 200.0f, 0.0f), kUp);
    ASSERT_EQ(puffs->GetLiveCount(), 2);
    world.RecordDraws();
    gRenderer.BeginScene();
    puffs->Draw(sprite);
    puffs->DrawColored(sprite, Color(60, 30, 0, 255), Color(0, 0, 0, 255));
    gRenderer.EndScene();
    ASSERT_EQ(SeenDraws().size(), 4u) << "two puffs, twice; eight records never spawned";
    // Age 0 of 2 s: the start colour.
    EXPECT_EQ(SeenDraws()[2].mVertices[0].diffuse, Color(60, 30, 0, 255).GetValue());
}

// In software mode a puff system's puffs are one run: the buffers (colour, depth and the texture)
// are locked once for all of them, not once a puff, and the picture is the one a draw a puff makes.
TEST(PuffSystemTest, APuffRunLocksTheBuffersOnceAndDrawsWhatADrawAPuffDraws)
{
    EffectWorld world(Renderer::kSoftwareFlags);
    WorldSprite sprite;
    ASSERT_TRUE(sprite.Initialize("smoke.tga", Vector3(20.0f, 20.0f, 20.0f)));
    sprite.SetAnimation(2.0f, 2, 2, false);
    auto puffs = Column(40, 20.0f, 2.0f);
    const Vector3 emitter(200.0f, 200.0f, 0.0f);
    // Two puffs a step give about ten, and none reaches its 2 s in half a second.
    for (int step = 0; step < 5; ++step)
        puffs->Update(0.1f, emitter, kUp);
    ASSERT_GE(puffs->GetLiveCount(), 8);
    // The camera 150 units west of the column, looking at its middle.
    const Vector3 eye(50.0f, 200.0f, 20.0f);
    world.Camera().mPosition = eye;
    const Vector3 viewer = SpecialFX::ViewerPosition(CurrentBattle());

    // 0 draws nothing, 1 a draw a puff, 2 the run.
    const auto picture = [&](int how) {
        gRenderer.BeginScene();
        gRenderer.ClearViewport();
        gRenderer.ClearZBuffer();
        EXPECT_TRUE(gRenderer.LookAt(eye, Vector3(200.0f, 200.0f, 15.0f), kUp));
        // Recording starts after the clears and the camera set-up, so that only locks made by the
        // puffs are counted.
        platform::SetCallRecording(true);
        platform::ClearRecordedCalls();
        gRenderer.mTrianglesDrawn = 0;
        if (how == 2) {
            puffs->Draw(sprite);
        } else if (how == 1) {
            for (int i = 0; i < puffs->GetPoolSize(); ++i) {
                const Particle& puff = puffs->GetParticle(i);
                // Retired records would pass this condition too, but none has retired yet, which
                // is why the triangle count can be taken from the live puffs, two for each.
                if (puff.mSpawned && puff.mPosition.x >= 0.0f && puff.mPosition.y >= 0.0f)
                    sprite.DrawAtTime(viewer - puff.mPosition, puff.mPosition, puff.mAge, puff.mSpin);
            }
        }
        const size_t locks = platform::RecordedCallNames("Surface::Lock").size();
        EXPECT_EQ(gRenderer.mTrianglesDrawn, how == 0 ? 0u : uint32_t(2 * puffs->GetLiveCount()));
        platform::SetCallRecording(false);
        gRenderer.EndScene();
        std::vector<DWORD> pixels;
        for (int y = 0; y < 480; y += 2)
            for (int x = 0; x < 640; x += 2)
                pixels.push_back(world.mHarness.BackPixel(x, y));
        return std::make_pair(locks, pixels);
    };
    const auto [eachLocks, each] = picture(1);
    const auto [runLocks, run] = picture(2);
    const std::vector<DWORD> empty = picture(0).second;
    EXPECT_GE(runLocks, 2u);
    EXPECT_LE(runLocks, 3u);
    EXPECT_EQ(eachLocks, runLocks * size_t(puffs->GetLiveCount()));
    // Without this, two pictures with no puff in them would pass the comparison below.
    EXPECT_NE(each, empty) << "no puff in view";
    EXPECT_EQ(run, each);
}
