// The object and platoon state kinds.
#include "multiplayer/StateMessages.h"

#include <algorithm>
#include <cmath>

#include "world/GameServices.h"
#include "core/DebugLog.h"
#include "multiplayer/HandlerSets.h"
#include "multiplayer/NetworkNode.h"
#include "multiplayer/NetworkRouter.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectLookup.h"
#include "objects/ObjectManager.h"
#include "objects/PhysicalObject.h"
#include "session/Arbiter.h"
#include "session/RulesEngine.h"
#include "units/Unit.h"
#include "units/VehicleController.h"
#include "objects/Actor.h"
#include "vehicles/Bomb.h"
#include "vehicles/Projectile.h"
#include "world/TerrainEngine.h"

namespace {

// The range of coordinates that fit the wire's 16-bit word. At three steps to the unit, 16384
// becomes word 49152.
constexpr int32_t kMapMin = 0;
constexpr int32_t kMapMax = 16384;
constexpr double kMapStep = 3.0; // 65535 / 16384, rounded down as the buffer does
// The vehicle count and the detail mark share one byte: a detailed state of 4 vehicles writes
// 0x84, a plain one 0x04.
constexpr uint8_t kDetailedBit = 0x80;
constexpr uint8_t kCountBits = 0x7F;

// The platoon a state names: only a platoon takes platoon states.
GameObject* FindPlatoonObject(const BattleParts& battle, ObjectId id)
{
    // The id comes from the wire, so it may name an object that is gone or one that is no platoon;
    // both give null.
    GameObject* object = FindObject(battle, id);
    return object != nullptr && object->HasKind(kKindUnit) ? object : nullptr;
}

bool IsDestroyedPhysicalObject(const GameObject& object)
{
    // Each class's constructor sets its kind bit: the bit test stands for the cast.
    return object.HasKind(kKindPhysicalObject) &&
           static_cast<const PhysicalObject&>(object).mDamageState == PhysicalObject::kDestroyed;
}

// The next number for a platoon's states from the table of its battle's node (1 for a new
// platoon).
uint16_t NextSequence(const GameObject& platoon)
{
    NetworkNode* node = platoon.GetBattle().Network();
    if (node == nullptr)
        return 1;
    // A new platoon's entry starts at 0, so its first number is 1; the count wraps at 16 bits.
    return ++node->GetSequences()[platoon.mId];
}

// False when the node has a number for the platoon that this one does not pass; else stores it.
bool TakeSequence(const BattleParts& battle, ObjectId platoon, uint16_t sequence)
{
    NetworkNode* node = battle.Network();
    if (node == nullptr)
        return true;
    // States and snapshots of a platoon draw on one count, so a snapshot also outdates the states
    // sent before it. The first number seen for a platoon is accepted whatever it is.
    auto& table = node->GetSequences();
    auto found = table.find(platoon);
    if (found != table.end() && !IsNewerSequence(sequence, found->second))
        return false;
    table[platoon] = sequence;
    return true;
}

// A client's state for a platoon of a side it does not play is refused here.
bool SenderOwnsPlatoon(const BattleParts& battle, NetworkID sender, const GameObject& platoon, const char* kind)
{
    // Without rules nobody can be shown to play the side, and the state is refused.
    const RulesEngine* rules = battle.Rules();
    if (rules != nullptr && rules->GetSideMachine(platoon.mOwner) == sender)
        return true;
    gDebugLog << "[ERROR] Dropping " << kind << " for platoon #" << platoon.mId << " from " << int(sender)
              << ": the sender does not play its side" << '\n';
    gDebugLog.Flush();
    return false;
}

void Deliver(Router& router, GameObject* object, int32_t symbol, const MessageArg& arg)
{
    // Goes straight to DeliverMessage, past the sending in SendMessage. On the host a goal
    // delivered this way still schedules the platoon's next state, which is how a client's state
    // reaches the other players.
    router.DeliverMessage(Router::kTargetObject, MessageArg(object), symbol, arg, MessageArg());
}

MessageArg Vector3Arg(const Vector3& value)
{
    MessageArg arg;
    arg.SetVector3(value);
    return arg;
}

// The common head of platoon states and snapshots: id, heading, ground position.
bool WritePlatoonHead(CommBuffer& buffer, ObjectId id, uint8_t heading, const Vector3& position)
{
    // Seven bytes: two for the id, one for the heading and two for each coordinate. The height is
    // left out because the reader takes it from its own ground.
    return WriteObjectIdField(buffer, id) && buffer.WriteUInt8(heading) && WriteMapCoordinate(buffer, position.x) &&
           WriteMapCoordinate(buffer, position.y);
}

bool ReadPlatoonHead(CommBuffer& buffer, ObjectId& id, uint8_t& heading, Vector3& position)
{
    if (!ReadObjectIdField(buffer, id) || !buffer.ReadUInt8(&heading) || !ReadMapCoordinate(buffer, position.x) ||
        !ReadMapCoordinate(buffer, position.y))
        return false;
    // A message is decoded before any node takes it (net/'s factory makes it without one): the
    // ground under it is the running battle's.
    const TerrainEngine* terrain = CurrentBattle().Terrain();
    position.z = terrain != nullptr ? terrain->GetSurfaceHeight(Vector3(position.x, position.y, 0.0f)) : 0.0f;
    return true;
}

// The common start of applying a platoon state or snapshot: the platoon, when the sender plays its
// side (from a client) or the number is new (from the host), with its heading and position set.
GameObject* ApplyPlatoonHead(const BattleParts& battle, Router* router, ObjectId id, NetworkID sender, bool fromClient,
                             uint16_t sequence, uint8_t heading, const Vector3& position, const char* kind)
{
    // Both lookups come before the gates, so a message for an unknown platoon neither logs a
    // refusal nor stores a number.
    GameObject* platoon = router != nullptr ? FindPlatoonObject(battle, id) : nullptr;
    if (platoon == nullptr)
        return nullptr;
    // A client's message carries no sequence number, so it is judged by who plays the side. The
    // host's is judged by its number, which is stored here, before the state is applied.
    if (fromClient ? !SenderOwnsPlatoon(battle, sender, *platoon, kind) : !TakeSequence(battle, id, sequence))
        return nullptr;
    // A new heading sends the members to their formation places around the platoon's old
    // position. The sender's members keep the goals they drive to, so ours keep theirs too; the
    // goals a state carries follow.
    struct Kept {
        GameObject* vehicle = nullptr;
        Vector2 goal;
    };
    std::array<Kept, Unit::kMaxVehicles> kept{};
    if (const auto* unit = dynamic_cast<const Unit*>(platoon))
        for (int slot = 0; slot < Unit::kMaxVehicles; ++slot) {
            auto* actor = dynamic_cast<Actor*>(unit->GetVehicle(slot));
            Kept& entry = kept[size_t(slot)];
            // A vehicle without a controller or without a goal leaves its entry empty and gets no
            // goal back below.
            if (actor != nullptr && actor->mController != nullptr && actor->mController->GetGoal(entry.goal))
                entry.vehicle = actor;
        }
    // Must come after the goals are saved and before they are handed back, since this delivery is
    // what replaces them.
    Deliver(*router, platoon, ObjectSymbol::kHeading, FloatArg(ByteToAngle(heading)));
    Deliver(*router, platoon, ObjectSymbol::kPosition, Vector3Arg(position));
    for (const Kept& entry : kept)
        if (entry.vehicle != nullptr && FindObject(battle, entry.vehicle->mId) == entry.vehicle) {
            MessageArg goal;
            goal.SetVector2(entry.goal);
            Deliver(*router, entry.vehicle, VehicleSymbol::kGoal, goal);
        }
    return platoon;
}

bool IsClose(const GameObject& vehicle, const Vector3& position)
{
    // Tested on x and y apart, so the region is a square and its corners count as close. Height
    // plays no part.
    const float limit = RulesEngine::GetProximityDistance();
    return std::fabs(vehicle.mPosition.x - position.x) <= limit && std::fabs(vehicle.mPosition.y - position.y) <= limit;
}

bool WriteVector(CommBuffer& buffer, const Vector3& v)
{
    // Three full floats, twelve bytes. Velocities can be negative, which the map coordinate's
    // range from 0 does not allow.
    return buffer.WriteFloat(v.x) && buffer.WriteFloat(v.y) && buffer.WriteFloat(v.z);
}

bool ReadVector(CommBuffer& buffer, Vector3& v)
{
    return buffer.ReadFloat(&v.x) && buffer.ReadFloat(&v.y) && buffer.ReadFloat(&v.z);
}

// The value a map coordinate's word reads back as: the quotient may fall just below the word's
// value and would write back one step lower.
float SettledMapCoordinate(float read)
{
    // Word 302 stands for 100.6667, but the nearest float lies slightly below that, and three
    // times it cuts down to 301. Rounding recovers 302 here, and the loop moves the float up by
    // its smallest step until it writes as 302 again.
    const double word = std::floor(double(read) * kMapStep + 0.5);
    while (std::floor(double(read) * kMapStep) < word && read < float(kMapMax))
        read = std::nextafter(read, float(kMapMax));
    return read;
}

// A map coordinate as the receiver reads it, worked out as the buffer writes and reads its word:
// the wire cuts it down to its step.
float OnTheWire(float value)
{
    // Written as a negated test so that a value that is no number also leaves here unchanged,
    // along with those off the map.
    if (!(value >= float(kMapMin) && value <= float(kMapMax)))
        return value;
    // The same cut the buffer makes: 100.9 gives 302.7, becomes word 302, and arrives as about
    // 100.6667.
    const double word = std::floor(std::min((double(value) - kMapMin) * kMapStep, 65535.0));
    return SettledMapCoordinate(float(std::clamp(word / kMapStep + kMapMin, double(kMapMin), double(kMapMax))));
}

// The place to send for a ground vehicle there: the receiver finds the height of a ground
// position on the deck of the bridge that covers it, so the place the wire carries, cut to its
// step, must lie on the same deck as the vehicle (or beside every deck, as the vehicle does). Cut
// down, a vehicle at a deck's side arrived a third of a unit off it, and its copy in the river
// below; the next step up in x or y, or both, keeps it there.
Vector3 KeepingItsDeck(const GameObject& object, const Vector3& position)
{
    const TerrainEngine* terrain = object.GetBattle().Terrain();
    if (terrain == nullptr)
        return position;
    // Null when no bridge covers the place. The comparison below then looks for a candidate that
    // is also beside every deck.
    const Bridge* under = terrain->FindBridgeAt(position);
    const float step = float(1.0 / kMapStep);
    // The place itself is tried first, then one step up in y, in x, and in both. A step is a third
    // of a unit, the smallest shift that changes the word sent.
    for (const float dx : {0.0f, step})
        for (const float dy : {0.0f, step}) {
            const Vector3 candidate(position.x + dx, position.y + dy, position.z);
            if (terrain->FindBridgeAt(Vector3(OnTheWire(candidate.x), OnTheWire(candidate.y), 0.0f)) == under)
                return candidate;
        }
    // When none of the four stays on the deck, the vehicle's true place is sent.
    return position;
}

// Gives each message class a plain function that fits MessageCreator, as RegisterStateMessage
// needs.
template <class M>
std::unique_ptr<NetMessage> CreateState(NetworkID sender, std::unique_ptr<NetAddress> address, CommBuffer* packet)
{
    return CreateGameMessage<M>(sender, std::move(address), packet);
}

} // namespace

