/*
 * Runs a platoon: a fixed row of slots holding vehicle ids, a controller with its orders, a map of
 * contacts and an engine sound shared by the vehicles. Vehicles come in through AddVehicle,
 * through CreateVehicles, which turns queued template names into objects, or through a saved
 * record. Update drives the controller, then looks for the loss of the last live vehicle and for
 * the ordered height, and carries the sound along. The queries look each vehicle up again by its
 * slot, so they must cope with ids whose object is gone. Binary and text records share one field
 * list and are taken over by ApplyRecord after reading, except the controller, which is read in
 * place.
 */
#include "units/Unit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <istream>
#include <ostream>

#include "common/renderer/Renderer.h"
#include "core/BinaryStream.h"
#include "core/ContainmentInfo.h"
#include "core/DebugLog.h"
#include "core/Random.h"
#include "objects/Actor.h"
#include "objects/Bridge.h"
#include "objects/MessageHub.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "objects/PhysicalObject.h"
#include "objects/RecordFields.h"
#include "objects/WorldSound.h"
#include "objects/ForceState.h"
#include "world/GameServices.h"
#include "world/InterfaceObserver.h"
#include "objects/BattleRules.h"
#include "sound/Sound.h"
#include "sound/SoundManager.h"
#include "objects/CommanderProfiles.h"
#include "units/PlatoonController.h"
#include "objects/PlatoonVoice.h"
#include "world/TerrainEngine.h"

using namespace ObjectRecord;

namespace {

// Formation offsets, index 2 x formation + side. Formation 0 has no places of its own.
constexpr Vector3 kFormationOffsets[2 * Unit::kFormationCount] = {
    {FLT_MAX, FLT_MAX, FLT_MAX}, {FLT_MAX, FLT_MAX, FLT_MAX}, {0.0f, -50.0f, 0.0f},   {0.0f, 50.0f, 0.0f},
    {-70.0f, 0.0f, 0.0f},        {-35.0f, 0.0f, 0.0f},        {-50.0f, -50.0f, 0.0f}, {-50.0f, 50.0f, 0.0f},
    {50.0f, -50.0f, 0.0f},       {50.0f, 50.0f, 0.0f}};
constexpr float kFormationScale = 0.75f;
// An index for GetScriptEntry, asked of a newly made vehicle; the next one is asked of the platoon
// itself. A negative entry means there is no program to queue.
constexpr int32_t kCreatedEvent = 3;
constexpr int32_t kWipedOutEvent = 6;
// A helicopter platoon is low at or below this flight height, high at or above the other.
constexpr float kLowFlight = 35.0f;
constexpr float kHighFlight = 115.0f;
// The bridge-laying test: a boundary point within 75 of the point, a far bank within 250.
constexpr float kBankReachSquared = 5625.0f;
constexpr float kGapProbe = 250.0f;
// A text contact is at least "0,\n0".
constexpr int64_t kMinTextContact = 4;
// Four bytes of id and two of mask, as WriteBinary lays a contact down.
constexpr int64_t kBinaryContact = 6;

// Returns false so that a reader can log and refuse in one return statement. The flush puts the
// line in the log even if the load ends badly soon after.
bool RefuseUnitRecord(const char* why, int64_t value)
{
    gDebugLog << "Unit record: " << why << " " << value << '\n';
    gDebugLog.Flush();
    return false;
}

// The text contact map's numbers: whatever does not begin a number is skipped; the end of the
// stream fails.
bool ReadSkippingToNumber(std::istream& in, uint32_t& out)
{
    // The character is only peeked at, so the digit or sign that ends the skipping is still there
    // for the extraction. In "#2 {" the # is dropped and 2 is read; the space, the brace and the
    // line end fall away at the next call. A sign with no digit behind it ends the skipping too,
    // and then the extraction fails.
    for (;;) {
        const int c = in.peek();
        if (c == std::char_traits<char>::eof())
            return false;
        if ((c >= '0' && c <= '9') || c == '-' || c == '+')
            return bool(in >> out);
        in.get();
    }
}

// Consumes the wanted character as well, so the next read starts just behind it. False means the
// stream ended first.
bool SkipPast(std::istream& in, char wanted)
{
    char c = 0;
    while (in.get(c))
        if (c == wanted)
            return true;
    return false;
}

} // namespace

Unit* ObjectManager::FindUnit(ObjectId id) const
{
    // Only units are platoons.
    return static_cast<Unit*>(FindPlatoon(id));
}

Unit* FindPlatoon(const BattleParts& battle, ObjectId id)
{
    const ObjectManager* objects = battle.Objects();
    return objects != nullptr ? objects->FindUnit(id) : nullptr;
}

Unit* FindPlatoon(ObjectId id)
{
    return FindPlatoon(CurrentBattle(), id);
}

// Fields of this class that are not in the list start at their declared defaults, not at the other
// platoon's values. A new field that a clone has to keep must be added here.
Unit::Unit(const Unit& other)
    : PlatoonBase(other), mListIndex(other.mListIndex), mRulesOfEngagement(other.mRulesOfEngagement),
      mWipedOut(other.mWipedOut), mHeightReached(other.mHeightReached), mType(other.mType),
      mDestroyed(other.mDestroyed), mVisible(other.mVisible), mPlacement(other.mPlacement)
{
    UpdateEngineSound();
}

Unit::~Unit()
{
    // Reset by hand so that the controller is gone before the platoon leaves the registry; left to
    // itself it would be destroyed only after this body has run.
    mController.reset();
    if (SoundManager* sounds = GameSounds())
        for (Sound* sound : {mRampSound, mLoopSound})
            if (sound != nullptr)
                sounds->StopSound(sound);
    mRampSound = mLoopSound = nullptr;
    // The registry holds the bare pointer that Register put in, so it must be taken out before the
    // memory goes.
    if (ObjectManager* manager = GetManager())
        manager->GetUnitRegistry().Remove(this);
}

GameObject* Unit::Clone() const
{
    // The nothrow form gives null when memory runs out, which the caller has to expect.
    return new (std::nothrow) Unit(*this);
}

void Unit::Register()
{
    // Remembered so that a second call does not insert the platoon again; it goes in only when
    // this very call registered it.
    const bool wasRegistered = mRegistered;
    GameObject::Register();
    if (!wasRegistered && mRegistered)
        if (ObjectManager* manager = GetManager())
            manager->GetUnitRegistry().Insert(mId, this);
    // A controller made while reading a record waits here: binding goes by the platoon's id, which
    // others can look up only once it is registered. An active controller is left as it is.
    if (mRegistered && mController != nullptr && !mController->IsActive())
        mController->BindUnit(mId);
}

