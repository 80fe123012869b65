// The numbered script actions: how a running program reads and changes the game.
#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>

#include "core/DebugLog.h"
#include "core/FastSqrt.h"
#include "core/Random.h"
#include "core/RoundToInt.h"
#include "mapobjects/KeyRadius.h"
#include "mapobjects/KeyRect.h"
#include "mapobjects/KeyRegion.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectKind.h"
#include "objects/ObjectLookup.h"
#include "objects/ObjectManager.h"
#include "objects/PhysicalObject.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/NetworkLink.h"
#include "world/GameServices.h"
#include "session/RulesEngine.h"
#include "session/ScriptActionTable.h"
#include "session/ScriptEngine.h"
#include "units/Unit.h"

namespace {

// ShowMessage narrows the side's machine to an unsigned byte before it compares with this value,
// so a signed -6 and an unsigned 250 both count as no machine.
constexpr uint32_t kNoMachineByte = 250;

// Flushes after the line, so the text does not wait in the stream while the script runs on.
void Log(const std::string& text)
{
    gDebugLog << text.c_str() << '\n';
    gDebugLog.Flush();
}

// Scripts name objects by signed ids.
GameObject* FindObject(const BattleParts& battle, int32_t id)
{
    // The cast keeps the bits: script id -1 becomes 4294967295, and an id above 2147483647, which
    // scripts see as negative, finds its object again. The leading :: names the lookup outside
    // this unnamed namespace, which takes an ObjectId.
    return ::FindObject(battle, ObjectId(uint32_t(id)));
}

// A battle without an object manager reads as a unit that is not there, so callers need one null
// test for both cases.
Unit* FindUnit(const BattleParts& battle, int32_t id)
{
    ObjectManager* objects = battle.Objects();
    return objects != nullptr ? objects->FindUnit(ObjectId(uint32_t(id))) : nullptr;
}

// Orders reach a human player's platoons only in a single-player game.
bool Gate(const BattleParts& battle, const GameObject& object)
{
    // Without rules neither the game type nor the owner's force can be judged, so the order is
    // refused.
    const RulesEngine* rules = battle.Rules();
    if (rules == nullptr)
        return false;
    if (rules->mGameType == RulesEngine::kSinglePlayer)
        return true;
    // In other game types the owner must be a force that exists and is run by the computer. With
    // owner 2 and mComputerControlled 0 the answer is false, and the calling actions then drop the
    // order without a log line.
    const Force* force = rules->GetForce(object.mOwner);
    return force != nullptr && force->mComputerControlled != 0;
}

// Without an arbiter the message is dropped in silence. The symbol decides how the receiver reads
// the two arguments, so their types must fit it.
void SendTo(const BattleParts& battle, ObjectId id, int32_t symbol, const MessageArg& a, const MessageArg& b)
{
    if (Arbiter* arbiter = battle.GetArbiter())
        arbiter->SendToObjectId(id, symbol, a, b);
}

// The gated orders that only name the unit and pass their two arguments.
void UnitOrder(const BattleParts& battle, Unit* unit, const char* name, int32_t symbol, const MessageArg& a,
               const MessageArg& b)
{
    // A missing unit is logged under the given action name; a refusal by Gate is not logged. The
    // order leaves through SendTo and not OrderPlatoon, so it is sent at once even while the
    // mission loads.
    if (unit == nullptr) {
        Log(std::string("Action ") + name + " failed - unit not found");
        return;
    }
    if (Gate(battle, *unit))
        SendTo(battle, unit->mId, symbol, a, b);
}

// The ground point lies in the key marker's shape (bounds included); any other object holds none.
bool InKeyMarker(const GameObject& key, const Vector2& point)
{
    // The casts try the three marker shapes in turn. InKey has already checked the marker's kind
    // by then, so the false at the end answers for an object that is none of them.
    if (const auto* radius = dynamic_cast<const KeyRadius*>(&key))
        return radius->Contains(point);
    if (const auto* rect = dynamic_cast<const KeyRect*>(&key))
        return rect->Contains(point);
    if (const auto* region = dynamic_cast<const KeyRegion*>(&key))
        return region->Contains(point);
    return false;
}

// A force 0-4 that exists, else null.
Force* ForceAt(const BattleParts& battle, int32_t index)
{
    // Missing rules and a missing force give the same null, which callers turn into their own
    // default, such as 0 platoons or unit -1.
    const RulesEngine* rules = battle.Rules();
    return rules != nullptr ? rules->GetForce(index) : nullptr;
}

} // namespace

// Sends an order at once, or holds it for GiveHeldOrders when the running program handles
// MissionLoaded and the platoon has no active controller yet. Callers test Gate before they come
// here, and GiveHeldOrders does not test it again, so an order is judged when the script gives it
// and not when it is released.
void ScriptEngine::OrderPlatoon(const Unit& platoon, int32_t symbol, const MessageArg& a, const MessageArg& b)
{
    const ScriptProgram* running = GetProgram(mRunningProgram);
    if (running != nullptr && running->mEventType == MissionLoaded && platoon.GetActiveController() == nullptr) {
        // At the limit the newest order is refused and those already held stay in their sequence.
        if (mHeldOrders.size() >= kMaxHeldOrders)
            Fail("more than 65536 orders held for the battle's start; this one is not given");
        else
            mHeldOrders.push_back(HeldOrder{platoon.mId, symbol, a, b});
        // Taken by a refused order too: it must not go out directly, ahead of those held before
        // it.
        return;
    }
    SendTo(mBattle, platoon.mId, symbol, a, b);
}

// Sends the held orders in the sequence the scripts gave them, so a later order to a platoon
// arrives after an earlier one. They go straight to SendTo; through OrderPlatoon they could be
// held a second time.
void ScriptEngine::GiveHeldOrders()
{
    // Taken out before any is given: nothing they set off changes the list under the walk.
    const std::vector<HeldOrder> held = std::move(mHeldOrders);
    // The standard leaves the contents of a moved-from vector open in general. Clearing it makes
    // sure the list starts empty, so orders held during the walk below are new ones.
    mHeldOrders.clear();
    for (const HeldOrder& order : held) {
        // The platoon may have gone since the order was held, so it is looked up again by id. The
        // order's arguments are not checked again: a target named in them is passed on as it was.
        if (FindUnit(mBattle, int32_t(order.mPlatoon)) == nullptr) {
            Log("ScriptEngine: order " + std::to_string(order.mSymbol) + " for platoon " +
                std::to_string(order.mPlatoon) + " not given - the platoon is gone");
            continue;
        }
        SendTo(mBattle, order.mPlatoon, order.mSymbol, order.mA, order.mB);
    }
}

