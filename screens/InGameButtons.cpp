// The buttons of the in-game panels.
#include "screens/InGameButtons.h"

#include <string>

#include "app/Cursor.h"
#include "app/GameApp.h"
#include "app/GameInputHandler.h"
#include "common/renderer/BitmapFont.h"
#include "core/Random.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "objects/PhysicalObject.h"
#include "platform/Time.h"
#include "screens/ControlPanel.h"
#include "screens/GameLinks.h"
#include "screens/PlatoonPanel.h"
#include "session/Arbiter.h"
#include "objects/MessageArg.h"
#include "ui/Parser.h"
#include "ui/VContainer.h"
#include "ui/WidgetManager.h"
#include "units/Unit.h"
#include "battle/RunningBattle.h"

namespace {

// PlatoonSelectorBtn::DrawContent puts this in place of all four label colours during the white
// phase of a flash.
constexpr uint32_t kCaptionWhite = 0xFFFFFF;
// The attention voice waits this long (drawn anew each time) since the last call.
constexpr int kAttentionMin = 4000;
// Upper end of the drawn wait; without a random source SetAttention uses the lower end, 4000 ms.
constexpr int kAttentionMax = 6000;

void SetCursorShape(int shape)
{
    if (Cursor* cursor = GameCursor())
        cursor->SetShape(shape);
}

// Both transfer shapes count, so this stays true when a selector has switched the cursor to the
// allowed shape.
bool IsTransferCursor()
{
    const Cursor* cursor = GameCursor();
    return cursor != nullptr &&
           (cursor->GetShape() == Cursor::kShapeTransfer || cursor->GetShape() == Cursor::kShapeTransferAllowed);
}

// The local force's selected platoon becomes the arbiter's and the control panel shows it.
void SyncSelectedPlatoon()
{
    // With no platoon selected this returns early, and the arbiter and the panel keep the platoon
    // they had.
    Unit* platoon = screens::LocalPlatoon();
    if (platoon == nullptr)
        return;
    if (gGameApp.mBattle.mArbiter != nullptr)
        gGameApp.mBattle.mArbiter->mSelectedPlatoon = platoon;
    if (gGameApp.mControlPanel != nullptr)
        gGameApp.mControlPanel->SetSelectedPlatoon(platoon);
}

// The platoon is addressed by its object id through the arbiter; without an arbiter the message is
// dropped silently.
void SendToPlatoon(const Unit& platoon, int32_t symbol, const MessageArg& arg1, const MessageArg& arg2)
{
    if (gGameApp.mBattle.mArbiter != nullptr)
        gGameApp.mBattle.mArbiter->SendToObjectId(platoon.mId, symbol, arg1, arg2);
}

// True only while a rules engine exists and its local force index is within 0..4. GetPlatoon and
// OnDrop test it before they use the local force.
bool HasLocalForceIndex()
{
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    return rules != nullptr && rules->mLocalForce >= 0 && rules->mLocalForce <= 4;
}

// A "word number" property line: true when the line is empty or the word's (the number kept
// only within lo..hi), false for any other word. A missing number throws as every property
// reader does.
bool ParseIndexProperty(const char* line, const char* word, int32_t lo, int32_t hi, int32_t& value)
{
    Parser parser(line);
    const char* first = parser.NextToken();
    if (first == nullptr)
        return true;
    // The word is matched against the end of the first token. A mismatch leaves the value
    // untouched and reports the line as not handled.
    if (!Parser::EndsWith(first, word))
        return false;
    // The number is read into a local first, so a throw or a bad number cannot disturb the
    // caller's value. With limits 0..15, "set_platoon_index 16" keeps the old index and still
    // counts as handled.
    const int32_t read = parser.ReadInt();
    if (read >= lo && read <= hi)
        value = read;
    return true;
}

} // namespace

// ---- ButtonFlash ----

void ButtonFlash::Start(uint32_t now)
{
    // Both times start equal, so the first toggle is due more than 200 ms from now. The phase in
    // mOn is not reset: a new flash goes on from whichever phase the last one left.
    mFlashing = 1;
    mLastToggle = mStart = now;
}

