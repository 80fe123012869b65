/*
 * Runs air strikes: it makes an aircraft at the map's edge, follows it while it drops pairs of
 * bombs toward a target point, and then sends it off the map. Request checks the point, makes the
 * aircraft and reports it by a started message, on which Start marks the sortie active. Where the
 * rules run, Update watches for loss or departure and passes the aircraft's last movement to
 * FlyStretch. That uses Stretch to find the moments within the movement at which bombs may fall,
 * and sends release messages back to this object. Over closes the sortie.
 */
#include "vehicles/CAS.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <istream>
#include <ostream>
#include <string>

#include "core/DebugLog.h"
#include "core/Random.h"
#include "core/Vector2.h"
#include "objects/Actor.h"
#include "objects/MessageHub.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "objects/RecordFields.h"
#include "objects/ForceState.h"
#include "world/GameServices.h"
#include "world/InterfaceObserver.h"
#include "objects/ObjectIdArg.h"
#include "objects/BattleRules.h"
#include "objects/PlatoonVoice.h"
#include "world/TerrainEngine.h"
#include "vehicles/Bomb.h"
#include "vehicles/FixedWing.h"

using namespace ObjectRecord;

namespace {

const char* const kBombTemplate = "Bomb";
// In the aircraft's own frame, turned by ToWorld at the release: one bomb 10 to each side and 5
// below, so a pair falls 20 apart.
const Vector3 kReleaseOffsets[2] = {Vector3(0.0f, -10.0f, -5.0f), Vector3(0.0f, 10.0f, -5.0f)};

void Log(const CAS& cas, const char* what)
{
    gDebugLog << "CAS " << cas.mId << ": " << what << '\n';
    gDebugLog.Flush();
}

// True only for a finite extent above zero in both directions. On false the two values must not be
// used as a map size.
bool MapExtent(const BattleParts& battle, float& width, float& height)
{
    const TerrainEngine* terrain = battle.Terrain();
    return terrain != nullptr && terrain->GetMapExtent(width, height) && std::isfinite(width) &&
           std::isfinite(height) && width > 0.0f && height > 0.0f;
}

float SurfaceAt(const BattleParts& battle, const Vector3& point)
{
    const TerrainEngine* terrain = battle.Terrain();
    return terrain != nullptr ? terrain->GetSurfaceHeight(point) : 0.0f;
}

// Through the arbiter, so that a shared object hears it on every machine.
void Send(const BattleParts& battle, GameObject* object, int32_t symbol, const MessageArg& a, const MessageArg& b)
{
    if (MessageHub* arbiter = MessageHubOf(battle))
        arbiter->SendToObject(object, symbol, a, b);
    else if (object != nullptr)
        object->SetProperty(symbol, a, b);
}

MessageArg VectorArg(const Vector3& v)
{
    MessageArg arg;
    arg.SetVector3(v);
    return arg;
}

MessageArg PointArg(const Vector3& v)
{
    MessageArg arg;
    arg.SetVector2(Vector2(v.x, v.y));
    return arg;
}

void RefreshActionButtons()
{
    if (InterfaceObserver* ui = GetInterfaceObserver())
        ui->OnOrdersChanged();
}

// The roots of a s^2 + b s + c that lie strictly between lo and hi, appended to out.
void RootsBetween(double a, double b, double c, double lo, double hi, double* out, int& count)
{
    // Finds at most two roots, in no particular order, and a double root counts twice. For s^2 -
    // 5s + 6, q is -0.5 * (-5 - 1) = 3, which gives 3 / 1 = 3 and 6 / 3 = 2. A leading term near
    // zero is solved as a line, since dividing by it would blow up.
    double roots[2];
    int found = 0;
    if (std::fabs(a) < 1e-12) {
        if (std::fabs(b) > 1e-12)
            roots[found++] = -c / b;
    } else {
        const double disc = b * b - 4.0 * a * c;
        if (disc >= 0.0) {
            // The stable form: no difference of two near numbers.
            const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
            roots[found++] = q / a;
            if (q != 0.0)
                roots[found++] = c / q;
        }
    }
    // Both bounds are exclusive, so a caller that cares about an end has to test it itself, as
    // FirstRelease does with lo.
    for (int i = 0; i < found; ++i)
        if (roots[i] > lo && roots[i] < hi && std::isfinite(roots[i]))
            out[count++] = roots[i];
}

// The aircraft's stretch between two updates, straight and at an even pace, against the point:
// where it is s seconds in, and the terms of the release window there as polynomials in s. Worked
// in doubles: the squared distances run to millions.
struct Stretch {
    Vector3 mFrom;
    Vector3 mTo;
    float mSeconds = 0.0f;
    // The offset from the point at the start and its rate.
    double mX0 = 0.0, mY0 = 0.0, mZ0 = 0.0, mX1 = 0.0, mY1 = 0.0, mZ1 = 0.0;
    // The squared ground speed of the falling bombs, and the fall time squared per unit of height.
    double mSpeedSquared = 0.0;
    double mFallPerHeight = 0.0;
    double mVx = 0.0, mVy = 0.0;

