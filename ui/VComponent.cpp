// The base widget: attribute bits, invalidation, moving, slots, mouse input, drawing and properties.
#include "ui/VComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>

#include "common/renderer/BitmapFont.h"
#include "common/renderer/FontManager.h"
#include "common/renderer/Surface.h"
#include "ui/Parser.h"
#include "ui/VContainer.h"
#include "ui/WidgetManager.h"

namespace {

// Absolute places stay far inside the int range however widgets are moved.
constexpr int64_t kMaxPosition = int64_t(1) << 24;

// Takes 64 bits so that callers can add two ints without overflow before the sum is cut to plus or
// minus 16777216.
int ClampPosition(int64_t value)
{
    return int(std::clamp(value, -kMaxPosition, kMaxPosition));
}

// A negative size becomes 0, so a width or height stored through here never turns a rectangle
// inside out.
int ClampSize(int64_t value)
{
    return int(std::clamp<int64_t>(value, 0, Parser::kMaxCoordinate));
}

// Widget colours keep red in the low byte.
void SplitColor(uint32_t color, int& red, int& green, int& blue)
{
    // For example 0x102030 splits into red 48, green 32 and blue 16.
    red = int(color & 0xFF);
    green = int((color >> 8) & 0xFF);
    blue = int((color >> 16) & 0xFF);
}

constexpr int kMinSpacing = -16;
constexpr int kMaxSpacing = 255;

int TruncateToInt(float value)
{
    // NaN passes through std::clamp unchanged and casting it to int is undefined, so anything not
    // finite becomes 0 first. The cast then drops the fraction towards zero: 2.9 gives 2 and -2.9
    // gives -2.
    if (!std::isfinite(value))
        return 0;
    return int(std::clamp(value, -float(kMaxPosition), float(kMaxPosition)));
}

} // namespace

// The index of a word is its bit number, so entry 6 (VISIBLE) stands for 0x40. ParseProperty takes
// the first entry that matches by its end, so reordering the table changes both which bit a word
// sets and which word wins.
const char* const VComponent::kAttributeWords[32] = {
    "ENABLED",      "PRESSED",         "DRAGGED",        "HIGHLIGHTED",       "MINIMIZED",
    "HAS_FOCUS",    "VISIBLE",         "CLIP_VISIBLE",   "SINGLE_BUFFER",     "KEY_TARGET",
    "DROP_TARGET",  "TAB_TARGET",      "DROPPABLE",      "SELECTABLE",        "SELECTED",
    "DRAG_OUTLINE", "DRAGGABLE",       "META_DRAGGABLE", "DRAG_OBEYS_PARENT", "X_RESIZABLE",
    "Y_RESIZABLE",  "MOUSE_RESIZABLE", "AUTO_HIGHLIGHT", "DRAG_ON_TOP",       "CLIP_AGAINST_PARENT",
    "OPAQUE",       "HELP_OPAQUE",     "DIALOG",         "CLIP_CHILDREN",     "SELECTED_ON_TOP",
    "DRAG_MOVE",    "DRAG_RESIZE",
};

VComponent::VComponent() = default;

VComponent::~VComponent()
{
    // The manager may hold this widget in its slots, so it is told before the memory goes. Widgets
    // may also exist without a manager. The surfaces are not deleted here because they belong to
    // the renderer.
    if (gWidgetManager != nullptr)
        gWidgetManager->ForgetWidget(this);
}

const String& VComponent::GetClassName() const
{
    // A function-local static, so the returned reference stays valid after the call.
    static const String kName("VComponent");
    return kName;
}

bool VComponent::Init()
{
    // Adds to the bits already set. HitTest wants all three of these, and DrawClipped wants the
    // first two.
    SetAttributes(kVisible | kClipVisible | kOpaque, true);
    return true;
}

void VComponent::ApplyColorKey()
{
    // Parsing only stores the key colour. Applying it here, once the definition is read, means the
    // face and the colour may be given in either order.
    if (mHasTransparentColor && mSurface != nullptr)
        mSurface->SetColorKey(mTransparentRed, mTransparentGreen, mTransparentBlue, 255);
}

int VComponent::AddChild(VComponent*)
{
    return -1;
}

// The mask may hold several bits; those outside it keep their state. Nothing is repainted, so a
// caller that changes the look has to invalidate too.
void VComponent::SetAttributes(uint32_t mask, bool on)
{
    if (on)
        mAttributes |= mask;
    else
        mAttributes &= ~mask;
}

