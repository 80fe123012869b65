#include "objects/PhysicalObject.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <new>
#include <ostream>

#include "common/renderer/Color.h"
#include "common/renderer/ModelKit.h"
#include "common/renderer/ModelKitManager.h"
#include "common/renderer/Renderer.h"
#include "core/Clamp.h"
#include "core/DebugLog.h"
#include "core/Matrix.h"
#include "objects/Bridge.h"
#include "objects/ObjectManager.h"
#include "objects/RecordFields.h"
#include "objects/ForceState.h"
#include "world/GameServices.h"
#include "objects/BattleRules.h"
#include "world/TerrainEngine.h"

using namespace ObjectRecord;

namespace {

// Box edges as line pairs over the eight corners (bit 0 max x, bit 1 max y, bit 2 max z).
constexpr uint16_t kBoxEdges[24] = {0, 1, 1, 3, 3, 2, 2, 0, 2, 6, 6, 4, 4, 5, 5, 7, 7, 6, 7, 3, 1, 5, 4, 0};
constexpr uint32_t kBoxColour = 0xFFFFFF00u;
// Motion below these (and PhysicalObject::kStill) counts as none.
constexpr float kStillSpin = 0.001f;
// A torque that changes the spin by less than this in a second (rad/s^2) lets it be stilled.
constexpr float kStillSpinGain = 0.001f;
constexpr float kRestSquared = 0.01f;
constexpr float kSingular = 0.0001f;

Vector3 SurfaceNormal(const BattleParts& battle, const Vector3& point)
{
    Vector3 normal(0.0f, 0.0f, 1.0f);
    if (const TerrainEngine* terrain = battle.Terrain())
        terrain->GetSurfaceNormal(point, normal);
    return normal;
}

using ObjectRecord::ReadQuat;
using ObjectRecord::ReadVector;
using ObjectRecord::WriteQuat;
using ObjectRecord::WriteVector;

// The saved body state, read whole before any of it is taken.
struct BodyRecord {
    bool mAtRest = true;
    bool mCanFall = true;
    bool mAirborne = false;
    float mMass = 0.0f;
    Vector3 mVelocity;
    Vector3 mMaxVelocity;
    Vector3 mAcceleration;
    float mMaxAcceleration = 0.0f;
    Quat mInverseOrientation;
    Vector3 mAngularVelocity;
    Vector3 mMaxAngularVelocity;
    Vector3 mAngularMomentum;
    Vector3 mTorque;
    Matrix3 mInertia;
    Matrix3 mInverseInertia;
    int32_t mDamageState = 0;
    uint32_t mHitPoints = 0;
};

// A saved body's damage: one of the three states, and no more hit points than the object has
// intact (its template's or world record's, read before the save).
bool IsSavedDamage(const BodyRecord& r, uint32_t maxHitPoints)
{
    return r.mDamageState >= PhysicalObject::kIntact && r.mDamageState <= PhysicalObject::kDestroyed &&
           r.mHitPoints <= maxHitPoints;
}

// A saved body's motion: a value that is not finite would carry the body, and every test of
// where it is, to nowhere at the next step.
bool IsSavedMotion(const BodyRecord& r, uint32_t id)
{
    const Vector3 vectors[] = {r.mVelocity,           r.mMaxVelocity,     r.mAcceleration, r.mAngularVelocity,
                               r.mMaxAngularVelocity, r.mAngularMomentum, r.mTorque};
    bool finite = std::isfinite(r.mMass) && std::isfinite(r.mMaxAcceleration) && r.mInverseOrientation.IsFinite();
    for (const Vector3& v : vectors)
        finite = finite && v.IsFinite();
    for (size_t i = 0; i < 9; ++i)
        finite = finite && std::isfinite(r.mInertia.m[i]) && std::isfinite(r.mInverseInertia.m[i]);
    if (!finite) {
        gDebugLog << "PhysicalObject " << id << ": saved motion with a value that is not finite refused\n";
        gDebugLog.Flush();
    }
    return finite;
}

// Where a body is, how it is turned and how it moves after a step: huge but finite values (a
// saved game's, or a blow's) may overflow on the way.
bool MotionIsFinite(const PhysicalObject& b)
{
    const Vector3 vectors[] = {b.mPosition,        b.mVelocity,        b.mAcceleration,
                               b.mAngularVelocity, b.mAngularMomentum, b.mTorque};
    for (const Vector3& v : vectors)
        if (!v.IsFinite())
            return false;
    return b.mOrientation.IsFinite() && b.mInverseOrientation.IsFinite() && std::isfinite(b.mHeading);
}

} // namespace

