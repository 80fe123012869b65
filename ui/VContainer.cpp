// Containers: owned children, draw order, propagation, Tab navigation and character routing.
#include "ui/VContainer.h"

#include <fstream>
#include <memory>
#include <ostream>

#include "core/DebugLog.h"
#include "platform/Files.h"
#include "ui/Parser.h"
#include "ui/WidgetManager.h"

// Keeps a list of owned child widgets, deleted with the container, and passes drawing, moving,
// enabling, events, hit tests and saving on to them. A child is addressed by its index in that
// list, while a second list of indices gives the draw order from bottom to top: drawing walks it
// forwards and hit testing backwards, so what is painted last is asked first. Tab navigation and
// character routing share the manager's focus slot, which OnKeyDown fills and OnChar checks. Read
// rebuilds what Write put out, creating the children through the manager.
VContainer::~VContainer()
{
    for (VComponent* child : mChildren)
        delete child;
    mChildren.clear();
}

const String& VContainer::GetClassName() const
{
    static const String kName("VContainer");
    return kName;
}

bool VContainer::Init()
{
    VComponent::Init();
    SetAttributes(kClipChildren, true);
    return true;
}

void VContainer::Update()
{
    for (int i = GetChildCount() - 1; i >= 0; --i)
        if (VComponent* child = GetChild(i))
            child->Update();
}

// Success hands the child over to this container, whose destructor deletes it; on -1 it stays with
// the caller, as Read relies on.
int VContainer::AddChild(VComponent* child)
{
    if (child == nullptr || child == this)
        return -1;
    // Listing the same child twice would make the destructor delete it twice, so the index it
    // already has is returned.
    if (child->GetParent() == this)
        return IndexOfChild(child);
    mChildren.push_back(child);
    child->SetParent(this);
    // The order is rebuilt as 0..n-1 with the top child last; while nothing was brought to the
    // top, appending the new index is the same and keeps long screens linear to load.
    if (mPlainDrawOrder && mTopChild == nullptr)
        mDrawOrder.push_back(GetChildCount() - 1);
    else
        ResetDrawOrder();
    return GetChildCount() - 1;
}

// Goes back to index order, then raises mTopChild again: with three children and the first as top
// child, 0 1 2 becomes 1 2 0. A child raised by BringToTop alone loses its place here.
void VContainer::ResetDrawOrder()
{
    mDrawOrder.resize(mChildren.size());
    for (size_t i = 0; i < mDrawOrder.size(); ++i)
        mDrawOrder[i] = int(i);
    // Set before BringToTop, which corrects the flag if mTopChild really is a child and returns
    // early, leaving it, if not.
    mPlainDrawOrder = true;
    if (mTopChild != nullptr)
        BringToTop(mTopChild);
}

void VContainer::Show(bool on)
{
    VComponent::Show(on);
    // A key target takes the focus as it is shown, and without a key target in that slot OnChar
    // routes nothing.
    if (on && TestAttributes(kKeyTarget) && gWidgetManager != nullptr)
        gWidgetManager->SetSlot(this, WidgetManager::kSlotFocus);
}

void VContainer::Enable(bool on)
{
    SetAttributes(kEnabled, on);
    for (int i = GetChildCount() - 1; i >= 0; --i)
        if (VComponent* child = GetChild(i))
            child->Enable(on);
    if (TestAttributes(kVisible))
        Invalidate();
}

void VContainer::InvalidateRect(int x, int y, int width, int height)
{
    // What reaches the top of a tree, clipped by every CLIP_CHILDREN container on the way, is
    // what the screen has to repaint.
    RECT rect;
    if (ClipInvalidation(x, y, width, height, rect)) {
        if (mParent != nullptr)
            mParent->InvalidateRect(rect);
        else
            WidgetManager::GrowDirtyRect(rect.left, rect.top, rect.right, rect.bottom);
    }
    // Asked for even when clipping left nothing to pass upwards.
    RequestRedraw();
}

