// The platoon controller: order symbols, acknowledgements, targets, and its update.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <regex>
#include <tuple>

#include "PlatoonWorld.h"
#include "mapobjects/KeyPath.h"
#include "units/ArtilleryOrder.h"
#include "units/MoveToLocationOrder.h"

namespace {

// Drives platoons through SetProperty with order symbols and through Update on a hand-set clock,
// then checks what the controller holds: its order queue, its targets and its last scan time.
// PlatoonOf creates the platoon, sends it the message that makes its controller, adds the tanks
// and empties its message record, so a test starts from an idle platoon. The voice, message and
// router records keep growing, so tests clear them just before the step they count. Game type,
// local force and computer control have to be set before a platoon is created, since they decide
// whether it gets a controller.
class PlatoonControllerTest : public PlatoonWorld {
protected:
    static bool Matches(const std::string& text, const char* pattern)
    {
        // regex_match needs the whole text to fit, so a longer file name that merely contains an
        // expected one fails.
        return std::regex_match(text, std::regex(pattern));
    }
};

TEST_F(PlatoonControllerTest, AMoveIsQueuedAndAcknowledgedInTheLocalSidesVoice)
{
    // The platoon belongs to force 0, the local force, so changing that force's faction changes
    // the voice prefix: 1 gives "va", 2 gives "ca". The played list is emptied on each pass,
    // otherwise the second would start with the first pass's two voices and fail the size check.
    for (int32_t faction : {1, 2}) {
        Rules().GetForce(0)->mFaction = faction;
        mVoices->mPlayed.clear();
        WatchedUnit* platoon = PlatoonOf(2);
        EXPECT_EQ(platoon->SetProperty(PlatoonSymbol::kMove, Point3(Vector3(1500, 1200, 0)), Float(0.25f)), 1);
        ASSERT_EQ(Controller(*platoon).GetOrderCount(), 1u);
        // This pointer is used again after the second move message. That works only because the
        // controller extends this order and does not replace it.
        const auto* move = dynamic_cast<MoveOrder*>(Controller(*platoon).GetFrontOrder());
        ASSERT_NE(move, nullptr);
        EXPECT_EQ(move->GetTypeCode(), 1u);
        EXPECT_EQ(move->GetDestination(0), Vector3(1500, 1200, 0));
        EXPECT_FLOAT_EQ(move->GetFinalHeading(), 0.25f);
        ASSERT_EQ(mVoices->mPlayed.size(), 1u);
        const std::string side = faction == 2 ? "ca" : "va";
        // The first acknowledgement may be ma1 or one of ga1 to ga8; the extension below accepts
        // ga only. The joined pattern is a temporary string that lives until the end of the full
        // expression, so the pointer from c_str() stays valid during the call.
        EXPECT_TRUE(Matches(mVoices->mPlayed[0], (side + "_(ma1|ga[1-8])\\.wav").c_str())) << mVoices->mPlayed[0];
        // While moving, a further point extends the order.
        platoon->SetProperty(PlatoonSymbol::kMove, Point3(Vector3(1600, 1200, 0)), MessageArg());
        EXPECT_EQ(Controller(*platoon).GetOrderCount(), 1u);
        EXPECT_EQ(move->GetDestinationCount(), 2);
        ASSERT_EQ(mVoices->mPlayed.size(), 2u);
        EXPECT_TRUE(Matches(mVoices->mPlayed[1], (side + "_ga[1-8]\\.wav").c_str())) << mVoices->mPlayed[1];
    }
}

TEST_F(PlatoonControllerTest, AnotherPlayersPlatoonDrawsAndSaysNothing)
{
    // Force 2 is not the local force, but being computer controlled in a single player game it
    // still gets a controller. The silence checked below therefore comes from a controller that
    // handles the messages, not from a missing one.
    AddForce(2, 1, 0).mComputerControlled = 1;
    WatchedUnit* platoon = PlatoonOf(1, 2);
    ASSERT_NE(platoon->GetController(), nullptr);
    // Two random sources are watched: the battle's generator by its index, and FastRandom by its
    // next value.
    const uint32_t index = gTestGame.mBattle.mRandom->GetIndex();
    // Seeding, drawing one value and seeding again with the same seed puts FastRandom back at its
    // start. The last Next can equal this value only if none of the five messages drew a number in
    // between.
    FastRandom::Seed(FastRandom::GetSeed());
    const int again = FastRandom::Next();
    FastRandom::Seed(FastRandom::GetSeed());
    for (int32_t symbol : {PlatoonSymbol::kMove, PlatoonSymbol::kRally, PlatoonSymbol::kPatrol, PlatoonSymbol::kHeight,
                           PlatoonSymbol::kCamouflage})
        platoon->SetProperty(
            symbol, symbol == PlatoonSymbol::kCamouflage ? MessageArg(int32_t(1)) : Point3(Vector3(1500, 1500, 0)),
            MessageArg());
    EXPECT_TRUE(mVoices->mPlayed.empty());
    EXPECT_EQ(gTestGame.mBattle.mRandom->GetIndex(), index);
    EXPECT_EQ(FastRandom::Next(), again);
}

TEST_F(PlatoonControllerTest, HoldStopsTheFrontOrderAndEmptiesTheQueue)
{
    WatchedUnit* platoon = PlatoonOf(1);
    platoon->SetProperty(PlatoonSymbol::kPatrol, Point3(Vector3(1500, 1500, 0)), MessageArg());
    // AppendOrder puts these two behind the patrol directly, without an order symbol. They never
    // reach the front, so cancelling them must not send an order-over message: one message for
    // three orders.
    Controller(*platoon).AppendOrder(std::make_unique<MoveOrder>(platoon->mId, Vector3(1, 1, 0)));
    Controller(*platoon).AppendOrder(std::make_unique<MoveOrder>(platoon->mId, Vector3(2, 2, 0)));
    platoon->mMessages.clear();
    EXPECT_EQ(platoon->SetProperty(PlatoonSymbol::kCancel, MessageArg(), MessageArg()), 1);
    EXPECT_EQ(platoon->Of(PlatoonSymbol::kOrderOver).size(), 1u); // the patrol's stop only
    EXPECT_EQ(Controller(*platoon).GetOrderCount(), 0u);
}

TEST_F(PlatoonControllerTest, OrderSymbols)
{
    // One row of the table. The preparation runs first, then the two arguments are built, then the
    // symbol is sent. The queue lists type codes from front to back, and voices counts only sounds
    // caused by the tested symbol.
    struct Case {
        const char* name;
        std::function<void(PlatoonControllerTest&, WatchedUnit&)> prepare;
        int32_t symbol;
        // The arguments are functions, not values, because some have to create an object in the
        // world, such as a bridge or a minefield, and pass the id it was given.
        std::function<MessageArg(PlatoonControllerTest&, WatchedUnit&)> a;
        std::function<MessageArg(PlatoonControllerTest&, WatchedUnit&)> b;
        int result;
        std::vector<uint32_t> queue;
        size_t voices;
        std::vector<int32_t> before; // messages the platoon sends itself first
    };
    auto none = [](PlatoonControllerTest&, WatchedUnit&) { return MessageArg(); };
    // The same spot in two forms. The message's value type matters: 53 takes the Vector2 and
    // refuses the Vector3.
    auto at = [](PlatoonControllerTest&, WatchedUnit&) { return Point3(Vector3(1500, 1500, 0)); };
    auto at2 = [](PlatoonControllerTest&, WatchedUnit&) { return Point2(Vector2(1500, 1500)); };
    // Leaves a patrol, type code 4, in the queue. A row that starts this way and ends with {4}
    // after a result of 0 shows that a refused message leaves the current order alone.
    auto patrolling = [](PlatoonControllerTest&, WatchedUnit& p) {
        p.SetProperty(PlatoonSymbol::kPatrol, Point3(Vector3(1500, 1500, 0)), MessageArg());
    };
    auto nothing = [](PlatoonControllerTest&, WatchedUnit&) {};
    // Gives the id of a new platoon, an object that exists but is of the wrong class for 54, which
    // wants a bridge.
    auto other = [](PlatoonControllerTest& t, WatchedUnit&) { return Id(t.Platoon(0, Vector3(200, 300, 0))->mId); };
    // Rows that start on patrol also tell replacing from appending: an accepted 53 ends with {9},
    // not {4, 9}. Refused rows expect result 0, an unchanged queue and no voice, including those
    // whose point or heading is infinite or not a number.
    const Case cases[] = {
        {"50 on a patrol stops it", patrolling, 50, at, none, 1, {}, 0, {}},
        {"50 idle moves", nothing, 50, at, none, 1, {1}, 1, {}},
        {"50 without its point", nothing, 50, none, none, 0, {}, 0, {}},
        {"50 with a heading that is no number",
         nothing,
         50,
         at,
         [](PlatoonControllerTest&, WatchedUnit&) { return Float(NAN); },
         0,
         {},
         0,
         {}},
        {"50 at infinity",
         nothing,
         50,
         [](PlatoonControllerTest&, WatchedUnit&) { return Point3(Vector3(INFINITY, 0, 0)); },
         none,
         0,
         {},
         0,
         {}},
        {"51 sets the rally point", nothing, 51, at, none, 1, {}, 1, {}},
        {"52 to a camouflaged, fortified platoon ends both first",
         [](PlatoonControllerTest&, WatchedUnit& p) {
             // The flags are set directly, without messages, so the 67 and 68 expected by this row
             // can only come from the handling of 52, and in that order.
             p.mCamouflaged = 1;
             p.mFortified = 1;
         },
         52,
         at,
         none,
         1,
         {4},
         1,
         {67, 68}},
        {"53 with a Vector3 instead", patrolling, 53, at, none, 0, {4}, 0, {}},
        {"53 lays a bridge", patrolling, 53, at2, none, 1, {9}, 1, {}},
        {"54 needs its bridge", patrolling, 54, at2, other, 0, {4}, 0, {}},
        {"54 takes a bridge up",
         patrolling,
         54,
         at2,
         [](PlatoonControllerTest& t, WatchedUnit&) { return Id(t.Plain<Bridge>(Vector3(1500, 1500, 0))->mId); },
         1,
         {10},
         1,
         {}},
        {"55 lays mines",
         nothing,
         55,
         at2,
         [](PlatoonControllerTest&, WatchedUnit&) { return Float(2.0f); },
         1,
         {11},
         1,
         {}},
        {"55 without its parameter", nothing, 55, at2, none, 0, {}, 0, {}},
        {"56 clears a minefield",
         nothing,
         56,
         at2,
         [](PlatoonControllerTest& t, WatchedUnit&) { return Id(t.Plain<Minefield>(Vector3(1500, 1500, 0))->mId); },
         1,
         {12},
         1,
         {}},
        {"57 moves to an object",
         nothing,
         57,
         other,
         [](PlatoonControllerTest&, WatchedUnit&) { return Float(-1.0f); },
         1,
         {13},
         0,
         {}},
        {"57 without one", nothing, 57, none, none, 0, {}, 0, {}},
        {"58 roams",
         patrolling,
         58,
         other,
         [](PlatoonControllerTest&, WatchedUnit&) { return Float(100.0f); },
         1,
         {15},
         0,
         {}},
        {"59 follows", nothing, 59, other, none, 1, {16}, 0, {}},
        {"59 an unknown object",
         patrolling,
         59,
         [](PlatoonControllerTest&, WatchedUnit&) { return Id(12345); },
         none,
         0,
         {4},
         0,
         {}},
        {"60 patrols a route", nothing, 60, other, none, 1, {14}, 0, {}},
        {"62 fires artillery first", patrolling, 62, at, none, 1, {6}, 0, {}},
    };
    for (const Case& c : cases) {
        // Each row gets its own platoon, so no order or flag carries over from the row before.
        WatchedUnit* platoon = PlatoonOf(2);
        c.prepare(*this, *platoon);
        const MessageArg a = c.a(*this, *platoon);
        const MessageArg b = c.b(*this, *platoon);
        // Both records are cleared after the preparation and the arguments, because the patrol set
        // up by some rows leaves a voice and messages of its own.
        platoon->mMessages.clear();
        mVoices->mPlayed.clear();
        EXPECT_EQ(platoon->SetProperty(c.symbol, a, b), c.result) << c.name;
        std::vector<uint32_t> queue;
        for (size_t i = 0; i < Controller(*platoon).GetOrderCount(); ++i)
            queue.push_back(Controller(*platoon).GetOrder(i)->GetTypeCode());
        EXPECT_EQ(queue, c.queue) << c.name;
        EXPECT_EQ(mVoices->mPlayed.size(), c.voices) << c.name;
        // The tested symbol and 47 are filtered out; whatever else the platoon received stays in
        // order of arrival. Most rows expect nothing here.
        std::vector<int32_t> sent;
        for (const auto& message : platoon->mMessages)
            if (message.mSymbol != c.symbol && message.mSymbol != 47)
                sent.push_back(message.mSymbol);
        EXPECT_EQ(sent, c.before) << c.name;
    }
    // The second 50 on a stopped patrol moves.
    WatchedUnit* platoon = PlatoonOf(1);
    // The first message starts a patrol, the first 50 stops it and leaves the queue empty, and the
    // second 50 finds an idle platoon and queues a move, type code 1.
    platoon->SetProperty(PlatoonSymbol::kPatrol, Point3(Vector3(1500, 1500, 0)), MessageArg());
    platoon->SetProperty(PlatoonSymbol::kMove, Point3(Vector3(1500, 1500, 0)), MessageArg());
    platoon->SetProperty(PlatoonSymbol::kMove, Point3(Vector3(1500, 1500, 0)), MessageArg());
    ASSERT_EQ(Controller(*platoon).GetOrderCount(), 1u);
    EXPECT_EQ(Controller(*platoon).GetFrontOrder()->GetTypeCode(), 1u);
}

TEST_F(PlatoonControllerTest, TheControllerIsMadeWhereThePlatoonIsRun)
{
    AddForce(2, 1, 0).mComputerControlled = 1;
    struct Case {
        int32_t owner;
        int32_t gameType;
        bool made;
    };
    for (const Case& c : {Case{0, RulesEngine::kSinglePlayer, true}, Case{2, RulesEngine::kSinglePlayer, true},
                          Case{1, RulesEngine::kSinglePlayer, false}, Case{2, RulesEngine::kMultiplayer, false}}) {
        // The game type has to be set before the platoon is created, because Platoon sends the
        // controller message at once. Force 2 shows the difference: it gets a controller in single
        // player and none in multiplayer. Force 1 is neither local nor computer controlled and
        // gets none.
        Rules().mGameType = c.gameType;
        WatchedUnit* platoon = Platoon(c.owner);
        EXPECT_EQ(platoon->GetController() != nullptr, c.made) << c.owner << " " << c.gameType;
        if (c.made) {
            EXPECT_TRUE(platoon->GetController()->IsActive());
        }
    }
    Rules().mGameType = RulesEngine::kSinglePlayer;
    // A later 12 replaces the controller; the old one is destroyed (LeakSanitizer).
    WatchedUnit* platoon = Platoon();
    const PlatoonController* first = platoon->GetController();
    // This order marks the old controller. A controller exists before and after the second
    // message, so only the count falling from 1 to 0 shows that a new one took its place.
    platoon->GetController()->AppendOrder(std::make_unique<MoveOrder>(platoon->mId, Vector3()));
    platoon->SetProperty(PlatoonSymbol::kCreateController, MessageArg(), MessageArg());
    EXPECT_NE(platoon->GetController(), nullptr);
    EXPECT_EQ(platoon->GetController()->GetOrderCount(), 0u);
    (void)first;
}

TEST_F(PlatoonControllerTest, AnOrderLostForWantOfAControllerIsLoggedWhereThePlatoonIsRun)
{
    AddForce(2, 1, 0).mComputerControlled = 1;
    struct Case {
        int32_t owner;
        int32_t gameType;
        int32_t symbol;
        bool logged;
    };
    // Force 0 is the local player's, force 2 the computer's; force 1's platoons, and the
    // computer's where the rules run on another machine, are commanded elsewhere.
    const Case cases[] = {
        {0, RulesEngine::kSinglePlayer, 50, true},  {2, RulesEngine::kSinglePlayer, 57, true},
        {0, RulesEngine::kSinglePlayer, 48, true},  {0, RulesEngine::kSinglePlayer, 62, true},
        {1, RulesEngine::kSinglePlayer, 50, false}, {2, RulesEngine::kMultiplayer, 50, false},
        {0, RulesEngine::kSinglePlayer, 87, false}, {0, RulesEngine::kSinglePlayer, 84, false},
    };
    const Vector3 point(1200.0f, 1000.0f, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "force " << c.owner << ", game " << c.gameType << ", symbol " << c.symbol);
        Rules().mGameType = c.gameType;
        // The last argument holds back the controller message, so the symbol sent next finds no
        // controller.
        WatchedUnit* platoon = Platoon(c.owner, Vector3(1000, 1000, 0), false);
        mLog.Clear();
        // Every symbol gets the same point and number. Whether they suit it does not matter, since
        // only the log is checked.
        platoon->SetProperty(c.symbol, Point3(point), Float(0.0f));
        EXPECT_EQ(mLog.Contains("message " + std::to_string(c.symbol) + " ignored: the platoon has no controller"),
                  c.logged);
        // With its controller the same platoon takes the order without a word.
        platoon->SetProperty(PlatoonSymbol::kCreateController, MessageArg(), MessageArg());
        // The force 1 row and the multiplayer row still have no controller after the message, so
        // there is nothing more to check for them.
        if (platoon->GetController() == nullptr)
            continue;
        mLog.Clear();
        platoon->SetProperty(c.symbol, Point3(point), Float(0.0f));
        EXPECT_FALSE(mLog.Contains("no controller"));
    }
    Rules().mGameType = RulesEngine::kSinglePlayer;
}