    Stretch(const Vector3& from, const Vector3& to, float seconds, const Vector3& point, const Vector3& velocity)
        : mFrom(from), mTo(to), mSeconds(seconds)
    {
        mX0 = double(from.x) - point.x;
        mY0 = double(from.y) - point.y;
        mZ0 = double(from.z) - point.z;
        // A stretch of no length in time keeps its rates at zero and so describes one standing
        // point.
        if (seconds > 0.0f) {
            mX1 = (double(to.x) - from.x) / seconds;
            mY1 = (double(to.y) - from.y) / seconds;
            mZ1 = (double(to.z) - from.z) / seconds;
        }
        mVx = velocity.x;
        mVy = velocity.y;
        mSpeedSquared = mVx * mVx + mVy * mVy;
        // Falling from rest through h takes t^2 = 2h / g, and the minus turns the downward gravity
        // positive. If kGravity were -10 this would be 0.2, and a height of 80 would give 16, a
        // fall of 4 seconds.
        mFallPerHeight = -2.0 / double(PhysicalObject::kGravity);
    }

    // Without a time span there is nothing to divide by, and the end point is the answer.
    Vector3 At(double s) const
    {
        if (!(mSeconds > 0.0f))
            return mTo;
        return mFrom + (mTo - mFrom) * float(s / double(mSeconds));
    }

    // Squared ground distance: a s^2 + b s + c.
    void Distance(double& a, double& b, double& c) const
    {
        a = mX1 * mX1 + mY1 * mY1;
        b = 2.0 * (mX0 * mX1 + mY0 * mY1);
        c = mX0 * mX0 + mY0 * mY0;
    }

    // The predicted miss, the squared reach of a bomb let go there less the squared distance to
    // the point: a s^2 + b s + c.
    void Miss(double& a, double& b, double& c) const
    {
        // The reach squared is the speed squared times the fall time squared, linear in height and
        // so in s. At speed 100 and a fall of 4 seconds it is 160000; at a ground distance of 390
        // the miss is 160000 - 152100 = 7900.
        Distance(a, b, c);
        a = -a;
        b = mSpeedSquared * mFallPerHeight * mZ1 - b;
        c = mSpeedSquared * mFallPerHeight * mZ0 - c;
    }

    bool Releases(double s) const
    {
        const double x = mX0 + mX1 * s;
        const double y = mY0 + mY1 * s;
        const double z = mZ0 + mZ1 * s;
        const double miss = mSpeedSquared * mFallPerHeight * z - (x * x + y * y);
        // The offset runs from the point to the aircraft, so a negative product with the velocity
        // means it is still closing. Both ends of the miss window are exclusive.
        return mVx * x + mVy * y < 0.0 && double(CAS::kMissLow) < miss && miss < double(CAS::kMissHigh);
    }

