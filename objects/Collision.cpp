#include "objects/Collision.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/BoundingBox.h"
#include "core/Geometry.h"
#include "core/RoundToInt.h"
#include "objects/GameObject.h"
#include "objects/MessageSymbols.h"
#include "objects/PhysicalObject.h"
#include "world/GameServices.h"
#include "world/TerrainEngine.h"

namespace {

// Boxes this far apart along an axis still touch.
constexpr float kTouchTolerance = 0.01f;
// Cross products of nearly parallel edges separate nothing.
constexpr float kParallelAxis = 1.0e-6f;

// What an obstacle may have gained in speed each second since the strips were built, beyond any
// body's acceleration cap.
constexpr float kDriftAcceleration = 100.0f;

// The bin vector returned for cells outside the grid.
const std::vector<ObjectId> kNoBin;

bool CanBeHit(const PhysicalObject* mover, const PhysicalObject* other)
{
    return other != mover && other->mActive && (other->mCollisionFlags & PhysicalObject::kObstacle) != 0;
}

bool IsCollidable(const PhysicalObject& body)
{
    return (body.mCollisionFlags & PhysicalObject::kCollidable) != 0;
}

// A placed box: centre, three unit axes and half sizes along them.
struct PlacedBox {
    Vector3 mCentre;
    Vector3 mAxes[3];
    float mHalf[3];
};

PlacedBox Place(const BoundingBox& box, const Vector3& position, const Quat& orientation, const Vector3& scale)
{
    PlacedBox placed;
    const Vector3 centre((box.mMin.x + box.mMax.x) * 0.5f * scale.x, (box.mMin.y + box.mMax.y) * 0.5f * scale.y,
                         (box.mMin.z + box.mMax.z) * 0.5f * scale.z);
    placed.mCentre = position + orientation.Rotate(centre);
    placed.mAxes[0] = orientation.Rotate(Vector3(1.0f, 0.0f, 0.0f));
    placed.mAxes[1] = orientation.Rotate(Vector3(0.0f, 1.0f, 0.0f));
    placed.mAxes[2] = orientation.Rotate(Vector3(0.0f, 0.0f, 1.0f));
    placed.mHalf[0] = std::fabs((box.mMax.x - box.mMin.x) * 0.5f * scale.x);
    placed.mHalf[1] = std::fabs((box.mMax.y - box.mMin.y) * 0.5f * scale.y);
    placed.mHalf[2] = std::fabs((box.mMax.z - box.mMin.z) * 0.5f * scale.z);
    return placed;
}

float Projection(const PlacedBox& box, const Vector3& axis)
{
    return std::fabs(box.mHalf[0] * box.mAxes[0].Dot(axis)) + std::fabs(box.mHalf[1] * box.mAxes[1].Dot(axis)) +
           std::fabs(box.mHalf[2] * box.mAxes[2].Dot(axis));
}

// How much of the stretch from `from` along `way` lies before its point nearest the given one.
float ClosestShare(const Vector3& point, const Vector3& from, const Vector3& way)
{
    const float length = way.LengthSquared();
    const float t = length > 0.0f ? (point - from).Dot(way) / length : 0.0f;
    return t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
}

// Whether the stretch from a to b, about a box's centre in its axes, meets the box of those half
// sizes, bounds included; enter is how much of the stretch lies before it.
bool StretchMeetsHalfSizes(const float (&a)[3], const float (&b)[3], const float (&half)[3], float& enter)
{
    float in = 0.0f;
    float out = 1.0f;
    for (int i = 0; i < 3; ++i) {
        const float d = b[i] - a[i];
        if (d == 0.0f) {
            if (!(std::fabs(a[i]) <= half[i]))
                return false;
            continue;
        }
        float t0 = (-half[i] - a[i]) / d;
        float t1 = (half[i] - a[i]) / d;
        if (t0 > t1)
            std::swap(t0, t1);
        in = std::max(in, t0);
        out = std::min(out, t1);
        if (!(in <= out))
            return false;
    }
    enter = in;
    return true;
}

// Velocity of the body at a world point offset from its position, in world axes.
Vector3 PointVelocity(const PhysicalObject* body, const Vector3& offset)
{
    return body->ToWorld(body->mVelocity) + body->ToWorld(body->mAngularVelocity).Cross(offset);
}

// The body's inverse inertia applied to a world vector: into the body, through the tensor, back.
Vector3 ApplyInverseInertia(const PhysicalObject* body, const Vector3& world)
{
    return body->ToWorld(body->mInverseInertia * body->ToBody(world));
}

void MoveBy(PhysicalObject* body, const Vector3& step)
{
    const Vector3 position = body->mPosition + step;
    MessageArg where;
    where.SetVector3(position);
    SendObjectMessage(body, ObjectSymbol::kPosition, where, MessageArg());
}

void ApplyChange(PhysicalObject* body, const Vector3& velocity, const Vector3& spin)
{
    body->mVelocity = body->ToBody(body->ToWorld(body->mVelocity) + velocity);
    body->mAngularVelocity = body->ToBody(body->ToWorld(body->mAngularVelocity) + spin);
    body->mAtRest = false;
}

void SendContact(PhysicalObject* to, ObjectId with)
{
    SendObjectMessage(to, ObjectSymbol::kCollision, MessageArg(uint32_t(with)), MessageArg());
}

} // namespace

