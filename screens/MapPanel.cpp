// The minimap of the control panel.
#include "screens/MapPanel.h"

#include <algorithm>
#include <cmath>

#include "app/InputHandler.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "core/Clamp.h"
#include "objects/Actor.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "screens/ControlPanel.h"
#include "screens/GameLinks.h"
#include "session/Arbiter.h"
#include "objects/MessageArg.h"
#include "units/Unit.h"
#include "units/PlatoonController.h"
#include "effects/Observer.h"
#include "world/TerrainEngine.h"
#include "battle/RunningBattle.h"

namespace {

// The nearest-platoon search starts from this squared distance.
constexpr float kFarthestPick = 256000000.0f;

// The platoon's place as the map shows it: its first live vehicle's.
Vector3 PlaceOf(const GameObject& object)
{
    if (object.HasKind(kKindUnit)) {
        Vector3 place;
        static_cast<const Unit&>(object).GetPosition(place);
        return place;
    }
    return object.GetPosition();
}

// A vehicle of the platoon that is not destroyed and that the local force knows (or, with
// inView, that the camera sees).
bool HasKnownVehicle(const Unit& platoon, bool inView)
{
    const Force* local = screens::LocalForce();
    const Observer* camera = gGameApp.mBattle.mObserver;
    // One vehicle that passes is enough. Empty slots, destroyed vehicles and anything that is not
    // a PhysicalObject are skipped.
    for (int slot = 0; slot < Unit::kMaxVehicles; ++slot) {
        const auto* vehicle = dynamic_cast<const PhysicalObject*>(platoon.GetVehicle(slot));
        if (vehicle == nullptr || vehicle->mDamageState == PhysicalObject::kDestroyed)
            continue;
        // Without a local force only the camera test can succeed, and with inView false the answer
        // is then false.
        if (local != nullptr && local->HasCommanderEffect(vehicle->mId))
            return true;
        if (inView && camera != nullptr && camera->IsObjectInView(vehicle->mId))
            return true;
    }
    return false;
}

bool FogOfWar()
{
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    // No rules engine counts as no fog, so IsShown then hides nothing for being hostile.
    return rules != nullptr && rules->mFogOfWar != 0;
}

} // namespace

const String& MapPanel::GetClassName() const
{
    static const String kName("MapPanel");
    return kName;
}

bool MapPanel::SetMapImage(Surface* image)
{
    // The image is kept even when the extent is unknown and false is returned; the pick radius
    // then stays as it was. Until it is first set it is -1, which no squared distance can meet, so
    // nothing can be picked.
    mImage = image;
    float width = 0.0f, height = 0.0f;
    if (gGameApp.mBattle.mTerrain == nullptr || !gGameApp.mBattle.mTerrain->GetMapExtent(width, height))
        return false;
    // A map 65536 wide gives a radius of 3072 world units, kept squared as 9437184 so that the
    // distance tests need no square root.
    const float radius = width * kPickShare;
    mPickRadiusSquared = radius * radius;
    return true;
}

Unit* MapPanel::GetPressedPlatoon() const
{
    const ObjectManager* objects = gGameApp.mBattle.mObjectManager.get();
    // Looked up anew on each call, so a platoon that vanished between press and release gives null
    // and not a dangling pointer.
    return objects != nullptr ? objects->FindUnit(mPressedId) : nullptr;
}

bool MapPanel::GetScale(float& width, float& height)
{
    const bool hasImage = mImage != nullptr && mImage->GetWidth() > 0 && mImage->GetHeight() > 0;
    // The drawn size is refreshed before the extent is tested, so it is right even when false is
    // returned. WorldToPanel, PanelToWorld and FillBlock use it, which is why GetScale has to run
    // before them or inside them.
    mDrawnWidth = hasImage ? mImage->GetWidth() : kBlankSize;
    mDrawnHeight = hasImage ? mImage->GetHeight() : kBlankSize;
    float extentWidth = 0.0f, extentHeight = 0.0f;
    if (gGameApp.mBattle.mTerrain == nullptr || !gGameApp.mBattle.mTerrain->GetMapExtent(extentWidth, extentHeight))
        return false;
    // An extent of 34816 leaves 32768 playable units between the two borders.
    width = extentWidth - 2.0f * kBorder;
    height = extentHeight - 2.0f * kBorder;
    // Also false for NaN.
    return width > 0.0f && height > 0.0f;
}

