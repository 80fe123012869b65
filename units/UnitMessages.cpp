// The platoon's message handler: what it does itself, hands to its controller, passes to its
// members and reports by voice.
#include <cmath>
#include <utility>
#include <vector>

#include "core/DebugLog.h"
#include "core/MathConstants.h"
#include "effects/Observer.h"
#include "objects/Actor.h"
#include "objects/MessageHub.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "objects/ForceState.h"
#include "world/GameServices.h"
#include "objects/ObjectIdArg.h"
#include "objects/BattleRules.h"
#include "units/PlatoonController.h"
#include "objects/PlatoonVoice.h"
#include "units/Unit.h"

namespace {

// Rules of engagement under which the platoon forgets what it sees.
constexpr int32_t kRulesBlind = 2;
// Index of the script entry ContactGained looks up when a first sighting is of another team's
// object.
constexpr int32_t kSpottedEvent = 9;
// The symbols the platoon's controller carries out as orders: attack, cancel, the moves and
// works, behaviour and artillery.
constexpr int32_t kFirstOrder = PlatoonSymbol::kAttack;
// Both bounds are inclusive. They only choose which undelivered symbols ForwardToController logs,
// not what gets forwarded.
constexpr int32_t kLastOrder = PlatoonSymbol::kArtillery;
// The platoon reports with this many pending templates at most.
constexpr size_t kMaxPending = 5;

// Null without battle rules or for an index outside 0 to 4, so an owner that names no force needs
// no check by the caller, but the result does.
const ForceState* ForceAtIndex(const BattleParts& battle, int32_t index)
{
    const BattleRules* rules = BattleRulesOf(battle);
    return rules != nullptr && index >= 0 && index <= 4 ? rules->GetForce(index) : nullptr;
}

void Ignore(int32_t symbol, const char* why)
{
    gDebugLog << "Unit: message " << symbol << " ignored: " << why << '\n';
    gDebugLog.Flush();
}

// An acknowledgement of the platoon's own orders: one time in three the generic form.
std::string Acknowledgement(const BattleParts& battle, std::string name)
{
    return PlatoonVoice::OneInThree() ? PlatoonVoice::GenericAcknowledgement(battle) : name;
}

} // namespace

