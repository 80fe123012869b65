// The effect base and the two sprite helpers: records, lifetime, frames, billboards, ground fans.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "effects/Explosion.h"
#include "effects/GroundSprite.h"
#include "effects/SpecialFX.h"
#include "objects/WorldSprite.h"
#include "objects/ClassFactory.h"
#include "tests/effects/EffectWorld.h"
#include "tools/WorldFileWriter.h"

using effecttest::EffectWorld;
using effecttest::SeenDraws;

// Checks the base effect's loading and lifetime, then the sprites that effects draw with: the
// frame shown from a texture grid, the turn of a billboard towards the viewer, the lie of a ground
// fan on a slope and the hiding of shadows. Tests that look at corners initialize a sprite, call
// RecordDraws, draw between BeginScene and EndScene and read the vertices from SeenDraws, which
// gathers draws until it is cleared. The renderer's colour table and the shadow flag are shared
// state, so the tests that change them set them back.
TEST(SpecialFXTest, AWorldRecordLoadsAsAVisibleObjectRecordAndDrawsNothing)
{
    EffectWorld world;
    WorldRecord record;
    record.mVisible = true;
    record.mVisualParam = 0.5f;
    record.mResourceName = "fx";
    std::istringstream in(WorldFileWriter::Record(record));
    std::unique_ptr<GameObject> effect(CreateObjectByClassName("SpecialFX"));
    ASSERT_NE(effect, nullptr);
    EXPECT_TRUE(effect->HasKind(kKindSpecialFX | kKindVisibleObject));
    ASSERT_TRUE(effect->LoadFromKAZ(in));
    // The load must consume exactly one record, or whatever is read next from the stream would
    // start at the wrong byte.
    EXPECT_EQ(in.tellg(), std::streampos(VisibleObject::kWorldRecordSize));
    EXPECT_EQ(static_cast<VisibleObject*>(effect.get())->mVisualParam, 0.5f);

    world.RecordDraws();
    static_cast<VisibleObject*>(effect.get())->Draw(1);
    static_cast<VisibleObject*>(effect.get())->Draw(2);
    EXPECT_TRUE(SeenDraws().empty());
}

TEST(SpecialFXTest, TheLifetimeEndsOnTheStepBelowAThousandthAndLowEdgesHold)
{
    EffectWorld world(-1);
    Explosion* burst = world.Make<Explosion>(Vector3(-3.0f, 40.0f, 0.0f));
    // Kept apart from the object because the pointer must not be used once the manager has removed
    // it; the lookups below go by id.
    const ObjectId id = burst->mId;
    burst->mLifetime = 0.5f;
    // Four steps leave about 0.1 of the 0.5. The fifth brings it to about 0, and the thousandth of
    // tolerance keeps a rounding remainder from buying a sixth step.
    for (int step = 1; step <= 4; ++step) {
        world.Objects().Update(0.1f);
        ASSERT_NE(world.Objects().FindObject(id), nullptr) << "step " << step;
    }
    EXPECT_EQ(burst->mPosition.x, 0.0f) << "a negative x is set to 0";
    EXPECT_EQ(burst->mPosition.y, 40.0f);
    world.Objects().Update(0.1f);
    EXPECT_EQ(world.Objects().FindObject(id), nullptr);

    // A lifetime of 0 lives until its owner removes it.
    Explosion* lasting = world.Make<Explosion>();
    lasting->mLifetime = 0.0f;
    for (int step = 0; step < 50; ++step)
        world.Objects().Update(0.1f);
    EXPECT_EQ(world.Objects().FindObject(lasting->mId), lasting);
}

class WorldSpriteTest : public ::testing::Test {
protected:
    // Built before the test body runs and destroyed after it, so the world outlives the sprites
    // declared in the tests.
    EffectWorld mWorld;
};

