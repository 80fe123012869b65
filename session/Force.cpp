/*
 * Runs one side of a battle: its platoons, reinforcements, multiplayer purchases, selected
 * platoon, sightings, outcome and saved record. Requests arrive through HandleMessage, which
 * passes some to the force controller and handles the others here, mostly dropping purchases and
 * placements once set-up is closed. Platoons and reinforcements are held as object ids and looked
 * up again at each use, so an object that has gone shows up as null and is skipped. The lists are
 * filled by the Collect methods, and selection, counting and set-up all work from them. Update
 * drives the controller each frame and, for the local force, moves the selection on when the
 * selected platoon is destroyed.
 */
#include "session/Force.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>

#include "core/Clock.h"
#include "core/DebugLog.h"
#include "effects/Observer.h"
#include "objects/Actor.h"
#include "objects/MessageSymbols.h"
#include "objects/Minefield.h"
#include "objects/ObjectManager.h"
#include "objects/RecordFields.h"
#include "session/Arbiter.h"
#include "world/GameServices.h"
#include "world/InterfaceObserver.h"
#include "objects/ObjectIdArg.h"
#include "session/Router.h"
#include "session/RulesEngine.h"
#include "units/ForceController.h"
#include "units/Unit.h"
#include "vehicles/CAS.h"
#include "world/TerrainEngine.h"

namespace {

// The symbol that marks the artillery order, and the order type counted by HasUnitOfClass6.
constexpr int32_t kArtilleryOrder = 63;
constexpr int32_t kOrderType6 = 6;

// Null covers three cases alike: no object manager, no object with this id, and an object that is
// not a CAS. Callers therefore need a single test.
CAS* FindReinforcement(const BattleParts& battle, ObjectId id)
{
    const ObjectManager* objects = battle.Objects();
    return objects != nullptr ? dynamic_cast<CAS*>(objects->FindObject(id)) : nullptr;
}

// Shared ids through the router, local ones straight to the object.
void SendToPlatoon(const BattleParts& battle, ObjectId id, int32_t symbol, const MessageArg& arg1,
                   const MessageArg& arg2)
{
    // A shared id still goes to the object directly when there is no router. An id that matches no
    // object is dropped without a report, so callers that care must check the effect themselves,
    // as AddVehicle does with its before and after counts.
    Router* router = RouterOf(battle);
    if (!IsLocalObjectId(id) && router != nullptr) {
        router->SendMessage(Router::kTargetObject, MessageArg(id), symbol, arg1, arg2);
        return;
    }
    if (const ObjectManager* objects = battle.Objects())
        if (GameObject* object = objects->FindObject(id))
            object->SetProperty(symbol, arg1, arg2);
}

bool HasLiveVehicle(const Unit* platoon)
{
    return platoon != nullptr && platoon->CountLiveVehicles() > 0;
}

// The template's own kind bits, or those of the object when its template is gone.
uint32_t TemplateKindBits(const BattleParts& battle, const GameObject& vehicle)
{
    const ObjectManager* objects = battle.Objects();
    const GameObject* source = objects != nullptr ? objects->FindTemplate(vehicle.mTemplateName) : nullptr;
    return (source != nullptr ? source : &vehicle)->GetKindBits();
}

// A buildable vehicle template of that name, or null.
const Actor* FindVehicleTemplate(const BattleParts& battle, const MessageArg& nameArg)
{
    // A non-null result also proves that the argument holds a string. AddVehicle and RemoveVehicle
    // rely on this when they dereference GetString again later.
    const String* name = nameArg.GetString();
    const ObjectManager* objects = battle.Objects();
    if (name == nullptr || objects == nullptr)
        return nullptr;
    const GameObject* found = objects->FindTemplate(*name);
    return found != nullptr && found->HasKind(kKindActor) ? dynamic_cast<const Actor*>(found) : nullptr;
}

// The remainder of a negative number is negative in C++, so the slot count is added and the
// remainder taken again. Slot -1 becomes kUnitSlots - 1, and slot kUnitSlots becomes 0.
int Wrap16(int slot)
{
    return ((slot % Force::kUnitSlots) + Force::kUnitSlots) % Force::kUnitSlots;
}

// The kills and losses hold this many records from the start and grow by as many at a time: a
// battle's destructions take the heap once in a long while, not at each one.
constexpr int kDestructionRecordStep = 64;

} // namespace

Force::Force(const String& name, int32_t index, bool computerControlled)
    : Force(CurrentBattle(), name, index, computerControlled)
{
}

// The controller gets only the battle here. It learns which force it serves in SetIndex, which
// also refreshes mControllerActive.
Force::Force(BattleParts& battle, const String& name, int32_t index, bool computerControlled)
    : ForceState(battle, index, computerControlled), mName(name),
      mController(std::make_unique<ForceController>(battle)), mBattle(battle)
{
    mLosses.SetGrowBy(kDestructionRecordStep);
    mLosses.SetSize(0);
    mKills.SetGrowBy(kDestructionRecordStep);
    mKills.SetSize(0);
}