void ButtonFlash::Stop()
{
    mFlashing = 0;
    // SetAttention also measures its voice wait from mStart, so clearing it here clears the time
    // of the last call as well.
    mLastToggle = mStart = 0;
}

void ButtonFlash::Step(uint32_t now)
{
    if (mFlashing == 0)
        return;
    // The unsigned difference holds across a clock wrap: a start of 0xFFFFFF00 and a now of 0x100
    // give 0x200, or 512 ms. Running out clears only mFlashing; mStart stays for SetAttention's
    // wait.
    if (now - mStart >= kDuration) {
        mFlashing = 0;
        return;
    }
    // Strictly more than the interval: after a start at 1000, a step at 1200 changes nothing and
    // one at 1201 toggles. Each call toggles at most once, however late it comes.
    if (now - mLastToggle > kToggleInterval) {
        mOn = mOn != 0 ? 0 : 1;
        mLastToggle = now;
    }
}

// ---- PlatoonSelectorBtn ----

const String& PlatoonSelectorBtn::GetClassName() const
{
    static const String kName("PlatoonSelectorBtn");
    return kName;
}

bool PlatoonSelectorBtn::ParseProperty(const char* line, int index, int extra)
{
    if (VButton::ParseProperty(line, index, extra))
        return true;
    // The base class gets the line first; only what it refuses is tried as an index, limited to
    // the slots 0..15.
    return ParseIndexProperty(line, "set_platoon_index", 0, kPlatoonSlots - 1, mPlatoonIndex);
}

// Goes from the local force's slot to a unit id and from there to the object manager, so the
// pointer is looked up afresh on each call. Callers must expect null.
Unit* PlatoonSelectorBtn::GetPlatoon() const
{
    const Force* force = screens::LocalForce();
    const ObjectManager* objects = gGameApp.mBattle.mObjectManager.get();
    if (force == nullptr || objects == nullptr || !HasLocalForceIndex())
        return nullptr;
    return objects->FindUnit(force->GetUnitAt(mPlatoonIndex));
}

bool PlatoonSelectorBtn::TakesVehicleFrom(const Unit* target, const Unit* source)
{
    if (target == nullptr || source == nullptr || target == source)
        return false;
    const int live = target->CountLiveVehicles();
    // A platoon with no live vehicles is accepted before its position is looked at, so the range
    // rule does not apply to it.
    if (live == 0)
        return true;
    if (live >= kMostVehicles)
        return false;
    Vector3 here, there;
    target->GetPosition(here);
    source->GetPosition(there);
    const float dx = here.x - there.x, dy = here.y - there.y;
    // Only x and y count, not height, and squares are compared to avoid a root. Offsets of 300 and
    // 400 give 250000, which equals 500 squared and is refused: the range excludes its edge.
    return dx * dx + dy * dy < kTransferRange * kTransferRange;
}

bool PlatoonSelectorBtn::OnMouseButton(const ui::Event& event)
{
    if (event.mB != 0 || !TestAttributes(kEnabled))
        return false;
    if (mParent != nullptr) {
        mParent->BringToTop(this);
        // The parent hears of the press before the meta key is looked at, so a press with the key
        // down still reaches it but gives no click sound and no pressed look.
        mParent->HandleEvent(ui::Event(ui::kEventPressed, 0, 0, this));
    }
    VComponent::OnMouseButton(event);
    if (gWidgetManager != nullptr && gWidgetManager->IsMetaDown())
        return true;
    PlayClickSound();
    ShowPressed();
    Invalidate();
    return true;
}

bool PlatoonSelectorBtn::OnMouseButtonUp(const ui::Event& event)
{
    if (event.mB != 0)
        return false;
    VButton::OnMouseButtonUp(event);
    // Runs after the base class has handled the release, so a platoon selected during that
    // handling is the one passed on.
    SyncSelectedPlatoon();
    return true;
}