void VComponent::Show(bool on)
{
    // Comes before the early return so that showing a widget that is already visible still makes
    // it draw again.
    if (on)
        RequestRedraw();
    if (TestAttributes(kVisible) == on)
        return;
    // The old area is still repainted once although the widget no longer shows.
    if (!on)
        mHidePending = true;
    SetAttributes(kVisible, on);
    // When hiding, VISIBLE is already off at this point, and only the pending flag lets
    // ClipInvalidation pass the old area on.
    Invalidate();
}

void VComponent::Enable(bool on)
{
    if (TestAttributes(kEnabled) == on)
        return;
    SetAttributes(kEnabled, on);
    // A hidden widget just records the new state; there is no area on screen to repaint.
    if (TestAttributes(kVisible))
        Invalidate();
}

bool VComponent::ClipInvalidation(int x, int y, int width, int height, RECT& rect)
{
    // Leaving here keeps a pending hide pending: an empty rectangle does not use it up.
    if ((!TestAttributes(kVisible) && !mHidePending) || width < 1 || height < 1)
        return false;
    // One invalidation uses up the pending hide; later ones of a hidden widget stop at the test
    // above.
    mHidePending = false;
    rect = RECT{x, y, ClampPosition(int64_t(x) + width), ClampPosition(int64_t(y) + height)};
    // A dragged widget is left unclipped because MoveBy reports an area that reaches beyond the
    // widget's current rectangle, and cutting it would leave the destination unpainted.
    if (TestAttributes(kClipChildren) && !TestAttributes(kDragged)) {
        rect.left = std::max<LONG>(rect.left, mX);
        rect.top = std::max<LONG>(rect.top, mY);
        rect.right = std::min<LONG>(rect.right, mX + mWidth);
        rect.bottom = std::min<LONG>(rect.bottom, mY + mHeight);
    }
    return rect.right > rect.left && rect.bottom > rect.top;
}

void VComponent::InvalidateRect(int x, int y, int width, int height)
{
    RECT rect;
    // The parent receives only what survived the clipping and can clip it again, so the area
    // shrinks or stays the same on its way up.
    if (ClipInvalidation(x, y, width, height, rect) && mParent != nullptr)
        mParent->InvalidateRect(rect);
    // Done even when nothing went up, since the redraw count belongs to this widget and Draw
    // consults it separately from the dirty area.
    RequestRedraw();
}