// Cases leave the switch with break, not return, because the base handler at the end must see
// every symbol. A zero in handled does not mean that nothing happened: heading, formation and
// rules messages change the platoon and still leave it at 0.
int Unit::SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b)
{
    int handled = 0;
    switch (symbol) {
    case ObjectSymbol::kHeading: {
        float heading = 0.0f;
        // A heading that is not finite is dropped here, since its cosine and sine would spoil the
        // goal of every member.
        if (a.ReadFloat(heading) && std::isfinite(heading)) {
            mHeading = WrapHeading(heading);
            SendFormationGoals();
        }
        break;
    }
    case PlatoonSymbol::kCreateController: CreateController(); break;
    case PlatoonSymbol::kCreateVehicles:
        CreateVehicles();
        handled = 1;
        break;
    // Inactive members are included, or a message that switches them on could never reach them.
    case ObjectSymbol::kActive: SendToMembers(symbol, a, b, false); break;
    case PlatoonSymbol::kContactGained: handled = ContactGained(a, b); break;
    case PlatoonSymbol::kContactLost:
        ContactLost(a, b);
        handled = 1;
        break;
    case PlatoonSymbol::kOrderOver:
    case PlatoonSymbol::kCancel:
    case PlatoonSymbol::kBehaviour:
    case PlatoonSymbol::kArtillery:
    case PlatoonSymbol::kTargetLost:
    case PlatoonSymbol::kUndesignate: handled = ForwardToController(symbol, a, b); break;
    case PlatoonSymbol::kAttack:
    case PlatoonSymbol::kAddTarget:
    case PlatoonSymbol::kRemoveTarget:
    case PlatoonSymbol::kClearTargets:
        // The controller gets the message first. The observer of a local platoon then gets the
        // same one, whether or not a controller took it, and does not change the result.
        handled = ForwardToController(symbol, a, b);
        if (Observer* observer = GetBattle().GetObserver(); PlatoonVoice::IsLocalPlatoon(*this) && observer != nullptr)
            SendObjectMessage(observer, symbol, a, b);
        break;
    case PlatoonSymbol::kStopJamming:
    case PlatoonSymbol::kStartJamming:
    case PlatoonSymbol::kToggleJamming:
        // Sent before the report because the report's letter depends on HasJammingVehicle: j when
        // a member is jamming, r when none is.
        SendToMembers(symbol, a, b, true);
        PlatoonVoice::Report(*this, [this] {
            std::string name = PlatoonVoice::Name(GetBattle(), "ew#d#.wav");
            PlatoonVoice::Fill(name, HasJammingVehicle() ? 'j' : 'r');
            PlatoonVoice::Fill(name, PlatoonVoice::Digit(1, 2));
            return Acknowledgement(GetBattle(), name);
        });
        break;
    case PlatoonSymbol::kCamouflage:
    case PlatoonSymbol::kFortify: CamouflageOrFortify(symbol, a); break;
    case PlatoonSymbol::kHeight:
        // The message carries no wanted height, it only flips the present one, so sending it twice
        // brings back the first. The reached flag is cleared because the new height still has to
        // be attained.
        mHeightHigh = !mHeightHigh;
        mHeightReached = false;
        PlatoonVoice::Report(*this, [this] {
            std::string name = PlatoonVoice::Name(GetBattle(), "h#a#.wav");
            PlatoonVoice::Fill(name, mHeightHigh ? 'u' : 'd');
            PlatoonVoice::Fill(name, PlatoonVoice::Digit(1, 2));
            return Acknowledgement(GetBattle(), name);
        });
        break;
    case PlatoonSymbol::kFormation: {
        int32_t formation = 0;
        if (!a.ReadInteger(formation) || formation < 0 || formation >= kFormationCount) {
            Ignore(symbol, "no formation 0-4");
            break;
        }
        // The present rules are passed along so that only the formation changes. The goals come
        // afterwards because SendFormationGoals works from mFormation.
        SetStandingOrders(formation, mRulesOfEngagement);
        SendFormationGoals();
        break;
    }
    case PlatoonSymbol::kRules: {
        int32_t rules = 0;
        if (!a.ReadInteger(rules)) {
            Ignore(symbol, "no rules of engagement");
            break;
        }
        SetStandingOrders(mFormation, rules);
        if (rules == kRulesBlind)
            ForgetAllContacts();
        break;
    }
    case PlatoonSymbol::kTransferVehicle: handled = TransferVehicle(a, b); break;
    case PlatoonSymbol::kAddVehicle:
    case PlatoonSymbol::kRemoveVehicle: {
        ObjectId id = kNoObjectId;
        // The engine sound depends on who is in the platoon, so it is refreshed only when the add
        // or removal succeeded.
        if (ReadObjectIdArg(a, id) && (symbol == PlatoonSymbol::kAddVehicle ? AddVehicle(id) : RemoveVehicle(id))) {
            handled = 1;
            UpdateEngineSound();
        }
        break;
    }
    case PlatoonSymbol::kSwapVehicles: {
        int32_t i = -1;
        int32_t j = -1;
        // The conditional covers the whole chain: 1 needs both slots read and the swap accepted.
        handled = a.ReadInteger(i) && b.ReadInteger(j) && SwapVehicleSlots(i, j) ? 1 : 0;
        break;
    }
    case PlatoonSymbol::kAddPending:
        // With five names waiting, a further one is dropped without a log line. A message without
        // a name still takes a place.
        if (mPendingTemplates.size() < kMaxPending) {
            const String* name = b.GetString();
            mPendingTemplates.push_back(name != nullptr ? *name : String(""));
        }
        break;
    case PlatoonSymbol::kRemovePending:
        if (const String* name = b.GetString())
            for (auto it = mPendingTemplates.begin(); it != mPendingTemplates.end(); ++it)
                if (*it == *name) {
                    // Only the first match goes: removing A from A, B, A leaves B, A. The break is
                    // required, since erasing invalidates the iterator.
                    mPendingTemplates.erase(it);
                    break;
                }
        break;
    case PlatoonSymbol::kSwapSetup: {
        int32_t which = 0;
        if (a.ReadInteger(which))
            SwapSetup(which);
        break;
    }
    case PlatoonSymbol::kCommander:
    case PlatoonSymbol::kScriptCommander: {
        int32_t commander = 0;
        if (!a.ReadInteger(commander))
            Ignore(symbol, "no commander");
        else
            SetCommander(commander, "a message");
        break;
    }
    default:
        // Every order symbol ends camouflage and fortification first.
        if (symbol >= PlatoonSymbol::kMove && symbol <= PlatoonSymbol::kRoutePatrol) {
            // Sent as a message with 0 instead of clearing the flag, so that CamouflageOrFortify
            // runs in full and the members are told too. It has to precede the forwarding below:
            // switching off can cancel the front order, which might otherwise be the new one.
            if (mCamouflaged != 0)
                SendObjectMessage(this, PlatoonSymbol::kCamouflage, MessageArg(int32_t(0)), MessageArg());
            if (mFortified != 0)
                SendObjectMessage(this, PlatoonSymbol::kFortify, MessageArg(int32_t(0)), MessageArg());
            handled = ForwardToController(symbol, a, b);
        }
        break;
    }
    // The result is a sum, not a yes or no: a gained contact that the controller also takes counts
    // 2 before the base handler's share is added.
    return GameObject::SetProperty(symbol, a, b) + handled;
}