TEST_F(PlatoonControllerTest, AttackTargetsComeAndGo)
{
    WatchedUnit* platoon = PlatoonOf(2);
    PlatoonController& controller = Controller(*platoon);
    Actor* enemy = Vehicle(Vector3(1300, 1000, 0), 1);
    platoon->SetProperty(PlatoonSymbol::kAttack, Id(platoon->mId), Id(enemy->mId));
    ASSERT_NE(controller.GetTargets().Find(enemy->mId), nullptr);
    EXPECT_TRUE(controller.GetTargets().Find(enemy->mId)->mDesignated);
    // The same attack message a second time takes the target off again, so the symbol works as a
    // switch. The third one, below, designates the enemy anew for the wreck check.
    platoon->SetProperty(PlatoonSymbol::kAttack, Id(platoon->mId), Id(enemy->mId));
    EXPECT_EQ(controller.GetTargets().GetCount(), 0);

    platoon->SetProperty(PlatoonSymbol::kAttack, Id(platoon->mId), Id(enemy->mId));
    Actor* spotted = Vehicle(Vector3(1300, 1100, 0), 1);
    platoon->SetProperty(PlatoonSymbol::kAddTarget, Id(platoon->mId), Id(spotted->mId));
    EXPECT_EQ(controller.GetTargets().GetCount(), 2);
    enemy->mDamageState = PhysicalObject::kDestroyed;
    spotted->mDamageState = PhysicalObject::kDestroyed;
    platoon->Update(0.1f);
    // The designated wreck stays; the spotted one is dropped by 86.
    EXPECT_NE(controller.GetTargets().Find(enemy->mId), nullptr);
    EXPECT_EQ(controller.GetTargets().Find(spotted->mId), nullptr);
    EXPECT_GE(platoon->Of(PlatoonSymbol::kRemoveTarget).size(), 1u);

    // Two neighbouring targets gone invalid both go in one update.
    Actor* first = Vehicle(Vector3(1200, 1000, 0), 1);
    Actor* second = Vehicle(Vector3(1200, 1050, 0), 1);
    platoon->SetProperty(PlatoonSymbol::kAddTarget, Id(platoon->mId), Id(first->mId));
    platoon->SetProperty(PlatoonSymbol::kAddTarget, Id(platoon->mId), Id(second->mId));
    // Both become invalid before the same update. A walk over the list that skipped the entry
    // after a removed one would leave 2 targets; the expected 1 is the designated wreck from
    // above.
    first->mDamageState = second->mDamageState = PhysicalObject::kDestroyed;
    platoon->Update(0.1f);
    EXPECT_EQ(controller.GetTargets().GetCount(), 1);

    // A target beyond 1000 goes too; none is taken under rules of engagement 3.
    Actor* far = Vehicle(Vector3(2100, 1000, 0), 1);
    // The vehicle is about 1100 away from the platoon. Adding does not check the distance, so the
    // count rises to 2, and the next update drops it.
    platoon->SetProperty(PlatoonSymbol::kAddTarget, Id(platoon->mId), Id(far->mId));
    EXPECT_EQ(controller.GetTargets().GetCount(), 2);
    platoon->Update(0.1f);
    EXPECT_EQ(controller.GetTargets().GetCount(), 1);
    platoon->mRulesOfEngagement = 3;
    // This vehicle is intact and only about 100 away, so the rules of engagement alone explain why
    // the count stays at 1.
    platoon->SetProperty(PlatoonSymbol::kAddTarget, Id(platoon->mId), Id(Vehicle(Vector3(1100, 1000, 0), 1)->mId));
    EXPECT_EQ(controller.GetTargets().GetCount(), 1);
}