    // The first moment from lo to hi at which a pair may fall: closing on the point with the miss
    // inside its window.
    bool FirstRelease(double lo, double hi, double& at) const
    {
        // Written as a negation so that a NaN bound is refused along with an empty interval.
        if (!(lo <= hi))
            return false;
        if (Releases(lo)) {
            at = lo;
            return true;
        }
        // Where the window or the closing begins or ends; between two such the answer holds.
        double edges[8];
        int count = 0;
        double a = 0.0, b = 0.0, c = 0.0;
        Miss(a, b, c);
        RootsBetween(a, b, c - double(CAS::kMissLow), lo, hi, edges, count);
        RootsBetween(a, b, c - double(CAS::kMissHigh), lo, hi, edges, count);
        RootsBetween(0.0, mVx * mX1 + mVy * mY1, mVx * mX0 + mVy * mY0, lo, hi, edges, count);
        // The roots come unsorted, and the search needs neighbouring edges. With hi = 0.5 and
        // edges at 0.2 and 0.4 it tests the midpoints 0.3 and 0.45 and returns the edge that opens
        // the first piece that holds. Testing at the edge itself would be at the mercy of
        // rounding.
        std::sort(edges, edges + count);
        for (int i = 0; i < count; ++i) {
            const double next = i + 1 < count ? edges[i + 1] : hi;
            if (Releases(0.5 * (edges[i] + next))) {
                at = edges[i];
                return true;
            }
        }
        return false;
    }

    // The first moment within the overflight distance of the point; false when the stretch
    // comes no nearer.
    bool Overflight(double& at) const
    {
        double a = 0.0, b = 0.0, c = 0.0;
        Distance(a, b, c);
        const double reach = double(CAS::kOverflightSquared);
        if (c < reach) {
            at = 0.0;
            return true;
        }
        double roots[2];
        int count = 0;
        // The upper bound is exclusive, so the small excess lets a crossing right at the stretch's
        // end count; the result is then cut back to mSeconds. Starting outside the circle, the
        // smaller root is the entry into it.
        RootsBetween(a, b, c - reach, 0.0, double(mSeconds) + 1e-9, roots, count);
        if (count == 0)
            return false;
        at = std::min(count == 2 ? std::min(roots[0], roots[1]) : roots[0], double(mSeconds));
        return true;
    }
};

} // namespace

CAS::CAS()
{
    mKindBits |= kKindCAS;
}

// Only the GameObject part is copied; the strike's own members take their default values.
CAS::CAS(const CAS& other) : GameObject(other) {}

// ---- Queries ----

Actor* CAS::GetAircraft() const
{
    // The aircraft is kept by id and looked up at each use, so one that has been removed shows up
    // as null instead of a stale pointer.
    if (mAircraftId == kNoObjectId)
        return nullptr;
    const ObjectManager* objects = GetBattle().Objects();
    return AsActor(objects != nullptr ? objects->FindObject(mAircraftId) : nullptr);
}

String CAS::GetAircraftName() const
{
    const BattleRules* rules = BattleRulesOf(GetBattle());
    const ForceState* force = rules != nullptr ? rules->GetForce(mOwner) : nullptr;
    // Faction 1 takes the first name. Any other faction, and an owner whose force is not found,
    // takes the second.
    return NameFromField(force != nullptr && force->mFaction == 1 ? mAircraftName1 : mAircraftName2);
}

void CAS::SetAircraftNames(const char* side1, const char* other)
{
    NameToField(side1, mAircraftName1);
    NameToField(other, mAircraftName2);
}

// Drops a foot on each of the four edges and keeps the closest, the earlier one on a tie. On a
// 1000 by 1000 map the position (200, 900) has squared distances 40000, 810000, 640000 and 10000,
// so the result is (200, 1000). The height is left at 0 for the caller to fill.
bool CAS::NearestEdgePoint(const Vector3& position, float width, float height, Vector3& out)
{
    if (!(width > 0.0f) || !(height > 0.0f))
        return false;
    const Vector3 feet[4] = {Vector3(0.0f, position.y, 0.0f), Vector3(position.x, 0.0f, 0.0f),
                             Vector3(width, position.y, 0.0f), Vector3(position.x, height, 0.0f)};
    float best = 0.0f;
    for (int i = 0; i < 4; ++i) {
        const float dx = feet[i].x - position.x;
        const float dy = feet[i].y - position.y;
        const float d = dx * dx + dy * dy;
        if (i == 0 || d < best) {
            best = d;
            out = feet[i];
        }
    }
    return true;
}

