// How every effect draws: the pass it draws in, the states it draws with and restores, and pixels
// landing where the projection puts them in both device modes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "common/renderer/ModelKit.h"
#include "common/renderer/ModelKitManager.h"
#include "effects/Explosion.h"
#include "effects/Gibs.h"
#include "effects/ImpactEffect.h"
#include "effects/MachineGunMuzzleFlash.h"
#include "effects/MissileTrail.h"
#include "effects/SmokeStack.h"
#include "effects/Snow.h"
#include "effects/TreadMark.h"
#include "tests/effects/EffectWorld.h"

using effecttest::EffectWorld;
using effecttest::SeenDraws;

namespace {

// Draws the effects through gRenderer and checks either the recorded draw calls or the pixels in
// the back buffer. OneOfEach builds the samples and steps them once, after LookAlongX has set the
// cameras they are placed and seen by. The DrawContractTest cases call Draw inside a scene and
// read the result from SeenDraws, while BothModesTest renders a whole frame through the camera
// callback. The renderer and gTestGame are shared by the tests, so the callback, the clear flag
// and the kit manager are reset by the test that changes them.
struct Made {
    const char* name;
    VisibleObject* object;
};

// One of each effect before the camera at (500, 500, 40) looking along +x.
std::vector<Made> OneOfEach(EffectWorld& world)
{
    const Vector3 at(600.0f, 500.0f, 20.0f);
    std::vector<Made> made;
    made.push_back({"MuzzleFlash", world.Make<MuzzleFlash>(at)});
    made.push_back({"MachineGunMuzzleFlash", world.Make<MachineGunMuzzleFlash>(at)});
    made.push_back({"Explosion", world.Make<Explosion>(at)});
    Gibs* lasting = world.Make<Gibs>(at);
    // Flags 3 make this burst a lasting one and flags 0 make the next a passing one. The pass-two
    // test relies on that difference and on the three pieces each is given.
    lasting->Start(3, Vector3(0.0f, 0.0f, 1.0f), 1.0f, 3, 0);
    made.push_back({"Gibs lasting", lasting});
    Gibs* passing = world.Make<Gibs>(at);
    passing->Start(3, Vector3(0.0f, 0.0f, 1.0f), 1.0f, 0, 2);
    made.push_back({"Gibs passing", passing});
    SmokeStack* smoke = world.Make<SmokeStack>(at);
    smoke->Start(3, 20, 2.0f, SmokeStack::kLargeFire);
    made.push_back({"SmokeStack", smoke});
    made.push_back({"MissileTrail", world.Make<MissileTrail>(at)});
    ImpactEffect* spark = world.Make<ImpactEffect>(at);
    spark->Start(1.0f, Vector3());
    made.push_back({"ImpactEffect", spark});
    made.push_back({"Snow", world.Make<Snow>(at)});
    TreadMark* tread = world.Make<TreadMark>(at);
    // The points are (590, 490), (600, 500) and (610, 510), whose bounding box is the rectangle
    // that the state test first asserts to be visible.
    for (float x : {590.0f, 600.0f, 610.0f})
        tread->AddPoint(Vector2(x, x - 100.0f));
    made.push_back({"TreadMark", tread});
    // One step before any drawing lets the parts that Update places, such as the snow's flakes,
    // exist when Draw is called.
    for (const Made& m : made)
        m.object->Update(0.05f);
    return made;
}

// Two cameras are set: the observer, which the snow is placed by, and the terrain's own, which
// answers whether a rectangle is visible. Call this before OneOfEach, whose Update already uses
// the observer.
void LookAlongX(EffectWorld& world)
{
    Observer& camera = world.Camera();
    camera.mPosition = Vector3(500.0f, 500.0f, 40.0f);
    camera.mForward = Vector3(1.0f, 0.0f, 0.0f);
    camera.mOrientation = Quat();
    world.mTerrain->SetProjection(60.0f, 1.0f, 1.0f, 1000.0f);
    // The terrain's camera looks along its z: turned to look straight down on the effects.
    world.mTerrain->SetView(Vector3(600.0f, 500.0f, 600.0f), Quat::FromAxisAngle(Vector3(1.0f, 0.0f, 0.0f), 3.1415927f),
                            nullptr);
}

} // namespace