// ---- Wire forms ----

bool WriteObjectIdField(CommBuffer& buffer, ObjectId id)
{
    // 0xFFFF is reserved for no object, so the highest id that can travel is 65534. A larger one
    // fails the whole message instead of arriving as another object.
    if (id != kNoObjectId && id >= 0xFFFFu)
        return false;
    return buffer.WriteUInt16(id == kNoObjectId ? 0xFFFFu : uint16_t(id));
}

bool ReadObjectIdField(CommBuffer& buffer, ObjectId& id)
{
    // The field is read as signed and turned back to unsigned: id 40000 comes in as -25536 and
    // becomes 40000 again. Without the cast, ids from 32768 up would be lost.
    int16_t value = 0;
    if (!buffer.ReadInt16(&value))
        return false;
    const uint16_t word = uint16_t(value);
    id = word == 0xFFFFu ? kNoObjectId : ObjectId(word);
    return true;
}

bool WriteMapCoordinate(CommBuffer& buffer, float value)
{
    return buffer.WriteRangedFloat(value, kMapMin, kMapMax);
}

bool ReadMapCoordinate(CommBuffer& buffer, float& value)
{
    float read = 0.0f;
    if (!buffer.ReadRangedFloat(&read, kMapMin, kMapMax))
        return false;
    // Settled so that a value sent on unchanged writes the same word; otherwise a place could
    // creep down a step with each trip.
    value = SettledMapCoordinate(read);
    return true;
}