// Among the edge lines ahead of the aircraft, picks the one nearest to the target and returns
// where the present course crosses it. On a 1000 by 1000 map, with target and aircraft at (500,
// 800) and velocity (100, 50), the line y = 1000 is 200 away and x = 1000 is 500 away, so y = 1000
// wins; it is met after 4 seconds at (900, 1000).
void CAS::ExitPoint(const Vector3& target, const Vector3& position, const Vector3& velocity, float width, float height,
                    Vector3& out)
{
    // Line i is x = value (i even) or y = value (i odd).
    const float values[4] = {0.0f, 0.0f, width, height};
    float best = kFarthestExit * kFarthestExit;
    bool found = false;
    for (int i = 0; i < 4; ++i) {
        const bool alongX = (i % 2) == 0;
        const Vector3 foot = alongX ? Vector3(values[i], target.y, 0.0f) : Vector3(target.x, values[i], 0.0f);
        const float ahead = (foot.x - position.x) * velocity.x + (foot.y - position.y) * velocity.y;
        const float rate = alongX ? velocity.x : velocity.y;
        // A course along the line never meets it.
        if (!(ahead >= 0.0f) || rate == 0.0f)
            continue;
        const float t = (values[i] - (alongX ? position.x : position.y)) / rate;
        if (!(t >= 0.0f) || !std::isfinite(t))
            continue;
        const float dx = foot.x - target.x;
        const float dy = foot.y - target.y;
        const float d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            found = true;
            out = alongX ? Vector3(values[i], position.y + t * velocity.y, 0.0f)
                         : Vector3(position.x + t * velocity.x, values[i], 0.0f);
        }
    }
    // Reached when the aircraft stands still, or when no line ahead is closer to the target than
    // kFarthestExit.
    if (!found)
        NearestEdgePoint(position, width, height, out);
}

// ---- Messages ----

int CAS::SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b)
{
    // The messages this class does not know return 0 and are not passed on to GameObject.
    switch (symbol) {
    case AircraftSymbol::kRequest: return Request(a);
    case AircraftSymbol::kStarted: Start(a); return 1;
    case AircraftSymbol::kOver: Over(a); return 1;
    case AircraftSymbol::kReleaseBomb: return ReleaseBomb(a, b);
    default: return 0;
    }
}

// Returns 0 for a refused request and 1 once the point is accepted, even if no aircraft comes of
// it. Such a failure costs no sortie, because the count goes down in Start.
int CAS::Request(const MessageArg& a)
{
    if (mSortieActive || mSortiesLeft < 1)
        return 0;
    const Vector3* point = a.GetVector3();
    float width = 0.0f;
    float height = 0.0f;
    if (point == nullptr || !point->IsFinite() || !MapExtent(GetBattle(), width, height) || point->x < 0.0f ||
        point->x > width || point->y < 0.0f || point->y > height) {
        Log(*this, "strike request without a finite point on the map refused");
        return 0;
    }
    mTargetPoint = *point;
    Vector3 entry;
    // Measured from this object's own position, not from the target, so where it stands on the map
    // decides the side the aircraft comes from.
    NearestEdgePoint(mPosition, width, height, entry);
    entry.z = SurfaceAt(GetBattle(), entry) + kEntryHeight;

    MessageHub* arbiter = MessageHubOf(GetBattle());
    const String name = GetAircraftName();
    if (name.Length() == 0) {
        Log(*this, "no aircraft template for the owner's side");
        return 1;
    }
    if (arbiter == nullptr)
        return 1;
    GameObject* created = arbiter->CreateNetworkObject(name, mOwner, entry);
    if (created == nullptr)
        return 1;
    SharedObjects* router = arbiter->GetRouter();
    // The kind is checked before the cast to Actor below. An object of another kind is taken out
    // again, by the router if its id is shared and a router exists, otherwise by the object
    // manager.
    if (!created->HasKind(kKindActor)) {
        gDebugLog << "CAS " << mId << ": aircraft template " << name << " makes no vehicle; removed" << '\n';
        gDebugLog.Flush();
        if (!IsLocalObjectId(created->mId) && router != nullptr)
            router->DestroyObject(created);
        else if (ObjectManager* objects = GetBattle().Objects())
            objects->RemoveObject(created);
        return 1;
    }
    auto* aircraft = static_cast<Actor*>(created);
    const float heading = std::atan2(mTargetPoint.y - entry.y, mTargetPoint.x - entry.x);
    const Quat course = Quat::FromAxisAngle(Vector3(0.0f, 0.0f, 1.0f), std::isfinite(heading) ? heading : 0.0f);
    MessageArg turn;
    turn.SetQuat(course);
    Send(GetBattle(), aircraft, ObjectSymbol::kOrientation, turn, MessageArg());
    // The aircraft enters at half its top speed, scaled by the game speed and pointed along its
    // course.
    const float speed = GameSpeedScale() * aircraft->mMaxSpeed * 0.5f;
    Send(GetBattle(), aircraft, ObjectSymbol::kWorldVelocity, VectorArg(course.Rotate(Vector3(speed, 0.0f, 0.0f))),
         MessageArg());
    if (!IsLocalObjectId(aircraft->mId) && router != nullptr)
        router->ForgetObject(aircraft);
    Send(GetBattle(), aircraft, VehicleSymbol::kCreateWeapons, MessageArg(), MessageArg());
    Send(GetBattle(), aircraft, VehicleSymbol::kGoal, PointArg(mTargetPoint), MessageArg());
    // The sortie's state is reset before the started message goes out. A release timer of zero
    // lets the first pair fall as soon as the window opens.
    mReleaseTimer = 0.0f;
    mSteerTimer = kSteerInterval;
    mLeaving = false;
    mTargetPending = false;
    mHasLastPosition = false;
    Send(GetBattle(), this, AircraftSymbol::kStarted, MessageArg(uint32_t(aircraft->mId)), MessageArg());
    return 1;
}