void Unit::Update(float dt)
{
    if (PlatoonController* controller = GetActiveController())
        controller->Update(dt);
    // mVehicleCount counts filled slots, wrecks included, so a platoon still waiting for its first
    // vehicle is not taken for a lost one. WipeOut sets mWipedOut, which keeps the next frames
    // from coming here again.
    if (!mWipedOut && mVehicleCount != 0 && CountLiveVehicles() == 0)
        WipeOut();
    if (!mHeightReached)
        CheckHeightReached();
    // Runs on below zero when there is no ramp; RampFactor takes zero and less as no ramp.
    mRampTimer -= dt;
    if (mLoopSound != nullptr) {
        Vector3 position;
        GetPosition(position);
        WorldSound::Place(mLoopSound, position, WorldSound::kEngineDistances);
        // The loop swells while the ramp sound plays: the factor climbs from 0 to 1 as the timer
        // runs out.
        WorldSound::SetVolume(mLoopSound, WorldSound::Volume(mEngineVolumeScale) * RampFactor());
    }
    // Only the pointer is dropped, with no stop: the timer began at the sound's own length, so the
    // sound has had the time to finish.
    if (mRampTimer <= 0.0f)
        mRampSound = nullptr;
}

// ---- Wipe-out and height ----

void Unit::WipeOut()
{
    MessageHub* hub = MessageHubOf(GetBattle());
    if (const int32_t program = GetScriptEntry(kWipedOutEvent); program >= 0 && hub != nullptr) {
        auto task = std::make_unique<ScriptTask>();
        task->mProgramIndex = program;
        // The platoon's id stands both first and third. CreateVehicles fills the same three places
        // but puts the new vehicle's id third.
        task->mParameters = {mId, uint32_t(mOwner), mId};
        hub->QueueScriptEvent(std::move(task));
    }
    // Set ahead of the message and the report, so that whatever they call finds the platoon
    // already marked as lost.
    mWipedOut = true;
    SendObjectMessage(this, PlatoonSymbol::kClearTargets, MessageArg(uint32_t(mId)), MessageArg());
    ForgetAllContacts();
    PlatoonVoice::Report(*this, [this] {
        std::string name = "#a_pd.wav";
        PlatoonVoice::Fill(name, PlatoonVoice::SideLetter(GetBattle()));
        return name;
    });
    if (TerrainEngine* terrain = GetBattle().Terrain())
        terrain->ReleaseBridges(mId);
    // Must come before the index is cleared, since it is mCommanderIndex that tells which
    // commander to mark.
    MarkCommanderLost();
    mCommanderIndex = 0;
}

void Unit::MarkCommanderLost() const
{
    BattleRules* rules = BattleRulesOf(GetBattle());
    // The campaign and the profiles are the local player's: an enemy platoon's commander index
    // names none of them. Other indices would mark a commander the platoon never had.
    if (rules == nullptr || !PlatoonVoice::IsLocalPlatoon(*this) || mCommanderIndex < 0 ||
        mCommanderIndex >= kCommanderCount)
        return;
    rules->MarkCommanderLost(mCommanderIndex);
}

void Unit::CheckHeightReached()
{
    const TerrainEngine* terrain = GetBattle().Terrain();
    // The first vehicle at the ordered height speaks for the whole platoon: it sets
    // mHeightReached, makes the report and ends the search. The others may still be climbing or
    // sinking.
    for (int slot = 0; slot < kMaxVehicles; ++slot) {
        const GameObject* vehicle = GetVehicle(slot);
        if (vehicle == nullptr || IsDestroyed(*vehicle))
            continue;
        const auto* actor = dynamic_cast<const Actor*>(vehicle);
        // An actor knows its own flight height. For anything else it is the height above the
        // surface, or the bare z when there is no terrain.
        const float height =
            actor != nullptr
                ? actor->GetFlightHeight()
                : vehicle->mPosition.z - (terrain != nullptr ? terrain->GetSurfaceHeight(vehicle->mPosition) : 0.0f);
        // Both limits count as reached: 115 will do for a platoon ordered high and 35 for one
        // ordered low. At 80 neither has arrived, and the next vehicle is tried.
        if (mHeightHigh ? height < kHighFlight : height > kLowFlight)
            continue;
        mHeightReached = true;
        PlatoonVoice::Report(*this, [this] {
            if (PlatoonVoice::OneInThree()) {
                std::string name = PlatoonVoice::Name(GetBattle(), "gd#.wav");
                PlatoonVoice::Fill(name, LocalRandom().Bool() ? '2' : '1');
                return name;
            }
            std::string name = PlatoonVoice::Name(GetBattle(), "h#d#.wav");
            // One Fill for each # of the pattern, in order: first u or d for the direction, then
            // the digit.
            PlatoonVoice::Fill(name, mHeightHigh ? 'u' : 'd');
            PlatoonVoice::Fill(name, char('0' + LocalRandom().RangeInt(1, 3)));
            return name;
        });
        return;
    }
}

PlatoonController* Unit::GetActiveController() const
{
    // A controller that is not yet bound counts as none here, so Update leaves it alone. The order
    // queries below go to mController directly and do not ask whether it is active.
    return mController != nullptr && mController->IsActive() ? mController.get() : nullptr;
}

// ---- Members ----

int Unit::CountVehicles() const
{
    // Counts ids, not objects: a wreck, or an id whose object is gone, still counts.
    // CountLiveVehicles is the one to ask for fighting strength.
    int count = 0;
    for (ObjectId id : mVehicles)
        count += id != kNoObjectId ? 1 : 0;
    return count;
}

void Unit::ClearContactBitOf(int slot)
{
    // The controller files contact bits by slot number, not by vehicle. That is why this goes
    // along with emptying a slot, and why SwapVehicleSlots swaps the bits together with the ids.
    if (mController != nullptr)
        mController->ClearContactBit(slot);
}