// ---- MotionState ----

MotionState MotionState::Take(const GameObject& object, uint8_t requested)
{
    // The request says which groups of values are wanted; the object decides their form. The flags
    // stored can therefore differ from those asked for, and Write and Read follow the stored ones.
    MotionState state;
    const auto* physical = object.HasKind(kKindPhysicalObject) ? static_cast<const PhysicalObject*>(&object) : nullptr;
    if ((requested & (kFullPosition | kGroundPosition)) != 0) {
        // Only a ground vehicle stands on a deck: whatever flies over one is sent where it is.
        state.mPosition =
            object.HasKind(kKindTracked | kKindWheeled) ? KeepingItsDeck(object, object.mPosition) : object.mPosition;
        // On the ground two coordinates are enough, as the receiver finds the height itself. An
        // object off the ground, one with the override set, or one without a physical body sends
        // all three.
        const bool ground = physical != nullptr && physical->mFullPositionOverride == 0 && physical->IsOnGround();
        state.mFlags |= ground ? kGroundPosition : kFullPosition;
    }
    // An object without a physical body has no velocities, so these flags stay clear even when
    // they were asked for.
    if (physical != nullptr) {
        if ((requested & kFirstVector) != 0) {
            state.mFlags |= kFirstVector;
            // Turned from the body's frame into the world's, so that it holds its meaning even if
            // the receiver's copy faces another way.
            state.mFirstVector = object.mOrientation.Rotate(physical->mVelocity);
        }
        if ((requested & kSecondVector) != 0) {
            state.mFlags |= kSecondVector;
            state.mSecondVector = object.mOrientation.Rotate(physical->mAngularVelocity);
        }
    }
    if ((requested & (kHeading | kOrientation)) != 0) {
        // A visible object that can tilt needs the three orientation bytes; for the rest one byte
        // of heading will do.
        const bool headingOnly = physical != nullptr && physical->mHeadingOnly != 0;
        if (object.HasKind(kKindVisibleObject) && !headingOnly) {
            state.mFlags |= kOrientation;
            QuatToBytes(object.mOrientation, state.mOrientation);
        } else {
            state.mFlags |= kHeading;
            state.mHeading = AngleToByte(object.mHeading);
        }
    }
    return state;
}

bool MotionState::Write(CommBuffer& buffer) const
{
    // Fields follow the flag byte in a fixed order: position, the two vectors, heading,
    // orientation. Read must take them in the same order, as nothing else marks where a field
    // begins.
    if ((mFlags & ~kAllFlags) != 0 || !buffer.WriteUInt8(mFlags))
        return false;
    if ((mFlags & kFullPosition) != 0 &&
        !(WriteMapCoordinate(buffer, mPosition.x) && WriteMapCoordinate(buffer, mPosition.y) &&
          WriteMapCoordinate(buffer, mPosition.z)))
        return false;
    if ((mFlags & kGroundPosition) != 0 &&
        !(WriteMapCoordinate(buffer, mPosition.x) && WriteMapCoordinate(buffer, mPosition.y)))
        return false;
    if ((mFlags & kFirstVector) != 0 && !WriteVector(buffer, mFirstVector))
        return false;
    if ((mFlags & kSecondVector) != 0 && !WriteVector(buffer, mSecondVector))
        return false;
    if ((mFlags & kHeading) != 0 && !buffer.WriteUInt8(mHeading))
        return false;
    if ((mFlags & kOrientation) != 0 && !(buffer.WriteUInt8(mOrientation[0]) && buffer.WriteUInt8(mOrientation[1]) &&
                                          buffer.WriteUInt8(mOrientation[2])))
        return false;
    return true;
}

