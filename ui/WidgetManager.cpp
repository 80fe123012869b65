// The widget manager: slots, window messages to widget events, drawing, the factory and the clipboard.
#include "ui/WidgetManager.h"

#include <cstring>
#include <new>
#include <string>

#include "common/renderer/Surface.h"
#include "platform/Clipboard.h"
#include "ui/Event.h"
#include "ui/VButton.h"
#include "ui/VComponent.h"
#include "ui/VContainer.h"
#include "ui/VDropDownListBox.h"
#include "ui/VSlider.h"
#include "ui/VStaticText.h"
#include "ui/VTextBtnBox.h"
#include "ui/VTextComponent.h"

// The constructor points this at the new manager, so the latest one built wins. The destructor
// clears it only while it still names the manager that is going.
WidgetManager* gWidgetManager = nullptr;

namespace {

// Equals kFirstRadioGroup: the fixed slots take indices 0 to 6, so the first slot appended after
// Init gets index 7.
constexpr int kFixedSlots = 7;
// Same value as VK_RBUTTON. Mouse buttons send no WM_KEYDOWN, so with this meta key the state is
// kept by the right-button messages instead.
constexpr UINT kMetaKeyRightButton = 2;
constexpr const char* kWheelMessageName = "MSWHEEL_ROLLMSG";

// Clips to the target first, because the dirty rectangle may reach past its edges. A strip from -5
// to -3 clips to 0 to -3, comes out inverted and is skipped.
void FillWhite(Surface* target, LONG left, LONG top, LONG right, LONG bottom)
{
    RECT rect{std::max<LONG>(left, 0), std::max<LONG>(top, 0), std::min<LONG>(right, target->GetWidth()),
              std::min<LONG>(bottom, target->GetHeight())};
    if (rect.right > rect.left && rect.bottom > rect.top)
        target->Fill(&rect, target->ColorToValue(255, 255, 255, 255));
}

} // namespace

WidgetManager::WidgetManager()
{
    gWidgetManager = this;
}

WidgetManager::~WidgetManager()
{
    // The widgets forget themselves in the manager while they go.
    delete mRoot;
    mRoot = nullptr;
    // The retired trees go before the slots and the pending list are emptied, since ForgetWidget
    // still walks both while their widgets are destroyed.
    while (!mRetired.empty())
        mRetired.pop_back();
    mSlots.clear();
    mPendingWidgets.clear();
    mCurrentWidget = nullptr;
    if (gWidgetManager == this)
        gWidgetManager = nullptr;
}

bool WidgetManager::Init()
{
    // Grows the table only when it is short, so a second call keeps the slots already in use.
    // SetSlot ignores an index past the table, so nothing can be stored before this has run.
    if (mSlots.size() < size_t(kFixedSlots))
        mSlots.resize(size_t(kFixedSlots), nullptr);
    mWheelMessage = RegisterWindowMessageA(kWheelMessageName);
    return true;
}

// Names match exactly, case included. Null means either an unknown class or no memory, so the
// caller has to check; a widget that is returned belongs to the caller.
VComponent* WidgetManager::CreateWidget(const char* className)
{
    if (className == nullptr)
        return nullptr;
    // The toolkit's classes in their fixed order.
    if (std::strcmp(className, "VButton") == 0)
        return new (std::nothrow) VButton;
    if (std::strcmp(className, "VTextComponent") == 0)
        return new (std::nothrow) VTextComponent;
    if (std::strcmp(className, "VContainer") == 0)
        return new (std::nothrow) VContainer;
    if (std::strcmp(className, "VSlider") == 0)
        return new (std::nothrow) VSlider;
    if (std::strcmp(className, "VComponent") == 0)
        return new (std::nothrow) VComponent;
    if (std::strcmp(className, "VStaticText") == 0)
        return new (std::nothrow) VStaticText;
    if (std::strcmp(className, "VTextBtnBox") == 0)
        return new (std::nothrow) VTextBtnBox;
    if (std::strcmp(className, "VDropDownListBox") == 0)
        return new (std::nothrow) VDropDownListBox;
    return nullptr;
}

void WidgetManager::PlayInterfaceSound(const char*, float) {}

