// The game handler's mouse, picking, command modes and orders.
#include "app/GameInputHandler.h"

#include <cmath>
#include <cstring>
#include <string>

#include "app/Cursor.h"
#include "app/Display.h"
#include "app/GameApp.h"
#include "common/renderer/Renderer.h"
#include "core/Clock.h"
#include "core/GameSettings.h"
#include "core/LanguageManager.h"
#include "core/MathConstants.h"
#include "core/PathManager.h"
#include "core/Quat.h"
#include "core/Random.h"
#include "effects/Observer.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectKind.h"
#include "objects/ObjectManager.h"
#include "objects/WorldSound.h"
#include "platform/Window.h"
#include "screens/ControlPanel.h"
#include "screens/HeadingDial.h"
#include "screens/StrategicView.h"
#include "screens/UIManager.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "objects/MessageArg.h"
#include "session/Router.h"
#include "session/RulesEngine.h"
#include "sound/Sound.h"
#include "sound/TollamerSoundManager.h"
#include "units/Unit.h"
#include "world/TerrainEngine.h"

namespace {

// Half the side of the square around a spotted object within which IssueMinefield takes a click as
// aimed at that object, measured along the object's own axes.
constexpr float kMinefieldHalfSize = 120.0f;

float SystemSeconds()
{
    return float(Clock::GetSystemSeconds());
}

// The right and bottom edges are outside: a viewport at 0 with a width of 800 takes x from 0 up
// to, but not including, 800.
bool InViewport(const Viewport& viewport, const Vector2& point)
{
    const float x = float(viewport.GetX());
    const float y = float(viewport.GetY());
    return point.x >= x && point.y >= y && point.x < x + float(viewport.GetWidth()) &&
           point.y < y + float(viewport.GetHeight());
}

// Gives the local force's current platoon without checking who owns it; LocalPlatoon adds that
// check. Null when there is no local force or it has no platoon.
Unit* PlayerPlatoon()
{
    Force* force = LocalForceOf(gGameApp.mBattle);
    return force != nullptr ? force->GetPlayerUnit() : nullptr;
}

HeadingDial* TheDial()
{
    return gGameApp.mDisplay != nullptr ? gGameApp.mDisplay->GetHeadingDial() : nullptr;
}

// The system pointer to a point of the window's client area: the system takes screen points.
void MovePointerTo(int x, int y)
{
    POINT point{x, y};
    if (gGameApp.mDisplay != nullptr)
        ClientToScreen(gGameApp.mDisplay->GetWindow(), &point);
    SetCursorPos(point.x, point.y);
}

void UpdateActionButtons()
{
    if (gGameApp.mControlPanel != nullptr)
        gGameApp.mControlPanel->UpdateActionButtons();
}

void CheckCursorShape()
{
    if (Cursor* cursor = GameCursor())
        cursor->CheckCommandShape();
}

// Reads the dial at the moment of the call, and gives a heading of 0 when there is no dial.
MessageArg Heading()
{
    MessageArg arg;
    const HeadingDial* dial = TheDial();
    arg.SetFloat(dial != nullptr ? dial->GetHeading() : 0.0f);
    return arg;
}

// Copies: a message the router holds may outlive the next pick and this handler.
MessageArg Point(const Vector3& point)
{
    MessageArg arg;
    arg.SetVector3(point);
    return arg;
}

// Drops the height: the bridge and minefield orders carry a flat position, unlike move, patrol,
// rally and the strikes, which send all three coordinates through Point.
MessageArg Xy(const Vector3& point)
{
    MessageArg arg;
    arg.SetVector2(Vector2(point.x, point.y));
    return arg;
}

// Edge scrolling counts as on when no settings are loaded.
bool EdgeBumping()
{
    return gGameApp.mSettings == nullptr || gGameApp.mSettings->mUseEdgeBumping != 0;
}

// The generic acknowledgement replaces the mode's own one time in three.
bool GenericVoice()
{
    return LocalRandom().RangeInt(1, 3) == 1;
}

} // namespace

// The pick is kept as an id and looked up again at each use, so no pointer to an object is held
// between frames. Callers must expect null even while mOverObject is set.
GameObject* GameInputHandler::HoveredObject() const
{
    if (mHoveredId == kNoObjectId || gGameApp.mBattle.mObjectManager == nullptr)
        return nullptr;
    return gGameApp.mBattle.mObjectManager->FindObject(mHoveredId);
}

// Both outputs are filled before the answer is known, so a false result can still leave a valid
// force or platoon behind; OnMouseUp goes on using the force in that case. True means that the
// platoon exists and belongs to the local force.
bool GameInputHandler::LocalPlatoon(Force*& force, Unit*& platoon) const
{
    force = LocalForceOf(gGameApp.mBattle);
    platoon = force != nullptr ? force->GetPlayerUnit() : nullptr;
    return force != nullptr && platoon != nullptr && platoon->GetOwner() == force->GetIndex();
}