bool PlatoonSelectorBtn::OnMouseEnter(const ui::Event& event)
{
    if (!TakesMouse())
        return false;
    // The base class goes first and its result is returned; the cursor change has no part in it.
    const bool changed = VButton::OnMouseEnter(event);
    // Allowed only where the drop would be taken.
    if (IsTransferCursor() && screens::LocalForce() != nullptr &&
        TakesVehicleFrom(GetPlatoon(), screens::LocalPlatoon()))
        SetCursorShape(Cursor::kShapeTransferAllowed);
    return changed;
}

bool PlatoonSelectorBtn::OnMouseLeave(const ui::Event& event)
{
    if (!TakesMouse())
        return false;
    const bool changed = VButton::OnMouseLeave(event);
    // Takes back the allowed shape when the drag moves off this selector. Any other cursor shape
    // is left alone.
    if (IsTransferCursor())
        SetCursorShape(Cursor::kShapeTransfer);
    return changed;
}

void PlatoonSelectorBtn::OnDrop(VComponent* what)
{
    // Only vehicle buttons can be dropped here; the cast gives null for any other component and
    // the drop is ignored.
    const auto* dropped = dynamic_cast<const VehicleBtn*>(what);
    if (dropped == nullptr || !HasLocalForceIndex())
        return;
    Unit* source = screens::LocalPlatoon();
    const GameObject* vehicle = source != nullptr ? source->GetVehicle(dropped->GetFormationIndex()) : nullptr;
    // An empty slot carries nothing to transfer.
    if (vehicle == nullptr)
        return;
    Unit* target = GetPlatoon();
    // The cursor was only a hint from the moment of entering, so the rule is tested again at the
    // drop. It also rejects a null target, which the message below relies on.
    if (!TakesVehicleFrom(target, source))
        return;
    // The message goes to the platoon giving the vehicle up, with the receiving platoon's id first
    // and the vehicle's id second.
    SendToPlatoon(*source, PlatoonSymbol::kTransferVehicle, MessageArg(uint32_t(target->mId)),
                  MessageArg(uint32_t(vehicle->mId)));
    if (gGameApp.mControlPanel != nullptr)
        if (PlatoonPanel* panel = gGameApp.mControlPanel->GetPlatoonPanel())
            panel->RefreshVehicles();
}

void PlatoonSelectorBtn::SetAttention(bool on)
{
    if (!on) {
        mFlash.Stop();
        return;
    }
    const uint32_t now = timeGetTime();
    const int wait = gGameApp.mBattle.mRandom != nullptr
                         ? gGameApp.mBattle.mRandom->RangeInt(kAttentionMin, kAttentionMax)
                         : kAttentionMin;
    // The time since the last start is compared, and Start below runs whether or not the voice
    // played. A call 3000 ms after the last one is therefore silent and begins the wait again.
    if (now - mFlash.mStart > uint32_t(wait)) {
        const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
        const bool ca = rules != nullptr && rules->GetLocalFaction() == 2;
        GameInputHandler::PlayVoice(ca ? "ca_fuf#.wav" : "va_fuf#.wav",
                                    gGameApp.mBattle.mRandom != nullptr ? gGameApp.mBattle.mRandom->RangeInt(1, 5) : 1);
    }
    mFlash.Start(now);
}

void PlatoonSelectorBtn::DrawSurface(Surface* target)
{
    if (!TestAttributes(kVisible))
        return;
    // Drawing drives the flash, so it advances only while the button is visible; a button shown
    // again late ends its flash at the first draw.
    mFlash.Step(timeGetTime());
    VButton::DrawSurface(target);
}

void PlatoonSelectorBtn::DrawContent(Surface* target)
{
    if (mFlash.mFlashing == 0 || mFlash.mOn == 0) {
        VButton::DrawContent(target);
        return;
    }
    // Every state's colour white for this caption only.
    const uint32_t saved[] = {mTextColor, mHighlightColor, mPressedColor, mDisableColor};
    // The base class picks the colour by the button's state, so all four are replaced and then put
    // back; otherwise the caption would stay white after the flash.
    mTextColor = mHighlightColor = mPressedColor = mDisableColor = kCaptionWhite;
    VButton::DrawContent(target);
    mTextColor = saved[0];
    mHighlightColor = saved[1];
    mPressedColor = saved[2];
    mDisableColor = saved[3];
}