void VComponent::InvalidateRect(const RECT& rect)
{
    InvalidateRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

void VComponent::Invalidate()
{
    InvalidateRect(mX, mY, mWidth, mHeight);
}

void VComponent::SetPosition(int x, int y, bool redraw)
{
    // The first call marks the area being left and the one after the move marks the new area. The
    // relative position is untouched; SyncRelativePosition(false) brings it in line.
    if (redraw)
        Invalidate();
    mX = ClampPosition(x);
    mY = ClampPosition(y);
    if (redraw)
        Invalidate();
}

void VComponent::MoveBy(int dx, int dy, bool redraw)
{
    // The stop at the left and top edges belongs to this branch only; a move without redraw may go
    // to negative places.
    if (redraw) {
        // Never dragged off the left or top edge.
        if (dx < 0 && int64_t(mX) + dx < 0)
            dx = std::min(0, -mX);
        if (dy < 0 && int64_t(mY) + dy < 0)
            dy = std::min(0, -mY);
        // One rectangle covers both the old and the new place: a widget at 100, 50 wide, moved by
        // 30 marks 80 pixels from 100. It is worked out from the old position, so it has to come
        // before mX and mY change.
        InvalidateRect(std::min(mX, ClampPosition(int64_t(mX) + dx)), std::min(mY, ClampPosition(int64_t(mY) + dy)),
                       ClampPosition(int64_t(mWidth) + std::abs(int64_t(dx))),
                       ClampPosition(int64_t(mHeight) + std::abs(int64_t(dy))));
    }
    mX = ClampPosition(int64_t(mX) + dx);
    mY = ClampPosition(int64_t(mY) + dy);
    // Has to follow the move, because the overlap is measured from the new place.
    if (TestAttributes(kClipAgainstParent))
        SetAttributes(kClipVisible, OverlapsParent());
}

void VComponent::SyncRelativePosition(bool fromParent)
{
    if (!fromParent) {
        // Places set by this class lie within ClampPosition's range, so their difference fits an
        // int without widening.
        mRelativeX = mParent != nullptr ? mX - mParent->GetX() : mX;
        mRelativeY = mParent != nullptr ? mY - mParent->GetY() : mY;
        return;
    }
    // Uses the parent's current place, so parents must be placed before their children.
    mX = ClampPosition(int64_t(mRelativeX) + (mParent != nullptr ? mParent->GetX() : 0));
    mY = ClampPosition(int64_t(mRelativeY) + (mParent != nullptr ? mParent->GetY() : 0));
    if (TestAttributes(kClipAgainstParent))
        SetAttributes(kClipVisible, OverlapsParent());
}

bool VComponent::ProcessEvent(const ui::Event& event)
{
    switch (event.mType) {
    // Answers true even when the widget has no radio group or there is no manager, in which case
    // nothing is selected.
    case ui::kEventSelectInGroup:
        if (mRadioGroup >= 0 && gWidgetManager != nullptr)
            gWidgetManager->SetSlot(this, mRadioGroup);
        return true;
    case ui::kEventInvalidate: Invalidate(); break;
    case ui::kEventSetAttributes: SetAttributes(uint32_t(event.mA), true); break;
    case ui::kEventClearAttributes: SetAttributes(uint32_t(event.mA), false); break;
    // Changes the stored offset only; the widget moves on screen when SyncRelativePosition(true)
    // next runs.
    case ui::kEventSetRelativeX:
        mRelativeX = std::clamp(event.mA, -Parser::kMaxCoordinate, Parser::kMaxCoordinate);
        break;
    case ui::kEventSetRelativeY:
        mRelativeY = std::clamp(event.mA, -Parser::kMaxCoordinate, Parser::kMaxCoordinate);
        break;
    case ui::kEventSetValue: mValue = event.mA; break;
    default: break;
    }
    return false;
}

void VComponent::Notify(bool on, int slot)
{
    switch (slot) {
    case WidgetManager::kSlotDragged:
        // The comparison keeps a repeated notice from repainting. The bit also switches off
        // clipping in ClipInvalidation and hides the widget from HitTest.
        if (TestAttributes(kDragged) != on) {
            SetAttributes(kDragged, on);
            Invalidate();
        }
        break;
    case WidgetManager::kSlotDropTarget:
        // Widgets that are not DROPPABLE ignore the notice. No repaint is asked for here.
        if (TestAttributes(kDroppable) && TestAttributes(kDropTarget) != on)
            SetAttributes(kDropTarget, on);
        break;
    case WidgetManager::kSlotSelection:
    case WidgetManager::kSlotSelection2: SetSelected(on); break;
    default: break;
    }
}

void VComponent::SetSelected(bool on)
{
    // Guards both directions: without SELECTABLE the widget can be neither selected nor deselected
    // through this method.
    if (!TestAttributes(kSelectable))
        return;
    SetAttributes(kSelected, on);
    // SELECTED alone causes no repaint; only a real change of HIGHLIGHTED does.
    if (TestAttributes(kAutoHighlight) && TestAttributes(kHighlighted) != on) {
        SetAttributes(kHighlighted, on);
        Invalidate();
    }
}

bool VComponent::OnMouseButton(const ui::Event& event)
{
    if (event.mB != 0)
        return false;
    // META_DRAGGABLE allows a drag only while the manager reports the meta key down, so without a
    // manager it has no effect.
    const bool meta = TestAttributes(kMetaDraggable) && gWidgetManager != nullptr && gWidgetManager->IsMetaDown();
    if (!TestAttributes(kDraggable) && !meta) {
        // Pressing a widget that cannot be dragged empties the dragged slot, so no earlier drag
        // carries on.
        if (gWidgetManager != nullptr)
            gWidgetManager->SetSlot(nullptr, WidgetManager::kSlotDragged);
        return false;
    }
    // OnDragMove moves the widget only while this bit is set, so it is set before the manager
    // learns of the drag.
    SetAttributes(kDragMove, true);
    // The last point starts at the press, which makes the first drag step count from there.
    mPressX = mLastX = event.GetX();
    mPressY = mLastY = event.GetY();
    // Where inside the widget the pointer took hold: a press at 112 on a widget at 100 gives 12.
    mGrabX = event.GetX() - mX;
    mGrabY = event.GetY() - mY;
    // DRAGGED is not set directly; it follows when the manager answers with Notify for this slot.
    if (gWidgetManager != nullptr)
        gWidgetManager->SetSlot(this, WidgetManager::kSlotDragged);
    return false;
}

bool VComponent::OnMouseButtonUp(const ui::Event&)
{
    if (mParent == nullptr)
        return false;
    // The parent hears of the click first and its answer is the one returned. The widget is used
    // again afterwards, so the parent's handler must leave it alive.
    const bool result = mParent->HandleEvent(ui::Event(ui::kEventClicked, 0, 0, this));
    // Tests the class name and not the kind, so a container class that answers another name is not
    // selected here. SetSelected still requires SELECTABLE.
    if (GetClassName() == "VContainer")
        SetSelected(true);
    return result;
}

bool VComponent::OnMouseEnter(const ui::Event&)
{
    RequestRedraw();
    return false;
}

bool VComponent::OnMouseLeave(const ui::Event&)
{
    RequestRedraw();
    return false;
}

void VComponent::OnDragMove(const ui::Event& event)
{
    int dx = 0, dy = 0;
    // Normally the step is the pointer's travel since the last event: from 100 to 107 moves by 7.
    // With DRAG_OBEYS_PARENT the parent's MapPoint supplies the step instead, as floats that are
    // cut to whole pixels.
    if (!TestAttributes(kDragObeysParent)) {
        dx = event.GetX() - mLastX;
        dy = event.GetY() - mLastY;
    } else {
        if (mParent == nullptr)
            return;
        const VContainer::MappedPoint mapped = mParent->MapPoint(this, event.GetX(), event.GetY());
        dx = TruncateToInt(mapped.mX);
        dy = TruncateToInt(mapped.mY);
    }
    if (TestAttributes(kDragMove))
        MoveBy(dx, dy, true);
    // Updated whether or not the widget moved, so the next step does not count this travel twice.
    mLastX = event.GetX();
    mLastY = event.GetY();
    // The parent is told after the move, so it sees the new place.
    if (mParent != nullptr)
        mParent->HandleEvent(ui::Event(ui::kEventDragged, 0, 0, this));
}

VComponent* VComponent::HitTest(int x, int y)
{
    // TestAttributes is true only when all bits of the mask are set. A dragged widget is passed
    // over so that a search can find what lies beneath it.
    if (!TestAttributes(kVisible | kClipVisible | kOpaque) || TestAttributes(kDragged))
        return nullptr;
    // The right and bottom edges are outside: a widget at 10 with width 20 is hit from 10 to 29.
    const int64_t dx = int64_t(x) - mX, dy = int64_t(y) - mY;
    return dx >= 0 && dx < mWidth && dy >= 0 && dy < mHeight ? this : nullptr;
}

void VComponent::DrawClipped(Surface* target)
{
    // CLIP_VISIBLE is checked here and not in Draw, so calling Draw directly paints a widget that
    // lies outside its parent.
    if (TestAttributes(kVisible | kClipVisible))
        Draw(target);
}

void VComponent::Draw(Surface* target)
{
    if (!TestAttributes(kVisible))
        return;
    // RequestRedraw sets the count to 2, so a request lasts for two draws. During a full redraw
    // the widget is painted even with the count at 0.
    if (mRedrawCount <= 0 && !FullRedraw())
        return;
    // Later layers cover earlier ones, so this order decides what stays visible.
    DrawWallpaper(target);
    DrawHook(target);
    DrawSurface(target);
    DrawContent(target);
    // Lowered only after painting; a draw that returned early leaves the request standing.
    if (mRedrawCount > 0)
        --mRedrawCount;
}

void VComponent::DrawWallpaper(Surface* target)
{
    if (!TestAttributes(kVisible) || target == nullptr)
        return;
    if (mColor != 0)
        FillColor(target, mX, mY, mX + mWidth, mY + mHeight, mColor);
    if (mWallpaper == nullptr)
        return;
    const int tileWidth = mWallpaper->GetWidth();
    const int tileHeight = mWallpaper->GetHeight();
    // An empty tile would divide by zero in the loops below.
    if (tileWidth <= 0 || tileHeight <= 0)
        return;
    // Only the tiles over what is to be drawn and lands on the target.
    RECT area = GetDirtyPart();
    // The area is in the widget's own coordinates, where the target's left edge is at -mX: a
    // widget at -30 starts drawing at its column 30.
    area.left = std::max<LONG>(area.left, -mX);
    area.top = std::max<LONG>(area.top, -mY);
    area.right = std::min<LONG>(area.right, target->GetWidth() - mX);
    area.bottom = std::min<LONG>(area.bottom, target->GetHeight() - mY);
    if (area.right <= area.left || area.bottom <= area.top)
        return;
    // Starts at the tile boundary at or before the area, which keeps the pattern fixed to the
    // widget whatever part is repainted. With tiles 64 high and an area from 100, the first row
    // starts at 64 and is cut to 100 to 128.
    for (int ty = area.top / tileHeight * tileHeight; ty < area.bottom; ty += tileHeight) {
        for (int tx = area.left / tileWidth * tileWidth; tx < area.right; tx += tileWidth) {
            const RECT tile{std::max<LONG>(tx, area.left), std::max<LONG>(ty, area.top),
                            std::min<LONG>(tx + tileWidth, area.right), std::min<LONG>(ty + tileHeight, area.bottom)};
            if (tile.right <= tile.left || tile.bottom <= tile.top)
                continue;
            // The last rectangle is the same piece in the tile's own coordinates; in the example
            // above it covers rows 36 to 64.
            BlitClipped(mWallpaper, target, mX + tile.left, mY + tile.top,
                        RECT{tile.left - tx, tile.top - ty, tile.right - tx, tile.bottom - ty});
        }
    }
}

void VComponent::DrawSurface(Surface* target)
{
    if (!TestAttributes(kVisible))
        return;
    if (mSurface == nullptr) {
        DrawBackground(target);
        return;
    }
    // The face is drawn unscaled from the widget's top left corner, so one rectangle serves as
    // both source and offset. It is cut to the face's size because the widget may be larger.
    RECT part = GetDirtyPart();
    part.right = std::min<LONG>(part.right, mSurface->GetWidth());
    part.bottom = std::min<LONG>(part.bottom, mSurface->GetHeight());
    if (part.right > part.left && part.bottom > part.top)
        BlitClipped(mSurface, target, mX + part.left, mY + part.top, part);
}

void VComponent::DrawBackground(Surface* target)
{
    if (!mNoBackground && TestAttributes(kVisible) && mColor != 0)
        FillColor(target, mX, mY, mX + mWidth, mY + mHeight, mColor);
}

bool VComponent::ParseProperty(const char* line, int, int)
{
    Parser parser(line);
    const char* first = parser.NextToken();
    // A blank line counts as handled.
    if (first == nullptr)
        return true;
    const String keyword(first);
    if (keyword[0] != '.') {
        // The rest of a widget line: name, relative x and y, width, height.
        mName = keyword;
        // Read into locals because the order in which call arguments are evaluated is not fixed,
        // and the tokens must be taken in file order.
        const int x = parser.ReadCoordinate();
        const int y = parser.ReadCoordinate();
        const int width = ClampSize(parser.ReadInt());
        const int height = ClampSize(parser.ReadInt());
        SetRelativePosition(x, y);
        mWidth = width;
        mHeight = height;
        return true;
    }
    // Keywords match by their end, so the leading dot needs no stripping.
    auto is = [&keyword](const char* word) { return Parser::EndsWith(keyword.GetText(), word); };
    if (is("set_attributes")) {
        // Stored files rely on the words matching by their end, in bit order ("CLIP_VISIBLE"
        // sets VISIBLE); the first word that names no bit ends the line.
        for (const char* token = parser.NextToken(); token != nullptr; token = parser.NextToken()) {
            const bool clear = token[0] == '-';
            const char* word = clear ? token + 1 : token;
            int bit = 0;
            while (bit < 32 && !Parser::EndsWith(word, kAttributeWords[bit]))
                ++bit;
            if (bit == 32)
                break;
            // Takes effect word by word, so later words override earlier ones and those before an
            // unknown word stay applied. "-ENABLED" clears 0x1.
            SetAttributes(uint32_t(1) << bit, !clear);
        }
    } else if (is("set_transparent_color")) {
        int32_t red = parser.ReadInt(), green = parser.ReadInt(), blue = parser.ReadInt();
        ClampToByte(red);
        ClampToByte(green);
        ClampToByte(blue);
        mHasTransparentColor = true;
        mTransparentRed = red, mTransparentGreen = green, mTransparentBlue = blue;
    } else if (is("set_color")) {
        mColor = parser.ReadColor();
    } else if (is("set_no_background")) {
        mNoBackground = true;
    } else if (is("tab_changes_focus")) {
        mTabChangesFocus = true;
    } else if (is("set_surface")) {
        mSurface = parser.ReadSurface();
    } else if (is("set_sound")) {
        const String name = parser.ReadToken();
        // A refused name clears the sound; the previous one is not kept.
        mSound = Parser::IsSafeDataName(name.GetText(), "sound") ? name : String("");
    } else if (is("wallpaper")) {
        mWallpaper = parser.ReadSurface();
    } else if (is("set_opacity")) {
        mOpacity = parser.ReadInt();
    } else if (is("set_value")) {
        mValue = parser.ReadInt();
    } else if (is("set_help_text")) {
        const String key = parser.ReadToken();
        // The token is a key for the manager's text lookup; without a manager the key itself
        // becomes the help text.
        mHelpText = gWidgetManager != nullptr ? gWidgetManager->LookupText(key.GetText()) : key;
    } else if (is("set_selected")) {
        // Works only if the radio group was assigned before this line is parsed; otherwise the
        // line is accepted without effect.
        if (mRadioGroup >= 0 && gWidgetManager != nullptr)
            gWidgetManager->SetSlot(this, mRadioGroup);
    } else {
        return false;
    }
    return true;
}

void VComponent::SetSize(int width, int height)
{
    // Nothing is invalidated, so a caller resizing a widget on screen must ask for the repaint
    // itself.
    mWidth = ClampSize(width);
    mHeight = ClampSize(height);
}

void VComponent::SetRelativePosition(int x, int y)
{
    mRelativeX = std::clamp(x, -Parser::kMaxCoordinate, Parser::kMaxCoordinate);
    mRelativeY = std::clamp(y, -Parser::kMaxCoordinate, Parser::kMaxCoordinate);
}

bool VComponent::Overlaps(int x, int y, int width, int height) const
{
    // Edges that merely touch do not count: for a widget at 10, a rectangle from 0 with width 10
    // gives 10 > 10, which is false.
    return int64_t(x) + width > mX && int64_t(y) + height > mY && x < int64_t(mX) + mWidth && y < int64_t(mY) + mHeight;
}

bool VComponent::OverlapsParent() const
{
    // Without a parent the answer is false, so a CLIP_AGAINST_PARENT widget that has none loses
    // CLIP_VISIBLE when it moves.
    return mParent != nullptr && Overlaps(mParent->GetX(), mParent->GetY(), mParent->GetWidth(), mParent->GetHeight());
}

bool VComponent::IsVisible() const
{
    // Looks at VISIBLE only; a widget clipped away by its parent still counts as visible.
    for (const VComponent* widget = this; widget != nullptr; widget = widget->mParent)
        if (!widget->TestAttributes(kVisible))
            return false;
    return true;
}

RECT VComponent::GetDirtyPart() const
{
    if (FullRedraw() || mParent == nullptr)
        return RECT{0, 0, mWidth, mHeight};
    const RECT& dirty = WidgetManager::DirtyRect();
    // Shifts the dirty area into widget coordinates: a widget at 100, 50 wide, with dirty columns
    // 120 to 400 gives 20 to 50. Without overlap the right edge can lie left of the left one, so
    // callers must test for an empty result before drawing.
    return RECT{std::max<LONG>(dirty.left - mX, 0), std::max<LONG>(dirty.top - mY, 0),
                std::min<LONG>(dirty.right - mX, mWidth), std::min<LONG>(dirty.bottom - mY, mHeight)};
}

bool VComponent::GetClassNameOf(const VComponent* widget, String& name)
{
    if (widget == nullptr) {
        name = "";
        return false;
    }
    name = widget->GetClassName();
    return true;
}

void VComponent::FillColor(Surface* target, int left, int top, int right, int bottom, uint32_t color)
{
    if (target == nullptr)
        return;
    RECT rect{std::max(left, 0), std::max(top, 0), std::min(right, target->GetWidth()),
              std::min(bottom, target->GetHeight())};
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    // The target's pixels are whatever its format says.
    int red = 0, green = 0, blue = 0;
    SplitColor(color, red, green, blue);
    target->Fill(&rect, target->ColorToValue(red, green, blue, 255));
}

uint32_t VComponent::ToFontColor(uint32_t color)
{
    int red = 0, green = 0, blue = 0;
    SplitColor(color, red, green, blue);
    // Swaps the outer channels: pure red, 0x0000FF as a widget colour, becomes 0xFF0000.
    return (uint32_t(red) << 16) | (uint32_t(green) << 8) | uint32_t(blue);
}

uint32_t VComponent::ReadableOn(uint32_t text, uint32_t fill)
{
    // Relative luminance, and the contrast at which a text still reads against what is under it.
    auto luminance = [](uint32_t color) {
        int channels[3] = {0, 0, 0};
        SplitColor(color, channels[0], channels[1], channels[2]);
        double linear[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i) {
            // Undoes the sRGB curve, since the luminance weights apply to linear light.
            const double c = channels[i] / 255.0;
            linear[i] = c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2];
    };
    // The added 0.05 keeps black from dividing by zero and bounds the ratio between 1 and 21.
    auto contrast = [](double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); };
    constexpr double kReadable = 3.0;
    const double under = luminance(fill);
    // White on pure red (0x0000FF) gives 1.05 / 0.2626, about 4, and is kept. Yellow (0x00FFFF) on
    // white gives about 1.07 and is replaced, here by black.
    if (contrast(luminance(text), under) >= kReadable)
        return text;
    return contrast(0.0, under) >= contrast(1.0, under) ? 0x000000 : 0xFFFFFF;
}