PhysicalObject::PhysicalObject()
{
    mKindBits |= kKindPhysicalObject;
}

PhysicalObject::PhysicalObject(const PhysicalObject& other)
    : VisibleObject(other), mAtRest(other.mAtRest), mCanFall(other.mCanFall), mAirborne(other.mAirborne),
      mMass(other.mMass), mVelocity(other.mVelocity), mMaxVelocity(other.mMaxVelocity),
      mAcceleration(other.mAcceleration), mMaxAcceleration(other.mMaxAcceleration),
      mInverseOrientation(other.mInverseOrientation), mAngularVelocity(other.mAngularVelocity),
      mMaxAngularVelocity(other.mMaxAngularVelocity), mAngularMomentum(other.mAngularMomentum), mTorque(other.mTorque),
      mInertia(other.mInertia), mInverseInertia(other.mInverseInertia), mWasAirborne(other.mWasAirborne),
      mBoundingRadius(other.mBoundingRadius), mHeight(other.mHeight), mCollisionFlags(other.mCollisionFlags),
      mContactPoints(other.mContactPoints), mDownAxis(other.mDownAxis), mFactorB(other.mFactorB),
      mDamageState(other.mDamageState), mArmour(other.mArmour), mMaxHitPoints(other.mMaxHitPoints),
      mHitPoints(other.mHitPoints), mPartSlots(other.mPartSlots), mPartFlags(other.mPartFlags),
      mBoxVertices(other.mBoxVertices), mBoxIndices(other.mBoxIndices)
{
}

PhysicalObject::~PhysicalObject()
{
    if (ObjectManager* manager = GetManager())
        manager->RemovePhysicalObject(this);
    // The forces keep the objects they know of by pointer.
    if (mRegistered)
        if (BattleRules* rules = BattleRulesOf(GetBattle()))
            for (int i = 0; i < BattleRules::kForceCount; ++i)
                if (ForceState* force = rules->GetForce(i))
                    if (const auto* node = force->mKnownObjects.Find(mId); node != nullptr && node->mValue == this)
                        force->RemoveKnownObject(mId);
    mModel = nullptr;
}

GameObject* PhysicalObject::Clone() const
{
    return new (std::nothrow) PhysicalObject(*this);
}

// ---- Model ----

void PhysicalObject::ReadResources(std::istream* file)
{
    VisibleObject::ReadResources(file);
    if (file == nullptr)
        return;
    // Foliage and structures turn their own parts: they get a kit of their own.
    const bool shared = !HasKind(kKindFoliage | kKindStructure);
    const String name = NameFromField(mResourceName);
    ModelKit* kit = nullptr;
    if (ModelKitManager* kits = GameModelKits())
        kit = kits->LoadKitIndex(*file, name.GetText(), !shared);
    if (kit == nullptr) {
        gDebugLog << "Could not read resources from file " << LogEscaped(name) << '\n';
        gDebugLog.Flush();
    } else {
        mOwnedModel.reset(shared ? nullptr : kit);
        mModel = kit;
    }
    file->clear();
    file->seekg(0);
    BindModel(mDetailLevel, mDamageState);
    mAirborne = StandsClearOfGround();
    if (mModel != nullptr && !HasKind(kKindBomb))
        for (int lod = 0; lod < 3; ++lod)
            for (int variant = 0; variant < 3; ++variant)
                mModel->SetPartsState(Quat(), lod, variant);
}