// ---- VehicleBtn ----

VehicleBtn::VehicleBtn()
{
    mColor = 0;
    mHighlightColor = mPressedColor = mDisableColor = mBackgroundColor = 0;
}

const String& VehicleBtn::GetClassName() const
{
    static const String kName("VehicleBtn");
    return kName;
}

bool VehicleBtn::ParseProperty(const char* line, int index, int extra)
{
    if (VButton::ParseProperty(line, index, extra))
        return true;
    return ParseIndexProperty(line, "set_formation_index", 0, Unit::kMaxVehicles - 1, mFormationIndex);
}

bool VehicleBtn::OnMouseButton(const ui::Event& event)
{
    // While a dialog is open the press is swallowed: it counts as handled but does nothing.
    if (const UIManager* ui = screens::Manager(); ui != nullptr && ui->IsDialogOpen())
        return true;
    Unit* platoon = screens::LocalPlatoon();
    const auto* vehicle =
        dynamic_cast<const PhysicalObject*>(platoon != nullptr ? platoon->GetVehicle(mFormationIndex) : nullptr);
    // The platoon drops a member on 82: only a wreck (destroyed or no longer active) is given up
    // that way. An empty slot sends nothing.
    if (vehicle != nullptr && (!vehicle->IsActive() || vehicle->mDamageState == PhysicalObject::kDestroyed)) {
        // The removal is sent before the base class handles the press; the arbiter and the panel
        // are then pointed at the same platoon.
        SendToPlatoon(*platoon, PlatoonSymbol::kRemoveVehicle, MessageArg(uint32_t(vehicle->mId)), MessageArg());
        if (gGameApp.mBattle.mArbiter != nullptr)
            gGameApp.mBattle.mArbiter->mSelectedPlatoon = platoon;
        if (gGameApp.mControlPanel != nullptr)
            gGameApp.mControlPanel->SetSelectedPlatoon(platoon);
    }
    VButton::OnMouseButton(event);
    return true;
}

bool VehicleBtn::OnMouseButtonUp(const ui::Event& event)
{
    VButton::OnMouseButtonUp(event);
    // A drag that ended outside the panel left the button undrawn, so the release must bring it
    // back.
    mDrawn = 1;
    SetCursorShape(Cursor::kShapeDefault);
    if (event.mB == 0)
        SyncSelectedPlatoon();
    return true;
}

void VehicleBtn::OnDragMove(const ui::Event& event)
{
    VComponent::OnDragMove(event);
    const VComponent* panel = gGameApp.mControlPanel != nullptr ? gGameApp.mControlPanel->GetPlatoonPanel() : nullptr;
    const int x = event.GetX(), y = event.GetY();
    // The right and bottom edges are outside. The sums are made in 64 bits so that a position plus
    // a size cannot overflow.
    const bool inside = panel != nullptr && x >= panel->GetX() && y >= panel->GetY() &&
                        int64_t(x) < int64_t(panel->GetX()) + panel->GetWidth() &&
                        int64_t(y) < int64_t(panel->GetY()) + panel->GetHeight();
    if (inside) {
        mDrawn = 1;
        SetCursorShape(Cursor::kShapeDefault);
        return;
    }
    // Outside the panel the button is hidden and the cursor stands for the dragged vehicle. The
    // shape is set only when it is not a transfer shape yet, so the allowed shape set by a
    // selector survives further moves.
    mDrawn = 0;
    if (!IsTransferCursor())
        SetCursorShape(Cursor::kShapeTransfer);
}