int Unit::ForwardToController(int32_t symbol, const MessageArg& a, const MessageArg& b)
{
    // A controller that exists but is not bound and working counts as none here.
    PlatoonController* controller = GetActiveController();
    if (controller != nullptr)
        return controller->HandleMessage(symbol, a, b) ? 1 : 0;
    // Another machine carries out the orders of a platoon it commands; one of ours would lose
    // the order without a word.
    if (symbol >= kFirstOrder && symbol <= kLastOrder && IsControlledHere())
        Ignore(symbol, "the platoon has no controller");
    return 0;
}

// A slot without a vehicle is skipped, not taken as the end, because members may follow it.
void Unit::SendToMembers(int32_t symbol, const MessageArg& a, const MessageArg& b, bool activeOnly)
{
    for (int slot = 0; slot < kMaxVehicles; ++slot)
        if (GameObject* vehicle = GetVehicle(slot); vehicle != nullptr && (!activeOnly || vehicle->IsActive()))
            SendObjectMessage(vehicle, symbol, a, b);
}

// Reads mHeading and mFormation, so callers set these first. A place belongs to the slot, not the
// vehicle, and inactive members get their goals as well.
void Unit::SendFormationGoals()
{
    const float c = std::cos(mHeading);
    const float s = std::sin(mHeading);
    for (int slot = 0; slot < kMaxVehicles; ++slot)
        if (GameObject* vehicle = GetVehicle(slot)) {
            Vector2 place;
            GetFormationPosition(slot, c, s, mFormation, place);
            MessageArg goal;
            goal.SetVector2(place);
            SendObjectMessage(vehicle, VehicleSymbol::kGoal, goal, MessageArg());
        }
}

// Decides both whether CreateController makes a controller and whether a lost order is worth
// logging. A computer force's platoon passes only on the machine that runs the rules; without
// rules nothing passes.
bool Unit::IsControlledHere() const
{
    const BattleRules* rules = BattleRulesOf(GetBattle());
    if (rules == nullptr)
        return false;
    if (PlatoonVoice::IsLocalPlatoon(*this))
        return true;
    const ForceState* force = ForceAtIndex(GetBattle(), mOwner);
    return force != nullptr && force->mComputerControlled != 0 && rules->RunsRulesHere();
}

void Unit::CreateController()
{
    if (!IsControlledHere())
        return;
    // A later 12 replaces the controller, and the old one goes.
    mController = std::make_unique<PlatoonController>(GetBattle());
    // Until it is bound, GetActiveController does not return the controller and forwarded messages
    // would find none.
    mController->BindUnit(mId);
}