// One function an action; args holds three values, those beyond the action's count none. The
// result starts as a none value and is pushed when the action's result kind is not 0.
struct ScriptActionHandlers {
    using Args = const ScriptValue*;

    // Takes a name, a number for the arbiter and the id of an object that marks the place. The new
    // object gets that object's position, and its id goes back to the script for use in later
    // actions.
    static void CreateObject(ScriptEngine& engine, Args args, ScriptValue& result)
    {
        // Set before the first early return, so each failure, be it a missing place, a missing
        // arbiter or a refused creation, gives the integer 0 and not a none value.
        result.SetInt(0);
        const GameObject* place = FindObject(engine.GetBattle(), args[2].mInt);
        Arbiter* arbiter = engine.GetBattle().GetArbiter();
        if (place == nullptr || arbiter == nullptr)
            return;
        if (GameObject* made =
                arbiter->CreateNetworkObject(String(args[0].mText.c_str()), args[1].mInt, place->mPosition))
            result.SetInt(int32_t(made->mId));
    }

    // The force number goes to the arbiter as the script gave it; neither Gate nor a range check
    // comes before it.
    static void ForceWon(ScriptEngine& engine, Args args, ScriptValue&)
    {
        if (Arbiter* arbiter = engine.GetBattle().GetArbiter())
            arbiter->SendOutcomeWon(args[0].mInt);
    }

    static void ForceLost(ScriptEngine& engine, Args args, ScriptValue&)
    {
        if (Arbiter* arbiter = engine.GetBattle().GetArbiter())
            arbiter->SendOutcomeLost(args[0].mInt);
    }

    // The returned number is the timer's id, which the script keeps to stop the timer with
    // KillTimer.
    static void SetTimer(ScriptEngine& engine, Args args, ScriptValue& result)
    {
        result.SetInt(engine.SetTimer(args[0].mInt));
    }

    static void KillTimer(ScriptEngine& engine, Args args, ScriptValue&)
    {
        if (!engine.KillTimer(args[0].mInt))
            Log("Action KillTimer failed - timerid not found");
    }

    // Answers 1 as soon as the lookup finds the id. Whether the object is active or destroyed is
    // not asked, unlike in OrderAttack and FactionInRadius.
    static void ObjectExists(ScriptEngine& engine, Args args, ScriptValue& result)
    {
        result.SetInt(FindObject(engine.GetBattle(), args[0].mInt) != nullptr ? 1 : 0);
    }

    // Queues the object's own ObjectDestroyed program and does nothing else to the object here.
    // The program runs as a task of its own, not inside this action.
    static void Kill(ScriptEngine& engine, Args args, ScriptValue&)
    {
        GameObject* object = FindObject(engine.GetBattle(), args[0].mInt);
        if (object == nullptr) {
            Log("Action Kill failed - object not found");
            return;
        }
        // A negative entry means the object has no program for this event, so nothing is queued;
        // entry 0 is valid. The task's three values are the object's id, its owner and the id
        // again, and the program reads them by position.
        if (const int32_t entry = object->GetScriptEntry(ScriptEngine::ObjectDestroyed); entry >= 0)
            engine.QueueTask(
                std::make_unique<ScriptTask>(ScriptTask{entry, {object->mId, uint32_t(object->mOwner), object->mId}}));
    }

    // Shows a text to one force, or to everyone when the force is -2. Who gets it depends on the
    // game: a single machine compares with its local force, a multiplayer game addresses the
    // machine behind the side.
    static void ShowMessage(ScriptEngine& engine, Args args, ScriptValue&)
    {
        const int32_t force = args[0].mInt;
        const RulesEngine* rules = engine.GetBattle().Rules();
        // Lets through -2 and 0 to kForceCount - 1. Other numbers, such as -1 or kForceCount
        // itself, end the action without a log line.
        if (rules == nullptr || !(force == -2 || (force >= 0 && force < RulesEngine::kForceCount)))
            return;
        Arbiter* arbiter = engine.GetBattle().GetArbiter();
        Router* router = arbiter != nullptr ? arbiter->GetRouter() : nullptr;
        if (router == nullptr)
            return;
        const MessageArg text(String(args[1].mText.c_str()));
        const MessageArg none;
        if (!rules->IsMultiplayer()) {
            // One machine plays here, so a text for another force is dropped instead of being
            // shown to the wrong player.
            if (force == -2 || force == rules->mLocalForce)
                router->SendMessage(Router::kTargetNone, none, GameSymbol::kGameText, text, none);
        } else if (force == -2) {
            // No target is named, as the text is meant for more than one machine.
            router->SendMessage(Router::kTargetNone, none, GameSymbol::kGameText, text, none);
        } else if (uint32_t(uint8_t(rules->GetSideMachine(force))) != kNoMachineByte) {
            // The message carries the network id of the machine that plays this side. A side whose
            // machine byte is 250 has nobody to read the text, and the test above has dropped it.
            MessageArg target;
            target.SetNetworkId(rules->GetSideMachine(force));
            router->SendMessage(Router::kTargetNetworkId, target, GameSymbol::kGameText, text, none);
        }
    }

    // A zero condition writes the script's text to the log. The script is not stopped, so the
    // actions after a failed assert still run.
    static void Assert(ScriptEngine&, Args args, ScriptValue&)
    {
        if (args[0].mInt == 0) {
            gDebugLog << "Assert called in a script:" << '\n' << args[1].mText.c_str() << '\n';
            gDebugLog.Flush();
        }
    }

