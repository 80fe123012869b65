// Game messages as peers and the rules can make them (any symbol, target kind, argument tags and
// texts), offered to the network game's pre-game screens while each is shown in turn: the chat
// panel, force set-up, game information, force placement and joining.
#include <cstdint>
#include <memory>
#include <sstream>

#include "app/Display.h"
#include "app/GameApp.h"
#include "fuzz/MessageReader.h"
#include "objects/Actor.h"
#include "objects/ObjectManager.h"
#include "screens/ProcessContainer.h"
#include "screens/ScreenManager.h"
#include "screens/UIManager.h"
#include "objects/MessageArg.h"
#include "session/RulesEngine.h"

namespace {

// Builds a small set of pre-game screens once, on the first input, and then feeds each input to
// them as game messages. Each run sets a few rule values, switches to one screen and delivers up
// to 64 messages at the root container, with a tick after every eighth. The text below is the
// component tree: each entry gives a class, a name, x, y, width and height, then a braced block of
// settings and children. Everything lives in gGameApp and is not rebuilt between inputs, so what
// one input changes can still be there for the next.
const char kShell[] = R"(ProcessContainer Shell 0 0 640 480
{
MainMenu MainMenu 0 0 640 480
{
.set_attributes -VISIBLE KEY_TARGET
}
MultiplayerSetup MultiplayerSetup 0 0 640 480
{
.set_attributes -VISIBLE
}
MPSetupForces MPSetupForces 0 0 640 480
{
.set_attributes -VISIBLE KEY_TARGET
VButton GameInfoBtn 440 10 60 16
{
.set_style BUTTON_TOGGLE
}
VButton ForceCreationBtn 505 10 60 16
{
.set_style BUTTON_TOGGLE
}
VButton ForcePlacementBtn 570 10 60 16
{
.set_style BUTTON_TOGGLE
}
VButton ReadyBtn 540 456 90 16
{
.set_style BUTTON_TOGGLE
}
VButton QuitBtn 440 456 90 16
{
.set_text Quit
.set_text2 Leave
}
VStaticText TimeLeftTimeText 540 30 80 12
{
}
MPChatComponent Chat 10 370 420 100
{
VButton PlayerBtn1 0 0 80 16
{
}
VButton PlayerBtn2 0 20 80 16
{
}
VButton PlayerBtn3 0 40 80 16
{
}
VButton PlayerBtn4 0 60 80 16
{
}
VTextComponent MPChatDisplay 90 0 330 70
{
}
VTextComponent MPChatEntry 90 76 330 20
{
.set_style EDITABLE RETURN_FINISHES
}
}
VContainer PlatoonBar 440 40 190 120
{
VContainer AtoH 0 0 180 20
{
VButton PlatoonToggleA 0 0 20 16
{
.set_style BUTTON_TOGGLE
.set_value 0
}
VButton PlatoonToggleB 22 0 20 16
{
.set_style BUTTON_TOGGLE
.set_value 1
}
VButton PlatoonToggleC 44 0 20 16
{
.set_style BUTTON_TOGGLE
.set_value 2
}
VButton PlatoonToggleD 66 0 20 16
{
.set_style BUTTON_TOGGLE
.set_value 3
}
VButton PlatoonToggleE 88 0 20 16
{
.set_style BUTTON_TOGGLE
.set_value 4
}
VButton PlatoonToggleF 110 0 20 16
{
.set_style BUTTON_TOGGLE
.set_value 5
}
VButton PlatoonToggleG 132 0 20 16
{
.set_style BUTTON_TOGGLE
.set_value 6
}
VButton PlatoonToggleH 154 0 20 16
{
.set_style BUTTON_TOGGLE
.set_value 7
}
}
VContainer ItoP 0 0 180 20
{
.set_attributes -VISIBLE
VButton PlatoonToggleI 0 0 20 16
{
.set_style BUTTON_TOGGLE
.set_value 8
}
VButton PlatoonToggleJ 22 0 20 16
{
.set_style BUTTON_TOGGLE
.set_value 9
}
VButton PlatoonToggleK 44 0 20 16
{
.set_style BUTTON_TOGGLE
.set_value 10
}
VButton PlatoonToggleL 66 0 20 16
{
.set_style BUTTON_TOGGLE
.set_value 11
}
VButton PlatoonToggleM 88 0 20 16
{
.set_style BUTTON_TOGGLE
.set_value 12
}
VButton PlatoonToggleN 110 0 20 16
{
.set_style BUTTON_TOGGLE
.set_value 13
}
VButton PlatoonToggleO 132 0 20 16
{
.set_style BUTTON_TOGGLE
.set_value 14
}
VButton PlatoonToggleP 154 0 20 16
{
.set_style BUTTON_TOGGLE
.set_value 15
}
}
VButton CommanderFace 0 24 40 40
{
}
VButton Tank1 0 70 32 20
{
}
VButton Tank2 36 70 32 20
{
}
VButton Tank3 72 70 32 20
{
}
VButton Tank4 108 70 32 20
{
}
VButton Tank5 144 70 32 20
{
}
}
VContainer CommanderStatsBar 440 170 190 60
{
VStaticText SpecialtyStatText 0 0 90 12
{
}
VStaticText CombatStatText 0 14 90 12
{
}
VStaticText MoveStatText 0 28 90 12
{
}
VStaticText DetectStatText 0 42 90 12
{
}
VComponent SpecialtyRecon 100 0 10 8
{
.set_help_text Recon
.set_attributes -VISIBLE
}
VComponent SpecialtyArmor 100 10 10 8
{
.set_help_text Armor
.set_attributes -VISIBLE
}
VComponent SpecialtyAirCav 100 20 10 8
{
.set_help_text AirCav
.set_attributes -VISIBLE
}
VComponent SpecialtyEngineer 100 30 10 8
{
.set_help_text Engineer
.set_attributes -VISIBLE
}
VComponent SpecialtyNone 100 40 10 8
{
.set_help_text None
.set_attributes -VISIBLE
}
}
VButton TabUp 440 236 40 16
{
}
VButton TabDown 485 236 40 16
{
}
VButton SwitchPlatoons 530 236 60 16
{
}
VContainer ForceStructureControl 10 40 420 320
{
VButton LeftPlatoon 0 0 54 16
{
}
VButton RightPlatoon 58 0 54 16
{
}
VButton LeftUnit 116 0 54 16
{
}
VButton RightUnit 174 0 54 16
{
}
VButton AddUnit 232 0 54 16
{
}
VButton RemoveUnit 290 0 54 16
{
}
VButton ResetUnits 348 0 54 16
{
}
VStaticText PlatoonText 0 20 120 12
{
.set_text Platoon
}
VStaticText UnitText 200 20 120 12
{
}
VStaticText PointsRemText 330 20 80 12
{
}
VTextBtnBox PlatoonTextContainer 0 40 120 60
{
VButton TextBtn1 0 0 120 12
{
}
VButton TextBtn2 0 12 120 12
{
}
VButton TextBtn3 0 24 120 12
{
}
VButton TextBtn4 0 36 120 12
{
}
VButton TextBtn5 0 48 120 12
{
}
}
VTextBtnBox UnitTextContainer 200 40 120 120
{
VButton TextBtn1 0 0 120 12
{
}
VButton TextBtn2 0 12 120 12
{
}
VButton TextBtn3 0 24 120 12
{
}
VButton TextBtn4 0 36 120 12
{
}
VButton TextBtn5 0 48 120 12
{
}
VButton TextBtn6 0 60 120 12
{
}
VButton TextBtn7 0 72 120 12
{
}
VButton TextBtn8 0 84 120 12
{
}
VButton TextBtn9 0 96 120 12
{
}
VButton TextBtn10 0 108 120 12
{
}
}
VStaticText NumUnitText1 330 40 60 12
{
}
VStaticText NumUnitText2 330 52 60 12
{
}
VStaticText NumUnitText3 330 64 60 12
{
}
VStaticText NumUnitText4 330 76 60 12
{
}
VStaticText NumUnitText5 330 88 60 12
{
}
VStaticText NumUnitText6 330 100 60 12
{
}
VStaticText NumUnitText7 330 112 60 12
{
}
VStaticText NumUnitText8 330 124 60 12
{
}
VStaticText NumUnitText9 330 136 60 12
{
}
VStaticText NumUnitText10 330 148 60 12
{
}
}
VButton DefaultunitsBtn 440 260 90 16
{
.set_style BUTTON_TOGGLE
}
VStaticText Defaulttext 540 260 90 12
{
}
VContainer CasBox 440 290 190 40
{
VButton CasUp 0 0 40 16
{
}
VButton CasDown 45 0 40 16
{
}
VStaticText CASamount 90 0 40 12
{
}
VStaticText CAScost 135 0 50 12
{
}
}
VButton PlanningInvalidControl 440 335 190 30
{
.set_attributes -VISIBLE
}
}
JoiningMPGame JoiningMPGame 0 0 640 480
{
.set_attributes -VISIBLE KEY_TARGET
VContainer PasswordDialog 200 150 240 100
{
VTextComponent PassEntry 10 10 220 20
{
.set_style EDITABLE RETURN_FINISHES
}
VButton OkBtn 10 60 80 20
{
}
VButton CancelBtn 150 60 80 20
{
}
}
}
EnterMPBriefing EnterMPBriefing 0 0 640 480
{
.set_attributes -VISIBLE
VStaticText ScreenNameText 0 10 200 12
{
}
VStaticText LoadingText 10 300 200 12
{
}
VComponent StatusBar 10 250 200 10
{
}
}
MPGameInfo MPGameInfo 0 0 640 480
{
.set_attributes -VISIBLE KEY_TARGET
VButton GameInfoBtn 440 10 60 16
{
.set_style BUTTON_TOGGLE
}
VButton ForceCreationBtn 505 10 60 16
{
.set_style BUTTON_TOGGLE
}
VButton ForcePlacementBtn 570 10 60 16
{
.set_style BUTTON_TOGGLE
}
VButton ReadyBtn 540 456 90 16
{
.set_style BUTTON_TOGGLE
}
VButton QuitBtn 440 456 90 16
{
.set_text Quit
.set_text2 Leave
}
VStaticText TimeLeftTimeText 540 30 80 12
{
}
MPChatComponent Chat 10 370 420 100
{
VButton PlayerBtn1 0 0 80 16
{
}
VButton PlayerBtn2 0 20 80 16
{
}
VButton PlayerBtn3 0 40 80 16
{
}
VButton PlayerBtn4 0 60 80 16
{
}
VTextComponent MPChatDisplay 90 0 330 70
{
}
VTextComponent MPChatEntry 90 76 330 20
{
.set_style EDITABLE RETURN_FINISHES
}
}
VButton Objective1Btn 440 40 80 16
{
.set_style BUTTON_TOGGLE
}
VButton Objective2Btn 440 60 80 16
{
.set_style BUTTON_TOGGLE
}
VButton Objective3Btn 440 80 80 16
{
.set_style BUTTON_TOGGLE
}
VTextBtnBox ObjectiveText 440 110 190 48
{
VButton TextBtn1 0 0 190 12
{
}
VButton TextBtn2 0 12 190 12
{
}
VButton TextBtn3 0 24 190 12
{
}
VButton TextBtn4 0 36 190 12
{
}
}
VStaticText MapText 440 170 190 12
{
}
VStaticText GameTimeLimitText 440 190 80 12
{
}
}
MPForcePlacement MPForcePlacement 0 0 640 480
{
.set_attributes -VISIBLE KEY_TARGET
VButton GameInfoBtn 440 10 60 16
{
.set_style BUTTON_TOGGLE
}
VButton ForceCreationBtn 505 10 60 16
{
.set_style BUTTON_TOGGLE
}
VButton ForcePlacementBtn 570 10 60 16
{
.set_style BUTTON_TOGGLE
}
VButton ReadyBtn 540 456 90 16
{
.set_style BUTTON_TOGGLE
}
VButton QuitBtn 440 456 90 16
{
.set_text Quit
.set_text2 Leave
}
VStaticText TimeLeftTimeText 540 30 80 12
{
}
MPChatComponent Chat 10 370 420 100
{
VButton PlayerBtn1 0 0 80 16
{
}
VButton PlayerBtn2 0 20 80 16
{
}
VButton PlayerBtn3 0 40 80 16
{
}
VButton PlayerBtn4 0 60 80 16
{
}
VTextComponent MPChatDisplay 90 0 330 70
{
}
VTextComponent MPChatEntry 90 76 330 20
{
.set_style EDITABLE RETURN_FINISHES
}
}
VContainer PlatoonBar 440 40 190 120
{
VContainer AtoH 0 0 180 20
{
VButton PlatoonToggleA 0 0 20 16
{
.set_style BUTTON_TOGGLE
.set_value 0
}
VButton PlatoonToggleB 22 0 20 16
{
.set_style BUTTON_TOGGLE
.set_value 1
}
VButton PlatoonToggleC 44 0 20 16
{
.set_style BUTTON_TOGGLE
.set_value 2
}
VButton PlatoonToggleD 66 0 20 16
{
.set_style BUTTON_TOGGLE
.set_value 3
}
VButton PlatoonToggleE 88 0 20 16
{
.set_style BUTTON_TOGGLE
.set_value 4
}
VButton PlatoonToggleF 110 0 20 16
{
.set_style BUTTON_TOGGLE
.set_value 5
}
VButton PlatoonToggleG 132 0 20 16
{
.set_style BUTTON_TOGGLE
.set_value 6
}
VButton PlatoonToggleH 154 0 20 16
{
.set_style BUTTON_TOGGLE
.set_value 7
}
}
VContainer ItoP 0 0 180 20
{
.set_attributes -VISIBLE
VButton PlatoonToggleI 0 0 20 16
{
.set_style BUTTON_TOGGLE
.set_value 8
}
VButton PlatoonToggleJ 22 0 20 16
{
.set_style BUTTON_TOGGLE
.set_value 9
}
VButton PlatoonToggleK 44 0 20 16
{
.set_style BUTTON_TOGGLE
.set_value 10
}
VButton PlatoonToggleL 66 0 20 16
{
.set_style BUTTON_TOGGLE
.set_value 11
}
VButton PlatoonToggleM 88 0 20 16
{
.set_style BUTTON_TOGGLE
.set_value 12
}
VButton PlatoonToggleN 110 0 20 16
{
.set_style BUTTON_TOGGLE
.set_value 13
}
VButton PlatoonToggleO 132 0 20 16
{
.set_style BUTTON_TOGGLE
.set_value 14
}
VButton PlatoonToggleP 154 0 20 16
{
.set_style BUTTON_TOGGLE
.set_value 15
}
}
VButton CommanderFace 0 24 40 40
{
}
VButton Tank1 0 70 32 20
{
}
VButton Tank2 36 70 32 20
{
}
VButton Tank3 72 70 32 20
{
}
VButton Tank4 108 70 32 20
{
}
VButton Tank5 144 70 32 20
{
}
}
VButton SwitchPlatoons 440 170 60 16
{
}
}
})";