// The controller hears of each report, repeats included, while the team and the script hear only
// of the first one for an object. The result is 1, or 2 when the controller took it too.
int Unit::ContactGained(const MessageArg& a, const MessageArg& b)
{
    PlatoonController* controller = GetActiveController();
    const int handled =
        1 + (controller != nullptr && controller->HandleMessage(PlatoonSymbol::kContactGained, a, b) ? 1 : 0);
    ObjectId seen = kNoObjectId;
    ObjectId spotter = kNoObjectId;
    if (!ReadObjectIdArg(a, seen) || !ReadObjectIdArg(b, spotter))
        return handled;
    // Only objects that exist are kept: a report of any other id would grow the map for nothing.
    const ObjectManager* objects = GetBattle().Objects();
    if (objects == nullptr || objects->FindObject(seen) == nullptr)
        return handled;
    const int slot = FindVehicleSlot(spotter);
    // The member in slot 2 gives 0x0004 and a report without a spotter 0x8000. A spotter that is
    // not a member gives 0, which adds no bit.
    const uint16_t bit = spotter == kNoObjectId ? kOutsideSpotterBit : slot >= 0 ? uint16_t(1u << slot) : 0;
    // A known contact only gains the bit: 0x0001 reported by slot 2 becomes 0x0005.
    if (const auto found = mContacts.find(seen); found != mContacts.end()) {
        found->second = uint16_t(found->second | bit);
        return handled;
    }
    // Entered before the team is told, so a repeat that arrives during the telling finds the
    // contact known and stops above.
    mContacts[seen] = bit;
    TellTeamOfContact(seen);
    // Looked up again: the team's messages may have removed it.
    const GameObject* object = objects->FindObject(seen);
    const ForceState* theirs = object != nullptr ? ForceAtIndex(GetBattle(), object->mOwner) : nullptr;
    const BattleRules* rules = BattleRulesOf(GetBattle());
    MessageHub* hub = MessageHubOf(GetBattle());
    if (theirs != nullptr && rules != nullptr && rules->GetForceTeam(object->mOwner) != rules->GetForceTeam(mOwner) &&
        theirs->mFaction != 0 && hub != nullptr)
        if (const int32_t program = GetScriptEntry(kSpottedEvent); program >= 0) {
            // A negative entry means the platoon has no script for this event. The script receives
            // this platoon's id and the id of the seen object's platoon, not of the object itself.
            auto task = std::make_unique<ScriptTask>();
            task->mProgramIndex = program;
            task->mParameters = {mId, object->mUnitId, 0};
            hub->QueueScriptEvent(std::move(task));
        }
    return handled;
}

// The seen object goes first and the reporting platoon second, the same order the loss messages
// use.
void Unit::TellTeamOfContact(ObjectId seen) const
{
    if (MessageHub* hub = MessageHubOf(GetBattle()))
        hub->SendToTeam(mOwner, ForceSymbol::kContactGained, MessageArg(uint32_t(seen)), MessageArg(uint32_t(mId)));
}

void Unit::ReportContacts() const
{
    // The ids first: the team's handling must not find the map under a walk.
    std::vector<ObjectId> seen;
    seen.reserve(mContacts.size());
    for (const auto& [id, mask] : mContacts)
        seen.push_back(id);
    for (ObjectId id : seen)
        TellTeamOfContact(id);
}

void Unit::ReportRestoredContacts(const BattleParts& battle)
{
    if (ObjectManager* objects = battle.Objects())
        objects->GetUnitRegistry().ForEach([](GameObject* object) {
            // The kind check is what makes the static cast valid.
            if (object->HasKind(kKindUnit))
                static_cast<const Unit*>(object)->ReportContacts();
        });
}

void Unit::ContactLost(const MessageArg& a, const MessageArg& b)
{
    // With no vehicles left nobody can hold a contact, so any loss message empties the map,
    // whatever its arguments say.
    if (mVehicleCount == 0) {
        ForgetAllContacts();
        return;
    }
    ObjectId seen = kNoObjectId;
    ObjectId spotter = kNoObjectId;
    if (!ReadObjectIdArg(a, seen) || !ReadObjectIdArg(b, spotter))
        return;
    const int slot = FindVehicleSlot(spotter);
    // A stranger has no bit to clear, and its slot of -1 must not reach the shift below.
    if (spotter != kNoObjectId && slot < 0)
        return;
    const auto found = mContacts.find(seen);
    if (found == mContacts.end())
        return;
    const uint16_t bit = spotter == kNoObjectId ? kOutsideSpotterBit : uint16_t(1u << slot);
    // From 0x8005, losing slot 0 leaves 0x8004 and the contact stays. Losing slot 2 as well leaves
    // 0x8000, which has no member bit, so the contact is erased.
    found->second = uint16_t(found->second & ~bit);
    // An outside spotter alone does not keep a contact.
    if ((found->second & kMemberBits) != 0)
        return;
    mContacts.erase(found);
    if (MessageHub* hub = MessageHubOf(GetBattle()))
        hub->SendToForce(mOwner, ForceSymbol::kContactLost, MessageArg(uint32_t(seen)), MessageArg(uint32_t(mId)));
    // Uses mController directly, so the target is removed even from a controller that is not
    // active.
    if (mController != nullptr)
        mController->GetTargets().Remove(seen);
}