void PhysicalObject::BindModel(int lod, int variant)
{
    if (mModel == nullptr)
        return;
    const BoundingBox box = mModel->GetBoundingBox(lod, variant);
    // A variant the kit lacks keeps the box the object has.
    if (box.IsEmpty())
        return;
    mBoxMin = box.mMin;
    mBoxMax = box.mMax;
    mBounds = BoundingBox(mBoxMin, mBoxMax);
    const Vector3& s = mScale;
    auto larger = [](float a, float b) { return a * a > b * b ? a * a : b * b; };
    mRadius = std::sqrt(s.x * s.x * larger(mBoxMin.x, mBoxMax.x) + s.y * s.y * larger(mBoxMin.y, mBoxMax.y) +
                        s.z * s.z * larger(mBoxMin.z, mBoxMax.z));
    mBoundingRadius = mRadius;

    for (int i = 0; i < 8; ++i) {
        Vertex& corner = mBoxVertices[size_t(i)];
        corner = Vertex(Vertex::Cleared{});
        corner.SetPosition((i & 1) != 0 ? mBoxMax.x : mBoxMin.x, (i & 2) != 0 ? mBoxMax.y : mBoxMin.y,
                           (i & 4) != 0 ? mBoxMax.z : mBoxMin.z);
        corner.diffuse = kBoxColour;
        corner.specular = kBoxColour;
    }
    mBoxIndices.fill(0);
    for (size_t i = 0; i < 24; ++i)
        mBoxIndices[i] = kBoxEdges[i];

    // A solid box; a mass that is not positive and finite gives no inertia (and the identity inverse).
    const float mass = mMass > 0.0f && std::isfinite(mMass) ? mMass : 0.0f;
    const float k = mass / 12.0f;
    const Vector3 d((mBoxMax.x - mBoxMin.x) * s.x, (mBoxMax.y - mBoxMin.y) * s.y, (mBoxMax.z - mBoxMin.z) * s.z);
    mInertia = Matrix3(k * (d.y * d.y + d.z * d.z), 0.0f, 0.0f, 0.0f, k * (d.x * d.x + d.z * d.z), 0.0f, 0.0f, 0.0f,
                       k * (d.x * d.x + d.y * d.y));
    const float determinant = mInertia.Determinant();
    if (!(std::fabs(determinant) >= kSingular) || !std::isfinite(determinant)) {
        mInverseInertia = Matrix3();
    } else {
        Matrix3 adjugate;
        mInertia.Adjugate(adjugate);
        for (float& value : adjugate.m)
            value /= determinant;
        mInverseInertia = adjugate;
    }

    mInverseOrientation = mOrientation.Conjugate();
    mVelocity = mAcceleration = mAngularVelocity = mAngularMomentum = mTorque = Vector3();
    mLastPosition = mPosition;
    mHeight = (mBoxMax.z - mBoxMin.z) * s.z;
    // The contact points are taken from the new box on the next ground step.
    mDownAxis = 3;
    FollowGround();
}

Vector3 PhysicalObject::GetScaledExtent() const
{
    return Vector3((mBoxMax.x - mBoxMin.x) * mScale.x, (mBoxMax.y - mBoxMin.y) * mScale.y,
                   (mBoxMax.z - mBoxMin.z) * mScale.z);
}

// ---- Motion ----

int PhysicalObject::UpdateMotion(const Vector3&)
{
    mAcceleration = Vector3();
    mTorque = Vector3();
    return 0;
}

void PhysicalObject::Update(float dt)
{
    // On the ground a step is flown in pieces no longer than the ground's drag allows: over a
    // longer one (a frame of half a second or more) the drag carries a motion past standing still
    // and back, ever larger, and a vehicle wandered off its course.
    int pieces = 1;
    if (!mAtRest && !mAirborne && dt > kLongestGroundStep && std::isfinite(dt))
        pieces = std::min(int(std::ceil(dt / kLongestGroundStep)), kMostGroundSteps);
    for (int i = 0; i < pieces && !mAtRest; ++i)
        Step(dt / float(pieces));
    VisibleObject::Update(dt);
}

