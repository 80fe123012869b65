// Two battles side by side: a battle's network parts (its node, the node's handler sets, its
// router, the messages its sets receive and the filters given the battle) reach the battle they
// were made for, whichever battle the program runs.
#include <gtest/gtest.h>

#include <memory>

#include "battle/Battle.h"
#include "core/Clock.h"
#include "multiplayer/ConnectionMessages.h"
#include "multiplayer/HandlerSets.h"
#include "multiplayer/NetworkNode.h"
#include "session/NetworkLink.h"
#include "multiplayer/NetworkRouter.h"
#include "multiplayer/RoutedMessage.h"
#include "multiplayer/ServerRouter.h"
#include "objects/GameObject.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "session/Arbiter.h"
#include "session/RulesEngine.h"
#include "tests/simsupport/TestGame.h"

namespace battlereachtest {

// Counts the network messages handed to it.
class HearingRouter : public Router {
public:
    void ReceiveMessage(int8_t, int32_t, const MessageArg&, int32_t, const MessageArg&, const MessageArg&) override
    {
        ++mHeard;
    }
    int mHeard = 0;
};

constexpr ObjectId kFirstsObject = 77;

class BattleReachTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Side 2 is played by machine 3 in the first battle and by machine 1 in the second.
        for (Battle* battle : {&mFirst, &mSecond}) {
            UseBattle(*battle);
            battle->mClock = std::make_unique<Clock>();
            battle->mRulesEngine = std::make_unique<RulesEngine>();
            battle->mRulesEngine->SetGameType(RulesEngine::kMultiplayer, true);
            battle->mObjectManager = std::make_unique<ObjectManager>();
            auto router = std::make_unique<HearingRouter>();
            (battle == &mFirst ? mFirstRouter : mSecondRouter) = router.get();
            battle->mArbiter = std::make_unique<Arbiter>();
            battle->mArbiter->SetRouter(std::move(router));
        }
        mFirst.mRulesEngine->AddPlayer(3, String("First's"));
        mFirst.mRulesEngine->AssignSide(2, 3);
        mSecond.mRulesEngine->AddPlayer(1, String("Second's"));
        mSecond.mRulesEngine->AssignSide(2, 1);
        UseBattle(mFirst);
        auto* object = new GameObject;
        object->mId = kFirstsObject;
        object->Register();
        UseBattle(mSecond);
    }

    void TearDown() override
    {
        // Each battle's objects go while it is the one running.
        for (Battle* battle : {&mFirst, &mSecond}) {
            UseBattle(*battle);
            battle->mNetworkNode.reset();
            battle->mArbiter.reset();
            battle->mObjectManager.reset();
        }
        UseBattle(gTestGame.mBattle);
    }

    Battle mFirst;
    Battle mSecond;
    HearingRouter* mFirstRouter = nullptr;
    HearingRouter* mSecondRouter = nullptr;
};

TEST_F(BattleReachTest, TheNetworkPartsOfABattleReachItWhileAnotherRuns)
{
    MakeNetworkNode(mFirst, false, String("127.0.0.1"), true);
    ASSERT_NE(mFirst.mNetworkNode, nullptr);
    NetworkNode& node = *mFirst.mNetworkNode;
    EXPECT_EQ(mSecond.mNetworkNode, nullptr) << "the node goes into the slot of the battle given";
    EXPECT_EQ(NetworkLinkOf(mFirst), &node);
    EXPECT_EQ(&node.GetBattle(), &mFirst);
    ASSERT_NE(node.GetPhaseHandler1(), nullptr);
    EXPECT_EQ(&BattleOfPort(node.GetPhaseHandler1()), &mFirst) << "the node's handler sets work for its battle";
    EXPECT_EQ(&BattleOfPort(nullptr), &mSecond) << "a message run by hand acts on the running battle";

    const std::unique_ptr<Router> made = MakeNetworkRouter(mFirst, true);
    const auto* router = dynamic_cast<const NetworkRouter*>(made.get());
    ASSERT_NE(router, nullptr);
    EXPECT_EQ(&router->GetBattle(), &mFirst);

    // The filters read the battle they are given: its objects, its rules' sides and players.
    const MessageArg object{uint32_t(kFirstsObject)};
    ASSERT_NE(NetworkRouter::TargetObject(mFirst, object), nullptr);
    EXPECT_EQ(NetworkRouter::TargetObject(mFirst, object)->mId, kFirstsObject);
    EXPECT_EQ(NetworkRouter::TargetObject(mSecond, object), nullptr);
    EXPECT_EQ(NetworkRouter::SideOwner(mFirst, 2), 3);
    EXPECT_EQ(NetworkRouter::SideOwner(mSecond, 2), 1);
    const std::unique_ptr<GameServerInfo> info = GameServerInfo::Build(mFirst, 0, 1);
    ASSERT_EQ(info->mPlayers.size(), 1u);
    EXPECT_EQ(info->mPlayers[0], String("First's"));

    // A network message that the first battle's node receives goes to the first battle's router.
    MessageArg chatter;
    chatter.SetNetworkId(3);
    RoutedMessage chat(kRoutedChatToClient, Router::kTargetNone, MessageArg(), GameSymbol::kChat, chatter,
                       MessageArg(String("hello")));
    chat.Execute(node.GetPhaseHandler1());
    EXPECT_EQ(mFirstRouter->mHeard, 1);
    EXPECT_EQ(mSecondRouter->mHeard, 0);

    DropNetworkNode(mFirst);
    EXPECT_EQ(mFirst.mNetworkNode, nullptr);
}

} // namespace battlereachtest
