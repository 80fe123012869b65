/*
 * Runs one platoon: messages become queued orders, Update runs the front order, and a list of
 * targets is shared out among the vehicles. The platoon is known by its id and looked up again
 * after steps that send messages, because those may remove it. Update first sees to the orders,
 * then drops stale targets, and at intervals scans for new ones, assigns them and reports
 * minefields. The scan does not change the target list itself but sends the platoon add and remove
 * messages, which HandleMessage carries out. A save holds the orders, the targets and then the
 * controller's own fields, and loading must follow that order.
 */
#include "units/PlatoonController.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>

#include "core/Clock.h"
#include "core/DebugLog.h"
#include "mapobjects/KeyPath.h"
#include "objects/Actor.h"
#include "objects/GameObject.h"
#include "objects/MessageHub.h"
#include "objects/MessageSymbols.h"
#include "objects/Minefield.h"
#include "objects/ObjectLookup.h"
#include "objects/ObjectManager.h"
#include "objects/ForceState.h"
#include "world/GameServices.h"
#include "world/InterfaceObserver.h"
#include "objects/ObjectIdArg.h"
#include "objects/RecordFields.h"
#include "objects/BattleRules.h"
#include "units/ArtilleryOrder.h"
#include "units/EngineeringOrders.h"
#include "units/MoveToLocationOrder.h"
#include "objects/PlatoonVoice.h"
#include "units/Unit.h"

using namespace ObjectRecord;

namespace {

// Rules of engagement under which the platoon takes no targets of its own.
constexpr int32_t kHoldFire = 3;
// Rules of engagement under which the platoon's scan takes only what others spotted for it.
constexpr int32_t kOutsideSpotsOnly = 2;

// A route patrol takes this many of a path marker's points.
constexpr int kPatrolPathPoints = 4;

// The path marker that carries route points, or null for any other object.
const KeyPath* AsKeyPath(const GameObject& object)
{
    // The kind test is what makes the static_cast valid.
    return object.HasKind(kKindKeyPath) ? static_cast<const KeyPath*>(&object) : nullptr;
}

// An order symbol without the arguments it needs does nothing.
bool RefuseOrder(int32_t symbol, const char* why)
{
    // Returns false so that a handler can log and report the message as not handled in one return.
    gDebugLog << "PlatoonController: order " << symbol << " ignored: " << why << '\n';
    gDebugLog.Flush();
    return false;
}

const ForceState* PlatoonForce(const Unit& platoon)
{
    // Null when the battle has no rules, so callers test the result before using the force.
    const BattleRules* rules = BattleRulesOf(platoon.GetBattle());
    return rules != nullptr ? rules->GetForce(platoon.mOwner) : nullptr;
}

} // namespace

PlatoonController::PlatoonController() : PlatoonController(CurrentBattle()) {}

PlatoonController::PlatoonController(BattleParts& battle) : OrderController(battle), mTargets(battle)
{
    // Room for the usual sizes is set aside once: mCandidates and mWalk are refilled again and
    // again and need more memory only beyond these sizes.
    mTargets.Reserve(2 * Unit::kMaxVehicles, Unit::kMaxVehicles);
    mCandidates.reserve(kUsualContacts);
    mWalk.reserve(2 * Unit::kMaxVehicles);
}

void PlatoonController::BindUnit(ObjectId id)
{
    const ObjectManager* objects = GetBattle().Objects();
    // An unknown id changes nothing. A controller that was never bound stays inactive, and Update
    // returns at once for it.
    if (objects == nullptr || objects->FindUnit(id) == nullptr)
        return;
    mUnitId = id;
    mActive = true;
}

Unit* PlatoonController::FindPlatoon() const
{
    // Looked up on each call rather than kept as a pointer, which would dangle once the platoon is
    // gone. Null means no object manager or no such platoon.
    const ObjectManager* objects = GetBattle().Objects();
    return objects != nullptr ? objects->FindUnit(mUnitId) : nullptr;
}

void PlatoonController::SendToPlatoon(int32_t symbol, const MessageArg& a, const MessageArg& b) const
{
    if (Unit* platoon = FindPlatoon())
        SendObjectMessage(platoon, symbol, a, b);
}

void PlatoonController::DropTarget(ObjectId id) const
{
    // Goes by message instead of calling RemoveTarget; the handler takes the target from the
    // second argument.
    SendToPlatoon(PlatoonSymbol::kRemoveTarget, MessageArg(uint32_t(mUnitId)), MessageArg(uint32_t(id)));
}

void PlatoonController::RemoveTarget(ObjectId id)
{
    if (Target* target = mTargets.Find(id)) {
        // The users are released first, because their lists go away with the target.
        target->ReleaseUsers();
        mTargets.Remove(id);
    }
}

// ---- Contacts ----