// Orders travel through the router as a message aimed at the platoon object. A platoon whose id is
// kFirstLocalObjectId or above, or a game without a router, gets the property set on it directly
// instead.
void GameInputHandler::SendToPlatoon(Unit& platoon, int32_t symbol, const MessageArg& arg1,
                                     const MessageArg& arg2) const
{
    Arbiter* arbiter = gGameApp.mBattle.mArbiter.get();
    Router* router = arbiter != nullptr ? arbiter->GetRouter() : nullptr;
    if (platoon.mId < kFirstLocalObjectId && router != nullptr) {
        router->SendMessage(Router::kTargetObject, MessageArg(static_cast<GameObject*>(&platoon)), symbol, arg1, arg2);
        return;
    }
    platoon.SetProperty(symbol, arg1, arg2);
}

void GameInputHandler::SendToLocalForceUnit(int32_t symbol, const MessageArg& arg1, const MessageArg& arg2) const
{
    if (Unit* platoon = PlayerPlatoon())
        SendToPlatoon(*platoon, symbol, arg1, arg2);
}

// Changes no selection itself: it asks the local force, by message, to select the platoon with
// this id. Without a router or rules engine nothing happens.
void GameInputHandler::SelectByMessage(const Unit& platoon) const
{
    Arbiter* arbiter = gGameApp.mBattle.mArbiter.get();
    RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    Router* router = arbiter != nullptr ? arbiter->GetRouter() : nullptr;
    if (router == nullptr || rules == nullptr)
        return;
    router->SendMessage(Router::kTargetForce, MessageArg(int32_t(rules->mLocalForce)), ForceSymbol::kSelect,
                        MessageArg(platoon.mId), MessageArg());
}

// Changes what the arbiter and the control panel show, not which platoon the force has selected.
// The platoon may be null, since OnMouseUp passes on PlayerPlatoon() unchecked.
void GameInputHandler::ShowPlatoon(Unit* platoon) const
{
    if (gGameApp.mBattle.mArbiter != nullptr)
        gGameApp.mBattle.mArbiter->SetViewedPlatoon(platoon);
    if (gGameApp.mControlPanel != nullptr)
        gGameApp.mControlPanel->SetSelectedPlatoon(platoon);
}

void GameInputHandler::FollowPlatoon(Unit& platoon) const
{
    Observer* camera = gGameApp.mBattle.mObserver;
    if (camera == nullptr)
        return;
    camera->LookAt(&platoon);
    camera->Follow(&platoon);
}

// ---- Mouse ----

bool GameInputHandler::OnMouseMove(int x, int y, bool, bool, bool)
{
    mMousePosition = Vector2(float(x), float(y));
    mLastInputTime = SystemSeconds();
    // A held left button turns into a drag once it has been down longer than kDragDelay or the
    // pointer has gone more than kDragPixels along either axis. Both tests run on a move event, so
    // a button held perfectly still does not become a drag. OnMouseUp clears the flag, and a drag
    // selects nothing there.
    if (mDragging == 0 && mLeftHeld != 0) {
        const int dx = int(mDragStart.x) - x;
        const int dy = int(mDragStart.y) - y;
        if (SystemSeconds() - mLeftPressTime > kDragDelay || std::abs(dx) > kDragPixels || std::abs(dy) > kDragPixels)
            mDragging = 1;
    }
    EdgeScroll(x, y);
    return true;
}

// Turns and tilts the view while the pointer is near a window edge. It depends on the cursor's
// edge mode, which SetHeadingMode switches off so that setting a heading does not swing the
// camera.
void GameInputHandler::EdgeScroll(int x, int y)
{
    const Cursor* cursor = GameCursor();
    const UIManager* ui = GameUI();
    if (cursor == nullptr || !cursor->GetEdgeMode() || gGameApp.mDisplay == nullptr)
        return;
    // While the interface has a widget in its dragged slot, reaching the edge must not move the
    // view.
    if (ui != nullptr && ui->GetSlot(WidgetManager::kSlotDragged) != nullptr)
        return;
    const bool right = x > gGameApp.mDisplay->GetWidth() - kEdgeZone;
    const bool bottom = y > gGameApp.mDisplay->GetHeight() - kEdgeZone;
    const bool left = x < kNearEdgeZone;
    const bool top = y < kNearEdgeZone;
    if (gGameApp.mViewMode != 0) {
        StrategicView* map = gGameApp.mStrategicView.get();
        if (map == nullptr)
            return;
        // Left wins if both zones match. Away from the edges the rotation is stopped unless
        // mKeyTurn is set; without that test any mouse movement would cancel a turn made with the
        // keys. Tilt follows the same rule with mKeyTilt.
        if (left || right)
            map->SetRotationRate(left ? -1.5f : 1.5f);
        else if (mKeyTurn == 0)
            map->StopRotation();
        if (top || bottom)
            map->SetTiltRate(top ? -0.5f : 0.5f);
        else if (mKeyTilt == 0)
            map->StopTilt();
        return;
    }
    Observer* camera = gGameApp.mBattle.mObserver;
    // The edges steer the 3-D camera only while its mFollowing flag is set.
    if (camera == nullptr || camera->mFollowing == 0)
        return;
    if (left)
        camera->TurnLeft();
    else if (right)
        camera->TurnRight();
    else if (mKeyTurn == 0)
        camera->StopTurn();
    if (top)
        camera->IncreasePitch();
    else if (bottom)
        camera->DecreasePitch();
    else if (mKeyTilt == 0)
        camera->StopPitch();
}

