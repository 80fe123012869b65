// The loading screen: the loader's steps, the side's background and a quotation.
#include "screens/LoadScreen.h"

#include "app/GameApp.h"
#include "app/InputHandler.h"
#include "common/renderer/Renderer.h"
#include "multiplayer/NetworkNode.h"
#include "screens/BriefingScreen.h"
#include "screens/GameLinks.h"
#include "screens/LoadProgress.h"
#include "screens/ScreenManager.h"
#include "screens/WidgetCalls.h"
#include "session/Arbiter.h"
#include "session/RulesEngine.h"
#include "battle/RunningBattle.h"

namespace {

// Both are shares of the screen's height. At 480 lines the quote starts at 0.76875 x 480 = 369 and
// its author at 0.925 x 480 = 444.
constexpr float kQuoteShare = 0.76875f;
constexpr float kQuoteNameShare = 0.925f;
// The quote's author sits this share of the width right of the quote.
constexpr float kQuoteNameIndent = 28.0f * 0.0015625f;
// The reason of a message box that reports a network message.
constexpr int32_t kNetworkMessageReason = 5;

} // namespace

const String& LoadScreen::GetClassName() const
{
    static const String kName("LoadScreen");
    return kName;
}

void LoadScreen::BindChildren()
{
    // The base class binds its own widgets first. Either lookup here may give null, so LayOut
    // tests both pointers before using them.
    EnterBriefing::BindChildren();
    mQuoteText = screens::FindNamed(this, "QuoteText");
    mQuoteName = screens::FindNamed(this, "QuoteName");
}

void LoadScreen::LayOut(int width, int height)
{
    EnterBriefing::LayOut(width, height);
    if (mQuoteText != nullptr)
        mQuoteText->SetPosition((width - mQuoteText->GetWidth()) / 2, int(float(height) * kQuoteShare));
    // The author's place is worked out from the quote's new x, so the quote has to be moved first.
    // At a width of 640, a quote 400 wide starts at (640 - 400) / 2 = 120 and the author at 120 +
    // 28 = 148.
    if (mQuoteName != nullptr) {
        const int quoteX = mQuoteText != nullptr ? mQuoteText->GetX() : 0;
        mQuoteName->SetPosition(int(float(quoteX) + float(width) * kQuoteNameIndent),
                                int(float(height) * kQuoteNameShare));
    }
}

const char* LoadScreen::BackgroundName()
{
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    // The game type is asked first, so a multiplayer game gets its own picture whatever the side.
    if (rules != nullptr && rules->IsMultiplayer())
        return "LoadMission-Multi.RSB";
    // Before a local force exists, the side comes from the shell's screen manager. Side 1 gives
    // the US picture; another value, or no manager, gives the CH one.
    if (screens::LocalForce() == nullptr) {
        const ScreenManager* manager = gGameApp.mScreenManager.get();
        return manager != nullptr && manager->mFaction == 1 ? "LoadMission-US.RSB" : "LoadMission-CH.RSB";
    }
    return rules->GetLocalFaction() == 1 ? "LoadMission-US.RSB" : "LoadMission-CH.RSB";
}

void LoadScreen::OnShown()
{
    // The background is picked at each showing, since the game type and side can differ from one
    // mission to the next.
    SetSurface(gRenderer.GetSurface(BackgroundName(), 0));
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    // Without rules both texts are set empty, so an earlier quotation does not stay up.
    screens::ShowText(mQuoteText, rules != nullptr ? rules->mQuoteText : String(""));
    screens::ShowText(mQuoteName, rules != nullptr ? rules->mQuoteAttribution : String(""));
}

bool LoadScreen::HandleEvent(const ui::Event& event)
{
    const UIManager* ui = screens::Manager();
    // The test for a null source matters: without it, an event with no source would match a dialog
    // that does not exist.
    if (event.mType == ui::kEventClicked && event.mSource != nullptr && ui != nullptr &&
        event.mSource == ui->GetDialog(0)) {
        if (gGameApp.mInputHandler != nullptr && gGameApp.mInputHandler->mPendingAction == kNetworkMessageReason &&
            gGameApp.mBattle.mNetworkNode != nullptr)
            gGameApp.mBattle.mNetworkNode->Shutdown();
        // The click ends here whether or not the node was shut down.
        return true;
    }
    return ProcessContainer::HandleEvent(event);
}

bool LoadScreen::IsLoadingStep(int32_t symbol)
{
    // The battle's start counts as a step although it is tested apart from the arbiter's list.
    if (symbol == GameSymbol::kStartBattle)
        return true;
    for (int32_t step : Arbiter::kLoadingSteps)
        if (step == symbol)
            return true;
    return false;
}

void LoadScreen::OnGameMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                               const MessageArg& arg2)
{
    // While another screen is current the message stops here and does not reach the children.
    if (!IsCurrentScreen())
        return;
    if (IsLoadingStep(symbol)) {
        // The start message advances the count but leaves the last step's text standing.
        if (symbol != GameSymbol::kStartBattle)
            screens::ShowText(mLoadingText, gGameApp.GetLoadingText(symbol));
        if (gGameApp.mLoadProgress != nullptr)
            gGameApp.mLoadProgress->mStepsDone += 1.0f;
        // The frame is drawn at once, so the new step shows before the loader goes on with its
        // work.
        gRenderer.RenderFrame();
    }
    ProcessContainer::OnGameMessage(kind, target, symbol, arg1, arg2);
}
