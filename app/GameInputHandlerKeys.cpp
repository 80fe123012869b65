// The game handler's keys, its command ids and the camera.
#include "app/GameInputHandler.h"

#include "app/Display.h"
#include "app/GameApp.h"
#include "core/GameSettings.h"
#include "effects/Observer.h"
#include "objects/ObjectManager.h"
#include "platform/Window.h"
#include "screens/ControlPanel.h"
#include "screens/PlatoonActions.h"
#include "screens/StrategicView.h"
#include "screens/UIManager.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/JournalManager.h"
#include "session/RulesEngine.h"
#include "sound/TollamerSoundManager.h"
#include "units/Unit.h"
#include "world/TerrainEngine.h"

namespace {

// Ties one stroke to one command. Release and shift are part of the stroke, so Tab gives 10 while
// Shift+Tab gives 11.
struct KeyRow {
    uint32_t mCode;
    bool mReleased;
    bool mShift;
    int32_t mCommand;
};

// Print Screen is bound on its release because Windows normally sends no key-down message for it.
constexpr KeyRow kGeneralKeys[] = {
    {VK_PAUSE, false, false, 0},  {VK_ESCAPE, false, false, 1},  {VK_OEM_3, false, false, 3},
    {VK_RETURN, false, false, 4}, {VK_SNAPSHOT, true, false, 2},
};

// Active in both views. Space acts on its release, which comes once per press, so key repeat while
// it is held cannot keep flipping the view.
constexpr KeyRow kLetterKeys[] = {
    {VK_TAB, false, false, 10}, {VK_F10, false, false, 12}, {VK_TAB, false, true, 11}, {'O', false, false, 13},
    {'M', false, false, 14},    {'P', false, false, 15},    {'R', false, false, 16},   {'F', false, false, 17},
    {'C', false, false, 18},    {'B', false, false, 19},    {'N', false, false, 20},   {'H', false, false, 21},
    {'E', false, false, 22},    {'A', false, false, 23},    {'X', false, false, 24},   {VK_BACK, false, false, 25},
    {VK_SPACE, true, false, 7},
};

// A key that drives a motion for as long as it is down: mDown starts the motion and mUp ends it.
struct HeldKey {
    uint32_t mCode;
    int32_t mDown;
    int32_t mUp; // -1 none
};

// Numpad and arrow keys may share a pair: numpad 4 and the left arrow both start the turn with 35
// and end it with 45.
constexpr HeldKey kCameraKeys[] = {
    {VK_NUMPAD8, 33, 43}, {VK_NUMPAD2, 34, 44}, {VK_NUMPAD4, 35, 45}, {VK_LEFT, 35, 45},    {VK_NUMPAD6, 36, 46},
    {VK_RIGHT, 36, 46},   {VK_NUMPAD7, 39, 49}, {VK_UP, 39, 49},      {VK_NUMPAD1, 40, 50}, {VK_DOWN, 40, 50},
    {VK_NUMPAD9, 37, 47}, {VK_NUMPAD3, 38, 48}, {VK_NUMPAD0, 41, 51}, {VK_DECIMAL, 42, 52}, {VK_NUMPAD5, 53, -1},
};

// Left and right start with different commands but share release 32, since one StopRotation ends a
// turn either way.
constexpr HeldKey kStrategicKeys[] = {
    {VK_UP, 26, 28},
    {VK_DOWN, 27, 29},
    {VK_LEFT, 30, 32},
    {VK_RIGHT, 31, 32},
};

// The letter's command id, its button index and whether it sets a mode (else it orders at once).
struct LetterAction {
    int32_t mId;
    int mButton;
    bool mSetsMode;
};

// The button index doubles as the mode or order number: M arrives as id 14, maps to button 4 and
// so enters kModeMove, while H arrives as 21 and gives order 1 at once.
constexpr LetterAction kLetterActions[] = {
    {14, 4, true}, {15, 7, true},  {16, 8, true},  {17, 3, false}, {18, 2, false}, {19, 5, true},
    {20, 6, true}, {21, 1, false}, {22, 9, false}, {23, 10, true}, {24, 11, true}, {25, 12, false},
};

// Silent when the button, the sound manager or the button's sound name is missing. Without
// settings the volume falls back to 100.
void PlayClick(const VComponent* button)
{
    if (button == nullptr || gGameApp.mSoundManager == nullptr || button->GetSound().Length() == 0)
        return;
    const float volume = gGameApp.mSettings != nullptr ? float(gGameApp.mSettings->mUISoundVolume) : 100.0f;
    gGameApp.mSoundManager->PlayAt(button->GetSound().GetText(), volume, false);
}

} // namespace