// Refuses an id that is no actor, one that is already a member, the wrong kind, or a full platoon.
// All these tests come before the first message and the first write, so a refusal leaves both the
// platoon and the vehicle as they were.
bool Unit::AddVehicle(ObjectId id)
{
    ObjectManager* objects = GetBattle().Objects();
    Actor* vehicle = objects != nullptr ? objects->FindActor(id) : nullptr;
    if (vehicle == nullptr || FindVehicleSlot(id) >= 0)
        return false;
    int live = 0;
    int liveRotary = 0;
    for (int slot = 0; slot < kMaxVehicles; ++slot)
        if (const GameObject* member = GetVehicle(slot); IsLive(member)) {
            ++live;
            liveRotary += member->HasKind(kKindRotaryWing) ? 1 : 0;
        }
    // Only live members decide the kind. With two live tanks live is 2 and liveRotary 0: a
    // helicopter is refused because 0 differs from 2, while another tank passes. With no live
    // member either kind may join and sets the kind anew.
    const bool rotary = vehicle->HasKind(kKindRotaryWing);
    // Air and ground never mix.
    if (live > 0 && (rotary ? liveRotary != live : liveRotary == live))
        return false;
    // Takes the lowest slot that is empty or whose vehicle is destroyed or gone, so a wreck gives
    // up its place to a newcomer.
    int free = -1;
    for (int slot = 0; slot < kMaxVehicles && free < 0; ++slot) {
        const GameObject* member = GetVehicle(slot);
        if (mVehicles[size_t(slot)] == kNoObjectId || member == nullptr || IsDestroyed(*member))
            free = slot;
    }
    if (free < 0)
        return false;
    SendObjectMessage(vehicle, ObjectSymbol::kUnitId, MessageArg(uint32_t(mId)), MessageArg());
    // The first live vehicle restarts the platoon: the platoon is sent that vehicle's position as
    // its own, before the formation place is worked out from it below.
    if (live == 0) {
        MessageArg where;
        where.SetVector3(vehicle->mPosition);
        SendObjectMessage(this, ObjectSymbol::kPosition, where, MessageArg());
        // What is still in the slots belongs to no live vehicle. Each old slot loses its contact
        // bit along with its id, and the count goes back to 0 so that the newcomer makes it 1.
        for (int slot = 0; slot < kMaxVehicles; ++slot)
            if (mVehicles[size_t(slot)] != kNoObjectId) {
                ClearContactBitOf(slot);
                mVehicles[size_t(slot)] = kNoObjectId;
            }
        mVehicleCount = 0;
    }
    if (vehicle->IsActionAvailable(VehicleSymbol::kToggleList) && AnyVehicleCan(VehicleSymbol::kToggleList)) {
        // Asked before the newcomer is in its slot, since HasJammingVehicle would otherwise count
        // it too. The newcomer is then switched to what the platoon is doing: silent among silent
        // ones, jamming among jamming ones.
        const bool platoonJams = HasJammingVehicle();
        if (!platoonJams && vehicle->mListed)
            SendObjectMessage(vehicle, VehicleSymbol::kUnlist, MessageArg(), MessageArg());
        else if (platoonJams && !vehicle->mListed)
            SendObjectMessage(vehicle, VehicleSymbol::kList, MessageArg(), MessageArg());
    }
    // A wreck's slot is already counted. If three slots are filled and one holds a wreck,
    // replacing the wreck leaves the count at 3; only an empty slot raises it.
    const bool wasEmpty = mVehicles[size_t(free)] == kNoObjectId;
    mVehicles[size_t(free)] = id;
    if (wasEmpty)
        ++mVehicleCount;
    if (vehicle->mController != nullptr) {
        Vector2 place;
        // Has to follow the writing of the id into the slot: GetFormationPosition looks at the
        // vehicle in that slot and doubles the spacing for a helicopter.
        GetFormationPosition(free, std::cos(mHeading), std::sin(mHeading), mFormation, place);
        MessageArg goal;
        goal.SetVector2(place);
        MessageArg from;
        from.SetVector2(Vector2(vehicle->mPosition.x, vehicle->mPosition.y));
        SendObjectMessage(vehicle, VehicleSymbol::kGoal, goal, from);
    }
    // A vehicle that joins an inactive platoon is told to be inactive as well.
    if (!mActive)
        SendObjectMessage(vehicle, ObjectSymbol::kActive, MessageArg(int32_t(0)), MessageArg());
    return true;
}

bool Unit::RemoveVehicle(ObjectId id)
{
    const int slot = FindVehicleSlot(id);
    if (slot < 0)
        return false;
    ClearContactBitOf(slot);
    mVehicles[size_t(slot)] = kNoObjectId;
    // The count can come from a record and need not match the filled slots. Without the test an
    // unsigned 0 would wrap round to a huge number.
    if (mVehicleCount > 0)
        --mVehicleCount;
    // Bridges are let go once the last counted vehicle has left, just as in WipeOut.
    if (TerrainEngine* terrain = GetBattle().Terrain(); mVehicleCount == 0 && terrain != nullptr)
        terrain->ReleaseBridges(mId);
    return true;
}

bool Unit::SwapVehicleSlots(int i, int j)
{
    if (i < 0 || i >= kMaxVehicles || j < 0 || j >= kMaxVehicles)
        return false;
    std::swap(mVehicles[size_t(i)], mVehicles[size_t(j)]);
    // The bits must follow the vehicles; otherwise each of the two would take over the other's
    // contacts.
    if (mController != nullptr)
        mController->SwapContactBits(i, j);
    return true;
}

void Unit::CreateVehicles()
{
    ObjectManager* objects = GetBattle().Objects();
    MessageHub* arbiter = MessageHubOf(GetBattle());
    // The count doubles as the number of the next slot to place. The loop does not raise it
    // itself: that happens in AddVehicle, when the new vehicle joins.
    mVehicleCount = 0;
    while (!mPendingTemplates.empty() && mVehicleCount < uint32_t(kMaxVehicles)) {
        const String name = mPendingTemplates.front();
        // Taken off the queue before it is tried, so a name with no template, or one whose object
        // cannot be made, is dropped and the loop still comes to an end. Names left when the
        // platoon is full stay queued.
        mPendingTemplates.pop_front();
        const GameObject* model = objects != nullptr ? objects->FindTemplate(name) : nullptr;
        if (model == nullptr || arbiter == nullptr)
            continue;
        Vector2 place;
        GetFormationPosition(int(mVehicleCount), std::cos(mHeading), std::sin(mHeading), mFormation, place);
        // A helicopter stands apart once more by its offset from the platoon. It is made there and
        // keeps the height its making lifts it to over that ground, where each player's copy is
        // made too.
        const bool rotary = model->HasKind(kKindRotaryWing);
        // The slot is still empty, so GetFormationPosition could not see a helicopter and gave the
        // plain spacing. This doubles it by hand: with the platoon at x 1000 and the place at 970,
        // the helicopter goes to 940.
        if (rotary)
            place = place + (place - Vector2(mPosition.x, mPosition.y));
        Vector3 point(place.x, place.y, 0.0f);
        GameObject* vehicle = arbiter->CreateNetworkObject(name, mOwner, point);
        if (vehicle == nullptr)
            continue;
        gRenderer.RenderFrame();
        // Without this the position message below would send the helicopter to height 0, the z
        // that the point was made with.
        if (rotary)
            point.z = vehicle->mPosition.z;
        MessageArg where;
        where.SetVector3(point);
        MessageArg turn;
        turn.SetQuat(mOrientation);
        MessageArg heading;
        heading.SetFloat(mHeading);
        SendObjectMessage(vehicle, ObjectSymbol::kPosition, where, MessageArg());
        SendObjectMessage(vehicle, ObjectSymbol::kOrientation, turn, MessageArg());
        SendObjectMessage(vehicle, VehicleSymbol::kDesiredHeading, heading, MessageArg());
        if (!IsLocalObjectId(vehicle->mId) && arbiter->GetRouter() != nullptr)
            arbiter->GetRouter()->ForgetObject(vehicle);
        // Joining comes after placing, because AddVehicle reads the vehicle's position: as the
        // platoon's own when it is the first live one, and as the starting point of its goal.
        SendObjectMessage(this, PlatoonSymbol::kAddVehicle, MessageArg(uint32_t(vehicle->mId)), MessageArg());
        if (const int32_t program = vehicle->GetScriptEntry(kCreatedEvent); program >= 0) {
            auto task = std::make_unique<ScriptTask>();
            task->mProgramIndex = program;
            task->mParameters = {mId, uint32_t(mOwner), vehicle->mId};
            arbiter->QueueScriptEvent(std::move(task));
        }
    }
}

