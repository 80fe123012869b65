// The briefing-entry screen and the status bar the loading screens share.
#include "screens/EnterBriefing.h"

#include <cmath>

#include "app/Display.h"
#include "app/GameApp.h"
#include "app/InputHandler.h"
#include "core/PathManager.h"
#include "core/DebugLog.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "platform/Window.h"
#include "screens/BriefingScreen.h"
#include "screens/LoadProgress.h"
#include "screens/ScreenManager.h"
#include "screens/UIManager.h"
#include "screens/WidgetCalls.h"
#include "session/Campaign.h"
#include "session/RulesEngine.h"

namespace {

// The bar's place without a status bar widget, as a share of the display's height.
constexpr float kBarShare = 0.6328125f;
// Share of the display's height for the status bar widget: 270 on a height of 480.
constexpr float kStatusBarShare = 0.5625f;
// The bar is drawn this many pixels in from the widget's left and top edges.
constexpr int kBarInset = 6;

} // namespace

const String& EnterBriefing::GetClassName() const
{
    static const String kName("EnterBriefing");
    return kName;
}

void EnterBriefing::ApplyColorKey()
{
    ProcessContainer::ApplyColorKey();
    // Runs after the base step and is virtual, so a derived screen binds its own children at the
    // same moment.
    BindChildren();
}

void EnterBriefing::BindChildren()
{
    mLoadingText = screens::FindNamed(this, "LoadingText");
    mStatusBar = screens::FindNamed(this, "StatusBar");
    mScreenNameText = screens::FindNamed(this, "ScreenNameText");
}

int EnterBriefing::DisplayWidth(const Surface* target)
{
    // The display's size wins over the target's. Show passes no target, so without a display the
    // layout gets a width of 0.
    if (gGameApp.mDisplay != nullptr && gGameApp.mDisplay->GetWidth() > 0)
        return gGameApp.mDisplay->GetWidth();
    return target != nullptr ? target->GetWidth() : 0;
}

int EnterBriefing::DisplayHeight(const Surface* target)
{
    if (gGameApp.mDisplay != nullptr && gGameApp.mDisplay->GetHeight() > 0)
        return gGameApp.mDisplay->GetHeight();
    return target != nullptr ? target->GetHeight() : 0;
}

String EnterBriefing::ScreenName()
{
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    if (rules != nullptr && rules->IsMultiplayer())
        return rules->mMission.GetDisplayName();
    if (const Scenario* scenario = BriefingScreen::CurrentScenario())
        return scenario->mTexts[0];
    return String("");
}

void EnterBriefing::LayOut(int width, int height)
{
    // Each child may be missing from the screen's definition and is then left out. The texts take
    // the full width and keep their height; the loading text goes to int(480 * 0.703125) = 337 on
    // a height of 480.
    if (mLoadingText != nullptr) {
        mLoadingText->SetSize(width, mLoadingText->GetHeight());
        mLoadingText->SetPosition(0, int(float(height) * LoadingTextShare()));
    }
    if (mScreenNameText != nullptr)
        mScreenNameText->SetSize(width, mScreenNameText->GetHeight());
    if (mStatusBar != nullptr)
        mStatusBar->SetPosition((width - mStatusBar->GetWidth()) / 2, int(float(height) * kStatusBarShare));
}

void EnterBriefing::Show(bool on)
{
    if (!on) {
        ProcessContainer::Show(false);
        // The count outlives the screen, so it is cleared here, or the next loading screen would
        // open with a part-filled bar.
        if (gGameApp.mLoadProgress != nullptr)
            gGameApp.mLoadProgress->mStepsDone = 0.0f;
        return;
    }
    // Layout, title and OnShown come before the base call, so the screen is complete by the time
    // it becomes visible.
    LayOut(DisplayWidth(nullptr), DisplayHeight(nullptr));
    screens::ShowText(mScreenNameText, ScreenName());
    OnShown();
    ProcessContainer::Show(true);
}

bool EnterBriefing::HandleEvent(const ui::Event& event)
{
    if (event.mType == ui::kEventClicked)
        return true;
    return ProcessContainer::HandleEvent(event);
}

bool EnterBriefing::OnChar(const ui::Event& event)
{
    // True takes the key without acting on it. Other characters are reported as not handled and do
    // not go on to the base class.
    return event.mA == VK_ESCAPE;
}

bool EnterBriefing::OnKeyDown(const ui::Event& event)
{
    return event.mA == VK_ESCAPE;
}

bool EnterBriefing::IsCurrentScreen() const
{
    const ScreenManager* screens = gGameApp.mScreenManager.get();
    // Without a screen manager no screen is current, so the children then hear no game messages.
    return screens != nullptr && screens->GetCurrent() == this;
}

void EnterBriefing::OnGameMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                                  const MessageArg& arg2)
{
    if (IsCurrentScreen())
        ProcessContainer::OnGameMessage(kind, target, symbol, arg1, arg2);
}

void EnterBriefing::DrawSurface(Surface* target)
{
    if (!TestAttributes(kVisible))
        return;
    // With no background of its own or nothing to draw on, the toolkit's drawing is used and
    // nothing is stretched.
    if (mSurface == nullptr || target == nullptr) {
        ProcessContainer::DrawSurface(target);
        return;
    }
    // The background covers the whole display, whatever its own size.
    RECT source{0, 0, LONG(mSurface->GetWidth()), LONG(mSurface->GetHeight())};
    RECT whole{0, 0, LONG(DisplayWidth(target)), LONG(DisplayHeight(target))};
    mSurface->BlitFromRectToRect(target, &whole, &source, false);
}