bool GameInputHandler::OnMouseDown(int x, int y, int button, bool, bool, bool)
{
    // In heading mode mDragStart is the zero point for the dial and a place the pointer can be
    // returned to, so a further press must not move it.
    if (mHeadingMode == 0)
        mDragStart = Vector2(float(x), float(y));
    mMousePosition = Vector2(float(x), float(y));
    mLastInputTime = SystemSeconds();
    // The pick is renewed at the press position before any button is handled, because the orders
    // below read mGroundPoint, mGroundValid and mOverObject. A right press ignores objects, so
    // that it finds the ground behind them.
    if (gGameApp.mViewMode != 0)
        HoverPickStrategic();
    else
        HoverPick3D(button == kButtonRight);
    Unit* player = PlayerPlatoon();
    // Together with mHeadingMode this id tells IssueOrder and IssueMove that a heading is being
    // set with the right button.
    if (mHeadingDialDrag == 0 && button == kButtonRight)
        mRightPressPlatoon = player != nullptr ? player->mId : kNoObjectId;
    if (button == kButtonLeft) {
        mLeftPressTime = SystemSeconds();
        mLeftHeld = 1;
        // With the right button already down, a left press just starts its timer: it grabs no
        // dial, gives no order and marks no platoon.
        if (mRightHeld == 0) {
            HeadingDial* dial = TheDial();
            if (dial != nullptr && dial->HitTest(float(x), float(y)) && player != nullptr) {
                // Turning the dial starts from the middle of the screen, which leaves the pointer
                // room to travel both ways. mDragStart is set to the same spot, so the turn is
                // measured from there.
                const int cx = gGameApp.mDisplay->GetSettingsWidth() / 2;
                const int cy = gGameApp.mDisplay->GetSettingsHeight() / 2;
                mDragStart = Vector2(float(cx), float(cy));
                MovePointerTo(cx, cy);
                mHeadingDialDrag = 1;
                // The picks stop during a dial drag, so the ground point is fixed at the platoon's
                // own position.
                mGroundPoint = player->GetPosition();
                SetHeadingMode(true);
                return true;
            }
            if (mCommandMode != kModeNone) {
                // Every mode that waits for a click orders at its point: with neither ground nor an
                // object under the pointer (the sky) there is none, and the mode waits on.
                if (mGroundValid == 0 && mOverObject == 0)
                    return true;
                IssueOrder(mCommandMode);
                // IssueOrder may already have put the mode back to kModeNone, and the release of
                // this same click would then look like a plain click on an enemy. This flag keeps
                // OnMouseUp from adding an attack order.
                mOrderGiven = 1;
                return true;
            }
            const GameObject* hovered = HoveredObject();
            if (mOverObject != 0 && hovered != nullptr && hovered->HasKind(kKindActor) && player != nullptr &&
                gGameApp.mBattle.mObjectManager != nullptr) {
                // A press on a vehicle shows its platoon at once, whichever force owns it. The id
                // is kept so that the release can tell whether it ended on the same platoon.
                Unit* platoon = gGameApp.mBattle.mObjectManager->FindUnit(hovered->mUnitId);
                if (platoon != nullptr && platoon->CountLiveVehicles() > 0) {
                    mPressedPlatoon = platoon->mId;
                    ShowPlatoon(platoon);
                }
            }
        }
    }
    if (button == kButtonRight) {
        // Set after the pick above on purpose: HoverPick3D clears the previous result only while
        // the right button counts as up.
        mRightHeld = 1;
        mRightPressTime = SystemSeconds();
    }
    return true;
}