TEST_F(WorldSpriteTest, AThreeByThreeGridPlaysItsFramesAndHoldsOrWraps)
{
    WorldSprite sprite;
    ASSERT_TRUE(sprite.Initialize("grid.tga", Vector3(2.0f, 2.0f, 2.0f)));
    // Nine frames in one second: the frame is the time times 9, truncated. At 0.1 s that is 0.9,
    // still frame 0, and at 0.2 s it is 1.8, frame 1. At 1.0 and 1.5 s the result is past the end
    // and the last frame, 8, is held.
    sprite.SetAnimation(1.0f, 3, 3, false);
    std::vector<int> shown;
    for (int step = 0; step < 10; ++step) {
        shown.push_back(sprite.GetFrame());
        sprite.Animate(0.1f);
    }
    shown.push_back(sprite.GetFrame());
    sprite.Animate(0.5f);
    shown.push_back(sprite.GetFrame());
    EXPECT_EQ(shown, (std::vector<int>{0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 8}));

    // Setting the animation also starts its time again. Had the earlier 1.5 s been kept, the total
    // of 3 s would give 27 mod 9, frame 0, and not 4.
    sprite.SetAnimation(1.0f, 3, 3, true);
    sprite.Animate(1.5f);
    EXPECT_EQ(sprite.GetFrame(), 4) << "13 mod 9";

    struct Case {
        int frame;
        float uMin, vMin, uMax, vMax;
    };
    const float third = 1.0f / 3.0f;
    // Frame 4 lies in column 4 mod 3 = 1 and row 4 / 3 = 1, so both coordinates run from one third
    // to two thirds.
    for (const Case& c : {Case{0, 0.0f, 0.0f, third, third}, Case{4, third, third, 2 * third, 2 * third},
                          Case{8, 2 * third, 2 * third, 1.0f, 1.0f}}) {
        // Starting from -1, which no case expects, shows up an output that was left unwritten.
        float uMin = -1, vMin = -1, uMax = -1, vMax = -1;
        sprite.FrameCoordinates(c.frame, uMin, vMin, uMax, vMax);
        EXPECT_NEAR(uMin, c.uMin, 1e-6f) << c.frame;
        EXPECT_NEAR(vMin, c.vMin, 1e-6f) << c.frame;
        EXPECT_NEAR(uMax, c.uMax, 1e-6f) << c.frame;
        EXPECT_NEAR(vMax, c.vMax, 1e-6f) << c.frame;
    }
}

TEST_F(WorldSpriteTest, DrawsAtTimeOnlyInsideANonLoopingAnimationAndTintsThroughTheTable)
{
    WorldSprite sprite;
    ASSERT_TRUE(sprite.Initialize("puff.tga", Vector3(4.0f, 2.0f, 0.0f)));
    sprite.SetAnimation(1.0f, 2, 2, false);
    mWorld.RecordDraws();
    gRenderer.BeginScene();
    // Four frames in one second put 1.5 s at frame 6, past the last one, 3. Given a time, the
    // sprite then draws nothing, whereas Animate holds the last frame.
    sprite.DrawAtTime(Vector3(1.0f, 0.0f, 0.0f), Vector3(10.0f, 0.0f, 0.0f), 1.5f, 0.0f);
    EXPECT_TRUE(SeenDraws().empty()) << "past the last frame";
    // 0.6 x 4 = 2.4 gives frame 2, which is column 0 of row 1.
    sprite.DrawAtTime(Vector3(1.0f, 0.0f, 0.0f), Vector3(10.0f, 0.0f, 0.0f), 0.6f, 0.0f);
    ASSERT_EQ(SeenDraws().size(), 1u);
    // Frame 2 of a 2 x 2 grid: the lower left quarter; corners keep their size.
    const std::vector<Vertex>& corners = SeenDraws()[0].mVertices;
    ASSERT_EQ(corners.size(), 4u);
    EXPECT_EQ(corners[0].u, 0.5f);
    EXPECT_EQ(corners[0].v, 1.0f);
    EXPECT_EQ(corners[3].u, 0.0f);
    EXPECT_EQ(corners[3].v, 0.5f);
    // Half of the 4 x 2 size. The position's x of 10 is not in the corner, so the vertices are in
    // the sprite's own space.
    EXPECT_EQ(corners[0].x, 2.0f);
    EXPECT_EQ(corners[0].z, -1.0f);
    // Untinted, the corners are white: the devices scale each texel by them, and the texture's
    // own colours show.
    for (const Vertex& corner : corners)
        EXPECT_EQ(corner.diffuse, 0xFFFFFFFFu);

    // Only entry 200 is changed: red and blue come out as 100, while green 10 and alpha 77 stay as
    // they are.
    gRenderer.mColorCorrection[200] = 100;
    // A time of -1 still draws, although this animation does not loop.
    sprite.DrawColored(Vector3(1.0f, 0.0f, 0.0f), Vector3(), Color(200, 10, 200, 77), -1.0f, 0.0f);
    // The renderer is global, so a changed entry would tint what later tests draw.
    gRenderer.mColorCorrection[200] = 200;
    gRenderer.EndScene();
    ASSERT_EQ(SeenDraws().size(), 2u);
    EXPECT_EQ(SeenDraws()[1].mVertices[2].diffuse, Color(100, 10, 100, 77).GetValue());
}