// ---- Queries ----

void Unit::GetPosition(Vector3& out) const
{
    // The platoon's stored position is the answer when the battle rules ask for the centre of
    // mass, and also when no vehicle is alive. Otherwise the first live vehicle in slot order
    // stands for the platoon.
    out = mPosition;
    const BattleRules* rules = BattleRulesOf(GetBattle());
    if (rules != nullptr && rules->mCentreOfMass != 0)
        return;
    for (int slot = 0; slot < kMaxVehicles; ++slot)
        if (const GameObject* vehicle = GetVehicle(slot); IsLive(vehicle)) {
            out = vehicle->mPosition;
            return;
        }
}

bool Unit::AnyVehicleCan(int32_t symbol) const
{
    // IsLive comes first in the condition because it also weeds out the null of an empty slot or
    // of something that is no actor; the calls behind it need a real actor.
    for (int slot = 0; slot < kMaxVehicles; ++slot)
        if (const Actor* actor = AsActor(GetVehicle(slot)); IsLive(actor) && actor->IsActionAvailable(symbol))
            return true;
    return false;
}

bool Unit::HasJammingVehicle() const
{
    // A vehicle jams when it has the toggle action and is listed. IsLive is not asked here, so the
    // null test has to stand on its own.
    for (int slot = 0; slot < kMaxVehicles; ++slot)
        if (const Actor* actor = AsActor(GetVehicle(slot));
            actor != nullptr && actor->IsActionAvailable(VehicleSymbol::kToggleList) && actor->mListed)
            return true;
    return false;
}

bool Unit::AnyVehicleInRange(const Vector3& point) const
{
    for (int slot = 0; slot < kMaxVehicles; ++slot)
        if (const Actor* actor = AsActor(GetVehicle(slot)); IsLive(actor) && actor->AnyWeaponInRange(point))
            return true;
    return false;
}

bool Unit::GetContactMask(ObjectId id, uint16_t& mask) const
{
    // The return value tells an unknown contact from a known one with an empty mask; the mask is 0
    // in both cases.
    const auto found = mContacts.find(id);
    mask = found != mContacts.end() ? found->second : 0;
    return found != mContacts.end();
}

int32_t Unit::GetCurrentOrderType() const
{
    // No controller and no order both give 0 here, while GetCurrentMovementOrderType below gives
    // -1 when there is no controller.
    const Order* front = mController != nullptr ? mController->GetFrontOrder() : nullptr;
    return front != nullptr ? int32_t(front->GetTypeCode()) : 0;
}

int32_t Unit::GetCurrentMovementOrderType() const
{
    return mController != nullptr ? mController->GetFrontOrderTypeFrom13() : -1;
}

bool Unit::HasLiveOrder() const
{
    const Order* front = mController != nullptr ? mController->GetFrontOrder() : nullptr;
    return front != nullptr && front->IsValid() && !front->IsFinished();
}

int32_t Unit::GetBehaviour() const
{
    return mController != nullptr ? mController->GetBehaviour() : 0;
}

float Unit::GetSpeedLimit() const
{
    constexpr float kNoLimit = 9999.0f;
    // The platoon goes at the pace of its slowest vehicle: scaled speeds of 20 and 14 give 14. The
    // starting value is only a marker; if no actor brings it down, the answer is 0 and not 9999.
    float limit = kNoLimit;
    for (int slot = 0; slot < kMaxVehicles; ++slot)
        if (const Actor* actor = AsActor(GetVehicle(slot)))
            limit = std::min(limit, GameSpeedScale() * actor->mBaseMaxSpeed);
    return limit < kNoLimit ? limit : 0.0f;
}

void Unit::GetFormationPosition(int slot, float cosHeading, float sinHeading, int32_t formation, Vector2& out) const
{
    out = Vector2(mPosition.x, mPosition.y);
    // Slot 0 stands on the platoon's position itself, and so does a slot number out of range.
    if (slot <= 0 || slot >= kMaxVehicles)
        return;
    // Formation 0 has no places: its platoons stand as formation 3 does.
    if (formation <= 0 || formation >= kFormationCount)
        formation = kDefaultFormation;
    // The column doubles the slot, so n is even: the side stays 0 and the rank equals the slot,
    // which strings the vehicles out on one line. In the other formations sides alternate: slots 1
    // and 2 have rank 1 on sides 1 and 0, slots 3 and 4 have rank 2 on the same sides.
    const int n = formation == Unit::kColumnFormation ? 2 * slot : slot;
    const float rank = float((n + 1) / 2);
    const Vector3& row = kFormationOffsets[2 * formation + n % 2];
    float scale = rank * kFormationScale;
    if (const GameObject* vehicle = GetVehicle(slot); vehicle != nullptr && vehicle->HasKind(kKindRotaryWing))
        scale *= 2.0f;
    // Formation 3, slot 3: side 1 gives the row (-50, 50), rank 2 times 0.75 gives a scale of 1.5,
    // and the offset is (-75, 75). A helicopter's would be (-150, 150).
    const float ox = row.x * scale;
    const float oy = row.y * scale;
    // Turns the offset by the heading. At heading 0 the offset (-75, 75) is added as it is; a
    // quarter turn, with cosine 0 and sine 1, makes it (-75, -75).
    out.x += ox * cosHeading - oy * sinHeading;
    out.y += oy * cosHeading + ox * sinHeading;
}

float Unit::GetSightRange() const
{
    bool longRange = false;
    bool blocked = false;
    for (int slot = 0; slot < kMaxVehicles; ++slot)
        if (const Actor* actor = AsActor(GetVehicle(slot));
            actor != nullptr && (actor->mEquipment & Actor::kEquipRadar) != 0) {
            longRange = true;
            // A radar that jams does not see far.
            blocked = blocked || actor->mListed;
        }
    // One radar vehicle that jams brings the whole platoon down to the short range, even if
    // another radar in it is silent.
    return longRange && !blocked ? kLongSightRange : kSightRange;
}

bool Unit::IsWithinSightRange(const Vector3& point) const
{
    // Measured on the ground plane from the platoon's stored position, not from the leading
    // vehicle that GetPosition may return. Comparing squares saves the root, and a point exactly
    // at the range is out.
    const float range = GetSightRange();
    const float dx = point.x - mPosition.x;
    const float dy = point.y - mPosition.y;
    return dx * dx + dy * dy < range * range;
}

bool Unit::CanSeePoint(const Vector3& point, bool leadOnly) const
{
    // The range test comes first and spares the line-of-sight queries for points that are too far
    // off.
    if (!IsWithinSightRange(point))
        return false;
    const MessageHub* arbiter = MessageHubOf(GetBattle());
    for (int slot = 0; slot < kMaxVehicles; ++slot) {
        const GameObject* vehicle = GetVehicle(slot);
        if (vehicle == nullptr)
            continue;
        if (arbiter != nullptr && arbiter->HasLineOfSightToPoint(vehicle, point))
            return true;
        // With leadOnly the first vehicle found in slot order settles the matter; empty slots
        // before it are passed over, not taken for a no.
        if (leadOnly)
            return false;
    }
    return false;
}