    // A platoon as target is broken up into its vehicles: the attacker gets one attack order for
    // each vehicle that is active and not destroyed. Another kind of target gets a single order.
    static void OrderAttack(ScriptEngine& engine, Args args, ScriptValue&)
    {
        Unit* unit = FindUnit(engine.GetBattle(), args[0].mInt);
        if (unit == nullptr) {
            Log("Action OrderAttack failed - unit not found");
            return;
        }
        GameObject* target = FindObject(engine.GetBattle(), args[1].mInt);
        if (target == nullptr) {
            // Printed unsigned, so the number in the log matches the object id and not the
            // script's signed view of it.
            Log("Action OrderAttack failed - target " + std::to_string(uint32_t(args[1].mInt)) + " not found");
            return;
        }
        // The attacker's owner is what counts here; the target may belong to anyone.
        if (!Gate(engine.GetBattle(), *unit))
            return;
        // The attack message names the attacker first and the target second; both branches below
        // keep that order.
        const MessageArg unitId(uint32_t(unit->mId));
        if (!target->HasKind(kKindUnit)) {
            engine.OrderPlatoon(*unit, PlatoonSymbol::kAttack, unitId, MessageArg(uint32_t(target->mId)));
            return;
        }
        // The cast rests on the kKindUnit test above, which has already sent other objects down
        // the single-order branch.
        const auto* platoon = static_cast<const Unit*>(target);
        // Slots may be empty, so each is tested. A platoon with vehicles in slots 0, 1 and 3, of
        // which 1 is destroyed, leads to two orders, for slot 0 and then slot 3. With no vehicle
        // left, no order is given.
        for (int slot = 0; slot < Unit::kMaxVehicles; ++slot) {
            const GameObject* vehicle = platoon->GetVehicle(slot);
            if (vehicle != nullptr && vehicle->IsActive() && !IsDestroyed(*vehicle))
                engine.OrderPlatoon(*unit, PlatoonSymbol::kAttack, unitId, MessageArg(uint32_t(vehicle->mId)));
        }
    }

    // The cancel takes the same path as the orders it follows. While the mission loads it may be
    // held behind them, and it does not remove them from the list.
    static void OrderCancel(ScriptEngine& engine, Args args, ScriptValue&)
    {
        if (Unit* unit = FindUnit(engine.GetBattle(), args[0].mInt); unit == nullptr)
            Log("Action OrderCancel failed - unit not found");
        else if (Gate(engine.GetBattle(), *unit))
            engine.OrderPlatoon(*unit, PlatoonSymbol::kCancel, MessageArg(int32_t(0)), MessageArg(int32_t(0)));
    }

    // The order carries the locator's ground position at the time of the call, without its height.
    // If the locator moves or disappears later, the point stays as it was.
    static void OrderPlaceMines(ScriptEngine& engine, Args args, ScriptValue&)
    {
        Unit* unit = FindUnit(engine.GetBattle(), args[0].mInt);
        const GameObject* locator = FindObject(engine.GetBattle(), args[1].mInt);
        if (unit == nullptr)
            Log("Action OrderPlaceMines failed - unit not found");
        else if (locator == nullptr)
            Log("Action OrderPlaceMines failed - locator not found");
        else if (Gate(engine.GetBattle(), *unit))
            engine.OrderPlatoon(*unit, PlatoonSymbol::kLayMines,
                                MessageArg().SetVector2(Vector2(locator->mPosition.x, locator->mPosition.y)),
                                FloatArg(0.0f));
    }

    static void RequestArtillery(ScriptEngine& engine, Args args, ScriptValue&) { RequestFire(engine, args, false); }
    static void RequestCas(ScriptEngine& engine, Args args, ScriptValue&) { RequestFire(engine, args, true); }

    // A platoon's artillery or a close-air-support object called on the target's position.
    static void RequestFire(ScriptEngine& engine, Args args, bool cas)
    {
        // Artillery must come from FindUnit, because the platoon branch below casts the result to
        // Unit. Close air support may be another kind of object, so it is looked up more widely.
        GameObject* first =
            cas ? FindObject(engine.GetBattle(), args[0].mInt) : FindUnit(engine.GetBattle(), args[0].mInt);
        // An object of another kind is treated as not found, so the aircraft request does not go
        // to something that is no CAS object.
        if (first != nullptr && cas && !first->HasKind(kKindCAS))
            first = nullptr;
        const GameObject* target = FindObject(engine.GetBattle(), args[1].mInt);
        if (first == nullptr) {
            Log(cas ? "Action Request CAS failed - CAS object not found"
                    : "Action Request Artillery failed - unit not found");
        } else if (target == nullptr) {
            Log(cas ? "Action Request CAS failed - target not found"
                    : "Action Request Artillery failed - target not found");
        } else if (Gate(engine.GetBattle(), *target)) {
            // The position is read now and sent as a point, so the fire falls where the target
            // stood at the call even if it moves on.
            const MessageArg point = MessageArg().SetVector3(target->mPosition);
            // The CAS object gets its message at once. The platoon's order goes through
            // OrderPlatoon and can be held until the battle starts.
            if (cas)
                SendTo(engine.GetBattle(), first->mId, AircraftSymbol::kRequest, point, MessageArg());
            else
                engine.OrderPlatoon(*static_cast<const Unit*>(first), PlatoonSymbol::kArtillery, point, MessageArg());
        }
    }

    // The formation number is passed unsigned, while OrderSetHeight passes its value signed. The
    // cast decides which kind of MessageArg is built, so keep it when changing these actions.
    static void SetFormation(ScriptEngine& engine, Args args, ScriptValue&)
    {
        UnitOrder(engine.GetBattle(), FindUnit(engine.GetBattle(), args[0].mInt), "SetFormation",
                  PlatoonSymbol::kFormation, MessageArg(uint32_t(args[1].mInt)), MessageArg());
    }

    static void OrderSetHeight(ScriptEngine& engine, Args args, ScriptValue&)
    {
        UnitOrder(engine.GetBattle(), FindUnit(engine.GetBattle(), args[0].mInt), "OrderSetHeight",
                  PlatoonSymbol::kHeight, MessageArg(args[1].mInt), MessageArg());
    }