bool MotionState::Read(CommBuffer& buffer)
{
    // An unknown flag would announce a field whose length is not known here, and what follows
    // would be read out of step, so the message is refused.
    if (!buffer.ReadUInt8(&mFlags) || (mFlags & ~kAllFlags) != 0)
        return false;
    if ((mFlags & kFullPosition) != 0 &&
        !(ReadMapCoordinate(buffer, mPosition.x) && ReadMapCoordinate(buffer, mPosition.y) &&
          ReadMapCoordinate(buffer, mPosition.z)))
        return false;
    if ((mFlags & kGroundPosition) != 0) {
        if (!ReadMapCoordinate(buffer, mPosition.x) || !ReadMapCoordinate(buffer, mPosition.y))
            return false;
        // The height left out by the sender is filled in from the ground here, or set to 0 while
        // no terrain is loaded.
        const TerrainEngine* terrain = CurrentBattle().Terrain();
        mPosition.z = terrain != nullptr ? terrain->GetSurfaceHeight(Vector3(mPosition.x, mPosition.y, 0.0f)) : 0.0f;
    }
    if ((mFlags & kFirstVector) != 0 && !ReadVector(buffer, mFirstVector))
        return false;
    if ((mFlags & kSecondVector) != 0 && !ReadVector(buffer, mSecondVector))
        return false;
    if ((mFlags & kHeading) != 0 && !buffer.ReadUInt8(&mHeading))
        return false;
    if ((mFlags & kOrientation) != 0 && !(buffer.ReadUInt8(&mOrientation[0]) && buffer.ReadUInt8(&mOrientation[1]) &&
                                          buffer.ReadUInt8(&mOrientation[2])))
        return false;
    return true;
}

void MotionState::Apply(Router& router, GameObject* object) const
{
    // Values whose flag is clear leave the object as it is. The order matters throughout: place,
    // then facing, then motion.
    if ((mFlags & (kFullPosition | kGroundPosition)) != 0) {
        Deliver(router, object, ObjectSymbol::kPosition, Vector3Arg(mPosition));
        // Its next step starts where the state set it down: taken from the place before, the jump
        // would read as a drive off a bridge deck's side, and the copy be held on the deck while
        // the vehicle stands below it.
        if (object->HasKind(kKindPhysicalObject))
            static_cast<PhysicalObject*>(object)->mLastPosition = object->mPosition;
    }
    if ((mFlags & kHeading) != 0)
        Deliver(router, object, ObjectSymbol::kHeading, FloatArg(ByteToAngle(mHeading)));
    if ((mFlags & kOrientation) != 0) {
        MessageArg orientation;
        orientation.SetQuat(QuatFromBytes(mOrientation));
        Deliver(router, object, ObjectSymbol::kOrientation, orientation);
    }
    // The vectors travel in the world's frame and the body keeps them in its own: turned by the
    // orientation just set, not the one it had.
    if ((mFlags & kFirstVector) != 0)
        Deliver(router, object, ObjectSymbol::kWorldVelocity, Vector3Arg(mFirstVector));
    if ((mFlags & kSecondVector) != 0)
        Deliver(router, object, ObjectSymbol::kAngularVelocity, Vector3Arg(mSecondVector));
}

// ---- Platoon states ----

PlatoonStateMessage::PlatoonStateMessage(uint16_t type, const GameObject* platoon, bool detailed)
    : NetMessage(type, kLocalMachineId), mDetailed(detailed)
{
    const auto* unit = platoon != nullptr && platoon->HasKind(kKindUnit) ? static_cast<const Unit*>(platoon) : nullptr;
    // Anything but a platoon makes the message invalid; callers ask IsValid before sending, and
    // Encode refuses it as well.
    if (unit == nullptr) {
        mValid = false;
        return;
    }
    mPlatoon = unit->mId;
    mHeading = AngleToByte(unit->mHeading);
    mPosition = unit->mPosition;
    for (int slot = 0; slot < kMaxVehicles; ++slot) {
        const GameObject* vehicle = unit->GetVehicle(slot);
        // Entries are packed: with live vehicles in slots 0 and 2 and a wreck in slot 1, the
        // message holds entries 0 and 1. The receiver therefore goes by ids and not by slots.
        if (vehicle == nullptr || !vehicle->mActive || IsDestroyedPhysicalObject(*vehicle))
            continue;
        Vehicle& entry = mVehicles[mCount++];
        entry.mId = vehicle->mId;
        // A stand-by goal: a vehicle without a controller is told to go where it already is.
        entry.mGoal = Vector2(vehicle->mPosition.x, vehicle->mPosition.y);
        if (const auto* actor = AsActor(vehicle); actor != nullptr && actor->mController != nullptr)
            actor->mController->GetGoal(entry.mGoal);
        if (detailed)
            entry.mState = MotionState::Take(*vehicle, MotionState::kVehicleFlags);
    }
    // Just the states for clients are numbered. The number is used up by building the message, so
    // build one where it is meant to be sent.
    if (type == kPlatoonStateToClient)
        mSequence = NextSequence(*unit);
}

PlatoonStateMessage::PlatoonStateMessage(NetworkID sender, CommBuffer* packet) : NetMessage(sender, packet)
{
    uint8_t countByte = 0;
    mValid = mValid && ReadPlatoonHead(*packet, mPlatoon, mHeading, mPosition) && packet->ReadUInt8(&countByte);
    // Byte 0x84 reads as detailed with 4 vehicles.
    mDetailed = (countByte & kDetailedBit) != 0;
    const uint8_t count = countByte & kCountBits;
    // Checked before the loop, because the count comes from the wire and indexes a fixed array.
    if (!mValid || count > kMaxVehicles) {
        mValid = false;
        return;
    }
    mCount = count;
    // Stops at the first entry that fails. The count stays as read, so users must look at mValid
    // before the entries.
    for (uint8_t i = 0; i < mCount && mValid; ++i) {
        Vehicle& entry = mVehicles[i];
        mValid = ReadObjectIdField(*packet, entry.mId) && ReadMapCoordinate(*packet, entry.mGoal.x) &&
                 ReadMapCoordinate(*packet, entry.mGoal.y) && (!mDetailed || entry.mState.Read(*packet));
    }
    // The number closes the message and is present in the direction to the clients alone, as in
    // Encode.
    if (mValid && mType == kPlatoonStateToClient)
        mValid = packet->ReadUInt16(&mSequence);
}