TEST_F(PlatoonControllerTest, AnOutsideSpottingDropsTheUnvaluedTargets)
{
    WatchedUnit* platoon = PlatoonOf(2);
    PlatoonController& controller = Controller(*platoon);
    std::vector<ObjectId> ids;
    for (int i = 0; i < 3; ++i) {
        ids.push_back(Vehicle(Vector3(1100 + 10.0f * float(i), 1000, 0), 1)->mId);
        platoon->SetProperty(PlatoonSymbol::kAddTarget, Id(platoon->mId), Id(ids.back()));
    }
    // The values are written straight into the targets: 0, 5, and 0 with the designated mark. Only
    // the one with 5 survives, so being designated does not protect a target here, although it
    // keeps a wreck during an update.
    controller.GetTargets().Find(ids[0])->mValue = 0;
    controller.GetTargets().Find(ids[1])->mValue = 5;
    controller.GetTargets().Find(ids[2])->mValue = 0;
    controller.GetTargets().Find(ids[2])->mDesignated = true;
    // Goes to the controller directly, not through the platoon, with kNoObjectId as the second
    // argument. The target named in the first argument has value 0 and is dropped as well.
    EXPECT_EQ(controller.HandleMessage(PlatoonSymbol::kContactGained, Id(ids[0]), Id(kNoObjectId)), true);
    EXPECT_EQ(controller.GetTargets().GetCount(), 1);
    EXPECT_NE(controller.GetTargets().Find(ids[1]), nullptr);
}

