// Set-up messages 107-116 as peers can send them (any symbol, argument types and values), applied
// by the rules engine, then the host's and the client's set-up screens and the multiplayer report
// drawn from what they left: mission fields, slot bytes, colours and record cells of any value.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "app/Display.h"
#include "app/GameApp.h"
#include "screens/MPAAR.h"
#include "screens/MPSetupOptions.h"
#include "screens/MultiplayerClient.h"
#include "screens/UIManager.h"
#include "session/Arbiter.h"
#include "objects/MessageArg.h"
#include "objects/MessageSymbols.h"
#include "session/Router.h"
#include "session/RulesEngine.h"
#include "ui/VDropDownListBox.h"

namespace {

// Runs an input as a script of up to 64 steps against the rules engine and three screens: the
// host's set-up, the client's set-up and the report. A step sends a message through the router,
// overwrites mission or report data, shows a screen again, or makes a choice in a player list. The
// string helpers first write the layout text from which SetupWorld loads the screens once; the
// rules engine is made anew for each input. Steps meet in the engine's state, so what one step
// leaves there is what a later Show has to draw.
std::string DropDown(const char* name, int rows)
{
    std::string text = std::string("VDropDownListBox ") + name +
                       " 10 10 100 16\n{\nVButton TextAreaBtn 0 0 84 16\n{\n}\n"
                       "VButton DDArrowButton 84 0 16 16\n{\n}\nVTextBtnBox DDBox 0 16 84 70\n{\n";
    // Names count from 1 and offsets from 0: i = 2 gives TextBtn3 at y 28. Five rows of 14 fill
    // the box's height of 70 exactly.
    for (int i = 0; i < rows; ++i)
        text += "VButton TextBtn" + std::to_string(i + 1) + " 0 " + std::to_string(i * 14) + " 84 14\n{\n}\n";
    // The two braces close DDBox and then the list itself.
    return text + "}\n}\n";
}

// Gives each widget the same place and size, so they overlap; the name is what tells them apart.
std::string Widget(const char* kind, const std::string& name)
{
    return std::string(kind) + " " + name + " 20 20 60 12\n{\n}\n";
}

// Builds the three screens as separate strings, because the slot loop adds to host and client
// together, and joins them under one root at the end. Braces are balanced by hand across these
// pieces, so a widget's parent depends on where it is appended.
std::string Shell()
{
    std::string host = "MPSetupOptions MPSetupOptions 0 0 640 480\n{\nVContainer ServerBox 0 0 300 100\n{\n";
    host += "VButton ChooseCommandersBtn 10 10 60 16\n{\n.set_style BUTTON_TOGGLE\n}\n";
    host += "VTextBtnBox MapBox 10 30 100 24\n{\nVButton TextBtn1 0 0 100 12\n{\n}\nVButton TextBtn2 0 12 100 "
            "12\n{\n}\n}\n";
    // The closing brace ends ServerBox; what is added to host after it belongs to the screen
    // directly.
    host += Widget("VStaticText", "PlayersText") + Widget("VStaticText", "MapSizeText") + "}\n";
    host += "VTextBtnBox GameTypeBox 10 120 100 12\n{\nVButton TextBtn1 0 0 100 12\n{\n}\n}\n";
    std::string client = "MultiplayerClient MultiplayerClient 0 0 640 480\n{\n";
    // Slots are numbered from 1 in the widget names. For k = 2 the host gets ForceSlot2Text,
    // PtsSlot2DD and PlayerAss2DD, while the client shows the points as plain text, PtsText2.
    for (int k = 1; k <= 4; ++k) {
        const std::string n = std::to_string(k);
        host += Widget("VStaticText", "ForceSlot" + n + "Text") + DropDown(("PtsSlot" + n + "DD").c_str(), 5) +
                DropDown(("PlayerAss" + n + "DD").c_str(), 5);
        client += Widget("VStaticText", "ForceSlot" + n + "Text") + Widget("VStaticText", "PtsText" + n) +
                  DropDown(("PlayerAss" + n + "DD").c_str(), 5);
    }
    host += DropDown("BriefLimitDD", 4) + DropDown("GameLimitDD", 4) + Widget("VComponent", "MiniMapBmp") +
            Widget("VButton", "ContinueBtn") + "}\n";
    for (const char* name : {"MapText", "ClientPlayersText", "ClientMapSizeText", "ClientBriefTimeText",
                             "ClientGameTimeText", "ClientGameTypeText"})
        client += Widget("VStaticText", name);
    client += Widget("VButton", "ClientChooseCommandersBtn") + Widget("VComponent", "MiniMapBmp") + "}\n";
    std::string report = "MPAAR MPAAR 0 0 640 480\n{\n";
    for (const char* name : {"MapName", "TimeText", "PlayerNameText", "NumberLostText", "NumberKilledText",
                             "LostTotalText", "KilledTotalText"})
        report += Widget("VStaticText", name);
    for (int i = 1; i <= 4; ++i)
        report += Widget("VButton", "SelectPlayer" + std::to_string(i) + "Btn");
    for (int i = 1; i <= 3; ++i)
        report += Widget("VButton", "Obj" + std::to_string(i) + "Complete") +
                  Widget("VButton", "Obj" + std::to_string(i) + "Inc");
    for (int i = 1; i <= 5; ++i)
        report += Widget("VButton", "Tank" + std::to_string(i));
    report += "VContainer AtoH 0 300 600 20\n{\n";
    for (char c = 'A'; c <= 'H'; ++c)
        report += Widget("VButton", std::string("PlatoonToggle") + c);
    report += "}\nVContainer ItoP 0 300 600 20\n{\n";
    for (char c = 'I'; c <= 'P'; ++c)
        report += Widget("VButton", std::string("PlatoonToggle") + c);
    report += "}\n" + Widget("VComponent", "CommanderFace") + Widget("VButton", "ContinueBtn") +
              Widget("VButton", "DisconnectBtn") + Widget("VComponent", "FlagUs") + Widget("VComponent", "FlagCh") +
              "VTextBtnBox ObjectiveText 10 400 200 12\n{\nVButton TextBtn1 0 0 200 12\n{\n}\n}\n}\n";
    return "ProcessContainer Shell 0 0 640 480\n{\n" + host + client + report + "}\n";
}

// Turns the input into typed values, moving one position forward through data it does not own.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    bool AtEnd() const { return mAt >= mSize; }
    // Gives 0 once the data is used up, so a Word cut short is completed with zero bytes.
    uint8_t Byte() { return mAt < mSize ? mData[mAt++] : 0; }
    // Lowest byte first on any machine: bytes 01 02 00 00 give 0x0201, or 513.
    uint32_t Word()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(Byte()) << (8 * i);
        return value;
    }
    std::string Text()
    {
        const size_t length = std::min<size_t>(Byte(), mSize - std::min(mAt, mSize));
        std::string text(reinterpret_cast<const char*>(mData + mAt), length);
        mAt += length;
        return text;
    }
    // The first byte chooses the type. A remainder of 0 leaves the argument as constructed, so
    // messages also arrive with an argument that was never set.
    MessageArg Arg()
    {
        MessageArg arg;
        switch (Byte() % 6) {
        // The byte is taken as signed: 255 becomes -1 and 200 becomes -56.
        case 1: arg.SetNetworkId(int8_t(Byte())); break;
        case 2: arg.SetInt(int32_t(Word())); break;
        case 3: arg.SetUnsigned(Word()); break;
        case 4: {
            const uint32_t bits = Word();
            float value;
            // Copies the bits instead of converting the number, so NaN, infinities and denormals
            // can all occur.
            std::memcpy(&value, &bits, sizeof value);
            arg.SetFloat(value);
            break;
        }
        case 5: arg.SetString(Text().c_str()); break;
        default: break;
        }
        return arg;
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mAt = 0;
};