bool GameInputHandler::OnMouseUp(int x, int y, int button, bool shift, bool, bool)
{
    ObjectManager* objects = gGameApp.mBattle.mObjectManager.get();
    if (objects == nullptr)
        return false;
    mLastInputTime = SystemSeconds();
    mMousePosition = Vector2(float(x), float(y));
    Force* force = nullptr;
    Unit* player = nullptr;
    const bool local = LocalPlatoon(force, player);
    if (mHeadingDialDrag == 0) {
        if (gGameApp.mViewMode != 0) {
            // mRightHeld is still set during a right release, so the map pick passes over the
            // platoon marks and yields the ground. Here a right click also orders a move in patrol
            // mode; in the 3-D view it merely ends that mode.
            HoverPickStrategic();
            if (button == kButtonRight && mGroundValid != 0 &&
                (mCommandMode == kModeNone || mCommandMode == kModeMove || mCommandMode == kModePatrol))
                IssueOrder(kModeMove);
        } else {
            HoverPick3D(button == kButtonRight);
            GameObject* hovered = HoveredObject();
            RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
            if (button == kButtonRight && mGroundValid != 0 &&
                (mCommandMode == kModeNone || mCommandMode == kModeMove)) {
                // If the right button was held long enough to start heading mode, the pick above
                // did nothing, and the move goes to the point found before the heading was turned.
                IssueOrder(kModeMove);
            } else if (button == kButtonLeft && mCommandMode == kModeNone && mOrderGiven == 0 && mOverObject != 0 &&
                       hovered != nullptr && local && rules != nullptr && hovered->GetSide() != rules->GetLocalTeam()) {
                // A plain left click on an object of another side orders an attack. It needs a
                // platoon that belongs to the local force and no order already given by the press.
                SendToPlatoon(*player, PlatoonSymbol::kAttack, MessageArg(player->mId), MessageArg(hovered->mId));
            }
        }
    }
    if (button == kButtonRight) {
        mRightHeld = 0;
        mRightPressTime = 0.0f;
        // A right release ends whatever mode is active, except that Shift keeps kModeMove alive.
        // For example, a right click with Shift enters kModeMove through IssueMove and stays there
        // for the next point; without Shift the mode is dropped again here.
        if ((mCommandMode != kModeNone && mCommandMode != kModeMove) || (mCommandMode == kModeMove && !shift))
            SetCommandMode(kModeNone, true);
    } else if (button == kButtonLeft) {
        if (mHeadingDialDrag != 0) {
            if (force != nullptr && force->GetPlayerUnit() != nullptr)
                SendToPlatoon(*force->GetPlayerUnit(), ObjectSymbol::kHeading, Heading(), MessageArg());
            mHeadingDialDrag = 0;
            SetHeadingMode(false);
        }
        Unit* pressed = objects->FindUnit(mPressedPlatoon);
        const GameObject* hovered = HoveredObject();
        Unit* target = hovered != nullptr ? objects->FindUnit(hovered->mUnitId) : nullptr;
        if (mDragging != 0) {
            // A drag selects nothing.
        } else if (pressed == nullptr || hovered == nullptr || target != pressed) {
            // The press may have shown another platoon, so a release elsewhere puts the player's
            // own one back on view.
            ShowPlatoon(PlayerPlatoon());
        } else if (force != nullptr) {
            // A click on a platoon of the local force selects it if it has live vehicles. A click
            // on a foreign platoon falls back to the player's current one, so a foreign platoon is
            // seen just while the button is down.
            const bool own = target->GetOwner() == force->GetIndex();
            Unit* chosen = own ? target : PlayerPlatoon();
            if (chosen != nullptr && (!own || target->CountLiveVehicles() > 0)) {
                SelectByMessage(*chosen);
                ShowPlatoon(chosen);
                if (chosen->CountLiveVehicles() > 0)
                    FollowPlatoon(*chosen);
            }
        }
        mLeftHeld = 0;
        mLeftPressTime = 0.0f;
    }
    // These belong to one click and are reset by the release of either button.
    mPressedPlatoon = kNoObjectId;
    mOrderGiven = 0;
    mDragging = 0;
    return false;
}

// Polls the pointer and Shift, so the hover result and the heading follow the game even when no
// mouse event arrives. If the pointer cannot be read, the last known position stays.
void GameInputHandler::Idle()
{
    mLastInputTime = SystemSeconds();
    POINT point{};
    if (GetCursorPos(&point)) {
        if (gGameApp.mDisplay != nullptr)
            ScreenToClient(gGameApp.mDisplay->GetWindow(), &point);
        mMousePosition = Vector2(float(point.x), float(point.y));
    }
    if (point.x > gGameApp.GetScreenWidth() || point.y > gGameApp.GetScreenHeight())
        CheckCursorShape();
    const bool shift = GetAsyncKeyState(VK_SHIFT) < 0;
    // Acts on the moment Shift goes up, by comparing with the previous poll: move and rally modes,
    // which Shift can keep open for several points, end there.
    if (mShiftHeld != 0 && !shift && (mCommandMode == kModeMove || mCommandMode == kModeRally)) {
        SetCommandMode(kModeNone, true);
        mClickCount = 0;
    }
    mShiftHeld = shift ? 1 : 0;
    const UIManager* ui = GameUI();
    // An open dialog stops both the heading hold and the hover pick, so nothing behind it reacts
    // to the pointer.
    if (ui != nullptr && ui->IsDialogOpen())
        return;
    HeadingHold();
    if (gGameApp.mViewMode != 0)
        HoverPickStrategic();
    else
        HoverPick3D(false);
}

// Starts heading mode once the right button has been down longer than kHeadingHoldDelay, or during
// a dial drag, then turns the dial with the pointer on later calls. Without a platoon of the local
// force the start is simply tried again next time.
void GameInputHandler::HeadingHold()
{
    const bool rightHold = mRightHeld != 0 && SystemSeconds() - mRightPressTime > kHeadingHoldDelay;
    if (mHeadingDialDrag == 0 && !rightHold)
        return;
    if (mHeadingMode != 0) {
        // Sideways travel alone counts, 150 pixels to half a turn. Going 100 pixels left of the
        // start gives 2π/3 - 2π/3 = 0, and 150 pixels left gives π/3. Until the pointer has moved
        // sideways the dial keeps the offset it had.
        if (mMousePosition.x != mDragStart.x) {
            if (HeadingDial* dial = TheDial())
                dial->mOffset = kPi * (mDragStart.x - mMousePosition.x) / 150.0f - 2.0f * kPi / 3.0f;
        }
        return;
    }
    Force* force = nullptr;
    Unit* platoon = nullptr;
    if (LocalPlatoon(force, platoon))
        SetHeadingMode(true);
}