void CAS::Start(const MessageArg& a)
{
    ObjectId id = kNoObjectId;
    if (!ReadObjectOrIdArg(a, id)) {
        IgnoreMessage(AircraftSymbol::kStarted, MessageArg::kUnsigned, a);
        return;
    }
    mSortieActive = true;
    mAircraftId = id;
    // The sortie is counted here and not in Request, so that it is spent when the message is
    // heard.
    SetSortiesLeft(mSortiesLeft - 1);
    Speak(false);
    RefreshActionButtons();
}

void CAS::Over(const MessageArg& a)
{
    // Stays 0 when the argument holds no integer, so the sortie then ends without the completion
    // call.
    int32_t success = 0;
    a.ReadInteger(success);
    mSortieActive = false;
    mAircraftId = kNoObjectId;
    mLeaving = false;
    mTargetPending = false;
    mHasLastPosition = false;
    if (success == 1)
        Speak(true);
    RefreshActionButtons();
}

// Makes one bomb with the given position and velocity and names the aircraft as its shooter.
// Without a living lookup of the aircraft no bomb is made, and the result is 0 either way.
int CAS::ReleaseBomb(const MessageArg& a, const MessageArg& b)
{
    const Actor* aircraft = GetAircraft();
    if (aircraft == nullptr)
        return 0;
    const Vector3* position = a.GetVector3();
    const Vector3* velocity = b.GetVector3();
    if (position == nullptr || velocity == nullptr || !position->IsFinite() || !velocity->IsFinite()) {
        Log(*this, "bomb release without a finite position and velocity refused");
        return 0;
    }
    MessageHub* arbiter = MessageHubOf(GetBattle());
    if (arbiter == nullptr)
        return 0;
    GameObject* bomb = arbiter->CreateObjectByTemplateName(kBombTemplate, mOwner, position);
    if (bomb == nullptr)
        return 0;
    arbiter->SendToObject(bomb, ObjectSymbol::kWorldVelocity, VectorArg(*velocity), MessageArg());
    arbiter->SendToObject(bomb, RoundSymbol::kShooter, MessageArg(uint32_t(aircraft->mId)), MessageArg());
    // Let go earlier in the stretch the aircraft flew, it is made where it was let go and its first
    // step flies the time since.
    if (auto* falling = dynamic_cast<Bomb*>(bomb))
        falling->SetReleasedBefore(mReleasedBefore);
    if (!IsLocalObjectId(bomb->mId))
        if (SharedObjects* router = arbiter->GetRouter())
            router->ForgetObject(bomb);
    return 0;
}

void CAS::Speak(bool completion) const
{
    const BattleRules* rules = BattleRulesOf(GetBattle());
    // Heard only where the owner is the local force.
    if (rules == nullptr || mOwner != rules->mLocalForce)
        return;
    LaggedFibonacciRandom& random = GetBattle().Random();
    std::string name = PlatoonVoice::Name(GetBattle(), completion ? "asd#.wav" : "asa#.wav");
    PlatoonVoice::Fill(name, char('0' + random.RangeInt(1, 3)));
    // On a draw of 1 the line picked above is dropped for one of the second set.
    if (random.RangeInt(1, 3) == 1) {
        name = PlatoonVoice::Name(GetBattle(), completion ? "gd#.wav" : "ga#.wav");
        PlatoonVoice::Fill(name, char('0' + random.RangeInt(1, 2)));
    }
    PlatoonVoice::Play(name);
}

