/*
 * Sets rounds off under enemy vehicles that cross a field. Update waits for a timer, then
 * CheckMines gathers the actors near the centre, drops those the mines ignore and has the message
 * hub create rounds, which it sets up through messages. Draw uses one mine layout shared by the
 * fields; ReadResources lays it the first time it runs and also fetches the model Draw needs.
 * Reading and writing visit one list of fields, so the record order stays the same.
 */
#include "objects/Minefield.h"

#include <cmath>
#include <istream>
#include <ostream>

#include "common/renderer/ModelKit.h"
#include "common/renderer/ModelKitManager.h"
#include "core/Clock.h"
#include "core/DebugLog.h"
#include "core/DynamicArray.h"
#include "core/Random.h"
#include "objects/Actor.h"
#include "objects/MessageHub.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "objects/RecordFields.h"
#include "world/GameServices.h"
#include "objects/BattleRules.h"
#include "world/TerrainEngine.h"

namespace {

using namespace ObjectRecord;

constexpr int32_t kNoMineCategory = 5;
constexpr float kMineScale = 0.1f;
// The mines lie in a 10 by 10 grid, a cell apart, each jittered within its cell.
constexpr int kRows = 10;
constexpr float kCell = 24.0f;

Vector3 TurnedByHeading(const Vector3& d, float heading)
{
    return Quat::FromAxisAngle(Vector3(0.0f, 0.0f, 1.0f), heading).Rotate(d);
}

} // namespace

Minefield::Minefield(bool armed) : mArmed(armed)
{
    mKindBits |= kKindMinefield;
    // The radius runs from the centre to a corner: 120 times the square root of 2 is about 169.7,
    // so it covers the square at any heading.
    mRadius = kReach;
    mInitialized = true;
}

Minefield::Minefield(const Minefield& other)
    : VisibleObject(other), mNextCheck(other.mNextCheck), mArmed(other.mArmed), mCleared(other.mCleared),
      mMineDamage(other.mMineDamage)
{
    mInitialized = other.mInitialized;
}

Minefield::~Minefield()
{
    mKit = nullptr;
    if (ObjectManager* manager = GetManager())
        manager->GetMinefieldRegistry().Remove(this);
}

// Before the jitter, x and y each run from 0 * 24 - 120 = -120 to 9 * 24 - 120 = 96 in steps of
// 24.
void Minefield::MakePattern()
{
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kRows; ++c) {
            const float a = FastRandom::Around(0.0f, kCell * 0.5f);
            const float b = FastRandom::Around(0.0f, kCell * 0.5f);
            const float d = -FastRandom::Around(0.0f, 1.5f);
            sPattern[size_t(r * kRows + c)] =
                Vector3(float(r) * kCell - kHalfSide + a, float(c) * kCell - kHalfSide + b, d);
        }
    sPatternMade = true;
}

void Minefield::ReadResources(std::istream*)
{
    const BattleRules* rules = BattleRulesOf(GetBattle());
    // Without battle rules no side counts as ours, and the brown kit is taken.
    const bool ours = rules != nullptr && GetSide() == rules->GetLocalTeam();
    const char* name = ours ? "Models\\Mine\\greenmine.kit" : "Models\\Mine\\brownmine.kit";
    mKit = GameModelKits() != nullptr ? GameModelKits()->GetKit(name) : nullptr;
    // The flag is static: the first field lays the mines, and later fields reuse the same offsets.
    if (!sPatternMade)
        MakePattern();
}

void Minefield::Update(float dt)
{
    VisibleObject::Update(dt);
    if (!mArmed || mCleared || !(GetBattle().Time() > mNextCheck))
        return;
    CheckMines();
    // The next check comes 0.5 to 1.5 later: at time 100 a draw of 0.3 gives 100.8.
    mNextCheck = GetBattle().Time() + GetBattle().Random().Range(0.0f, 1.0f) + 0.5f;
}