TEST_F(WorldSpriteTest, TheBillboardFacesBackAlongTheViewAndTiltsWhenAsked)
{
    WorldSprite flat;
    ASSERT_TRUE(flat.Initialize("flat.tga", Vector3(2.0f, 2.0f, 0.0f)));
    const Vector3 view(0.0f, 1.0f, 0.0f);
    const Matrix m = flat.BillboardMatrix(view, Vector3(5.0f, 6.0f, 7.0f), 0.0f);
    // The quad's normal (its y axis) points back along the view; its x stays level.
    const Vector3 normal = m.RotateVector(Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_NEAR(normal.x, 0.0f, 1e-6f);
    EXPECT_NEAR(normal.y, -1.0f, 1e-6f);
    EXPECT_NEAR(m.RotateVector(Vector3(1.0f, 0.0f, 0.0f)).z, 0.0f, 1e-6f);
    EXPECT_EQ(m.GetTranslation(), Vector3(5.0f, 6.0f, 7.0f));

    WorldSprite tilted;
    ASSERT_TRUE(tilted.Initialize("ring.tga", Vector3(2.0f, 2.0f, 0.0f), false, false, true));
    // A view that is not of unit length, looking down at 45 degrees. Reversed and divided by its
    // length, the square root of 2, it gives the normal (-0.7071, 0, 0.7071).
    const Vector3 down(1.0f, 0.0f, -1.0f);
    const Vector3 n = tilted.BillboardMatrix(down, Vector3(), 0.0f).RotateVector(Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_NEAR(n.x, -0.70710677f, 1e-5f);
    EXPECT_NEAR(n.z, 0.70710677f, 1e-5f);
}

TEST_F(WorldSpriteTest, AMissingMaterialLogsOnceAndThenNothingIsDrawn)
{
    WorldSprite sprite;
    EXPECT_FALSE(sprite.Initialize("", Vector3(1.0f, 1.0f, 1.0f)));
    EXPECT_EQ(mWorld.CountLogged("WorldSprite::Initialize. Material: "), 1);
    EXPECT_EQ(mWorld.CountLogged(" was not found!"), 1);
    // Counted after the failed Initialize, so that the draws below are shown to add no lines of
    // their own.
    const size_t lines = mWorld.mLog.size();
    mWorld.RecordDraws();
    sprite.Draw(Vector3(1.0f, 0.0f, 0.0f), Vector3());
    sprite.DrawColored(Vector3(1.0f, 0.0f, 0.0f), Vector3(), Color(1, 2, 3, 4), 0.0f, 0.0f);
    EXPECT_TRUE(SeenDraws().empty());
    EXPECT_EQ(mWorld.mLog.size(), lines);
}

TEST_F(WorldSpriteTest, AGroundSpriteOnASlopeHasEachCornerThreeQuartersAboveTheGround)
{
    SetGround(*mWorld.mTerrain, &BareGround::base, 10.0f);
    SetGround(*mWorld.mTerrain, &BareGround::slopeX, 0.5f);
    SetGround(*mWorld.mTerrain, &BareGround::slopeY, -0.25f);
    GroundSprite scorch;
    ASSERT_TRUE(scorch.Initialize("scorch.tga", 25.0f, 10.0f));
    mWorld.RecordDraws();
    gRenderer.BeginScene();
    // The z of 0 passed here has no effect on the fan. The ground under the centre is 10 + 50 - 50
    // = 10, so the centre lies at 10.75.
    scorch.Draw(Vector3(100.0f, 200.0f, 0.0f), Quat::FromAxisAngle(Vector3(0.0f, 0.0f, 1.0f), 0.3f), 1.0f, 2.0f);
    gRenderer.EndScene();
    ASSERT_EQ(SeenDraws().size(), 1u);
    const std::vector<Vertex>& fan = SeenDraws()[0].mVertices;
    // The centre, the four corners and the first corner again.
    ASSERT_EQ(fan.size(), 6u);
    for (const Vertex& v : fan)
        EXPECT_NEAR(v.z, 10.0f + 0.5f * v.x - 0.25f * v.y + 0.75f, 1e-3f) << v.x << ", " << v.y;
    EXPECT_EQ(fan[0].x, 100.0f);
    EXPECT_EQ(fan[5].x, fan[1].x) << "the fan closes on its first corner";
    // Half-extents 25 x 1 and 10 x 2: the corners lie sqrt(25^2 + 20^2) from the centre.
    for (int i = 1; i <= 4; ++i)
        EXPECT_NEAR(std::hypot(fan[size_t(i)].x - 100.0f, fan[size_t(i)].y - 200.0f), std::hypot(25.0f, 20.0f), 1e-3f);
}

TEST_F(WorldSpriteTest, AShadowDrawsAsAGroundSpriteOnlyWhileShadowsAreNotHidden)
{
    ShadowSprite shadow;
    ASSERT_TRUE(shadow.Initialize("tankshadow.tga", 4.0f, 2.0f, false, true));
    ShadowSprite copy;
    // The copy is drawn, not the original, so the assignment has to carry over all that drawing
    // needs.
    copy = shadow;
    mWorld.RecordDraws();
    // Ends on shown again, to prove that hiding is only a switch and leaves the sprite able to
    // draw.
    for (const bool hidden : {false, true, false}) {
        SCOPED_TRACE(hidden);
        ShadowSprite::sHidden = hidden;
        // Draws add up from pass to pass, so without this the count would include the earlier
        // ones.
        SeenDraws().clear();
        gRenderer.BeginScene();
        copy.Draw(Vector3(100.0f, 200.0f, 0.0f), Quat(), 1.0f, 1.0f);
        gRenderer.EndScene();
        ASSERT_EQ(SeenDraws().size(), hidden ? 0u : 1u);
        if (!hidden) {
            EXPECT_EQ(SeenDraws()[0].mCount, 6u);
            EXPECT_NEAR(SeenDraws()[0].mVertices[1].z, 0.75f, 1e-4f);
        }
    }
    // The flag is static and shared by all shadow sprites, including those of later tests.
    ShadowSprite::sHidden = false;
}

TEST_F(WorldSpriteTest, CopiesAndRefreshedSpritesTakeTheirMaterialFromTheRendererAsItIsNow)
{
    // Made before a display reset, as an effect's template is when a mission loads for its
    // briefing: a reset frees every material, and what is made of the template afterwards must
    // not draw with the freed one.
    WorldSprite sprite;
    ASSERT_TRUE(sprite.Initialize("grid.tga", Vector3(2.0f, 2.0f, 2.0f)));
    GroundSprite ground;
    ASSERT_TRUE(ground.Initialize("grid.tga", 1.0f, 1.0f));
    ShadowSprite shadow;
    ASSERT_TRUE(shadow.Initialize("grid.tga", 1.0f, 1.0f));
    gRenderer.Release();
    ASSERT_TRUE(gRenderer.Initialize(0, mWorld.mHarness.mWindow));
    ASSERT_TRUE(gRenderer.Fullscreen(640, 480, 16));
    // Looked up only after the reset, so this is the material that the copies must end up with.
    const Material* now = gRenderer.GetMaterial("grid.tga", true);
    ASSERT_NE(now, nullptr);
    const WorldSprite copy(sprite);
    // The source has not been refreshed yet, so a copy that merely took over its pointer would
    // fail here.
    EXPECT_EQ(copy.GetMaterial(), now);
    WorldSprite assigned;
    assigned = sprite;
    EXPECT_EQ(assigned.GetMaterial(), now);
    EXPECT_EQ(GroundSprite(ground).GetMaterial(), now);
    EXPECT_EQ(ShadowSprite(shadow).GetMaterial(), now);
    // The objects' resources read again after the reset take the sprites' materials again.
    EXPECT_TRUE(sprite.Refresh());
    // Refresh mends the sprite in place, for those that are kept across a reset and not copied.
    EXPECT_EQ(sprite.GetMaterial(), now);
    EXPECT_TRUE(ground.Refresh());
    EXPECT_EQ(ground.GetMaterial(), now);
    // A sprite that was never given a texture has none to take, and a copy of it draws nothing.
    WorldSprite blank;
    EXPECT_FALSE(blank.Refresh());
    EXPECT_EQ(WorldSprite(blank).GetMaterial(), nullptr);
}