bool Unit::CanIssueOrder(int32_t symbol, bool hasPoint, const Vector3& point, bool hasTarget,
                         const GameObject* target) const
{
    TerrainEngine* terrain = GetBattle().Terrain();
    const Vector2 at(point.x, point.y);
    switch (symbol) {
    case PlatoonSymbol::kMove:
    case PlatoonSymbol::kRally:
    case PlatoonSymbol::kPatrol: {
        if (!AnyVehicleCan(symbol) || !hasPoint || terrain == nullptr)
            return false;
        bool air = false;
        for (int slot = 0; slot < kMaxVehicles; ++slot)
            if (const GameObject* vehicle = GetVehicle(slot); IsLive(vehicle) && vehicle->HasKind(kKindRotaryWing))
                air = true;
        // One live helicopter is enough to have the point checked against the air area instead of
        // the land area.
        const ContainmentInfo& area = air ? terrain->GetAirContainment() : terrain->GetLandContainment();
        int polygon = -1;
        // A point outside the area is still allowed when it lies on a bridge.
        if (!area.FindPolygon(at, polygon))
            return terrain->FindBridgeAt(point) != nullptr;
        // High flight skips the hole test: inside the outer area is enough. Ground vehicles and
        // low helicopters are also refused where a second polygon covers the point.
        if (air && mHeightHigh)
            return true;
        int hole = -1;
        return !area.FindNeighbourPolygon(at, polygon, hole);
    }
    case PlatoonSymbol::kDeployBridge:
    case PlatoonSymbol::kRetrieveBridge: {
        // Both bridge symbols run through the same two tests. A deployed bridge that nobody has
        // reserved can be picked up; if that does not apply, the question becomes whether a bridge
        // can be laid at the point.
        if (AnyVehicleCan(PlatoonSymbol::kRetrieveBridge) && hasTarget && target != nullptr &&
            target->HasKind(kKindBridge)) {
            const auto* bridge = static_cast<const Bridge*>(target);
            if (bridge->IsDeployed() && bridge->GetReservation() == kNoObjectId)
                return true;
        }
        if (!AnyVehicleCan(PlatoonSymbol::kDeployBridge) || !hasPoint || terrain == nullptr)
            return false;
        const ContainmentInfo& land = terrain->GetLandContainment();
        int edgePolygon = -1;
        Vector2 bank;
        if (!land.FindNearestEdgePoint(at, edgePolygon, bank, 0.0f))
            return false;
        int inside = -1;
        Vector2 direction;
        // The direction must lead from the near bank out over the gap. From a point on land that
        // is towards the bank, which may be at most 75 away: 60 gives 3600 and passes, 80 gives
        // 6400 and fails. From a point in the gap it is from the bank to the point.
        if (land.FindPolygon(at, inside)) {
            if ((bank - at).LengthSquared() > kBankReachSquared)
                return false;
            direction = bank - at;
        } else {
            direction = at - bank;
        }
        // Closer than 2 to the bank the direction means little, and at 0 the division below would
        // have no length to divide by.
        if (direction.LengthSquared() < 4.0f)
            return false;
        direction = direction * (1.0f / direction.Length());
        int farPolygon = -1;
        Vector2 farBank;
        // The probe starts one unit beyond the bank so that it does not begin on the near shore,
        // and runs to 250 beyond it.
        if (!land.MovePointInside(bank + direction, bank + direction * kGapProbe, farPolygon, farBank, 0.0f))
            return false;
        const Vector2 middle = (bank + farBank) * 0.5f;
        // The ground halfway across must lie no higher than the water, so a dry gap gets no
        // bridge.
        return terrain->GetSurfaceHeightAt(middle) <= terrain->GetWaterLevel();
    }
    case PlatoonSymbol::kLayMines:
    case PlatoonSymbol::kClearMines: {
        if (!hasPoint)
            return false;
        ObjectManager* objects = GetBattle().Objects();
        const bool mined = objects != nullptr && objects->FindMinefieldAt(point) != nullptr;
        // Either symbol is allowed when any fitting work is possible at the point: laying where
        // there is no minefield, clearing where there is one.
        return (AnyVehicleCan(PlatoonSymbol::kLayMines) && !mined) ||
               (AnyVehicleCan(PlatoonSymbol::kClearMines) && mined);
    }
    case PlatoonSymbol::kArtillery:
    case ForceSymbol::kRequestStrike: {
        if (!hasPoint && !hasTarget)
            return false;
        // These two depend on the local player's force and its means, not on this platoon's
        // vehicles or owner.
        const BattleRules* rules = BattleRulesOf(GetBattle());
        const ForceState* local = rules != nullptr ? rules->GetForce(rules->mLocalForce) : nullptr;
        if (local == nullptr)
            return false;
        return symbol == PlatoonSymbol::kArtillery ? local->HasUnitWithProperty63() : local->HasUsableStrike();
    }
    case PlatoonSymbol::kStopJamming:
    case PlatoonSymbol::kStartJamming:
    case PlatoonSymbol::kToggleJamming:
    case PlatoonSymbol::kCamouflage:
    case PlatoonSymbol::kFortify:
    case PlatoonSymbol::kHeight: return true;
    default: return false;
    }
}

// ---- Selection and sound ----

void Unit::SetSelected(bool selected)
{
    mSelected = selected ? 1 : 0;
    if (mController != nullptr)
        mController->SetSelected(selected);
}

namespace {

// Engine sounds by kind of platoon, then engine state: idle, speeding up, slowing down, moving.
constexpr const char* kEngineTables[4][4] = {
    {"vm_mhi.wav", "vm_mhu.wav", "vm_mhd.wav", "vm_mhm.wav"},
    {"vm_mti.wav", "vm_mtu.wav", "vm_mtd.wav", "vm_mtmg.wav"},
    {"vm_mwi.wav", "vm_mwu.wav", "vm_mwd.wav", "vm_mwmg.wav"},
    {"vm_mtwi.wav", "vm_mtwu.wav", "vm_mtwd.wav", "vm_mtwmg.wav"},
};
constexpr int kPlatoonSoundMessageLevel = 100;
constexpr float kLoopVolume = 0.95f;
constexpr float kIdleVolume = 0.67f;

void ShowEngineLine(const char* prefix, const char* name)
{
    PostReportLine(prefix, name, kPlatoonSoundMessageLevel);
}

// Stops a sound unless it plays the name; the sound to keep, or null.
Sound* KeepIfNamed(Sound* sound, const char* name)
{
    if (sound == nullptr)
        return nullptr;
    if (sound->mName == name)
        return sound;
    WorldSound::Stop(sound);
    return nullptr;
}

} // namespace

// Picks the state most vehicles share: first one held by three or more, then by two, then by one.
// Ties go by the order 1, 2, 3, 0. Two vehicles in state 3, two in state 0 and one in state 1 give
// 3. With no vehicles the result is 0.
int32_t Unit::Majority(int32_t ones, int32_t twos, int32_t threes, int32_t zeros)
{
    const int32_t counts[4] = {ones, twos, threes, zeros};
    static constexpr int32_t kStates[4] = {1, 2, 3, 0};
    for (int32_t wanted : {3, 2, 1})
        for (int i = 0; i < 4; ++i)
            if (wanted == 3 ? counts[i] >= 3 : counts[i] == wanted)
                return kStates[i];
    return 0;
}