    static void OrderSetJamming(ScriptEngine& engine, Args args, ScriptValue&)
    {
        UnitOrder(engine.GetBattle(), FindUnit(engine.GetBattle(), args[0].mInt), "OrderSetJamming",
                  PlatoonSymbol::kStartJamming, MessageArg(), MessageArg());
    }

    // Switching to radar is expressed as the end of jamming: the message is kStopJamming, the
    // counterpart of the kStartJamming that OrderSetJamming sends.
    static void OrderSetRadar(ScriptEngine& engine, Args args, ScriptValue&)
    {
        UnitOrder(engine.GetBattle(), FindUnit(engine.GetBattle(), args[0].mInt), "OrderSetRadar",
                  PlatoonSymbol::kStopJamming, MessageArg(), MessageArg());
    }

    static void SetRoe(ScriptEngine& engine, Args args, ScriptValue&)
    {
        UnitOrder(engine.GetBattle(), FindUnit(engine.GetBattle(), args[0].mInt), "Set ROE", PlatoonSymbol::kRules,
                  MessageArg(uint32_t(args[1].mInt)), MessageArg());
    }

    // An object without a game name is logged as a failure just like a missing object, and both
    // give the empty text set at the start.
    static void GetType(ScriptEngine& engine, Args args, ScriptValue& result)
    {
        result.SetText("");
        const GameObject* object = FindObject(engine.GetBattle(), args[0].mInt);
        if (object == nullptr || object->mGameName.Length() == 0)
            Log("Action GetType failed");
        else
            result.SetText(object->mGameName.GetText());
    }

    static void GetForce(ScriptEngine& engine, Args args, ScriptValue& result)
    {
        // Force 0 is a real owner, so a missing object is reported as -1 and not as 0.
        if (const GameObject* object = FindObject(engine.GetBattle(), args[0].mInt)) {
            result.SetInt(object->mOwner);
        } else {
            Log("Action GetForce failed - object not found");
            result.SetInt(-1);
        }
    }

    // A missing object gives -1.0, so the script receives a float whichever way the lookup ends.
    static void GetXPos(ScriptEngine& engine, Args args, ScriptValue& result)
    {
        if (const GameObject* object = FindObject(engine.GetBattle(), args[0].mInt)) {
            result.SetFloat(object->mPosition.x);
        } else {
            Log("Action GetXPos failed - object not found");
            result.SetFloat(-1.0f);
        }
    }

    static void GetYPos(ScriptEngine& engine, Args args, ScriptValue& result)
    {
        if (const GameObject* object = FindObject(engine.GetBattle(), args[0].mInt)) {
            result.SetFloat(object->mPosition.y);
        } else {
            Log("Action GetYPos failed - object not found");
            result.SetFloat(-1.0f);
        }
    }

    // The length is not limited here. Two texts that together pass kMaxTextLength are caught in
    // ScriptAction, which replaces the result with a none value.
    static void ConcatText(ScriptEngine&, Args args, ScriptValue& result)
    {
        result.SetText(args[0].mText + args[1].mText);
    }

    static void IntToText(ScriptEngine&, Args args, ScriptValue& result)
    {
        result.SetText(std::to_string(args[0].mInt));
    }

    static void FloatToText(ScriptEngine&, Args args, ScriptValue& result)
    {
        char text[64];
        // The format writes six decimals, so 1.5 becomes 1.500000. The longest float needs a sign,
        // 39 digits, the point and six decimals, 47 characters in all, which fits the buffer with
        // its closing zero.
        std::snprintf(text, sizeof text, "%f", double(args[0].mFloat));
        result.SetText(text);
    }

    static void CopyText(ScriptEngine&, Args args, ScriptValue& result) { result.SetText(args[0].mText); }

    // A number is used up only when the arbiter accepts the objective. With mNextObjectiveId at 3,
    // success returns 3 and moves the counter to 4; a refusal returns -1 and the next attempt uses
    // 3 again.
    static void AddObjective(ScriptEngine& engine, Args args, ScriptValue& result)
    {
        result.SetInt(-1);
        Arbiter* arbiter = engine.GetBattle().GetArbiter();
        if (arbiter != nullptr &&
            arbiter->AddObjective(String(args[0].mText.c_str()), args[1].mInt, engine.mNextObjectiveId)) {
            result.SetInt(engine.mNextObjectiveId);
            ++engine.mNextObjectiveId;
        }
    }

    // The id is the one AddObjective returned. Status 1 marks the objective as done, and
    // UncompleteObjective sends 0 through the same call to take that back.
    static void CompleteObjective(ScriptEngine& engine, Args args, ScriptValue&)
    {
        if (Arbiter* arbiter = engine.GetBattle().GetArbiter())
            arbiter->SendObjectiveStatus(args[0].mInt, 1);
    }

    static void UncompleteObjective(ScriptEngine& engine, Args args, ScriptValue&)
    {
        if (Arbiter* arbiter = engine.GetBattle().GetArbiter())
            arbiter->SendObjectiveStatus(args[0].mInt, 0);
    }

    // A force that does not exist counts as having no live platoons, and no log line tells the two
    // cases apart.
    static void GetNumLivePlatoons(ScriptEngine& engine, Args args, ScriptValue& result)
    {
        const Force* force = ForceAt(engine.GetBattle(), args[0].mInt);
        result.SetInt(force != nullptr ? force->CountLivePlatoons() : 0);
    }

    // Adds up the live vehicles of the force's platoons; destroyed ones are left out by
    // CountLiveVehicles. Platoons with 4 and 3 live vehicles give 7.
    static void GetNumVehicles(ScriptEngine& engine, Args args, ScriptValue& result)
    {
        result.SetInt(0);
        const int32_t index = args[0].mInt;
        // A number out of range is logged as the script's mistake, while a valid number whose
        // force is missing gives 0 in silence.
        if (index < 0 || index >= RulesEngine::kForceCount) {
            Log("Action GetNumVehicles failed - Invalid Force ID Specified");
            return;
        }
        if (const Force* force = ForceAt(engine.GetBattle(), index)) {
            int total = 0;
            // A platoon slot may be empty, so the pointer is tested before its vehicles are
            // counted.
            for (int slot = 0; slot < force->GetPlatoonCount(); ++slot)
                if (const Unit* platoon = force->GetPlatoonAt(slot))
                    total += platoon->CountLiveVehicles();
            result.SetInt(total);
        }
    }

