/*
 * Lays a bridge object between two points, or takes one up again, while a clocked animation moves
 * the vehicle's own bridge parts. The lay and pick-up messages act on the world object and then
 * send this vehicle an animate message, which sets the direction and starts the clock moving.
 * Animate advances mClock forward or backward, and both the sounds and the part movements are
 * chosen from that clock. mBridgeLaid is set when a laying starts and cleared when a pick-up has
 * run out. The text and binary records carry the same four state fields.
 */
#include "vehicles/Bridgelayer.h"

#include <cmath>
#include <istream>
#include <ostream>

#include "common/renderer/ModelKit.h"
#include "core/DebugLog.h"
#include "objects/MessageHub.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "objects/RecordFields.h"
#include "objects/WorldSound.h"
#include "world/GameServices.h"
#include "objects/ObjectIdArg.h"
#include "world/TerrainEngine.h"

using namespace ObjectRecord;

namespace {

// The sound manager's default audible distances.
constexpr WorldSound::Distances kSoundDistances{50.0f, 1000.0f};
// A saved clock outside this could never run out.
constexpr float kEarliestClock = -1.0f;
// A clock of 6 is already past the 5-second length, so a laying ends at its next step, while a
// pick-up still runs back down to zero.
constexpr float kLatestClock = 6.0f;
const Vector3 kPartAxis(0.0f, 1.0f, 0.0f);

void Log(const char* text, ObjectId id)
{
    gDebugLog << "Bridgelayer " << id << ": " << text << '\n';
    gDebugLog.Flush();
}

// Without a terrain the ground counts as flat at height 0, so a bridge can still be laid, level.
float GroundHeight(const BattleParts& battle, const Vector2& point)
{
    const TerrainEngine* terrain = battle.Terrain();
    return terrain != nullptr ? terrain->GetSurfaceHeightAt(point) : 0.0f;
}

void Turn(ModelKitPart* part, float angle)
{
    // As the right-hand factor this turns the part about its own y axis, on top of the turn it
    // already has. Normalizing afterwards keeps the rounding of many small steps from building up.
    part->mOrientation = part->mOrientation * Quat::FromAxisAngle(kPartAxis, angle);
    part->mOrientation.Normalize();
}

} // namespace

Bridgelayer::Bridgelayer()
{
    mKindBits |= kKindBridgelayer;
    mInitialized = true;
}

// The sound pointers are left out and start null, so that two vehicles do not hold, and stop, the
// same loop.
Bridgelayer::Bridgelayer(const Bridgelayer& other)
    : Tracked(other), mBridgeRecordValue(other.mBridgeRecordValue), mBridgeLaid(other.mBridgeLaid),
      mAnimating(other.mAnimating), mClock(other.mClock), mDirection(other.mDirection)
{
}

Bridgelayer::~Bridgelayer()
{
    // The loop has no end of its own, and the clock that would stop it goes with this object.
    StopSounds();
}

void Bridgelayer::ReadResources(std::istream* file)
{
    Tracked::ReadResources(file);
    OwnModel();
    // Needs the model, so it comes after OwnModel. It repeats ApplyRecord's test because a record
    // applied while there was no model could not hide the parts.
    SetBridgeVisible(!(mBridgeLaid && !mAnimating));
}

void Bridgelayer::SetBridgeVisible(bool visible)
{
    if (mModel == nullptr)
        return;
    for (const char* name : {"Bridge1", "Bridge2"})
        if (ModelKitPart* part = mModel->FindPart(name))
            part->mVisible = visible ? 1 : 0;
}

// ---- Messages ----

int Bridgelayer::SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b)
{
    // Tracked handles the message first and its result is kept. Laying and picking up add nothing
    // to it; animate adds 1.
    int result = Tracked::SetProperty(symbol, a, b);
    switch (symbol) {
    case BridgelayerSymbol::kLay: LayBridge(a, b); break;
    case BridgelayerSymbol::kPickUp: PickUpBridge(a); break;
    case BridgelayerSymbol::kAnimate:
        StartAnimation(a, b);
        result += 1;
        break;
    default: break;
    }
    return result;
}