// The part of the ramp already played: 0 at its start, 1 at its end. With a length of 4 and 1
// still to run it is 0.75.
float Unit::RampFactor() const
{
    // A ramp of no length is no ramp: the factor would divide by it.
    const float length = WorldSound::Length(mRampSound);
    if (mRampTimer <= 0.0f || mRampSound == nullptr || length <= 0.0f)
        return 1.0f;
    return 1.0f - mRampTimer / length;
}

void Unit::StopEngineSounds()
{
    WorldSound::Stop(mRampSound);
    WorldSound::Stop(mLoopSound);
    mRampSound = mLoopSound = nullptr;
}

void Unit::UpdateEngineSound()
{
    if (GameState() != kGameStateBattle)
        return;
    // Only active, undestroyed actors are heard. Their present motion states are counted in
    // countsA and the ones before in countsB, so that the two majorities show whether the platoon
    // as a whole has changed its motion.
    std::array<Actor*, kMaxVehicles> live{};
    int n = 0;
    int wheeled = 0;
    int tracked = 0;
    int rotary = 0;
    int32_t countsA[4] = {};
    int32_t countsB[4] = {};
    for (int slot = 0; slot < kMaxVehicles; ++slot) {
        GameObject* vehicle = GetVehicle(slot);
        if (vehicle == nullptr || !vehicle->HasKind(kKindActor) || !vehicle->mActive || IsDestroyed(*vehicle))
            continue;
        auto* actor = static_cast<Actor*>(vehicle);
        live[size_t(n++)] = actor;
        if (actor->HasKind(kKindWheeled))
            ++wheeled;
        else if (actor->HasKind(kKindTracked))
            ++tracked;
        else if (actor->HasKind(kKindRotaryWing))
            ++rotary;
        // The mask keeps the state within the four counters.
        ++countsA[actor->mMotionState & 3];
        ++countsB[actor->mPrevMotionState & 3];
    }
    if (n == 0) {
        StopEngineSounds();
        return;
    }
    int32_t stateA = Majority(countsA[1], countsA[2], countsA[3], countsA[0]);
    const int32_t stateB = Majority(countsB[1], countsB[2], countsB[3], countsB[0]);
    // Stopped after moving: the engine winds down.
    if (stateA == Actor::kIdle && stateB == Actor::kMoving)
        stateA = Actor::kStopping;
    if (n == 1) {
        // A single vehicle makes its own engine sound, and the platoon's shared one falls silent.
        live[0]->UpdateEngineSound();
        StopEngineSounds();
        return;
    }
    // Nothing to change while the loop exists and the majority stays the same. A stop after moving
    // does not end here, because stateA has just become the slowing-down state.
    if (mLoopSound != nullptr && stateA == stateB)
        return;
    // A helicopter decides for the whole platoon; tracks and wheels together have a table of their
    // own. With none of these kinds the sounds stay as they are.
    const int table = rotary > 0 ? 0 : tracked > 0 && wheeled > 0 ? 3 : tracked > 0 ? 1 : wheeled > 0 ? 2 : -1;
    if (table < 0)
        return;
    const char* const* names = kEngineTables[table];
    const bool ramps = stateA == Actor::kStarting || stateA == Actor::kStopping;
    // During a ramp the loop is that of the state being left: idle while speeding up, moving while
    // slowing down. The ramp sound itself carries the change.
    const char* loopName = names[stateA == Actor::kStarting   ? Actor::kIdle
                                 : stateA == Actor::kStopping ? Actor::kMoving
                                                              : stateA];
    // A loop that already has the right name is kept, so it plays on without starting over.
    mLoopSound = KeepIfNamed(mLoopSound, loopName);
    if (mLoopSound == nullptr)
        mLoopSound = WorldSound::Play3D(loopName);
    if (ramps) {
        if (mRampSound != nullptr && stateB != stateA) {
            WorldSound::Stop(mRampSound);
            mRampSound = nullptr;
        }
        if (mRampSound == nullptr)
            mRampSound = WorldSound::Play3D(names[stateA]);
        // Set before the loop is started below, since RampFactor works out the volume from this
        // timer and the ramp sound together.
        mRampTimer = WorldSound::Length(mRampSound);
    } else {
        // Left to play out.
        mRampSound = nullptr;
        mRampTimer = 0.0f;
    }
    Vector3 position;
    GetPosition(position);
    if (const TerrainEngine* terrain = GetBattle().Terrain())
        position.z = terrain->GetSurfaceHeight(position);
    if (mLoopSound != nullptr && !WorldSound::IsPlaying(mLoopSound)) {
        WorldSound::Place(mLoopSound, position, WorldSound::kEngineDistances);
        // Kept for Update, which sets the volume anew each frame from this scale. An idling loop
        // gets 0.95 x 0.67 = 0.6365.
        mEngineVolumeScale = kLoopVolume;
        if (stateA == Actor::kIdle)
            mEngineVolumeScale *= kIdleVolume;
        // At the start of a ramp the timer equals the length, so the factor is 0 and the loop
        // begins silent; Update then raises it. Without a ramp the factor is 1.
        WorldSound::Start(mLoopSound, WorldSound::Volume(mEngineVolumeScale) * RampFactor(), true);
        ShowEngineLine("Playing Unit Engine Sound: ", loopName);
    }
    if (mRampSound != nullptr && !WorldSound::IsPlaying(mRampSound)) {
        WorldSound::Place(mRampSound, position, WorldSound::kEngineDistances);
        WorldSound::Start(mRampSound, WorldSound::Volume(1.0f), false);
        ShowEngineLine("Playing Unit Ramping Sound: ", names[stateA]);
    }
    // The shared loop stands in for the vehicles' own engines, which would otherwise sound on top
    // of it.
    for (int i = 0; i < n; ++i)
        live[size_t(i)]->StopEngineSound();
}

// ---- Records ----

PlatoonController& Unit::ControllerForRecord()
{
    // A platoon the saved game adds has no controller yet: the record's makes one, bound at
    // registration.
    if (mController == nullptr)
        mController = std::make_unique<PlatoonController>(GetBattle());
    // Handed out by reference: the record is read straight into the platoon's controller, be it
    // new or already there.
    return *mController;
}

bool Unit::SetCommander(int32_t commander, const char* from)
{
    // A bad index is logged and the former commander stays. ApplyRecord does not look at the
    // result, so this alone does not refuse a record.
    if (commander < 0 || commander >= kCommanderCount) {
        gDebugLog << "Unit: commander " << commander << " from " << from << " ignored" << '\n';
        gDebugLog.Flush();
        return false;
    }
    mCommanderIndex = commander;
    return true;
}

