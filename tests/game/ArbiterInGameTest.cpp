// The arbiter inside the running program: the confirm button's pending actions through the
// game's input handler, and the modes, nodes and interface of a started application.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/Display.h"
#include "app/GameApp.h"
#include "app/GameInputHandler.h"
#include "core/GameSettings.h"
#include "multiplayer/ClientRouter.h"
#include "multiplayer/NetworkNode.h"
#include "multiplayer/ServerRouter.h"
#include "net/NetHost.h"
#include "net/NetResolver.h"
#include "objects/Actor.h"
#include "platform/Sockets.h"
#include "screens/UIManager.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "tests/app/AppTestSupport.h"
#include "tests/session/RecordingRouter.h"
#include "tests/ui/RecordingScreen.h"

namespace {

// Counts what reaches it.
class Counter : public GameObject {
public:
    // Ignores its arguments and answers 1 to everything, so mCalls says that the object was
    // reached, not with what.
    int SetProperty(int32_t, const MessageArg&, const MessageArg&) override
    {
        ++mCalls;
        return 1;
    }
    int mCalls = 0;
};

// The battle's rules and an arbiter whose router records what it sends, in the application.
class ConfirmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gGameApp.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
        gGameApp.mBattle.mArbiter = std::make_unique<Arbiter>();
        auto router = std::make_unique<RecordingRouter>();
        // Taken before the move, which leaves the local pointer null. From then on the arbiter
        // owns the recorder, so mRouter is good only while that arbiter keeps it.
        mRouter = router.get();
        gGameApp.mBattle.mArbiter->SetRouter(std::move(router));
    }
    // The battle is global state, so what stayed here would be seen by the next test. The node
    // goes first, then the arbiter with the recorder, and the rules last.
    void TearDown() override
    {
        gGameApp.mBattle.mNetworkNode.reset();
        gGameApp.mBattle.mArbiter.reset();
        gGameApp.mBattle.mRulesEngine.reset();
    }

    // Dereferences without a check: usable only between SetUp and TearDown.
    RulesEngine& Rules() { return *gGameApp.mBattle.mRulesEngine; }

    // A force in its slot, without reading commanders.
    void AddForce(int index, int32_t faction, int32_t team)
    {
        auto force = std::make_unique<Force>("Force", index, false);
        force->SetIndex(index);
        force->mFaction = faction;
        force->mTeam = team;
        // The index is the slot itself. A force already there is destroyed, so a loop that adds
        // force 1 again gets a fresh one.
        Rules().mForces[size_t(index)] = std::move(force);
        // Holds the highest index used. With forces 1 and 2 in place it is 2, and adding 1 again
        // keeps it there, since max(2, 1) is 2.
        Rules().mForceCount = std::max(Rules().mForceCount, index);
    }

    RecordingRouter* mRouter = nullptr;
};

// ---- Pending actions of the confirm button ----

