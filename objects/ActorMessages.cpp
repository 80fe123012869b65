// Actor's messages: orders passed to the controller, weapons, targets, switches of the vehicle
// and the list of radar vehicles.
#include "core/DebugLog.h"
#include "objects/Actor.h"
#include "objects/MessageHub.h"
#include "objects/MessageSymbols.h"
#include "objects/MessageValues.h"
#include "objects/ObjectManager.h"
#include "objects/PlatoonBase.h"
#include "objects/Weapon.h"
#include "world/GameServices.h"
#include "objects/ObjectIdArg.h"

namespace {

// A float, or an integer turned into one.
bool ReadNumber(const MessageArg& arg, float& out)
{
    int32_t value = 0;
    if (arg.ReadFloat(out))
        return true;
    if (arg.ReadInteger(value)) {
        out = float(value);
        return true;
    }
    return false;
}

// Handed to ManualCommand by the manual stop message. Actor's own ManualCommand has an empty body,
// so the code has an effect only in a class that overrides it.
constexpr int32_t kManualStop = 8;

} // namespace

// Adds the controller's answer to the result instead of replacing it, so what PhysicalObject
// answered is kept. Without a controller the message leaves the result unchanged.
void Actor::ForwardToController(int32_t symbol, const MessageArg& a, const MessageArg& b, int& result)
{
    if (mController != nullptr)
        result += mController->HandleMessage(symbol, a, b);
}