// The children follow the change measured in mX and mY, not the requested one, so they keep their
// offsets whatever the base class makes of the request. Going from 10, 20 to 15, 18 moves them by
// 5, -2. MoveBy works the same way.
void VContainer::SetPosition(int x, int y, bool redraw)
{
    const int oldX = mX, oldY = mY;
    VComponent::SetPosition(x, y, redraw);
    MoveChildren(mX - oldX, mY - oldY);
}

void VContainer::MoveBy(int dx, int dy, bool redraw)
{
    const int oldX = mX, oldY = mY;
    VComponent::MoveBy(dx, dy, redraw);
    MoveChildren(mX - oldX, mY - oldY);
}

// Goes from the parent down, so a child is synced after the container it is placed in.
void VContainer::SyncRelativePosition(bool fromParent)
{
    VComponent::SyncRelativePosition(fromParent);
    for (int i = GetChildCount() - 1; i >= 0; --i)
        if (VComponent* child = GetChild(i))
            child->SyncRelativePosition(fromParent);
}

// A broadcast: the answers are ignored, and no child can stop the event from reaching the next.
bool VContainer::ProcessEvent(const ui::Event& event)
{
    VComponent::ProcessEvent(event);
    for (int i = GetChildCount() - 1; i >= 0; --i)
        if (VComponent* child = GetChild(i))
            child->ProcessEvent(event);
    return true;
}

bool VContainer::HandleEvent(const ui::Event& event)
{
    if (mEventsToParentFirst && mParent != nullptr)
        mParent->HandleEvent(event);
    switch (event.mType) {
    // Tab continues from the clicked child. A source that is not a direct child gives -1, and the
    // next Tab then starts at child 0.
    case ui::kEventClicked: mTabIndex = IndexOfChild(event.mSource); break;
    case ui::kEventHide:
        Show(false);
        SetAttributes(kVisible, false);
        break;
    case ui::kEventShow:
        Show(true);
        SetAttributes(kVisible, true);
        Invalidate();
        break;
    default: break;
    }
    return false;
}

bool VContainer::OnChar(const ui::Event& event)
{
    if (mRoutingCharacter)
        return false;
    // Clears the flag on whichever return is taken below; left set, it would make the container
    // refuse all further characters.
    struct Routing {
        bool& flag;
        explicit Routing(bool& f) : flag(f) { flag = true; }
        ~Routing() { flag = false; }
    } routing(mRoutingCharacter);

    // What the parent takes is not handed to the children as well.
    if (mEventsToParentFirst && mParent != nullptr && mParent->OnChar(event))
        return true;
    VComponent* focus = gWidgetManager != nullptr ? gWidgetManager->GetSlot(WidgetManager::kSlotFocus) : nullptr;
    // Characters are routed to the children only while some key target holds the focus, be it in
    // this container or elsewhere.
    if (focus == nullptr || !focus->TestAttributes(kKeyTarget))
        return false;
    for (int i = GetChildCount() - 1; i >= 0; --i) {
        VComponent* child = GetChild(i);
        if (child == nullptr)
            continue;
        // A text component must be enabled and editable. Of the rest, plain components are passed
        // over, and so is the focused widget itself; the others may route the character further
        // down.
        const bool takes = child->GetClassName() == "VTextComponent"
                               ? child->TestAttributes(kEnabled) && child->IsEditable()
                               : child->GetKind() != kKindComponent && child != focus;
        if (takes && child->OnChar(event))
            return true;
    }
    return false;
}