void PhysicalObject::Step(float dt)
{
    const Vector3 position = mPosition;
    const Quat orientation = mOrientation;
    const float heading = mHeading;
    mWasAirborne = mAirborne;
    if (!mAirborne && mVelocity.z < 0.0f)
        mVelocity.z = 0.0f;
    const Vector3 gravity = ToBody(Vector3(0.0f, 0.0f, kGravity));
    UpdateMotion(gravity);
    ApplyForces(gravity);
    Integrate(dt);
    FollowGround();
    if (!MotionIsFinite(*this)) {
        // Past the range of a float: the body stops where the step began rather than carry
        // itself, and every test of where it is, to nowhere.
        gDebugLog << "PhysicalObject " << mId << ": motion ran out of range; stopped\n";
        gDebugLog.Flush();
        mPosition = mLastPosition = position;
        mOrientation = orientation;
        mInverseOrientation = mOrientation.Conjugate();
        mHeading = heading;
        mVelocity = mAcceleration = mAngularVelocity = mAngularMomentum = mTorque = Vector3();
        mAtRest = true;
        UpdateContactPoints();
    }
}

void PhysicalObject::ApplyForces(const Vector3& gravity)
{
    Vector3 damping;
    if (mAirborne) {
        mAcceleration += gravity;
        mAcceleration -= mVelocity * kAirDrag;
        damping = mAngularVelocity * 0.5f;
    } else {
        mAcceleration -= Vector3(3.0f * mVelocity.x, 6.0f * mVelocity.y, 0.3f * mVelocity.z);
        damping = Vector3(1.5f * mAngularVelocity.x, 1.5f * mAngularVelocity.y, 6.0f * mAngularVelocity.z);
    }
    mTorque -= mInertia * damping;
    const float cap = mMaxAcceleration * GameAccelerationScale();
    if (mAcceleration.x > cap)
        mAcceleration.x = cap;
    if (mAcceleration.y > cap)
        mAcceleration.y = cap;
    if (mAcceleration.z > cap)
        mAcceleration.z = cap;
}

void PhysicalObject::Integrate(float dt)
{
    const float half = dt * dt * 0.5f;
    mPosition += ToWorld(mVelocity * dt + mAcceleration * half);
    mVelocity += mAcceleration * dt;
    const Vector3 worldVelocity = ToWorld(mVelocity);

    const float inverseYaw = mInverseInertia.m[8];
    const float yawRate = mAngularVelocity.z + half * inverseYaw * mTorque.z;
    const Vector3 axis(mAngularVelocity.x, mAngularVelocity.y, yawRate);
    const float angle = std::sqrt(axis.LengthSquared()) * dt;
    if (angle != 0.0f && std::isfinite(angle)) {
        mOrientation = mOrientation * Quat::FromAxisAngle(axis, angle);
        mOrientation.Normalize();
    }
    mAngularVelocity.x = 0.0f;
    mAngularVelocity.y = 0.0f;
    mAngularMomentum.z += dt * mTorque.z;
    mAngularVelocity.z = mAngularMomentum.z * inverseYaw;

    mInverseOrientation = mOrientation.Conjugate();
    mVelocity = ToBody(worldVelocity);
    mVelocity.x = ClampHighFirst(mVelocity.x, -mMaxVelocity.x, mMaxVelocity.x);
    mVelocity.y = ClampHighFirst(mVelocity.y, -mMaxVelocity.y, mMaxVelocity.y);
    mVelocity.z = ClampHighFirst(mVelocity.z, -mMaxVelocity.z, mMaxVelocity.z);
    for (float* component : {&mVelocity.x, &mVelocity.y, &mVelocity.z})
        if (std::fabs(*component) < kStill)
            *component = 0.0f;
    mAngularVelocity.z = ClampHighFirst(mAngularVelocity.z, -mMaxAngularVelocity.z, mMaxAngularVelocity.z);
    // A spin that dies away is stilled, so that the body comes to rest; one that a torque builds
    // is not. A step adds dt times the torque to the spin, below the threshold at a high frame
    // rate: stilled after every step, a vehicle would not turn for a small heading error at all
    // (at 300 frames a second up to 20 degrees), nor settle where it does at a low frame rate.
    if (std::fabs(mAngularVelocity.z) < kStillSpin && !SpinDriven()) {
        mAngularVelocity.z = 0.0f;
        mAngularMomentum.z = 0.0f;
    }
    const Vector3 forward = ToWorld(Vector3(1.0f, 0.0f, 0.0f));
    mHeading = std::atan2(forward.y, forward.x);
}