TEST_F(ConfirmTest, ConfirmedActionsEndTheBattleOrLeaveTheNetworkGame)
{
    struct Case {
        int32_t action;
        int32_t gameType;
        bool server;
        bool confirmed;
        std::vector<std::pair<int32_t, int32_t>> sent; // (symbol, force), force -1 for none
        // Whether the network node must be closing afterwards.
        bool disconnected;
    };
    // Action 3 shows the three ways out. Alone, the text and a loss for force 1 are sent; as
    // server, forces 1 and 2 both get an outcome; as client nothing is sent and the node closes
    // instead. Action 4 is confirmed too, yet must send nothing and leave the node open.
    const Case cases[] = {
        {1, RulesEngine::kSinglePlayer, false, true, {{ForceSymbol::kOutcome, 1}}, false},
        {1, RulesEngine::kSinglePlayer, false, false, {}, false},
        // The player alone leaving is told the battle was ended, and loses it.
        {3, RulesEngine::kSinglePlayer, false, true, {{GameSymbol::kGameText, -1}, {ForceSymbol::kOutcome, 1}}, false},
        {3,
         RulesEngine::kMultiplayer,
         true,
         true,
         {{GameSymbol::kGameText, -1}, {ForceSymbol::kOutcome, 1}, {ForceSymbol::kOutcome, 2}},
         false},
        {3, RulesEngine::kMultiplayer, false, true, {}, true},
        {5, RulesEngine::kMultiplayer, false, true, {}, true},
        {4, RulesEngine::kSinglePlayer, false, true, {}, false},
    };
    for (const Case& c : cases) {
        // The confirmed flag is not part of this number, so the first two rows print the same
        // trace.
        SCOPED_TRACE(c.action * 100 + c.gameType * 10 + c.server);
        Rules().SetGameType(c.gameType, c.server);
        // The single player rows expect the outcome for this force only, though force 2 is present
        // as well.
        Rules().mLocalForce = 1;
        AddForce(1, 1, 0);
        AddForce(2, 2, 1);
        // Starts at 1 so that a surrender, which must bring it to 0, can be told from a case that
        // leaves it alone.
        Rules().mVictoryCheckDisabled = 1;
        // A new node for each case, because one that is closing would spoil the next check. A
        // client node serves the server row too, since only IsClosing is read from it.
        gGameApp.mBattle.mNetworkNode = std::make_unique<ClientNode>("", true);
        // One recorder serves all the rows; clearing it after the preparation leaves just what the
        // confirmation sends.
        mRouter->mSent.clear();
        GameInputHandler handler;
        handler.mPendingAction = c.action;
        handler.ConfirmPendingAction(c.confirmed);
        // Reduced to pairs in sending order, so the comparison also fails when the right messages
        // come in the wrong order.
        std::vector<std::pair<int32_t, int32_t>> sent;
        for (const SentMessage& message : mRouter->mSent)
            sent.emplace_back(message.mSymbol,
                              message.mTargetKind == Router::kTargetForce ? message.mTarget.GetInt() : -1);
        EXPECT_EQ(sent, c.sent);
        // The pairs leave out the argument, so it is checked here: every outcome sent is a loss,
        // including both of the server's.
        for (const SentMessage& message : mRouter->mSent) {
            if (message.mSymbol == ForceSymbol::kOutcome) {
                EXPECT_EQ(message.mArg1.GetInt(), Force::kLost);
            }
        }
        EXPECT_EQ(gGameApp.mBattle.mNetworkNode->IsClosing(), c.disconnected);
        // The server row also sends outcomes but is multiplayer, so there the flag must stay 1.
        // Only the single player rows with messages expect 0.
        const bool surrendered = !c.sent.empty() && c.gameType == RulesEngine::kSinglePlayer;
        EXPECT_EQ(Rules().mVictoryCheckDisabled, surrendered ? 0 : 1);
    }
    gGameApp.mBattle.mNetworkNode.reset();
}

// ---- Mode, node and interface, in a running application ----

class ArbiterModeTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        StartApp();
        // A fixed host name with two fixed addresses, so the expected addresses don't depend on
        // the machine the test runs on. Any other name gets an empty answer.
        platform::NameResolver resolver;
        resolver.hostName = [] { return std::string("quendril-box"); };
        resolver.byName = [](const std::string& name) {
            std::vector<platform::u_long> found;
            if (name == "quendril-box")
                for (const char* address : {"10.0.0.1", "192.168.5.7"})
                    found.push_back(platform::inet_addr(address));
            return found;
        };
        platform::SetNameResolver(resolver);
        // An address remembered from before would be used without asking the new resolver.
        NetHost::ForgetLocalAddress();
    }
    // The name resolver and the remembered address are global, so both are put back before the
    // application is taken down.
    void TearDown() override
    {
        NetResolver::Shutdown();
        platform::ResetNameResolver();
        NetHost::ForgetLocalAddress();
        AppTest::TearDown();
    }

    // A fresh recording root screen in the interface.
    uitest::RecordingScreen* Root() { return uitest::InstallRecordingRoot(*gGameApp.mDisplay->GetUIManager()); }
};