void PlatoonController::SwapContactBits(int slotA, int slotB)
{
    Unit* platoon = FindPlatoon();
    if (platoon == nullptr || slotA < 0 || slotA >= Unit::kMaxVehicles || slotB < 0 || slotB >= Unit::kMaxVehicles)
        return;
    // Each slot owns one bit of a contact's mask. Swapping slots 0 and 1 in the mask 0101 finds
    // the first bit set and the second clear, clears both to 0100 and sets the other one, giving
    // 0110.
    const uint16_t bitA = uint16_t(1u << slotA);
    const uint16_t bitB = uint16_t(1u << slotB);
    for (auto& [id, mask] : platoon->mContacts) {
        const bool a = (mask & bitA) != 0;
        const bool b = (mask & bitB) != 0;
        // Both old bits are saved above before either is cleared. With slotA equal to slotB the
        // bit is cleared and set again, so the mask does not change.
        mask = uint16_t(mask & ~(bitA | bitB));
        mask = uint16_t(mask | (a ? bitB : 0) | (b ? bitA : 0));
    }
}

void PlatoonController::ClearContactBit(int slot)
{
    Unit* platoon = FindPlatoon();
    if (platoon == nullptr || slot < 0 || slot >= Unit::kMaxVehicles)
        return;
    // A contact whose mask falls to 0 stays in the list and still counts in its size, which
    // ScanAndAssign uses for its limit.
    for (auto& [id, mask] : platoon->mContacts)
        mask = uint16_t(mask & ~(1u << slot));
}

// ---- Messages ----

bool PlatoonController::HandleMessage(int32_t symbol, const MessageArg& a, const MessageArg& b)
{
    // May be null; the cases that use the platoon test it themselves, while the others work on the
    // target list alone.
    Unit* platoon = FindPlatoon();
    bool handled = false;
    switch (symbol) {
    case PlatoonSymbol::kContactGained: {
        handled = true;
        ObjectId spotter = 0;
        ObjectId seen = kNoObjectId;
        const ObjectManager* objects = GetBattle().Objects();
        // Goes on only when the second argument is kNoObjectId, the object seen is an existing
        // actor, and the platoon may pick targets. The message counts as handled either way.
        if (platoon == nullptr || !ReadObjectIdArg(b, spotter) || spotter != kNoObjectId || !ReadObjectIdArg(a, seen) ||
            platoon->mRulesOfEngagement == kHoldFire || objects == nullptr || objects->FindActor(seen) == nullptr)
            break;
        // Walks a copy, since each DropTarget message may take an entry out of the list. The
        // lookup inside the loop skips those already gone.
        mWalk = mTargets.GetOrder();
        for (ObjectId id : mWalk)
            if (const Target* target = mTargets.Find(id);
                target != nullptr && (target->GetPriority() == 0 || target->GetPriority() == 1000))
                DropTarget(id);
        break;
    }
    case PlatoonSymbol::kAttack: {
        ObjectId id = kNoObjectId;
        if (!ReadObjectIdArg(b, id))
            break;
        // Works as a switch: an attack on an object already targeted takes it off the list, and
        // the next one puts it back.
        if (mTargets.Find(id) != nullptr)
            RemoveTarget(id);
        else
            mTargets.AddObject(id, true);
        break;
    }
    case PlatoonSymbol::kMove:
    case PlatoonSymbol::kRally:
    case PlatoonSymbol::kPatrol:
    case PlatoonSymbol::kArtillery:
        if (platoon != nullptr)
            handled = Move(*platoon, symbol, a, b);
        // A refused move ends here without going on to the base; the other cases fall through to
        // it.
        if (!handled)
            return false;
        break;
    case PlatoonSymbol::kDeployBridge:
    case PlatoonSymbol::kRetrieveBridge:
    case PlatoonSymbol::kLayMines:
    case PlatoonSymbol::kClearMines:
        if (platoon != nullptr)
            handled = BuildOrder(*platoon, symbol, a, b);
        break;
    case PlatoonSymbol::kMoveToObject:
    case PlatoonSymbol::kRoam:
    case PlatoonSymbol::kFollow:
    case PlatoonSymbol::kRoutePatrol:
        if (platoon != nullptr)
            handled = OrderAtObject(*platoon, symbol, a, b);
        break;
    case PlatoonSymbol::kBehaviour: {
        int32_t behaviour = 0;
        float parameter = 0.0f;
        // Both values are read and checked before either is stored, so a refused message leaves
        // the old pair together.
        if (!a.ReadInteger(behaviour) || !b.ReadFloat(parameter) || !std::isfinite(parameter))
            return RefuseOrder(symbol, "no behaviour and parameter");
        mBehaviour = behaviour;
        mBehaviourParameter = parameter;
        break;
    }
    case PlatoonSymbol::kTargetLost: {
        ObjectId targetId = kNoObjectId;
        ObjectId user = kNoObjectId;
        // The first argument names the target, the second the one who lost it. Without both ids,
        // or with a target not on the list, nothing happens.
        Target* target = ReadObjectIdArg(a, targetId) && ReadObjectIdArg(b, user) ? mTargets.Find(targetId) : nullptr;
        if (target == nullptr)
            break;
        // When the platoon itself lost the target, it is removed for everyone. When a vehicle did,
        // only that vehicle is taken off the target's two user lists.
        if (user == mUnitId) {
            SendToPlatoon(PlatoonSymbol::kRemoveTarget, MessageArg(uint32_t(user)), MessageArg(uint32_t(targetId)));
            break;
        }
        for (std::vector<ObjectId>* users : {&target->mPrimaryUsers, &target->mSecondaryUsers})
            for (auto it = users->begin(); it != users->end();)
                if (*it == user) {
                    // erase returns the next element, so the loop steps forward itself only when
                    // nothing was removed. The vehicle is off the list before it is told to drop
                    // the target.
                    it = users->erase(it);
                    SendObjectMessage(GetBattle(), user, VehicleSymbol::kDropTarget, MessageArg(), MessageArg());
                } else {
                    ++it;
                }
        break;
    }
    case PlatoonSymbol::kAddTarget: {
        ObjectId id = kNoObjectId;
        // Under hold fire the target is not added and the sender is not told, so ScanForTargets
        // looks the target up again after sending this.
        if (platoon != nullptr && platoon->mRulesOfEngagement != kHoldFire && ReadObjectIdArg(b, id))
            mTargets.AddObject(id);
        break;
    }
    case PlatoonSymbol::kRemoveTarget: {
        ObjectId id = kNoObjectId;
        if (ReadObjectIdArg(b, id))
            RemoveTarget(id);
        break;
    }
    case PlatoonSymbol::kClearTargets: mTargets.Clear(); break;
    case PlatoonSymbol::kUndesignate: {
        ObjectId id = kNoObjectId;
        // Only the mark is cleared; the target stays on the list with its users.
        if (Target* target = ReadObjectIdArg(a, id) ? mTargets.Find(id) : nullptr)
            target->mDesignated = false;
        break;
    }
    default: break;
    }
    // The cancel has no case above: it reaches the base through the default and empties the queue
    // there.
    const bool base = OrderController::HandleMessage(symbol, a, b);
    return handled || base;
}