// PhysicalObject handles the message first, so the damage case below reads the damage state as
// that handling left it. Arguments are checked in each case before any field is set: a message
// with an argument of the wrong type is reported through IgnoreMessage.
int Actor::SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b)
{
    int result = PhysicalObject::SetProperty(symbol, a, b);
    const MessageArg none;
    switch (symbol) {
    case ObjectSymbol::kDamage: {
        PlatoonBase* platoon = GetPlatoon();
        // Goes on only when this vehicle is destroyed and exactly one of its platoon still lives.
        // With two or more left, or none, the platoon gets no message.
        if (mDamageState != kDestroyed || platoon == nullptr || platoon->CountLiveVehicles() != 1)
            break;
        // The last vehicle standing: the platoon gathers on it.
        for (int slot = 0; slot < PlatoonBase::kMaxVehicles; ++slot) {
            const GameObject* vehicle = platoon->GetVehicle(slot);
            // Empty slots and wrecks are passed over. The kind is tested before the cast, because
            // GetVehicle gives a plain GameObject, which has no damage state to read.
            if (vehicle == nullptr || (vehicle->HasKind(kKindPhysicalObject) &&
                                       static_cast<const PhysicalObject*>(vehicle)->mDamageState == kDestroyed))
                continue;
            MessageArg where;
            where.SetVector3(vehicle->mPosition);
            SendObjectMessage(platoon, ObjectSymbol::kPosition, where, none);
            break;
        }
        break;
    }
    case VehicleSymbol::kCreateWeapons: CreateWeapons(); break;
    case VehicleSymbol::kAttachWeapon: {
        ObjectId id = kNoObjectId;
        // A slot that could not be read never reaches AttachWeapon, and -1 is one that it would
        // refuse.
        int32_t slot = -1;
        if (!ReadObjectIdArg(a, id))
            IgnoreMessage(symbol, MessageArg::kUnsigned, a);
        else if (!b.ReadInteger(slot))
            IgnoreMessage(symbol, MessageArg::kInt, b);
        else
            AttachWeapon(id, slot);
        break;
    }
    case ObjectSymbol::kNearMiss:
    case VehicleSymbol::kCancel:
    case VehicleSymbol::kFireOrder: ForwardToController(symbol, a, b, result); break;
    case VehicleSymbol::kSetTarget: {
        ObjectId id = kNoObjectId;
        if (!ReadObjectIdArg(a, id)) {
            IgnoreMessage(symbol, MessageArg::kUnsigned, a);
            break;
        }
        SetTarget(id);
        // The target is replaced first, since the designated mark belongs to the new one. A
        // missing or unreadable second argument clears the mark just as 0 does; a target without
        // an object is left unmarked.
        int32_t engage = 0;
        if (mTarget.HoldsObject())
            mTarget.mDesignated = b.ReadInteger(engage) && engage != 0;
        break;
    }
    case VehicleSymbol::kTargetPosition:
        // A weapon never aims at a place that is not finite.
        if (HoldsNonFiniteValue(a))
            RefuseNonFiniteValue(*this, symbol, a);
        else if (const Vector3* point = a.GetVector3())
            mTarget = Target(GetBattle(), *point);
        else
            IgnoreMessage(symbol, MessageArg::kVector3, a);
        break;
    case VehicleSymbol::kDropTarget: SetTarget(kNoObjectId); break;
    case VehicleSymbol::kDesiredHeading: {
        float heading = 0.0f;
        if (!ReadNumber(a, heading)) {
            IgnoreMessage(symbol, MessageArg::kFloat, a);
            break;
        }
        // A vehicle at rest is woken together with the new heading. A refused argument has left
        // the case before this, so it changes neither the heading nor the rest.
        mAtRest = false;
        mDesiredHeading = heading;
        break;
    }
    case VehicleSymbol::kLift: {
        float lift = 0.0f;
        if (a.ReadFloat(lift))
            SetLift(lift);
        else
            IgnoreMessage(symbol, MessageArg::kFloat, a);
        break;
    }
    case VehicleSymbol::kGoal: {
        // A goal or a position that is not finite refuses the whole message, controller's part too.
        if (HoldsNonFiniteValue(a) || HoldsNonFiniteValue(b)) {
            RefuseNonFiniteValue(*this, symbol, HoldsNonFiniteValue(a) ? a : b);
            break;
        }
        // The controller takes the goal while the vehicle still has its old position; the second
        // argument, if it is a vector, moves the vehicle afterwards.
        ForwardToController(symbol, a, b, result);
        if (const Vector3* position = b.GetVector3())
            mPosition = *position;
        else if (!b.IsNone())
            IgnoreMessage(symbol, MessageArg::kVector3, b);
        // Counted for the vehicle itself, on top of the controller's answer, so a goal raises the
        // result even when there is no controller.
        result += 1;
        break;
    }
    case VehicleSymbol::kDrive: {
        float x = 0.0f;
        float y = 0.0f;
        if (!a.ReadFloat(x)) {
            IgnoreMessage(symbol, MessageArg::kFloat, a);
        } else if (!b.ReadFloat(y)) {
            IgnoreMessage(symbol, MessageArg::kFloat, b);
        } else {
            // Set only when both parts were read as floats: a good x with a bad y leaves the old
            // drive vector whole. The third part is always 0.
            mDriveVector = Vector3(x, y, 0.0f);
            mAtRest = false;
        }
        break;
    }
    case VehicleSymbol::kManualStop: ManualCommand(kManualStop); break;
    case VehicleSymbol::kUnlist:
        if (IsActionAvailable(symbol)) {
            if (ObjectManager* objects = GetBattle().Objects())
                objects->UnlistActor(this);
            // Cleared even when the battle has no object manager, so the flag and a later kList
            // message stay in step.
            mListed = false;
        }
        break;
    case VehicleSymbol::kList:
        // Listed once only: a second entry would never be taken out again.
        if (IsActionAvailable(symbol) && !mListed) {
            if (ObjectManager* objects = GetBattle().Objects())
                objects->ListActor(this);
            mListed = true;
        }
        break;
    case VehicleSymbol::kToggleList:
        // The toggle only picks the message from the present flag. The list itself is changed by
        // the two cases above, which ask again whether the action is available.
        if (IsActionAvailable(symbol))
            SendObjectMessage(this, mListed ? VehicleSymbol::kUnlist : VehicleSymbol::kList, MessageArg(int32_t(0)),
                              MessageArg(int32_t(0)));
        break;
    case VehicleSymbol::kCamouflage:
    case VehicleSymbol::kFortify: {
        int32_t on = 0;
        if (!IsActionAvailable(symbol))
            break;
        if (!a.ReadInteger(on)) {
            IgnoreMessage(symbol, MessageArg::kInt, a);
            break;
        }
        // Both switches share this code and the one mPrepTimer, so the one turned on last sets the
        // time: camouflage starts it at 3, and fortifying straight after raises it to 6 with both
        // flags set. Turning a switch off leaves the timer alone.
        bool& flag = symbol == VehicleSymbol::kCamouflage ? mCamouflaged : mFortified;
        flag = on != 0;
        if (flag)
            mPrepTimer = symbol == VehicleSymbol::kCamouflage ? kCamouflageTime : kFortifyTime;
        break;
    }
    case VehicleSymbol::kDisengage:
        // The target itself is kept; only its designated mark goes. kDropTarget is the message
        // that clears the target.
        if (mTarget.HoldsObject())
            mTarget.mDesignated = false;
        break;
    default: break;
    }
    return result;
}

// ---- Weapons ----