// Switches everything that goes with turning a heading: the mouse capture, edge scrolling, the
// dial and the pointer's visibility. The result is the opposite of the argument.
bool GameInputHandler::SetHeadingMode(bool on)
{
    mHeadingMode = on ? 1 : 0;
    if (UIManager* ui = GameUI())
        ui->SetMouseCaptured(on);
    Cursor* cursor = GameCursor();
    if (on) {
        if (cursor != nullptr) {
            cursor->SetEdgeMode(false);
            cursor->SetShape(0);
        }
    } else {
        if (cursor != nullptr) {
            cursor->SetEdgeMode(EdgeBumping());
            if (!EdgeBumping())
                cursor->SetShape(0);
        }
        // Callers must have read this id and sent their order first, since clearing it also clears
        // the sign that a right-button heading was under way.
        mRightPressPlatoon = kNoObjectId;
        const HeadingDial* dial = TheDial();
        if (mHeadingDialDrag != 0 && dial != nullptr)
            MovePointerTo(int(dial->mCentreX), int(dial->mCentreY));
        else
            MovePointerTo(int(mDragStart.x), int(mDragStart.y));
    }
    if (HeadingDial* dial = TheDial())
        dial->mActive = on;
    if (gGameApp.mDisplay != nullptr)
        gGameApp.mDisplay->mCursorShown = on ? 0 : 1;
    return !on;
}

// Finds what lies under the pointer in the 3-D view by casting a ray at both the objects and the
// terrain and keeping the nearer hit. The result goes into mHoveredId, mOverObject, mGroundPoint
// and mGroundValid, which the orders read.
void GameInputHandler::HoverPick3D(bool ignoreObjects)
{
    // The pointer turns the dial now, so the point picked before must survive as the order's
    // destination.
    if (mHeadingDialDrag != 0 || mHeadingMode != 0)
        return;
    Cursor* cursor = GameCursor();
    const int shape = cursor != nullptr ? cursor->GetShape() : 0;
    // While the right button is down, or with shape 16 or 17, the last result stands until a new
    // hit replaces it.
    if (mRightHeld == 0 && shape != 16 && shape != 17) {
        mOverObject = 0;
        mGroundValid = 0;
        mHoveredId = kNoObjectId;
    }
    const Observer* camera = gGameApp.mBattle.mObserver;
    ObjectManager* objects = gGameApp.mBattle.mObjectManager.get();
    const Viewport* viewport = gRenderer.GetCurrentViewport();
    if (camera == nullptr || objects == nullptr || viewport == nullptr || !InViewport(*viewport, mMousePosition))
        return;
    Vector3 direction;
    const float screen[2] = {mMousePosition.x, mMousePosition.y};
    gRenderer.GetPickRay(direction, viewport, screen);
    float distance = 0.0f;
    GameObject* hit = objects->PickObject(camera->GetPosition(), direction, &distance, 1, nullptr, false);
    RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    if (hit == nullptr || ignoreObjects) {
        CheckCursorShape();
    } else {
        mOverObject = 1;
        mHoveredId = hit->mId;
        const Force* force = LocalForceOf(gGameApp.mBattle);
        // The pointer changes over a vehicle whose platoon exists: shape 19 for the local team, 18
        // for others. Others also need a commander effect of the local force or to be in the
        // camera's view, so the pointer does not give away an unseen unit.
        if (hit->HasKind(kKindActor) && rules != nullptr && cursor != nullptr && cursor->IsDefaultOrTactical() &&
            objects->FindUnit(hit->mUnitId) != nullptr &&
            (hit->GetSide() == rules->GetLocalTeam() || (force != nullptr && force->HasCommanderEffect(hit->mId)) ||
             camera->IsObjectInView(hit->mId)))
            cursor->SetShape(hit->GetSide() == rules->GetLocalTeam() ? 19 : 18);
    }
    float groundSquared = 0.0f;
    if (gGameApp.mBattle.mTerrain != nullptr && gGameApp.mBattle.mTerrain->PickGround(direction, mGroundPoint)) {
        mGroundValid = 1;
        groundSquared = (mGroundPoint - camera->GetPosition()).LengthSquared();
    } else if (hit != nullptr && !ignoreObjects) {
        // An object against the sky: its place is the point, not one the pointer passed before.
        mGroundPoint = hit->GetPosition();
    }
    // Past this point at most one of the two flags is set: ground in front of the object hides it,
    // otherwise the object covers the ground.
    if (mOverObject != 0 && mGroundValid != 0) {
        if (GroundIsNearer(groundSquared, distance))
            mOverObject = 0;
        else
            mGroundValid = 0;
    }
    Unit* player = PlayerPlatoon();
    if (cursor != nullptr && cursor->IsCommandShape() && player != nullptr) {
        // Shape 20 marks a spot where the pending order cannot be given. When it can, setting the
        // same mode again without a voice brings its shape back; this also resets mClickCount and
        // reads Shift anew.
        if (!player->CanIssueOrder(mPendingOrderSymbol, mGroundValid != 0, mGroundPoint, mOverObject != 0,
                                   HoveredObject()))
            cursor->SetShape(20);
        else
            SetCommandMode(mCommandMode, false);
    }
}