// ---- Sorties ----

bool CAS::GoalOfAircraft(Vector3& out) const
{
    const Actor* aircraft = GetAircraft();
    Vector2 goal;
    if (aircraft == nullptr || !aircraft->GetDriveGoal(goal) || !std::isfinite(goal.x) || !std::isfinite(goal.y))
        return false;
    // The drive goal has no height, so it is taken from the ground there; the release window
    // measures the bombs' fall from that height.
    out = Vector3(goal.x, goal.y, 0.0f);
    out.z = SurfaceAt(GetBattle(), out);
    return true;
}

void CAS::Update(float dt)
{
    GameObject::Update(dt);
    // The strike is judged on one side only. Other machines learn of its turns through the
    // messages sent from here.
    if (!mSortieActive || !MessageHub::RunsRulesHere(GetBattle()))
        return;
    const MessageArg none;
    Actor* aircraft = GetAircraft();
    // An aircraft that is gone is lost like a destroyed one.
    if (aircraft == nullptr) {
        Send(GetBattle(), this, AircraftSymbol::kOver, MessageArg(int32_t(0)), none);
        return;
    }
    const Vector3& p = aircraft->mPosition;
    float width = 0.0f;
    float height = 0.0f;
    const bool map = MapExtent(GetBattle(), width, height);
    // The low edges hold what would cross them at 0: a leaving aircraft on an edge is off the map.
    // (It enters on an edge too, not leaving yet.)
    const bool outside = p.x < 0.0f || p.x > width || p.y < 0.0f || p.y > height;
    const bool onEdge = p.x <= 0.0f || p.x >= width || p.y <= 0.0f || p.y >= height;
    // Without a map, width and height say nothing and the test could hold anywhere, hence the
    // guard. An aircraft that gets off the map ends the sortie with 1, which brings the completion
    // call.
    if (map && (outside || (mLeaving && onEdge))) {
        Send(GetBattle(), this, AircraftSymbol::kOver, MessageArg(int32_t(1)), none);
        Send(GetBattle(), aircraft, ObjectSymbol::kActive, MessageArg(int32_t(0)), none);
        const int32_t program = GetScriptEntry(kSortieOverEvent);
        MessageHub* hub = MessageHubOf(GetBattle());
        // A negative entry means that no script is bound to the event.
        if (program >= 0 && hub != nullptr) {
            auto task = std::make_unique<ScriptTask>();
            task->mProgramIndex = program;
            task->mParameters = {mId, uint32_t(mOwner), 0};
            hub->QueueScriptEvent(std::move(task));
        }
        return;
    }
    if (aircraft->mDamageState == PhysicalObject::kDestroyed) {
        Send(GetBattle(), this, AircraftSymbol::kOver, MessageArg(int32_t(0)), none);
        return;
    }
    // The target point is not in the saved record. After a load it is taken back from the goal the
    // aircraft is still flying to, before FlyStretch needs it.
    if (mTargetPending) {
        Vector3 goal;
        if (GoalOfAircraft(goal))
            mTargetPoint = goal;
        mTargetPending = false;
    }
    mSteerTimer -= dt;
    // Sends the aircraft the goal it already has, once per interval; after the overflight that is
    // the exit point.
    if (mSteerTimer <= 0.0f) {
        mSteerTimer = kSteerInterval;
        Vector3 goal;
        if (GoalOfAircraft(goal))
            Send(GetBattle(), aircraft, VehicleSymbol::kGoal, PointArg(goal), none);
    }
    FlyStretch(*aircraft, map, width, height);
    // The aircraft, made after the strike, moves after it in each update: what it flies next takes
    // this update's step.
    mLastAircraftPosition = aircraft->mPosition;
    // A step that is negative or not finite counts as no time, so the next stretch has no rates
    // built on it.
    mLastStep = std::isfinite(dt) && dt > 0.0f ? dt : 0.0f;
    mHasLastPosition = true;
}