// ---- SpatialStrips ----

int SpatialStrips::CellOf(float coordinate, int cellsPerSide)
{
    if (cellsPerSide <= 0 || std::isnan(coordinate))
        return -1;
    const float cell = (coordinate > 0.0f ? coordinate : 0.0f) / kCellSize;
    // Compared as floats so that a huge coordinate never reaches the integer cast; a cell past
    // the map is not wrapped back onto it.
    if (!(cell < float(cellsPerSide)) || !(cell < float(kSide)))
        return -1;
    return int(cell);
}

void SpatialStrips::Rebuild(IdHashMap<GameObject>& registry, int cellsPerSide)
{
    Clear();
    registry.ForEach([&](GameObject* object) {
        const int column = CellOf(object->mPosition.x, cellsPerSide);
        const int row = CellOf(object->mPosition.y, cellsPerSide);
        if (column >= 0 && row >= 0)
            mBins[size_t(row * kSide + column)].push_back(object->mId);
    });
    // Each new node went to the head of its bin.
    for (std::vector<ObjectId>& bin : mBins)
        for (size_t i = 0, j = bin.size(); i + 1 < j; ++i, --j)
            std::swap(bin[i], bin[j - 1]);
}

void SpatialStrips::Clear()
{
    for (std::vector<ObjectId>& bin : mBins)
        bin.clear();
}

const std::vector<ObjectId>& SpatialStrips::GetBin(int column, int row) const
{
    if (column < 0 || row < 0 || column >= kSide || row >= kSide)
        return kNoBin;
    return mBins[size_t(row * kSide + column)];
}

// ---- CollisionGrid ----

CollisionGrid::CollisionGrid(float worldSize)
{
    const float count = worldSize / kStripWidth;
    mStrips.resize(count >= 1.0f && count < 1.0e6f ? size_t(count) : 1);
}

int32_t CollisionGrid::StripIndex(float y)
{
    return RoundToInt(y) >> 8;
}

void CollisionGrid::Clear()
{
    for (std::vector<PhysicalObject*>& strip : mStrips)
        strip.clear();
    mLargestRadius = 0.0f;
    mFastest = 0.0f;
    mStepped = 0.0f;
    mBuilt = false;
}

