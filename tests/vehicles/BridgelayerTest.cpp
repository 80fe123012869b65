// The bridge layer: laying a pitched bridge between two ground points, picking it up, the laid
// flag the actions and the platoon orders read, the part animation and its sounds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "VehicleWorld.h"
#include "objects/MessageSymbols.h"
#include "sound/Sound.h"

namespace {

using WatchedLayer = Watched<Bridgelayer>;

// Orders reach the layer as messages through SetProperty, and the tests read the outcome in three
// places: the messages the layer received, the messages the router carried to the bridge, and the
// parts of the layer's model. Laying or picking up starts an animation whose clock advances as a
// test calls Animate, mostly through Run. The laid flag is set when laying starts and clears when
// a pick-up has run to its end, so tests that pick up first run the laying out.
class BridgelayerTest : public VehicleWorld {
protected:
    void SetUp() override
    {
        VehicleWorld::SetUp();
        // Height 0 at x = 1000, rising 1 in 10 along x.
        SetGround(*mTerrain, &BareGround::base, -100.0f);
        // The two settings add up to -100 + 0.1 * x, so a far end at x = 1100 stands 10 units up,
        // and y makes no difference.
        SetGround(*mTerrain, &BareGround::slopeX, 0.1f);
    }

    WatchedLayer* Layer(const char* templateName = "MTU-72")
    {
        // Any name other than MTU-72 gets the parts of the second variant.
        const bool mtu = std::string(templateName) == "MTU-72";
        return Vehicle<WatchedLayer>(Vector3(900, 900, 0), templateName, LayerParts(mtu));
    }

    // The bridges made so far.
    std::vector<Bridge*> Bridges()
    {
        std::vector<Bridge*> found;
        Objects().GetObjectRegistry().ForEach([&](GameObject* object) {
            if (auto* bridge = dynamic_cast<Bridge*>(object))
                found.push_back(bridge);
        });
        return found;
    }

    // Symbols the router carried to one object, in order.
    std::vector<SentMessage> SentTo(ObjectId id) const
    {
        std::vector<SentMessage> found;
        for (const SentMessage& message : mRouter->mSent) {
            uint32_t target = 0;
            // Messages whose target does not read as an unsigned id are passed over.
            if (message.mTarget.ReadUnsigned(target) && target == id)
                found.push_back(message);
        }
        return found;
    }