// Clears the press, drag and heading state and binds the keys. It returns true whatever BindKeys
// reports.
bool GameInputHandler::Init()
{
    mLastReleaseTime = 0.0f;
    mLeftPressTime = 0.0f;
    mRightPressTime = 0.0f;
    mDragging = 0;
    mLeftHeld = 0;
    mRightHeld = 0;
    BindKeys();
    mKeyTurn = 0;
    mKeyTilt = 0;
    mHeadingMode = 0;
    mHeadingDialDrag = 0;
    mInitialized = true;
    return true;
}

bool GameInputHandler::BindKey(int32_t command, const KeyEvent& key)
{
    return Bind(mCameraBindings, command, key, false);
}

// The press and the release are two separate bindings in the strategic map; the release is tried
// only if the press was bound.
bool GameInputHandler::BindHeldKey(int32_t downCommand, int32_t upCommand, uint32_t code)
{
    return Bind(mStrategicBindings, downCommand, MakeStroke(code), false) &&
           Bind(mStrategicBindings, upCommand, MakeStroke(code, true), false);
}

// Fills the general, camera and strategic bindings from the tables above. A failed row ends its
// own table, but the tables after it are still bound, and the result is true only if every binding
// succeeded.
bool GameInputHandler::BindKeys()
{
    auto group = [](auto&& bindings, auto&& bind) {
        for (const auto& row : bindings)
            if (!bind(row))
                return false;
        return true;
    };
    auto general = [this](const KeyRow& row) {
        // The base class is named explicitly because this class's own BindKey hides it and would
        // bind into the camera map instead.
        return InputHandler::BindKey(row.mCommand, MakeStroke(row.mCode, row.mReleased, row.mShift), false);
    };
    auto camera = [this](const HeldKey& row) {
        return BindKey(row.mDown, MakeStroke(row.mCode)) &&
               (row.mUp < 0 || BindKey(row.mUp, MakeStroke(row.mCode, true)));
    };
    bool ok = group(kGeneralKeys, general);
    // The call stands left of && so that an earlier failure cannot short-circuit it and leave this
    // table unbound.
    ok = group(kLetterKeys, general) && ok;
    bool cameraOk = group(kCameraKeys, camera);
    cameraOk = cameraOk && BindKey(57, MakeStroke(VK_CONTROL, false, false, true));
    ok = cameraOk && ok;
    ok = group(kStrategicKeys, [this](const HeldKey& row) { return BindHeldKey(row.mDown, row.mUp, row.mCode); }) && ok;
    mInitialized = true;
    return ok;
}

bool GameInputHandler::OnKey(const KeyEvent& key)
{
    int32_t command = 0;
    // General bindings are searched first and win over the view's own. The same key can therefore
    // mean different things by view: the left arrow is 30 on the strategic map and 35 in the 3-D
    // view.
    const bool found =
        FindBinding(key, command) || Find(gGameApp.mViewMode != 0 ? mStrategicBindings : mCameraBindings, key, command);
    if (!found)
        return false;
    ExecuteCommand(command);
    return true;
}