TEST_F(PlatoonControllerTest, TheTargetScanRunsEveryOneAndAHalfSeconds)
{
    WatchedUnit* platoon = PlatoonOf(1);
    PlatoonController& controller = Controller(*platoon);
    // The last scan time starts at 0. At 1.0 too little time has passed, at 1.6 a scan runs and
    // stores 1.6, and at 3.0 only 1.4 have passed since then, so the stored time stays.
    SetTime(1.0f);
    platoon->Update(0.1f);
    EXPECT_FLOAT_EQ(controller.GetLastScanTime(), 0.0f);
    SetTime(1.6f);
    platoon->Update(0.1f);
    EXPECT_FLOAT_EQ(controller.GetLastScanTime(), 1.6f);
    SetTime(3.0f);
    platoon->Update(0.1f);
    EXPECT_FLOAT_EQ(controller.GetLastScanTime(), 1.6f);
}

TEST_F(PlatoonControllerTest, APlatoonWithoutLiveVehiclesCancelsItsOrders)
{
    WatchedUnit* platoon = PlatoonOf(1);
    platoon->SetProperty(PlatoonSymbol::kMove, Point3(Vector3(1500, 1500, 0)), MessageArg());
    // Destroying the only vehicle leaves the platoon without a live one. The update then sends
    // exactly one cancel, which empties the queue.
    static_cast<Actor*>(platoon->GetVehicle(0))->mDamageState = PhysicalObject::kDestroyed;
    platoon->Update(0.1f);
    EXPECT_EQ(platoon->Of(PlatoonSymbol::kCancel).size(), 1u);
    EXPECT_EQ(Controller(*platoon).GetOrderCount(), 0u);
    // A computer force's idle platoon roams.
    AddForce(2, 1, 0).mComputerControlled = 1;
    WatchedUnit* computer = PlatoonOf(1, 2);
    computer->Update(0.1f);
    ASSERT_EQ(Controller(*computer).GetOrderCount(), 1u);
    EXPECT_EQ(Controller(*computer).GetFrontOrder()->GetTypeCode(), RoamOrder::kType);
}