const FixedWing::BandPath* CAS::BandAlong(const Actor& aircraft, const Vector3& from, const Vector3& to)
{
    const auto* wing = dynamic_cast<const FixedWing*>(&aircraft);
    if (wing == nullptr)
        return nullptr;
    // Its last step's path is the stretch unless something else moved it since.
    const FixedWing::BandPath& path = wing->GetLastPath();
    // Compared with squared lengths, so the two ends may differ by just under 0.1. The negated
    // comparisons also turn away NaN positions.
    constexpr float kSamePlace = 0.01f;
    if (path.mPieces < 1 || !((path.mFrom - from).LengthSquared() < kSamePlace) ||
        !((path.mTo - to).LengthSquared() < kSamePlace))
        return nullptr;
    return &path;
}

void CAS::FlyStretch(Actor& aircraft, bool map, float width, float height)
{
    const MessageArg none;
    const Vector3 p = aircraft.mPosition;
    // On the first update of a sortie, or after a load, there is no earlier position: the stretch
    // is then the single present point.
    const float flown = mHasLastPosition ? mLastStep : 0.0f;
    const Vector3 v = aircraft.ToWorld(aircraft.mVelocity);
    const Vector3 start = mHasLastPosition ? mLastAircraftPosition : p;
    const Stretch stretch(start, p, flown, mTargetPoint, v);
    // The release window hangs on the height the aircraft held along the stretch: the band it keeps
    // over the ground under its whole path, a height at each of the path's pieces, not a straight
    // line between the heights at the stretch's ends, which over rising ground moved the window's
    // edges with the frames' times.
    const FixedWing::BandPath* band = mHasLastPosition ? BandAlong(aircraft, start, p) : nullptr;
    // Without a band the whole stretch is one straight piece. With one, the piece index runs from
    // 0 to mPieces inclusive, so there is one height more than there are pieces.
    const int pieces = band != nullptr ? band->mPieces : 1;
    const auto pieceStart = [&](int k) {
        const double s = double(flown) * double(k) / double(pieces);
        Vector3 at = stretch.At(s);
        if (band != nullptr)
            at.z = band->mHeights[size_t(k)];
        return std::make_pair(s, at);
    };
    // The release timer counts from the stretch's start; pairs fall until the overflight.
    double leaveAt = 0.0;
    const bool overflight = map && !mLeaving && stretch.Overflight(leaveAt);
    // After the overflight no more bombs fall, even if the window would still be open in the rest
    // of the stretch.
    const double end = overflight ? leaveAt : double(flown);
    // A timer that ran out in an earlier stretch is negative; it means ready at the start, not a
    // release in the past.
    double next = std::max(double(mReleaseTimer), 0.0);
    int pairs = 0;
    // A step is at most the object manager's longest (0.75 s): a few pairs at most.
    for (int k = 0; k < pieces && pairs < kMostPairsAStretch && !mLeaving; ++k) {
        const auto [s0, from] = pieceStart(k);
        const auto [s1, to] = pieceStart(k + 1);
        if (s0 > end)
            break;
        const Stretch piece(from, to, float(s1 - s0), mTargetPoint, v);
        double at = 0.0;
        while (pairs < kMostPairsAStretch && piece.FirstRelease(std::max(next - s0, 0.0), std::min(end, s1) - s0, at)) {
            const Vector3 point = piece.At(at);
            // How long ago the pair fell, seen from the stretch's end: with 0.5 seconds flown and
            // a release at 0.1 it is 0.4. The message has room for position and velocity only, so
            // this travels in the member.
            mReleasedBefore = float(double(flown) - (s0 + at));
            for (const Vector3& offset : kReleaseOffsets)
                Send(GetBattle(), this, AircraftSymbol::kReleaseBomb, VectorArg(point + aircraft.ToWorld(offset)),
                     VectorArg(v));
            mReleasedBefore = 0.0f;
            next = s0 + at + double(kReleaseInterval);
            ++pairs;
        }
    }
    // Carries the rest of the wait into the next stretch. If the interval were 0.3, pairs at 0.1
    // and 0.4 of a 0.5 second stretch would make next 0.7 and leave 0.2.
    mReleaseTimer = float(next - double(flown));
    if (overflight) {
        Vector3 exit;
        ExitPoint(mTargetPoint, stretch.At(leaveAt), v, width, height, exit);
        if (MessageHub* arbiter = MessageHubOf(GetBattle()))
            arbiter->SendToObject(&aircraft, VehicleSymbol::kGoal, PointArg(exit), none);
        // Set once per sortie: it keeps the overflight from being found again and lets Update
        // count reaching the edge as departure.
        mLeaving = true;
    }
}