void WidgetManager::OnRootLoaded()
{
    if (mRoot == nullptr)
        return;
    mRoot->SyncRelativePosition(true);
    mRoot->SetAttributes(VComponent::kKeyTarget, true);
}

VComponent* WidgetManager::GetSlot(int index) const
{
    return index >= 0 && index < GetSlotCount() ? mSlots[size_t(index)] : nullptr;
}

// Setting the widget a slot already holds does nothing, so no holder is notified twice. Otherwise
// the old holder hears first, while GetSlot still returns it, and the new one hears once it is
// stored.
void WidgetManager::SetSlot(VComponent* widget, int index)
{
    if (index < 0 || index >= GetSlotCount() || mSlots[size_t(index)] == widget)
        return;
    if (VComponent* previous = mSlots[size_t(index)])
        previous->Notify(false, index);
    // Notify runs widget code, so the index is checked again before the write.
    if (index >= GetSlotCount())
        return;
    mSlots[size_t(index)] = widget;
    if (widget != nullptr)
        widget->Notify(true, index);
}

int WidgetManager::AppendSlot(VComponent* widget)
{
    mSlots.push_back(widget);
    // A new radio group's first holder hears of it like any later one.
    if (widget != nullptr)
        widget->Notify(true, GetSlotCount() - 1);
    return GetSlotCount() - 1;
}

// Compares addresses and never looks inside the widget, so a widget can call it from its own
// destructor. Slots are set to null rather than erased, because the other widgets' slot indices
// must not shift.
void WidgetManager::ForgetWidget(const VComponent* widget)
{
    if (widget == nullptr)
        return;
    for (VComponent*& slot : mSlots)
        if (slot == widget)
            slot = nullptr;
    for (auto it = mPendingWidgets.begin(); it != mPendingWidgets.end();)
        it = *it == widget ? mPendingWidgets.erase(it) : it + 1;
    if (mCurrentWidget == widget)
        mCurrentWidget = nullptr;
    if (mRoot == widget)
        mRoot = nullptr;
}

void WidgetManager::InstallRoot(VContainer* root)
{
    // Without this test, installing the current root again would also put it among the retired
    // trees, and it would be owned twice.
    if (root == mRoot)
        return;
    // Slots held in the old tree are cleared; what the new screen's own file selected stays.
    for (int i = 0; i < GetSlotCount(); ++i) {
        // Climbs from the slot's widget through its parents. Reaching the new root keeps the slot;
        // running out of parents means the widget lies outside it. With a null root every climb
        // runs out, so all slots are cleared.
        const VComponent* holder = GetSlot(i);
        while (holder != nullptr && holder != root)
            holder = holder->GetParent();
        // Goes through SetSlot so that the old holder is notified; its tree has not been retired
        // yet at this point.
        if (holder == nullptr || root == nullptr)
            SetSlot(nullptr, i);
    }
    if (mRoot != nullptr)
        mRetired.emplace_back(mRoot);
    mRoot = root;
}

void WidgetManager::ClearRoot()
{
    InstallRoot(nullptr);
}

// Returns the widget's own answer. The hit was found before the lists close, so a press on
// something under an open list's area still goes to whatever HitTest saw then.
bool WidgetManager::DeliverButton(VComponent* hit, bool down, int32_t point, int32_t button)
{
    // A press anywhere but in an open list closes it, whichever widget takes the press (a text
    // field, a picture, a caption) or none: the screen behind hears of no press on those.
    if (down && mRoot != nullptr)
        VDropDownListBox::CloseOpenListsOutside(mRoot, hit);
    if (hit == nullptr)
        return false;
    // Mouse buttons travel under the key event types; the extra value tells them apart, 0 for left
    // and 1 for right.
    const ui::Event event(down ? ui::kEventKeyDown : ui::kEventKeyUp, point, button);
    const bool result = down ? hit->OnMouseButton(event) : hit->OnMouseButtonUp(event);
    hit->RequestRedraw();
    return result;
}