class DrawContractTest : public ::testing::Test {
protected:
    EffectWorld mWorld;
};

TEST_F(DrawContractTest, EveryEffectDrawsInPassOneWithTheEffectStatesAndRestoresThem)
{
    LookAlongX(mWorld);
    // If the tread mark's ground were out of view, an empty draw list would say nothing about its
    // states, so the view is settled first.
    ASSERT_TRUE(mWorld.mTerrain->IsRectVisible(Vector2(590.0f, 490.0f), Vector2(610.0f, 510.0f)));
    RenderStateCache& states = gRenderer.mStateCache;
    for (const Made& m : OneOfEach(mWorld)) {
        gRenderer.BeginScene();
        // Blend and depth-write values are chosen to differ from those expected during the draw,
        // so an effect that fails to set or restore one is noticed. They are set anew for each
        // effect, which keeps one effect's leftovers from being blamed on the next.
        states.SetAlphaBlendEnable(1);
        states.SetSourceBlend(1);
        states.SetDestBlend(0);
        states.SetZWriteEnable(1);
        states.SetColorKeyEnable(0);
        // A world matrix that doubles and shifts stands in for what an earlier draw left behind.
        // Unlike the states it is not brought back: an effect has to leave the identity.
        gRenderer.SetWorldMatrix(Matrix(2.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f, 2.0f, 1.0f, 2.0f, 3.0f));
        mWorld.RecordDraws();
        m.object->Draw(1);
        gRenderer.EndScene();
        // Without this check the loop below would pass on an effect that draws nothing.
        EXPECT_FALSE(SeenDraws().empty()) << m.name;
        for (const effecttest::DrawSeen& draw : SeenDraws()) {
            EXPECT_EQ(draw.mAlphaBlend, 0u) << m.name;
            EXPECT_EQ(draw.mSourceBlend, 2u) << m.name;
            EXPECT_EQ(draw.mDestBlend, 3u) << m.name;
            EXPECT_EQ(draw.mZWrite, 0u) << m.name;
        }
        EXPECT_EQ(states.GetAlphaBlendEnable(), 1u) << m.name;
        EXPECT_EQ(states.GetSourceBlend(), 1u) << m.name;
        EXPECT_EQ(states.GetDestBlend(), 0u) << m.name;
        EXPECT_EQ(states.GetZWriteEnable(), 1u) << m.name;
        EXPECT_EQ(states.GetColorKeyEnable(), 0u) << m.name;
        EXPECT_EQ(states.GetPushDepth(), 0u) << m.name;
        EXPECT_EQ(std::memcmp(gRenderer.mWorld.m, Matrix4().m, sizeof(Matrix4().m)), 0) << m.name << " identity world";
    }
}

TEST_F(DrawContractTest, DrawingAnEffectOrFollowingTheViewTakesNoNumberOfTheSimulation)
{
    LookAlongX(mWorld);
    const std::vector<Made> made = OneOfEach(mWorld);
    // Seeding, taking one number and seeding again tells what the next number must be. It happens
    // after OneOfEach, so numbers used up in building the effects do not count.
    FastRandom::Seed(77);
    const int next = FastRandom::Next();
    FastRandom::Seed(77);
    const LaggedFibonacciRandom game = gRandom;
    for (const Made& m : made) {
        gRenderer.BeginScene();
        for (int pass : {1, 2})
            m.object->Draw(pass);
        gRenderer.EndScene();
    }
    // Snow respawns its flakes wherever this machine's viewer looks.
    mWorld.Camera().mPosition = Vector3(3000.0f, 3000.0f, 100.0f);
    for (const Made& m : made)
        if (auto* snow = dynamic_cast<Snow*>(m.object))
            snow->Update(0.05f);
    Snow::ResetAll(CurrentBattle());
    EXPECT_EQ(FastRandom::Next(), next);
    // The saved generator is const and Next advances it, so a temporary copy is advanced in its
    // place.
    EXPECT_EQ(gRandom.Next(), LaggedFibonacciRandom(game).Next());
}

