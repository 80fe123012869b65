// The multiplayer shell of tests/fixtures/ui/mp_game_setup.txt over a network game on this machine:
// the host plays network id 0, a RecordingRouter delivers every set-up message back as the
// network would, and the missions folder holds two valid missions ("Alpha" and "Bravo", four force
// slots each), one without its terrain, one cut short and one whose record is refused.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "multiplayer/NetworkNode.h"
#include "screens/MPAAR.h"
#include "screens/MPSetupOptions.h"
#include "screens/MultiplayerClient.h"
#include "tests/screens/BriefingWorld.h"
#include "tools/MissionFileWriter.h"
#include "tools/WorldFileWriter.h"
#include "ui/VDropDownListBox.h"

namespace screentest {

// A network node without connections that notes whom it sends away; its phases switch the screens.
class SetupNode : public NetworkNode {
public:
    explicit SetupNode(bool host) : NetworkNode("127.0.0.1", true), mIsHost(host) {}
    bool IsActive() override { return true; }
    int32_t GetState(NetworkID) const override { return kUserConnected; }
    int64_t GetStateTime(NetworkID) const override { return 0; }
    NetEndpoint* GetPhaseHandler0() override { return nullptr; }
    NetEndpoint* GetPhaseHandler1() override { return nullptr; }
    NetEndpoint* GetPhaseHandler2() override { return nullptr; }
    NetEndpoint* GetPhaseHandler3() override { return nullptr; }
    void SetConnectionState(NetworkID, int32_t, const MessageArg&) override {}
    void Disconnect(NetworkID user, int32_t reason) override { mDisconnected.emplace_back(user, reason); }
    void EnterGame(int32_t) override {}
    int32_t GetGameMode() const override { return 4; }
    bool IsHost() const override { return mIsHost; }

    bool mIsHost;
    std::vector<std::pair<NetworkID, int32_t>> mDisconnected;
};

class MPSetupWorld : public BriefingWorld {
protected:
    static constexpr uint32_t kStamp = 4242;

    void SetUp() override
    {
        BriefingWorld::SetUp();
        WriteMissions();
        RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
        rules.SetGameType(RulesEngine::kMultiplayer, true);
        rules.mLocalNetworkId = 0;
        rules.AddPlayer(0, "Host");
        LoadShell(MPShellText());
        mRouter->mSent.clear();
    }

    void TearDown() override
    {
        // Players the tests put into the table beside the rules engine's own records.
        if (gGameApp.mBattle.mRulesEngine != nullptr)
            for (const auto& extra : mExtraPlayers)
                gGameApp.mBattle.mRulesEngine->mPlayerMap.erase(extra.first);
        mExtraPlayers.clear();
        BriefingWorld::TearDown();
    }

