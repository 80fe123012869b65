// The base of every widget: visibility and the parent chain.
#pragma once

#include <cstdint>

class MessageArg;

class VComponent {
public:
    VComponent() = default;
    virtual ~VComponent() = default;

    // True when the widget and all its parents are visible.
    bool IsVisible() const { return mVisible && (mParent == nullptr || mParent->IsVisible()); }
    virtual void SetVisible(bool visible) { mVisible = visible; }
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
};