TEST_F(DrawContractTest, PassTwoDrawsOnlyTheDebrisKitsOfALastingBurst)
{
    LookAlongX(mWorld);
    ModelKitManager kits;
    ModelKit debris;
    ASSERT_TRUE(kittest::LoadBytes(kits, debris, kittest::Bytes(kittest::TriangleKit())));
    for (const Made& m : OneOfEach(mWorld)) {
        // The passing burst gets kits as well, so its lack of draws in pass two cannot come from
        // having none to draw. Three pieces with one kit each make the three draws expected of the
        // lasting one.
        if (auto* gibs = dynamic_cast<Gibs*>(m.object))
            for (int i = 0; i < gibs->GetDebrisCount(); ++i)
                gibs->GetDebris(i).mKit = &debris;
        // Recording starts afresh for each effect; otherwise the lasting burst's draws would be
        // counted again for those that follow.
        mWorld.RecordDraws();
        gRenderer.BeginScene();
        m.object->Draw(2);
        gRenderer.EndScene();
        const bool lasting = std::strcmp(m.name, "Gibs lasting") == 0;
        EXPECT_EQ(SeenDraws().size(), lasting ? 3u : 0u) << m.name;
        for (const effecttest::DrawSeen& draw : SeenDraws())
            EXPECT_EQ(draw.mCount, 3u) << "the kit's one triangle";
    }
}

TEST_F(DrawContractTest, EachFireballFadesTheSharedKitForItsOwnDrawOnly)
{
    LookAlongX(mWorld);
    // A see-through kit: the effect pass is the translucent one.
    kitwriter::Kit sphere = kittest::TriangleKit();
    sphere.materials[0].opacity = 0.5f;
    mWorld.mHarness.WriteKit("explodesphere1.kit", sphere);
    // The kit file has to be written before this manager is made and LoadDebrisModels runs, so
    // that the bursts and the pointer below share the half-opaque kit.
    gTestGame.mModelKitManager = std::make_unique<ModelKitManager>();
    Gibs::LoadDebrisModels();
    ModelKit* fireball = gTestGame.mModelKitManager->GetKit("Models\\Structures\\Debris\\explodesphere1.kit");
    ASSERT_NE(fireball, nullptr);
    auto alphasOf = [](const effecttest::DrawSeen& draw) {
        std::vector<uint32_t> alphas;
        for (const Vertex& v : draw.mVertices)
            alphas.push_back(v.diffuse >> 24);
        return alphas;
    };
    // Draws the shared kit directly, outside any burst, to read the opacity it carries at that
    // moment. Opacity 0.5 shows as 127, the whole part of 0.5 x 255.
    auto drawKit = [&] {
        mWorld.RecordDraws();
        gRenderer.BeginScene();
        fireball->Draw(Vector3(600.0f, 500.0f, 20.0f), Quat(), Vector3(1.0f, 1.0f, 1.0f), 0, 0, 1);
        gRenderer.EndScene();
        EXPECT_EQ(SeenDraws().size(), 1u);
        return SeenDraws().empty() ? std::vector<uint32_t>() : alphasOf(SeenDraws()[0]);
    };
    const std::vector<uint32_t> own = drawKit();
    ASSERT_EQ(own, std::vector<uint32_t>(3, 127u)) << "half opaque as loaded";

    Gibs* bursts[2] = {mWorld.Make<Gibs>(Vector3(600.0f, 500.0f, 20.0f)),
                       mWorld.Make<Gibs>(Vector3(620.0f, 500.0f, 20.0f))};
    for (Gibs* burst : bursts) {
        // With no pieces and no Update, both bursts are drawn at the same age. The second must
        // therefore show the same alpha of 50, which a fade piling up on the shared kit would
        // change.
        burst->Start(0, Vector3(), 0.5f, 0, 0);
        mWorld.RecordDraws();
        gRenderer.BeginScene();
        burst->Draw(1);
        gRenderer.EndScene();
        // The one draw of three vertices is the fireball's triangle.
        int fireballs = 0;
        for (const effecttest::DrawSeen& draw : SeenDraws())
            if (draw.mCount == 3u && draw.mVertices[0].x != draw.mVertices[1].x) {
                EXPECT_EQ(alphasOf(draw), std::vector<uint32_t>(3, 50u));
                ++fireballs;
            }
        EXPECT_EQ(fireballs, 1);
        // Whoever draws the kit next draws it as loaded.
        EXPECT_EQ(drawKit(), own);
    }
    gTestGame.mModelKitManager.reset();
    // Loading again once the manager is gone keeps Gibs from holding on to kits of the destroyed
    // one.
    Gibs::LoadDebrisModels();
}