// Defaulted here, where ForceController is a complete type, because deleting the controller
// through its unique_ptr needs the full definition.
Force::~Force() = default;

void Force::SetIndex(int32_t index)
{
    mIndex = index;
    if (mController != nullptr) {
        // The controller is bound to the force first and asked whether it is active afterwards, so
        // the stored flag reflects the new index.
        mController->SetForce(index, this);
        mControllerActive = mController->IsActive() ? 1 : 0;
    }
}

bool Force::IsLocalForce() const
{
    const RulesEngine* rules = mBattle.Rules();
    return rules != nullptr && rules->mLocalForce == mIndex;
}

// ---- Messages ----

int Force::HandleMessage(int32_t symbol, const MessageArg& arg1, const MessageArg& arg2)
{
    // Only the controller messages can return something other than 0. The purchase and placement
    // cases test IsSetupClosed, which is also true in a battle without a set-up phase, so there
    // they do nothing. kCloseSetup is not gated, since it must also be able to open the phase
    // again.
    switch (symbol) {
    case ForceSymbol::kStartController:
    case ForceSymbol::kContactGained:
    case ForceSymbol::kContactLost:
        if (mController != nullptr && mController->IsActive())
            return mController->HandleMessage(symbol, arg1, arg2);
        return 0;
    case ForceSymbol::kAddPlatoon: {
        ObjectId id = kNoObjectId;
        if (ReadObjectOrIdArg(arg1, id) && id != kNoObjectId)
            AddPlatoon(id);
        break;
    }
    case ForceSymbol::kSpotted: NoteSpotted(arg1, true); break;
    case ForceSymbol::kLost: NoteSpotted(arg1, false); break;
    case ForceSymbol::kRequestStrike:
        // The strike goes to one reinforcement only, the first in list order that is active and
        // has sorties left. With none, the request is dropped.
        if (GameObject* reinforcement = FindUsableReinforcement())
            reinforcement->SetProperty(symbol, arg1, arg2);
        break;
    case ForceSymbol::kMinefield: CreateMinefield(arg1, arg2); break;
    case ForceSymbol::kSelect:
    case ForceSymbol::kSelectForSetup: SelectPlatoon(arg1); break;
    case ForceSymbol::kPlace:
        if (!IsSetupClosed())
            PlacePlatoon(arg1, arg2);
        break;
    case ForceSymbol::kAddVehicle:
        if (!IsSetupClosed())
            AddVehicle(arg1, arg2);
        break;
    case ForceSymbol::kRemoveVehicle:
        if (!IsSetupClosed())
            RemoveVehicle(arg1, arg2);
        break;
    case ForceSymbol::kBuyWave:
        if (!IsSetupClosed())
            ChangeWaves(1);
        break;
    case ForceSymbol::kSellWave:
        if (!IsSetupClosed())
            ChangeWaves(-1);
        break;
    case ForceSymbol::kCloseSetup: CloseSetup(arg1); break;
    case ForceSymbol::kResetPurchases:
        if (!IsSetupClosed())
            ResetPurchases();
        break;
    case ForceSymbol::kCommanderEffects: {
        int32_t value = 0;
        if (!arg1.ReadInteger(value))
            break;
        // The old state is kept so that the report line appears only on a change from on to off,
        // not each time an off message arrives.
        const bool wasOn = mCommanderEffects != 0;
        mCommanderEffects = value != 0 ? 1 : 0;
        if (wasOn && mCommanderEffects == 0)
            PostReportLine("Commander effects disabled.", 0);
        break;
    }
    case ForceSymbol::kOutcome: {
        int32_t outcome = 0;
        if (!arg1.ReadInteger(outcome))
            break;
        if (outcome < kUndecided || outcome > kLost) {
            gDebugLog << "Force " << mIndex << ": outcome " << outcome << " out of range" << '\n';
            gDebugLog.Flush();
            break;
        }
        // The first outcome stands until it is cleared.
        if (mOutcome == kUndecided || outcome == kUndecided)
            mOutcome = outcome;
        break;
    }
    default: break;
    }
    return 0;
}

void Force::SelectPlatoon(const MessageArg& platoonArg)
{
    // Three outcomes: an argument that cannot be read changes nothing, the id kNoObjectId clears
    // the selection, and an id with no platoon behind it leaves the present selection in place.
    ObjectId id = kNoObjectId;
    if (!ReadObjectOrIdArg(platoonArg, id))
        return;
    if (id == kNoObjectId) {
        ClearPlayerUnit();
        return;
    }
    if (Unit* platoon = FindPlatoon(id))
        SetPlayerUnit(platoon);
}

void Force::NoteSpotted(const MessageArg& objectArg, bool seen)
{
    ObjectId id = kNoObjectId;
    const ObjectManager* objects = mBattle.Objects();
    if (!ReadObjectOrIdArg(objectArg, id) || objects == nullptr)
        return;
    GameObject* object = objects->FindObject(id);
    if (object == nullptr)
        return;
    if (seen)
        mSpotted.InsertUnique(id, Vector2(object->mPosition.x, object->mPosition.y));
    else
        mSpotted.Erase(id);
    // A minefield also carries its own flags per force, so they are set or cleared together with
    // this force's spotted entry.
    if (auto* minefield = dynamic_cast<Minefield*>(object))
        minefield->SetForceFlags(mIndex, Minefield::kKnown | Minefield::kDrawn, seen);
}