bool PhysicalObject::SpinDriven() const
{
    return !(std::fabs(mTorque.z * mInverseInertia.m[8]) < kStillSpinGain);
}

void PhysicalObject::FollowGround()
{
    float h = GetBattle().SurfaceHeight(mPosition);
    const float bottom = mContactPoints[kBottomCentre].z;
    // Ground vehicles keep to the surface, but for a drop off a high edge: a bridge's side puts
    // them back on its deck, anywhere else they fall.
    if (HasKind(kKindTracked | kKindWheeled)) {
        const float drop = mLastPosition.z - h;
        const bool offEdge = h + 25.0f < mLastPosition.z && (drop > 3.0f * std::fabs(mPosition.x - mLastPosition.x) ||
                                                             drop > 3.0f * std::fabs(mPosition.y - mLastPosition.y));
        if (KeepOnDeck(h, offEdge) || !offEdge)
            mPosition.z = h - bottom;
    }
    mAirborne = mCanFall && mPosition.z + bottom - h > kGroundThreshold;
    if (!mAirborne && mTiltToGround &&
        !(std::fabs(mVelocity.x) < kStill && std::fabs(mVelocity.y) < kStill && std::fabs(mVelocity.z) < kStill)) {
        AlignUpAxis(GroundNormal());
        mInverseOrientation = mOrientation.Conjugate();
    }
    UpdateContactPoints();
    if (!mAirborne) {
        if (mClampToGround)
            mPosition.z = h - mContactPoints[kBottomCentre].z;
        // Nor is a body at rest that a torque turns: a step's spin is small at a high frame rate.
        if (mVelocity.LengthSquared() < kRestSquared && mAcceleration.LengthSquared() < kRestSquared &&
            mAngularVelocity.LengthSquared() < kRestSquared && mAngularMomentum.LengthSquared() < kRestSquared &&
            !SpinDriven())
            mAtRest = true;
    }
    mLastPosition = mPosition;
}

bool PhysicalObject::KeepOnDeck(float& h, bool offEdge)
{
    const TerrainEngine* terrain = GetBattle().Terrain();
    const Bridge* deck = terrain != nullptr ? terrain->FindBridgeAt(mLastPosition) : nullptr;
    if (deck == nullptr || terrain->FindBridgeAt(mPosition) != nullptr)
        return false;
    // Beyond an end the land goes on, and only a high edge holds it back.
    const bool beside = deck->LiesBesideSpan(mPosition.x, mPosition.y) &&
                        deck->DeckHeightAt(mPosition.x, mPosition.y) - h > kGroundThreshold;
    if (!beside && !offEdge)
        return false;
    // Just inside the side it crossed, where the deck is sure to carry it, standing on it. It
    // keeps the motion along the side: what took it across would only press it there again, and
    // in the air it would neither drive nor stay, falling off on one machine and not another.
    const Vector3 beyond = mPosition;
    deck->ClosestEdgePoint(Vector2(beyond.x, beyond.y), mPosition, kDeckEdgeInset);
    Vector3 out(beyond.x - mPosition.x, beyond.y - mPosition.y, 0.0f);
    const float length = std::sqrt(out.LengthSquared());
    if (length > 0.0f) {
        out = out * (1.0f / length);
        Vector3 velocity = ToWorld(mVelocity);
        const float across = velocity.Dot(out);
        if (across > 0.0f) {
            velocity -= out * across;
            mVelocity = ToBody(velocity);
        }
    }
    h = GetBattle().SurfaceHeight(mPosition);
    return true;
}