bool VContainer::OnKeyDown(const ui::Event& event)
{
    if (event.mA != VK_TAB || !mTabChangesFocus)
        return false;
    const int count = GetChildCount();
    // SetTabIndex checks nothing, so an index outside the list counts as no position.
    const int old = mTabIndex >= 0 && mTabIndex < count ? mTabIndex : -1;
    // Stays -1 if no target is found, so the next Tab starts afresh.
    mTabIndex = -1;
    if (count == 0)
        return false;
    int start = 0;
    // One step on, wrapping at the ends: of four children, 3 leads to 0 forwards and 0 leads to 3
    // backwards. With no old position both directions start at 0.
    if (old != -1)
        start = mTabBackwards ? (old == 0 ? count - 1 : old - 1) : (old + 1 == count ? 0 : old + 1);
    auto isTarget = [this](int i) { return GetChild(i) != nullptr && GetChild(i)->TestAttributes(kTabTarget); };
    int found = -1;
    // Searches from the start to the end of the list, then the whole list again. With four
    // children, old position 2 and targets 1 and 2, the first pass tries 3, the second tries 0 and
    // finds 1. A sole target is found again from itself.
    if (!mTabBackwards) {
        for (int i = start; i < count && found < 0; ++i)
            if (isTarget(i))
                found = i;
        for (int i = 0; i < count && found < 0; ++i)
            if (isTarget(i))
                found = i;
    } else {
        for (int i = start; i >= 0 && found < 0; --i)
            if (isTarget(i))
                found = i;
        for (int i = count - 1; i >= 0 && found < 0; --i)
            if (isTarget(i))
                found = i;
    }
    if (found < 0)
        return false;
    mTabIndex = found;
    // The old highlight goes before the new one is set: when both are the same child, the reverse
    // order would leave it unmarked.
    if (old != -1)
        if (VComponent* previous = GetChild(old); previous != nullptr && previous->TestAttributes(kHighlighted)) {
            previous->SetAttributes(kHighlighted, false);
            previous->Invalidate();
        }
    VComponent* next = GetChild(found);
    if (!next->TestAttributes(kHighlighted)) {
        next->SetAttributes(kHighlighted, true);
        next->Invalidate();
    }
    if (gWidgetManager != nullptr)
        gWidgetManager->SetSlot(next, WidgetManager::kSlotFocus);
    return false;
}

VComponent* VContainer::HitTest(int x, int y)
{
    // A dragged container skips its children and answers for itself alone. Otherwise they are
    // asked before its own rectangle, the topmost first.
    if (TestAttributes(kVisible | kClipVisible | kOpaque) && !TestAttributes(kDragged))
        for (auto it = mDrawOrder.rbegin(); it != mDrawOrder.rend(); ++it)
            if (VComponent* child = GetChild(*it))
                if (VComponent* hit = child->HitTest(x, y))
                    return hit;
    return VComponent::HitTest(x, y);
}

void VContainer::Draw(Surface* target)
{
    if (!TestAttributes(kVisible))
        return;
    VComponent::Draw(target);
    DrawChildren(target);
}

void VContainer::DrawChildren(Surface* target)
{
    if (!TestAttributes(kVisible))
        return;
    for (const int index : mDrawOrder)
        if (VComponent* child = GetChild(index))
            child->DrawClipped(target);
}

void VContainer::RequestRedraw()
{
    // Set, not added to, so repeated requests do not pile up.
    mRedrawCount = 2;
    for (VComponent* child : mChildren)
        child->RequestRedraw();
}

VContainer::MappedPoint VContainer::MapPoint(VComponent*, int x, int y)
{
    return MappedPoint{float(x), float(y)};
}

// Puts the others back in index order and the child after them: index 1 of four gives 0 2 3 1. An
// earlier raised child drops back. mChildren is left alone, so indices, Tab order and the saved
// order do not change.
void VContainer::BringToTop(VComponent* child)
{
    const int index = IndexOfChild(child);
    if (index < 0)
        return;
    mDrawOrder.clear();
    for (int i = 0; i < GetChildCount(); ++i)
        if (i != index)
            mDrawOrder.push_back(i);
    mDrawOrder.push_back(index);
    // Raising the last child gives plain index order, so AddChild may go on appending.
    mPlainDrawOrder = index == GetChildCount() - 1;
    child->Invalidate();
}