// ---- Records ----

bool CAS::LoadFromKAZ(std::istream& in)
{
    if (!GameObject::LoadFromKAZ(in))
        return false;
    // All four fields are read into locals first, so a short record leaves the strike's own values
    // as they were.
    char first[kNameFieldSize];
    char second[kNameFieldSize];
    int32_t sorties = 0;
    int32_t cost = 0;
    if (!ReadBytes(in, first, kNameFieldSize) || !ReadBytes(in, second, kNameFieldSize) || !ReadI32(in, sorties) ||
        !ReadI32(in, cost)) {
        Log(*this, "short world record");
        return false;
    }
    std::memcpy(mAircraftName1, first, kNameFieldSize);
    std::memcpy(mAircraftName2, second, kNameFieldSize);
    SetSortiesLeft(sorties);
    mSortieCost = cost;
    return true;
}

void CAS::ApplySave(int32_t sorties, float releaseTimer, bool leaving, ObjectId aircraft, bool active, int32_t cost)
{
    SetSortiesLeft(sorties);
    mReleaseTimer = releaseTimer;
    mLeaving = leaving;
    mAircraftId = aircraft;
    mSortieActive = active;
    mSortieCost = cost;
    mSteerTimer = kSteerInterval;
    // A leaving aircraft's goal is its exit, which must not be mistaken for the target, so only an
    // aircraft still on its way in has its goal taken over.
    mTargetPending = active && !leaving;
    // The last position is not saved, so the first update after a load starts from the aircraft's
    // present place.
    mHasLastPosition = false;
}

namespace {

// The saved state of an air strike, read whole before any of it is taken.
struct CASRecord {
    int32_t mSortiesLeft = 0;
    float mReleaseTimer = 0.0f;
    bool mLeaving = false;
    ObjectId mAircraftId = kNoObjectId;
    bool mSortieActive = false;
    int32_t mSortieCost = 0;
};

} // namespace

// The fields after the GameObject part, in record order.
template <class Record, class Fields>
void CAS::VisitFields(Record& r, Fields& f)
{
    // One order serves the text and the binary record, in both directions. Changing it makes
    // existing saves read into the wrong fields.
    f(r.mSortiesLeft);
    f(r.mReleaseTimer);
    f(r.mLeaving);
    f(r.mAircraftId);
    f(r.mSortieActive);
    f(r.mSortieCost);
}

bool CAS::WriteBinary(std::ostream& out) const
{
    if (!GameObject::WriteBinary(out))
        return false;
    BinaryWriter writer(out);
    VisitFields(*this, writer);
    return writer.Done();
}

bool CAS::ReadBinary(std::istream& in)
{
    if (!GameObject::ReadBinary(in))
        return false;
    CASRecord r;
    BinaryReader reader(in);
    VisitFields(r, reader);
    // A NaN timer would come through std::max in FlyStretch, fail the interval test in
    // FirstRelease and keep the sortie from dropping anything.
    if (!reader.Done() || !std::isfinite(r.mReleaseTimer))
        return false;
    ApplySave(r.mSortiesLeft, r.mReleaseTimer, r.mLeaving, r.mAircraftId, r.mSortieActive, r.mSortieCost);
    return true;
}

bool CAS::WriteText(std::ostream& out) const
{
    if (!GameObject::WriteText(out))
        return false;
    TextWriter writer(out, TextWriter::kAtEnd);
    VisitFields(*this, writer);
    return writer.Done();
}

bool CAS::ReadText(std::istream& in)
{
    if (!GameObject::ReadText(in))
        return false;
    CASRecord r;
    TextReader reader(in);
    VisitFields(r, reader);
    // The same test as for the binary record, made before ApplySave so that a refused record
    // changes none of the strike's fields.
    if (!reader.Done() || !std::isfinite(r.mReleaseTimer))
        return false;
    ApplySave(r.mSortiesLeft, r.mReleaseTimer, r.mLeaving, r.mAircraftId, r.mSortieActive, r.mSortieCost);
    return true;
}