// Dispatches by id range after recording. The id is recorded before any check below, so a command
// that finds nothing to do is in the journal too.
void GameInputHandler::ExecuteCommand(int32_t id)
{
    // A command the journal replays is already in it.
    if (JournalManager* journal = gGameApp.mJournal.get();
        journal != nullptr && journal->IsRecording() && !JournalManager::IsReplaying())
        journal->RecordCommand(id);
    UIManager* ui = GameUI();
    ControlPanel* panel = gGameApp.mControlPanel;
    RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    switch (id) {
    case 1:
        if (ui == nullptr)
            break;
        // With dialog 0 already showing, the same command closes it instead of raising the message
        // again.
        if (VComponent* root = ui->GetDialog(0); root != nullptr && root->IsVisible()) {
            ui->ShowStandardMessage(false, 0, 0);
            break;
        }
        if (gGameApp.mInputHandler != nullptr)
            gGameApp.mInputHandler->mPendingAction = 3;
        // A multiplayer client, where mIsServer is 0, gets message 4; the server and single player
        // get message 0.
        ui->ShowStandardMessage(true, rules != nullptr && rules->IsMultiplayer() && rules->mIsServer == 0 ? 4 : 0, 2);
        break;
    case 2:
        if (gGameApp.mDisplay != nullptr)
            gGameApp.mDisplay->SaveScreenShot();
        break;
    case 4:
        // The text line stays shut while dialog 0 is visible; having no UI at all counts as no
        // dialog.
        if (panel != nullptr && (ui == nullptr || ui->GetDialog(0) == nullptr || !ui->GetDialog(0)->IsVisible()))
            panel->OpenTextLine(true);
        break;
    case 7: ToggleView(); break;
    case 10:
    case 11: StepSelection(id == 10); break;
    case 12:
    case 13:
        if (ui != nullptr) {
            VComponent* dialog = ui->GetDialog(id == 12 ? UIManager::kActionDialog : UIManager::kObjectivesDialog);
            if (dialog == nullptr)
                break;
            // Both dialogs toggle, but 12 opens only when no other dialog is open, while 13 opens
            // regardless. Closing has no such condition.
            if (dialog->IsVisible())
                dialog->Show(false);
            else if (id == 13 || !ui->IsDialogOpen())
                dialog->Show(true);
        }
        break;
    // Ids outside these ranges, such as 54 to 56, do nothing here.
    default:
        if (id >= 14 && id <= 25)
            RunActionLetter(id);
        else if (id >= 26 && id <= 32)
            StrategicCommand(id);
        else if ((id >= 33 && id <= 53) || id == 57)
            CameraCommand(id);
        break;
    }
}

// Makes a letter act as its panel button would. The button's state is the gate: if it is missing
// or disabled, nothing is ordered, no click sounds and the result is false.
bool GameInputHandler::RunActionLetter(int32_t id)
{
    const ControlPanel* panel = gGameApp.mControlPanel;
    const PlatoonActions* actions = panel != nullptr ? panel->GetPlatoonActions() : nullptr;
    for (const LetterAction& action : kLetterActions) {
        if (action.mId != id)
            continue;
        VComponent* button = actions != nullptr ? actions->GetButton(action.mButton) : nullptr;
        if (button == nullptr || button->GetState() == PlatoonActions::kStateDisabled)
            return false;
        if (action.mSetsMode) {
            SetCommandMode(action.mButton, true);
            if (gGameApp.mControlPanel != nullptr)
                gGameApp.mControlPanel->UpdateActionButtons();
        } else {
            IssueOrder(action.mButton);
            if (gGameApp.mControlPanel != nullptr)
                gGameApp.mControlPanel->Refresh();
        }
        PlayClick(button);
        return true;
    }
    return false;
}

// Key-driven motion is stopped before the view changes, because a key's release is looked up in
// the bindings of the view then showing. Hold the left arrow on the map (30), press and release
// Space, then let go of the arrow: the release now gives 45, which stops the camera's turn and not
// the map's.
void GameInputHandler::ToggleView()
{
    if (gGameApp.mControlPanel != nullptr)
        PlayClick(gGameApp.mControlPanel->GetStratButton());
    if (gGameApp.mViewMode != 0) {
        if (StrategicView* map = gGameApp.mStrategicView.get()) {
            map->StopTilt();
            map->StopRotation();
        }
        gGameApp.SetViewMode(0);
        return;
    }
    if (Observer* camera = gGameApp.mBattle.mObserver)
        camera->StopTurn();
    gGameApp.SetViewMode(1);
}