TEST_F(ArbiterModeTest, EachModeChoosesItsRulesRouterAndNode)
{
    struct Case {
        int32_t mode;
        bool server;
        uint8_t useDefault;
        const char* preferred;
        uint8_t behindFirewall;
        int32_t gameType;
        // Null where no router or no node is expected.
        const std::type_info* router;
        const std::type_info* node;
        const char* address;
    };
    const Case cases[] = {
        {2, true, 1, "192.168.5.7", 0, RulesEngine::kMultiplayer, &typeid(ServerRouter), &typeid(ServerNode),
         "10.0.0.1"},
        {2, false, 0, "192.168.5.7", 1, RulesEngine::kMultiplayer, &typeid(ClientRouter), &typeid(ClientNode),
         "192.168.5.7"},
        {2, false, 0, "1.2.3.4", 0, RulesEngine::kMultiplayer, &typeid(ClientRouter), &typeid(ClientNode), "10.0.0.1"},
        {1, false, 1, "", 0, RulesEngine::kSinglePlayer, &typeid(Router), nullptr, nullptr},
        {0, false, 1, "", 0, 0, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode * 10 + c.server);
        // Settings must be in place before SetMode, which creates the node that is checked against
        // them.
        gGameApp.mSettings->mUseDefaultNetworkAddress = c.useDefault;
        gGameApp.mSettings->mPreferredNetworkAddress = c.preferred;
        gGameApp.mSettings->mBehindFirewall = c.behindFirewall;
        // A new root for each row, installed before the mode changes, so its message count covers
        // this change alone.
        const uitest::RecordingScreen* root = Root();
        gGameApp.mBattle.mArbiter->SetMode(c.mode, c.server);

        const RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
        EXPECT_EQ(rules.mGameType, c.gameType);
        EXPECT_EQ(rules.mIsServer, c.server ? 1 : 0);
        const Router* router = gGameApp.mBattle.mArbiter->GetRouter();
        // Stops the test on a mismatch, so inside the branch below both pointers can be
        // dereferenced.
        ASSERT_EQ(router != nullptr, c.router != nullptr);
        if (router != nullptr) {
            // Compares the exact dynamic type: in single player a derived router would fail, not
            // only a missing one.
            EXPECT_EQ(typeid(*router), *c.router);
        }
        const NetworkNode* node = gGameApp.mBattle.mNetworkNode.get();
        ASSERT_EQ(node != nullptr, c.node != nullptr);
        if (node != nullptr) {
            // A new node: the one it replaces was shut down first, and the old one's address may
            // come back for the new one.
            EXPECT_FALSE(node->IsClosing());
            EXPECT_EQ(node->GetPhase(), NetworkNode::kNoPhase);
            EXPECT_EQ(typeid(*node), *c.node);
            EXPECT_EQ(node->GetHost().GetHostText(), c.address);
            EXPECT_EQ(node->GetHost().IsUnreliableAllowed(), c.behindFirewall == 0);
            // The new router tells the local machine to clear its chat.
            EXPECT_EQ(root->mMessages, 1);
            EXPECT_EQ(root->mLastSymbol, 96);
        } else {
            // Single player has a router too, but no node, and sends the interface nothing.
            EXPECT_EQ(root->mMessages, 0);
        }
    }
}

// A name service that does not answer delays a network game's start a little, never for ever:
// the node starts without a known address.
TEST_F(ArbiterModeTest, AStuckNameServiceDoesNotHoldTheGame)
{
    auto gate = std::make_shared<std::promise<void>>();
    // A shared future can be copied into the lambda and waited on by more than one lookup.
    std::shared_future<void> opened = gate->get_future().share();
    platform::NameResolver resolver;
    resolver.hostName = [] { return std::string("stuck-box"); };
    resolver.byName = [opened](const std::string&) {
        opened.wait();
        return std::vector<platform::u_long>();
    };
    platform::SetNameResolver(resolver);
    NetHost::ForgetLocalAddress();
    gGameApp.mSettings->mUseDefaultNetworkAddress = 1;
    // Has to return while the gate is still shut; waiting for the answer without a limit would
    // hang here.
    gGameApp.mBattle.mArbiter->SetMode(Arbiter::kModeNetwork, true);
    ASSERT_NE(gGameApp.mBattle.mNetworkNode, nullptr);
    EXPECT_EQ(gGameApp.mBattle.mNetworkNode->GetHost().GetHostText().Length(), 0);
    // The gate opens before the clean-up: a lookup still blocked in byName could not finish, and
    // joining it would wait for ever.
    gate->set_value();
    NetResolver::Shutdown();
    NetResolver::JoinAbandoned();
}

TEST_F(ArbiterModeTest, OnlyMessagesThroughTheRouterReachTheInterface)
{
    gGameApp.mBattle.mArbiter->SetMode(Arbiter::kModeSingle, false);
    struct Case {
        ObjectId id;
        int32_t symbol;
        bool shown;
    };
    // The object gets its call in every row. The interface hears of it only for id 5 with symbol
    // 9: the same symbol with id 0x80000005 stays away from it, and so does symbol 10 with id 5.
    for (const Case& c : {Case{0x80000005u, 9, false}, Case{5, 9, true}, Case{5, 10, false}}) {
        SCOPED_TRACE(c.id);
        Counter object;
        object.mId = c.id;
        const uitest::RecordingScreen* root = Root();
        gGameApp.mBattle.mArbiter->SendToObject(&object, c.symbol, MessageArg(), MessageArg());
        EXPECT_EQ(object.mCalls, 1);
        EXPECT_EQ(root->mMessages, c.shown ? 1 : 0);
    }
}

} // namespace