bool PhysicalObject::StandsClearOfGround() const
{
    return mCanFall &&
           mPosition.z + mContactPoints[kBottomCentre].z - GetBattle().SurfaceHeight(mPosition) > kGroundThreshold;
}

void PhysicalObject::UpdateContactPoints()
{
    const Vector3 down = ToBody(Vector3(0.0f, 0.0f, -1.0f));
    const float ax = std::fabs(down.x);
    const float ay = std::fabs(down.y);
    const float az = std::fabs(down.z);
    int32_t axis = 0;
    if (ax >= ay && ax >= az)
        axis = down.x < 0.0f ? -1 : 1;
    else if (ay >= az)
        axis = down.y < 0.0f ? -2 : 2;
    else
        axis = down.z < 0.0f ? -3 : 3;
    if (axis == mDownAxis)
        return;
    mDownAxis = axis;
    const float lo[3] = {mBoxMin.x, mBoxMin.y, mBoxMin.z};
    const float hi[3] = {mBoxMax.x, mBoxMax.y, mBoxMax.z};
    const int face = (axis < 0 ? -axis : axis) - 1;
    const int u = (face + 1) % 3;
    const int v = (face + 2) % 3;
    const float level = axis < 0 ? lo[face] : hi[face];
    for (int i = 0; i < 5; ++i) {
        float p[3];
        p[face] = level;
        if (i < 4) {
            p[u] = (i & 1) != 0 ? hi[u] : lo[u];
            p[v] = (i & 2) != 0 ? hi[v] : lo[v];
        } else {
            p[u] = (lo[u] + hi[u]) * 0.5f;
            p[v] = (lo[v] + hi[v]) * 0.5f;
        }
        mContactPoints[size_t(i)] = Vector3(p[0] * mScale.x, p[1] * mScale.y, p[2] * mScale.z);
    }
}

Vector3 PhysicalObject::GroundNormal() const
{
    if (mAirborne || !mTiltToGround)
        return Vector3(0.0f, 0.0f, 1.0f);
    const BattleParts& battle = GetBattle();
    Vector3 sum;
    for (int i = 0; i < 4; ++i)
        sum += SurfaceNormal(battle, mPosition + ToWorld(mContactPoints[size_t(i)]));
    return sum * 0.25f;
}

bool PhysicalObject::GroundContact(Vector3& point, float& depth) const
{
    depth = 0.0f;
    point = mPosition + ToWorld(mContactPoints[kBottomCentre]);
    const float h = GetBattle().SurfaceHeight(point);
    const float above = point.z - h;
    if (std::fabs(above) < kGroundThreshold)
        return true;
    if (above <= -kGroundThreshold) {
        depth = h - point.z;
        return true;
    }
    return false;
}

// ---- Drawing ----

void PhysicalObject::DrawModelPart(int)
{
    if (mModel != nullptr && mVisible && IsInVisibleCell())
        mModel->SetPartsState(Quat(), mDetailLevel, mDamageState);
}