    static void IntToFloat(ScriptEngine&, Args args, ScriptValue& result) { result.SetFloat(float(args[0].mInt)); }
    static void FloatToInt(ScriptEngine&, Args args, ScriptValue& result) { result.SetInt(RoundToInt(args[0].mFloat)); }

    // Hiding switches the object's active property off, and a second argument of 0 switches it on
    // again. So one action both hides and shows.
    static void HideObject(ScriptEngine& engine, Args args, ScriptValue&)
    {
        GameObject* object = FindObject(engine.GetBattle(), args[0].mInt);
        if (object == nullptr) {
            Log("Action HideObject failed - object not found");
            return;
        }
        // The script says hidden, the property says active, so the value is turned round: 0
        // becomes 1, and any other number becomes 0.
        const MessageArg active(int32_t(args[1].mInt == 0 ? 1 : 0));
        const RulesEngine* rules = engine.GetBattle().Rules();
        const NetworkLink* node = NetworkLinkOf(engine.GetBattle());
        // In a multiplayer game with link mode 2 the property is set directly on this machine's
        // object. Otherwise the change goes through the arbiter as a message.
        if (rules != nullptr && rules->IsMultiplayer() && node != nullptr && node->GetGameMode() == 2)
            object->SetProperty(ObjectSymbol::kActive, active, MessageArg());
        else
            SendTo(engine.GetBattle(), object->mId, ObjectSymbol::kActive, active, MessageArg());
    }

    // Looks for one live actor of the faction within the radius of a centre object. The arguments
    // come as faction, radius and centre, and the answer is 1 or 0, not a count.
    static void FactionInRadius(ScriptEngine& engine, Args args, ScriptValue& result)
    {
        result.SetInt(0);
        const GameObject* centre = FindObject(engine.GetBattle(), args[2].mInt);
        ObjectManager* objects = engine.GetBattle().Objects();
        // An inactive centre is treated like a missing one: the answer stays 0, and nothing is
        // logged.
        if (centre == nullptr || !centre->IsActive() || objects == nullptr)
            return;
        const int32_t faction = args[0].mInt;
        const float radius = args[1].mFloat;
        bool found = false;
        objects->GetObjectRegistry().ForEach([&](GameObject* object) {
            // The walk is not cut short once an actor is found. The flag makes the remaining calls
            // return at once, which also keeps a later actor further away from setting it back to
            // false.
            if (found || !object->HasKind(kKindActor) || !object->IsActive() || IsDestroyed(*object))
                return;
            // Owners outside 0 to 3 get no force and are skipped, so an actor owned by force 4
            // does not count whatever its faction.
            const Force* force =
                object->mOwner >= 0 && object->mOwner <= 3 ? ForceAt(engine.GetBattle(), object->mOwner) : nullptr;
            if (force == nullptr || force->mFaction != faction)
                return;
            // Distance is measured on the ground, without height, and compared in squares to avoid
            // a root. With dx 3, dy 4 and radius 5 the test is 25 <= 25, so an actor exactly on
            // the edge counts. The centre itself is not left out.
            const float dx = object->mPosition.x - centre->mPosition.x;
            const float dy = object->mPosition.y - centre->mPosition.y;
            found = dx * dx + dy * dy <= radius * radius;
        });
        result.SetInt(found ? 1 : 0);
    }

    // Measures in three dimensions, unlike FactionInRadius, so a difference in height adds to the
    // distance. When either object is missing the result stays a none value, not 0.
    static void DistanceToObject(ScriptEngine& engine, Args args, ScriptValue& result)
    {
        const GameObject* one = FindObject(engine.GetBattle(), args[0].mInt);
        const GameObject* two = FindObject(engine.GetBattle(), args[1].mInt);
        if (one == nullptr)
            Log("Action DistanceToObject failed - object 1 not found");
        else if (two == nullptr)
            Log("Action DistanceToObject failed - object 2 not found");
        else {
            // Differences of 1, 2 and 2 sum to 9 when squared, a distance of 3.
            const Vector3 d = one->mPosition - two->mPosition;
            result.SetFloat(FastSqrt(d.x * d.x + d.y * d.y + d.z * d.z));
        }
    }

    static void ObjectInKeyRadius(ScriptEngine& engine, Args args, ScriptValue& result)
    {
        InKey(engine, args, result, "ObjectInKeyRadius", "key radius", kKindKeyRadius);
    }

    static void ObjectInKeyRect(ScriptEngine& engine, Args args, ScriptValue& result)
    {
        InKey(engine, args, result, "ObjectInKeyRect", "key rect", kKindKeyRect);
    }

    static void ObjectInKeyRegion(ScriptEngine& engine, Args args, ScriptValue& result)
    {
        InKey(engine, args, result, "ObjectInKeyRegion", "key region", kKindKeyRegion);
    }

    // Whether the object stands in the key marker of the kind.
    static void InKey(const ScriptEngine& engine, Args args, ScriptValue& result, const char* action, const char* key,
                      uint32_t kind)
    {
        const GameObject* object = FindObject(engine.GetBattle(), args[0].mInt);
        const GameObject* marker = FindObject(engine.GetBattle(), args[1].mInt);
        // Set first, so a failed lookup gives the same 0 as an object outside the marker; the log
        // tells them apart.
        result.SetInt(0);
        // The kind test ties an action to its own shape. InKeyMarker accepts all three shapes, so
        // without the test ObjectInKeyRadius would also answer for a key rect. The object's height
        // plays no part.
        if (object == nullptr)
            Log(std::string("Action ") + action + " failed - object not found");
        else if (marker == nullptr || !marker->HasKind(kind))
            Log(std::string("Action ") + action + " failed - " + key + " not found");
        else
            result.SetInt(InKeyMarker(*marker, Vector2(object->mPosition.x, object->mPosition.y)) ? 1 : 0);
    }