void VehicleBtn::OnDrop(VComponent* what)
{
    const auto* dropped = dynamic_cast<const VehicleBtn*>(what);
    const Unit* platoon = screens::LocalPlatoon();
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    // Only a platoon owned by the local force may be rearranged. The swap names formation slots,
    // this button's first and the dropped one's second, not vehicle ids.
    if (dropped != nullptr && platoon != nullptr && rules != nullptr && platoon->GetOwner() == rules->mLocalForce) {
        SendToPlatoon(*platoon, PlatoonSymbol::kSwapVehicles, MessageArg(int32_t(mFormationIndex)),
                      MessageArg(int32_t(dropped->GetFormationIndex())));
        if (auto* panel = dynamic_cast<PlatoonPanel*>(mParent))
            panel->ShowPlatoon(platoon);
    }
    SetCursorShape(Cursor::kShapeDefault);
}

void VehicleBtn::OnDropped(VComponent*)
{
    // The dragged button returns to its place in the panel: a drop changes the formation through
    // messages, not the layout of the buttons.
    SetPosition(mPressX - mGrabX, mPressY - mGrabY);
    SetCursorShape(Cursor::kShapeDefault);
}

VComponent* VehicleBtn::HitTest(int x, int y)
{
    // A button being dragged lies under the cursor; leaving it out of the test lets the component
    // beneath be found as the drop target.
    if (!TestAttributes(kClipVisible | kOpaque) || TestAttributes(kDragged))
        return nullptr;
    const int64_t dx = int64_t(x) - mX, dy = int64_t(y) - mY;
    return dx >= 0 && dx < mWidth && dy >= 0 && dy < mHeight ? this : nullptr;
}

void VehicleBtn::Draw(Surface* target)
{
    if (mDrawn != 0)
        VComponent::Draw(target);
}

void VehicleBtn::DrawSurface(Surface* target)
{
    if (!TestAttributes(kVisible))
        return;
    if (mFlash.mFlashing == 0) {
        VButton::DrawSurface(target);
        return;
    }
    mFlash.Step(timeGetTime());
    // During a flash the whole button blinks: it is skipped in the off phase, where a platoon
    // selector changes only its caption's colour.
    if (mFlash.mOn != 0)
        VButton::DrawSurface(target);
}

void VehicleBtn::SetFlash(bool on)
{
    if (on)
        mFlash.Start(timeGetTime());
    else
        mFlash.Stop();
}

// ---- HealthBtn, StratTacBtn, SpecialActionBtn ----

HealthBtn::HealthBtn()
{
    mColor = 0;
    mHighlightColor = mPressedColor = mDisableColor = mBackgroundColor = 0;
}

const String& HealthBtn::GetClassName() const
{
    static const String kName("HealthBtn");
    return kName;
}

const String& StratTacBtn::GetClassName() const
{
    static const String kName("StratTacBtn");
    return kName;
}

bool StratTacBtn::OnMouseEnter(const ui::Event& event)
{
    // Something in the dragged slot means a drag is under way, and the base class is then not told
    // of the entry.
    if (gWidgetManager != nullptr && gWidgetManager->GetSlot(WidgetManager::kSlotDragged) != nullptr)
        return false;
    return VButton::OnMouseEnter(event);
}

const String& SpecialActionBtn::GetClassName() const
{
    static const String kName("SpecialActionBtn");
    return kName;
}

void SpecialActionBtn::DrawContent(Surface* target)
{
    if ((mStyle & kEmpty) != 0 || mFont == nullptr || target == nullptr)
        return;
    // The second text is used only for a pressed toggle that has one; otherwise the first text
    // stays in both states.
    const bool second = IsToggle() && mState == kStatePressed && mText2.Length() > 0;
    const String& caption = second ? mText2 : mText;
    if (caption.Length() == 0)
        return;
    // The text line sits two pixels above the bottom edge: with mY 100, height 40 and a cell
    // height of 12, y is 126.
    const int y = mY + mHeight - mFont->GetCellHeight() - 2;
    mFont->DrawCaption(mCaption, caption.GetText(), mX + 4, y, mWidth - 4, mHeight, target, ToFontColor(LabelColor()));
}