void PhysicalObject::Draw(int pass)
{
    if (!mVisible || !mActive)
        return;
    // The opaque pass, first of a frame's passes, picks the level of detail by the distance from
    // the viewpoint; the translucent pass draws the same level.
    if ((pass & 2) != 0)
        UpdateDetailLevel();
    const int variant = HasKind(kKindRotaryWing) && mDamageState == kDestroyed ? kDamaged : mDamageState;
    // Outside the opaque pass only the model draws, and most models have nothing translucent: the
    // object is then not placed at all. Placing it would only set the world matrix, which whatever
    // is drawn next sets again for itself, and the renderer's mMaterialSetsTexture to the
    // drawables' mTextured, which is 1 in every drawable, as the renderer starts with it.
    if ((pass & 2) == 0 && (mModel == nullptr || !mModel->DrawsInPass(mDetailLevel, variant, uint32_t(pass))))
        return;
    if (!IsInVisibleCell())
        return;
    if ((pass & 2) != 0)
        VisibleObject::Draw(pass);
    const float h = GetBattle().SurfaceHeight(mPosition);
    const float bottom = mContactPoints[kBottomCentre].z;
    const bool high = mPosition.z + bottom > h + kGroundThreshold;
    Quat orientation = mOrientation;
    if (mTiltToGround && !(mAirborne && high))
        orientation = Quat::FromTwoVectors(ToWorld(Vector3(0.0f, 0.0f, 1.0f)), GroundNormal()) * orientation;
    Vector3 position = mPosition;
    if (mClampToGround && !(mAirborne && high))
        position.z = h - bottom;
    if (mModel != nullptr)
        mModel->Draw(position, orientation, mScale, mDetailLevel, variant, uint32_t(pass));
    if ((pass & 2) == 0 || !(mShowBounds || (GameFlags() & kGameFlagDebug16) != 0))
        return;
    Matrix world(orientation);
    for (int row = 0; row < 3; ++row) {
        const float factor = row == 0 ? mScale.x : row == 1 ? mScale.y : mScale.z;
        for (int column = 0; column < 3; ++column)
            world.m[row * 3 + column] *= factor;
    }
    world.m[9] = position.x;
    world.m[10] = position.y;
    world.m[11] = position.z;
    gRenderer.SetWorldMatrix(world);
    gRenderer.SetMaterial(gRenderer.GetColorMaterial(Color(255, 255, 0, 255)));
    const HRESULT result = gRenderer.DrawIndexedPrimitive(D3DPT_LINELIST, D3DVT_LVERTEX, mBoxVertices.data(), 8,
                                                          mBoxIndices.data(), 24, 0);
    if (result != 0) {
        gDebugLog << "bad draw value: " << int32_t(result) << '\n';
        gDebugLog.Flush();
    }
}

// ---- Registration ----

void PhysicalObject::Register()
{
    if (mRegistered)
        return;
    VisibleObject::Register();
    ObjectManager* manager = GetManager();
    if (!mRegistered || manager == nullptr)
        return;
    manager->AddPhysicalObject(this);
    // The camera is no body: nothing may bounce off it.
    if ((mCollisionFlags & kObstacle) != 0 && !HasKind(kKindObserver))
        manager->AddObstacle(this);
    if ((mCollisionFlags & kMover) != 0)
        manager->AddMover(this);
    // The sides that must see structures and bridges from the start know them.
    if (!HasKind(kKindStructure | kKindBridge))
        return;
    BattleRules* rules = BattleRulesOf(GetBattle());
    if (rules == nullptr)
        return;
    const int32_t side = GetSide();
    for (int i = 0; i < BattleRules::kForceCount; ++i) {
        ForceState* force = rules->GetForce(i);
        if (force == nullptr)
            break;
        if (rules->GetForceTeam(i) == side && !HasKind(kKindBridge))
            continue;
        if (TracksObjectsHere(i))
            AddToForceList(force->mKnownObjects, mId, this);
    }
}

bool PhysicalObject::TracksObjectsHere(int32_t force) const
{
    const BattleRules* rules = BattleRulesOf(GetBattle());
    return rules != nullptr && rules->GetForce(force) != nullptr &&
           (rules->RunsRulesHere() || force == rules->mLocalForce);
}

void PhysicalObject::AddToForceList(RBTree<ObjectId, GameObject*>& map, ObjectId id, GameObject* object)
{
    map.InsertUnique(id, object);
}

// ---- Records ----

