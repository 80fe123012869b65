// The base of every widget: visibility and the parent chain.
#pragma once

#include <cstdint>

#include "core/String.h"

class MessageArg;

class VComponent {
public:
    VComponent() = default;
    virtual ~VComponent() = default;

    // True when the widget and all its parents are visible.
    bool IsVisible() const { return mVisible && (mParent == nullptr || mParent->IsVisible()); }
    virtual void SetVisible(bool visible) { mVisible = visible; }
    void Show(bool on) { SetVisible(on); }
    // A button's state (3 disabled) and the sound its click plays.
    int32_t GetState() const { return mState; }
    void SetState(int32_t state) { mState = state; }
    const String& GetSound() const { return mSound; }
    void SetSound(const char* name) { mSound = name; }
    virtual void Update(float) {}
    // A delivered game message that the router lets the interface see; counted until the
    // screens handle them.
    virtual void OnGameMessage(int32_t, const MessageArg&, int32_t symbol, const MessageArg&, const MessageArg&)
    {
        ++mGameMessagesSeen;
        mLastGameMessage = symbol;
    }

    VComponent* mParent = nullptr;
    int mGameMessagesSeen = 0;
    int32_t mLastGameMessage = -1;

private:
    bool mVisible = false;
    int32_t mState = 0;
    String mSound;
};