    static void Run(Bridgelayer& layer, float seconds, float dt = 0.1f)
    {
        // The small margin keeps rounding in the summed time from adding a step: 0.2 seconds at
        // 0.1 gives exactly two calls, at t = 0 and t = 0.1. Zero seconds gives none.
        for (float t = 0.0f; t < seconds - 1e-4f; t += dt)
            layer.Animate(dt);
    }
};

TEST_F(BridgelayerTest, LaysAPitchedBridgeOfTheRightKind)
{
    struct Case {
        const char* layerTemplate;
        Vector2 to;
        const char* bridgeTemplate;
        float length;
    };
    // The length is measured along the slope, not on the map: 100 along x rises 10, so sqrt(100 *
    // 100 + 10 * 10) = 100.4988. The diagonal also covers 100 on the map but rises only 6, which
    // gives about 100.18.
    const Case cases[] = {
        {"MTU-72", {1100, 1000}, "MTU72Bridge", 100.4988f},
        {"Wolverine", {1100, 1000}, "WolverineBridge", 100.4988f},
        // Diagonal: 60 along x (6 up) and 80 along y.
        {"MTU-72", {1060, 1080}, "MTU72Bridge", std::sqrt(100.0f * 100.0f + 36.0f)},
    };
    for (const Case& c : cases) {
        // Each case needs a new layer, since the one before is left laid and still animating.
        WatchedLayer* layer = Layer(c.layerTemplate);
        // Bridges of earlier cases stay in the world, so the count is compared with the one before
        // the order.
        const size_t before = Bridges().size();
        layer->SetProperty(BridgelayerSymbol::kLay, PointArg(1000, 1000), PointArg(c.to.x, c.to.y));
        const std::vector<Bridge*> bridges = Bridges();
        ASSERT_EQ(bridges.size(), before + 1) << c.layerTemplate;
        // Taking the last one relies on the registry visiting the newest bridge last.
        Bridge* bridge = bridges.back();
        EXPECT_EQ(bridge->mTemplateName, c.bridgeTemplate);
        EXPECT_NEAR(bridge->mPosition.x, 1000.0f, 1e-3f);
        EXPECT_NEAR(bridge->mPosition.y, 1000.0f, 1e-3f);
        EXPECT_NEAR(bridge->mPosition.z, 0.0f, 1e-3f);
        // Its nose points from the start on the ground to the end on the ground.
        const Vector3 span(c.to.x - 1000.0f, c.to.y - 1000.0f, mTerrain->GetSurfaceHeight(Vector3(c.to.x, c.to.y, 0)));
        const Vector3 nose = bridge->mOrientation.Rotate(Vector3(1, 0, 0));
        // Dividing the span by its length gives the unit vector the nose must match: (100, 0, 10)
        // becomes about (0.995, 0, 0.0995). The end height alone serves as the rise because the
        // start is at height 0.
        const float scale = 1.0f / std::sqrt(span.LengthSquared());
        EXPECT_NEAR(nose.x, span.x * scale, 1e-4f) << c.layerTemplate;
        EXPECT_NEAR(nose.y, span.y * scale, 1e-4f) << c.layerTemplate;
        EXPECT_NEAR(nose.z, span.z * scale, 1e-4f) << c.layerTemplate;
        // Orientation, then the span with the 3-D length, then the placing, through the router.
        const std::vector<SentMessage> sent = SentTo(bridge->mId);
        ASSERT_EQ(sent.size(), 3u);
        EXPECT_EQ(sent[0].mSymbol, ObjectSymbol::kOrientation);
        EXPECT_EQ(sent[1].mSymbol, BridgeSymbol::kSetSpan);
        float length = 0.0f;
        EXPECT_TRUE(sent[1].mArg1.ReadFloat(length));
        EXPECT_NEAR(length, c.length, 1e-3f);
        EXPECT_EQ(sent[1].mArg2.GetTag(), MessageArg::kInt);
        EXPECT_EQ(sent[1].mArg2.GetInt(), 1);
        EXPECT_EQ(sent[2].mSymbol, BridgeSymbol::kPlace);
        EXPECT_FALSE(mRouter->IsPending(bridge->mId));
        // The layer runs its laying forward and marks the bridge laid.
        const auto animate = layer->Of(BridgelayerSymbol::kAnimate);
        ASSERT_EQ(animate.size(), 1u);
        EXPECT_EQ(animate[0].mA.GetInt(), 1);
        EXPECT_EQ(animate[0].mB.GetInt(), 0);
        EXPECT_TRUE(layer->IsBridgeLaid());
        EXPECT_TRUE(layer->IsAnimating());
    }
}

TEST_F(BridgelayerTest, RefusesPointsThatMakeNoBridge)
{
    WatchedLayer* layer = Layer();
    // In order: no distance at all, a distance of about half a unit, a start that is not a number,
    // an endless span, and an end that carries an integer instead of a point. One layer serves for
    // them all, because each refusal must leave it unlaid and still.
    const struct {
        MessageArg a;
        MessageArg b;
    } cases[] = {
        {PointArg(1000, 1000), PointArg(1000, 1000)},   {PointArg(1000, 1000), PointArg(1000.5f, 1000)},
        {PointArg(NAN, 1000), PointArg(1100, 1000)},    {PointArg(1000, 1000), PointArg(INFINITY, 1000)},
        {PointArg(1000, 1000), MessageArg(int32_t(3))},
    };
    for (const auto& c : cases) {
        layer->SetProperty(BridgelayerSymbol::kLay, c.a, c.b);
        EXPECT_TRUE(Bridges().empty());
        EXPECT_FALSE(layer->IsBridgeLaid());
        EXPECT_FALSE(layer->IsAnimating());
    }
}

TEST_F(BridgelayerTest, PickUpLiftsTheBridgeAndOnlyABridge)
{
    WatchedLayer* layer = Layer();
    auto* tank = Vehicle<Tracked>(Vector3(1200, 1200, 0));
    layer->SetProperty(BridgelayerSymbol::kLay, PointArg(1000, 1000), PointArg(1100, 1000));
    // 5.2 seconds outlast the whole laying, so the pick-up starts from rest.
    Run(*layer, 5.2f);
    ASSERT_FALSE(layer->IsAnimating());
    ASSERT_TRUE(layer->IsBridgeLaid());
    // The two actions exclude each other: 54 is on offer while the bridge is out, 53 once it is
    // aboard again.
    EXPECT_TRUE(layer->IsActionAvailable(54));
    EXPECT_FALSE(layer->IsActionAvailable(53));
    Bridge* bridge = Bridges().back();
    // Laying has already left an animate message and three bridge messages, which would spoil the
    // counts below.
    layer->mMessages.clear();
    mRouter->mSent.clear();

    // Not a bridge, or no object at all: nothing changes but a log line.
    for (uint32_t id : {uint32_t(tank->mId), 0x12345u}) {
        layer->SetProperty(BridgelayerSymbol::kPickUp, MessageArg(id), MessageArg());
        EXPECT_TRUE(layer->Of(BridgelayerSymbol::kAnimate).empty());
        EXPECT_TRUE(mRouter->mSent.empty());
        // Lifting works by sending kActive 0 to the target, so a tank taken for a bridge would be
        // switched off.
        EXPECT_TRUE(tank->mActive);
    }
    EXPECT_TRUE(mLog.Contains("no intact bridge to pick up"));

    layer->SetProperty(BridgelayerSymbol::kPickUp, MessageArg(uint32_t(bridge->mId)), MessageArg());
    const auto animate = layer->Of(BridgelayerSymbol::kAnimate);
    ASSERT_EQ(animate.size(), 1u);
    EXPECT_EQ(animate[0].mA.GetInt(), -1);
    EXPECT_EQ(animate[0].mB.GetInt(), 1);
    const std::vector<SentMessage> sent = SentTo(bridge->mId);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].mSymbol, ObjectSymbol::kActive);
    EXPECT_EQ(sent[0].mArg1.GetTag(), MessageArg::kInt);
    // The bridge is made inactive rather than deleted here, and the test goes on using its
    // pointer.
    EXPECT_EQ(sent[0].mArg1.GetInt(), 0);
    EXPECT_FALSE(bridge->IsDeployed());

    // A lifted bridge is picked up only once.
    layer->mMessages.clear();
    layer->SetProperty(BridgelayerSymbol::kPickUp, MessageArg(uint32_t(bridge->mId)), MessageArg());
    EXPECT_TRUE(layer->Of(BridgelayerSymbol::kAnimate).empty());
}