bool PhysicalObject::LoadFromKAZ(std::istream& in)
{
    if (!VisibleObject::LoadFromKAZ(in))
        return false;
    float mass = 0.0f;
    uint32_t flags = 0;
    std::array<uint32_t, kZoneCount> armour{};
    uint32_t hitPoints = 0;
    float factorB = 0.0f;
    int32_t damageState = 0;
    if (!ReadFloat(in, mass) || !ReadU32(in, flags))
        return false;
    for (uint32_t& value : armour)
        if (!ReadU32(in, value))
            return false;
    if (!ReadU32(in, hitPoints) || !ReadFloat(in, factorB) || !ReadI32(in, damageState))
        return false;
    // Only the three damage states draw, save and load again; a mass that is not finite would
    // poison the physics at the first step.
    if (damageState < kIntact || damageState > kDestroyed || !std::isfinite(mass * kWorldScale) ||
        !std::isfinite(factorB)) {
        gDebugLog << "PhysicalObject " << mId << ": world record with damage state " << damageState << ", mass " << mass
                  << " or factor " << factorB << " refused\n";
        gDebugLog.Flush();
        return false;
    }
    mMass = mass * kWorldScale;
    mCollisionFlags = flags;
    mArmour = armour;
    mMaxHitPoints = hitPoints;
    mHitPoints = hitPoints;
    mFactorB = factorB;
    mDamageState = damageState;
    mBoundingRadius = 2.0f;
    return true;
}

namespace {

// The fields after the VisibleObject part, in record order.
template <class Record, class Fields>
void VisitBodyFields(Record& r, Fields& f)
{
    f(r.mAtRest);
    f(r.mCanFall);
    f(r.mAirborne);
    f(r.mMass);
    f(r.mVelocity);
    f(r.mMaxVelocity);
    f(r.mAcceleration);
    f(r.mMaxAcceleration);
    f(r.mInverseOrientation);
    f(r.mAngularVelocity);
    f(r.mMaxAngularVelocity);
    f(r.mAngularMomentum);
    f(r.mTorque);
    f(r.mInertia);
    f(r.mInverseInertia);
    f(r.mDamageState);
    f(r.mHitPoints);
}

void ApplyBodyRecord(const BodyRecord& r, PhysicalObject& body)
{
    body.mAtRest = r.mAtRest;
    body.mCanFall = r.mCanFall;
    body.mAirborne = r.mAirborne;
    body.mMass = r.mMass;
    body.mVelocity = r.mVelocity;
    body.mMaxVelocity = r.mMaxVelocity;
    body.mAcceleration = r.mAcceleration;
    body.mMaxAcceleration = r.mMaxAcceleration;
    body.mInverseOrientation = r.mInverseOrientation;
    body.mAngularVelocity = r.mAngularVelocity;
    body.mMaxAngularVelocity = r.mMaxAngularVelocity;
    body.mAngularMomentum = r.mAngularMomentum;
    body.mTorque = r.mTorque;
    body.mInertia = r.mInertia;
    body.mInverseInertia = r.mInverseInertia;
    body.mDamageState = r.mDamageState;
    body.mHitPoints = r.mHitPoints;
}

} // namespace

bool PhysicalObject::ReadBinary(std::istream& in)
{
    if (!VisibleObject::ReadBinary(in))
        return false;
    BodyRecord r;
    BinaryReader reader(in);
    VisitBodyFields(r, reader);
    if (!reader.Done() || !IsSavedDamage(r, mMaxHitPoints) || !IsSavedMotion(r, mId))
        return false;
    ApplyBodyRecord(r, *this);
    return bool(in);
}

bool PhysicalObject::WriteBinary(std::ostream& out) const
{
    if (!VisibleObject::WriteBinary(out))
        return false;
    BinaryWriter writer(out);
    VisitBodyFields(*this, writer);
    return writer.Done();
}

bool PhysicalObject::ReadText(std::istream& in)
{
    if (!VisibleObject::ReadText(in))
        return false;
    BodyRecord r;
    TextReader reader(in);
    VisitBodyFields(r, reader);
    if (!reader.Done() || !IsSavedDamage(r, mMaxHitPoints) || !IsSavedMotion(r, mId))
        return false;
    ApplyBodyRecord(r, *this);
    return true;
}

bool PhysicalObject::WriteText(std::ostream& out) const
{
    if (!VisibleObject::WriteText(out))
        return false;
    TextWriter writer(out, TextWriter::kAfterEachLine);
    VisitBodyFields(*this, writer);
    return writer.Done();
}