// Makes the bridge at the first point, turns and stretches it toward the second, then starts the
// laying. Bad points are refused before anything is made, so they change neither the world nor
// this vehicle.
void Bridgelayer::LayBridge(const MessageArg& a, const MessageArg& b)
{
    const Vector2* from = a.GetVector2();
    const Vector2* to = b.GetVector2();
    if (from == nullptr) {
        IgnoreMessage(BridgelayerSymbol::kLay, MessageArg::kVector2, a);
        return;
    }
    if (to == nullptr) {
        IgnoreMessage(BridgelayerSymbol::kLay, MessageArg::kVector2, b);
        return;
    }
    const float dx = to->x - from->x;
    const float dy = to->y - from->y;
    const float d = std::sqrt(dx * dx + dy * dy);
    // With a finite start, a non-finite end makes d infinite or NaN, so the end needs no test of
    // its own. The length test alone would let a NaN through, since it compares false.
    if (!std::isfinite(from->x) || !std::isfinite(from->y) || !std::isfinite(d) || d < kShortestSpan) {
        Log("no bridge between those points", mId);
        return;
    }
    const float hA = GroundHeight(GetBattle(), *from);
    const float hB = GroundHeight(GetBattle(), *to);
    const float heading = std::atan2(dy, dx);
    // A rise toward the far end gives a negative angle about y: with d = 40, hA = 0 and hB = 30 it
    // is about -0.64 radians.
    const float pitch = -std::atan2(hB - hA, d);
    MessageHub* arbiter = MessageHubOf(GetBattle());
    GameObject* bridge = arbiter != nullptr
                             ? arbiter->CreateNetworkObject(String(IsMtu() ? "MTU72Bridge" : "WolverineBridge"), mOwner,
                                                            Vector3(from->x, from->y, hA))
                             : nullptr;
    if (bridge == nullptr) {
        // A client makes nothing by design: the host's bridge arrives through the router.
        if (arbiter == nullptr || MessageHub::RunsRulesHere(GetBattle())) {
            Log("could not make a bridge", mId);
            return;
        }
    } else {
        MessageArg orientation;
        orientation.SetQuat(Quat::FromAxisAngle(Vector3(0.0f, 0.0f, 1.0f), heading) *
                            Quat::FromAxisAngle(Vector3(0.0f, 1.0f, 0.0f), pitch));
        const MessageArg none;
        SendObjectMessage(bridge, ObjectSymbol::kOrientation, orientation, none);
        if (!IsLocalObjectId(bridge->mId))
            if (SharedObjects* router = arbiter->GetRouter())
                router->ForgetObject(bridge);
        const float rise = hB - hA;
        MessageArg length;
        // The span is the sloping length, not the ground distance: 40 along and 30 up give 50.
        length.SetFloat(std::sqrt(d * d + rise * rise));
        SendObjectMessage(bridge, BridgeSymbol::kSetSpan, length, MessageArg(int32_t(1)));
        SendObjectMessage(bridge, BridgeSymbol::kPlace, none, none);
    }
    // The second value, 0, is the mark that makes StartAnimation set mBridgeLaid.
    SendObjectMessage(this, BridgelayerSymbol::kAnimate, MessageArg(int32_t(1)), MessageArg(int32_t(0)));
}

// Runs the animation backward and deactivates the bridge object. mBridgeLaid stays set until
// Animate has taken the clock below zero, so the bridge still counts as out during the pick-up.
void Bridgelayer::PickUpBridge(const MessageArg& a)
{
    ObjectId id = kNoObjectId;
    if (!ReadObjectIdArg(a, id)) {
        IgnoreMessage(BridgelayerSymbol::kPickUp, MessageArg::kUnsigned, a);
        return;
    }
    const ObjectManager* objects = GetBattle().Objects();
    GameObject* bridge = objects != nullptr ? objects->FindObject(id) : nullptr;
    // The kind is tested before the cast, because mDamageState is read through PhysicalObject.
    if (bridge == nullptr || !bridge->mActive || !bridge->HasKind(kKindBridge) ||
        static_cast<const PhysicalObject*>(bridge)->mDamageState == kDestroyed) {
        Log("no intact bridge to pick up", mId);
        return;
    }
    SendObjectMessage(this, BridgelayerSymbol::kAnimate, MessageArg(int32_t(-1)), MessageArg(int32_t(1)));
    SendObjectMessage(bridge, ObjectSymbol::kActive, MessageArg(int32_t(0)), MessageArg());
}

// Takes the sign of the first value, with 0 counting as laying. The clock is not reset: a pick-up
// runs back from where the laying left it, and a reversal midway goes on from the current pose.
void Bridgelayer::StartAnimation(const MessageArg& a, const MessageArg& b)
{
    int32_t way = 0;
    if (!a.ReadInteger(way)) {
        IgnoreMessage(BridgelayerSymbol::kAnimate, MessageArg::kInt, a);
        return;
    }
    mDirection = way < 0 ? -1.0f : 1.0f;
    int32_t mark = 1;
    if (b.ReadInteger(mark) && mark == 0)
        mBridgeLaid = true;
    mAnimating = true;
}