// The map's counterpart of HoverPick3D: it fills the same fields from a platoon mark or, failing
// that, from the map position under the pointer.
void GameInputHandler::HoverPickStrategic()
{
    const Cursor* cursor = GameCursor();
    const int shape = cursor != nullptr ? cursor->GetShape() : 0;
    if (mHeadingDialDrag != 0 || mHeadingMode != 0 || shape == 16 || shape == 17)
        return;
    StrategicView* map = gGameApp.mStrategicView.get();
    if (map == nullptr)
        return;
    const int x = int(mMousePosition.x);
    const int y = int(mMousePosition.y);
    // Marks are skipped while the right button is down, so a move can be ordered to ground that a
    // mark covers.
    GameObject* mark = mRightHeld == 0 ? map->GetObjectAtClick(x, y) : nullptr;
    auto* platoon = dynamic_cast<Unit*>(mark);
    if (platoon != nullptr) {
        mHoveredId = kNoObjectId;
        // The first filled vehicle slot stands for the platoon, because the hovered id names a
        // vehicle, as in the 3-D view, and users reach the platoon through its mUnitId.
        for (int slot = 0; slot < Unit::kMaxVehicles; ++slot)
            if (const GameObject* vehicle = platoon->GetVehicle(slot)) {
                mHoveredId = vehicle->mId;
                break;
            }
        mOverObject = 1;
        // An order given on the mark goes where the mark stands, not where the pointer was before.
        Vector3 under;
        mGroundPoint = map->GetWorldPositionFromClick(x, y, under) ? under : platoon->GetPosition();
        return;
    }
    mGroundValid = map->GetWorldPositionFromClick(x, y, mGroundPoint) ? 1 : 0;
    mHoveredId = kNoObjectId;
    mOverObject = 0;
}

// ---- Command modes and orders ----

void GameInputHandler::PlayVoice(const char* name, int digit)
{
    if (name == nullptr)
        return;
    // The name is copied to the stack with its digit: a voice is played at every order and call
    // for attention, in the middle of a battle.
    const size_t length = std::strlen(name);
    // The character to replace sits just before a four-letter extension such as ".wav"; a shorter
    // name would put the index before the start of the text.
    if (length < 5)
        return;
    char shortText[MAX_PATH];
    std::string longText;
    char* text = shortText;
    // Strictly less, to leave room for the terminating zero that is copied along.
    if (length < sizeof(shortText)) {
        std::memcpy(shortText, name, length + 1);
    } else {
        longText = name;
        text = longText.data();
    }
    // "ca_mq#.wav" has 10 characters, so index 5, the '#', is replaced: digit 2 gives
    // "ca_mq2.wav". The digit must be from 0 to 9 to fit in one character.
    text[length - 5] = char('0' + digit);
    // A voice, in the language's folder below the sound folder, as every platoon voice.
    WorldSound::PlayVoice(text);
}

// Enters a mode and sets up what belongs to it: the pointer shape, the order symbol HoverPick3D
// tests and the voice. Without a platoon of the local force the old mode stays, though the pending
// symbol and mKeepMode are cleared.
void GameInputHandler::SetCommandMode(int32_t mode, bool playVoice)
{
    mPendingOrderSymbol = -1;
    Force* force = nullptr;
    Unit* platoon = nullptr;
    if (!LocalPlatoon(force, platoon)) {
        mKeepMode = 0;
        CheckCursorShape();
        UpdateActionButtons();
        return;
    }
    mClickCount = 0;
    mCommandMode = mode;
    // Shift held on entry keeps the mode open after an order; IssueMove also uses it to leave out
    // the cancel.
    mKeepMode = GetAsyncKeyState(VK_SHIFT) < 0 ? 1 : 0;
    const bool ca = gGameApp.mBattle.mRulesEngine->GetLocalFaction() == 2;
    const char* voice = nullptr;
    int digit = 1;
    Cursor* cursor = GameCursor();
    // A shape or symbol of -1 leaves that setting alone. The digit keeps the value it had before
    // the call unless the generic voice is drawn, which picks its own from 1 to 2.
    auto placeVoice = [&](const char* caName, const char* vaName, int shape, int32_t symbol) {
        if (shape >= 0 && cursor != nullptr)
            cursor->SetShape(shape);
        if (symbol >= 0)
            mPendingOrderSymbol = symbol;
        voice = ca ? caName : vaName;
        if (GenericVoice()) {
            voice = ca ? "ca_gq#.wav" : "va_gq#.wav";
            digit = LocalRandom().RangeInt(1, 2);
        }
    };
    switch (mode) {
    case kModeHeliHeight:
    case kModeCamouflage:
    case kModeFortify:
    case kModeElectronicWarfare: break;
    case kModeMove:
        mClickCount = 1;
        // A right-click move reaches this while the button still counts as held, because OnMouseUp
        // clears it after the order, and therefore stays silent.
        if (mRightHeld == 0) {
            voice = ca ? "ca_mq#.wav" : "va_mq#.wav";
            if (GenericVoice())
                voice = ca ? "ca_gq#.wav" : "va_gq#.wav";
            digit = LocalRandom().RangeInt(1, 2);
        }
        break;
    case kModeBridge: placeVoice("ca_bq#.wav", "va_bq#.wav", 13, PlatoonSymbol::kRetrieveBridge); break;
    case kModeMinefield: placeVoice("ca_moq#.wav", "va_moq#.wav", 14, PlatoonSymbol::kLayMines); break;
    case kModePatrol: placeVoice("ca_pq#.wav", "va_pq#.wav", -1, -1); break;
    case kModeRally: placeVoice("ca_rq#.wav", "va_rq#.wav", -1, -1); break;
    case kModeArtillery:
        // Drawn before placeVoice, which may overwrite it: drawn afterwards, a digit of 3 could
        // end up on the generic voice, which uses 1 and 2.
        digit = LocalRandom().RangeInt(1, 3);
        placeVoice("ca_aq#.wav", "va_aq#.wav", 12, PlatoonSymbol::kArtillery);
        break;
    case kModeAirStrike:
        placeVoice("ca_asq#.wav", "va_asq#.wav", -1, -1);
        if (cursor != nullptr)
            cursor->SetShape(15);
        // The strike is requested from the force, not from a platoon, hence a force symbol.
        mPendingOrderSymbol = ForceSymbol::kRequestStrike;
        break;
    default:
        // Hold is carried out at once and waits for no click, so it is stored as no mode. The
        // modes that end up here have no voice, even when playVoice is true.
        if (mode == kModeHold)
            mCommandMode = kModeNone;
        mKeepMode = 0;
        CheckCursorShape();
        UpdateActionButtons();
        break;
    }
    if (playVoice && voice != nullptr)
        PlayVoice(voice, digit);
}