void CollisionGrid::Rebuild(IdHashMap<GameObject>& registry)
{
    Clear();
    const int32_t count = GetStripCount();
    float fastest = 0.0f;
    registry.ForEach([&](GameObject* object) {
        if (!object->HasKind(kKindPhysicalObject))
            return;
        auto* body = static_cast<PhysicalObject*>(object);
        // The camera keeps its flags but is no body anything may hit.
        if ((body->mCollisionFlags & PhysicalObject::kObstacle) == 0 || body->HasKind(kKindObserver))
            return;
        const int32_t strip = StripIndex(body->mPosition.y);
        if (strip < 0 || strip >= count)
            return;
        mStrips[size_t(strip)].push_back(body);
        if (body->mBoundingRadius > mLargestRadius)
            mLargestRadius = body->mBoundingRadius;
        const float speed = body->mVelocity.LengthSquared();
        if (speed > fastest)
            fastest = speed;
    });
    mFastest = std::sqrt(fastest);
    mBuilt = true;
}

void CollisionGrid::TestMovers(float dt, const std::vector<PhysicalObject*>& movers)
{
    mLastDt = dt;
    const int32_t count = GetStripCount();
    // By index: a message may register a new mover, which is then tested too.
    for (size_t i = 0; i < movers.size(); ++i) {
        PhysicalObject* mover = movers[i];
        if ((mover->mCollisionFlags & PhysicalObject::kMover) == 0)
            continue;
        const int32_t strip = StripIndex(mover->mPosition.y);
        if (strip < 0 || strip >= count)
            continue;
        TestStrip(mover, strip);
        if (!mover->mActive)
            continue;
        const int32_t further = FurtherStrip(mover, strip);
        if (further >= 0)
            TestStrip(mover, further);
        if (mover->mActive && (mover->mCollisionFlags & PhysicalObject::kGroundContact) != 0 && mover->mCanFall)
            GroundContact(mover);
    }
}

int32_t CollisionGrid::FurtherStrip(const PhysicalObject* mover, int32_t strip) const
{
    // Obstacles are binned by their centres: a neighbour matters while the mover and the largest
    // obstacle together reach across the border. The nearer border is the one taken.
    const float reach = mover->mBoundingRadius + mLargestRadius;
    const float low = float(strip) * kStripWidth;
    const float high = low + kStripWidth;
    const float y = mover->mPosition.y;
    const bool upper = high - y < y - low;
    const int32_t neighbour = upper ? strip + 1 : strip - 1;
    const float distance = upper ? high - y : y - low;
    if (neighbour < 0 || neighbour >= GetStripCount() || !(distance < reach))
        return -1;
    return neighbour;
}

void CollisionGrid::TestStrip(PhysicalObject* mover, int32_t strip)
{
    const std::vector<PhysicalObject*>& obstacles = mStrips[size_t(strip)];
    for (size_t j = 0; j < obstacles.size() && mover->mActive; ++j) {
        PhysicalObject* other = obstacles[j];
        if (!CanBeHit(mover, other))
            continue;
        ++mPairsTested;
        float depth = 0.0f;
        // A bomb that its releaser or another bomb it was released with collides with passes instead.
        const bool passes = mover->PassesThrough(*other) || other->PassesThrough(*mover);
        if (!passes && ObjectsIntersect(mover, other, depth, mBoxTests) && AreApproaching(mover, other)) {
            CollisionResponse(mover, other, depth);
            continue;
        }
        // A near miss: the mover's sphere doubled and its box four times as large.
        const float radius = mover->mBoundingRadius;
        const Vector3 scale = mover->mScale;
        mover->mBoundingRadius = radius * 2.0f;
        mover->mScale = scale * 4.0f;
        float nearDepth = 0.0f;
        const bool near = ObjectsIntersect(mover, other, nearDepth, mBoxTests) && AreApproaching(mover, other);
        mover->mBoundingRadius = radius;
        mover->mScale = scale;
        if (near)
            SendObjectMessage(mover, ObjectSymbol::kNearMiss, MessageArg(uint32_t(other->mId)), MessageArg());
    }
}