void Unit::SetStandingOrders(int32_t formation, int32_t rules)
{
    // The interface hears only of real changes; setting the same orders again is silent.
    if (formation == mFormation && rules == mRulesOfEngagement)
        return;
    mFormation = formation;
    mRulesOfEngagement = rules;
    if (InterfaceObserver* ui = GetInterfaceObserver())
        ui->OnStandingOrdersChanged(mId);
}

bool Unit::ApplyRecord(int32_t formation, const std::array<ObjectId, kMaxVehicles>& members, int32_t listIndex,
                       int32_t commander, int32_t rules, ContactMap&& contacts, const std::array<bool, 4>& flags,
                       uint32_t vehicleCount)
{
    // Both tests stand before the first write, so a refusal here leaves the members, contacts and
    // flags untouched.
    if (formation < 0 || formation >= kFormationCount)
        return RefuseUnitRecord("formation outside 0-4:", formation);
    if (vehicleCount > uint32_t(kMaxVehicles))
        return RefuseUnitRecord("vehicle count above 5:", vehicleCount);
    const ObjectManager* objects = GetBattle().Objects();
    for (int slot = 0; slot < kMaxVehicles; ++slot) {
        const ObjectId id = members[size_t(slot)];
        // An id without an actor becomes an empty slot, so the vehicles must exist before their
        // platoon's record is applied. The count below is still taken from the record as given.
        mVehicles[size_t(slot)] = objects != nullptr && objects->FindActor(id) != nullptr ? id : kNoObjectId;
    }
    mListIndex = listIndex;
    SetCommander(commander, "a record");
    // Formation 0 has no places of its own; it is kept as given.
    SetStandingOrders(formation, rules);
    mContacts = std::move(contacts);
    // The order of the flags is that of the callers' lists: wiped out, high, fortified,
    // camouflaged.
    mWipedOut = flags[0];
    mHeightHigh = flags[1];
    mFortified = flags[2] ? 1 : 0;
    mCamouflaged = flags[3] ? 1 : 0;
    mVehicleCount = vehicleCount;
    // A platoon already registered binds a newly read controller here; one not yet registered gets
    // this from Register.
    if (mRegistered && mController != nullptr && !mController->IsActive())
        mController->BindUnit(mId);
    // Comes after the slots are filled, because the choice of sound goes by the vehicles found in
    // them.
    UpdateEngineSound();
    return true;
}

namespace {

// The saved state of a platoon, read whole before any of it is taken; the controller and the
// contacts are read beside it.
struct PlatoonRecord {
    int32_t mFormation = 0;
    std::array<ObjectId, Unit::kMaxVehicles> mVehicles{};
    int32_t mListIndex = 0;
    int32_t mCommanderIndex = 0;
    int32_t mRulesOfEngagement = 0;
    bool mWipedOut = false;
    bool mHeightHigh = false;
    bool mFortified = false;
    bool mCamouflaged = false;
    uint32_t mVehicleCount = 0;
};

// A flag byte saved as a flag (0 or 1), read back as a flag.
bool AsFlag(uint8_t value)
{
    return value != 0;
}
// The platoon keeps these two flags as bytes, the record as bools. This form returns the flag
// itself, so that a reader can write into it; the one above gives a writer a plain value.
bool& AsFlag(bool& flag)
{
    return flag;
}

// The places in the list where a part in a form of its own goes, or where a reader tells what a
// record cut short lacks.
enum class PlatoonPart {
    kController, // whether there is a controller, then its record
    kMembersRead,
    kContacts, // a count, then the contacts
    kFlagsRead,
};

// The fields after the GameObject part, in record order, with the parts in their places.
template <class Record, class Fields, class Parts>
void VisitPlatoonFields(Record& r, Fields& f, Parts part)
{
    // The order of these calls is the record format, for binary and text, reading and writing
    // alike. A field moved, added or removed here changes what older records mean. Unit and
    // PlatoonRecord must both have every field named here, since the same list visits either.
    f(r.mFormation);
    part(PlatoonPart::kController);
    for (auto& id : r.mVehicles)
        f(id);
    part(PlatoonPart::kMembersRead);
    f(r.mListIndex);
    f(r.mCommanderIndex);
    f(r.mRulesOfEngagement);
    part(PlatoonPart::kContacts);
    f(r.mWipedOut);
    f(r.mHeightHigh);
    f(AsFlag(r.mFortified));
    f(AsFlag(r.mCamouflaged));
    part(PlatoonPart::kFlagsRead);
    f(r.mVehicleCount);
}

// The first reason a record was refused, with its number.
struct Refusal {
    const char* why = nullptr;
    int64_t value = 0;

    // The first reason stays. A record cut in the members also fails the checks for contacts,
    // flags and count, yet the log names the members. Returning false lets a part refuse in one
    // statement.
    bool Note(const char* reason, int64_t number)
    {
        if (why == nullptr) {
            why = reason;
            value = number;
        }
        return false;
    }
};

} // namespace

bool Unit::WriteBinary(std::ostream& out) const
{
    if (!GameObject::WriteBinary(out))
        return false;
    BinaryWriter writer(out);
    // A controller that fails to write does not stop the fields after it; the failure is kept here
    // and reported at the end.
    bool written = true;
    VisitPlatoonFields(*this, writer, [&](PlatoonPart part) {
        if (part == PlatoonPart::kController) {
            WriteU8(out, mController != nullptr ? 1 : 0);
            if (mController != nullptr && !PlatoonController::WriteBinary(out, *mController))
                written = false;
        } else if (part == PlatoonPart::kContacts) {
            WriteU32(out, uint32_t(mContacts.size()));
            for (const auto& [id, mask] : mContacts) {
                WriteU32(out, id);
                // Low byte first: a mask of 0x0102 goes out as 02, then 01, and ReadBinary puts it
                // together the same way.
                WriteU8(out, uint8_t(mask & 0xFF));
                WriteU8(out, uint8_t(mask >> 8));
            }
        }
    });
    return writer.Done() && written;
}