bool PlatoonController::Move(Unit& platoon, int32_t symbol, const MessageArg& a, const MessageArg& b)
{
    // The arguments are checked before anything is changed, so a refused message leaves the orders
    // and the rally point as they were.
    const Vector3* point = a.GetVector3();
    if (point == nullptr)
        return RefuseOrder(symbol, "no point");
    if (!point->IsFinite())
        return RefuseOrder(symbol, "point not finite");
    float heading = 0.0f;
    // The heading is optional and read for kMove alone. A missing one is fine, but one that is
    // given and not finite refuses the whole order.
    const bool hasHeading = symbol == PlatoonSymbol::kMove && b.ReadFloat(heading);
    if (hasHeading && !std::isfinite(heading))
        return RefuseOrder(symbol, "heading not finite");
    const Vector3 destination = *point;
    Vector3 from;
    platoon.GetPosition(from);
    // The straight way, squared, for Acknowledge to compare with the length of the route.
    const float distanceSquared = (destination - from).LengthSquared();

    // A rally only records the point; the order queue is not touched.
    if (symbol == PlatoonSymbol::kRally) {
        mRallyPoint = destination;
        mRallyPointGiven = true;
        PlatoonVoice::Report(platoon, [this] {
            std::string name = PlatoonVoice::Name(GetBattle(), "ga#.wav");
            PlatoonVoice::Fill(name,
                               PlatoonVoice::OneInThree() ? PlatoonVoice::Digit(1, 8) : PlatoonVoice::Digit(1, 5));
            return name;
        });
        return true;
    }
    if (symbol == PlatoonSymbol::kArtillery) {
        // The queue is emptied first, so the artillery order becomes the front order at once.
        StopAndClear();
        PushFrontOrder(std::make_unique<ArtilleryOrder>(GetBattle(), platoon.mId, destination));
        return true;
    }
    const uint32_t type = symbol == PlatoonSymbol::kMove ? MoveOrder::kType : PatrolOrder::kType;
    Order* front = GetFrontOrder();
    // With an empty queue a new order is made. When the front order is already of the type asked
    // for, the point becomes a further destination of it, so repeated messages build up a route.
    if (front == nullptr) {
        std::unique_ptr<MoveOrder> order;
        if (symbol == PlatoonSymbol::kMove)
            order = std::make_unique<MoveOrder>(GetBattle(), platoon.mId, destination);
        else
            order = std::make_unique<PatrolOrder>(GetBattle(), platoon.mId, destination);
        // The heading must be set while the order is still held here, before AppendOrder takes it.
        if (hasHeading)
            order->SetFinalHeading(heading);
        // Acknowledge reads the order's route, so it comes before std::move hands the order to the
        // queue.
        Acknowledge(platoon, symbol == PlatoonSymbol::kMove ? "ma1.wav" : "pa1.wav", *order, distanceSquared);
        AppendOrder(std::move(order));
    } else if (front->GetTypeCode() == type) {
        // The cast holds because type is the move or the patrol code here, and both classes are
        // MoveOrders.
        static_cast<MoveOrder*>(front)->AddDestination(destination);
        const int highest = symbol == PlatoonSymbol::kMove ? 8 : 5;
        PlatoonVoice::Report(platoon, [this, highest] {
            std::string name = PlatoonVoice::Name(GetBattle(), "ga#.wav");
            PlatoonVoice::Fill(name, PlatoonVoice::Digit(1, highest));
            return name;
        });
    } else {
        StopAndClear();
    }
    return true;
}

