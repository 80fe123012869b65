// The widget that holds other widgets: children, draw order, Tab navigation, character routing.
#pragma once

#include <vector>

#include "ui/VComponent.h"

class VContainer : public VComponent {
public:
    struct MappedPoint {
        float mX = 0.0f;
        float mY = 0.0f;
    };

    VContainer() = default;
    ~VContainer() override;

    const String& GetClassName() const override;
    // Also sets CLIP_CHILDREN.
    bool Init() override;
    void Update() override;
    // Null gives -1; otherwise the child is appended, adopted and drawn on top; its index.
    int AddChild(VComponent* child) override;
    void Show(bool on) override;
    void Enable(bool on) override;
    using VComponent::InvalidateRect;
    void InvalidateRect(int x, int y, int width, int height) override;
    using VComponent::SetPosition;
    void SetPosition(int x, int y, bool redraw) override;
    using VComponent::MoveBy;
    void MoveBy(int dx, int dy, bool redraw) override;
    void SyncRelativePosition(bool fromParent) override;
    bool ProcessEvent(const ui::Event& event) override;
    bool HandleEvent(const ui::Event& event) override;
    bool OnChar(const ui::Event& event) override;
    // Tab navigation; never consumes the key.
    bool OnKeyDown(const ui::Event& event) override;
    VComponent* HitTest(int x, int y) override;
    void Draw(Surface* target) override;
    void Write(std::ostream& out) const override;
    // Also the children: a count, then each child's class name and fields.
    void Read(Parser& tokens) override;
    int GetKind() const override { return kKindContainer; }
    void RequestRedraw() override;

    // The drag displacement for a child with DRAG_OBEYS_PARENT; here the point itself.
    virtual MappedPoint MapPoint(VComponent* child, int x, int y);
    // Draws the child last; null or a widget that is no child changes nothing.
    virtual void BringToTop(VComponent* child);
    virtual void DrawChildren(Surface* target);
    // Writes the tree in its text form, places made relative to the parents first.
    virtual bool SaveToFile(const char* fileName);
    // Reads a saved tree into this container (its fields, then its children added to its own).
    virtual bool LoadFromFile(const char* fileName);
    // The same over a stream; `name` only labels the log lines.
    bool LoadFromStream(std::istream& stream, const char* name);

    // The last-added child of that exact name; direct children only. A miss during a screen
    // description's post-load step is logged (WidgetManager::NoteUnboundChild).
    // By a plain name: no copy of it is made (the control panel looks its buttons up every frame).
    VComponent* FindChild(const char* name) const;
    VComponent* FindChild(const String& name) const { return FindChild(name.GetText()); }
    // The same, silent on a miss: for a widget the caller does without.
    VComponent* FindOptionalChild(const char* name) const;
    VComponent* FindOptionalChild(const String& name) const { return FindOptionalChild(name.GetText()); }
    int GetChildCount() const { return int(mChildren.size()); }
    // Null past the end: reading never grows the list.
    VComponent* GetChild(int index) const;
    int IndexOfChild(const VComponent* child) const;
    void MoveChildren(int dx, int dy);
    const std::vector<int>& GetDrawOrder() const { return mDrawOrder; }
    int GetTabIndex() const { return mTabIndex; }
    void SetTabIndex(int index) { mTabIndex = index; }
    void SetTabBackwards(bool on) { mTabBackwards = on; }
    void SetTopChild(VComponent* child) { mTopChild = child; }
    bool GetEventsToParentFirst() const { return mEventsToParentFirst; }
    void SetEventsToParentFirst(bool on) { mEventsToParentFirst = on; }

private:
    void ResetDrawOrder();

    std::vector<int> mDrawOrder;
    std::vector<VComponent*> mChildren; // owned
    VComponent* mTopChild = nullptr;
    int mTabIndex = -1;
    bool mTabBackwards = false;
    bool mEventsToParentFirst = false;
    // The draw order is 0..n-1 (no child brought to the top since the last rebuild).
    bool mPlainDrawOrder = true;
    // Set while characters are routed through this container, so that a child that hands them
    // back to its parent first cannot send them round for ever.
    bool mRoutingCharacter = false;
};