bool MapPanel::WorldToPanel(const Vector3& world, int& x, int& y)
{
    float width = 0.0f, height = 0.0f;
    if (!GetScale(width, height))
        return false;
    // With 32768 playable units on 128 pixels, world x 17408 gives (17408 - 1024) / 32768 * 128 =
    // 64. The clamp to one pixel beyond either side keeps far-off points within int range while
    // they still count as outside for the edge tests below.
    const int px = ClampTruncToInt((world.x - kBorder) / width * float(mDrawnWidth), -1, mDrawnWidth + 1);
    const int py = ClampTruncToInt((world.y - kBorder) / height * float(mDrawnHeight), -1, mDrawnHeight + 1);
    x = mX + px;
    // World y grows upwards and panel y downwards, so the row is counted from the bottom. World y
    // 1024 gives py 0, the row just under the map, which the edge test then lifts to the last row.
    y = mY + mDrawnHeight - py;
    // One pixel inside the border at every edge, so that a corner's mark is seen.
    if (x >= mX + mDrawnWidth)
        x = mX + mDrawnWidth - 1;
    else if (x <= mX)
        x = mX + 1;
    if (y >= mY + mDrawnHeight)
        y = mY + mDrawnHeight - 1;
    else if (y <= mY)
        y = mY + 1;
    return true;
}

bool MapPanel::PanelToWorld(int x, int y, Vector2& world)
{
    float width = 0.0f, height = 0.0f;
    if (!GetScale(width, height))
        return false;
    // The reverse of WorldToPanel: 64 pixels right of mX on a 128-pixel map with 32768 playable
    // units is 16384, and the border added below makes it 17408. The 64-bit subtraction cannot
    // overflow for extreme pixel values.
    float px = std::trunc(float(int64_t(x) - mX) / float(mDrawnWidth) * width);
    float py = std::trunc(float(mDrawnHeight - (int64_t(y) - mY)) / float(mDrawnHeight) * height);
    bool inside = true;
    // Each axis is clamped on its own and either one can clear the flag, so the caller gets a
    // usable edge point even when the result is false.
    auto keep = [&inside](float& value, float highest) {
        if (value < 0.0f) {
            value = 0.0f;
            inside = false;
        } else if (value > highest) {
            value = highest;
            inside = false;
        }
    };
    // The highest value is one unit short of the playable width: 128 pixels right of mX would give
    // 32768, which is cut to 32767 and reported as off the map.
    keep(px, width - 1.0f);
    keep(py, height - 1.0f);
    world = Vector2(px + kBorder, py + kBorder);
    return inside;
}

bool MapPanel::IsShown(const GameObject* object)
{
    if (object == nullptr || !object->IsActive())
        return false;
    const bool platoon = object->HasKind(kKindUnit);
    if (!platoon && !object->HasKind(kKindFixedWing))
        return false;
    const auto* unit = platoon ? static_cast<const Unit*>(object) : nullptr;
    if (unit != nullptr && unit->CountLiveVehicles() == 0)
        return false;
    // Without fog, or for an object that is not hostile, nothing more is needed. The tests below
    // are for hostile objects under fog.
    if (!FogOfWar() || !object->IsHostile())
        return true;
    // An aircraft has no vehicles to look through, so its own id is tested, and being in the
    // camera's view does not count for it.
    if (unit == nullptr) {
        const Force* local = screens::LocalForce();
        return local != nullptr && local->HasCommanderEffect(object->mId);
    }
    return HasKnownVehicle(*unit, true);
}