VComponent* VContainer::FindOptionalChild(const char* name) const
{
    for (auto it = mChildren.rbegin(); it != mChildren.rend(); ++it)
        if ((*it)->GetName() == name)
            return *it;
    return nullptr;
}

VComponent* VContainer::FindChild(const char* name) const
{
    VComponent* child = FindOptionalChild(name);
    if (child == nullptr && gWidgetManager != nullptr)
        gWidgetManager->NoteUnboundChild(this, name != nullptr ? name : "");
    return child;
}

VComponent* VContainer::GetChild(int index) const
{
    return index >= 0 && index < GetChildCount() ? mChildren[size_t(index)] : nullptr;
}

int VContainer::IndexOfChild(const VComponent* child) const
{
    if (child == nullptr)
        return -1;
    for (int i = GetChildCount() - 1; i >= 0; --i)
        if (mChildren[size_t(i)] == child)
            return i;
    return -1;
}

// Redraw is off for the children, as the container's own move has already been given the caller's
// flag.
void VContainer::MoveChildren(int dx, int dy)
{
    for (int i = GetChildCount() - 1; i >= 0; --i)
        if (VComponent* child = GetChild(i))
            child->MoveBy(dx, dy, false);
}

// Children go out in list order, not draw order, so an empty container that reads them back gives
// them the same indices. The layout must stay in step with Read.
void VContainer::Write(std::ostream& out) const
{
    VComponent::Write(out);
    out << GetChildCount() << '\n';
    for (const VComponent* child : mChildren)
        child->Write(out);
}

// An exception leaves the fields and children read so far in place, and skips LeaveLevel;
// LoadFromStream then drops the parser.
void VContainer::Read(Parser& tokens)
{
    VComponent::Read(tokens);
    const int32_t count = tokens.ReadInt();
    if (count < 0)
        throw Parser::ReadException{"a saved container has a negative count"};
    tokens.EnterLevel();
    for (int32_t i = 0; i < count; ++i) {
        const String className = tokens.ReadToken();
        tokens.CountWidget();
        // Holds the child until AddChild accepts it, so an exception from its Init or Read, or a
        // refusal, deletes it.
        std::unique_ptr<VComponent> child(gWidgetManager != nullptr ? gWidgetManager->CreateWidget(className.GetText())
                                                                    : nullptr);
        if (child == nullptr)
            throw Parser::ReadException{"a saved widget's class is unknown"};
        // Comes before Read, so that the saved fields have the last word over the defaults.
        child->Init();
        child->Read(tokens);
        if (AddChild(child.get()) >= 0)
            child.release();
    }
    tokens.LeaveLevel();
}

bool VContainer::SaveToFile(const char* fileName)
{
    // Done before the file is opened, so the relative places are updated even when the save then
    // fails.
    SyncRelativePosition(true);
    std::ofstream stream;
    if (fileName == nullptr || !platform::OpenOutput(stream, fileName, false)) {
        gDebugLog << "VContainer::SaveToFile() could not write " << LogEscapedPath(fileName) << '\n';
        gDebugLog.Flush();
        return false;
    }
    Write(stream);
    return bool(stream);
}

bool VContainer::LoadFromFile(const char* fileName)
{
    std::ifstream stream;
    if (fileName == nullptr || !platform::OpenInput(stream, fileName, false)) {
        gDebugLog << "VContainer::LoadFromFile() could not read " << LogEscapedPath(fileName) << '\n';
        gDebugLog.Flush();
        return false;
    }
    return LoadFromStream(stream, fileName);
}

// The container must already be of the saved class, as the first token is skipped without a check.
// After false it may be partly filled.
bool VContainer::LoadFromStream(std::istream& stream, const char* name)
{
    Parser tokens(stream);
    try {
        tokens.ReadToken(); // the class name, which made this container
        Read(tokens);
    } catch (const Parser::ReadException& error) {
        gDebugLog << "VContainer: " << LogEscapedPath(name) << ": " << error.mWhat << '\n';
        gDebugLog.Flush();
        return false;
    }
    return true;
}