TEST_F(BridgelayerTest, LaidFlagClearsWhenThePickUpEnds)
{
    WatchedLayer* layer = Layer("Wolverine");
    layer->SetProperty(BridgelayerSymbol::kLay, PointArg(1000, 1000), PointArg(1100, 1000));
    Run(*layer, 5.2f);
    Bridge* bridge = Bridges().back();
    layer->SetProperty(BridgelayerSymbol::kPickUp, MessageArg(uint32_t(bridge->mId)), MessageArg());
    // Stopped halfway and run forward again: the bridge is still out.
    Run(*layer, 2.0f);
    EXPECT_TRUE(layer->IsBridgeLaid());
    // The clock has to carry on from where the pick-up was broken off. 2.5 seconds are enough to
    // regain the 2.0 run back, but not to lay from the start, where parts still move at 4.8
    // seconds.
    layer->SetProperty(BridgelayerSymbol::kAnimate, MessageArg(int32_t(1)), MessageArg(int32_t(1)));
    Run(*layer, 2.5f);
    EXPECT_FALSE(layer->IsAnimating());
    EXPECT_TRUE(layer->IsBridgeLaid());
    // Picked up to the end: aboard again, and another can be laid.
    layer->SetProperty(BridgelayerSymbol::kAnimate, MessageArg(int32_t(-1)), MessageArg(int32_t(1)));
    Run(*layer, 5.2f);
    EXPECT_FALSE(layer->IsAnimating());
    EXPECT_FALSE(layer->IsBridgeLaid());
    EXPECT_TRUE(layer->IsActionAvailable(53));
    EXPECT_FALSE(layer->IsActionAvailable(54));
    // Laying hides this part near its end, so the backward run has to show it again.
    EXPECT_TRUE(layer->mModel->FindPart("Bridge1")->mVisible);
}