Unit* MapPanel::FindNearestPlatoon(const Vector2& point, bool byOwner) const
{
    ObjectManager* objects = gGameApp.mBattle.mObjectManager.get();
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    if (objects == nullptr || rules == nullptr)
        return nullptr;
    const bool fog = rules->mFogOfWar != 0;
    Unit* nearest = nullptr;
    float nearestDistance = kFarthestPick;
    objects->GetUnitRegistry().ForEach([&](GameObject* object) {
        if (object == nullptr || !object->IsActive() || !object->HasKind(kKindUnit))
            return;
        auto* platoon = static_cast<Unit*>(object);
        if (platoon->CountLiveVehicles() == 0)
            return;
        // A press compares sides and a release compares owners. An ally's platoon therefore skips
        // the fog test on the press but has to pass it on the release.
        const bool other =
            byOwner ? platoon->GetOwner() != rules->mLocalForce : platoon->GetSide() != rules->GetLocalTeam();
        // Stricter than IsShown: a hostile platoon that is merely in the camera's view is drawn,
        // but cannot be picked.
        if (fog && other && !HasKnownVehicle(*platoon, false))
            return;
        const Vector3 place = PlaceOf(*platoon);
        const float dx = place.x - point.x, dy = place.y - point.y;
        const float distance = dx * dx + dy * dy;
        // The strict comparison keeps the first of two equally near platoons. Since the search
        // starts from 16000 squared, a pick must also lie closer than 16000 units, however large
        // the radius is.
        if (distance <= mPickRadiusSquared && distance < nearestDistance) {
            nearest = platoon;
            nearestDistance = distance;
        }
    });
    return nearest;
}

void MapPanel::DrawSurface(Surface* target)
{
    if (!TestAttributes(kVisible) || target == nullptr)
        return;
    float width = 0.0f, height = 0.0f;
    // Called before anything is drawn because it also takes the drawn size. A failure is acted on
    // only after the background is painted, so a map that cannot scale still shows its image or
    // the blank square.
    const bool scales = GetScale(width, height);
    if (mImage != nullptr && mImage->GetWidth() > 0 && mImage->GetHeight() > 0) {
        mImage->BlitFastClip(target, mX, mY);
    } else {
        // Clipped to the target by hand; a square wholly outside it ends up with no width or
        // height and is not filled.
        RECT square{std::max(mX, 0), std::max(mY, 0), std::min(mX + kBlankSize, target->GetWidth()),
                    std::min(mY + kBlankSize, target->GetHeight())};
        if (square.right > square.left && square.bottom > square.top)
            target->Fill(&square, 0);
    }
    // Marks and camera are written as 16-bit pixels, so other target formats get the background
    // alone.
    if (!scales || target->GetBytesPerPixel() != 2)
        return;
    Vector2 cursorPoint;
    const Vector2* cursor = nullptr;
    if (gGameApp.mInputHandler != nullptr) {
        const Vector2 mouse = gGameApp.mInputHandler->GetMousePosition();
        // The cursor stays null while the mouse is off the map, so no mark is highlighted from a
        // point that was merely moved to the edge.
        if (PanelToWorld(ClampTruncToInt(mouse.x, -1, 65535), ClampTruncToInt(mouse.y, -1, 65535), cursorPoint))
            cursor = &cursorPoint;
    }
    // Platoons are drawn first, then aircraft, then the camera, so later marks lie over earlier
    // ones.
    if (ObjectManager* objects = gGameApp.mBattle.mObjectManager.get()) {
        objects->GetUnitRegistry().ForEach([&](GameObject* object) {
            if (object != nullptr && object->HasKind(kKindUnit) && IsShown(object))
                DrawMark(target, *object, true, cursor);
        });
        const DynamicArray<Actor*>& actors = objects->GetActors();
        for (int i = 0; i < actors.GetSize(); ++i) {
            const Actor* actor = actors[i];
            if (actor != nullptr && actor->HasKind(kKindFixedWing) && IsShown(actor))
                DrawMark(target, *actor, false, cursor);
        }
    }
    DrawCamera(target);
}

