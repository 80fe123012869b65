// The shell's screen switch and its music.
#include "screens/ScreenManager.h"

#include "app/FrameCallbacks.h"
#include "common/renderer/Renderer.h"
#include "core/DebugLog.h"
#include "core/GameSettings.h"
#include "screens/GameLinks.h"
#include "sound/CdAudioPlayer.h"
#include "sound/TollamerSoundManager.h"
#include "ui/VContainer.h"
#include "ui/VDropDownListBox.h"
#include "battle/RunningBattle.h"

// Shows one shell screen at a time and chooses the music that goes with it. A screen is looked up
// by name under the UI root on each request, so no widget pointer is kept between calls. SwitchTo
// hides the current screen, compares the id being left with the one asked for to decide about
// music and flags, then records and shows the new one. Initialize must have succeeded once before
// GetScreen finds anything. An id is the index into this table, so its order must match the ids.
const char* const ScreenManager::kScreenNames[kScreenCount] = {"MainMenu",
                                                               "Credits",
                                                               "SinglePlayerSetup",
                                                               "MissionBrief",
                                                               "GameOptions",
                                                               "MultiplayerSetup",
                                                               "MultiplayerClient",
                                                               "MPSetupOptions",
                                                               "MPSetupForces",
                                                               "AAR",
                                                               "LoadScreen",
                                                               "JoiningMPGame",
                                                               "MPAAR",
                                                               "ForceConfig",
                                                               "ForcePlacement",
                                                               "EnterBriefing",
                                                               "EnterMPBriefing",
                                                               "MPGameInfo",
                                                               "MPForcePlacement",
                                                               "Credits1",
                                                               "Credits2"};

namespace {

CdAudioPlayer* Cd()
{
    return gGameApp.mSoundManager != nullptr ? gGameApp.mSoundManager->GetCdPlayer() : nullptr;
}

bool MusicOn()
{
    return gGameApp.mSettings != nullptr && gGameApp.mSettings->mMusicOn != 0;
}

// The flag's place for the three briefing screens; -1 for any other id.
int FlagIndex(int id)
{
    switch (id) {
    case ScreenManager::kMissionBrief: return 0;
    case ScreenManager::kForcePlacement: return 1;
    case ScreenManager::kForceConfig: return 2;
    default: return -1;
    }
}

} // namespace

ScreenManager::ScreenManager()
{
    // The result is dropped: without a UI root at this point, GetScreen returns null until a later
    // Initialize succeeds.
    Initialize();
}

bool ScreenManager::Initialize()
{
    // The current screen is forgotten even when the call then fails for want of a root, while
    // mInitialized and the flags keep their values in that case.
    mHasCurrent = false;
    mCurrentId = kMainMenu;
    const UIManager* ui = screens::Manager();
    if (ui == nullptr || ui->GetRoot() == nullptr)
        return false;
    ClearFlags();
    mInitialized = true;
    return true;
}

VComponent* ScreenManager::GetScreen(int id) const
{
    const UIManager* ui = screens::Manager();
    const VContainer* root = ui != nullptr ? ui->GetRoot() : nullptr;
    if (!mInitialized || root == nullptr || id < 0 || id >= kScreenCount)
        return nullptr;
    return root->FindChild(kScreenNames[id]);
}

void ScreenManager::StopCd()
{
    if (CdAudioPlayer* cd = Cd())
        cd->Stop();
}

void ScreenManager::PlayOffset(int offset)
{
    CdAudioPlayer* cd = Cd();
    if (cd == nullptr)
        return;
    cd->ClearPlayList();
    // A player from Cd() implies a sound manager, so mTrackBase is read here without another test.
    cd->PlayTrack(gGameApp.mSoundManager->mTrackBase + offset, 2);
}

void ScreenManager::SwitchTo(int id)
{
    VComponent* screen = GetScreen(id);
    if (screen == nullptr) {
        gDebugLog << "ScreenManager::SwitchTo() no screen " << id << '\n';
        gDebugLog.Flush();
        return;
    }
    if (VComponent* current = GetCurrent()) {
        // A list left open on a screen left by a key or by the game is shut: the screen shows again
        // with its lists closed, as refreshing them leaves an open list open.
        VDropDownListBox::CloseOpenListsOutside(current, nullptr);
        current->Show(false);
    }
    // mCurrentId keeps the id being left until the end of the method, and the cases below depend
    // on that. It must not be updated earlier.
    const int previous = mCurrentId;
    switch (id) {
    case kMainMenu:
        // Music restarts only when one of these four screens is left. From any other screen,
        // whatever is playing goes on.
        if (previous == kForceConfig || previous == kMissionBrief || previous == kForcePlacement || previous == kAAR) {
            StopCd();
            if (MusicOn())
                if (CdAudioPlayer* cd = Cd()) {
                    cd->ClearPlayList();
                    // Track numbers, not offsets.
                    cd->AddToPlayList(2);
                    cd->AddToPlayList(5);
                    cd->PlayTrack(gGameApp.mSoundManager->mTrackBase + 2, 3);
                }
        }
        ClearFlags();
        break;
    case kMissionBrief:
    case kForceConfig:
    case kForcePlacement: StopCd(); break;
    case kAAR:
    case kMPAAR: {
        // Only the single-player id drops the briefing flags; kMPAAR keeps them.
        if (id == kAAR)
            ClearFlags();
        StopCd();
        if (!MusicOn())
            break;
        const Force* force = screens::LocalForce();
        // Without a local force the battle counts as not won and not faction 1, so offset 16
        // plays. Faction 1 with outcome 1 gets offset 19.
        const bool won = force != nullptr && force->mOutcome == 1;
        if (force != nullptr && force->mFaction == 1)
            PlayOffset(won ? 19 : 18);
        else
            PlayOffset(won ? 17 : 16);
        break;
    }
    case kLoadScreen:
        // A second switch to the loading screen leaves its track running instead of starting it
        // over.
        if (mCurrentId != kLoadScreen) {
            StopCd();
            if (MusicOn())
                PlayOffset(6);
        }
        break;
    case kEnterBriefing:
    case kEnterMPBriefing:
        // The test is against the exact id, so going from one of these two screens to the other
        // does restart the track.
        if (mCurrentId != id) {
            StopCd();
            if (MusicOn())
                PlayOffset(13);
        }
        break;
    default: break;
    }
    mCurrentId = id;
    mHasCurrent = true;
    screen->Show(true);
    screen->RequestRedraw();
    gRenderer.SetFrameEndCallback(ShellFrameEnd);
}

void ScreenManager::ResetLoadScreen()
{
    // mCurrentId stays as it was. The next SwitchTo therefore hides nothing first, and it does not
    // restart the loading music if the loading screen was current.
    mHasCurrent = false;
}

void ScreenManager::SetScreenFlag(int id, bool value)
{
    if (const int index = FlagIndex(id); index >= 0)
        mFlags[size_t(index)] = value;
}

bool ScreenManager::GetScreenFlag(int id) const
{
    const int index = FlagIndex(id);
    return index >= 0 && mFlags[size_t(index)];
}