bool PlatoonStateMessage::Encode(CommBuffer* buffer) const
{
    // A false result can leave a partly written buffer, so the caller must test it before using
    // the bytes, as ServerRouter::Update does with its shared encoding.
    if (!mValid || mCount > kMaxVehicles || !WriteHeader(buffer) ||
        !WritePlatoonHead(*buffer, mPlatoon, mHeading, mPosition) ||
        !buffer->WriteUInt8(uint8_t((mDetailed ? kDetailedBit : 0) | mCount)))
        return false;
    for (uint8_t i = 0; i < mCount; ++i) {
        const Vehicle& entry = mVehicles[i];
        if (!WriteObjectIdField(*buffer, entry.mId) || !WriteMapCoordinate(*buffer, entry.mGoal.x) ||
            !WriteMapCoordinate(*buffer, entry.mGoal.y) || (mDetailed && !entry.mState.Write(*buffer)))
            return false;
    }
    return mType != kPlatoonStateToClient || buffer->WriteUInt16(mSequence);
}

void PlatoonStateMessage::Execute(NetPort* receiver)
{
    const BattleParts& battle = BattleOfPort(receiver);
    Router* router = RouterOf(battle);
    // The message type tells the direction and with it the rules: the host checks what a client
    // reports, while a client takes what the host says.
    const bool fromClient = mType == kPlatoonStateToServer;
    GameObject* platoon = mValid ? ApplyPlatoonHead(battle, router, mPlatoon, mSender, fromClient, mSequence, mHeading,
                                                    mPosition, "platoon state")
                                 : nullptr;
    if (platoon == nullptr)
        return;
    bool outOfStep = false;
    for (uint8_t i = 0; i < mCount; ++i) {
        const Vehicle& entry = mVehicles[i];
        GameObject* vehicle = FindObject(battle, entry.mId);
        // A vehicle that has gone or changed platoon since the state was sent is left alone.
        if (vehicle == nullptr || vehicle->mUnitId != mPlatoon)
            continue;
        // A client cannot revive or move what the host holds to be inactive or destroyed.
        if (fromClient && (!vehicle->mActive || IsDestroyedPhysicalObject(*vehicle)))
            continue;
        // On the host a reported motion is taken while it lies within the proximity distance of
        // the host's copy. Beyond that the copy stays put and the sender is corrected below.
        if (mDetailed) {
            // The host's state is the player's: every copy takes it, near or far. A copy of another
            // player's vehicle left alone while it stood within the proximity distance went its own
            // way for as long as the fight lasted.
            if (!fromClient)
                entry.mState.Apply(*router, vehicle);
            else if (IsClose(*vehicle, entry.mState.mPosition))
                entry.mState.Apply(*router, vehicle);
            else
                outOfStep = true;
        }
        // Delivered after the motion, and also to a vehicle found out of step: its place is
        // disputed, its orders are not.
        MessageArg goal;
        goal.SetVector2(entry.mGoal);
        Deliver(*router, vehicle, VehicleSymbol::kGoal, goal);
    }
    NetworkNode* node = battle.Network();
    // An answer is needed when at least one vehicle was out of step; without a detailed state that
    // cannot happen.
    if (!outOfStep || node == nullptr || node->IsClosing() || node->GetHandler() == nullptr)
        return;
    // One full state answers for the whole platoon. It is built after the loop, so it already
    // holds the motions and goals accepted above, and the sender applies it to its vehicles near
    // or far.
    auto answer = std::make_unique<PlatoonStateMessage>(kPlatoonStateToClient, platoon, true);
    if (answer->IsValid())
        node->GetHandler()->SendAndRelease(std::move(answer), mSender);
}

// ---- Platoon snapshots ----

PlatoonSnapshotMessage::PlatoonSnapshotMessage(uint16_t type, const GameObject* platoon)
    : NetMessage(type, kLocalMachineId)
{
    // Unlike a state, a snapshot carries no goals and includes the motion of each vehicle listed.
    const auto* unit = platoon != nullptr && platoon->HasKind(kKindUnit) ? static_cast<const Unit*>(platoon) : nullptr;
    if (unit == nullptr) {
        mValid = false;
        return;
    }
    mPlatoon = unit->mId;
    mHeading = AngleToByte(unit->mHeading);
    mPosition = unit->mPosition;
    // Inactive vehicles and wrecks are listed too, where a state leaves them out; empty slots are
    // skipped and the entries packed.
    for (int slot = 0; slot < kMaxVehicles; ++slot)
        if (const GameObject* vehicle = unit->GetVehicle(slot)) {
            Vehicle& entry = mVehicles[mCount++];
            entry.mId = vehicle->mId;
            entry.mState = MotionState::Take(*vehicle, MotionState::kVehicleFlags);
        }
    // Drawn from the same count as the states, so that states built earlier but arriving later are
    // refused.
    if (type == kPlatoonSnapshotToClient)
        mSequence = NextSequence(*unit);
}

PlatoonSnapshotMessage::PlatoonSnapshotMessage(NetworkID sender, CommBuffer* packet) : NetMessage(sender, packet)
{
    mValid = mValid && ReadPlatoonHead(*packet, mPlatoon, mHeading, mPosition) && packet->ReadUInt8(&mCount);
    // The count is read straight into the member, so a refused message sets it back to 0 rather
    // than leave a number larger than the array.
    if (!mValid || mCount > kMaxVehicles) {
        mValid = false;
        mCount = 0;
        return;
    }
    for (uint8_t i = 0; i < mCount && mValid; ++i)
        mValid = ReadObjectIdField(*packet, mVehicles[i].mId) && mVehicles[i].mState.Read(*packet);
    if (mValid && mType == kPlatoonSnapshotToClient)
        mValid = packet->ReadUInt16(&mSequence);
}