void Force::CreateMinefield(const MessageArg& pointArg, const MessageArg& angleArg)
{
    // Both arguments are checked before anything is created, so a malformed message leaves no
    // minefield behind. The field is placed at height 0 and then turned about the vertical axis by
    // a separate orientation message.
    const Vector2* point = pointArg.GetVector2();
    float angle = 0.0f;
    if (point == nullptr || !angleArg.ReadFloat(angle))
        return;
    const Vector3 position(point->x, point->y, 0.0f);
    Arbiter* arbiter = mBattle.GetArbiter();
    GameObject* minefield = arbiter != nullptr ? arbiter->CreateNetworkObject("Minefield", mIndex, position) : nullptr;
    if (minefield == nullptr) {
        gDebugLog << "[ERROR] Unable to create minefield at " << position << " for Force " << mIndex << '\n';
        gDebugLog.Flush();
        return;
    }
    MessageArg orientation;
    orientation.SetQuat(Quat::FromAxisAngle(Vector3(0.0f, 0.0f, 1.0f), angle));
    arbiter->SendToObject(minefield, ObjectSymbol::kOrientation, orientation, MessageArg());
    if (Router* router = RouterOf(mBattle); router != nullptr && !IsLocalObjectId(minefield->mId))
        router->ForgetObject(minefield);
}

// ---- Multiplayer set-up ----

void Force::PlacePlatoon(const MessageArg& platoonArg, const MessageArg& pointArg)
{
    // The platoon must be in this force's own list and the point inside one of its placement
    // circles; otherwise nothing is sent. Position goes first, then a heading.
    ObjectId id = kNoObjectId;
    const Vector2* point = pointArg.GetVector2();
    if (!ReadObjectOrIdArg(platoonArg, id) || point == nullptr || id == kNoObjectId)
        return;
    bool listed = false;
    for (int i = 0; i < mPlatoons.GetSize() && !listed; ++i)
        listed = mPlatoons.At(i) == id;
    if (!listed || !IsInPlacementArea(*point))
        return;
    MessageArg position;
    position.SetVector3(Vector3(point->x, point->y, 0.0f));
    SendToPlatoon(mBattle, id, ObjectSymbol::kPosition, position, MessageArg());
    float heading = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    // The platoon is turned to face the middle of the map, taking the map to run from 0 to its
    // width and height. On a 1000 by 1000 map, a platoon at (500, 100) gets atan2(400, 0), a
    // quarter turn, and one at (0, 500) gets 0. Without a known map extent the heading stays 0.
    if (const TerrainEngine* terrain = mBattle.Terrain(); terrain != nullptr && terrain->GetMapExtent(width, height))
        heading = std::atan2(height / 2.0f - point->y, width / 2.0f - point->x);
    MessageArg headingArg;
    headingArg.SetFloat(heading);
    SendToPlatoon(mBattle, id, ObjectSymbol::kHeading, headingArg, MessageArg());
}

void Force::AddVehicle(const MessageArg& platoonArg, const MessageArg& templateArg)
{
    const Actor* vehicle = FindVehicleTemplate(mBattle, templateArg);
    ObjectId id = kNoObjectId;
    // The vehicle must belong to this force's faction. Together with the checks on points, owner
    // and platoon size below, this runs before anything is sent, so a refused purchase has no
    // effect.
    if (vehicle == nullptr || vehicle->GetFaction() != mFaction || !ReadObjectOrIdArg(platoonArg, id))
        return;
    if (PointsAvailable() < vehicle->GetCost())
        return;
    const Unit* platoon = FindPlatoon(id);
    if (platoon == nullptr || platoon->mOwner != mIndex)
        return;
    const int before = platoon->CountVehicles();
    if (before >= kMaxPlatoonVehicles)
        return;
    // Helicopters and ground vehicles never share a platoon.
    const uint32_t air = vehicle->GetKindBits() & kKindRotaryWing;
    // Each member's rotary-wing bit is compared with that of the new vehicle, so one mismatch
    // refuses the purchase. An empty platoon has nothing to compare and takes either kind.
    for (int slot = 0; slot < Unit::kMaxVehicles; ++slot)
        if (const GameObject* member = platoon->GetVehicle(slot))
            if ((TemplateKindBits(mBattle, *member) & kKindRotaryWing) != air)
                return;
    const int32_t cost = vehicle->GetCost();
    MessageArg name;
    name.SetString(*templateArg.GetString());
    SendToPlatoon(mBattle, id, PlatoonSymbol::kAddPending, MessageArg(id), name);
    // Points are charged only if the platoon really holds more vehicles after the message than
    // before it. The platoon is looked up again instead of trusting the earlier pointer across the
    // send.
    if (const Unit* after = FindPlatoon(id); after != nullptr && after->CountVehicles() > before)
        mPointsSpent += cost;
}