    // These four actions share one message and differ in the mode number, 1 to 4. Mode 0 belongs
    // to SetToEngage, which takes no distance.
    static void SetToAvoid(ScriptEngine& engine, Args args, ScriptValue&) { Behaviour(engine, args, 1); }
    static void SetToFlee(ScriptEngine& engine, Args args, ScriptValue&) { Behaviour(engine, args, 2); }
    static void SetToPursue(ScriptEngine& engine, Args args, ScriptValue&) { Behaviour(engine, args, 3); }
    static void SetToReinforce(ScriptEngine& engine, Args args, ScriptValue&) { Behaviour(engine, args, 4); }

    // The platoon's behaviour towards the enemy, with the distance the script gave.
    static void Behaviour(ScriptEngine& engine, Args args, int32_t mode)
    {
        // A missing unit is passed over without a log line here, as in SetToEngage and MoveTo.
        if (Unit* unit = FindUnit(engine.GetBattle(), args[0].mInt); unit != nullptr && Gate(engine.GetBattle(), *unit))
            engine.OrderPlatoon(*unit, PlatoonSymbol::kBehaviour, MessageArg(mode), FloatArg(args[1].mFloat));
    }

    // The table gives this action one argument, so args[1] holds none, and the distance in the
    // message is a fixed 0.
    static void SetToEngage(ScriptEngine& engine, Args args, ScriptValue&)
    {
        if (Unit* unit = FindUnit(engine.GetBattle(), args[0].mInt); unit != nullptr && Gate(engine.GetBattle(), *unit))
            engine.OrderPlatoon(*unit, PlatoonSymbol::kBehaviour, MessageArg(int32_t(0)), FloatArg(0.0f));
    }

    static void MoveLocation(ScriptEngine& engine, Args args, ScriptValue&)
    {
        MoveTo(engine, args, PlatoonSymbol::kMoveToObject, FloatArg(args[2].mFloat));
    }

    static void MovePatrol(ScriptEngine& engine, Args args, ScriptValue&)
    {
        MoveTo(engine, args, PlatoonSymbol::kRoutePatrol, MessageArg());
    }

    static void MoveFollow(ScriptEngine& engine, Args args, ScriptValue&)
    {
        MoveTo(engine, args, PlatoonSymbol::kFollow, MessageArg());
    }

    // A movement order naming the second argument's object, which need not exist.
    static void MoveTo(ScriptEngine& engine, Args args, int32_t order, const MessageArg& second)
    {
        // The id is sent without a lookup, so a wrong one is not noticed here. MoveRoam differs:
        // it looks up its object first and gives no order without it.
        if (Unit* unit = FindUnit(engine.GetBattle(), args[0].mInt); unit != nullptr && Gate(engine.GetBattle(), *unit))
            engine.OrderPlatoon(*unit, order, MessageArg(uint32_t(args[1].mInt)), second);
    }

    // The object is tested before the unit, and a missing object is the one failure that gets
    // logged.
    static void MoveRoam(ScriptEngine& engine, Args args, ScriptValue&)
    {
        Unit* unit = FindUnit(engine.GetBattle(), args[0].mInt);
        const GameObject* object = FindObject(engine.GetBattle(), args[1].mInt);
        if (object == nullptr)
            Log("Action MoveRoam failed - object not found");
        else if (unit != nullptr && Gate(engine.GetBattle(), *unit))
            engine.OrderPlatoon(*unit, PlatoonSymbol::kRoam, MessageArg(uint32_t(object->mId)),
                                FloatArg(args[2].mFloat));
    }

    // A missing unit leaves the result a none value, although the table gives an integer as the
    // result kind.
    static void GetBehavior(ScriptEngine& engine, Args args, ScriptValue& result)
    {
        if (const Unit* unit = FindUnit(engine.GetBattle(), args[0].mInt))
            result.SetInt(unit->GetCurrentMovementOrderType());
        else
            Log("Action GetBehavior failed - unit not found");
    }

    static void OrderCamo(ScriptEngine& engine, Args args, ScriptValue&)
    {
        Dig(engine, args, "Action OrderCamo failed - unit not found", PlatoonSymbol::kCamouflage);
    }

    static void OrderFortify(ScriptEngine& engine, Args args, ScriptValue&)
    {
        Dig(engine, args, "Action OrderFortify failed - unit not found", PlatoonSymbol::kFortify);
    }

    // Camouflage or fortification: the platoon is addressed by its id, held or not.
    static void Dig(const ScriptEngine& engine, Args args, const char* failure, int32_t symbol)
    {
        // This goes past OrderPlatoon, so an order given while the mission loads leaves at once
        // and can reach the platoon before movement orders held for it.
        const GameObject* object = FindUnit(engine.GetBattle(), args[0].mInt);
        if (object == nullptr)
            Log(failure);
        else if (Gate(engine.GetBattle(), *object))
            SendTo(engine.GetBattle(), object->mId, symbol, MessageArg(int32_t(1)), MessageArg());
    }

    // Draws from the battle's own generator, so the call takes its place in that sequence along
    // with the battle's other draws.
    static void RandomInt(ScriptEngine& engine, Args args, ScriptValue& result)
    {
        result.SetInt(engine.GetBattle().Random().RangeInt(args[0].mInt, args[1].mInt));
    }

    static void RandomFloat(ScriptEngine& engine, Args args, ScriptValue& result)
    {
        result.SetFloat(engine.GetBattle().Random().Range(args[0].mFloat, args[1].mFloat));
    }

    static void GetTimeLimit(ScriptEngine& engine, Args, ScriptValue& result)
    {
        result.SetInt(0);
        // A limit beyond the integers (or undefined) has no integer form.
        const RulesEngine* rules = engine.GetBattle().Rules();
        // Converting a float outside the integer range is undefined in C++, so the range is
        // checked first. The upper bound, 2 to the 31st, is already too large and therefore
        // excluded, and an undefined number fails both comparisons. A limit of 90.7 is cut to 90.
        if (rules != nullptr && rules->IsMultiplayer() && rules->mTimeLimitOn != 0 &&
            rules->mTimeLimit >= -2147483648.0f && rules->mTimeLimit < 2147483648.0f)
            result.SetInt(int32_t(rules->mTimeLimit));
    }