// The ground points of a move order's destinations.
std::vector<Vector2> Destinations(const Order* order)
{
    // The list stays empty for an order that is not a MoveOrder. Route patrols yield points here
    // because the cast succeeds for them too.
    std::vector<Vector2> points;
    if (const auto* move = dynamic_cast<const MoveOrder*>(order))
        for (int i = 0; i < move->GetDestinationCount(); ++i)
            points.emplace_back(move->GetDestination(i).x, move->GetDestination(i).y);
    return points;
}

TEST_F(PlatoonControllerTest, PathMarkersGiveTheirPointsToMovesAndPatrols)
{
    // Marks a slot of the path that is not in use.
    const Vector2 none(-1.0f, -1.0f);
    struct Case {
        const char* name;
        std::array<Vector2, KeyPath::kPointCount> points;
        std::vector<Vector2> moveTail;   // after the marker's own place
        std::vector<Vector2> patrolTail; // likewise
    };
    // In the second row the move stops at {-1, 5000} after one point, while the patrol passes over
    // it and goes on to {1500, 1300}. In the third, -5 ends the move at once, so only the marker's
    // place is left, but the patrol accepts it because it is not -1.
    const Case cases[] = {
        {"every point in use: the move takes five, the patrol four",
         {{{1300, 1300}, {1400, 1300}, {1500, 1300}, {1600, 1300}, {1700, 1300}}},
         {{1300, 1300}, {1400, 1300}, {1500, 1300}, {1600, 1300}, {1700, 1300}},
         {{1300, 1300}, {1400, 1300}, {1500, 1300}, {1600, 1300}}},
        {"an unused point ends the move; the patrol skips it",
         {{{1300, 1300}, {-1, 5000}, {1500, 1300}, none, none}},
         {{1300, 1300}},
         {{1300, 1300}, {1500, 1300}}},
        {"a negative coordinate ends the move; the patrol skips only -1",
         {{{1300, -5}, {1400, 1300}, none, none, none}},
         {},
         {{1300, -5}, {1400, 1300}}},
        {"a point that is no number is taken by neither",
         {{{1300, 1300}, {NAN, 1300}, {1500, INFINITY}, none, none}},
         {{1300, 1300}},
         {{1300, 1300}}},
    };
    const Vector2 place(1200, 1250);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* path = Plain<KeyPath>(Vector3(place.x, place.y, 0));
        path->mPoints = c.points;
        // Both expected lists begin with the marker's own place, so the first row gives six move
        // destinations and five patrol destinations.
        std::vector<Vector2> move{place};
        move.insert(move.end(), c.moveTail.begin(), c.moveTail.end());
        std::vector<Vector2> patrol{place};
        patrol.insert(patrol.end(), c.patrolTail.begin(), c.patrolTail.end());

        WatchedUnit* platoon = PlatoonOf(1);
        EXPECT_EQ(platoon->SetProperty(PlatoonSymbol::kMoveToObject, Id(path->mId), Float(-1.0f)), 1);
        ASSERT_EQ(Controller(*platoon).GetOrderCount(), 1u);
        EXPECT_EQ(Destinations(Controller(*platoon).GetFrontOrder()), move);
        // Sent while the move is still in front. The count staying at 1 shows that the patrol
        // replaces it.
        EXPECT_EQ(platoon->SetProperty(PlatoonSymbol::kRoutePatrol, Id(path->mId), MessageArg()), 1);
        ASSERT_EQ(Controller(*platoon).GetOrderCount(), 1u);
        EXPECT_EQ(Controller(*platoon).GetFrontOrder()->GetTypeCode(), RoutePatrolOrder::kType);
        EXPECT_EQ(Destinations(Controller(*platoon).GetFrontOrder()), patrol);
    }
    // Any other object: the move goes to its place, the patrol runs between the platoon and it.
    WatchedUnit* platoon = PlatoonOf(1, 0, Vector3(1000, 1000, 0));
    // A platoon has no path points, so the move gets one destination. The patrol gets two,
    // beginning with where the platoon stands.
    WatchedUnit* other = Platoon(0, Vector3(place.x, place.y, 0));
    platoon->SetProperty(PlatoonSymbol::kMoveToObject, Id(other->mId), Float(-1.0f));
    EXPECT_EQ(Destinations(Controller(*platoon).GetFrontOrder()), std::vector<Vector2>{place});
    platoon->SetProperty(PlatoonSymbol::kRoutePatrol, Id(other->mId), MessageArg());
    EXPECT_EQ(Destinations(Controller(*platoon).GetFrontOrder()), (std::vector<Vector2>{{1000, 1000}, place}));
}