// Selects, follows, refreshes the panel, then leaves the command mode, so a mode chosen for the
// previous platoon does not carry over. Without a force or a platoon to step to, it does nothing
// and plays no click.
void GameInputHandler::StepSelection(bool next)
{
    Force* force = LocalForceOf(gGameApp.mBattle);
    if (force == nullptr)
        return;
    Unit* platoon = next ? force->SelectNextUnit() : force->SelectPreviousUnit();
    if (platoon == nullptr)
        return;
    // Only a platoon owned by the local force is selected by message; the camera follows it in
    // either case.
    if (platoon->GetOwner() == force->GetIndex())
        SelectByMessage(*platoon);
    FollowPlatoon(*platoon);
    if (gGameApp.mControlPanel != nullptr)
        gGameApp.mControlPanel->Refresh();
    SetCommandMode(kModeNone, true);
    if (gGameApp.mControlPanel != nullptr)
        PlayClick(gGameApp.mControlPanel->GetNextButton());
}

// The rates are signed: 26 and 30 run negative, 27 and 31 positive. mKeyTilt and mKeyTurn stay 1
// from the press until the release command.
void GameInputHandler::StrategicCommand(int32_t id)
{
    StrategicView* map = gGameApp.mStrategicView.get();
    if (map == nullptr)
        return;
    switch (id) {
    case 26:
    case 27:
        mKeyTilt = 1;
        map->SetTiltRate(id == 26 ? -1.0f : 1.0f);
        break;
    case 28:
    case 29:
        mKeyTilt = 0;
        map->StopTilt();
        break;
    case 30:
    case 31:
        mKeyTurn = 1;
        map->SetRotationRate(id == 30 ? -2.5f : 2.5f);
        break;
    // Of the ids ExecuteCommand sends here, only 32 is left for this branch.
    default:
        mKeyTurn = 0;
        map->StopRotation();
        break;
    }
}

// While the camera follows a platoon, forward, backward, up and down are ignored, but sideways,
// turn and pitch commands still reach it.
void GameInputHandler::CameraCommand(int32_t id)
{
    Observer* camera = gGameApp.mBattle.mObserver;
    if (camera == nullptr)
        return;
    const bool following = camera->mFollowing != 0;
    switch (id) {
    case 33:
        if (!following)
            camera->MoveForward();
        break;
    case 34:
        if (!following)
            camera->MoveBackward();
        break;
    case 43:
    case 44:
        if (!following)
            camera->StopForward();
        break;
    case 41: camera->MoveLeft(); break;
    case 42: camera->MoveRight(); break;
    case 51:
    case 52: camera->StopSideways(); break;
    case 37:
        if (!following)
            camera->MoveUp();
        break;
    case 38:
        if (!following)
            camera->MoveDown();
        break;
    case 47:
    // Not tied to following: if numpad 9 is held when following begins, its release must still end
    // the climb.
    case 48: camera->StopVertical(); break;
    case 35:
    case 36:
        mKeyTurn = 1;
        id == 35 ? camera->TurnLeft() : camera->TurnRight();
        break;
    case 45:
    case 46:
        mKeyTurn = 0;
        camera->StopTurn();
        break;
    // Following, the pitch keys swap: the camera looks down at the platoon.
    case 39:
        mKeyTilt = 1;
        following ? camera->IncreasePitch() : camera->DecreasePitch();
        break;
    case 40:
        mKeyTilt = 1;
        following ? camera->DecreasePitch() : camera->IncreasePitch();
        break;
    case 49:
    case 50:
        mKeyTilt = 0;
        camera->StopPitch();
        break;
    case 53:
        // With the option on, a second press releases the camera. Otherwise each press follows the
        // force's player unit, even when already following.
        if (following && gFollowToggleOption) {
            camera->Follow(nullptr);
        } else if (Force* force = LocalForceOf(gGameApp.mBattle);
                   force != nullptr && force->GetPlayerUnit() != nullptr) {
            FollowPlatoon(*force->GetPlayerUnit());
        }
        break;
    case 57:
        camera->SetZoomView(!camera->mZoomed);
        // The terrain takes its frustum from the main camera, so it is updated after the zoom has
        // changed.
        if (gGameApp.mBattle.mTerrain != nullptr)
            gGameApp.mBattle.mTerrain->UpdateFrustum(gGameApp.mMainCamera.get());
        break;
    default: break;
    }
}