bool WidgetManager::HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Remembered so that the mouse-move steps can notice a handler that installed another screen.
    // The old tree is only retired then, not deleted.
    VContainer* root = mRoot;
    if (root == nullptr)
        return false;
    // The same lParam is a packed point for mouse messages and the key data for keyboard ones;
    // both fit in the low 32 bits.
    const int32_t point = int32_t(uint32_t(uintptr_t(lParam)));
    const int x = ui::PointX(lParam), y = ui::PointY(lParam);
    const int32_t key = int32_t(uint32_t(wParam));
    const int32_t keyData = int32_t(uint32_t(uintptr_t(lParam)));

    // The number is known only at run time, so it cannot be a case label. Zero means registration
    // failed and must not match a real message.
    if (mWheelMessage != 0 && message == mWheelMessage) {
        VComponent* target = GetSlot(kSlotActive);
        // The delta is signed; the division truncates toward zero (-240 gives -2).
        return target != nullptr && target->OnWheel(ui::Event(ui::kEventWheel, int32_t(uint32_t(wParam)) / 120));
    }
    switch (message) {
    case WM_MOUSEMOVE: {
        const ui::Event move(ui::kEventMouseMove, point);
        // A dragged widget hears of each move first, wherever the mouse is.
        if (VComponent* dragged = GetSlot(kSlotDragged))
            dragged->OnDragMove(move);
        if (mRoot != root)
            return false;
        VComponent* hit = root->HitTest(x, y);
        if (hit != nullptr)
            hit->OnMouseMove(move);
        // Read after OnMouseMove, which may have changed the slot. Leave comes before enter, and
        // the slot is updated last, so both handlers still find the old widget in it.
        VComponent* under = GetSlot(kSlotUnderMouse);
        if (hit != under && mRoot == root) {
            if (under != nullptr)
                under->OnMouseLeave(move);
            if (hit != nullptr)
                hit->OnMouseEnter(move);
            // If a handler changed the screen, storing the hit would leave the slot naming a
            // widget of the retired tree.
            if (mRoot == root)
                SetSlot(hit, kSlotUnderMouse);
        }
        return false;
    }
    case WM_LBUTTONDOWN: return DeliverButton(root->HitTest(x, y), true, point, 0);
    case WM_LBUTTONUP: {
        VComponent* hit = root->HitTest(x, y);
        VComponent* dragged = GetSlot(kSlotDragged);
        // With a drag under way the release goes to the dragged widget, not to the one under the
        // mouse.
        if (dragged == nullptr)
            return DeliverButton(hit, false, point, 0);
        if (hit != nullptr) {
            dragged->OnDropped(hit);
            hit->OnDrop(dragged);
        }
        // A drop on nothing still ends the drag.
        const bool result = dragged->OnMouseButtonUp(ui::Event(ui::kEventKeyUp, point, 0));
        // Cleared last, so the drop and release handlers can still find the dragged widget in its
        // slot.
        SetSlot(nullptr, kSlotDragged);
        // A drop on nothing reports the message as not consumed, whatever the dragged widget
        // answered.
        if (hit == nullptr)
            return false;
        hit->RequestRedraw();
        return result;
    }
    case WM_LBUTTONDBLCLK: {
        VComponent* hit = root->HitTest(x, y);
        if (hit == nullptr)
            return false;
        const bool result = hit->OnDoubleClick(ui::Event(ui::kEventKeyUp, point, 0));
        hit->RequestRedraw();
        return result;
    }
    case WM_RBUTTONDOWN:
        if (mMetaKey == int32_t(kMetaKeyRightButton))
            mMetaDown = true;
        return DeliverButton(root->HitTest(x, y), true, point, 1);
    case WM_RBUTTONUP:
        if (mMetaKey == int32_t(kMetaKeyRightButton))
            mMetaDown = false;
        return DeliverButton(root->HitTest(x, y), false, point, 1);
    // Windows sends the SYSKEY forms for Alt and for keys pressed with it; without them mAltDown
    // would miss Alt.
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        // The modifier flags change before the focus is looked up, so they stay right with no
        // focus widget, and the key handler sees the new state.
        if (mMetaKey != 0 && key == mMetaKey)
            mMetaDown = down;
        if (key == VK_SHIFT)
            mShiftDown = down;
        else if (key == VK_CONTROL)
            mControlDown = down;
        else if (key == VK_MENU)
            mAltDown = down;
        VComponent* focus = GetSlot(kSlotFocus);
        if (focus == nullptr)
            return false;
        const ui::Event event(down ? ui::kEventKeyDown : ui::kEventKeyUp, key, keyData);
        return down ? focus->OnKeyDown(event) : focus->OnKeyUp(event);
    }
    case WM_CHAR: {
        VComponent* focus = GetSlot(kSlotFocus);
        return focus != nullptr && focus->OnChar(ui::Event(ui::kEventChar, key, keyData));
    }
    default: return false;
    }
}

