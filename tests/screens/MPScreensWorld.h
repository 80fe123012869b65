// The pre-game shell of a network game for the multiplayer screens: the screens of
// tests/fixtures/ui/mp_screens.txt, a client in phase 1 whose node notes the connection states it
// is given, two players (the local Alice on side 1, Bob on side 2), and the briefing world's force
// with its two platoons.
#pragma once

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "multiplayer/NetworkNode.h"
#include "platform/Time.h"
#include "screens/JoiningScreens.h"
#include "screens/MPChatComponent.h"
#include "screens/MPGameInfo.h"
#include "screens/MPSetupForces.h"
#include "tests/screens/BriefingWorld.h"
#include "ui/VTextComponent.h"
#include "battle/RunningBattle.h"

namespace screentest {

// A client node that is never connected: it keeps the connection states it is given, and the
// test sets its phase.
class RecordingNode : public NetworkNode {
public:
    struct StateChange {
        NetworkID mUser;
        int32_t mState;
        int32_t mInfoTag;
    };
    RecordingNode() : NetworkNode("127.0.0.1", true) {}
    bool IsActive() override { return true; }
    int32_t GetState(NetworkID) const override { return kUserConnected; }
    int64_t GetStateTime(NetworkID) const override { return 0; }
    NetEndpoint* GetPhaseHandler0() override { return nullptr; }
    NetEndpoint* GetPhaseHandler1() override { return nullptr; }
    NetEndpoint* GetPhaseHandler2() override { return nullptr; }
    NetEndpoint* GetPhaseHandler3() override { return nullptr; }
    void SetConnectionState(NetworkID user, int32_t state, const MessageArg& info) override
    {
        mChanges.push_back({user, state, info.GetTag()});
    }
    void Disconnect(NetworkID, int32_t) override {}
    void EnterGame(int32_t) override {}
    int32_t GetGameMode() const override { return 0; }
    bool IsHost() const override { return false; }
    void SetTestPhase(int32_t phase) { mPhase = phase; }

    std::vector<StateChange> mChanges;
};

class MPScreensWorld : public BriefingWorld {
protected:
    void SetUp() override
    {
        BriefingWorld::SetUp();
        RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
        // A client of a network game, keeping the briefing world's forces.
        rules.mGameType = RulesEngine::kMultiplayer;
        rules.mIsServer = 0;
        rules.mLocalNetworkId = 0;
        rules.mLocalForce = 1;
        rules.AddPlayer(0, "Alice");
        rules.AddPlayer(1, "Bob");
        rules.AssignSide(1, 0);
        rules.AssignSide(2, 1);
        auto node = std::make_unique<RecordingNode>();
        mNode = node.get();
        mNode->SetTestPhase(1);
        gGameApp.mBattle.mNetworkNode = std::move(node);
        LoadShell(MPShellText());
        mRouter->mSent.clear();
    }

    void TearDown() override
    {
        mNode = nullptr;
        gGameApp.mBattle.mNetworkNode.reset();
        BriefingWorld::TearDown();
    }

    static std::string MPShellText()
    {
        std::ifstream in(std::string(QUENDRIL_FIXTURES) + "/ui/mp_screens.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // A game message as the router hands it to the interface.
    void Hear(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1, const MessageArg& arg2)
    {
        Ui().GetRootScreen()->OnGameMessage(kind, target, symbol, arg1, arg2);
    }
    void Hear(int32_t symbol, const MessageArg& arg1, const MessageArg& arg2)
    {
        Hear(Router::kTargetNone, MessageArg(), symbol, arg1, arg2);
    }

    // Typed characters through the window's queue.
    void Type(const std::string& text)
    {
        for (char c : text)
            gGameApp.HandleWindowMessage(gGameApp.GetMainWindow(), WM_CHAR, WPARAM(static_cast<unsigned char>(c)), 0);
    }

    template <typename Screen>
    Screen& Shown(int id)
    {
        Screens().SwitchTo(id);
        EXPECT_EQ(Screens().GetCurrentScreen(), id);
        auto* screen = ScreenOf<Screen>(id);
        EXPECT_NE(screen, nullptr);
        return *screen;
    }

    // A buildable vehicle template of the faction.
    void AddTemplate(const char* name, int32_t faction, int32_t cost, uint32_t kind, uint32_t equipment)
    {
        auto vehicle = std::make_unique<Actor>();
        vehicle->mTemplateName = name;
        vehicle->mWorldValue2 = faction;
        vehicle->mWorldValue1 = cost;
        vehicle->mKindBits |= kind;
        vehicle->mEquipment = equipment;
        gGameApp.mBattle.mObjectManager->AddTemplate(std::move(vehicle));
    }

    // The local force may plan: points to spend and a placement circle of its own.
    void AllowPlanning(bool defaultUnits = false)
    {
        Force& force = LocalForce();
        force.mReinforcementFactor = 1000;
        force.mSetupClosed = defaultUnits ? 1 : 0;
        gGameApp.mBattle.mObjectManager->AddPlacementCircle({4000.0f, 4000.0f, 1000.0f * 1000.0f, 1});
    }

    static std::string Caption(const VComponent* widget)
    {
        if (const auto* button = dynamic_cast<const VButton*>(widget))
            return button->GetText().GetText();
        if (const auto* edit = dynamic_cast<const VTextComponent*>(widget))
            return edit->GetText().GetText();
        return Label(widget);
    }
    static bool Pressed(const VComponent* widget)
    {
        return widget != nullptr && widget->GetState() == VButton::kStatePressed;
    }

    // A message as one line: target kind, target, symbol and both arguments with their tags.
    static std::string Describe(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                                const MessageArg& arg2)
    {
        std::ostringstream out;
        out << kind << " [" << target << "] " << symbol << " (" << arg1 << ") (" << arg2 << ")";
        return out.str();
    }
    static std::string Describe(const SentMessage& sent)
    {
        return Describe(sent.mTargetKind, sent.mTarget, sent.mSymbol, sent.mArg1, sent.mArg2);
    }
    std::vector<std::string> SentLines() const
    {
        std::vector<std::string> lines;
        for (const SentMessage& sent : mRouter->mSent)
            lines.push_back(Describe(sent));
        return lines;
    }

    RecordingNode* mNode = nullptr;
};

} // namespace screentest