    // The commander index counts within the profiles of the unit's own side. A bad index is logged
    // even for a unit whose order Gate would refuse, because Gate comes last.
    static void SetCommander(ScriptEngine& engine, Args args, ScriptValue&)
    {
        Unit* unit = FindUnit(engine.GetBattle(), args[0].mInt);
        if (unit == nullptr) {
            Log("Action Set Commander failed - unit not found");
            return;
        }
        // A force's index is its side; force 0 has no commanders.
        const int32_t index = args[1].mInt;
        const RulesEngine* rules = engine.GetBattle().Rules();
        // Checked before GetSideRecord is asked, so that lookup sees only sides from 1 to
        // kSideCount.
        const bool sided = unit->mOwner >= 1 && unit->mOwner <= RulesEngine::kSideCount;
        const SideRecord* side = rules != nullptr && sided ? rules->GetSideRecord(unit->mOwner) : nullptr;
        // With 3 profiles the valid indexes are 0, 1 and 2. An owner without a side ends here too,
        // under the same message.
        if (side == nullptr || index < 0 || index >= side->mProfileCount) {
            Log("Action Set Commander failed - commander index not valid");
            return;
        }
        if (Gate(engine.GetBattle(), *unit))
            SendTo(engine.GetBattle(), unit->mId, PlatoonSymbol::kScriptCommander, MessageArg(uint32_t(index)),
                   MessageArg());
    }

    // Lets a script walk a force's units by slot, 0 to 15. A slot outside that range or a missing
    // force gives -1.
    static void GetForceUnit(ScriptEngine& engine, Args args, ScriptValue& result)
    {
        const Force* force = ForceAt(engine.GetBattle(), args[0].mInt);
        const int32_t slot = args[1].mInt;
        result.SetInt(force != nullptr && slot >= 0 && slot < 16 ? int32_t(force->GetUnitAt(slot)) : -1);
    }

    // A unit that is gone counts as 0 and is not logged, so a script can poll this to learn that a
    // platoon has been wiped out.
    static void GetNumLiveVehicles(ScriptEngine& engine, Args args, ScriptValue& result)
    {
        const Unit* unit = FindUnit(engine.GetBattle(), args[0].mInt);
        result.SetInt(unit != nullptr ? unit->CountLiveVehicles() : 0);
    }
};

namespace {

using Handler = void (*)(ScriptEngine& engine, const ScriptValue* args, ScriptValue& result);
using Actions = ScriptActionHandlers;

// Keeps the public description and the handler side by side, so they cannot drift apart.
// FindScriptAction hands out the address of mInfo alone, which is why the header needs no handler
// type.
struct ScriptActionEntry {
    ScriptActionInfo mInfo;
    // Null for a number without an action.
    Handler mHandler = nullptr;
};

// Every number in its place: a new action takes a number that has none or one past the end.
constexpr ScriptActionEntry kScriptActionTable[] = {
    {{0, "CreateObject", 3, 1}, &Actions::CreateObject},
    {{1, "ForceWon", 1, 0}, &Actions::ForceWon},
    {{2, "ForceLost", 1, 0}, &Actions::ForceLost},
    {{3, "SetTimer", 1, 1}, &Actions::SetTimer},
    {{4, "KillTimer", 1, 0}, &Actions::KillTimer},
    {{5, "ObjectExists", 1, 1}, &Actions::ObjectExists},
    {{6, "Kill", 1, 0}, &Actions::Kill},
    {{7, "ShowMessage", 2, 0}, &Actions::ShowMessage},
    {{8, "Assert", 2, 0}, &Actions::Assert},
    {{9, "OrderAttack", 2, 0}, &Actions::OrderAttack},
    {{10, "OrderCancel", 1, 0}, &Actions::OrderCancel},
    {{11, nullptr, 2, 0}, nullptr},
    {{12, nullptr, 2, 0}, nullptr},
    {{13, nullptr, 2, 0}, nullptr},
    {{14, nullptr, 2, 0}, nullptr},
    {{15, nullptr, 2, 0}, nullptr},
    {{16, "OrderPlaceMines", 2, 0}, &Actions::OrderPlaceMines},
    {{17, nullptr, 2, 0}, nullptr},
    {{18, nullptr, 2, 0}, nullptr},
    {{19, "Request Artillery", 2, 0}, &Actions::RequestArtillery},
    {{20, "Request CAS", 2, 0}, &Actions::RequestCas},
    {{21, "SetFormation", 2, 0}, &Actions::SetFormation},
    {{22, "OrderSetHeight", 2, 0}, &Actions::OrderSetHeight},
    {{23, "OrderSetJamming", 1, 0}, &Actions::OrderSetJamming},
    {{24, "OrderSetRadar", 1, 0}, &Actions::OrderSetRadar},
    {{25, "Set ROE", 2, 0}, &Actions::SetRoe},
    {{26, "GetType", 1, 3}, &Actions::GetType},
    {{27, "GetForce", 1, 1}, &Actions::GetForce},
    {{28, "GetXPos", 1, 2}, &Actions::GetXPos},
    {{29, "GetYPos", 1, 2}, &Actions::GetYPos},
    {{30, nullptr, 2, 1}, nullptr},
    {{31, nullptr, 2, 1}, nullptr},
    {{32, "ConcatText", 2, 3}, &Actions::ConcatText},
    {{33, "IntToText", 1, 3}, &Actions::IntToText},
    {{34, "FloatToText", 1, 3}, &Actions::FloatToText},
    {{35, "CopyText", 1, 3}, &Actions::CopyText},
    {{36, nullptr, 2, 0}, nullptr},
    {{37, nullptr, 2, 0}, nullptr},
    {{38, nullptr, 2, 0}, nullptr},
    {{39, nullptr, 2, 0}, nullptr},
    {{40, nullptr, 2, 0}, nullptr},
    {{41, "AddObjective", 2, 1}, &Actions::AddObjective},
    {{42, "CompleteObjective", 1, 0}, &Actions::CompleteObjective},
    {{43, nullptr, 1, 1}, nullptr},
    {{44, "GetNumLivePlatoons", 1, 1}, &Actions::GetNumLivePlatoons},
    {{45, "GetNumVehicles", 1, 1}, &Actions::GetNumVehicles},
    {{46, "IntToFloat", 1, 2}, &Actions::IntToFloat},
    {{47, "FloatToInt", 1, 1}, &Actions::FloatToInt},
    {{48, nullptr, 2, 0}, nullptr},
    {{49, "HideObject", 2, 0}, &Actions::HideObject},
    {{50, "FactionInRadius", 3, 1}, &Actions::FactionInRadius},
    {{51, "DistanceToObject", 2, 2}, &Actions::DistanceToObject},
    {{52, "ObjectInKeyRadius", 2, 1}, &Actions::ObjectInKeyRadius},
    {{53, "ObjectInKeyRect", 2, 1}, &Actions::ObjectInKeyRect},
    {{54, "ObjectInKeyRegion", 2, 1}, &Actions::ObjectInKeyRegion},
    {{55, nullptr, 1, 2}, nullptr},
    {{56, "SetToAvoid", 2, 0}, &Actions::SetToAvoid},
    {{57, "SetToEngage", 1, 0}, &Actions::SetToEngage},
    {{58, "SetToFlee", 2, 0}, &Actions::SetToFlee},
    {{59, "SetToPursue", 2, 0}, &Actions::SetToPursue},
    {{60, "SetToReinforce", 2, 0}, &Actions::SetToReinforce},
    {{61, "MoveLocation", 3, 0}, &Actions::MoveLocation},
    {{62, "MovePatrol", 2, 0}, &Actions::MovePatrol},
    {{63, "MoveRoam", 3, 0}, &Actions::MoveRoam},
    {{64, "MoveFollow", 2, 0}, &Actions::MoveFollow},
    {{65, "GetBehavior", 1, 1}, &Actions::GetBehavior},
    {{66, nullptr, 0, 0}, nullptr},
    {{67, nullptr, 0, 0}, nullptr},
    {{68, nullptr, 0, 0}, nullptr},
    {{69, nullptr, 0, 0}, nullptr},
    {{70, nullptr, 0, 0}, nullptr},
    {{71, "OrderCamo", 1, 0}, &Actions::OrderCamo},
    {{72, "OrderFortify", 1, 0}, &Actions::OrderFortify},
    {{73, "RandomInt", 2, 1}, &Actions::RandomInt},
    {{74, "RandomFloat", 2, 2}, &Actions::RandomFloat},
    {{75, "GetTimeLimit", 0, 1}, &Actions::GetTimeLimit},
    {{76, "Set Commander", 2, 0}, &Actions::SetCommander},
    {{77, "GetForceUnit", 2, 1}, &Actions::GetForceUnit},
    {{78, "GetNumLiveVehicles", 1, 1}, &Actions::GetNumLiveVehicles},
    {{79, "UncompleteObjective", 1, 0}, &Actions::UncompleteObjective},
};

// The table is looked up by number: each entry stands at its own, and no action takes more
// arguments than the engine holds.
constexpr bool TableIsInPlace()
{
    // The length is compared first, so the loop below does not index past a table that is too
    // short.
    if (std::size(kScriptActionTable) != size_t(kScriptActionCount))
        return false;
    for (int32_t number = 0; number < kScriptActionCount; ++number) {
        const ScriptActionInfo& info = kScriptActionTable[number].mInfo;
        // Three is the size of the args array in ScriptAction; an action with more arguments would
        // write past it. Raise both together.
        if (info.mNumber != number || info.mArgumentCount > 3 || info.mResultKind > 3)
            return false;
    }
    return true;
}
// A misplaced or missing entry stops the build. Adding number 80 means raising kScriptActionCount
// to 81, and ScriptAction's own bound, kActionCount, must not go beyond the table either.
static_assert(TableIsInPlace());

} // namespace