PhysicalObject* CollisionGrid::FirstAlong(const PhysicalObject& mover, const Vector3& from, const Vector3& to,
                                          const Vector3& velocity, float fromAgo, float toAgo, ObjectId skip,
                                          float& share) const
{
    share = 1.0f;
    if (!IsCollidable(mover) || !from.IsFinite() || !to.IsFinite() || !velocity.IsFinite() || !std::isfinite(fromAgo) ||
        !std::isfinite(toAgo))
        return nullptr;
    // The mover's box runs with its centre; the obstacles are the pass's, binned by their centres
    // when the strips were built, and since then they may have moved on (the fastest at its speed
    // then, or one that sped up, at most as a body's acceleration allows).
    const PlacedBox box = Place(mover.mBounds, Vector3(), mover.mOrientation, mover.mScale);
    const float reach = mover.mBoundingRadius + mLargestRadius;
    const float low = std::fmin(from.y, to.y) - reach;
    const float high = std::fmax(from.y, to.y) + reach;
    const float west = std::fmin(from.x, to.x) - reach;
    const float east = std::fmax(from.x, to.x) + reach;
    const float ago = std::fmax(std::fabs(fromAgo), std::fabs(toAgo));
    const float drift = (mFastest + kDriftAcceleration * mStepped) * mStepped;
    // The farthest any obstacle may have moved since the mover was at either end.
    const float farthest = (mFastest + kDriftAcceleration * ago) * ago;
    const int32_t count = GetStripCount();
    const float top = float(count) * kStripWidth;
    if (!(high + drift >= 0.0f) || !(low - drift < top) || !std::isfinite(drift))
        return nullptr;
    const int32_t first = std::max(StripIndex(std::fmax(low - drift, 0.0f)), int32_t(0));
    const int32_t last = std::min(StripIndex(std::fmin(high + drift, top)), count - 1);
    PhysicalObject* found = nullptr;
    for (int32_t s = first; s <= last; ++s)
        for (PhysicalObject* other : mStrips[size_t(s)]) {
            // Most lie far beyond the stretch's reach and what they moved since (first, and
            // cheaply: the strips run the map's whole width).
            const Vector3& at = other->mPosition;
            if (at.x < west - farthest || at.x > east + farthest || at.y < low - farthest || at.y > high + farthest)
                continue;
            const float outside = std::fmax(std::fmax(std::fmax(west - at.x, at.x - east), low - at.y), at.y - high);
            if (outside > 0.0f && !(outside * outside <= other->mVelocity.LengthSquared() * ago * ago))
                continue;
            if (!CanBeHit(&mover, other) || other->mId == skip || !IsCollidable(*other) ||
                mover.PassesThrough(*other) || other->PassesThrough(mover))
                continue;
            // The stretch as the other saw it: it stood back along its path when the mover was at
            // each end (it was stepped before the mover, as what stood when the mover was made).
            const Vector3 otherVelocity = other->ToWorld(other->mVelocity);
            const Vector3 relativeFrom = from + otherVelocity * fromAgo;
            const Vector3 relativeWay = to + otherVelocity * toAgo - relativeFrom;
            // Out of reach of the whole stretch: the spheres never overlap.
            const Vector3 apart = relativeFrom +
                                  relativeWay * ClosestShare(other->mPosition, relativeFrom, relativeWay) -
                                  other->mPosition;
            const float radii = mover.mBoundingRadius + other->mBoundingRadius;
            if (!(apart.LengthSquared() < radii * radii))
                continue;
            // The stretch of the mover's box centre in the other's box frame, against that box grown
            // by the mover's own box as it projects on each of the other's axes.
            const PlacedBox target = Place(other->mBounds, other->mPosition, other->mOrientation, other->mScale);
            float a[3];
            float b[3];
            float half[3];
            const Vector3 centreFrom = relativeFrom + box.mCentre;
            for (int i = 0; i < 3; ++i) {
                const Vector3& axis = target.mAxes[i];
                a[i] = (centreFrom - target.mCentre).Dot(axis);
                b[i] = (centreFrom + relativeWay - target.mCentre).Dot(axis);
                half[i] = target.mHalf[i] + Projection(box, axis);
            }
            float enter = 0.0f;
            if (!StretchMeetsHalfSizes(a, b, half, enter) || !(enter < share))
                continue;
            if (!AreApproaching(&mover, relativeFrom + relativeWay * enter, velocity, other))
                continue;
            share = enter;
            found = other;
        }
    return found;
}