bool PlatoonSnapshotMessage::Encode(CommBuffer* buffer) const
{
    // The count goes out without a detail mark, because a snapshot has a single form.
    if (!mValid || mCount > kMaxVehicles || !WriteHeader(buffer) ||
        !WritePlatoonHead(*buffer, mPlatoon, mHeading, mPosition) || !buffer->WriteUInt8(mCount))
        return false;
    for (uint8_t i = 0; i < mCount; ++i)
        if (!WriteObjectIdField(*buffer, mVehicles[i].mId) || !mVehicles[i].mState.Write(*buffer))
            return false;
    return mType != kPlatoonSnapshotToClient || buffer->WriteUInt16(mSequence);
}

void PlatoonSnapshotMessage::Execute(NetPort* receiver)
{
    const BattleParts& battle = BattleOfPort(receiver);
    Router* router = RouterOf(battle);
    GameObject* platoon = mValid
                              ? ApplyPlatoonHead(battle, router, mPlatoon, mSender, mType == kPlatoonSnapshotToServer,
                                                 mSequence, mHeading, mPosition, "platoon snapshot")
                              : nullptr;
    if (platoon == nullptr)
        return;
    const bool fromClient = mType == kPlatoonSnapshotToServer;
    for (uint8_t i = 0; i < mCount; ++i) {
        GameObject* vehicle = FindObject(battle, mVehicles[i].mId);
        // As with states, a vehicle no longer in this platoon is skipped.
        if (vehicle == nullptr || vehicle->mUnitId != mPlatoon)
            continue;
        // The host is the authority over a wreck: a player's copy of one that went its own way (after
        // a long stop, say) would otherwise move the host's, and with the host's next snapshot every
        // other player's.
        if (fromClient && (!vehicle->mActive || IsDestroyedPhysicalObject(*vehicle)))
            continue;
        mVehicles[i].mState.Apply(*router, vehicle);
    }
    // Closes the platoon's order once its vehicles are in place. On the host this delivery makes
    // ServerRouter take the platoon off the schedule and send a fresh snapshot to the players
    // other than the owner, which passes a client's snapshot on.
    router->DeliverMessage(Router::kTargetObject, MessageArg(platoon), PlatoonSymbol::kOrderOver, MessageArg(),
                           MessageArg());
}

// ---- Batches ----

PlatoonStateBatchMessage::PlatoonStateBatchMessage() : NetMessage(kPlatoonStateBatch, kLocalMachineId) {}

PlatoonStateBatchMessage::PlatoonStateBatchMessage(NetworkID sender, CommBuffer* packet) : NetMessage(sender, packet)
{
    uint8_t count = 0;
    mValid = mValid && packet->ReadUInt8(&count);
    if (!mValid)
        return;
    // The count is a single byte, so at most 255 entries are made before their contents are read.
    mEntries.resize(count);
    for (CommBuffer& entry : mEntries)
        if (!(mValid = packet->ReadBuffer(&entry)))
            break;
    // One unreadable entry drops the whole batch, since the start of the entries after it is
    // unknown.
    if (!mValid)
        mEntries.clear();
    mCount = mEntries.size();
}

bool PlatoonStateBatchMessage::Add(const NetMessage& message)
{
    // A full batch refuses the message and stays as it was; the caller learns of it from the
    // result.
    if (mCount >= kMaxEntries)
        return false;
    // Entries beyond mCount are buffers left from an earlier fill. A new one is added when none is
    // left over, which saves allocations from frame to frame.
    if (mCount == mEntries.size())
        mEntries.emplace_back();
    // On failure the count does not move, so the next Add writes over this entry.
    if (!message.Encode(&mEntries[mCount]))
        return false;
    ++mCount;
    return true;
}

bool PlatoonStateBatchMessage::Add(const CommBuffer& encoded)
{
    // Takes a message that is already encoded, so that one encoding can serve several clients'
    // batches. An invalid or empty buffer is refused, as it would hold no state to read back.
    if (mCount >= kMaxEntries || !encoded.IsValid() || encoded.GetLength() == 0)
        return false;
    if (mCount == mEntries.size())
        mEntries.push_back(encoded);
    else
        mEntries[mCount].Assign(encoded);
    ++mCount;
    return true;
}

bool PlatoonStateBatchMessage::Encode(CommBuffer* buffer) const
{
    if (!mValid || mCount > kMaxEntries || !WriteHeader(buffer) || !buffer->WriteUInt8(uint8_t(mCount)))
        return false;
    // Runs to mCount and not to the size of the list, which may still hold entries of an earlier
    // frame.
    for (size_t i = 0; i < mCount; ++i)
        if (!buffer->WriteBuffer(mEntries[i]))
            return false;
    return true;
}

void PlatoonStateBatchMessage::Execute(NetPort* receiver)
{
    if (!mValid)
        return;
    for (size_t i = 0; i < mCount; ++i) {
        CommBuffer& entry = mEntries[i];
        // Reading starts from the beginning of the entry, wherever its position was left.
        entry.Rewind();
        PlatoonStateMessage state(mSender, &entry);
        // Just platoon states for clients are run from a batch. Each is checked by its own
        // sequence number, so one that is out of date does not hold up the others.
        if (state.IsValid() && state.GetType() == kPlatoonStateToClient)
            state.Execute(receiver);
    }
}

// ---- Object creation and removal ----