TEST_F(PlatoonControllerTest, AnEngineerPlatoonReportsTheMinefieldsNearby)
{
    // The local force 2 with its ally 3 on team 0, and force 4 of the other team.
    AddForce(2, 1, 0);
    AddForce(3, 1, 0);
    AddForce(4, 2, 1);
    // Set before the platoons are created, because a platoon of a force that is neither local nor
    // computer controlled would get no controller.
    Rules().mLocalForce = 2;
    WatchedUnit* engineers = PlatoonOf(1, 2);
    // One engineer vehicle is what sets this platoon apart; the tanks created next stand at the
    // same place and serve as the comparison.
    static_cast<Actor*>(engineers->GetVehicle(0))->mEquipment = Actor::kEquipEngineer;
    WatchedUnit* tanks = PlatoonOf(1, 2);
    auto* fresh = Plain<Minefield>(Vector3(1500, 1000, 0));
    auto* cleared = Plain<Minefield>(Vector3(1000, 1700, 0));
    // A cleared field that forces 2 and 3 still hold as known gives the scan something to take
    // back, while the fresh field gives it something to reveal.
    cleared->mCleared = true;
    for (int32_t force : {2, 3})
        cleared->SetForceFlags(force, Minefield::kKnown | Minefield::kDrawn, true);
    // The field stays unrevealed below, so a distance equal to the limit already counts as out of
    // range.
    auto* edge = Plain<Minefield>(Vector3(1880, 1000, 0)); // exactly 880 away
    // Returns force, symbol and minefield id for each spotted or lost message, then empties the
    // router's record, so every call covers only what was sent since the previous one.
    auto reports = [this] {
        std::vector<std::tuple<int32_t, int32_t, ObjectId>> sent;
        for (const SentMessage& message : mRouter->mSent)
            if (message.mSymbol == ForceSymbol::kSpotted || message.mSymbol == ForceSymbol::kLost) {
                EXPECT_EQ(message.mTargetKind, Router::kTargetForce);
                sent.emplace_back(message.mTarget.GetValueWord(), message.mSymbol, message.mArg1.GetValueWord());
            }
        mRouter->mSent.clear();
        return sent;
    };

    // Already past the first scan interval, so the tanks' silence comes from their lack of an
    // engineer and not from the clock.
    SetTime(2.0f);
    tanks->Update(0.1f);
    EXPECT_TRUE(reports().empty());
    EXPECT_FALSE(fresh->IsRevealedTo(2));
    engineers->Update(0.1f);
    // The own force hears directly; the ally, who knows otherwise, through the router.
    EXPECT_TRUE(fresh->IsRevealedTo(2));
    EXPECT_FALSE(cleared->IsRevealedTo(2));
    EXPECT_FALSE(edge->IsRevealedTo(2));
    auto sent = reports();
    // Sorting makes the comparison independent of the order of sending. Symbol 32 tells force 3 of
    // the fresh field and 33 takes back the cleared one; force 2 has no entry because it is told
    // directly.
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::tuple<int32_t, int32_t, ObjectId>>{{3, 32, fresh->mId}, {3, 33, cleared->mId}}));
    EXPECT_TRUE(fresh->IsRevealedTo(3));
    EXPECT_FALSE(cleared->IsRevealedTo(3));
    EXPECT_FALSE(fresh->IsRevealedTo(4));

    // Not before the next scan; then every force agrees and nobody else is told.
    SetTime(3.0f);
    engineers->Update(0.1f);
    SetTime(3.6f);
    engineers->Update(0.1f);
    EXPECT_FLOAT_EQ(Controller(*engineers).GetLastScanTime(), 3.6f);
    EXPECT_TRUE(reports().empty());
    EXPECT_TRUE(fresh->IsRevealedTo(2));
}

} // namespace