// Keeps the screens for the life of the process. The three screen pointers are borrowed from the
// tree in mUi and hold good only while that tree does. No rules engine is made here, so on the
// first input the layout loads before there is one.
struct SetupWorld {
    SetupWorld()
    {
        gGameApp.mDisplay = std::make_unique<Display>(640, 480, 640, 480, true, false);
        gGameApp.mBattle.mArbiter = std::make_unique<Arbiter>();
        gGameApp.mBattle.mArbiter->SetRouter(std::make_unique<Router>());
        mUi.Init();
        std::istringstream in(Shell());
        if (!mUi.LoadScreenDescription(in, "shell") || mUi.GetRoot() == nullptr)
            __builtin_trap();
        VContainer* root = mUi.GetRoot();
        mHost = dynamic_cast<MPSetupOptions*>(root->FindChild("MPSetupOptions"));
        mClient = dynamic_cast<MultiplayerClient*>(root->FindChild("MultiplayerClient"));
        mReport = dynamic_cast<MPAAR*>(root->FindChild("MPAAR"));
        // dynamic_cast gives null both for a child that was not found and for one of another
        // class, so a single test covers both.
        if (mHost == nullptr || mClient == nullptr || mReport == nullptr)
            __builtin_trap();
    }
    UIManager mUi;
    MPSetupOptions* mHost = nullptr;
    MultiplayerClient* mClient = nullptr;
    MPAAR* mReport = nullptr;
};