// ---- Animation ----

void Bridgelayer::StopSounds()
{
    // Only the loop is stopped. Clearing all three pointers lets UpdateSounds start the sounds
    // anew in the next run.
    WorldSound::Stop(mLoopSound);
    mStartSound = mLoopSound = mEndSound = nullptr;
}

void Bridgelayer::UpdateSounds()
{
    auto start = [this](const char* name, bool loop) {
        Sound* sound = WorldSound::Play3D(String(name));
        if (sound != nullptr && !WorldSound::IsPlaying(sound)) {
            WorldSound::Place(sound, mPosition, kSoundDistances);
            WorldSound::Start(sound, WorldSound::Volume(1.0f), loop);
        }
        return sound;
    };
    // A non-null mStartSound marks the sound as already started, so it is not begun again at each
    // step.
    if (mClock < 1.25f && mStartSound == nullptr)
        mStartSound = start("ve_brs.wav", false);
    if (mLoopSound == nullptr && mStartSound != nullptr && !WorldSound::IsPlaying(mStartSound))
        mLoopSound = start("ve_brl.wav", true);
    // Stopping the loop makes this condition false at the next call, and mLoopSound stays
    // non-null, so neither the end sound nor the loop starts twice in a run.
    if (mClock > 3.0f && WorldSound::IsPlaying(mLoopSound)) {
        mEndSound = start("ve_bre.wav", false);
        WorldSound::Stop(mLoopSound);
    }
}

// Adds each step's share of movement at a rate picked by the clock's phase. A pick-up has a
// negative step, which takes back what the laying added, phase by phase in reverse order. When a
// needed part is missing, nothing moves.
void Bridgelayer::MoveParts(float dt)
{
    const float step = dt * mDirection;
    const float c = mClock;
    if (IsMtu()) {
        ModelKitPart* bridge1 = mModel->FindPart("Bridge1");
        ModelKitPart* back = mModel->FindPart("Bridge2 Back");
        ModelKitPart* front = mModel->FindPart("Bridge2 Front");
        ModelKitPart* jack = mModel->FindPart("Jack");
        if (bridge1 == nullptr || back == nullptr || front == nullptr || jack == nullptr)
            return;
        if (c < 1.25f) {
            // 2.512 radians a second over 1.25 seconds is about 3.14, a half turn, in opposite
            // directions for the two parts.
            Turn(back, -2.512f * step);
            Turn(front, 2.512f * step);
        } else if (c < 3.0f) {
            bridge1->mPosition.x += 85.714f * step;
        } else if (c < 4.25f) {
            bridge1->mPosition.z -= 20.0f * step;
            Turn(jack, 0.28f * step);
            SetBridgeVisible(true);
        } else if (c < 5.25f) {
            SetBridgeVisible(false);
            Turn(jack, -0.28f * step);
        }
        return;
    }
    ModelKitPart* bridge1 = mModel->FindPart("Bridge1");
    ModelKitPart* bridge2 = mModel->FindPart("Bridge2");
    ModelKitPart* jack = mModel->FindPart("Jack");
    ModelKitPart* scoop = mModel->FindPart("Scoop Front");
    ModelKitPart* backJack = mModel->FindPart("Back Jack");
    if (bridge1 == nullptr || bridge2 == nullptr || jack == nullptr || scoop == nullptr || backJack == nullptr)
        return;
    // The far end dips by 20 over the 130 span.
    const float a = std::atan(20.0f / 130.0f);
    // In two seconds Bridge1 slides 130 and Bridge2 tilts by the whole angle a, about 0.15
    // radians. The half second after it turns Bridge2 back by the same angle.
    if (c < 2.0f) {
        bridge1->mPosition.x += 65.0f * step;
        Turn(bridge2, -a / 2.0f * step);
        Turn(backJack, -a / 2.0f * 6.0f * step);
    } else if (c < 2.5f) {
        Turn(bridge2, a / 0.5f * step);
        Turn(backJack, a / 0.5f * 6.0f * step);
    } else if (c < 3.5f) {
        bridge2->mOrientation = Quat();
        bridge1->mPosition.x += 110.5f * step;
        bridge2->mPosition.x += 110.5f * step;
    } else if (c < 4.5f) {
        SetBridgeVisible(true);
        Turn(jack, 0.3f * step);
        // Set outright from the clock, so errors of the earlier steps end here. Bridge1 has come
        // 130 + 110.5 = 240.5 and Bridge2 110.5; both then sink to -30.
        bridge1->mPosition = Vector3(240.5f, 0.0f, -(c - 3.5f) * 30.0f);
        bridge2->mPosition = Vector3(110.5f, 0.0f, -(c - 3.5f) * 30.0f);
        Turn(scoop, 0.3f * step);
    } else if (c < 5.0f) {
        SetBridgeVisible(false);
        // Half a second at -0.6 undoes the full second at 0.3, so the jack and the scoop end where
        // they began.
        Turn(jack, -0.6f * step);
        Turn(scoop, -0.6f * step);
    }
}