void MapPanel::DrawMark(Surface* target, const GameObject& object, bool platoon, const Vector2* cursor)
{
    const Vector3 place = PlaceOf(object);
    int x = 0, y = 0;
    if (!WorldToPanel(place, x, y))
        return;
    const int side = object.GetSide();
    const int slot = object.GetOwner();
    bool highlight = false;
    // Only the selected platoon can be highlighted, and only while the cursor is within the pick
    // radius of it. The distance is measured in world units, as in FindNearestPlatoon.
    if (cursor != nullptr && gGameApp.mBattle.mArbiter != nullptr &&
        gGameApp.mBattle.mArbiter->mSelectedPlatoon == &object) {
        const float dx = place.x - cursor->x, dy = place.y - cursor->y;
        highlight = dx * dx + dy * dy <= mPickRadiusSquared;
    }
    const SideColors& colors = gRenderer.mSideColors;
    const uint16_t colour = highlight ? colors.GetHighlightPixel(side, slot) : colors.GetPixel(side, slot);
    // A platoon is a 4 by 4 block whose outer pixels have value 0 around a 2 by 2 core in its
    // colour: at x 64 it covers columns 62 to 65. An aircraft is a plain 2 by 2 block.
    if (platoon)
        FillBlock(target, x - 2, y - 2, 4, 0, colour, true);
    else
        FillBlock(target, x - 1, y - 1, 2, 0, colour, false);
}

void MapPanel::FillBlock(Surface* target, int left, int top, int size, uint16_t frame, uint16_t colour, bool framed)
{
    // Within the drawn map and the target both.
    const RECT bounds{std::max(mX, 0), std::max(mY, 0), std::min(mX + mDrawnWidth, target->GetWidth()),
                      std::min(mY + mDrawnHeight, target->GetHeight())};
    // Filled, never read: a device that draws the target elsewhere fills the block there too.
    const auto fill = [&](int l, int t, int r, int b, uint16_t pixel) {
        RECT rect{std::max<LONG>(l, bounds.left), std::max<LONG>(t, bounds.top), std::min<LONG>(r, bounds.right),
                  std::min<LONG>(b, bounds.bottom)};
        // A rectangle clipped away entirely counts as success, so only a Fill that really fails
        // stops the second step of a framed block.
        return rect.right <= rect.left || rect.bottom <= rect.top || target->Fill(&rect, pixel);
    };
    // A block whose first fill fails is skipped whole.
    if (fill(left, top, left + size, top + size, framed ? frame : colour) && framed)
        fill(left + 1, top + 1, left + size - 1, top + size - 1, colour);
}

void MapPanel::DrawCamera(Surface* target)
{
    const Observer* camera = gGameApp.mBattle.mObserver;
    int x = 0, y = 0;
    if (camera == nullptr || !WorldToPanel(camera->GetPosition(), x, y))
        return;
    // The y part is negated because panel rows grow downwards while world y grows upwards.
    float c = camera->mHeadingX, s = -camera->mHeadingY;
    const float length = std::sqrt(c * c + s * s);
    // Written as a negated test so that NaN is caught along with zero. An unusable heading draws
    // the arrow pointing right instead of dividing by it.
    if (!(length > 0.0f) || !std::isfinite(length)) {
        c = 1.0f;
        s = 0.0f;
    } else {
        c /= length;
        s /= length;
    }
    // Adds half a pixel for rounding and clamps before the conversion to LONG.
    auto at = [x, y](float dx, float dy) {
        return POINT{LONG(ClampTruncToInt(float(x) + dx + 0.5f, -65536, 65536)),
                     LONG(ClampTruncToInt(float(y) + dy + 0.5f, -65536, 65536))};
    };
    // The tip lies 4 pixels ahead and the base 4 behind, 2 to either side. For heading (1, 0) the
    // corners are (x + 4, y), (x - 4, y + 2) and (x - 4, y - 2).
    const POINT tip = at(4.0f * c, 4.0f * s);
    const POINT left = at(-4.0f * c - 2.0f * s, -4.0f * s + 2.0f * c);
    const POINT right = at(-4.0f * c + 2.0f * s, -4.0f * s - 2.0f * c);
    const auto white = uint16_t(target->RGBToPixel(255, 255, 255));
    DrawLine16(tip, left, white, target->GetSurface());
    DrawLine16(left, right, white, target->GetSurface());
    DrawLine16(right, tip, white, target->GetSurface());
}