bool PlatoonController::BuildOrder(Unit& platoon, int32_t symbol, const MessageArg& a, const MessageArg& b)
{
    const Vector2* point = a.GetVector2();
    if (point == nullptr)
        return RefuseOrder(symbol, "no point");
    if (!point->IsFinite())
        return RefuseOrder(symbol, "point not finite");
    Vector3 from;
    platoon.GetPosition(from);
    const float distanceSquared = (*point - Vector2(from.x, from.y)).LengthSquared();
    const ObjectManager* objects = GetBattle().Objects();
    std::unique_ptr<Order> order;
    const char* voice = nullptr;
    // The new order is built in full before the queue is touched. A missing argument or a wrong
    // object returns from inside the switch, and the platoon carries on with what it was doing.
    switch (symbol) {
    case PlatoonSymbol::kDeployBridge:
        order = std::make_unique<DeployBridgeOrder>(GetBattle(), platoon.mId, *point);
        voice = "bda1.wav";
        break;
    case PlatoonSymbol::kRetrieveBridge: {
        ObjectId bridge = kNoObjectId;
        if (!ReadObjectIdArg(b, bridge))
            return RefuseOrder(symbol, "no bridge");
        const GameObject* object = FindObject(GetBattle(), bridge);
        // The id must name an existing object of the bridge kind. Unlike a missing argument, a
        // wrong object is refused without a line in the log.
        if (object == nullptr || !object->HasKind(kKindBridge))
            return false;
        order = std::make_unique<RetrieveBridgeOrder>(GetBattle(), platoon.mId, *point, bridge);
        voice = "bra1.wav";
        break;
    }
    case PlatoonSymbol::kLayMines: {
        float parameter = 0.0f;
        // The parameter is required here, while OrderAtObject lets its own be left out.
        if (!b.ReadFloat(parameter))
            return RefuseOrder(symbol, "no minefield parameter");
        if (!std::isfinite(parameter))
            return RefuseOrder(symbol, "parameter not finite");
        order = std::make_unique<LayMinefieldOrder>(GetBattle(), platoon.mId, *point, parameter);
        voice = "mda1.wav";
        break;
    }
    // Stands for kClearMines: HandleMessage passes only the four engineering symbols, and the
    // other three have cases above.
    default: {
        ObjectId minefield = kNoObjectId;
        if (!ReadObjectIdArg(b, minefield))
            return RefuseOrder(symbol, "no minefield");
        const GameObject* object = objects != nullptr ? objects->FindObject(minefield) : nullptr;
        if (object == nullptr || !object->HasKind(kKindMinefield))
            return false;
        order = std::make_unique<ClearMinefieldOrder>(GetBattle(), platoon.mId, *point, minefield);
        voice = "mra1.wav";
        break;
    }
    }
    // From here nothing can be refused. The old orders go first, then the new one is announced
    // while it is still held here, then it is queued.
    StopAndClear();
    Acknowledge(platoon, voice, *order, distanceSquared);
    AppendOrder(std::move(order));
    return true;
}

bool PlatoonController::OrderAtObject(Unit& platoon, int32_t symbol, const MessageArg& a, const MessageArg& b)
{
    ObjectId id = kNoObjectId;
    if (!ReadObjectIdArg(a, id))
        return RefuseOrder(symbol, "no object");
    float parameter = 0.0f;
    // For these two symbols the second argument may be a float or absent; anything else is
    // refused. Follow and route patrol do not look at it, and their parameter stays 0.
    if ((symbol == PlatoonSymbol::kMoveToObject || symbol == PlatoonSymbol::kRoam) && !b.ReadFloat(parameter) &&
        !b.IsNone())
        return RefuseOrder(symbol, "no parameter");
    if (!std::isfinite(parameter))
        return RefuseOrder(symbol, "parameter not finite");
    const GameObject* object = FindObject(GetBattle(), id);
    // The object may be gone by the time the message arrives; the queue is then left alone and
    // nothing is logged.
    if (object == nullptr)
        return false;
    const Vector2 where(object->mPosition.x, object->mPosition.y);
    Order* front = GetFrontOrder();
    switch (symbol) {
    case PlatoonSymbol::kMoveToObject: {
        // A running order of this type is extended instead of replaced. A finished one is not,
        // because Update is about to drop it and the new point would be lost with it.
        if (front != nullptr && front->GetTypeCode() == MoveToLocationOrder::kType && !front->IsFinished()) {
            static_cast<MoveOrder*>(front)->AddDestination(Vector3(where.x, where.y, 0.0f));
            return false;
        }
        StopAndClear();
        auto order = std::make_unique<MoveToLocationOrder>(GetBattle(), platoon.mId, where, parameter);
        // A path marker's points follow its own place, up to the first unused one (a world file
        // may hold anything: a point that is no number ends them too).
        if (const KeyPath* path = AsKeyPath(*object))
            for (const Vector2& point : path->mPoints) {
                // The first point with a negative coordinate ends the list, and later ones are not
                // looked at: (10, 20), (-1, -1), (30, 40) adds only (10, 20).
                if (point.x < 0.0f || point.y < 0.0f || !point.IsFinite())
                    break;
                order->AddDestination(Vector3(point.x, point.y, 0.0f));
            }
        AppendOrder(std::move(order));
        return true;
    }
    case PlatoonSymbol::kRoam:
        StopAndClear();
        AppendOrder(std::make_unique<RoamOrder>(GetBattle(), platoon.mId, where, parameter));
        return true;
    case PlatoonSymbol::kFollow:
        StopAndClear();
        // Takes the object's id and not its place, since the object may move while it is followed.
        AppendOrder(std::make_unique<FollowOrder>(GetBattle(), platoon.mId, id));
        return true;
    default: {
        // A route patrol already at the front gets the object's place as one more destination.
        if (front != nullptr && front->GetTypeCode() == RoutePatrolOrder::kType) {
            static_cast<MoveOrder*>(front)->AddDestination(Vector3(where.x, where.y, 0.0f));
            return true;
        }
        StopAndClear();
        Polygon route;
        if (const KeyPath* path = AsKeyPath(*object)) {
            // The marker's place, then its first four points that are in use.
            route.AddPoint(where);
            for (int i = 0; i < kPatrolPathPoints; ++i) {
                // Counts on the marker holding at least kPatrolPathPoints points, as the index is
                // not checked against the list.
                const Vector2& point = path->mPoints[size_t(i)];
                // An unused point is skipped, not taken as the end as in kMoveToObject: (10, 20),
                // (-1, -1), (30, 40), (50, 60) adds three points after the marker's place.
                if (point.x != -1.0f && point.y != -1.0f && point.IsFinite())
                    route.AddPoint(point);
            }
        } else {
            // An object that is no path marker gives a route of two points: from where the platoon
            // stands now to the object.
            Vector3 from;
            platoon.GetPosition(from);
            route.AddPoint(Vector2(from.x, from.y));
            route.AddPoint(where);
        }
        AppendOrder(std::make_unique<RoutePatrolOrder>(GetBattle(), platoon.mId, route));
        return true;
    }
    }
}