BitmapFont* VComponent::FetchFont(Parser& parser, int32_t& index)
{
    const String name = parser.ReadToken();
    FontManager* fonts = gWidgetManager != nullptr ? gWidgetManager->GetFontManager() : nullptr;
    index = fonts != nullptr ? fonts->FindFont(name.GetText()) : -1;
    // Sets the index back to -1 if the manager has no font for it, so the index and the pointer
    // always agree.
    BitmapFont* font = FetchFont(index);
    // The spacing token is taken only when there is a font; otherwise it stays unread in the
    // parser.
    if (font != nullptr)
        if (const char* spacing = parser.NextToken())
            SetFontSpacing(font, Parser::ToInt(spacing));
    return font;
}

void VComponent::SetFontSpacing(BitmapFont* font, int32_t spacing)
{
    if (font != nullptr)
        font->mCharacterSpacing = std::clamp(spacing, kMinSpacing, kMaxSpacing);
}

BitmapFont* VComponent::FetchFont(int32_t& index)
{
    FontManager* fonts = gWidgetManager != nullptr ? gWidgetManager->GetFontManager() : nullptr;
    // The index is checked first, so a negative one never reaches the manager.
    BitmapFont* font = index >= 0 && fonts != nullptr ? fonts->Get(index) : nullptr;
    if (font == nullptr)
        index = -1;
    return font;
}