void Minefield::CheckMines()
{
    const ObjectManager* objects = GetBattle().Objects();
    MessageHub* arbiter = MessageHubOf(GetBattle());
    if (objects == nullptr || arbiter == nullptr)
        return;
    DynamicArray<Actor*> near;
    // The circle also takes in ground beyond the sides of the square, so ContainsPoint still has
    // to sort the actors below.
    objects->CollectActorsInRadius(near, Vector2(mPosition.x, mPosition.y), kReach);
    const int32_t side = GetSide();
    for (int i = 0; i < near.GetSize(); ++i) {
        Actor* actor = near.At(i);
        if (!actor->mActive || actor->mDamageState == PhysicalObject::kDestroyed)
            continue;
        // A draw of 1 spares the actor for this check. It comes before the side and kind tests, so
        // a friendly vehicle uses up a draw too; moving it would change what later draws from the
        // battle's generator return.
        if (GetBattle().Random().RangeInt(1, 5) == 1)
            continue;
        if (actor->GetSide() == side || actor->HasKind(kKindFixedWing | kKindRotaryWing))
            continue;
        if (actor->GetMotionState() == Actor::kIdle || !ContainsPoint(actor->mPosition))
            continue;
        GameObject* mine = arbiter->CreateObjectByTemplateName("Projectile", mOwner, nullptr);
        if (mine == nullptr)
            continue;
        if (actor->GetVehicleCategory() != kNoMineCategory) {
            SendObjectMessage(mine, RoundSymbol::kShooter, MessageArg(uint32_t(mId)), MessageArg());
            MessageArg where;
            const float a = GetBattle().Random().Around(0.0f, 10.0f);
            const float b = GetBattle().Random().Around(0.0f, 10.0f);
            where.SetVector3(actor->mPosition + Vector3(a, b, 0.0f));
            SendObjectMessage(mine, ObjectSymbol::kPosition, where, MessageArg());
            MessageArg turn;
            turn.SetQuat(Quat(0.0f, 0.0f, 1.0f, 0.0f));
            SendObjectMessage(mine, ObjectSymbol::kOrientation, turn, MessageArg());
            MessageArg offset;
            offset.SetVector3(Vector3());
            SendObjectMessage(mine, RoundSymbol::kTargetObject, MessageArg(uint32_t(actor->mId)), offset);
            // The mine's damage is the round's strength, the value a hit is measured by (as its
            // class, with a strength of 1, the mine harmed nothing); a negative one is none.
            const uint32_t strength = mMineDamage > 0 ? uint32_t(mMineDamage) : 0u;
            SendObjectMessage(mine, RoundSymbol::kValues, MessageArg(uint32_t(1)), MessageArg(strength));
        }
        // Local ids are known on this machine alone, so the router is told to forget the round
        // only when its id lies in the shared range.
        if (!IsLocalObjectId(mine->mId))
            if (SharedObjects* router = arbiter->GetRouter())
                router->ForgetObject(mine);
    }
}

bool Minefield::IsRevealedTo(int32_t force) const
{
    return (GetForceFlags(force) & kKnown) != 0;
}

bool Minefield::IsDrawnFor(int32_t force) const
{
    return (GetForceFlags(force) & kDrawn) != 0;
}

uint8_t Minefield::GetForceFlags(int32_t force) const
{
    return force >= 1 && force <= 4 ? mForceFlags[size_t(force - 1)] : 0;
}

bool Minefield::SetForceFlags(int32_t force, uint8_t bits, bool on)
{
    if (force < 1 || force > 4)
        return false;
    uint8_t& flags = mForceFlags[size_t(force - 1)];
    // With flags at 3, clearing kDrawn gives 3 & ~2 = 1: the field is no longer drawn but stays
    // known.
    flags = on ? uint8_t(flags | bits) : uint8_t(flags & ~bits);
    return true;
}

bool Minefield::ContainsPoint(const Vector3& point) const
{
    // Height is left out, and the offset from the centre is turned about the vertical axis before
    // both coordinates are held against 120: at heading 0 an x offset of 120 is in, 121 is out.
    const Vector3 d = TurnedByHeading(Vector3(point.x - mPosition.x, point.y - mPosition.y, 0.0f), mHeading);
    return std::fabs(d.x) <= kHalfSide && std::fabs(d.y) <= kHalfSide;
}

int Minefield::SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b)
{
    if (symbol == MinefieldSymbol::kClear) {
        mCleared = true;
        return 1;
    }
    return VisibleObject::SetProperty(symbol, a, b) + 1;
}