void PlatoonController::Acknowledge(const Unit& platoon, const char* code, const Order& order,
                                    float distanceSquared) const
{
    // The lambda captures by reference, so Report must be finished with it before Acknowledge
    // returns.
    PlatoonVoice::Report(platoon, [&] {
        std::string name = PlatoonVoice::Name(GetBattle(), code);
        // One time in three the generic answer replaces the order's own; the detour check below
        // can still replace either.
        if (PlatoonVoice::OneInThree())
            name = PlatoonVoice::GenericAcknowledgement(GetBattle());
        // A route much longer than the way as the crow flies: the platoon takes a detour.
        if (const auto* move = dynamic_cast<const MoveOrder*>(&order)) {
            const float length = move->GetRoute().GetLength();
            // Squares are compared to avoid a root: the route counts as a detour when it is longer
            // than about 1.41 times the straight way. For a distance of 100 the limit is 20000, so
            // a length of 142 (20164) is a detour and 141 (19881) is not.
            if (2.0f * distanceSquared < length * length) {
                name = "#a_dr.wav";
                PlatoonVoice::Fill(name, PlatoonVoice::SideLetter(GetBattle()));
            }
        }
        return name;
    });
}

// ---- Update ----

void PlatoonController::Update(float elapsed)
{
    if (!mActive)
        return;
    Unit* platoon = FindPlatoon();
    if (platoon == nullptr)
        return;
    if (platoon->CountLiveVehicles() == 0) {
        // Asked only while orders remain, so a platoon without live vehicles is not sent a cancel
        // on every update.
        if (GetOrderCount() != 0)
            SendToPlatoon(PlatoonSymbol::kCancel, MessageArg(), MessageArg());
    } else if (GetOrderCount() == 0) {
        // A computer-led platoon with nothing to do is set to roam around the place where it
        // stands. The order is only queued here and first runs on the next update.
        if (const ForceState* force = PlatoonForce(*platoon); force != nullptr && force->mComputerControlled != 0) {
            const Vector3& at = platoon->mPosition;
            PushFrontOrder(std::make_unique<RoamOrder>(GetBattle(), platoon->mId, Vector2(at.x, at.y), 0.0f));
        }
    } else if (Order* front = GetFrontOrder(); front->IsValid() && !front->IsFinished()) {
        // One branch is taken per update: either the front order runs, or it is dropped and its
        // successor waits for the next update. An order that finishes in its run is thus dropped
        // one update later.
        RunFrontOrder(elapsed);
    } else {
        DropFrontOrder();
        // Told after the drop, so the interface finds the queue without the old order.
        if (InterfaceObserver* ui = GetInterfaceObserver())
            ui->OnOrdersChanged();
    }
    // The order's update may have sent the platoon away.
    platoon = FindPlatoon();
    if (platoon == nullptr)
        return;
    // Pruning comes before the scan, because the targets it drops make room under the limit the
    // scan is held to.
    PruneTargets(*platoon);
    ScanAndAssign(*platoon);
}

void PlatoonController::PruneTargets(Unit& platoon)
{
    Vector3 at;
    platoon.GetPosition(at);
    // A copy again, because the messages sent below change the list it is taken from.
    mWalk = mTargets.GetOrder();
    for (ObjectId id : mWalk) {
        Target* target = mTargets.Find(id);
        if (target == nullptr)
            continue;
        // Compared as squares, so no root is needed; a target exactly at the limit stays.
        if (!target->IsValid() || (target->GetPosition() - at).LengthSquared() > kTargetRangeSquared)
            DropTarget(id);
    }
}

