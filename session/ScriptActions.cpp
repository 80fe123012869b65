// The numbered script actions: how a running program reads and changes the game.
#include <cmath>
#include <cstdio>
#include <string>

#include "core/DebugLog.h"
#include "core/FastSqrt.h"
#include "core/Random.h"
#include "core/RoundToInt.h"
#include "mapobjects/KeyRadius.h"
#include "mapobjects/KeyRect.h"
#include "mapobjects/KeyRegion.h"
#include "multiplayer/NetworkNode.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectKind.h"
#include "objects/ObjectLookup.h"
#include "objects/ObjectManager.h"
#include "objects/PhysicalObject.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/GameServices.h"
#include "session/RulesEngine.h"
#include "session/ScriptEngine.h"
#include "units/Unit.h"

namespace {

// Argument count and result kind of every index, those without an action included.
constexpr uint8_t kArgumentCounts[ScriptEngine::kActionCount] = {
    3, 1, 1, 1, 1, 1, 1, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 2, 1,
    1, 1, 1, 2, 2, 2, 1, 1, 1, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 2, 2, 3, 2, 2, 2,
    2, 1, 2, 1, 2, 2, 2, 3, 2, 3, 2, 1, 0, 0, 0, 0, 0, 1, 1, 2, 2, 0, 2, 2, 1, 1};
constexpr uint8_t kResultKinds[ScriptEngine::kActionCount] = {
    1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3,
    1, 2, 2, 1, 1, 3, 3, 3, 3, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 2, 1, 0, 0, 1, 2, 1, 1,
    1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 2, 1, 0, 1, 1, 0};

constexpr uint32_t kNoMachineByte = 250;

void Log(const std::string& text)
{
    gDebugLog << text.c_str() << '\n';
    gDebugLog.Flush();
}

// Scripts name objects by signed ids.
GameObject* FindObject(int32_t id)
{
    return ::FindObject(ObjectId(uint32_t(id)));
}

Unit* FindUnit(int32_t id)
{
    ObjectManager* objects = GameObjects();
    return objects != nullptr ? objects->FindUnit(ObjectId(uint32_t(id))) : nullptr;
}

// Orders reach a human player's platoons only in a single-player game.
bool Gate(const GameObject& object)
{
    const RulesEngine* rules = GameRules();
    if (rules == nullptr)
        return false;
    if (rules->mGameType == RulesEngine::kSinglePlayer)
        return true;
    const Force* force = rules->GetForce(object.mOwner);
    return force != nullptr && force->mComputerControlled != 0;
}

void SendTo(ObjectId id, int32_t symbol, const MessageArg& a, const MessageArg& b)
{
    if (Arbiter* arbiter = GameArbiter())
        arbiter->SendToObjectId(id, symbol, a, b);
}

// The gated orders that only name the unit and pass their two arguments.
void UnitOrder(Unit* unit, const char* name, int32_t symbol, const MessageArg& a, const MessageArg& b)
{
    if (unit == nullptr) {
        Log(std::string("Action ") + name + " failed - unit not found");
        return;
    }
    if (Gate(*unit))
        SendTo(unit->mId, symbol, a, b);
}

// The ground point lies in the key marker's shape (bounds included); any other object holds none.
bool InKeyMarker(const GameObject& key, const Vector2& point)
{
    if (const auto* radius = dynamic_cast<const KeyRadius*>(&key))
        return radius->Contains(point);
    if (const auto* rect = dynamic_cast<const KeyRect*>(&key))
        return rect->Contains(point);
    if (const auto* region = dynamic_cast<const KeyRegion*>(&key))
        return region->Contains(point);
    return false;
}

// A force 0-4 that exists, else null.
Force* ForceAt(int32_t index)
{
    const RulesEngine* rules = GameRules();
    return rules != nullptr ? rules->GetForce(index) : nullptr;
}

} // namespace

void ScriptEngine::OrderPlatoon(const Unit& platoon, int32_t symbol, const MessageArg& a, const MessageArg& b)
{
    const ScriptProgram* running = GetProgram(mRunningProgram);
    if (running != nullptr && running->mEventType == MissionLoaded && platoon.GetActiveController() == nullptr) {
        if (mHeldOrders.size() >= kMaxHeldOrders)
            Fail("more than 65536 orders held for the battle's start; this one is not given");
        else
            mHeldOrders.push_back(HeldOrder{platoon.mId, symbol, a, b});
        return;
    }
    SendTo(platoon.mId, symbol, a, b);
}