void Actor::CreateWeapons()
{
    MessageHub* arbiter = MessageHubOf(GetBattle());
    // Counts the weapons made, not the names read, so the slots fill without gaps: with names in
    // places 0 and 2 only, the weapons go to slots 0 and 1.
    int32_t slot = 0;
    for (const String& name : mWeaponNames) {
        const char* text = name.GetText();
        // A name of two single quotes counts as empty too, like a null or zero-length text.
        if (text == nullptr || text[0] == '\0' || (text[0] == '\'' && text[1] == '\''))
            continue;
        GameObject* weapon = arbiter != nullptr ? arbiter->CreateNetworkObject(name, mCreatorForce, nullptr) : nullptr;
        if (weapon == nullptr)
            continue;
        // A weapon whose id is not local is taken off the router's books right after it is made.
        // The hub cannot be null here, because a weapon exists only if the hub made it.
        if (!IsLocalObjectId(weapon->mId))
            if (SharedObjects* router = arbiter->GetRouter())
                router->ForgetObject(weapon);
        // The id goes as unsigned and the slot as a signed integer, the forms that the
        // kAttachWeapon case reads.
        SendObjectMessage(this, VehicleSymbol::kAttachWeapon, MessageArg(uint32_t(weapon->mId)), MessageArg(slot));
        ++slot;
    }
    // An existing controller is kept, so a second call does not lose its state; it is bound to the
    // vehicle's id again either way.
    if (mController == nullptr)
        mController = MakeVehicleDriver(GetBattle(), mId);
    mController->BindVehicle(mId);
}

// Checks slot, object and kind before it touches anything, so a refused call leaves the slot's
// present weapon in place. An id that finds no object is refused without a log line.
bool Actor::AttachWeapon(ObjectId id, int32_t slot)
{
    if (slot < 0 || slot >= kWeaponSlots) {
        gDebugLog << "Actor " << mId << ": no weapon slot " << slot << '\n';
        gDebugLog.Flush();
        return false;
    }
    const ObjectManager* objects = GetBattle().Objects();
    GameObject* object = objects != nullptr ? objects->FindObject(id) : nullptr;
    if (object == nullptr)
        return false;
    if (!object->HasKind(kKindWeapon)) {
        gDebugLog << "Actor " << mId << ": object " << id << " is no weapon" << '\n';
        gDebugLog.Flush();
        return false;
    }
    auto* weapon = static_cast<Weapon*>(object);
    // Attaching the weapon that the slot already holds must not destroy it; any other weapon there
    // is removed before the pointer is overwritten.
    if (GetWeapon(slot) != weapon)
        DestroyWeapon(slot);
    mWeapons[size_t(slot)] = weapon;
    mWeaponIds[size_t(slot)] = id;
    // The turret starts out pointing along the vehicle's heading, with the barrel level at 0.
    weapon->mTurretTarget = mHeading;
    weapon->mBarrelTarget = 0.0f;
    weapon->mOwnerId = mId;
    // The tag goes into the weapon's saved record: a loaded battle gives the weapon back to its
    // vehicle by it, whatever order the weapons are made in.
    weapon->mTag = mId;
    weapon->mInitialized = true;
    // The count is the highest slot used plus one, not the number of weapons: a first weapon in
    // slot 2 makes it 3 while slots 0 and 1 are still null. Loops up to it have to expect null.
    if (uint32_t(slot) + 1 > mWeaponCount)
        mWeaponCount = uint32_t(slot) + 1;
    return true;
}

void Actor::TakeSavedWeapons(const std::vector<ObjectId>& ids)
{
    // The pointers are dropped before attaching. Otherwise AttachWeapon would find the old weapons
    // in the slots and destroy them, though they may be in the saved list themselves.
    mWeapons.fill(nullptr);
    mWeaponIds.fill(kNoObjectId);
    mWeaponCount = 0;
    int32_t slot = 0;
    for (const ObjectId id : ids)
        if (slot < kWeaponSlots && AttachWeapon(id, slot))
            ++slot;
}

void Actor::DestroyWeapon(int slot)
{
    Weapon* weapon = GetWeapon(slot);
    // The slot is emptied before the weapon is removed, so nothing that runs during the removal
    // can reach the weapon through this vehicle.
    mWeapons[size_t(slot)] = nullptr;
    mWeaponIds[size_t(slot)] = kNoObjectId;
    if (weapon == nullptr)
        return;
    MessageHub* hub = MessageHubOf(GetBattle());
    SharedObjects* router = hub != nullptr ? hub->GetRouter() : nullptr;
    // A weapon with an id that is not local is destroyed through the router. A local one, or one
    // without a router, is removed from the object manager directly.
    if (!IsLocalObjectId(weapon->mId) && router != nullptr) {
        router->DestroyObject(weapon);
        return;
    }
    ObjectManager* manager = GetManager() != nullptr ? GetManager() : GetBattle().Objects();
    if (manager != nullptr)
        manager->RemoveObject(weapon);
}