// An input byte picks the screen by its remainder, so the order here is part of the input format:
// byte 7 gives 7 % 5 = 2, the briefing screen. Reordering or adding entries changes which screen a
// stored input shows. MainMenu and MultiplayerSetup are in the layout text but not in this list,
// so a run does not start on them.
constexpr int kScreens[] = {ScreenManager::kMPSetupForces, ScreenManager::kJoiningMPGame,
                            ScreenManager::kEnterMPBriefing, ScreenManager::kMPGameInfo,
                            ScreenManager::kMPForcePlacement};

// Has no members of its own: the constructor puts what it makes into gGameApp, which owns it. The
// type exists so that one function-local static can run the whole set-up a single time.
struct ScreenWorld {
    // Order matters here: the rules, the object manager and the display are in gGameApp before the
    // layout is loaded, and the screen manager comes last. A set-up step that fails its check
    // traps at once, since the message loop would otherwise run against screens that are not
    // there.
    ScreenWorld()
    {
        gGameApp.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
        // Refers to the engine that gGameApp owns, so it holds good only while that unique_ptr is
        // not given another engine.
        RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
        rules.SetGameType(RulesEngine::kMultiplayer, false);
        // Forces are numbered from 1 and players from 0. The two CreateForce calls below match
        // this count.
        rules.SetForceCount(2);
        rules.CreateForce(1, 1, String("One"), false);
        rules.CreateForce(2, 2, String("Two"), false);
        // This machine plays force 1 under network id 0, which makes it Ann; Bob, id 1, stands for
        // the peer.
        rules.mLocalForce = 1;
        rules.mLocalNetworkId = 0;
        rules.AddPlayer(0, String("Ann"));
        rules.AddPlayer(1, String("Bob"));
        // The force comes first and the player's network id second: (2, 1) gives force Two to Bob,
        // as no player has id 2.
        rules.AssignSide(1, 0);
        rules.AssignSide(2, 1);
        gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        // The template's fields are filled in before AddTemplate, because std::move hands the
        // object over and leaves this pointer null.
        auto tank = std::make_unique<Actor>();
        tank->mTemplateName = "Tank";
        tank->mWorldValue2 = 1;
        tank->mWorldValue1 = 100;
        gGameApp.mBattle.mObjectManager->AddTemplate(std::move(tank));
        // A text that is awkward as a format string. If it went to printf with one string
        // argument, %n and %d would ask for arguments that were not passed, and the closing % is
        // an incomplete conversion.
        gGameApp.mNetworkDisconnectTexts[4] = "%s has left %n %d %";
        gGameApp.mDisplay = std::make_unique<Display>(640, 480, 640, 480, true, false);
        gGameApp.mDisplay->ResetUI();
        // Borrowed from the display, which must stay in gGameApp for as long as the pointer is
        // used.
        UIManager* ui = gGameApp.mDisplay->GetUIManager();
        std::istringstream in(kShell);
        // The tests run left to right: a manager must exist before it can load, and the layout
        // must be loaded before the root is asked for. The root has to be a ProcessContainer,
        // which the first line of the layout provides; each input later uses it without testing
        // for null.
        if (ui == nullptr || !ui->LoadScreenDescription(in, "mp_screens") ||
            ProcessContainer::Of(ui->GetRoot()) == nullptr)
            __builtin_trap();
        // Created after the layout, when the display and its component tree are already reachable
        // through gGameApp. Its state is checked here because each input calls SwitchTo without
        // checking again.
        gGameApp.mScreenManager = std::make_unique<ScreenManager>();
        if (!gGameApp.mScreenManager->IsInitialized())
            __builtin_trap();
    }
};

} // namespace