void Bridgelayer::Animate(float dt)
{
    Tracked::Animate(dt);
    if (!mAnimating)
        return;
    mClock += dt * mDirection;
    // Each bound is tested together with the direction, because a run stops slightly past its
    // bound. A pick-up may start at 5.02, and without the direction test it would end at once.
    if ((mClock > kAnimationLength && mDirection > 0.0f) || (mClock < 0.0f && mDirection < 0.0f)) {
        mAnimating = false;
        // The bridge is back aboard: another can be laid.
        if (mDirection < 0.0f)
            mBridgeLaid = false;
        StopSounds();
    }
    UpdateSounds();
    if (mModel != nullptr)
        MoveParts(dt);
}

// ---- Records ----

bool Bridgelayer::LoadFromKAZ(std::istream& in)
{
    if (!Tracked::LoadFromKAZ(in))
        return false;
    int32_t value = 0;
    if (!ReadI32(in, value)) {
        Log("short world record", mId);
        return false;
    }
    mBridgeRecordValue = value;
    return true;
}

// Refuses non-finite values before changing anything: a NaN clock would fail both end tests in
// Animate and the run would not stop. Other clocks are clamped, so 100 becomes 6.
bool Bridgelayer::ApplyRecord(int laid, int animating, float clock, float direction)
{
    if (!std::isfinite(clock) || !std::isfinite(direction))
        return false;
    StopSounds();
    mBridgeLaid = laid != 0;
    mAnimating = animating != 0;
    mClock = clock < kEarliestClock ? kEarliestClock : clock > kLatestClock ? kLatestClock : clock;
    mDirection = direction < 0.0f ? -1.0f : 1.0f;
    // A bridge that is out is not also carried.
    SetBridgeVisible(!mBridgeLaid || mAnimating);
    return true;
}

namespace {

// The saved state of the bridge it carries, read whole before any of it is taken.
struct BridgelayerRecord {
    bool mBridgeLaid = false;
    bool mAnimating = false;
    float mClock = 0.0f;
    float mDirection = 0.0f;
};

} // namespace

// The fields after the Tracked part, in record order.
template <class Record, class Fields>
void Bridgelayer::VisitFields(Record& r, Fields& f)
{
    // This order is the layout of the text and the binary record, for reading and writing alike.
    // Moving or inserting a field shifts the ones after it in existing saves.
    f(r.mBridgeLaid);
    f(r.mAnimating);
    f(r.mClock);
    f(r.mDirection);
}

bool Bridgelayer::WriteText(std::ostream& out) const
{
    if (!Tracked::WriteText(out))
        return false;
    TextWriter writer(out, TextWriter::kAtEnd);
    VisitFields(*this, writer);
    return writer.Done();
}

bool Bridgelayer::ReadText(std::istream& in)
{
    if (!Tracked::ReadText(in))
        return false;
    BridgelayerRecord r;
    TextReader reader(in);
    VisitFields(r, reader);
    // Done is asked first, so a short record is refused before it reaches the vehicle's fields.
    return reader.Done() && ApplyRecord(r.mBridgeLaid, r.mAnimating, r.mClock, r.mDirection);
}

bool Bridgelayer::WriteBinary(std::ostream& out) const
{
    if (!Tracked::WriteBinary(out))
        return false;
    BinaryWriter writer(out);
    VisitFields(*this, writer);
    return writer.Done();
}

bool Bridgelayer::ReadBinary(std::istream& in)
{
    if (!Tracked::ReadBinary(in))
        return false;
    BridgelayerRecord r;
    BinaryReader reader(in);
    VisitFields(r, reader);
    return reader.Done() && ApplyRecord(r.mBridgeLaid, r.mAnimating, r.mClock, r.mDirection);
}