void Unit::ForgetAllContacts()
{
    if (MessageHub* hub = MessageHubOf(GetBattle()))
        for (const auto& [id, mask] : mContacts)
            hub->SendToForce(mOwner, ForceSymbol::kContactLost, MessageArg(uint32_t(id)), MessageArg(uint32_t(mId)));
    // Cleared in one go after the walk, since erasing entries inside the loop would invalidate its
    // iterator.
    mContacts.clear();
}

void Unit::CamouflageOrFortify(int32_t symbol, const MessageArg& a)
{
    int32_t on = 0;
    if (!a.ReadInteger(on)) {
        Ignore(symbol, "no on/off");
        return;
    }
    if (mController != nullptr) {
        const int32_t front = GetCurrentOrderType();
        // Type codes 1 to 5 are cancelled when switching on and when switching off. The 0 for no
        // orders falls outside the range.
        if (front >= 1 && front <= 5)
            SendObjectMessage(this, PlatoonSymbol::kCancel, MessageArg(int32_t(0)), MessageArg(int32_t(0)));
    }
    // Only switching on is spoken. The two file patterns have different digit ranges, 1 to 2 for
    // camouflage and 1 to 3 for fortification.
    if (on != 0)
        PlatoonVoice::Report(*this, [this, symbol] {
            std::string name =
                PlatoonVoice::Name(GetBattle(), symbol == PlatoonSymbol::kCamouflage ? "ca#.wav" : "fa#.wav");
            PlatoonVoice::Fill(name, PlatoonVoice::Digit(1, symbol == PlatoonSymbol::kCamouflage ? 2 : 3));
            return Acknowledgement(GetBattle(), name);
        });
    (symbol == PlatoonSymbol::kCamouflage ? mCamouflaged : mFortified) = on != 0 ? 1 : 0;
    // The flag is stored as 0 or 1, but active members receive the number as it was read: 7 stores
    // 1 and sends 7.
    SendToMembers(symbol, MessageArg(on), MessageArg(), true);
}

int Unit::TransferVehicle(const MessageArg& a, const MessageArg& b)
{
    ObjectId vehicleId = kNoObjectId;
    ObjectId otherId = kNoObjectId;
    const ObjectManager* objects = GetBattle().Objects();
    if (objects == nullptr || !ReadObjectIdArg(a, vehicleId) || !ReadObjectIdArg(b, otherId))
        return 0;
    // The platoon panel sends the receiving platoon first and the vehicle second; ids are unique
    // over all objects, so a platoon's id in the first place tells that order.
    if (objects->FindUnit(vehicleId) != nullptr && objects->FindUnit(otherId) == nullptr)
        std::swap(vehicleId, otherId);
    // From here the ids are in order whichever way they came: platoon 40 with vehicle 7 was
    // swapped, because 40 names a platoon and 7 does not.
    Unit* other = objects->FindUnit(otherId);
    const GameObject* vehicle = objects->FindObject(vehicleId);
    // Both platoons must belong to one force and the vehicle must be in this one, so the message
    // cannot move a vehicle between other platoons.
    if (other == nullptr || other == this || other->mOwner != mOwner || vehicle == nullptr || vehicle->mUnitId != mId)
        return 0;
    int handled = 0;
    // Added first and removed only on success: if the receiver is full or refuses the type, the
    // vehicle stays here instead of ending up in no platoon.
    if (other->AddVehicle(vehicleId) && RemoveVehicle(vehicleId))
        handled = 1;
    UpdateEngineSound();
    other->UpdateEngineSound();
    return handled;
}

// Saves the present set-up in one store and loads the other: 0 saves to store 0 and loads store 1,
// any other number does the reverse. Calls should alternate: a second 0 in a row overwrites store
// 0 with what came from store 1, and the first set-up is gone.
void Unit::SwapSetup(int32_t which)
{
    const size_t store = which == 0 ? 0 : 1;
    const size_t take = 1 - store;
    mSetupPosition[store] = mPosition;
    mSetupHeading[store] = mHeading;
    mSetupTemplates[store] = mPendingTemplates;
    // Nothing may be loaded before the three saves above, or the present set-up would be lost.
    mPosition = mSetupPosition[take];
    // One turn is added or taken at most, which is enough for stored headings less than a turn out
    // of range: -0.5 becomes about 5.78.
    float heading = mSetupHeading[take];
    if (heading < 0.0f)
        heading += kTwoPi;
    else if (heading > kTwoPi)
        heading -= kTwoPi;
    mHeading = heading;
    // A copy, so the store keeps its own list while later messages change the pending one.
    mPendingTemplates = mSetupTemplates[take];
}