// The order of the reads below is the input format: colour word, time-limit switch, time limit,
// screen, then the messages. A read added in the middle shifts the meaning of all later bytes in
// stored inputs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Constructed on the first call and kept until the process ends. A failure may therefore
    // depend on inputs that ran earlier in the same process.
    static ScreenWorld world;
    fuzzing::Reader in(data, size);
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    // The set-up values that come from the network.
    rules.mColourSets[1] = int32_t(in.Word());
    // Only the lowest bit counts: byte 3 turns the limit on, byte 2 turns it off. The limit's
    // value is read and stored in both cases, so the bytes that follow keep their places.
    rules.mTimeLimitOn = in.Byte() & 1;
    rules.mTimeLimit = in.Float();
    // Comes after the rule values are stored, so the screen being switched to can already see
    // them.
    gGameApp.mScreenManager->SwitchTo(kScreens[in.Byte() % std::size(kScreens)]);
    auto* root = ProcessContainer::Of(gGameApp.mDisplay->GetUIManager()->GetRoot());
    // Stops at the end of the data or after 64 messages, which bounds the time one input can take.
    // The end is tested only between messages, so the last message may begin with too few bytes
    // left for all its parts.
    for (int messages = 0; !in.AtEnd() && messages < 64; ++messages) {
        const int32_t kind = in.Byte() % 6;
        // Gives symbols 90 to 119: byte 17 makes 107 and byte 26 makes 116, so the set-up messages
        // 107-116 fall inside the range, with others on both sides of them.
        const int32_t symbol = 90 + in.Byte() % 30;
        // The target and both arguments are read in separate statements because C++ does not set
        // the order in which call arguments are evaluated; reading them inside the call could
        // assign the bytes differently from one compiler to another.
        const MessageArg target = in.Arg();
        const MessageArg arg1 = in.Arg();
        const MessageArg arg2 = in.Arg();
        // Goes straight to the root container and not through a router, so the kind, target and
        // symbol arrive exactly as they were decoded.
        root->OnGameMessage(kind, target, symbol, arg1, arg2);
        // True for messages 7, 15, 23 and so on, counted from 0. A full run of 64 gets eight
        // ticks, 0.4 seconds in all, and an input with fewer than eight messages gets none.
        if ((messages & 7) == 7)
            root->Tick(0.05f);
    }
    // Nothing is torn down here, since the next input uses the same world.
    return 0;
}