bool MapPanel::OnMouseButton(const ui::Event& event)
{
    ProcessContainer::OnMouseButton(event);
    float width = 0.0f, height = 0.0f;
    // Only button 0 selects. Other presses are still reported as handled, and their order is given
    // on the release.
    if (event.mB != 0 || !GetScale(width, height))
        return true;
    Vector2 point;
    // The result is ignored on purpose: a press off the map searches from the nearest edge point.
    PanelToWorld(event.GetX(), event.GetY(), point);
    Unit* platoon = FindNearestPlatoon(point, false);
    if (platoon == nullptr)
        return true;
    // The release compares against this id, so a click takes effect only when both ends hit the
    // same platoon.
    mPressedId = platoon->mId;
    if (gGameApp.mBattle.mArbiter != nullptr)
        gGameApp.mBattle.mArbiter->mSelectedPlatoon = platoon;
    if (gGameApp.mControlPanel != nullptr)
        gGameApp.mControlPanel->SetSelectedPlatoon(platoon);
    return true;
}

void MapPanel::SelectPlayerUnit() const
{
    // The fallback of a release that does not match its press: panel and arbiter both return to
    // the local player's platoon, or stay as they are when there is none.
    Unit* player = screens::LocalPlatoon();
    if (player == nullptr)
        return;
    if (gGameApp.mControlPanel != nullptr)
        gGameApp.mControlPanel->SetSelectedPlatoon(player);
    if (gGameApp.mBattle.mArbiter != nullptr)
        gGameApp.mBattle.mArbiter->mSelectedPlatoon = player;
}

bool MapPanel::OnMouseButtonUp(const ui::Event& event)
{
    ProcessContainer::OnMouseButtonUp(event);
    float width = 0.0f, height = 0.0f;
    const bool scales = GetScale(width, height);
    Arbiter* arbiter = gGameApp.mBattle.mArbiter.get();
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    Vector2 point;
    if (event.mB == 0) {
        Unit* found = nullptr;
        if (scales) {
            PanelToWorld(event.GetX(), event.GetY(), point);
            found = FindNearestPlatoon(point, true);
        }
        Unit* pressed = GetPressedPlatoon();
        // Dragging off the pressed platoon, releasing on another or losing the pressed one drops
        // the choice made by the press.
        if (pressed == nullptr || found == nullptr || found != pressed) {
            SelectPlayerUnit();
        } else if (rules != nullptr) {
            // A platoon of another force can be looked at during the press, but the release then
            // chooses the player's own.
            Unit* chosen = found->GetOwner() == rules->mLocalForce ? found : screens::LocalPlatoon();
            if (chosen != nullptr) {
                if (arbiter != nullptr)
                    arbiter->SendToForce(rules->mLocalForce, ForceSymbol::kSelect, MessageArg(uint32_t(chosen->mId)),
                                         MessageArg(int32_t(rules->mLocalForce)));
                if (gGameApp.mControlPanel != nullptr)
                    gGameApp.mControlPanel->SetSelectedPlatoon(chosen);
                // The camera moves only to a platoon that still has live vehicles; the selection
                // above does not depend on that.
                if (chosen->CountLiveVehicles() > 0 && gGameApp.mBattle.mObserver != nullptr) {
                    gGameApp.mBattle.mObserver->LookAt(chosen);
                    gGameApp.mBattle.mObserver->Follow(chosen);
                }
            }
        }
    } else if (scales && arbiter != nullptr && PanelToWorld(event.GetX(), event.GetY(), point)) {
        // Off the map the point would be its edge: no order then.
        MessageArg target;
        target.SetVector3(Vector3(point.x, point.y, 0.0f));
        // The cancel goes out before the move, so that it applies to earlier orders and not to the
        // new one.
        arbiter->SendToLocalForceUnit(PlatoonSymbol::kCancel, MessageArg(), MessageArg());
        arbiter->SendToLocalForceUnit(PlatoonSymbol::kMove, target, MessageArg());
    }
    // Reached by both buttons, whether or not anything was chosen or ordered.
    if (gGameApp.mControlPanel != nullptr)
        gGameApp.mControlPanel->UpdateActionButtons();
    return true;
}
