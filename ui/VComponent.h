// The base of every widget: visibility and the parent chain.
#pragma once

class VComponent {
public:
    VComponent() = default;
    virtual ~VComponent() = default;

    // True when the widget and all its parents are visible.
    bool IsVisible() const { return mVisible && (mParent == nullptr || mParent->IsVisible()); }
    virtual void SetVisible(bool visible) { mVisible = visible; }
    virtual void Update(float) {}

    VComponent* mParent = nullptr;

private:
    bool mVisible = false;
};