void GameInputHandler::EndMode()
{
    SetCommandMode(kModeNone, true);
    UpdateActionButtons();
}

// Carries out a mode's order for the local force's platoon at the point of the last pick, then
// ends the mode or keeps it for more clicks. Nothing is sent when the platoon is not the local
// force's own.
void GameInputHandler::IssueOrder(int32_t mode)
{
    Force* force = nullptr;
    Unit* platoon = nullptr;
    if (!LocalPlatoon(force, platoon))
        return;
    ++mClickCount;
    // Worked out before the orders, because SetHeadingMode(false) clears both values.
    const bool headingState = mRightPressPlatoon != kNoObjectId && mHeadingMode != 0;
    switch (mode) {
    case kModeHeliHeight:
        SendToPlatoon(*platoon, PlatoonSymbol::kHeight, MessageArg(), MessageArg());
        EndMode();
        break;
    case kModeCamouflage:
        // Sends the wanted state rather than a toggle: a platoon with mCamouflaged at 0 gets 1,
        // any other value gets 0. Fortify works the same way.
        SendToPlatoon(*platoon, PlatoonSymbol::kCamouflage, MessageArg(int32_t(platoon->mCamouflaged == 0 ? 1 : 0)),
                      MessageArg());
        EndMode();
        break;
    case kModeFortify:
        SendToPlatoon(*platoon, PlatoonSymbol::kFortify, MessageArg(int32_t(platoon->mFortified == 0 ? 1 : 0)),
                      MessageArg());
        EndMode();
        break;
    case kModeMove: IssueMove(*platoon); break;
    case kModeBridge:
        IssueBridge(*platoon);
        EndMode();
        break;
    case kModeMinefield:
        IssueMinefield(*force, *platoon);
        EndMode();
        break;
    case kModePatrol:
        // Entering the mode sets the count to 0, so the first click makes it 1 and cancels the old
        // orders; the second makes it 2 and just sends another patrol point. The mode stays open
        // for more.
        if (mClickCount < 2)
            SendToPlatoon(*platoon, PlatoonSymbol::kCancel, MessageArg(), MessageArg());
        SendToPlatoon(*platoon, PlatoonSymbol::kPatrol, Point(mGroundPoint), MessageArg());
        if (headingState)
            SetHeadingMode(false);
        break;
    case kModeRally:
        if (headingState) {
            SendToPlatoon(*platoon, PlatoonSymbol::kRally, Point(mGroundPoint), Heading());
            SetHeadingMode(false);
        } else {
            SendToPlatoon(*platoon, PlatoonSymbol::kRally, Point(mGroundPoint), MessageArg());
            SetCommandMode(kModeNone, true);
        }
        break;
    case kModeElectronicWarfare:
        SendToPlatoon(*platoon, PlatoonSymbol::kToggleJamming, MessageArg(), MessageArg());
        EndMode();
        break;
    case kModeArtillery:
        // The order goes to each platoon of the force with a vehicle able to fire artillery, not
        // just to the player's current one, and cancels what it was doing first.
        for (int slot = 0; slot < force->GetPlatoonCount(); ++slot) {
            Unit* gun = gGameApp.mBattle.mObjectManager != nullptr
                            ? gGameApp.mBattle.mObjectManager->FindUnit(force->GetUnitAt(slot))
                            : nullptr;
            if (gun == nullptr || !gun->AnyVehicleCan(PlatoonSymbol::kArtillery))
                continue;
            SendToPlatoon(*gun, PlatoonSymbol::kCancel, MessageArg(), MessageArg());
            SendToPlatoon(*gun, PlatoonSymbol::kArtillery, Point(mGroundPoint), MessageArg());
        }
        EndMode();
        break;
    case kModeAirStrike:
        // Sent through the router to the force as a whole. Without a router no request goes out,
        // but the mode still ends.
        if (gGameApp.mBattle.mArbiter != nullptr && gGameApp.mBattle.mArbiter->GetRouter() != nullptr)
            gGameApp.mBattle.mArbiter->GetRouter()->SendMessage(
                Router::kTargetForce, MessageArg(int32_t(force->GetIndex())), ForceSymbol::kRequestStrike,
                Point(mGroundPoint), MessageArg());
        EndMode();
        break;
    case kModeHold:
        // The voice is played here, with a digit from 1 to 8, because SetCommandMode has none for
        // this mode.
        PlayVoice(gGameApp.mBattle.mRulesEngine->GetLocalFaction() == 2 ? "ca_ga#.wav" : "va_ga#.wav",
                  LocalRandom().RangeInt(1, 8));
        SendToPlatoon(*platoon, PlatoonSymbol::kCancel, MessageArg(), MessageArg());
        SetCommandMode(kModeNone, true);
        break;
    default: break;
    }
}