void EnterBriefing::Draw(Surface* target)
{
    if (!TestAttributes(kVisible))
        return;
    // The base draws first, so the bar lies on top of the status bar widget.
    ProcessContainer::Draw(target);
    if (gGameApp.mLoadProgress != nullptr)
        DrawStatusBar(target, mStatusBar, *gGameApp.mLoadProgress, DisplayWidth(target), DisplayHeight(target));
}

int EnterBriefing::BarColumns(float done, int32_t total)
{
    // Keeps out a division by 0 and values that are not finite, whose conversion to int would be
    // undefined.
    if (total <= 0 || !std::isfinite(done) || done <= 0.0f)
        return 0;
    // 5 steps of 20 give 105.5, so 105 columns; 25 of 20 would give 527.5 and is held at 422. The
    // limit is tested on the float, before the cast, so a huge count cannot overflow the int.
    const float columns = done / float(total) * float(kBarWidth);
    return columns >= float(kBarWidth) ? kBarWidth : int(columns);
}

void EnterBriefing::DrawStatusBar(Surface* target, const VComponent* statusBar, const LoadProgress& progress,
                                  int displayWidth, int displayHeight)
{
    if (target == nullptr)
        return;
    const int columns = BarColumns(progress.mStepsDone, progress.mTotalSteps);
    if (columns == 0)
        return;
    // Without the widget, a display of 800 by 600 puts the bar at x (800 - 422) / 2 = 189 and y
    // int(379.69) = 379.
    int x = (displayWidth - kBarWidth) / 2;
    int y = int(float(displayHeight) * kBarShare);
    if (statusBar != nullptr) {
        x = statusBar->GetX() + kBarInset;
        y = statusBar->GetY() + kBarInset;
    }
    // Only what lies on the target is filled.
    const int top = y < 0 ? 0 : y;
    // The bottom row is exclusive: at y 590 on a target 600 high, rows 590 to 599 are filled. A
    // bar wholly above or below the target leaves top >= bottom and is dropped.
    const int bottom = y + kBarHeight > target->GetHeight() ? target->GetHeight() : y + kBarHeight;
    if (top >= bottom)
        return;
    for (int i = 0; i < columns; ++i) {
        const int left = x + i;
        // Skips rather than stops, since columns left of the target may be followed by visible
        // ones.
        if (left < 0 || left >= target->GetWidth())
            continue;
        // The shade runs over the full bar width, not the filled part, so a column keeps its
        // colour while the bar grows. Red falls from 139 to 29 and blue from 142 to 39, with green
        // fixed at 203.
        const int red = int(139.0f - 110.0f * float(i) / float(kBarWidth));
        const int blue = int(142.0f - 103.0f * float(i) / float(kBarWidth));
        RECT column{LONG(left), LONG(top), LONG(left + 1), LONG(bottom)};
        target->Fill(&column, RGBToPixel(uint8_t(red), 203, uint8_t(blue)));
    }
}

void EnterBriefing::AdvanceAndDraw()
{
    // Counted before the frame is drawn, so that frame already shows the new step. Without a
    // progress object the frame is still drawn.
    if (gGameApp.mLoadProgress != nullptr)
        gGameApp.mLoadProgress->mStepsDone += 1.0f;
    gRenderer.RenderFrame();
}

bool EnterBriefing::LoadCampaignMission()
{
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    const PathManager* paths = gGameApp.mPathManager.get();
    String path("");
    // With no rules, no path manager or no world file name the path stays empty, which ends in the
    // same failure branch as a refused or unreadable file.
    if (rules != nullptr && paths != nullptr && rules->mWorldFileName.Length() > 0)
        path = paths->GetMissionPath(rules->mWorldFileName);
    // A world file its description does not match would load for the briefing and be refused by the
    // battle's load: it is refused now, before the player is briefed on it.
    uint32_t stamp = 0;
    // The order matters: a path that is not empty proves that rules is not null, and LoadMission
    // runs only once the file has passed the check.
    if (path.Length() > 0 && rules->IsExpectedWorldFile(path, stamp) && gGameApp.LoadMission(path))
        return true;
    gDebugLog << "Cannot load the mission \"" << LogEscaped(rules != nullptr ? rules->mWorldFileName.GetText() : "")
              << "\"; back to the campaign" << '\n';
    gDebugLog.Flush();
    // A half-read world file leaves an object manager that the next load would take as done.
    gGameApp.UnloadMission();
    // Steps counted by the failed load would otherwise show in the next loading bar.
    if (gGameApp.mLoadProgress != nullptr)
        gGameApp.mLoadProgress->mStepsDone = 0.0f;
    return false;
}

// The pending action is cleared before the box comes up because DialogOkPopup::Answer looks at it:
// a leftover kLostConnection would make OK on this notice confirm that action too.
void EnterBriefing::SayMissionNotStarted()
{
    // A notice, not a question: no answer waits on it.
    if (gGameApp.mInputHandler != nullptr)
        gGameApp.mInputHandler->mPendingAction = 0;
    // Without a display or its UI manager the notice is left out; the pending action is cleared
    // all the same.
    if (UIManager* ui = gGameApp.mDisplay != nullptr ? gGameApp.mDisplay->GetUIManager() : nullptr)
        ui->ShowStandardMessage(true, UIManager::kTextMissionNotStarted, UIManager::kModeSingleOk);
}