bool CollisionGrid::CollectInRadius(DynamicArray<PhysicalObject*>& out, const Vector3& point, float radius) const
{
    // Back to one growth step of storage.
    out.RemoveAll();
    const int32_t centre = StripIndex(point.y);
    const int32_t rounded = RoundToInt(radius);
    if (centre == INT32_MIN >> 8 || rounded == INT32_MIN)
        return false;
    const int32_t k = (rounded >> 8) + 1;
    const int32_t count = GetStripCount();
    const int64_t first = int64_t(centre) - k < 0 ? 0 : int64_t(centre) - k;
    const int64_t last = int64_t(centre) + k >= count ? count - 1 : int64_t(centre) + k;
    const float limit = radius * radius;
    for (int64_t s = first; s <= last; ++s)
        for (PhysicalObject* object : mStrips[size_t(s)]) {
            const float dx = object->mPosition.x - point.x;
            const float dy = object->mPosition.y - point.y;
            if (object->mActive && dx * dx + dy * dy <= limit)
                out.Append(object);
        }
    return out.GetSize() > 0;
}

// ---- Overlap tests ----

bool ObjectsIntersect(const PhysicalObject* a, const PhysicalObject* b, float& depth)
{
    uint64_t boxTests = 0;
    return ObjectsIntersect(a, b, depth, boxTests);
}

bool ObjectsIntersect(const PhysicalObject* a, const PhysicalObject* b, float& depth, uint64_t& boxTests)
{
    if (a == nullptr || b == nullptr || (a->mCollisionFlags & PhysicalObject::kCollidable) == 0 ||
        (b->mCollisionFlags & PhysicalObject::kCollidable) == 0)
        return false;
    if (!SpheresOverlap(a->mPosition, a->mBoundingRadius, b->mPosition, b->mBoundingRadius))
        return false;
    ++boxTests;
    return BoxesIntersect(a->mBounds, a->mPosition, a->mOrientation, a->mScale, b->mBounds, b->mPosition,
                          b->mOrientation, b->mScale, depth);
}

bool BoxesIntersect(const BoundingBox& boxA, const Vector3& positionA, const Quat& orientationA, const Vector3& scaleA,
                    const BoundingBox& boxB, const Vector3& positionB, const Quat& orientationB, const Vector3& scaleB,
                    float& depth)
{
    const PlacedBox a = Place(boxA, positionA, orientationA, scaleA);
    const PlacedBox b = Place(boxB, positionB, orientationB, scaleB);
    const Vector3 between = b.mCentre - a.mCentre;
    float largest = -3.4e38f;
    auto separation = [&](const Vector3& axis) {
        const float s = std::fabs(between.Dot(axis)) - (Projection(a, axis) + Projection(b, axis));
        if (s > largest)
            largest = s;
        return s;
    };
    for (const Vector3& axis : a.mAxes)
        if (!(separation(axis) <= kTouchTolerance))
            return false;
    for (const Vector3& axis : b.mAxes)
        if (!(separation(axis) <= kTouchTolerance))
            return false;
    for (const Vector3& u : a.mAxes)
        for (const Vector3& v : b.mAxes) {
            Vector3 axis = u.Cross(v);
            const float squared = axis.LengthSquared();
            if (squared < kParallelAxis)
                continue;
            axis = axis / std::sqrt(squared);
            if (!(separation(axis) <= kTouchTolerance))
                return false;
        }
    depth = -largest;
    return true;
}