// The pointer leads into a constant table, so it stays valid for the whole run and the caller does
// not own it.
const ScriptActionInfo* FindScriptAction(int32_t number)
{
    return number >= 0 && number < kScriptActionCount ? &kScriptActionTable[number].mInfo : nullptr;
}

// An unknown number has 0 arguments, which agrees with ScriptAction: it pops nothing for such a
// number.
int ScriptEngine::ActionArgumentCount(int32_t action)
{
    const ScriptActionInfo* info = FindScriptAction(action);
    return info != nullptr ? info->mArgumentCount : 0;
}

// An unknown number has result kind 0, so a caller expects no value from it, and ScriptAction
// pushes none.
int ScriptEngine::ActionResultKind(int32_t action)
{
    const ScriptActionInfo* info = FindScriptAction(action);
    return info != nullptr ? info->mResultKind : 0;
}

// Runs one action for the current program: pops its arguments, calls the handler and pushes the
// result. False means that a pop or the push failed; a handler that could not do its work still
// counts as true and shows this through its result or the log.
bool ScriptEngine::ScriptAction(int32_t action)
{
    // Outside the table nothing is popped and nothing pushed.
    if (action < 0 || action >= kActionCount)
        return true;
    const ScriptActionEntry& entry = kScriptActionTable[action];
    ScriptValue args[3];
    // The last argument lies on top of the stack, so the slots are filled backwards: CreateObject
    // pops args[2], then args[1], then args[0]. A failed pop returns before the handler runs, so
    // the game is not changed by half-read arguments.
    for (int i = entry.mInfo.mArgumentCount - 1; i >= 0; --i)
        if (!PopValue(args[i]))
            return false;
    ScriptValue result;
    // Numbers without a handler still go through the popping and pushing around this call, which
    // keeps the stack balanced for programs that use them.
    if (entry.mHandler != nullptr)
        entry.mHandler(*this, args, result);
    // What a handler may have written to the result is dropped here, since the table says the
    // program expects no value.
    if (entry.mInfo.mResultKind == 0)
        return true;
    // One check for the handlers that give text, so ConcatText, CopyText and GetType need none of
    // their own.
    if (result.mType == ScriptValue::kText && result.mText.size() > kMaxTextLength) {
        Fail("text result longer than 65535 bytes");
        // The none value is still pushed. Leaving it out would put the stack one value short of
        // what the compiled program counts on.
        result.SetNone();
    }
    return PushValue(std::move(result));
}