void VComponent::DropFont(BitmapFont*& font)
{
    if (font == nullptr)
        return;
    // Has to precede the delete, as it works on the font object. Clearing the caller's pointer
    // afterwards makes a second call harmless.
    font->Release();
    delete font;
    font = nullptr;
}

void VComponent::BlitClipped(Surface* source, Surface* target, int x, int y, RECT part)
{
    if (source == nullptr || target == nullptr)
        return;
    // What hangs over the left edge is skipped in the source as well: x at -10 with part.left at 0
    // becomes x 0 and part.left 10.
    if (x < 0) {
        part.left -= x;
        x = 0;
    }
    if (y < 0) {
        part.top -= y;
        y = 0;
    }
    // Must follow the shifts above, because the room left on the target is measured from the
    // corrected x and left edge.
    part.right = std::min<LONG>(part.right, part.left + (target->GetWidth() - x));
    part.bottom = std::min<LONG>(part.bottom, part.top + (target->GetHeight() - y));
    if (part.right <= part.left || part.bottom <= part.top || x >= target->GetWidth() || y >= target->GetHeight())
        return;
    source->BlitFastClip(target, x, y, &part);
}

void VComponent::GiveSlotsToParent(bool onlyHeld)
{
    if (mParent == nullptr || gWidgetManager == nullptr)
        return;
    // Without onlyHeld the parent takes all three slots, even those another widget holds.
    for (const int slot : {WidgetManager::kSlotActive, WidgetManager::kSlotFocus, WidgetManager::kSlotSelection})
        if (!onlyHeld || gWidgetManager->GetSlot(slot) == this)
            gWidgetManager->SetSlot(mParent, slot);
}