ObjectCreateMessage::ObjectCreateMessage(const GameObject& object)
    : NetMessage(kObjectCreateMessage, kLocalMachineId), mTemplateName(object.mTemplateName), mOwner(object.mOwner),
      mObject(object.mId), mState(MotionState::Take(object, MotionState::kAllFlags))
{
    // A bomb is linked to its launcher and a projectile to its shooter; other objects keep the
    // default link. The kind bit is tested first to spare most objects the cast.
    if (const auto* bomb = object.HasKind(kKindBomb) ? dynamic_cast<const Bomb*>(&object) : nullptr)
        mLinked = bomb->mLauncherId;
    else if (const auto* shot = object.HasKind(kKindProjectile) ? dynamic_cast<const Projectile*>(&object) : nullptr)
        mLinked = shot->mShooterId;
}

ObjectCreateMessage::ObjectCreateMessage(NetworkID sender, CommBuffer* packet) : NetMessage(sender, packet)
{
    // Read as signed so that an owner of -1, written as byte 0xFF, comes back as -1.
    int8_t owner = 0;
    mValid = mValid && packet->ReadString(&mTemplateName) && packet->ReadInt8(&owner) &&
             ReadObjectIdField(*packet, mObject) && mState.Read(*packet) && ReadObjectIdField(*packet, mLinked);
    mOwner = owner;
}

bool ObjectCreateMessage::Encode(CommBuffer* buffer) const
{
    // The order here is the one the constructor reads: template, owner, id, motion, link.
    return mValid && WriteHeader(buffer) && buffer->WriteString(mTemplateName) &&
           buffer->WriteUInt8(uint8_t(int8_t(mOwner))) && WriteObjectIdField(*buffer, mObject) &&
           mState.Write(*buffer) && WriteObjectIdField(*buffer, mLinked);
}

void ObjectCreateMessage::Execute(NetPort* receiver)
{
    const BattleParts& battle = BattleOfPort(receiver);
    Router* router = RouterOf(battle);
    ObjectManager* objects = battle.Objects();
    if (router == nullptr || objects == nullptr || !mValid)
        return;
    // A second object under a live id, an unknown template or a foreign owner would split the game.
    const char* refusal = nullptr;
    // Tested in turn, and the first failure gives the logged reason. Nothing in the battle has
    // changed up to this point.
    if (mObject == kNoObjectId || objects->FindObject(mObject) != nullptr)
        refusal = "its id is in use";
    else if (mOwner < -1 || mOwner >= RulesEngine::kForceCount)
        refusal = "its owner is out of range";
    else if (objects->FindTemplate(mTemplateName) == nullptr)
        refusal = "its template is unknown";
    if (refusal != nullptr) {
        gDebugLog << "[ERROR] Not creating object #" << mObject << " from \"" << LogEscaped(mTemplateName.GetText())
                  << "\": " << refusal << '\n';
        gDebugLog.Flush();
        return;
    }
    // Called on the base class by name, so that an override does not take part: this object was
    // announced by the host and keeps the id it was given.
    GameObject* object = router->Router::CreateObject(mTemplateName, mOwner, &mState.mPosition, mObject);
    if (object == nullptr)
        return;
    // The place again: reading its resources may have moved the new object (a helicopter is lifted
    // into its band over the ground there), where the host's copy is not.
    mState.Apply(*router, object);
    // Sent once the object exists, so that the round knows who fired it.
    if (mLinked != kNoObjectId)
        Deliver(*router, object, RoundSymbol::kShooter, MessageArg(uint32_t(mLinked)));
    // The base version again; ServerRouter's override would announce the object anew.
    router->Router::ForgetObject(object);
}

ObjectRemoveMessage::ObjectRemoveMessage(NetworkID sender, CommBuffer* packet) : NetMessage(sender, packet)
{
    mValid = mValid && ReadObjectIdField(*packet, mObject);
}

bool ObjectRemoveMessage::Encode(CommBuffer* buffer) const
{
    return mValid && WriteHeader(buffer) && WriteObjectIdField(*buffer, mObject);
}

void ObjectRemoveMessage::Execute(NetPort* receiver)
{
    const BattleParts& battle = BattleOfPort(receiver);
    // PurgeObject belongs to the network router, hence the cast; another kind of router ignores
    // the message. It is called directly because DestroyObject on the host would send a removal of
    // its own.
    auto* router = dynamic_cast<NetworkRouter*>(RouterOf(battle));
    // An id that names nothing here is ignored, for instance when the object's creation was
    // refused.
    GameObject* object = mValid ? FindObject(battle, mObject) : nullptr;
    if (router != nullptr && object != nullptr)
        router->PurgeObject(object);
}

// ---- Symbols with ids ----

Symbol36Message::Symbol36Message(uint16_t type, ObjectId target, ObjectId argument, bool flag)
    : ObjectSymbolMessage(type, target)
{
    mArgument = argument;
    mFlag = flag;
}

Symbol41Message::Symbol41Message(ObjectId target, ObjectId argument) : ObjectSymbolMessage(kFireAtToClient, target)
{
    mArgument = argument;
}

Symbol9Message::Symbol9Message(ObjectId target, uint16_t value) : ObjectSymbolMessage(kDamageToClient, target)
{
    mValue = value;
}

Symbol73Message::Symbol73Message(ObjectId target, const Vector3* first, const Vector3* second)
    : ObjectSymbolMessage(kReleaseBombToClient, target)
{
    // The vectors come from message arguments and may be null; the member then keeps its default
    // value.
    if (first != nullptr)
        mFirst = *first;
    if (second != nullptr)
        mSecond = *second;
}