void WidgetManager::Draw(Surface* target)
{
    if (mRoot != nullptr && target != nullptr)
        mRoot->Draw(target);
    // Frames the dirty area with strips two pixels wide, on top of the finished tree. For 10, 20,
    // 110, 70 the left strip covers x 10 to 12 and the bottom one y 68 to 70.
    if (!mFullRedraw && target != nullptr) {
        const RECT dirty = DirtyRect();
        if (dirty.right > dirty.left && dirty.bottom > dirty.top) {
            FillWhite(target, dirty.left, dirty.top, dirty.left + 2, dirty.bottom);
            FillWhite(target, dirty.right - 2, dirty.top, dirty.right, dirty.bottom);
            FillWhite(target, dirty.left, dirty.top, dirty.right, dirty.top + 2);
            FillWhite(target, dirty.left, dirty.bottom - 2, dirty.right, dirty.bottom);
        }
    }
    ResetDirtyRect();
}

bool WidgetManager::CopyToClipboard(const char* text)
{
    if (!OpenClipboard(mWindow))
        return false;
    // Makes the window the clipboard's owner, as SetClipboardData needs. The previous contents are
    // lost from here on, even if a later step fails.
    EmptyClipboard();
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    // The clipboard takes only movable memory; the extra byte holds the closing NUL. Null text is
    // copied as an empty string.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, length + 1);
    if (block == nullptr) {
        CloseClipboard();
        return false;
    }
    auto* bytes = static_cast<char*>(GlobalLock(block));
    if (bytes == nullptr) {
        GlobalFree(block);
        CloseClipboard();
        return false;
    }
    if (length > 0)
        std::memcpy(bytes, text, length);
    bytes[length] = '\0';
    GlobalUnlock(block);
    // On success the system owns the block and it must not be freed here; on failure it is still
    // ours.
    if (SetClipboardData(CF_TEXT, block) == nullptr) {
        GlobalFree(block);
        CloseClipboard();
        return false;
    }
    CloseClipboard();
    return true;
}

// The reference is to a member that the next call overwrites, so a caller that needs the text
// longer must copy it.
const String& WidgetManager::PasteFromClipboard()
{
    mClipboardText = "";
    if (!OpenClipboard(mWindow))
        return mClipboardText;
    // The block stays the clipboard's: it is unlocked, never freed, and its text is copied out
    // before the clipboard closes.
    if (HANDLE block = GetClipboardData(CF_TEXT)) {
        // At most the block's size, up to its first NUL: a block without one is still ended.
        const size_t size = GlobalSize(block);
        if (const auto* bytes = static_cast<const char*>(GlobalLock(block))) {
            mClipboardText = std::string(bytes, strnlen(bytes, size)).c_str();
            GlobalUnlock(block);
        }
    }
    CloseClipboard();
    return mClipboardText;
}

String WidgetManager::LookupText(const char* key) const
{
    return mStringTable.Lookup(String(key != nullptr ? key : ""));
}

RECT& WidgetManager::DirtyRect()
{
    // Inverted on purpose, so that the first growth replaces it whole: growing by 10, 20, 110, 70
    // gives min(100000, 10) = 10 on the left and max(-1, 110) = 110 on the right.
    static RECT dirty{100000, 100000, -1, -1};
    return dirty;
}

void WidgetManager::GrowDirtyRect(int left, int top, int right, int bottom)
{
    RECT& dirty = DirtyRect();
    dirty.left = std::min<LONG>(dirty.left, left);
    dirty.top = std::min<LONG>(dirty.top, top);
    dirty.right = std::max<LONG>(dirty.right, right);
    dirty.bottom = std::max<LONG>(dirty.bottom, bottom);
}

void WidgetManager::ResetDirtyRect()
{
    DirtyRect() = RECT{100000, 100000, -1, -1};
}