void Force::RemoveVehicle(const MessageArg& platoonArg, const MessageArg& templateArg)
{
    const Actor* vehicle = FindVehicleTemplate(mBattle, templateArg);
    ObjectId id = kNoObjectId;
    if (vehicle == nullptr || !ReadObjectOrIdArg(platoonArg, id))
        return;
    const Unit* platoon = FindPlatoon(id);
    if (platoon == nullptr || platoon->mOwner != mIndex)
        return;
    const int before = platoon->CountVehicles();
    const int32_t cost = vehicle->GetCost();
    MessageArg name;
    name.SetString(*templateArg.GetString());
    SendToPlatoon(mBattle, id, PlatoonSymbol::kRemovePending, MessageArg(id), name);
    // The refund mirrors the charge in AddVehicle: it is given when the count has dropped or the
    // platoon no longer exists. Spent points are held at 0 or above, so a refund of 300 against
    // 200 spent leaves 0.
    if (const Unit* after = FindPlatoon(id); after == nullptr || after->CountVehicles() < before)
        mPointsSpent = std::max(0, mPointsSpent - cost);
}

void Force::ChangeWaves(int32_t step)
{
    // One wave is one more sortie for every reinforcement, so its price is the sum of their sortie
    // costs. With two reinforcements at 300 and 200, a wave costs 500 and is refused when only 400
    // points are available. Selling needs at least one wave and gives the same sum back.
    const int32_t cost = GetWaveCost();
    if (step > 0) {
        if (PointsAvailable() < cost)
            return;
        ++mWaves;
        mPointsSpent += cost;
    } else {
        if (mWaves < 1)
            return;
        --mWaves;
        mPointsSpent = std::max(0, mPointsSpent - cost);
    }
    SetWaveValues(false);
}

void Force::SetWaveValues(bool fromStock)
{
    // mReinforcementStock runs parallel to mReinforcements, so index i means the same
    // reinforcement in both. An index beyond the stock list counts as 0 sorties.
    for (int i = 0; i < mReinforcements.GetSize(); ++i)
        if (CAS* reinforcement = FindReinforcement(mBattle, mReinforcements.At(i)))
            reinforcement->SetSortiesLeft(
                fromStock ? (i < mReinforcementStock.GetSize() ? mReinforcementStock.At(i) : 0) : mWaves);
}

void Force::CloseSetup(const MessageArg& flagArg)
{
    int32_t value = 0;
    if (!flagArg.ReadInteger(value))
        return;
    const bool closed = value != 0;
    // Nothing is sent unless the state really changes, so repeating the same message does not make
    // the platoons swap twice. Without a set-up phase the state already counts as closed, and a
    // close request ends here.
    if (closed == IsSetupClosed())
        return;
    for (int i = 0; i < mPlatoons.GetSize(); ++i)
        SendToPlatoon(mBattle, mPlatoons.At(i), PlatoonSymbol::kSwapSetup, MessageArg(int32_t(closed ? 1 : 0)),
                      MessageArg());
    SetWaveValues(closed);
    mSetupClosed = closed ? 1 : 0;
}

void Force::ResetPurchases()
{
    mWaves = 0;
    mPointsSpent = 0;
    for (int i = 0; i < mReinforcements.GetSize(); ++i)
        if (CAS* reinforcement = FindReinforcement(mBattle, mReinforcements.At(i)))
            reinforcement->SetSortiesLeft(0);
    for (int i = 0; i < mPlatoons.GetSize(); ++i) {
        const Unit* platoon = FindPlatoon(mPlatoons.At(i));
        if (platoon == nullptr)
            continue;
        MessageArg point;
        // Each platoon goes back to its stored placement point. One that can no longer be found is
        // skipped.
        point.SetVector3(platoon->mPlacement);
        SendToPlatoon(mBattle, platoon->mId, ObjectSymbol::kPosition, point, MessageArg());
    }
}