void ScriptEngine::GiveHeldOrders()
{
    // Taken out before any is given: nothing they set off changes the list under the walk.
    const std::vector<HeldOrder> held = std::move(mHeldOrders);
    mHeldOrders.clear();
    for (const HeldOrder& order : held) {
        if (FindUnit(int32_t(order.mPlatoon)) == nullptr) {
            Log("ScriptEngine: order " + std::to_string(order.mSymbol) + " for platoon " +
                std::to_string(order.mPlatoon) + " not given - the platoon is gone");
            continue;
        }
        SendTo(order.mPlatoon, order.mSymbol, order.mA, order.mB);
    }
}

int ScriptEngine::ActionArgumentCount(int32_t action)
{
    return action >= 0 && action < kActionCount ? kArgumentCounts[action] : 0;
}

int ScriptEngine::ActionResultKind(int32_t action)
{
    return action >= 0 && action < kActionCount ? kResultKinds[action] : 0;
}

bool ScriptEngine::ScriptAction(int32_t action)
{
    // Outside the table nothing is popped and nothing pushed.
    if (action < 0 || action >= kActionCount)
        return true;
    const int count = kArgumentCounts[action];
    ScriptValue args[3];
    for (int i = count - 1; i >= 0; --i)
        if (!PopValue(args[i]))
            return false;
    ScriptValue result;
    PerformAction(action, args, result);
    if (kResultKinds[action] == 0)
        return true;
    if (result.mType == ScriptValue::kText && result.mText.size() > kMaxTextLength) {
        Fail("text result longer than 65535 bytes");
        result.SetNone();
    }
    return PushValue(std::move(result));
}