void PlatoonController::ScanAndAssign(Unit& platoon)
{
    const float now = GetBattle().Time();
    // Holds back everything below, the assignment and the minefield reports as well as the scan.
    // Written as a negated comparison, it also returns when the difference is not a number.
    if (!(now - mLastScanTime > kScanInterval))
        return;
    const ForceState* force = PlatoonForce(platoon);
    // True only for the platoon the player leads in a force not run by the computer. It is not
    // given targets by the scan, but those it has are still assigned to its vehicles.
    const bool playerLed =
        force != nullptr && force->mComputerControlled == 0 && force->GetPlayerUnitId() == platoon.mId;
    if (!playerLed) {
        const int live = platoon.CountLiveVehicles();
        // No more targets are sought than there are contacts or live vehicles. With 6 contacts and
        // 4 live vehicles the limit is 4: a platoon with 3 targets scans, one with 4 does not.
        const int limit = std::min(int(platoon.mContacts.size()), live);
        if (mTargets.GetCount() < limit)
            ScanForTargets();
    }
    mLastScanTime = now;
    AssignTargets();
    ReportMinefields(platoon);
}

// ---- Target scan and engagement ----

bool PlatoonController::IsScanCandidate(const Unit& platoon, ObjectId id, uint16_t mask) const
{
    const ObjectManager* objects = GetBattle().Objects();
    const BattleRules* rules = BattleRulesOf(GetBattle());
    const Actor* actor = objects != nullptr ? objects->FindActor(id) : nullptr;
    // Actors that are gone, destroyed, inactive or on the platoon's own side are out.
    if (actor == nullptr || actor->mDamageState == PhysicalObject::kDestroyed || !actor->IsActive() ||
        actor->GetSide() == platoon.GetSide())
        return false;
    // Rules out actors whose force has faction 0. An actor whose force cannot be found is not
    // ruled out by this test.
    if (const ForceState* theirs = rules != nullptr ? rules->GetForce(actor->mOwner) : nullptr;
        theirs != nullptr && theirs->mFaction == 0)
        return false;
    // Under these rules a contact seen only by the platoon's own vehicles does not count; its mask
    // must have the outside spotter's bit.
    if (platoon.mRulesOfEngagement == kOutsideSpotsOnly && (mask & Unit::kOutsideSpotterBit) == 0)
        return false;
    return platoon.AnyVehicleInRange(actor->mPosition);
}

void PlatoonController::ScanForTargets()
{
    const Unit* platoon = FindPlatoon();
    const ForceState* force = platoon != nullptr ? PlatoonForce(*platoon) : nullptr;
    // A force of faction 0 does not look for targets, just as IsScanCandidate does not offer its
    // actors as targets.
    if (force == nullptr || force->mFaction == 0)
        return;
    mCandidates.clear();
    // The candidates are gathered before the first message goes out, since a message may change
    // the contacts being walked.
    for (const auto& [id, mask] : platoon->mContacts)
        if (IsScanCandidate(*platoon, id, mask))
            mCandidates.push_back(id);
    // Indexed: the platoon's messages may scan again and refill the list.
    for (size_t i = 0; i < mCandidates.size(); ++i) {
        // Copied out of the list, because a nested scan may refill it while the id is still needed
        // below.
        const ObjectId id = mCandidates[i];
        platoon = FindPlatoon();
        // Tested again for each candidate: the messages of the last round may have removed the
        // platoon or filled its list.
        if (platoon == nullptr || mTargets.GetCount() >= int64_t(platoon->mVehicleCount))
            return;
        const MessageArg unit{uint32_t(mUnitId)};
        const MessageArg object{uint32_t(id)};
        // A target already on the list is taken off and added afresh, which also releases the
        // vehicles that were using it.
        if (mTargets.Find(id) != nullptr)
            SendToPlatoon(PlatoonSymbol::kRemoveTarget, unit, object);
        SendToPlatoon(PlatoonSymbol::kAddTarget, unit, object);
        // The add may have been refused or have given a target that is not valid. The removal does
        // no harm when there is nothing to remove, as RemoveTarget looks the id up first.
        if (const Target* target = mTargets.Find(id); target == nullptr || !target->IsValid())
            SendToPlatoon(PlatoonSymbol::kRemoveTarget, unit, object);
    }
}

Actor* PlatoonController::IdleMember(int slot) const
{
    const Unit* platoon = FindPlatoon();
    const ObjectManager* objects = GetBattle().Objects();
    if (platoon == nullptr || objects == nullptr || slot < 0 || slot >= Unit::kMaxVehicles)
        return nullptr;
    Actor* vehicle = objects->FindActor(platoon->mVehicles[size_t(slot)]);
    // A vehicle with orders of its own is left out, so handing out targets does not disturb it.
    if (vehicle == nullptr || !vehicle->IsActive() || vehicle->mDamageState == PhysicalObject::kDestroyed ||
        vehicle->HasOrders())
        return nullptr;
    return vehicle;
}