bool VComponent::FullRedraw()
{
    return gWidgetManager == nullptr || gWidgetManager->IsFullRedraw();
}

void VComponent::WriteText(std::ostream& out, const String& text)
{
    // Quotes would end the token early; the text form has no escape for them.
    std::string quoted = text.GetText() != nullptr ? text.GetText() : "";
    // The replacement is one-way: a text with double quotes or line breaks reads back with single
    // quotes in their place.
    for (char& c : quoted)
        if (c == '"' || c == '\n' || c == '\r')
            c = '\'';
    out << '"' << quoted << '"';
}

void VComponent::WriteColor(std::ostream& out, uint32_t color)
{
    out << ' ' << (color & 0xFF) << ' ' << ((color >> 8) & 0xFF) << ' ' << ((color >> 16) & 0xFF);
}

void VComponent::Write(std::ostream& out) const
{
    // Each text ends its line, so that no line outgrows what the tokenizer reads back.
    out << GetClassName() << ' ';
    WriteText(out, mName);
    // Read takes these fields in exactly this order, so a change here needs the same change there.
    // Only the relative place is saved; SyncRelativePosition(true) derives the absolute one.
    out << '\n'
        << mRelativeX << ' ' << mRelativeY << ' ' << mWidth << ' ' << mHeight << ' ' << mAttributes << ' '
        << mRadioGroup << ' ' << mOpacity << ' ' << int(mNoBackground) << ' ' << mValue << ' ';
    WriteText(out, mHelpText);
    out << '\n';
    // Each optional item is led by 1 or 0 so that Read knows whether a name follows. The face
    // comes before the wallpaper.
    for (const Surface* image : {mSurface, mWallpaper}) {
        if (image != nullptr) {
            out << "1 ";
            WriteText(out, image->GetFileName().GetFileName());
            out << '\n';
        } else {
            out << "0 ";
        }
    }
    if (mSound.Length() > 0) {
        out << "1 ";
        WriteText(out, mSound);
        out << '\n';
    } else {
        out << "0 ";
    }
    out << int(mHasTransparentColor);
    // The three values are present only after a 1, and Read skips them on the same condition.
    if (mHasTransparentColor)
        out << ' ' << mTransparentRed << ' ' << mTransparentGreen << ' ' << mTransparentBlue;
    out << ' ' << int(mTabChangesFocus) << '\n';
}