void ScriptEngine::PerformAction(int32_t action, const ScriptValue* args, ScriptValue& result)
{
    Arbiter* arbiter = GameArbiter();
    RulesEngine* rules = GameRules();
    const int32_t i0 = args[0].mInt;
    const int32_t i1 = args[1].mInt;
    switch (action) {
    case 0: { // CreateObject
        result.SetInt(0);
        const GameObject* place = FindObject(args[2].mInt);
        if (place == nullptr || arbiter == nullptr)
            break;
        if (GameObject* made = arbiter->CreateNetworkObject(String(args[0].mText.c_str()), i1, place->mPosition))
            result.SetInt(int32_t(made->mId));
        break;
    }
    case 1:
        if (arbiter != nullptr)
            arbiter->SendOutcomeWon(i0);
        break;
    case 2:
        if (arbiter != nullptr)
            arbiter->SendOutcomeLost(i0);
        break;
    case 3: result.SetInt(SetTimer(i0)); break;
    case 4:
        if (!KillTimer(i0))
            Log("Action KillTimer failed - timerid not found");
        break;
    case 5: result.SetInt(FindObject(i0) != nullptr ? 1 : 0); break;
    case 6: { // Kill
        GameObject* object = FindObject(i0);
        if (object == nullptr) {
            Log("Action Kill failed - object not found");
            break;
        }
        if (const int32_t entry = object->GetScriptEntry(ObjectDestroyed); entry >= 0)
            QueueTask(
                std::make_unique<ScriptTask>(ScriptTask{entry, {object->mId, uint32_t(object->mOwner), object->mId}}));
        break;
    }
    case 7: { // ShowMessage
        if (rules == nullptr || !(i0 == -2 || (i0 >= 0 && i0 < RulesEngine::kForceCount)))
            break;
        Router* router = arbiter != nullptr ? arbiter->GetRouter() : nullptr;
        if (router == nullptr)
            break;
        const MessageArg text(String(args[1].mText.c_str()));
        const MessageArg none;
        if (!rules->IsMultiplayer()) {
            if (i0 == -2 || i0 == rules->mLocalForce)
                router->SendMessage(Router::kTargetNone, none, GameSymbol::kGameText, text, none);
        } else if (i0 == -2) {
            router->SendMessage(Router::kTargetNone, none, GameSymbol::kGameText, text, none);
        } else if (uint32_t(uint8_t(rules->GetSideMachine(i0))) != kNoMachineByte) {
            MessageArg target;
            target.SetNetworkId(rules->GetSideMachine(i0));
            router->SendMessage(Router::kTargetNetworkId, target, GameSymbol::kGameText, text, none);
        }
        break;
    }
    case 8: // Assert
        if (i0 == 0) {
            gDebugLog << "Assert called in a script:" << '\n' << args[1].mText.c_str() << '\n';
            gDebugLog.Flush();
        }
        break;
    case 9: { // OrderAttack
        Unit* unit = FindUnit(i0);
        if (unit == nullptr) {
            Log("Action OrderAttack failed - unit not found");
            break;
        }
        GameObject* target = FindObject(i1);
        if (target == nullptr) {
            Log("Action OrderAttack failed - target " + std::to_string(uint32_t(i1)) + " not found");
            break;
        }
        if (!Gate(*unit))
            break;
        const MessageArg unitId(uint32_t(unit->mId));
        if (!target->HasKind(kKindUnit)) {
            OrderPlatoon(*unit, PlatoonSymbol::kAttack, unitId, MessageArg(uint32_t(target->mId)));
            break;
        }
        const auto* platoon = static_cast<const Unit*>(target);
        for (int slot = 0; slot < Unit::kMaxVehicles; ++slot) {
            const GameObject* vehicle = platoon->GetVehicle(slot);
            if (vehicle != nullptr && vehicle->IsActive() && !IsDestroyed(*vehicle))
                OrderPlatoon(*unit, PlatoonSymbol::kAttack, unitId, MessageArg(uint32_t(vehicle->mId)));
        }
        break;
    }
    case 10:
        if (Unit* unit = FindUnit(i0); unit == nullptr)
            Log("Action OrderCancel failed - unit not found");
        else if (Gate(*unit))
            OrderPlatoon(*unit, PlatoonSymbol::kCancel, MessageArg(int32_t(0)), MessageArg(int32_t(0)));
        break;
    case 16: { // OrderPlaceMines
        Unit* unit = FindUnit(i0);
        const GameObject* locator = FindObject(i1);
        if (unit == nullptr)
            Log("Action OrderPlaceMines failed - unit not found");
        else if (locator == nullptr)
            Log("Action OrderPlaceMines failed - locator not found");
        else if (Gate(*unit))
            OrderPlatoon(*unit, PlatoonSymbol::kLayMines,
                         MessageArg().SetVector2(Vector2(locator->mPosition.x, locator->mPosition.y)), FloatArg(0.0f));
        break;
    }
    case 19:   // Request Artillery
    case 20: { // Request CAS
        const bool cas = action == 20;
        GameObject* first = cas ? FindObject(i0) : FindUnit(i0);
        if (first != nullptr && cas && !first->HasKind(kKindCAS))
            first = nullptr;
        const GameObject* target = FindObject(i1);
        if (first == nullptr) {
            Log(cas ? "Action Request CAS failed - CAS object not found"
                    : "Action Request Artillery failed - unit not found");
        } else if (target == nullptr) {
            Log(cas ? "Action Request CAS failed - target not found"
                    : "Action Request Artillery failed - target not found");
        } else if (Gate(*target)) {
            const MessageArg point = MessageArg().SetVector3(target->mPosition);
            if (cas)
                SendTo(first->mId, AircraftSymbol::kRequest, point, MessageArg());
            else
                OrderPlatoon(*static_cast<const Unit*>(first), PlatoonSymbol::kArtillery, point, MessageArg());
        }
        break;
    }
    case 21:
        UnitOrder(FindUnit(i0), "SetFormation", PlatoonSymbol::kFormation, MessageArg(uint32_t(i1)), MessageArg());
        break;
    case 22: UnitOrder(FindUnit(i0), "OrderSetHeight", PlatoonSymbol::kHeight, MessageArg(i1), MessageArg()); break;
    case 23:
        UnitOrder(FindUnit(i0), "OrderSetJamming", PlatoonSymbol::kStartJamming, MessageArg(), MessageArg());
        break;
    case 24: UnitOrder(FindUnit(i0), "OrderSetRadar", PlatoonSymbol::kStopJamming, MessageArg(), MessageArg()); break;
    case 25: UnitOrder(FindUnit(i0), "Set ROE", PlatoonSymbol::kRules, MessageArg(uint32_t(i1)), MessageArg()); break;
    case 26: { // GetType
        result.SetText("");
        const GameObject* object = FindObject(i0);
        if (object == nullptr || object->mGameName.Length() == 0)
            Log("Action GetType failed");
        else
            result.SetText(object->mGameName.GetText());
        break;
    }
    case 27:
    case 28:
    case 29: {
        const GameObject* object = FindObject(i0);
        static const char* const kNames[] = {"GetForce", "GetXPos", "GetYPos"};
        if (object == nullptr) {
            Log(std::string("Action ") + kNames[action - 27] + " failed - object not found");
            action == 27 ? result.SetInt(-1) : result.SetFloat(-1.0f);
        } else if (action == 27) {
            result.SetInt(object->mOwner);
        } else {
            result.SetFloat(action == 28 ? object->mPosition.x : object->mPosition.y);
        }
        break;
    }
    case 32: result.SetText(args[0].mText + args[1].mText); break;
    case 33: result.SetText(std::to_string(i0)); break;
    case 34: {
        char text[64];
        std::snprintf(text, sizeof text, "%f", double(args[0].mFloat));
        result.SetText(text);
        break;
    }
    case 35: result.SetText(args[0].mText); break;
    case 41: { // AddObjective
        result.SetInt(-1);
        if (arbiter != nullptr && arbiter->AddObjective(String(args[0].mText.c_str()), i1, mNextObjectiveId)) {
            result.SetInt(mNextObjectiveId);
            ++mNextObjectiveId;
        }
        break;
    }
    case 42:
    case 79:
        if (arbiter != nullptr)
            arbiter->SendObjectiveStatus(i0, action == 42 ? 1 : 0);
        break;
    case 44: {
        const Force* force = ForceAt(i0);
        result.SetInt(force != nullptr ? force->CountLivePlatoons() : 0);
        break;
    }
    case 45: { // GetNumVehicles
        result.SetInt(0);
        if (i0 < 0 || i0 >= RulesEngine::kForceCount) {
            Log("Action GetNumVehicles failed - Invalid Force ID Specified");
            break;
        }
        if (const Force* force = ForceAt(i0)) {
            int total = 0;
            for (int slot = 0; slot < force->GetPlatoonCount(); ++slot)
                if (const Unit* platoon = force->GetPlatoonAt(slot))
                    total += platoon->CountLiveVehicles();
            result.SetInt(total);
        }
        break;
    }
    case 46: result.SetFloat(float(i0)); break;
    case 47: result.SetInt(RoundToInt(args[0].mFloat)); break;
    case 49: { // HideObject
        GameObject* object = FindObject(i0);
        if (object == nullptr) {
            Log("Action HideObject failed - object not found");
            break;
        }
        const MessageArg active(int32_t(i1 == 0 ? 1 : 0));
        const NetworkNode* node = GameNetworkNode();
        if (rules != nullptr && rules->IsMultiplayer() && node != nullptr && node->GetGameMode() == 2)
            object->SetProperty(ObjectSymbol::kActive, active, MessageArg());
        else
            SendTo(object->mId, ObjectSymbol::kActive, active, MessageArg());
        break;
    }
    case 50: { // FactionInRadius
        result.SetInt(0);
        const GameObject* centre = FindObject(args[2].mInt);
        ObjectManager* objects = GameObjects();
        if (centre == nullptr || !centre->IsActive() || objects == nullptr)
            break;
        const float radius = args[1].mFloat;
        bool found = false;
        objects->GetObjectRegistry().ForEach([&](GameObject* object) {
            if (found || !object->HasKind(kKindActor) || !object->IsActive() || IsDestroyed(*object))
                return;
            const Force* force = object->mOwner >= 0 && object->mOwner <= 3 ? ForceAt(object->mOwner) : nullptr;
            if (force == nullptr || force->mFaction != i0)
                return;
            const float dx = object->mPosition.x - centre->mPosition.x;
            const float dy = object->mPosition.y - centre->mPosition.y;
            found = dx * dx + dy * dy <= radius * radius;
        });
        result.SetInt(found ? 1 : 0);
        break;
    }
    case 51: { // DistanceToObject
        const GameObject* one = FindObject(i0);
        const GameObject* two = FindObject(i1);
        if (one == nullptr)
            Log("Action DistanceToObject failed - object 1 not found");
        else if (two == nullptr)
            Log("Action DistanceToObject failed - object 2 not found");
        else {
            const Vector3 d = one->mPosition - two->mPosition;
            result.SetFloat(FastSqrt(d.x * d.x + d.y * d.y + d.z * d.z));
        }
        break;
    }
    case 52:
    case 53:
    case 54: { // ObjectInKeyRadius, ObjectInKeyRect, ObjectInKeyRegion
        static const char* const kNames[] = {"ObjectInKeyRadius", "ObjectInKeyRect", "ObjectInKeyRegion"};
        static const char* const kKeys[] = {"key radius", "key rect", "key region"};
        static const uint32_t kKinds[] = {kKindKeyRadius, kKindKeyRect, kKindKeyRegion};
        const int which = action - 52;
        const GameObject* object = FindObject(i0);
        const GameObject* key = FindObject(i1);
        result.SetInt(0);
        if (object == nullptr)
            Log(std::string("Action ") + kNames[which] + " failed - object not found");
        else if (key == nullptr || !key->HasKind(kKinds[which]))
            Log(std::string("Action ") + kNames[which] + " failed - " + kKeys[which] + " not found");
        else
            result.SetInt(InKeyMarker(*key, Vector2(object->mPosition.x, object->mPosition.y)) ? 1 : 0);
        break;
    }
    case 56:
    case 58:
    case 59:
    case 60: {
        const int32_t mode = action == 56 ? 1 : action - 56;
        if (Unit* unit = FindUnit(i0); unit != nullptr && Gate(*unit))
            OrderPlatoon(*unit, PlatoonSymbol::kBehaviour, MessageArg(mode), FloatArg(args[1].mFloat));
        break;
    }
    case 57:
        if (Unit* unit = FindUnit(i0); unit != nullptr && Gate(*unit))
            OrderPlatoon(*unit, PlatoonSymbol::kBehaviour, MessageArg(int32_t(0)), FloatArg(0.0f));
        break;
    case 61:
    case 62:
    case 64:
        if (Unit* unit = FindUnit(i0); unit != nullptr && Gate(*unit)) {
            const int32_t order = action == 61   ? PlatoonSymbol::kMoveToObject
                                  : action == 62 ? PlatoonSymbol::kRoutePatrol
                                                 : PlatoonSymbol::kFollow;
            OrderPlatoon(*unit, order, MessageArg(uint32_t(i1)),
                         action == 61 ? FloatArg(args[2].mFloat) : MessageArg());
        }
        break;
    case 63: { // MoveRoam
        Unit* unit = FindUnit(i0);
        const GameObject* object = FindObject(i1);
        if (object == nullptr)
            Log("Action MoveRoam failed - object not found");
        else if (unit != nullptr && Gate(*unit))
            OrderPlatoon(*unit, PlatoonSymbol::kRoam, MessageArg(uint32_t(object->mId)), FloatArg(args[2].mFloat));
        break;
    }
    case 65:
        if (const Unit* unit = FindUnit(i0))
            result.SetInt(unit->GetCurrentMovementOrderType());
        else
            Log("Action GetBehavior failed - unit not found");
        break;
    case 71:
    case 72: {
        const bool camo = action == 71;
        const GameObject* object = FindUnit(i0);
        if (object == nullptr)
            Log(camo ? "Action OrderCamo failed - unit not found" : "Action OrderFortify failed - unit not found");
        else if (Gate(*object))
            SendTo(object->mId, camo ? PlatoonSymbol::kCamouflage : PlatoonSymbol::kFortify, MessageArg(int32_t(1)),
                   MessageArg());
        break;
    }
    case 73: result.SetInt(GameRandom().RangeInt(i0, i1)); break;
    case 74: result.SetFloat(GameRandom().Range(args[0].mFloat, args[1].mFloat)); break;
    case 75:
        result.SetInt(0);
        // A limit beyond the integers (or undefined) has no integer form.
        if (rules != nullptr && rules->IsMultiplayer() && rules->mTimeLimitOn != 0 &&
            rules->mTimeLimit >= -2147483648.0f && rules->mTimeLimit < 2147483648.0f)
            result.SetInt(int32_t(rules->mTimeLimit));
        break;
    case 76: { // Set Commander
        Unit* unit = FindUnit(i0);
        if (unit == nullptr) {
            Log("Action Set Commander failed - unit not found");
            break;
        }
        // A force's index is its side; force 0 has no commanders.
        const bool sided = unit->mOwner >= 1 && unit->mOwner <= RulesEngine::kSideCount;
        const SideRecord* side = rules != nullptr && sided ? rules->GetSideRecord(unit->mOwner) : nullptr;
        if (side == nullptr || i1 < 0 || i1 >= side->mProfileCount) {
            Log("Action Set Commander failed - commander index not valid");
            break;
        }
        if (Gate(*unit))
            SendTo(unit->mId, PlatoonSymbol::kScriptCommander, MessageArg(uint32_t(i1)), MessageArg());
        break;
    }
    case 77: {
        const Force* force = ForceAt(i0);
        result.SetInt(force != nullptr && i1 >= 0 && i1 < 16 ? int32_t(force->GetUnitAt(i1)) : -1);
        break;
    }
    case 78: {
        const Unit* unit = FindUnit(i0);
        result.SetInt(unit != nullptr ? unit->CountLiveVehicles() : 0);
        break;
    }
    default: break; // indices without an action
    }
}
