// The loading screen (id 10) shown while the application loads the battle's interface and effects
// and when a network game enters its last phase: each loading message writes its step's text,
// advances the progress and draws a frame; the side's background and a quotation are shown.
#pragma once

#include "screens/EnterBriefing.h"

class LoadScreen : public EnterBriefing {
public:
    const String& GetClassName() const override;
    // A press of the message box's button stops here; after a network message (reason 5) the
    // network node, when there is one, shuts down.
    bool HandleEvent(const ui::Event& event) override;
    // The loading steps, only while this is the current screen; every message then goes on to the
    // children.
    void OnGameMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                       const MessageArg& arg2) override;

    // The background's bitmap for the game type, local force and the shell's side value.
    static const char* BackgroundName();
    // The symbol is a loading step.
    static bool IsLoadingStep(int32_t symbol);

    VComponent* GetQuoteText() const { return mQuoteText; }
    VComponent* GetQuoteName() const { return mQuoteName; }

protected:
    void BindChildren() override;
    void LayOut(int width, int height) override;
    float LoadingTextShare() const override { return 0.65f; }
    // The background and the quotation.
    void OnShown() override;

private:
    VComponent* mQuoteText = nullptr;
    VComponent* mQuoteName = nullptr;
};