bool AreApproaching(const PhysicalObject* a, const PhysicalObject* b)
{
    return AreApproaching(a, a->mPosition, a->ToWorld(a->mVelocity), b);
}

bool AreApproaching(const PhysicalObject* a, const Vector3& positionA, const Vector3& velocityA,
                    const PhysicalObject* b)
{
    const Vector3 middle = (positionA + b->mPosition) * 0.5f;
    const Vector3 va = velocityA + a->ToWorld(a->mAngularVelocity).Cross(middle - positionA);
    const Vector3 vb = PointVelocity(b, middle - b->mPosition);
    return (va - vb).Dot(positionA - b->mPosition) < 0.0f;
}

bool StretchMeetsBox(const PhysicalObject& body, const Vector3& a, const Vector3& b, const Vector3& grow, float& enter)
{
    // The box about its own centre, the stretch with it.
    const Vector3 lo(body.mBoxMin.x * body.mScale.x, body.mBoxMin.y * body.mScale.y, body.mBoxMin.z * body.mScale.z);
    const Vector3 hi(body.mBoxMax.x * body.mScale.x, body.mBoxMax.y * body.mScale.y, body.mBoxMax.z * body.mScale.z);
    const Vector3 c = (lo + hi) * 0.5f;
    const float from[3] = {a.x - c.x, a.y - c.y, a.z - c.z};
    const float to[3] = {b.x - c.x, b.y - c.y, b.z - c.z};
    const float half[3] = {std::fabs(hi.x - lo.x) * 0.5f + grow.x, std::fabs(hi.y - lo.y) * 0.5f + grow.y,
                           std::fabs(hi.z - lo.z) * 0.5f + grow.z};
    return StretchMeetsHalfSizes(from, to, half, enter);
}

// ---- Response ----

float InverseMass(float mass)
{
    return mass > 0.0f && std::isfinite(mass) ? 1.0f / mass : 0.0f;
}

namespace {

constexpr float kRestitution = 0.1f;
// The share of the penetration a collision pushes the bodies apart by.
constexpr float kSeparation = 0.0625f;
// Centres closer than this push along the up axis.
constexpr float kCloseCentres = 0.01f;

Vector3 BoxCentre(const PhysicalObject* body)
{
    return body->mPosition + (body->mBoxMin + body->mBoxMax) * (0.5f * body->mScale.x);
}

// The angular term n . ((I^-1 (r x n)) x r) of the impulse denominator.
float AngularTerm(const PhysicalObject* body, const Vector3& r, const Vector3& n)
{
    return n.Dot(ApplyInverseInertia(body, r.Cross(n)).Cross(r));
}

} // namespace