TEST_F(BridgelayerTest, LayersOfOneKitAnimateApart)
{
    ModelKit* kit = LoadKit(VehicleKit(LayerParts(true)));
    // A copy taken before either layer exists, to show later that the shared kit itself was not
    // moved.
    const Vector3 carried = kit->FindPart("Bridge1")->mPosition;
    auto* laying = Vehicle<Bridgelayer>(Vector3(900, 900, 0), "MTU-72", {}, kit);
    auto* waiting = Vehicle<Bridgelayer>(Vector3(900, 1100, 0), "MTU-72", {}, kit);
    laying->SetProperty(BridgelayerSymbol::kLay, PointArg(1000, 1000), PointArg(1100, 1000));
    Run(*laying, 2.0f);
    // At 85.714 units a second, the rate the table below gives for this part at 2.0 seconds, ten
    // units take about 0.12 seconds. The margin only has to tell moving from standing.
    EXPECT_GT(laying->mModel->FindPart("Bridge1")->mPosition.x, carried.x + 10.0f);
    EXPECT_EQ(waiting->mModel->FindPart("Bridge1")->mPosition, carried);
    EXPECT_EQ(kit->FindPart("Bridge1")->mPosition, carried);
    // With the 2.0 seconds before, this makes 5.2 and completes the laying.
    Run(*laying, 3.2f);
    EXPECT_FALSE(laying->mModel->FindPart("Bridge1")->mVisible);
    EXPECT_TRUE(waiting->mModel->FindPart("Bridge1")->mVisible);
}

class NoBridgeTemplates : public BridgelayerTest {
protected:
    // Set in the constructor, which gtest runs before SetUp, so the flag already holds when the
    // world is built.
    NoBridgeTemplates() { mBridgeTemplates = false; }
};

TEST_F(NoBridgeTemplates, AHostThatCannotMakeTheBridgeStaysUnlaidAClientAnimates)
{
    WatchedLayer* layer = Layer();
    layer->SetProperty(BridgelayerSymbol::kLay, PointArg(1000, 1000), PointArg(1100, 1000));
    EXPECT_FALSE(layer->IsBridgeLaid());
    EXPECT_FALSE(layer->IsAnimating());
    EXPECT_TRUE(mLog.Contains("could not make a bridge"));
    // On a client nothing is made by design: the host's bridge comes through the router.
    Rules().mGameType = RulesEngine::kMultiplayer;
    Rules().mIsServer = 0;
    // The failed attempt left the layer unlaid and still, so the same one can take the order
    // again.
    layer->SetProperty(BridgelayerSymbol::kLay, PointArg(1000, 1000), PointArg(1100, 1000));
    EXPECT_TRUE(layer->IsBridgeLaid());
    EXPECT_TRUE(layer->IsAnimating());
}