// Writes the mission straight into the engine without a message, for a later Show to draw. The
// force count is any 32-bit value and is not tied to the four slots filled below.
void SetMission(Reader& in, RulesEngine& rules)
{
    MissionDescription& mission = rules.mMission;
    // Three byte values in four make the mission valid; multiples of 4 make it invalid.
    mission.mValid = in.Byte() % 4 != 0 ? 1 : 0;
    mission.mForceCount = in.Word();
    mission.mMissionFlag = in.Byte() & 1;
    mission.mMapSizeX = in.Word();
    mission.mMapSizeY = in.Word();
    mission.mNameKey = in.Text().c_str();
    mission.mMapPicture = in.Text().c_str();
    for (size_t slot = 0; slot < 4; ++slot) {
        mission.mSlotFlags1[slot] = in.Byte() & 1;
        mission.mSlotFlags2[slot] = in.Byte() & 1;
        mission.mSlotValues[slot] = in.Word();
        mission.mForceNameKeys[slot] = in.Text().c_str();
    }
}

void SetReport(Reader& in, RulesEngine& rules)
{
    for (size_t i = 0; i < rules.mColourSets.size(); ++i)
        rules.mColourSets[i] = int32_t(in.Word());
    for (size_t i = 0; i < rules.mSideMachines.size(); ++i)
        rules.mSideMachines[i] = int8_t(in.Byte());
    rules.mLocalForce = int32_t(in.Word());
    // Recorded after the local force is set and before the cell below is altered, so the altered
    // cell is what the report finds.
    rules.RecordForceStructure();
    if (ForceStructureRecord* record = rules.GetForceStructureRecord()) {
        // Taking the remainder keeps slot and row inside the record, while the cell's value can be
        // anything.
        const int slot = in.Byte() % ForceStructureRecord::kSlots;
        const int row = in.Byte() % ForceStructureRecord::kRows;
        ForceStructureRecord::Row& cells = record->GetBlock(slot).mRows[size_t(row)];
        cells.mValue = int32_t(in.Word());
        cells.mCategories[0] = 1;
        cells.mNames[0] = in.Text().c_str();
    }
}

// Plays a user's choice in one of the four player lists: the entry is selected first, then the
// screen gets the press event with the list as its source.
void Press(Reader& in, GameSetupScreen& screen)
{
    VDropDownListBox* box = screen.GetPlayerDropDown(1 + in.Byte() % 4);
    if (box == nullptr)
        return;
    // Six possible values against the five rows the layout gives each list, so at least one of
    // them matches no row.
    box->SelectEntry(in.Byte() % 6);
    screen.HandleEvent(ui::Event(ui::kEventPressed, 0, 0, box));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SetupWorld world;
    // A new engine for each input, while the screens carry over from the last one.
    gGameApp.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    Reader in(data, size);
    rules.SetGameType(RulesEngine::kMultiplayer, (in.Byte() & 1) != 0);
    rules.mLocalNetworkId = int8_t(in.Byte() % 5);
    Router* router = gGameApp.mBattle.mArbiter->GetRouter();
    for (int steps = 0; !in.AtEnd() && steps < 64; ++steps) {
        switch (in.Byte() % 8) {
        case 0:
        case 1: {
            // One of ten consecutive symbols starting at kAddPlayer; the arguments are then read
            // in separate statements to keep their byte order certain.
            const int32_t symbol = GameSymbol::kAddPlayer + in.Byte() % 10;
            const MessageArg arg1 = in.Arg();
            const MessageArg arg2 = in.Arg();
            router->SendMessage(Router::kTargetNone, MessageArg(), symbol, arg1, arg2);
            break;
        }
        case 2: SetMission(in, rules); break;
        case 3:
            // The screen may still be up from an earlier step; hiding it first makes the next call
            // a real change from hidden to shown.
            world.mHost->Show(false);
            world.mHost->Show(true);
            break;
        case 4:
            world.mClient->Show(false);
            world.mClient->Show(true);
            break;
        case 5:
            SetReport(in, rules);
            world.mReport->Show(false);
            world.mReport->Show(true);
            // The signed byte runs from -128 to 127, far outside the report's four player buttons,
            // and likewise for its platoons and objectives.
            world.mReport->ShowPlayer(int8_t(in.Byte()));
            world.mReport->ShowPlatoon(int8_t(in.Byte()));
            world.mReport->ShowObjective(int8_t(in.Byte()));
            break;
        case 6: Press(in, *world.mHost); break;
        default: Press(in, *world.mClient); break;
        }
    }
    // The screens outlive the engine, so they are hidden while it still exists.
    world.mHost->Show(false);
    world.mClient->Show(false);
    world.mReport->Show(false);
    gGameApp.mBattle.mRulesEngine.reset();
    return 0;
}