bool ComputeContactImpulse(PhysicalObject* a, Vector3& velocityA, Vector3& spinA, PhysicalObject* b, Vector3& velocityB,
                           Vector3& spinB, float depth)
{
    velocityA = spinA = velocityB = spinB = Vector3();
    const Vector3 centreA = BoxCentre(a);
    const Vector3 centreB = BoxCentre(b);
    const float radii = a->mBoundingRadius + b->mBoundingRadius;
    // At rA from A's centre towards B's (the spheres' touching point); the midpoint when the radii
    // have no size. Taken from A's centre so that large coordinates keep the line exact.
    const float share = radii > 0.0f && std::isfinite(radii) ? a->mBoundingRadius / radii : 0.5f;
    const Vector3 contact = centreA + (centreB - centreA) * share;
    Vector3 normal = centreA - centreB;
    if (!(normal.LengthSquared() >= kCloseCentres * kCloseCentres))
        normal = Vector3(0.0f, 0.0f, 1.0f);
    else
        normal = normal / std::sqrt(normal.LengthSquared());
    const Vector3 ra = contact - centreA;
    const Vector3 rb = contact - centreB;
    const Vector3 relative = PointVelocity(a, ra) - PointVelocity(b, rb);
    const bool movesA = (a->mCollisionFlags & PhysicalObject::kMover) != 0;
    const bool movesB = (b->mCollisionFlags & PhysicalObject::kMover) != 0;
    if (!movesA && !movesB)
        return false;
    // A body that does not move takes no share of the impulse: its inverse mass and inverse
    // inertia are 0, so the mover bounces off it as off the ground.
    const float inverseA = movesA ? InverseMass(a->mMass) : 0.0f;
    const float inverseB = movesB ? InverseMass(b->mMass) : 0.0f;
    const float angularA = movesA ? AngularTerm(a, ra, normal) : 0.0f;
    const float angularB = movesB ? AngularTerm(b, rb, normal) : 0.0f;
    const float denominator = inverseA + inverseB + angularA + angularB;
    if (!(denominator > 0.0f) || !std::isfinite(denominator))
        return false;
    const float j = -(1.0f + kRestitution) * relative.Dot(normal) / denominator;
    if (!std::isfinite(j))
        return false;
    const Vector3 impulse = normal * j;
    const float push = std::isfinite(depth) ? depth * kSeparation * (movesA && movesB ? 0.5f : 1.0f) : 0.0f;
    if (movesA) {
        velocityA = impulse * inverseA;
        spinA = ApplyInverseInertia(a, ra.Cross(impulse));
        MoveBy(a, normal * push);
    }
    if (movesB) {
        velocityB = -impulse * inverseB;
        spinB = ApplyInverseInertia(b, rb.Cross(-impulse));
        MoveBy(b, normal * -push);
    }
    return velocityA.IsFinite() && spinA.IsFinite() && velocityB.IsFinite() && spinB.IsFinite();
}

void CollisionResponse(PhysicalObject* a, PhysicalObject* b, float depth)
{
    Vector3 velocityA;
    Vector3 spinA;
    Vector3 velocityB;
    Vector3 spinB;
    if (!ComputeContactImpulse(a, velocityA, spinA, b, velocityB, spinB, depth))
        return;
    ApplyChange(a, velocityA, spinA);
    ApplyChange(b, velocityB, spinB);
    SendContact(a, b->mId);
    SendContact(b, a->mId);
}

bool ComputeGroundImpulse(PhysicalObject* object, const Vector3& point, float depth, Vector3& velocity, Vector3& spin)
{
    velocity = spin = Vector3();
    Vector3 normal(0.0f, 0.0f, 1.0f);
    if (const TerrainEngine* terrain = object->GetBattle().Terrain())
        terrain->GetSurfaceNormal(point, normal);
    const Vector3 r = point - object->mPosition;
    if (depth > 0.0f)
        MoveBy(object, normal * depth);
    const float closing = PointVelocity(object, r).Dot(normal);
    if (!(closing < 0.0f))
        return false;
    const float inverse = InverseMass(object->mMass);
    const float denominator = inverse + AngularTerm(object, r, normal);
    if (!(denominator > 0.0f) || !std::isfinite(denominator))
        return false;
    const float j = -(1.0f + kRestitution) * closing / denominator;
    velocity = normal * (j * inverse);
    spin = ApplyInverseInertia(object, r.Cross(normal * j));
    return std::isfinite(j) && velocity.IsFinite() && spin.IsFinite();
}

void GroundContact(PhysicalObject* object)
{
    Vector3 point;
    float depth = 0.0f;
    if (!object->GroundContact(point, depth))
        return;
    Vector3 velocity;
    Vector3 spin;
    if (!ComputeGroundImpulse(object, point, depth, velocity, spin))
        return;
    ApplyChange(object, velocity, spin);
    SendContact(object, kNoObjectId);
}