ObjectSymbolMessage::ObjectSymbolMessage(NetworkID sender, CommBuffer* packet) : NetMessage(sender, packet)
{
    // Every kind begins with the target's id, and the type decides what follows. The kinds for
    // dropping a target have nothing more and fall to the default case.
    mValid = mValid && ReadObjectIdField(*packet, mTarget);
    switch (mType) {
    case kSetTargetToServer:
    case kSetTargetToClient: {
        uint8_t flag = 0;
        mValid = mValid && ReadObjectIdField(*packet, mArgument) && packet->ReadUInt8(&flag);
        mFlag = flag != 0;
        break;
    }
    case kFireAtToClient: mValid = mValid && ReadObjectIdField(*packet, mArgument); break;
    case kDamageToClient: mValid = mValid && packet->ReadUInt16(&mValue); break;
    case kReleaseBombToClient:
        // The first vector is a place on the map and travels as three words; the second goes as
        // full floats because it may lie outside the map's range.
        mValid = mValid && ReadMapCoordinate(*packet, mFirst.x) && ReadMapCoordinate(*packet, mFirst.y) &&
                 ReadMapCoordinate(*packet, mFirst.z) && ReadVector(*packet, mSecond);
        break;
    default: break;
    }
}

int32_t ObjectSymbolMessage::GetSymbol() const
{
    // The two directions of an order share one symbol. The default stands for the drop kinds, the
    // remaining types this class is registered for.
    switch (mType) {
    case kSetTargetToServer:
    case kSetTargetToClient: return VehicleSymbol::kSetTarget;
    case kFireAtToClient: return WeaponSymbol::kFireAt;
    case kDamageToClient: return ObjectSymbol::kDamage;
    case kReleaseBombToClient: return AircraftSymbol::kReleaseBomb;
    default: return VehicleSymbol::kDropTarget;
    }
}

bool ObjectSymbolMessage::Encode(CommBuffer* buffer) const
{
    if (!mValid || !WriteHeader(buffer) || !WriteObjectIdField(*buffer, mTarget))
        return false;
    // Must write the same fields per type as the constructor reads; a kind added to one switch
    // needs its case in the other.
    switch (mType) {
    case kSetTargetToServer:
    case kSetTargetToClient: return WriteObjectIdField(*buffer, mArgument) && buffer->WriteUInt8(mFlag ? 1 : 0);
    case kFireAtToClient: return WriteObjectIdField(*buffer, mArgument);
    case kDamageToClient: return buffer->WriteUInt16(mValue);
    case kReleaseBombToClient:
        return WriteMapCoordinate(*buffer, mFirst.x) && WriteMapCoordinate(*buffer, mFirst.y) &&
               WriteMapCoordinate(*buffer, mFirst.z) && WriteVector(*buffer, mSecond);
    default: return true;
    }
}

void ObjectSymbolMessage::Execute(NetPort* receiver)
{
    Router* router = RouterOf(BattleOfPort(receiver));
    if (router == nullptr || !mValid)
        return;
    MessageArg arg1;
    MessageArg arg2;
    // Turns the fields back into the arguments MakeClientMessage took them from. A drop has none,
    // so both stay empty.
    switch (GetSymbol()) {
    case VehicleSymbol::kSetTarget:
        arg1.SetUnsigned(mArgument);
        arg2.SetUnsigned(mFlag ? 1u : 0u);
        break;
    case WeaponSymbol::kFireAt: arg1.SetUnsigned(mArgument); break;
    case ObjectSymbol::kDamage: arg1.SetUnsigned(mValue); break;
    case AircraftSymbol::kReleaseBomb:
        arg1.SetVector3(mFirst);
        arg2.SetVector3(mSecond);
        break;
    default: break;
    }
    // Handed to ReceiveMessage and not to DeliverMessage, so that on the host a client's order
    // passes the checks on its sender before it takes effect. The target goes in as an id and is
    // resolved there.
    router->ReceiveMessage(mSender, Router::kTargetObject, MessageArg(uint32_t(mTarget)), GetSymbol(), arg1, arg2);
}

// ---- Registration ----

bool IsStateMessageType(uint16_t type)
{
    // The types listed here are the ones RegisterStateMessage accepts; a new kind has to be added
    // to both.
    switch (type) {
    case kPlatoonStateToServer:
    case kPlatoonSnapshotToServer:
    case kSetTargetToServer:
    case kDropTargetToServer:
    case kObjectCreateMessage:
    case kObjectRemoveMessage:
    case kPlatoonStateToClient:
    case kPlatoonSnapshotToClient:
    case kFireAtToClient:
    case kDamageToClient:
    case kSetTargetToClient:
    case kDropTargetToClient:
    case kPlatoonStateBatch:
    case kReleaseBombToClient: return true;
    default: return false;
    }
}

bool RegisterStateMessage(NetPort& port, uint16_t type)
{
    MessageCreator creator = nullptr;
    // Both directions of a message share a class, which tells them apart by the type read from the
    // packet.
    switch (type) {
    case kPlatoonStateToServer:
    case kPlatoonStateToClient: creator = CreateState<PlatoonStateMessage>; break;
    case kPlatoonSnapshotToServer:
    case kPlatoonSnapshotToClient: creator = CreateState<PlatoonSnapshotMessage>; break;
    case kObjectCreateMessage: creator = CreateState<ObjectCreateMessage>; break;
    case kObjectRemoveMessage: creator = CreateState<ObjectRemoveMessage>; break;
    case kPlatoonStateBatch: creator = CreateState<PlatoonStateBatchMessage>; break;
    case kSetTargetToServer:
    case kDropTargetToServer:
    case kFireAtToClient:
    case kDamageToClient:
    case kSetTargetToClient:
    case kDropTargetToClient:
    case kReleaseBombToClient: creator = CreateState<ObjectSymbolMessage>; break;
    // An unknown type leaves the port as it was, and the caller can try elsewhere.
    default: return false;
    }
    port.RegisterMessage(type, creator);
    return true;
}