void VComponent::Read(Parser& tokens)
{
    // The class name has already been consumed by the caller. If a later token throws, the fields
    // read up to then keep their new values.
    mName = tokens.ReadToken();
    const int x = tokens.ReadCoordinate();
    const int y = tokens.ReadCoordinate();
    SetRelativePosition(x, y);
    const int width = tokens.ReadInt();
    const int height = tokens.ReadInt();
    SetSize(width, height);
    // Replaces all the bits at once, without going through the virtual SetAttributes.
    mAttributes = tokens.ReadUnsigned();
    // Only a radio group's slot: the fixed slots are the manager's own.
    const int32_t group = tokens.ReadInt();
    // A stored number below the first radio group becomes -1, so selecting the widget later cannot
    // take over one of the fixed slots.
    mRadioGroup = group >= WidgetManager::kFirstRadioGroup ? group : -1;
    mOpacity = tokens.ReadInt();
    mNoBackground = tokens.ReadBool();
    mValue = tokens.ReadInt();
    mHelpText = tokens.ReadToken();
    mSurface = tokens.ReadBool() ? tokens.ReadSurface() : nullptr;
    mWallpaper = tokens.ReadBool() ? tokens.ReadSurface() : nullptr;
    mSound = "";
    if (tokens.ReadBool()) {
        // The token is consumed even if the name is then refused, which keeps the following fields
        // in step.
        const String sound = tokens.ReadToken();
        if (Parser::IsSafeDataName(sound.GetText(), "sound"))
            mSound = sound;
    }
    // Only stored here; the key reaches the face when ApplyColorKey runs.
    mHasTransparentColor = tokens.ReadBool();
    if (mHasTransparentColor) {
        int32_t red = tokens.ReadInt(), green = tokens.ReadInt(), blue = tokens.ReadInt();
        ClampToByte(red);
        ClampToByte(green);
        ClampToByte(blue);
        mTransparentRed = red, mTransparentGreen = green, mTransparentBlue = blue;
    }
    mTabChangesFocus = tokens.ReadBool();
}