void Minefield::Register()
{
    VisibleObject::Register();
    // The base class sets mRegistered, so it has to run first; the second flag stops a repeated
    // call from inserting the field twice.
    if (!mRegistered || mInMinefieldRegistry)
        return;
    if (ObjectManager* manager = GetManager()) {
        manager->GetMinefieldRegistry().Insert(mId, this);
        mInMinefieldRegistry = true;
    }
}

void Minefield::Draw(int pass)
{
    if (!mArmed || mCleared || mKit == nullptr || !IsInVisibleCell())
        return;
    const BattleRules* rules = BattleRulesOf(GetBattle());
    if (rules == nullptr || !IsDrawnFor(rules->mLocalForce))
        return;
    const TerrainEngine* terrain = GetBattle().Terrain();
    const Vector3 up(0.0f, 0.0f, 1.0f);
    const Vector3 scale(kMineScale, kMineScale, kMineScale);
    for (const Vector3& offset : sPattern) {
        // The offset turns with the field, then z is replaced by the ground height plus the mine's
        // own offset, so the mines follow a slope. Without terrain the height from the field's
        // position and rotation stays.
        Vector3 where = mPosition + mOrientation.Rotate(offset);
        Vector3 normal = up;
        if (terrain != nullptr) {
            where.z = terrain->GetSurfaceHeight(where) + offset.z;
            terrain->GetSurfaceNormal(where, normal);
        }
        mKit->Draw(where, Quat::FromTwoVectors(up, normal), scale, 0, 0, uint32_t(pass));
    }
}

bool Minefield::LoadFromKAZ(std::istream& in)
{
    if (!VisibleObject::LoadFromKAZ(in))
        return false;
    int32_t damage = 0;
    // Read into a local, so a short file leaves mMineDamage as it was.
    if (!ReadI32(in, damage))
        return false;
    mMineDamage = damage;
    return true;
}

namespace {
// The saved state of a minefield, read whole before any of it is taken.
struct MinefieldRecord {
    // The names must match Minefield's members, because VisitMinefieldFields takes either type:
    // this record for reading, the field itself for writing.
    bool mArmed = false;
    bool mInitialized = false;
    float mNextCheck = 0.0f;
    int32_t mMineDamage = 0;

    void ApplyTo(Minefield& object) const
    {
        object.mArmed = mArmed;
        object.mInitialized = mInitialized;
        object.mNextCheck = mNextCheck;
        object.mMineDamage = mMineDamage;
    }
};

// The fields after the VisibleObject part, in record order.
template <class Record, class Fields>
void VisitMinefieldFields(Record& r, Fields& f)
{
    // This order is the record format; the two flags and two four-byte values fill the 10 bytes of
    // kBinaryRecordSize.
    f(r.mArmed);
    f(r.mInitialized);
    f(r.mNextCheck);
    f(r.mMineDamage);
}

} // namespace

bool Minefield::ReadBinary(std::istream& in)
{
    if (!VisibleObject::ReadBinary(in))
        return false;
    MinefieldRecord r;
    BinaryReader reader(in);
    VisitMinefieldFields(r, reader);
    // On failure here the field's own members are untouched, but its VisibleObject part has
    // already been read.
    if (!reader.Done())
        return false;
    r.ApplyTo(*this);
    return bool(in);
}

bool Minefield::WriteBinary(std::ostream& out) const
{
    if (!VisibleObject::WriteBinary(out))
        return false;
    BinaryWriter writer(out);
    VisitMinefieldFields(*this, writer);
    return writer.Done();
}

bool Minefield::ReadText(std::istream& in)
{
    if (!VisibleObject::ReadText(in))
        return false;
    MinefieldRecord r;
    TextReader reader(in);
    VisitMinefieldFields(r, reader);
    if (!reader.Done())
        return false;
    r.ApplyTo(*this);
    return true;
}

bool Minefield::WriteText(std::ostream& out) const
{
    if (!VisibleObject::WriteText(out))
        return false;
    TextWriter writer(out, TextWriter::kAtEnd);
    VisitMinefieldFields(*this, writer);
    return writer.Done();
}