    static std::string MPShellText()
    {
        std::ifstream in(std::string(QUENDRIL_FIXTURES) + "/ui/mp_game_setup.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static MissionFileSpec Mission(const std::string& world, const std::string& name)
    {
        MissionFileSpec spec;
        spec.mWorldFile = world + ".kaz";
        spec.mTimeStamp = kStamp;
        spec.mTerrainFile = WorldFileWriter::kTinyTerrain;
        spec.mNameKey = name;
        spec.mDescriptionKey = name + " description";
        spec.mForceCount = 4;
        spec.mMissionFlag = 0;
        return spec;
    }

    void WriteMission(const MissionFileSpec& spec, const std::string& index, bool withWorld = true)
    {
        const std::filesystem::path scenarios = mFolder / "scenarios";
        const std::string base = spec.mWorldFile.substr(0, spec.mWorldFile.find('.'));
        if (withWorld)
            WriteFile(scenarios / spec.mWorldFile, WorldFileWriter::PlainWorldFile(kStamp));
        WriteFile(scenarios / (base + "hires.bmp"), "x");
        WriteFile(scenarios / (base + "strat.bmp"), "x");
        ASSERT_TRUE(missionfile::Write((scenarios / index).string(), spec));
    }

    void WriteMissions()
    {
        WorldFileWriter::WriteTinyTerrain(mFolder.string());
        WriteMission(Mission("bravo", "Bravo"), "bravo.idx");
        WriteMission(Mission("alpha", "Alpha"), "alpha.idx");
        MissionFileSpec noTerrain = Mission("bare", "Bare");
        noTerrain.mTerrainFile = "missing.tgf";
        WriteMission(noTerrain, "bare.idx");
        const std::filesystem::path scenarios = mFolder / "scenarios";
        ASSERT_TRUE(missionfile::Write((scenarios / "cut.idx").string(), Mission("cut", "Cut"), 100));
        MissionFileSpec refused = Mission("refused", "Refused");
        refused.mForceCount = 0;
        ASSERT_TRUE(missionfile::Write((scenarios / "refused.idx").string(), refused));
    }

    // The rules' mission as a loaded description would leave it, without files.
    static void UseMission(uint32_t slots, bool custom, std::array<uint8_t, 4> flagsA = {},
                           std::array<uint8_t, 4> flagsB = {}, uint32_t basePoints = 1000)
    {
        // The mission the host's screen would load first, so that showing it keeps this one.
        gGameApp.mBattle.mRulesEngine->mWorldFileName = "alpha.kaz";
        MissionDescription& mission = gGameApp.mBattle.mRulesEngine->mMission;
        mission.mValid = 1;
        mission.mWorldFile = "alpha.kaz";
        mission.mMapSizeX = 512;
        mission.mMapSizeY = 256;
        mission.mForceCount = slots;
        mission.mMissionFlag = custom ? 1 : 0;
        for (size_t i = 0; i < 4; ++i) {
            mission.mSlotFlags1[i] = flagsA[i];
            mission.mSlotFlags2[i] = flagsB[i];
            mission.mSlotValues[i] = basePoints;
            mission.mForceNameKeys[i] = ("Force" + std::to_string(i + 1)).c_str();
        }
    }

    // A player record in the rules' table under any id, kept by the test.
    void AddRawPlayer(int8_t id, const char* name)
    {
        auto player = std::make_unique<Player>(String(name));
        gGameApp.mBattle.mRulesEngine->mPlayerMap[id] = player.get();
        mExtraPlayers.emplace_back(id, std::move(player));
    }

    void Deliver(int32_t symbol, const MessageArg& arg1 = MessageArg(), const MessageArg& arg2 = MessageArg())
    {
        gGameApp.mBattle.mArbiter->GetRouter()->SendMessage(Router::kTargetNone, MessageArg(), symbol, arg1, arg2);
    }
    static MessageArg Id(int8_t id)
    {
        MessageArg arg;
        arg.SetNetworkId(id);
        return arg;
    }
    void Seat(int8_t id, int32_t slot) { Deliver(GameSymbol::kAssignSide, Id(id), MessageArg(slot)); }

    MPSetupOptions& Host() const { return *ScreenOf<MPSetupOptions>(ScreenManager::kMPSetupOptions); }
    MultiplayerClient& Client() const { return *ScreenOf<MultiplayerClient>(ScreenManager::kMultiplayerClient); }
    MPAAR& Report() const { return *ScreenOf<MPAAR>(ScreenManager::kMPAAR); }

    template <typename Widget = VComponent>
    static Widget* Part(const VContainer& screen, const char* name)
    {
        return Child<Widget>(screen, name);
    }
    static std::vector<std::string> Entries(const VDropDownListBox* box)
    {
        std::vector<std::string> texts;
        if (box == nullptr || box->GetBox() == nullptr)
            return texts;
        for (int row = 0; row < box->GetBox()->GetButtonCount(); ++row) {
            const String text = box->GetBox()->GetButtonText(row);
            if (text.Length() > 0)
                texts.emplace_back(text.GetText());
        }
        return texts;
    }
    static std::string Shown(const VDropDownListBox* box)
    {
        return box != nullptr && box->GetTextArea() != nullptr ? box->GetTextArea()->GetText().GetText() : "<none>";
    }
    // A row's button of a list box (TextBtn1 is row 0).
    static VComponent* Row(const VTextBtnBox* box, int row)
    {
        return box != nullptr ? box->FindChild(("TextBtn" + std::to_string(row + 1)).c_str()) : nullptr;
    }
    // Opens a drop-down with its arrow and clicks one of its rows, as the player does.
    void Choose(VDropDownListBox* box, int row)
    {
        ASSERT_NE(box, nullptr);
        ClickOn(box->GetArrow());
        ASSERT_TRUE(box->IsOpen());
        ClickOn(Row(box->GetBox(), row));
    }
    bool Logged(const std::string& text) const
    {
        for (const std::string& line : mLog)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    SetupNode& UseNode(bool host)
    {
        auto node = std::make_unique<SetupNode>(host);
        SetupNode& kept = *node;
        gGameApp.mBattle.mNetworkNode = std::move(node);
        return kept;
    }

    std::vector<std::pair<int8_t, std::unique_ptr<Player>>> mExtraPlayers;
};

} // namespace screentest