void GameInputHandler::IssueMove(Unit& platoon)
{
    // With mKeepMode set the platoon's earlier orders stand. Two right clicks with Shift held send
    // cancel and move for the first, which then enters kModeMove with mKeepMode at 1, and a move
    // alone for the second.
    if (mKeepMode == 0)
        SendToPlatoon(platoon, PlatoonSymbol::kCancel, MessageArg(), MessageArg());
    if (mHeadingDialDrag != 0 || (mRightPressPlatoon != kNoObjectId && mHeadingMode != 0)) {
        SendToPlatoon(platoon, PlatoonSymbol::kMove, Point(mGroundPoint), Heading());
        SetHeadingMode(false);
        return;
    }
    SendToPlatoon(platoon, PlatoonSymbol::kMove, Point(mGroundPoint), MessageArg());
    // The first plain move enters kModeMove, which reads Shift. A move given in that mode leaves
    // it again unless Shift was held.
    if (mCommandMode != kModeMove)
        SetCommandMode(kModeMove, true);
    else if (mKeepMode == 0)
        SetCommandMode(kModeNone, true);
}

// Over a bridge the order is to retrieve it, anywhere else to deploy one with the dial's heading.
// Either is sent only if the platoon can carry it out here.
void GameInputHandler::IssueBridge(Unit& platoon)
{
    const GameObject* hovered = HoveredObject();
    const bool ground = mGroundValid != 0;
    const bool over = mOverObject != 0;
    if (over && hovered != nullptr && hovered->HasKind(kKindBridge)) {
        if (platoon.CanIssueOrder(PlatoonSymbol::kRetrieveBridge, ground, mGroundPoint, over, hovered))
            SendToPlatoon(platoon, PlatoonSymbol::kRetrieveBridge, Xy(mGroundPoint), MessageArg(hovered->mId));
        // Leaves even when the bridge cannot be retrieved, so a click on a bridge does not turn
        // into an order to deploy another.
        return;
    }
    if (platoon.CanIssueOrder(PlatoonSymbol::kDeployBridge, ground, mGroundPoint, over, hovered))
        SendToPlatoon(platoon, PlatoonSymbol::kDeployBridge, Xy(mGroundPoint), Heading());
}

// One click serves two orders: near a spotted object it clears mines there, elsewhere it lays
// them. The search stops at the first object that matches.
void GameInputHandler::IssueMinefield(Force& force, Unit& platoon)
{
    const GameObject* hit = nullptr;
    if (gGameApp.mBattle.mObjectManager != nullptr) {
        const auto& spotted = force.mSpotted;
        for (auto* node = spotted.Begin(); node != nullptr && hit == nullptr; node = spotted.Next(node)) {
            const GameObject* object = gGameApp.mBattle.mObjectManager->FindObject(node->GetKey());
            if (object == nullptr)
                continue;
            Vector3 offset = mGroundPoint - object->GetPosition();
            // Turns the offset by the object's heading and tests it as a square. At heading 0 an
            // offset of (130, 0) is outside, as 130 exceeds 120; with the object turned by 45
            // degrees both parts measure about 92 and the point is inside. Height is not compared.
            const Vector3 local = Quat::FromAxisAngle(Vector3(0.0f, 0.0f, 1.0f), object->GetHeading()).Rotate(offset);
            if (std::fabs(local.x) < kMinefieldHalfSize && std::fabs(local.y) < kMinefieldHalfSize)
                hit = object;
        }
    }
    // Clearing names the object that was hit; laying sends the dial's heading instead.
    if (hit != nullptr)
        SendToPlatoon(platoon, PlatoonSymbol::kClearMines, Xy(mGroundPoint), MessageArg(hit->mId));
    else
        SendToPlatoon(platoon, PlatoonSymbol::kLayMines, Xy(mGroundPoint), Heading());
}