TEST_F(BridgelayerTest, PartsMoveByTheTableOfEachVariant)
{
    // The motion decides how a row's value is read: a rate for turns and slides, an absolute x for
    // kPlacedX, and nothing for the two visibility checks.
    enum Motion { kTurn, kAlongX, kAlongZ, kPlacedX, kShown, kHidden };
    struct Row {
        bool mtu;
        float clock; // after the measured step
        const char* part;
        Motion motion;
        float value; // rate per second, or the place
    };
    // About 0.1526 radians, so the Bridge2 row at 1.0 expects -0.0763 a second, or -0.00763 over
    // the measured step.
    const float a = std::atan(20.0f / 130.0f);
    const Row rows[] = {
        {true, 1.0f, "Bridge2 Back", kTurn, -2.512f},
        {true, 1.0f, "Bridge2 Front", kTurn, 2.512f},
        {true, 2.0f, "Bridge1", kAlongX, 85.714f},
        {true, 3.5f, "Bridge1", kAlongZ, -20.0f},
        {true, 3.5f, "Jack", kTurn, 0.28f},
        {true, 3.5f, "Bridge1", kShown, 0.0f},
        {true, 4.5f, "Jack", kTurn, -0.28f},
        {true, 4.5f, "Bridge1", kHidden, 0.0f},
        {false, 1.0f, "Bridge1", kAlongX, 65.0f},
        {false, 1.0f, "Bridge2", kTurn, -a / 2.0f},
        {false, 1.0f, "Back Jack", kTurn, -a * 3.0f},
        {false, 2.3f, "Bridge2", kTurn, a / 0.5f},
        {false, 2.3f, "Back Jack", kTurn, a / 0.5f * 6.0f},
        {false, 3.0f, "Bridge2", kAlongX, 110.5f},
        {false, 3.0f, "Bridge1", kAlongX, 110.5f},
        {false, 4.0f, "Bridge1", kPlacedX, 240.5f},
        {false, 4.0f, "Bridge2", kPlacedX, 110.5f},
        {false, 4.0f, "Jack", kTurn, 0.3f},
        {false, 4.0f, "Scoop Front", kTurn, 0.3f},
        {false, 4.0f, "Bridge2", kShown, 0.0f},
        {false, 4.8f, "Scoop Front", kTurn, -0.6f},
        {false, 4.8f, "Bridge1", kHidden, 0.0f},
    };
    const float dt = 0.1f;
    for (const Row& row : rows) {
        WatchedLayer* layer = Layer(row.mtu ? "MTU-72" : "Wolverine");
        layer->SetProperty(BridgelayerSymbol::kAnimate, MessageArg(int32_t(1)), MessageArg(int32_t(0)));
        // Stops one step short of the row's clock, so that the single Animate below is the step
        // measured: for 1.0, nine steps and then the tenth.
        Run(*layer, row.clock - dt, dt);
        ModelKitPart* part = layer->mModel->FindPart(row.part);
        ASSERT_NE(part, nullptr) << row.part;
        // Copied by value, since Animate changes the part in place.
        const Quat turnBefore = part->mOrientation;
        const Vector3 placeBefore = part->mPosition;
        layer->Animate(dt);
        ASSERT_NEAR(layer->GetClock(), row.clock, 1e-3f);
        const std::string name =
            std::string(row.mtu ? "MTU-72 " : "other ") + row.part + " at " + std::to_string(row.clock);
        // For unit quaternions the conjugate is the inverse, so this leaves only the turn made in
        // the step. Its angle about y is 2 * atan2(y, w), which keeps the sign that tells the two
        // directions apart.
        const Quat change = turnBefore.Conjugate() * part->mOrientation;
        switch (row.motion) {
        case kTurn: EXPECT_NEAR(2.0f * std::atan2(change.y, change.w), row.value * dt, 1e-4f) << name; break;
        case kAlongX: EXPECT_NEAR(part->mPosition.x - placeBefore.x, row.value * dt, 1e-3f) << name; break;
        case kAlongZ: EXPECT_NEAR(part->mPosition.z - placeBefore.z, row.value * dt, 1e-3f) << name; break;
        case kPlacedX:
            EXPECT_NEAR(part->mPosition.x, row.value, 1e-3f) << name;
            // Placed parts also sink 30 units a second from 3.5 on: at 4.0 the height is -15.
            EXPECT_NEAR(part->mPosition.z, -(row.clock - 3.5f) * 30.0f, 1e-3f) << name;
            break;
        case kShown: EXPECT_EQ(part->mVisible, 1) << name; break;
        case kHidden: EXPECT_EQ(part->mVisible, 0) << name; break;
        }
        // Each row starts with a new layer and a clock at zero. The update that follows passes no
        // time.
        Objects().RemoveObject(layer);
        Objects().Update(0.0f);
    }
}

TEST_F(BridgelayerTest, SoundsFollowTheClock)
{
    WatchedLayer* layer = Layer();
    layer->SetProperty(BridgelayerSymbol::kAnimate, MessageArg(int32_t(1)), MessageArg(int32_t(0)));
    Run(*layer, 0.2f);
    Sound* start = Played("ve_brs.wav");
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(start->IsPlaying());
    EXPECT_EQ(Played("ve_brl.wav"), nullptr);
    // The loop follows once the start has finished.
    start->Stop();
    Run(*layer, 0.2f);
    Sound* loop = Played("ve_brl.wav");
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(loop->IsPlaying());
    // The clock stands at 2.9 after this run and at 3.1 after the next, so the end sound must
    // start between the two.
    Run(*layer, 2.5f);
    EXPECT_EQ(Played("ve_bre.wav"), nullptr);
    Run(*layer, 0.2f);
    ASSERT_NE(Played("ve_bre.wav"), nullptr);
    EXPECT_FALSE(loop->IsPlaying());
    Run(*layer, 2.0f);
    EXPECT_FALSE(layer->IsAnimating());
    // Still the first sound object, so the start was not played anew.
    EXPECT_EQ(Played("ve_brs.wav"), start);
}

} // namespace