class BothModesTest : public ::testing::TestWithParam<int> {};

TEST_P(BothModesTest, AnExplosionAScorchAndASmokeStackShowAtTheirProjectedCentres)
{
    // The world is built here and not in a fixture member because the device mode comes from the
    // parameter.
    EffectWorld world(GetParam());
    Observer& camera = world.Camera();
    camera.mPosition = Vector3(500.0f, 500.0f, 40.0f);
    camera.mForward = Vector3(1.0f, 0.0f, 0.0f);
    Explosion* burst = world.Make<Explosion>(Vector3(650.0f, 470.0f, 50.0f));
    Gibs* scorch = world.Make<Gibs>(Vector3(600.0f, 520.0f, 0.0f));
    scorch->Start(0, Vector3(), 1.0f, Gibs::kFlagLasting, 0);
    scorch->Update(0.6f); // flash and ring are over: only the scorch mark shows
    SmokeStack* smoke = world.Make<SmokeStack>(Vector3(650.0f, 540.0f, 0.0f));
    smoke->Start(3, 10, 1.0f, SmokeStack::kSmallFire);
    // The callback captures nothing, so what it reads must be static. The list is assigned on a
    // line of its own because a static initialiser would run only for the first of the two modes.
    static std::vector<VisibleObject*> drawn;
    drawn = {burst, scorch, smoke};
    static Matrix view;
    camera.GetViewMatrix(view);
    gRenderer.SetCameraCallback([](Camera*) {
        // The back buffer keeps its fill; only depth starts afresh.
        gRenderer.ClearZBuffer();
        gRenderer.SetViewMatrix(view);
        for (VisibleObject* object : drawn)
            object->Draw(1);
    });
    gRenderer.SetFieldOfView(60.0f * 3.1415927f / 180.0f);
    gRenderer.SetNearPlane(1.0f);
    gRenderer.SetFarPlane(1000.0f);
    // Clearing each frame would wipe the fill, and then a pixel that differs from it would no
    // longer prove that something was drawn there.
    gRenderer.mClearEachFrame = 0;
    Surface back;
    ASSERT_TRUE(gRenderer.GetBackBufferSurface(back));
    const DWORD fill = 0x001F;
    ASSERT_TRUE(back.Fill(nullptr, fill));
    ASSERT_TRUE(gRenderer.RenderFrame());
    gRenderer.SetCameraCallback(nullptr);
    gRenderer.mClearEachFrame = 1;
    // The centres below are world coordinates, so a world matrix left by the last draw must not
    // shift them.
    gRenderer.SetWorldMatrix(Matrix());
    // The scorch mark and the smoke are sampled 0.75 and 5 above their objects' own positions, the
    // explosion exactly at its own.
    for (const Vector3& centre : {burst->mPosition, Vector3(600.0f, 520.0f, 0.75f), Vector3(650.0f, 540.0f, 5.0f)}) {
        float screen[2];
        gRenderer.ProjectPoint(screen, gRenderer.GetCurrentViewport(), centre);
        // The bounds are asserted, not just expected, so that BackPixel is asked only for points
        // inside the 640 x 480 picture.
        ASSERT_GT(screen[0], 0.0f);
        ASSERT_LT(screen[0], 640.0f);
        ASSERT_GT(screen[1], 0.0f);
        ASSERT_LT(screen[1], 480.0f);
        EXPECT_NE(world.mHarness.BackPixel(int(screen[0]), int(screen[1])), fill)
            << centre.x << ", " << centre.y << " at " << screen[0] << ", " << screen[1];
    }
    // The list outlives the test while its objects go with the world, so the pointers are dropped
    // here.
    drawn.clear();
}

INSTANTIATE_TEST_SUITE_P(HardwareAndSoftware, BothModesTest, ::testing::Values(0, Renderer::kSoftwareFlags));