bool Unit::ReadBinary(std::istream& in)
{
    if (!GameObject::ReadBinary(in))
        return false;
    PlatoonRecord r;
    ContactMap contacts;
    Refusal refusal;
    BinaryReader reader(in);
    VisitPlatoonFields(r, reader, [&](PlatoonPart part) {
        switch (part) {
        case PlatoonPart::kController:
            if (!reader.Done())
                refusal.Note("cut before the controller", 0);
            reader.Part([&] {
                uint8_t hasController = 0;
                if (!ReadU8(in, hasController))
                    return refusal.Note("cut before the controller", 0);
                if (hasController != 0 && !PlatoonController::ReadBinary(in, ControllerForRecord()))
                    return refusal.Note("bad controller record", 0);
                return true;
            });
            break;
        case PlatoonPart::kMembersRead:
            if (!reader.Done())
                refusal.Note("cut in the members", 0);
            break;
        case PlatoonPart::kContacts:
            if (!reader.Done())
                refusal.Note("cut before the contacts", 0);
            reader.Part([&] {
                uint32_t count = 0;
                if (!ReadU32(in, count))
                    return refusal.Note("cut before the contacts", 0);
                // Tested before the loop so that a damaged count does not set off a long run of
                // reads: ten contacts need 60 bytes.
                if (!UnitRecord::CountFits(in, count, kBinaryContact))
                    return refusal.Note("contact count beyond the record:", count);
                for (uint32_t i = 0; i < count; ++i) {
                    uint32_t id = 0;
                    uint8_t low = 0;
                    uint8_t high = 0;
                    if (!ReadU32(in, id) || !ReadU8(in, low) || !ReadU8(in, high))
                        return refusal.Note("cut in contact", i);
                    // An id that appears twice keeps the later mask.
                    contacts[id] = uint16_t(low | (high << 8));
                }
                return true;
            });
            break;
        case PlatoonPart::kFlagsRead:
            if (!reader.Done())
                refusal.Note("cut in the flags", 0);
            break;
        }
    });
    // Covers the last field, the vehicle count, and any failure before it. Note sets the count as
    // the reason only if none was given earlier, so there is a text to log in either case.
    if (!reader.Done()) {
        refusal.Note("no vehicle count", 0);
        return RefuseUnitRecord(refusal.why, refusal.value);
    }
    return ApplyRecord(r.mFormation, r.mVehicles, r.mListIndex, r.mCommanderIndex, r.mRulesOfEngagement,
                       std::move(contacts), {r.mWipedOut, r.mHeightHigh, r.mFortified, r.mCamouflaged},
                       r.mVehicleCount);
}

bool Unit::WriteText(std::ostream& out) const
{
    if (!GameObject::WriteText(out))
        return false;
    TextWriter writer(out, TextWriter::kAfterEachLine);
    bool written = true;
    VisitPlatoonFields(*this, writer, [&](PlatoonPart part) {
        if (part == PlatoonPart::kController) {
            UnitRecord::Line(out, mController != nullptr ? 1 : 0);
            if (mController != nullptr && !PlatoonController::WriteText(out, *mController))
                written = false;
        } else if (part == PlatoonPart::kContacts) {
            // One contact with id 7 and mask 3 comes out as "#1 {", "7,", "3" and "}", each on its
            // own line. A comma follows a mask only if another contact comes after it.
            out << "#" << mContacts.size() << " {" << '\n';
            size_t count = 0;
            for (const auto& [id, mask] : mContacts) {
                out << id << "," << '\n' << mask;
                out << (++count < mContacts.size() ? "," : "") << '\n';
            }
            out << "}" << '\n' << std::flush;
        }
    });
    return writer.Done() && written;
}

bool Unit::ReadText(std::istream& in)
{
    if (!GameObject::ReadText(in))
        return false;
    PlatoonRecord r;
    ContactMap contacts;
    Refusal refusal;
    TextReader reader(in);
    VisitPlatoonFields(r, reader, [&](PlatoonPart part) {
        switch (part) {
        case PlatoonPart::kController:
            if (!reader.Done())
                refusal.Note("cut before the controller", 0);
            reader.Part([&] {
                bool hasController = false;
                if (!UnitRecord::ReadTextFlag(in, hasController))
                    return refusal.Note("cut before the controller", 0);
                if (hasController && !PlatoonController::ReadText(in, ControllerForRecord()))
                    return refusal.Note("bad controller record", 0);
                return true;
            });
            break;
        case PlatoonPart::kMembersRead:
            if (!reader.Done())
                refusal.Note("cut in the members", 0);
            break;
        case PlatoonPart::kContacts:
            if (!reader.Done())
                refusal.Note("cut before the contacts", 0);
            reader.Part([&] {
                uint32_t count = 0;
                if (!ReadSkippingToNumber(in, count))
                    return refusal.Note("no contact count", 0);
                if (!UnitRecord::CountFits(in, count, kMinTextContact))
                    return refusal.Note("contact count beyond the record:", count);
                for (uint32_t i = 0; i < count; ++i) {
                    uint32_t id = 0;
                    uint32_t mask = 0;
                    // The mask is read into 32 bits so that a number above 65535 is seen and
                    // refused, not cut down to fit.
                    if (!ReadSkippingToNumber(in, id) || !ReadSkippingToNumber(in, mask) || mask > 0xFFFF)
                        return refusal.Note("cut or bad contact", i);
                    contacts[id] = uint16_t(mask);
                }
                // Moves past the closing brace, so that the flags are read from behind the map.
                if (!SkipPast(in, '}'))
                    return refusal.Note("contact map not closed", 0);
                return true;
            });
            break;
        case PlatoonPart::kFlagsRead:
            if (!reader.Done())
                refusal.Note("cut in the flags", 0);
            break;
        }
    });
    if (!reader.Done()) {
        refusal.Note("no vehicle count", 0);
        return RefuseUnitRecord(refusal.why, refusal.value);
    }
    return ApplyRecord(r.mFormation, r.mVehicles, r.mListIndex, r.mCommanderIndex, r.mRulesOfEngagement,
                       std::move(contacts), {r.mWipedOut, r.mHeightHigh, r.mFortified, r.mCamouflaged},
                       r.mVehicleCount);
}

bool Unit::LoadFromKAZ(std::istream& in)
{
    if (!GameObject::LoadFromKAZ(in))
        return false;
    const ObjectManager* objects = GetBattle().Objects();
    std::deque<String> templates;
    // Five name fields are read whether or not they are filled. Everything goes into locals first,
    // so a short or bad record leaves the queued names, the formation and the rules as they were.
    for (int i = 0; i < kMaxVehicles; ++i) {
        char field[kNameFieldSize] = {};
        if (!ReadBytes(in, field, kNameFieldSize)) {
            gDebugLog << "Error reading template names for unit" << '\n';
            gDebugLog.Flush();
            return false;
        }
        // Done before the lookup, so a field with "Heavy Tank" is looked for as "Heavy_Tank".
        for (char& c : field)
            if (c == ' ')
                c = '_';
        const String name = NameFromField(field);
        // Empty and unknown names are passed over without an error, and the later ones move up in
        // the queue.
        if (objects != nullptr && name.Length() != 0 && objects->FindTemplate(name) != nullptr)
            templates.push_back(name);
    }
    int32_t formation = 0;
    int32_t rules = 0;
    if (!ReadI32(in, formation) || !ReadI32(in, rules))
        return RefuseUnitRecord("cut after the template names", 0);
    if (formation < 0 || formation >= kFormationCount)
        return RefuseUnitRecord("formation outside 0-4:", formation);
    // Only names are stored here; the vehicles come into being when CreateVehicles works through
    // the queue.
    mPendingTemplates = std::move(templates);
    mFormation = formation;
    mRulesOfEngagement = rules;
    return true;
}

TargetList* Unit::GetTargetList()
{
    // Null without a controller. The list belongs to the controller, so the pointer must not be
    // kept beyond it.
    return mController != nullptr ? &mController->GetTargets() : nullptr;
}

bool Unit::CopyFrontMovePath(Polygon& out) const
{
    // Without a controller the result is false and the polygon is left untouched.
    return mController != nullptr && mController->CopyFrontMovePath(out);
}