bool PlatoonController::CanEngage(const Actor& vehicle, const Target& target) const
{
    const GameObject* object = FindObject(GetBattle(), target.mObjectId);
    // Both tests must pass: some weapon reaches the object and the vehicle has a line of sight to
    // it. Without a message hub the sight cannot be tested and the answer is no.
    if (object == nullptr || !vehicle.AnyWeaponInRange(object->mPosition))
        return false;
    const MessageHub* hub = MessageHubOf(GetBattle());
    return hub != nullptr && hub->HasLineOfSight(&vehicle, target.mObjectId);
}

void PlatoonController::TakeLeastUsed(bool primary)
{
    for (int slot = 0; slot < Unit::kMaxVehicles; ++slot) {
        const Actor* vehicle = IdleMember(slot);
        // Each pass serves one kind of vehicle, those with weapon class bits or those without, and
        // only the ones that have no target yet.
        if (vehicle == nullptr || HasWeaponClassBits(*vehicle) != primary || vehicle->GetTargetId() != kNoObjectId)
            continue;
        // Only this one target is tried. A vehicle that cannot engage it stays without a target
        // until a later pass instead of taking the next best.
        Target* target = primary ? mTargets.FindLeastUsed() : mTargets.FindLeastUsedOverall();
        if (target == nullptr || !CanEngage(*vehicle, *target))
            continue;
        (primary ? target->mPrimaryUsers : target->mSecondaryUsers).push_back(vehicle->mId);
        // Sent after the vehicle has joined the user list, so the target already counts it when
        // the message is handled.
        SendObjectMessage(GetBattle(), vehicle->mId, VehicleSymbol::kSetTarget, MessageArg(uint32_t(target->mObjectId)),
                          MessageArg(int32_t(target->mDesignated ? 1 : 0)));
    }
}

void PlatoonController::Rebalance(bool primary)
{
    const auto users = [primary](const Target& target) {
        // The primary pass counts primary users only; the secondary pass counts both lists, so it
        // also keeps away from targets crowded with primary users.
        return int64_t(target.mPrimaryUsers.size()) + (primary ? 0 : int64_t(target.mSecondaryUsers.size()));
    };
    for (int slot = 0; slot < Unit::kMaxVehicles; ++slot) {
        const Actor* vehicle = IdleMember(slot);
        if (vehicle == nullptr || HasWeaponClassBits(*vehicle) != primary)
            continue;
        const ObjectId currentId = vehicle->GetTargetId();
        const Target* current = mTargets.Find(currentId);
        // A vehicle whose target is not on the platoon's list is left with it.
        if (current == nullptr)
            continue;
        const int64_t crowd = users(*current);
        const uint32_t priority = current->GetPriority();
        const BattleRules* rules = BattleRulesOf(GetBattle());
        // Copied afresh for each vehicle, since the messages sent for the one before may have
        // changed the list.
        mWalk = mTargets.GetOrder();
        for (ObjectId id : mWalk) {
            Target* other = id != currentId ? mTargets.Find(id) : nullptr;
            if (other == nullptr || !CanEngage(*vehicle, *other))
                continue;
            const GameObject* object = FindObject(GetBattle(), other->mObjectId);
            const ForceState* theirs =
                object != nullptr && rules != nullptr ? rules->GetForce(object->mOwner) : nullptr;
            if (theirs != nullptr && theirs->GetPlayerUnitId() == mUnitId && other->GetPriority() <= priority)
                continue;
            // A move must really even things out. From 3 users to a target with 1 it passes, as 1
            // < 2, and leaves 2 and 2. From 2 to 1 it fails, as 1 < 1 is false; the counts would
            // only trade places and the vehicle could go back and forth on each pass.
            if (!(users(*other) < crowd - 1))
                continue;
            // Kept as a value, since the messages below may do away with the vehicle behind the
            // pointer.
            const ObjectId vehicleId = vehicle->mId;
            (primary ? other->mPrimaryUsers : other->mSecondaryUsers).push_back(vehicleId);
            if (Target* left = mTargets.Find(currentId)) {
                std::vector<ObjectId>& from = primary ? left->mPrimaryUsers : left->mSecondaryUsers;
                from.erase(std::remove(from.begin(), from.end(), vehicleId), from.end());
            }
            // Read before the messages are sent, as they may change the target list and leave
            // other pointing at nothing.
            const MessageArg designated(int32_t(other->mDesignated ? 1 : 0));
            // The drop names no target, so it must come before the new one is set; the other way
            // round it would apply to the new target.
            SendObjectMessage(GetBattle(), vehicleId, VehicleSymbol::kDropTarget, MessageArg(), MessageArg());
            SendObjectMessage(GetBattle(), vehicleId, VehicleSymbol::kSetTarget, MessageArg(uint32_t(id)), designated);
            // The vehicle has a new target: comparing the rest with the old count would place it
            // on several.
            break;
        }
    }
}

void PlatoonController::AssignTargets()
{
    if (mTargets.GetCount() == 0)
        return;
    // Vehicles without a target are served first, and then the crowds are evened out. Primary goes
    // before secondary in both steps, because the secondary counts include the primary users.
    TakeLeastUsed(true);
    TakeLeastUsed(false);
    Rebalance(true);
    Rebalance(false);
}