int32_t Force::GetScaledRulesValue() const
{
    const RulesEngine* rules = mBattle.Rules();
    if (rules == nullptr || mIndex < 0 || mIndex >= RulesEngine::kForceCount)
        return 0;
    // The product is formed in 64 bits before the division, so large factors do not overflow, and
    // the result is clamped to the 32-bit range. 150 and 2000 give 3000. The division drops
    // fractions: 1 and 50 give 0, which HasSetupPhase treats as having no set-up phase.
    const int64_t value = int64_t(rules->mForcePercentages[size_t(mIndex)]) * mReinforcementFactor / 100;
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

int32_t Force::GetWaveCost() const
{
    int64_t cost = 0;
    for (int i = 0; i < mReinforcements.GetSize(); ++i)
        if (const CAS* reinforcement = FindReinforcement(mBattle, mReinforcements.At(i)))
            cost += reinforcement->GetSortieCost();
    return int32_t(std::clamp<int64_t>(cost, INT32_MIN, INT32_MAX));
}

int32_t Force::SumReinforcementWaves() const
{
    // Adds up the sorties left over all reinforcements, in 64 bits and then clamped, as
    // GetWaveCost does with the costs.
    int64_t waves = 0;
    for (int i = 0; i < mReinforcements.GetSize(); ++i)
        if (const CAS* reinforcement = FindReinforcement(mBattle, mReinforcements.At(i)))
            waves += reinforcement->GetSortiesLeft();
    return int32_t(std::clamp<int64_t>(waves, INT32_MIN, INT32_MAX));
}

bool Force::HasSetupPhase() const
{
    // A set-up phase needs a multiplayer battle, the network option switched on, a scaled value of
    // at least 1 and a placement circle owned by this force. It is worked out afresh on each call,
    // so the answer follows the rules and circles as they change.
    const RulesEngine* rules = mBattle.Rules();
    if (rules == nullptr || !rules->IsMultiplayer() || rules->mNetworkOptionA == 0 || GetScaledRulesValue() < 1)
        return false;
    const ObjectManager* objects = mBattle.Objects();
    if (objects == nullptr)
        return false;
    const DynamicArray<PlacementCircle>& circles = objects->GetPlacementCircles();
    for (int i = 0; i < circles.GetSize(); ++i)
        if (circles.At(i).mOwner == mIndex)
            return true;
    return false;
}

bool Force::IsSetupClosed() const
{
    // Without a set-up phase the answer is closed, whatever mSetupClosed holds. That single rule
    // keeps purchases and placement out of battles that have no such phase.
    return HasSetupPhase() ? mSetupClosed != 0 : true;
}

GameObject* Force::FindUsableReinforcement() const
{
    for (int i = 0; i < mReinforcements.GetSize(); ++i) {
        CAS* reinforcement = FindReinforcement(mBattle, mReinforcements.At(i));
        if (reinforcement != nullptr && reinforcement->HasKind(kKindCAS) && reinforcement->IsActive() &&
            reinforcement->GetSortiesLeft() > 0)
            return reinforcement;
    }
    return nullptr;
}

bool Force::HasLiveUnits() const
{
    // Looks at reinforcements only, not platoons, and is false in any battle without a set-up
    // phase.
    return HasSetupPhase() && FindUsableReinforcement() != nullptr;
}

bool Force::IsInPlacementArea(const Vector2& point) const
{
    const ObjectManager* objects = mBattle.Objects();
    if (objects == nullptr)
        return false;
    const DynamicArray<PlacementCircle>& circles = objects->GetPlacementCircles();
    for (int i = 0; i < circles.GetSize(); ++i) {
        const PlacementCircle& circle = circles.At(i);
        const float dx = circle.mX - point.x;
        const float dy = circle.mY - point.y;
        // Squared distances are compared, which avoids a square root. The edge counts as inside:
        // for a circle at (100, 100) with a squared radius of 2500, the point (130, 140) gives 900
        // + 1600 = 2500 and is accepted. Circles of other forces are ignored.
        if (circle.mOwner == mIndex && dx * dx + dy * dy <= circle.mRadiusSquared)
            return true;
    }
    return false;
}

bool Force::CheckUnitPositions() const
{
    if (IsSetupClosed())
        return true;
    // Empty platoons are passed over, but at least one platoon with vehicles must exist, so a
    // force with nothing to place fails the check. One platoon outside the circles is enough to
    // fail it too.
    bool any = false;
    for (int slot = 0; slot < kUnitSlots; ++slot) {
        const Unit* platoon = GetPlatoonAt(slot);
        if (platoon == nullptr || platoon->CountVehicles() == 0)
            continue;
        if (!IsInPlacementArea(Vector2(platoon->mPosition.x, platoon->mPosition.y)))
            return false;
        any = true;
    }
    return any;
}

// ---- Platoon lists ----

void Force::ClearUnitLists()
{
    // The reinforcement list and its stock are emptied together, since they are matched by index.
    // Call this before collecting again, because the Collect methods append to whatever is there.
    mPlatoons.RemoveAll();
    mPlatoonCount = 0;
    mReinforcements.RemoveAll();
    mReinforcementStock.RemoveAll();
}

void Force::AddPlatoon(ObjectId id)
{
    mPlatoons.Append(id);
    // The 16-bit count stops at its maximum instead of wrapping round to 0.
    if (mPlatoonCount < UINT16_MAX)
        ++mPlatoonCount;
    if (Unit* platoon = FindPlatoon(id))
        platoon->mListIndex = mPlatoons.GetSize() - 1;
}

void Force::CollectPlatoons()
{
    ObjectManager* objects = mBattle.Objects();
    if (objects == nullptr)
        return;
    // CAS objects are left out here because CollectReinforcements gathers them into their own
    // list.
    objects->GetUnitRegistry().ForEach([this](GameObject* unit) {
        if (unit->mOwner == mIndex && !unit->HasKind(kKindCAS))
            AddPlatoon(unit->mId);
    });
    // A force that is not computer controlled starts with its first platoon selected, through the
    // same message path as a later selection.
    if (mComputerControlled == 0 && mPlatoons.GetSize() > 0)
        HandleMessage(ForceSymbol::kSelect, MessageArg(mPlatoons.At(0)), MessageArg());
}

void Force::CollectReinforcements()
{
    ObjectManager* objects = mBattle.Objects();
    if (objects == nullptr)
        return;
    objects->GetObjectRegistry().ForEach([this](GameObject* object) {
        if (object->mOwner != mIndex || !object->HasKind(kKindCAS))
            return;
        mReinforcements.Append(object->mId);
        const auto* reinforcement = dynamic_cast<const CAS*>(object);
        // The sorties left at this moment become the stock, so this has to run before waves alter
        // them. An entry is added even when the cast fails, which keeps both lists the same
        // length.
        mReinforcementStock.Append(reinforcement != nullptr ? reinforcement->GetSortiesLeft() : 0);
    });
}

Unit* Force::GetPlatoonAt(int slot) const
{
    // Null means either an empty slot or an id whose platoon is gone. Callers treat the two alike.
    const ObjectId id = GetUnitAt(slot);
    return id != kNoObjectId ? FindPlatoon(id) : nullptr;
}

// ---- Selection ----

namespace {

// A platoon that is no longer selected stops running its engines.
void ForgetSelectedPlatoon(const BattleParts& battle, const Unit* platoon)
{
    if (Arbiter* arbiter = battle.GetArbiter(); arbiter != nullptr && arbiter->mSelectedPlatoon == platoon)
        arbiter->mSelectedPlatoon = nullptr;
}

} // namespace

void Force::SetPlayerUnit(Unit* platoon)
{
    if (platoon == nullptr) {
        ClearPlayerUnit();
        return;
    }
    // The old platoon is found through mPlayerUnit, so it has to be released before the new id is
    // stored. Choosing the same platoon again skips the release.
    if (Unit* old = GetPlayerUnit(); old != nullptr && old != platoon) {
        old->SetSelected(false);
        old->SetVehiclesSelected(false);
        ForgetSelectedPlatoon(mBattle, old);
        old->UpdateEngineSound();
    }
    mPlayerUnit = platoon->mId;
    platoon->SetVehiclesSelected(true);
    platoon->SetSelected(true);
    const bool local = IsLocalForce();
    // Only the local force may set the arbiter's selected platoon. Other forces keep their own
    // selection in mPlayerUnit without touching what the local player has selected.
    if (Arbiter* arbiter = mBattle.GetArbiter(); local && arbiter != nullptr)
        arbiter->mSelectedPlatoon = platoon;
    platoon->UpdateEngineSound();
}

void Force::ClearPlayerUnit()
{
    // If the stored id no longer leads to a platoon, there is nothing to deselect and only the id
    // is reset.
    if (Unit* platoon = GetPlayerUnit()) {
        platoon->SetSelected(false);
        platoon->SetVehiclesSelected(false);
        ForgetSelectedPlatoon(mBattle, platoon);
        platoon->UpdateEngineSound();
    }
    mPlayerUnit = kNoObjectId;
}

Unit* Force::GetPlayerUnit() const
{
    return mPlayerUnit != kNoObjectId ? FindPlatoon(mPlayerUnit) : nullptr;
}

Unit* Force::SelectNextUnit() const
{
    return SelectUnit(1);
}

Unit* Force::SelectPreviousUnit() const
{
    return SelectUnit(-1);
}

Unit* Force::SelectUnit(int step) const
{
    Unit* start = nullptr;
    // The walk starts from the platoon the observer follows, which may belong to another force,
    // and falls back on this force's selected platoon.
    if (const Observer* observer = mBattle.GetObserver())
        start = FindPlatoon(observer->GetFollowedId());
    if (start == nullptr)
        start = GetPlayerUnit();
    if (start != nullptr) {
        if (start->mOwner == mIndex) {
            const uint16_t found = FindUnitSlot(start->mId);
            // If the start platoon is not in a slot, the walk begins just outside the range: from
            // -1 going forward the first slot tried is 0, and from kUnitSlots going back it is the
            // last one. The final step of a full round returns to the start slot, so a lone live
            // platoon finds itself again.
            const int from = found != kNoSlot ? int(found) : (step > 0 ? -1 : kUnitSlots);
            for (int k = 1; k <= kUnitSlots; ++k)
                if (Unit* platoon = GetPlatoonAt(Wrap16(from + step * k)); HasLiveVehicle(platoon))
                    return platoon;
        }
        // When the start platoon is not ours, or ours has no live successor, team mates are tried
        // before all other forces.
        if (Unit* platoon = WalkForces(*start, step, true))
            return platoon;
        if (Unit* platoon = WalkForces(*start, step, false))
            return platoon;
    }
    for (int k = 0; k < kUnitSlots; ++k) {
        // The last resort asks only for vehicles, not live ones, so a platoon already destroyed
        // can be returned here when nothing better was found.
        Unit* platoon = GetPlatoonAt(step > 0 ? k : kUnitSlots - 1 - k);
        if (platoon != nullptr && platoon->CountVehicles() > 0)
            return platoon;
    }
    return nullptr;
}

// Forces from the start platoon's onward (1 to the force count, wrapping, this force skipped)
// until the walk comes round to this force a second time.
Unit* Force::WalkForces(const Unit& start, int step, bool ownTeamOnly) const
{
    const RulesEngine* rules = mBattle.Rules();
    // The count is capped at kForceCount - 1, the highest force number, so the walk does not go
    // past it when the rules name more forces.
    const int count = rules != nullptr ? std::min(rules->mForceCount, RulesEngine::kForceCount - 1) : 0;
    if (count < 1)
        return nullptr;
    bool wrapped = false;
    // Steps to the neighbouring force and jumps to the other end when it leaves 1 to count. The
    // wrapped flag tells the slot search below that the start force is being visited again.
    auto next = [&](int force) {
        force += step;
        if (force > count || force < 1) {
            force = step > 0 ? 1 : count;
            wrapped = true;
        }
        return force;
    };
    const int startForce = start.mOwner;
    int force = startForce;
    if (force < 1 || force > count)
        force = step > 0 ? 1 : count;
    else if (force == mIndex)
        force = next(force);
    bool passedSelf = false;
    // Twice round at most, also when this force lies outside 1 to the count.
    for (int guard = 0; guard < 2 * count + 2; ++guard) {
        // With 3 forces, this one being 1 and the start platoon in force 2, a forward walk visits
        // 2, 3, skips 1, then visits 2 and 3 again and ends at 1.
        if (force == mIndex) {
            if (passedSelf)
                break;
            passedSelf = true;
            force = next(force);
            continue;
        }
        const Force* other = rules->GetForce(force);
        if (other != nullptr && (!ownTeamOnly || other->mTeam == mTeam)) {
            int first = step > 0 ? 0 : kUnitSlots - 1;
            // On the first visit to the start force the search begins just past the start platoon.
            // After wrapping, all its slots are searched, which covers those skipped before. If
            // the start platoon sits in the last slot, the loop below simply does not run.
            if (force == startForce && !wrapped)
                if (const uint16_t slot = other->FindUnitSlot(start.mId); slot != kNoSlot)
                    first = int(slot) + step;
            for (int slot = first; slot >= 0 && slot < kUnitSlots; slot += step) {
                Unit* platoon = other->GetPlatoonAt(slot);
                if (platoon != nullptr && platoon->mVisible != 0 && HasLiveVehicle(platoon))
                    return platoon;
            }
        }
        force = next(force);
    }
    return nullptr;
}

// ---- Per frame ----

void Force::Update(float dt)
{
    if (mController != nullptr && mController->IsActive())
        mController->Update(dt);
    if (IsLocalForce())
        ReselectIfDestroyed(dt);
}

void Force::ReselectIfDestroyed(float dt)
{
    Observer* observer = mBattle.GetObserver();
    Unit* platoon = GetPlayerUnit();
    if (platoon == nullptr && observer != nullptr)
        platoon = FindPlatoon(observer->GetFollowedId());
    if (platoon == nullptr || HasLiveVehicle(platoon))
        return;
    // The timer is armed when a destroyed platoon is first noticed and then runs down by dt each
    // frame. At 0 or below the switch is made, unless all outcomes are decided. It counts only
    // while the platoon has no live vehicle.
    if (mReselectTimer <= 0.0f)
        mReselectTimer = kReselectDelay;
    mReselectTimer -= dt;
    const RulesEngine* rules = mBattle.Rules();
    if (mReselectTimer > 0.0f || (rules != nullptr && rules->mAllDecided != 0))
        return;
    Unit* next = SelectNextUnit();
    if (next == nullptr)
        return;
    // A platoon of another force cannot become this force's selection, so only the arbiter points
    // to it. The pointer is set before ClearPlayerUnit, which drops it only if it still names the
    // old platoon, so the new value survives.
    if (next->mOwner != mIndex) {
        if (Arbiter* arbiter = mBattle.GetArbiter())
            arbiter->mSelectedPlatoon = next;
        ClearPlayerUnit();
    } else if (Router* router = RouterOf(mBattle)) {
        // With a router the selection travels as a message addressed to this force, so it takes
        // the normal message path. Without one, HandleMessage is called directly.
        router->SendMessage(Router::kTargetForce, MessageArg(mIndex), ForceSymbol::kSelect, MessageArg(next->mId),
                            MessageArg());
    } else {
        HandleMessage(ForceSymbol::kSelect, MessageArg(next->mId), MessageArg());
    }
    if (observer != nullptr) {
        observer->LookAt(next);
        observer->Follow(next);
    }
    if (InterfaceObserver* ui = GetInterfaceObserver())
        ui->OnSelectionChanged();
}

// ---- Queries ----

int Force::CountLiveVehicles() const
{
    int count = 0;
    for (int i = 0; i < mPlatoons.GetSize(); ++i)
        if (const Unit* platoon = GetPlatoonAt(i))
            count += platoon->CountLiveVehicles();
    return count;
}

int Force::CountLivePlatoons() const
{
    int count = 0;
    for (int i = 0; i < mPlatoons.GetSize(); ++i)
        count += HasLiveVehicle(GetPlatoonAt(i)) ? 1 : 0;
    return count;
}

bool Force::FindUnitWith(Unit*& out, const Vector3& point, bool leadOnly) const
{
    // The first match in list order wins, not the nearest. When false is returned, out is left
    // untouched, so callers must check the result before using it.
    for (int i = 0; i < mPlatoons.GetSize(); ++i)
        if (Unit* platoon = GetPlatoonAt(i); platoon != nullptr && platoon->CanSeePoint(point, leadOnly)) {
            out = platoon;
            return true;
        }
    return false;
}

bool Force::FindFirstUnit(Unit*& out, const Vector3& point) const
{
    // Unlike FindUnitWith, this asks for a live vehicle and for sight range to the point rather
    // than for CanSeePoint.
    for (int i = 0; i < mPlatoons.GetSize(); ++i)
        if (Unit* platoon = GetPlatoonAt(i); HasLiveVehicle(platoon) && platoon->IsWithinSightRange(point)) {
            out = platoon;
            return true;
        }
    return false;
}

bool Force::HasUnitWithProperty63() const
{
    for (int slot = 0; slot < kUnitSlots; ++slot)
        if (const Unit* platoon = GetPlatoonAt(slot); platoon != nullptr && platoon->AnyVehicleCan(kArtilleryOrder))
            return true;
    return false;
}

bool Force::HasUnitOfClass6() const
{
    for (int slot = 0; slot < kUnitSlots; ++slot)
        if (const Unit* platoon = GetPlatoonAt(slot);
            platoon != nullptr && platoon->GetCurrentOrderType() == kOrderType6 && platoon->HasLiveOrder())
            return true;
    return false;
}

// The object is in the force controller's spotted map, whatever its mask.
bool Force::HasCommanderEffect(ObjectId id) const
{
    return mController != nullptr && mController->IsSpotted(id);
}

bool Force::GetSpottedMask(ObjectId id, uint32_t& mask) const
{
    return mController != nullptr && mController->GetSpottedMask(id, mask);
}

// ---- Records ----

void Force::RecordLoss(ObjectId destroyed, ObjectId attacker)
{
    mLosses.Append(DestructionRecord{destroyed, attacker});
}

void Force::RecordKill(ObjectId destroyed, ObjectId attacker)
{
    mKills.Append(DestructionRecord{destroyed, attacker});
}

namespace {

// The force's saved fields in record order; a force reads them into a ForceRecord.
template <class Record, class Fields>
void VisitForceFields(Record& r, Fields& f)
{
    // Writer and reader share this list, so the two cannot drift apart. The order is the file
    // layout: moving, adding or removing a field makes existing records unreadable or misread.
    // Force and ForceRecord must both have members with these names.
    f(r.mName);
    f(r.mIndex);
    f(r.mTeam);
    f(r.mOutcome);
    f(r.mPlayerUnit);
    f(r.mReselectTimer);
}

} // namespace

bool Force::WriteBinary(std::ostream& out) const
{
    ObjectRecord::BinaryWriter writer(out);
    VisitForceFields(*this, writer);
    return writer.Done();
}

bool Force::ReadRecord(std::istream& in, ForceRecord& record)
{
    ObjectRecord::BinaryReader reader(in);
    VisitForceFields(record, reader);
    return reader.Done();
}

bool Force::AcceptsRecord(const ForceRecord& record) const
{
    return AcceptsRecord(record, mIndex);
}

bool Force::AcceptsRecord(const ForceRecord& record, int32_t index)
{
    // The timer must be finite because a bad value would break ReselectIfDestroyed: NaN fails
    // every comparison there, so the delay would be skipped, while positive infinity would never
    // run down.
    if (record.mIndex == index && record.mOutcome >= kUndecided && record.mOutcome <= kLost &&
        std::isfinite(record.mReselectTimer))
        return true;
    gDebugLog << "Force " << index << ": saved record of index " << record.mIndex << " with outcome " << record.mOutcome
              << " refused" << '\n';
    gDebugLog.Flush();
    return false;
}

void Force::ApplyRecord(const ForceRecord& record)
{
    // The index is not copied, because AcceptsRecord has already required it to match. Nothing is
    // checked here, so callers must have accepted the record first.
    mName = record.mName;
    mTeam = record.mTeam;
    mOutcome = record.mOutcome;
    mReselectTimer = record.mReselectTimer;
    if (record.mPlayerUnit == kNoObjectId)
        ClearPlayerUnit();
    else if (Unit* platoon = FindPlatoon(record.mPlayerUnit))
        SetPlayerUnit(platoon);
    else
        mPlayerUnit = record.mPlayerUnit;
}

bool Force::ReadBinary(std::istream& in)
{
    // The fields go into a temporary record that is applied only once it is complete and accepted,
    // so a failed load leaves the force as it was, though the stream has moved on.
    ForceRecord record;
    if (!ReadRecord(in, record)) {
        gDebugLog << "Force " << mIndex << ": saved record cut short" << '\n';
        gDebugLog.Flush();
        return false;
    }
    if (!AcceptsRecord(record))
        return false;
    ApplyRecord(record);
    return true;
}