void PlatoonController::ReportMinefields(const Unit& platoon) const
{
    ObjectManager* objects = GetBattle().Objects();
    BattleRules* rules = BattleRulesOf(GetBattle());
    ForceState* own = rules != nullptr ? rules->GetForce(platoon.mOwner) : nullptr;
    // Only a platoon with a vehicle able to clear mines reports them.
    if (objects == nullptr || own == nullptr || !platoon.AnyVehicleCan(PlatoonSymbol::kClearMines))
        return;
    Vector3 at;
    platoon.GetPosition(at);
    objects->GetMinefieldRegistry().ForEach([&](GameObject* object) {
        const bool near = (object->mPosition - at).LengthSquared() < kMinefieldReportRangeSquared;
        // The kind is tested before the cast below, which depends on it.
        if (!object->HasKind(kKindMinefield) || !near)
            return;
        const auto* minefield = static_cast<const Minefield*>(object);
        const int32_t symbol = minefield->IsCleared() ? ForceSymbol::kLost : ForceSymbol::kSpotted;
        const MessageArg id(uint32_t(minefield->mId));
        // The platoon's own force is told first, and whether it knows the field is read only
        // afterwards, so that the allies are compared with its state after the report.
        own->HandleMessage(symbol, id, MessageArg());
        // Allies that know the field otherwise than the platoon's force hear of it too.
        const bool known = minefield->IsRevealedTo(own->mIndex);
        // Index 0 is not asked. The platoon's own force comes up in the loop too but is passed
        // over, because its knowledge cannot differ from itself.
        for (int32_t index = 1; index < BattleRules::kForceCount; ++index) {
            const ForceState* ally = rules->GetForce(index);
            if (ally != nullptr && ally->mTeam == own->mTeam && minefield->IsRevealedTo(index) != known &&
                MessageHubOf(GetBattle()) != nullptr)
                MessageHubOf(GetBattle())->SendToForce(index, symbol, id, MessageArg());
        }
    });
}

// ---- Records ----

template <class Record, class Fields>
void PlatoonController::VisitFields(Record& r, Fields& f)
{
    // The sequence here is the layout of the save in both forms, so moving a line changes how
    // existing saves are read. Record is the controller when writing and SavedFields when reading,
    // and both need members with these names.
    f(r.mSelected);
    f(r.mLastScanTime);
    f(r.mBehaviour);
    f(r.mRallyPoint);
    f(r.mRallyPointGiven);
    f(r.mBehaviourParameter);
    f(r.mUnitId);
}

// The orders and the targets go first, each a record of its own read into the controller.
bool PlatoonController::WriteBinary(std::ostream& out, const PlatoonController& controller)
{
    // The controller's own fields are not written if the orders or the targets fail.
    if (!OrderController::WriteBinary(out, controller) || !controller.mTargets.WriteBinary(out))
        return false;
    BinaryWriter writer(out);
    VisitFields(controller, writer);
    return writer.Done();
}

bool PlatoonController::ReadBinary(std::istream& in, PlatoonController& controller)
{
    // Orders and targets are read straight into the controller, so those already read remain there
    // if a later part fails. Only the fields below are held back until they are complete.
    if (!OrderController::ReadBinary(in, controller) || !controller.mTargets.ReadBinary(in))
        return false;
    SavedFields f;
    BinaryReader reader(in);
    VisitFields(f, reader);
    if (!reader.Done())
        return false;
    controller.ApplySaved(f);
    return true;
}

// mActive is not in the record and is not set here; BindUnit sets it. The unit id is taken as
// saved, without checking that such a platoon exists.
void PlatoonController::ApplySaved(const SavedFields& saved)
{
    mSelected = saved.mSelected;
    mBehaviour = saved.mBehaviour;
    mRallyPoint = saved.mRallyPoint;
    mRallyPointGiven = saved.mRallyPointGiven;
    mBehaviourParameter = saved.mBehaviourParameter;
    mUnitId = saved.mUnitId;
    // The first update after a load scans at once.
    mLastScanTime = 0.0f;
}

bool PlatoonController::WriteText(std::ostream& out, const PlatoonController& controller)
{
    // Enough digits that every float reads back as itself.
    const std::streamsize precision = out.precision(9);
    // The writing is a function of its own so that its early returns still come back here and the
    // caller's precision is restored on failure too.
    const bool written = WriteTextFields(out, controller);
    out.precision(precision);
    return written;
}

bool PlatoonController::WriteTextFields(std::ostream& out, const PlatoonController& controller)
{
    if (!OrderController::WriteText(out, controller) || !controller.mTargets.WriteText(out))
        return false;
    TextWriter writer(out, TextWriter::kAfterEachLine);
    VisitFields(controller, writer);
    return writer.Done();
}

bool PlatoonController::ReadText(std::istream& in, PlatoonController& controller)
{
    // Must read the parts in the sequence WriteTextFields writes them, as nothing in the stream
    // names them.
    if (!OrderController::ReadText(in, controller) || !controller.mTargets.ReadText(in))
        return false;
    SavedFields f;
    TextReader reader(in);
    VisitFields(f, reader);
    if (!reader.Done())
        return false;
    // Reached only when every field was read, so a cut record does not leave the controller with a
    // mixture of old and new fields.
    controller.ApplySaved(f);
    return true;
}
