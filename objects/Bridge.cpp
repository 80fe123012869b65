/*
 * Holds a bridge's deck as a box in the bridge's own turned frame, joins it to the land at both
 * ends, lets a laid span grow and saves the result. PlaceOnTerrain is the centre of it: it
 * measures the box, finds the two ends and hands the bridge to the terrain, and the point and edge
 * tests work from the box, sine and cosine it leaves. It runs when the terrain prepares its
 * pathfinding, on a place message and when a pick-up is undone. SetSpan sets the length to reach,
 * Animate steps the drawn length towards it and Draw turns that length into leaves; a target of
 * zero means that the bridge is being taken up. The keyed region polygons are held by raw pointer
 * and owned by the bridge, so each path that drops one has to delete it.
 */
#include "objects/Bridge.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <memory>
#include <ostream>

#include "common/renderer/ModelKit.h"
#include "core/BinaryStream.h"
#include "core/DebugLog.h"
#include "core/DynamicArray.h"
#include "core/Geometry.h"
#include "objects/MessageHub.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "objects/PlatoonBase.h"
#include "objects/RecordFields.h"
#include "world/GameServices.h"
#include "world/TerrainEngine.h"

namespace {

using namespace ObjectRecord;

// Wider than any road the bridge carries: the ends lie this far beyond the span box.
constexpr float kEndMargin = 15.0f;
// Added to the model on both sides across a map bridge: a model from -20 to 20 in x gives a box
// from -30 to 30.
constexpr float kModelMargin = 10.0f;
// The leaves are drawn this far short of the span's end, where the end part sits.
constexpr float kLeafStop = 270.0f;
// Below this the deck is upright and its height is the bridge's own.
constexpr float kUprightTolerance = 1.0e-6f;
// Each region entry takes at least its key and a point count.
constexpr long long kRegionEntryBytes = 8;
// The least a region can take in the text form. It bounds the count before the loop starts: with
// 40 characters left, a count above 10 is refused.
constexpr long long kRegionEntryChars = 4;
// The upper limit that still holds when the stream cannot tell how much is left.
constexpr int32_t kMaxRegions = 65536;

// The index is written only on success, so a caller's -1 stays as the mark for no land.
bool FindLand(const BattleParts& battle, const Vector2& point, int32_t& index)
{
    TerrainEngine* terrain = battle.Terrain();
    int found = -1;
    if (terrain == nullptr || !terrain->FindPolygon(point, found))
        return false;
    index = found;
    return true;
}

// From the middle along the direction until land, then a step beyond.
Vector2 FindEnd(const BattleParts& battle, const Vector2& start, const Vector2& direction)
{
    // Each step is as long as the direction given. A start already on land takes no steps, and a
    // search that runs out of steps still returns a point, so the caller has to test for itself
    // whether the end lies on land.
    Vector2 p = start;
    int32_t ignored = -1;
    for (int i = 0; i < Bridge::kSearchSteps && !FindLand(battle, p, ignored); ++i)
        p = p + direction;
    return p + direction * Bridge::kEndBeyond;
}

// The next character that is not blank; EOF when none.
int NextMark(std::istream& in)
{
    in >> std::ws;
    // At the end of the stream this gives EOF, which equals none of the marks that the text reader
    // compares it with, so a cut-off record fails there.
    return in.get();
}

// Every active bridge of the battle placed on its terrain, when the terrain prepares its
// pathfinding: installed with the program.
void PlaceEveryBridge(const BattleParts& battle)
{
    if (ObjectManager* objects = battle.Objects())
        objects->GetObjectRegistry().ForEach([](GameObject* object) {
            // The kind bit is what makes the cast below valid: the registry holds objects of other
            // classes too.
            if (object != nullptr && object->IsActive() && object->HasKind(kKindBridge))
                static_cast<Bridge*>(object)->PlaceOnTerrain();
        });
}
// The comma expression calls SetBridgePlacer while the program's static objects are set up; the
// true is there only to give the constant a value.
[[maybe_unused]] const bool kBridgePlacerInstalled = (SetBridgePlacer(&PlaceEveryBridge), true);

} // namespace

// The kind bit is what the placer looks for before it casts an object to Bridge.
Bridge::Bridge()
{
    mKindBits |= kKindBridge;
    mCollisionFlags = 0;
    mInitialized = true;
    // The sine and cosine are those of the negated heading, because they turn world offsets back
    // into the bridge's frame. PlaceOnTerrain replaces them with values taken from the
    // orientation.
    mSine = std::sin(-mHeading);
    mCosine = std::cos(-mHeading);
}

// The region map is not copied: both bridges would hold the same polygon pointers and each would
// delete them. The copy starts without stored paths.
Bridge::Bridge(const Bridge& other)
    : PhysicalObject(other), mRadiusSquared(other.mRadiusSquared), mPolygonA(other.mPolygonA),
      mPolygonB(other.mPolygonB), mCrossingPlatoon(other.mCrossingPlatoon), mKnownToForce(other.mKnownToForce),
      mSegmented(other.mSegmented), mSine(other.mSine), mCosine(other.mCosine), mStepTimer(other.mStepTimer),
      mSpanLength(other.mSpanLength), mTargetLength(other.mTargetLength)
{
    mCollisionFlags = 0;
}

// The terrain is given this object's pointer when the bridge is placed, so it has to let go of it
// before the memory is freed.
Bridge::~Bridge()
{
    ClearRegions();
    if (TerrainEngine* terrain = GetBattle().Terrain())
        terrain->RemoveBridge(this);
}

void Bridge::ClearRegions()
{
    // The map holds plain pointers, so clearing it alone would leak the polygons.
    for (auto& entry : mRegions)
        delete entry.GetValue();
    mRegions.Clear();
}

// Takes ownership whatever the outcome: a polygon under a key already in use is deleted here and
// the stored one stays. After false the caller must not use the pointer again.
bool Bridge::InsertRegion(int32_t key, Polygon* polygon)
{
    if (!mRegions.InsertUnique(key, polygon)) {
        delete polygon;
        return false;
    }
    return true;
}

void Bridge::StorePath(int32_t key, const Polygon& path)
{
    // The copy is made before the old polygon is deleted, so a path that refers to the polygon
    // stored under this very key can be passed in.
    auto copy = std::make_unique<Polygon>(path);
    if (RegionMap::Node* node = mRegions.Find(key)) {
        delete node->GetValue();
        node->GetValue() = copy.release();
        return;
    }
    mRegions.Insert(key, copy.release());
}

// The polygon still belongs to the bridge. The pointer is dead once the key is stored again or
// erased, or the regions are cleared.
const Polygon* Bridge::FindStoredPath(int32_t key) const
{
    const RegionMap::Node* node = mRegions.Find(key);
    return node != nullptr ? node->GetValue() : nullptr;
}

bool Bridge::ErasePath(int32_t key)
{
    RegionMap::Node* node = mRegions.Find(key);
    if (node == nullptr)
        return false;
    // The polygon goes first, since the node holds the only pointer to it.
    delete node->GetValue();
    mRegions.EraseNode(node);
    return true;
}

void Bridge::TakeRegions(RegionMap& from)
{
    // The bridge's old polygons are deleted, then the pointers change owner. The source is emptied
    // without deleting anything, as its polygons now live here; it must be a map other than the
    // bridge's own.
    ClearRegions();
    for (auto& entry : from)
        mRegions.Insert(entry.GetKey(), entry.GetValue());
    from.Clear();
}

void Bridge::ReadResources(std::istream* file)
{
    PhysicalObject::ReadResources(file);
    // Neither an obstacle nor a mover of the collision tests.
    mCollisionFlags = 0;
}

bool Bridge::IsLaidByVehicle() const
{
    // Goes by the exact game name, not by mSegmented. Animate asks this, while Draw and
    // PlaceOnTerrain go by the flag.
    return mGameName == "MTU72Bridge" || mGameName == "WolverineBridge";
}

bool Bridge::CoversPoint(float x, float y) const
{
    const float cx = x - mCentre.x;
    const float cy = y - mCentre.y;
    // A cheap circle test first, around the middle between the two ends, spares most far points
    // the turn. The height of the point plays no part, so callers have to sort out what flies.
    if (cx * cx + cy * cy > mRadiusSquared)
        return false;
    const float dx = x - mPosition.x;
    const float dy = y - mPosition.y;
    // Turns the offset from the bridge into its own frame. With a heading of 90 degrees the sine
    // is -1 and the cosine 0, so a point 5 along world y gives u = 5 and v = 0. The box edges
    // count as covered.
    const float u = dx * mCosine - dy * mSine;
    const float v = dy * mCosine + dx * mSine;
    return u >= mBoxMin.x && u <= mBoxMax.x && v >= mBoxMin.y && v <= mBoxMax.y;
}

void Bridge::PlaceOnTerrain()
{
    // Every update keeps the bridge off the map's low edges: the deck is measured from where it
    // will stand.
    KeepOffLowEdges();
    Vector3 boxMin;
    Vector3 boxMax;
    if (!mSegmented) {
        // A map bridge runs along its own y axis. Its length is not known beforehand, so the
        // search goes out both ways from the middle until it meets land.
        const Vector3 d = mOrientation.Rotate(Vector3(0.0f, 1.0f, 0.0f));
        const Vector2 along(d.x, d.y);
        const Vector2 start(mPosition.x, mPosition.y);
        const Vector2 first = FindEnd(GetBattle(), start, along * -1.0f);
        const Vector2 second = FindEnd(GetBattle(), start, along);
        // The ends found are world points; the conjugate undoes the orientation and brings them
        // into the frame that the box is kept in.
        const Quat inverse = mOrientation.Conjugate();
        boxMin = inverse.Rotate(Vector3(first.x - mPosition.x, first.y - mPosition.y, 0.0f));
        boxMax = inverse.Rotate(Vector3(second.x - mPosition.x, second.y - mPosition.y, 0.0f));
    } else {
        // A laid bridge runs along x instead, from its own position out to the target length, with
        // no search for land.
        boxMax = Vector3(mTargetLength, 0.0f, 0.0f);
    }

    Vector3 modelMin;
    Vector3 modelMax;
    if (mModel != nullptr) {
        const BoundingBox box = mModel->GetBoundingBox(0, 0);
        if (!box.IsEmpty()) {
            box.GetCorners(modelMin, modelMax);
            // The model's corners are scaled here, so everything measured below is in world
            // lengths.
            modelMin = Vector3(modelMin.x * mScale.x, modelMin.y * mScale.y, modelMin.z * mScale.z);
            modelMax = Vector3(modelMax.x * mScale.x, modelMax.y * mScale.y, modelMax.z * mScale.z);
        }
    }
    if (!mSegmented) {
        // Across the bridge the model alone decides the width. Along it the search result stands
        // and is only widened if the model reaches further.
        boxMin.x = modelMin.x - kModelMargin;
        boxMax.x = modelMax.x + kModelMargin;
        if (modelMin.y < boxMin.y)
            boxMin.y = modelMin.y;
        if (modelMax.y > boxMax.y)
            boxMax.y = modelMax.y;
    } else {
        boxMin.y = modelMin.y - kEndMargin;
        boxMax.y = modelMax.y + kEndMargin;
        // Where the model sticks out at one end, the box grows by as much at the other, so its
        // middle stays put: a span of 0 to 100 with a model from -10 to 30 becomes -10 to 110.
        if (modelMin.x < boxMin.x) {
            boxMax.x += boxMin.x - modelMin.x;
            boxMin.x = modelMin.x;
        }
        if (boxMax.x < modelMax.x) {
            boxMin.x -= modelMax.x - boxMax.x;
            boxMax.x = modelMax.x;
        }
        boxMin.z = modelMin.z;
        boxMax.z = modelMax.z;
    }
    mBoxMin = boxMin;
    mBoxMax = boxMax;

    // The ends lie beyond the box on the axis of the span: with a margin of 15, a map bridge's box
    // from -40 to 40 in y has its ends at -55 and 55.
    const Vector3 localA =
        mSegmented ? Vector3(boxMin.x - kEndMargin, 0.0f, 0.0f) : Vector3(0.0f, boxMin.y - kEndMargin, 0.0f);
    const Vector3 localB =
        mSegmented ? Vector3(boxMax.x + kEndMargin, 0.0f, 0.0f) : Vector3(0.0f, boxMax.y + kEndMargin, 0.0f);
    const Vector3 a = mOrientation.Rotate(localA) + mPosition;
    const Vector3 b = mOrientation.Rotate(localB) + mPosition;
    mEndA = Vector2(a.x, a.y);
    mEndB = Vector2(b.x, b.y);

    mPolygonA = -1;
    mPolygonB = -1;
    // Both ends are looked up before the test, so both polygon numbers are set even when the other
    // end has no land. The terrain gets the bridge only if both succeed.
    const bool foundA = FindLand(GetBattle(), mEndA, mPolygonA);
    const bool foundB = FindLand(GetBattle(), mEndB, mPolygonB);
    if (foundA && foundB)
        if (TerrainEngine* terrain = GetBattle().Terrain())
            terrain->AddBridge(this);

    // The owner comes from the world file or a network create: only forces 1-4 have a flag.
    if (mOwner == 0)
        mKnownToForce.fill(1);
    else if (mOwner >= 1 && mOwner <= 4)
        mKnownToForce[size_t(mOwner - 1)] = 1;

    // The deck turns with the orientation, the frame the box is measured in: a record's heading
    // field that disagrees would test points against a turned box, and the next step of the
    // physics takes the heading from the orientation anyway.
    const Vector3 forward = mOrientation.Rotate(Vector3::UnitX);
    const float yaw = std::atan2(forward.y, forward.x);
    mSine = std::sin(-yaw);
    mCosine = std::cos(-yaw);
    // A quarter of the squared length is the square of half of it: ends 110 apart give 12100 *
    // 0.25 = 3025, which is 55 squared. CoversPoint compares squares and needs no root.
    mRadiusSquared = (mEndA - mEndB).LengthSquared() * 0.25f;
    mCentre = (mEndA + mEndB) * 0.5f;
    // Tells SetSpan that the bridge has stood before and may be put back after a pick-up.
    mPlaced = true;

    if (!mSegmented)
        return;
    const float sx = mScale.x != 0.0f ? mScale.x : 1.0f;
    // The box is already scaled, so it is divided by the x scale for the bounds. A scale of 0 is
    // replaced by 1 to keep the division finite.
    mBounds = BoundingBox(boxMin * (1.0f / sx), boxMax * (1.0f / sx));
    // Gives the larger of the two squares, so the sign does not matter: -3 and 4 give 16. Summed
    // over three axes, the root is the distance to the farthest corner of the box.
    auto larger = [](float p, float q) { return p * p > q * q ? p * p : q * q; };
    mRadius = std::sqrt(larger(boxMin.x, boxMax.x) + larger(boxMin.y, boxMax.y) + larger(boxMin.z, boxMax.z));
    mBoundingRadius = mRadius;
    for (int i = 0; i < 8; ++i) {
        Vertex& corner = mBoxVertices[size_t(i)];
        // The three low bits of the index choose the side on x, y and z: corner 5, binary 101,
        // takes the largest x, the smallest y and the largest z.
        corner.SetPosition((i & 1) != 0 ? boxMax.x : boxMin.x, (i & 2) != 0 ? boxMax.y : boxMin.y,
                           (i & 4) != 0 ? boxMax.z : boxMin.z);
    }
}

// Finds the nearest point on the outline of the box, drawn in by the inset, even when the given
// point lies inside. The work is done in the bridge's frame; the result is a world point at deck
// height.
void Bridge::ClosestEdgePoint(const Vector2& point, Vector3& out, float inset) const
{
    const float dx = point.x - mPosition.x;
    const float dy = point.y - mPosition.y;
    const Vector2 local(dx * mCosine - dy * mSine, dy * mCosine + dx * mSine);
    // A box narrower than twice the inset keeps its middle.
    const float insetX = std::min(std::max(inset, 0.0f), (mBoxMax.x - mBoxMin.x) * 0.5f);
    const float insetY = std::min(std::max(inset, 0.0f), (mBoxMax.y - mBoxMin.y) * 0.5f);
    const Vector2 low(mBoxMin.x + insetX, mBoxMin.y + insetY);
    const Vector2 high(mBoxMax.x - insetX, mBoxMax.y - insetY);
    // The corners go round the box in order, so each one and the next form an edge and the fourth
    // joins back to the first.
    const Vector2 corners[4] = {{low.x, low.y}, {high.x, low.y}, {high.x, high.y}, {low.x, high.y}};
    Vector2 best = corners[0];
    float bestDistance = -1.0f;
    for (int i = 0; i < 4; ++i) {
        const Vector2 a = corners[i];
        const Vector2 b = corners[(i + 1) % 4];
        Vector2 along = b - a;
        const float length = along.Length();
        Vector2 from = a;
        Vector2 to = b;
        // The edge is shortened by one unit at each end, so the answer keeps off the corners: an
        // edge of length 10 is searched from 1 to 9. An edge of 2 or less would turn inside out
        // and is taken whole.
        if (length > 2.0f) {
            along = along * (1.0f / length);
            from = a + along;
            to = b - along;
        }
        Vector2 foot;
        float t = 0.0f;
        const Vector2 nearest = ProjectPointOnSegment(local, from, to, foot, t, 0.0f, 1.0f);
        const float distance = (nearest - local).LengthSquared();
        // The negative start value lets the first edge win whatever its distance. On a tie the
        // earlier edge is kept.
        if (bestDistance < 0.0f || distance < bestDistance) {
            bestDistance = distance;
            best = nearest;
        }
    }
    // Back into the world: the inverse turn of the one above.
    const float x = mPosition.x + best.x * mCosine + best.y * mSine;
    const float y = mPosition.y + best.y * mCosine - best.x * mSine;
    out = Vector3(x, y, DeckHeightAt(x, y));
}

bool Bridge::LiesBesideSpan(float x, float y) const
{
    const float dx = x - mPosition.x;
    const float dy = y - mPosition.y;
    const float u = dx * mCosine - dy * mSine;
    const float v = dy * mCosine + dx * mSine;
    // A map bridge spans the box's y, a laid one its x.
    const bool alongX = mSegmented;
    const float along = alongX ? u : v;
    const float across = alongX ? v : u;
    const float alongMin = alongX ? mBoxMin.x : mBoxMin.y;
    const float alongMax = alongX ? mBoxMax.x : mBoxMax.y;
    const float acrossMin = alongX ? mBoxMin.y : mBoxMin.x;
    const float acrossMax = alongX ? mBoxMax.y : mBoxMax.x;
    // True only for a point level with the span but off its sides. A point on the deck fails the
    // test across, and one past either end fails the test along.
    return along >= alongMin && along <= alongMax && (across < acrossMin || across > acrossMax);
}

// Solves the deck's plane, which passes through the bridge's position, for the height at the
// point. With an up vector of (0.6, 0, 0.8), a point 4 further in x gives -4 * 0.6 / 0.8 = -3,
// three units below the position.
float Bridge::DeckHeightAt(float x, float y) const
{
    const Vector3 up = mOrientation.Rotate(Vector3(0.0f, 0.0f, 1.0f));
    // An upright deck (or none) has no slope to follow.
    return std::fabs(up.z) < kUprightTolerance
               ? mPosition.z
               : ((mPosition.x - x) * up.x + (mPosition.y - y) * up.y) / up.z + mPosition.z;
}

// The same plane that DeckHeightAt solves, for a caller that needs the slope itself.
void Bridge::GetDeck(Vector3& origin, Vector3& normal) const
{
    origin = mPosition;
    normal = mOrientation.Rotate(Vector3(0.0f, 0.0f, 1.0f));
}

void Bridge::DestroyTraffic()
{
    ObjectManager* objects = GetBattle().Objects();
    if (objects == nullptr)
        return;
    const MessageArg none;
    auto destroy = [&](GameObject* vehicle) {
        SendObjectMessage(vehicle, ObjectSymbol::kDamage, MessageArg(kTrafficDamage), none);
        SendObjectMessage(vehicle, ObjectSymbol::kCollision, MessageArg(uint32_t(mId)), none);
    };
    DynamicArray<PhysicalObject*> near;
    // The search takes in everything within the bounding radius, which is wider than the deck;
    // CoversPoint below narrows it down to what is on it.
    objects->TestCollision(near, mPosition, mBoundingRadius);
    for (int i = 0; i < near.GetSize(); ++i) {
        PhysicalObject* body = near.At(i);
        // What flies over it does not fall with it: aircraft, helicopters, and bombs and missiles
        // in flight (a strike's bombs over a bridge its first ones brought down were shot down by it).
        if (body == this || body->HasKind(kKindRotaryWing | kKindFixedWing | kKindBomb))
            continue;
        if (CoversPoint(body->mPosition.x, body->mPosition.y))
            destroy(body);
    }
    const PlatoonBase* platoon = objects->FindPlatoon(mCrossingPlatoon);
    if (platoon == nullptr)
        return;
    // Works in slot order: after the first vehicle found on the deck, later ones off the deck are
    // destroyed as well, and those in earlier slots are spared. With slot 1 on the deck, slot 0
    // lives and slots 2 and 3 are hit. Vehicles on the deck were dealt with by the loop above.
    bool seen = false;
    for (int slot = 0; slot < PlatoonBase::kMaxVehicles; ++slot) {
        GameObject* vehicle = platoon->GetVehicle(slot);
        if (vehicle == nullptr)
            continue;
        const bool onDeck = CoversPoint(vehicle->mPosition.x, vehicle->mPosition.y);
        if (onDeck)
            seen = true;
        else if (seen)
            destroy(vehicle);
    }
}

void Bridge::Lift()
{
    mTargetLength = 0.0f;
    mSpanLength = 0.0f;
    mStepTimer = 0.0f;
    // Stops Animate from growing the span again, and lets SetSpan recognise a pick-up that is
    // being undone.
    mLifting = true;
    // A bridge being taken up carries nothing: the ground and the routes over the gap go with it.
    if (TerrainEngine* terrain = GetBattle().Terrain())
        terrain->RemoveBridge(this);
}

// Without an argument the target length is kept and the span only starts to grow again from zero.
// A length of the wrong type, or one that is negative or not finite, returns before anything is
// changed.
void Bridge::SetSpan(const MessageArg& length)
{
    if (!length.IsNone()) {
        float value = 0.0f;
        int32_t whole = 0;
        uint32_t natural = 0;
        // Empty on purpose: ReadFloat has already put the number into value. The other branches
        // turn whole numbers into a float.
        if (length.ReadFloat(value)) {
        } else if (length.ReadInt(whole)) {
            value = float(whole);
        } else if (length.ReadUnsigned(natural)) {
            value = float(natural);
        } else {
            IgnoreMessage(BridgeSymbol::kSetSpan, MessageArg::kFloat, length);
            return;
        }
        // A length that never counts as reached would grow the span for ever.
        if (!std::isfinite(value) || value < 0.0f) {
            gDebugLog << "Bridge " << mId << ": span length " << value << " ignored" << '\n';
            gDebugLog.Flush();
            return;
        }
        mTargetLength = value;
    }
    mStepTimer = 0.0f;
    mSpanLength = 0.0f;
    const bool wasLifting = mLifting;
    // A target of exactly zero is how a pick-up is told from a laying. The old flag is saved
    // first, because the test below needs both.
    mLifting = mTargetLength == 0.0f;
    // A pick-up undone: the bridge, placed before, stands again and carries traffic.
    if (wasLifting && !mLifting && mPlaced)
        PlaceOnTerrain();
}

int Bridge::SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b)
{
    // PhysicalObject deals with the damage first, so the state tested below already tells whether
    // this hit destroyed the bridge.
    const int result = PhysicalObject::SetProperty(symbol, a, b);
    switch (symbol) {
    case ObjectSymbol::kDamage:
        if (mDamageState == kDestroyed)
            DestroyTraffic();
        break;
    case BridgeSymbol::kPlace: PlaceOnTerrain(); break;
    case BridgeSymbol::kSetSpan: SetSpan(a); break;
    case ObjectSymbol::kActive: {
        int32_t active = 0;
        // Only an explicit 0 takes the bridge up. Any other value is left to PhysicalObject, and
        // an unreadable one is not taken for 0.
        if (a.ReadInteger(active) && active == 0)
            Lift();
        break;
    }
    default: break;
    }
    return result;
}

void Bridge::Update(float dt)
{
    // A bridge stands where it was placed: its ends, its deck box and the terrain's crossing are
    // measured from there, so no push (a message, or a saved game's motion) moves it.
    mAtRest = true;
    PhysicalObject::Update(dt);
}

void Bridge::Animate(float dt)
{
    if (!IsLaidByVehicle()) {
        PhysicalObject::Animate(dt);
        return;
    }
    mStepTimer += dt;
    if (!(mStepTimer > kSpanStepTime))
        return;
    // One step at most for each pass of the step time, however long the frame was, because the
    // timer goes back to zero and does not keep the rest. The last step may carry the span past
    // the target by less than one step.
    if (!mLifting && mSpanLength < mTargetLength)
        mSpanLength += kSpanStep;
    mStepTimer = 0.0f;
}

// Counts the steps from the leaf's rest place that begin short of the limit. For a span of 600 at
// scale 1 from x 0 the limit is 600 - 270 = 330, so steps of 100 would give 4 leaves.
int32_t Bridge::LeafCount(float spanLength, float scaleX, float x0)
{
    // Written as a negated comparison so that a scale that is not a number is refused too.
    if (!(scaleX > 0.0f) || !std::isfinite(scaleX) || !std::isfinite(spanLength) || !std::isfinite(x0))
        return 0;
    const double limit = double(spanLength) / double(scaleX) + double(x0) - double(kLeafStop);
    if (!(double(x0) < limit))
        return 0;
    const double steps = std::ceil((limit - double(x0)) / double(kSpanStep));
    // The cap is applied while the count is still a double, since turning one too large into an
    // int32 would be undefined.
    return steps >= double(kMaxLeaves) ? kMaxLeaves : int32_t(steps);
}

void Bridge::Draw(int pass)
{
    if (!mSegmented) {
        PhysicalObject::Draw(pass);
        return;
    }
    if ((pass & 2) == 0 || mModel == nullptr || !mActive || !IsInVisibleCell())
        return;
    ModelKitPart* leaf = mModel->FindPart("Bridge Leaf");
    ModelKitPart* end = mModel->FindPart("Bridge End");
    ModelKitPart* body = mModel->FindPart("Body");
    if (leaf != nullptr)
        leaf->mVisible = 1;
    if (body != nullptr)
        body->mVisible = 1;
    // The end part is hidden for the body and the row of leaves, and shown only for the last draw
    // of the leaf below.
    if (end != nullptr)
        end->mVisible = 0;
    if (body != nullptr)
        body->Draw(mPosition, mOrientation, mScale, mDetailLevel, mDamageState, uint32_t(pass));
    if (leaf == nullptr)
        return;
    // A scale that is not positive and finite has no span to draw.
    if (!(mScale.x > 0.0f) || !std::isfinite(mScale.x))
        return;
    // The same leaf part is moved and drawn over and over, so its place is kept here and put back
    // at the end; otherwise the next draw would start from the moved one.
    const Vector3 rest = leaf->mPosition;
    const int32_t leaves = LeafCount(mSpanLength, mScale.x, rest.x);
    // Starts at 1, so the first leaf is drawn one step beyond the rest place. When the bridge is
    // destroyed the leaf is still moved but not drawn, and only the last draw after the loop
    // shows.
    for (int32_t i = 1; i <= leaves; ++i) {
        leaf->mPosition = Vector3(rest.x + kSpanStep * float(i), 0.0f, 0.0f);
        if (mDamageState != kDestroyed)
            leaf->Draw(mPosition, mOrientation, mScale, mDetailLevel, mDamageState, uint32_t(pass));
    }
    if (end != nullptr)
        end->mVisible = 1;
    // Draws the leaf once more where the loop left it, now with the end part visible. With no
    // leaves to lay this is the rest place.
    leaf->Draw(mPosition, mOrientation, mScale, mDetailLevel, mDamageState, uint32_t(pass));
    leaf->mPosition = rest;
}

// ---- Records ----

bool Bridge::LoadFromKAZ(std::istream& in)
{
    // The bridge's own part of the record is one integer that follows the PhysicalObject part, so
    // the base has to read first.
    if (!PhysicalObject::LoadFromKAZ(in))
        return false;
    int32_t segmented = 0;
    if (!ReadI32(in, segmented))
        return false;
    mSegmented = segmented != 0;
    return true;
}

bool Bridge::ReadRegionsBinary(std::istream& in, RegionMap& out) const
{
    int32_t count = 0;
    if (!ReadI32(in, count))
        return false;
    const long long left = BinaryStream::BytesLeft(in);
    // Checks the count before the loop trusts it: with 80 bytes left, at most 10 regions can
    // follow. A negative number of bytes left means the stream cannot tell, and only the fixed
    // limit applies.
    if (count < 0 || count > kMaxRegions || (left >= 0 && count > left / kRegionEntryBytes)) {
        gDebugLog << "Bridge " << mId << ": bad region count " << count << '\n';
        gDebugLog.Flush();
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t key = 0;
        if (!ReadI32(in, key))
            return false;
        // Held by the unique pointer until the map has accepted it, so a failed read or a repeated
        // key frees it. Polygons already in the map are left to the caller to delete.
        auto polygon = std::make_unique<Polygon>();
        if (!polygon->ReadBinary(in))
            return false;
        if (!out.InsertUnique(key, polygon.get())) {
            gDebugLog << "Bridge " << mId << ": region " << key << " twice" << '\n';
            gDebugLog.Flush();
            return false;
        }
        polygon.release();
    }
    return true;
}

// The fields of a whole record, binary or text, taken at once: a short record changes nothing.
void Bridge::ApplyRecord(uint32_t unitId, const uint8_t (&known)[4], const Vector2& endA, const Vector2& endB,
                         int32_t polygonA, int32_t polygonB, bool segmented, RegionMap& regions, const float (&tail)[5])
{
    mUnitId = unitId;
    for (size_t i = 0; i < 4; ++i)
        mKnownToForce[i] = known[i];
    mEndA = endA;
    mEndB = endB;
    mPolygonA = polygonA;
    mPolygonB = polygonB;
    mSegmented = segmented;
    // The map's polygons change owner here, so the caller's map is empty afterwards and needs no
    // clean-up.
    TakeRegions(regions);
    mSine = tail[0];
    mCosine = tail[1];
    mStepTimer = tail[2];
    mSpanLength = tail[3];
    mTargetLength = tail[4];
    // The lifting flag is not in the record; it is derived from the target length by the same rule
    // as in SetSpan.
    mLifting = mTargetLength == 0.0f;
}

namespace {

// The saved state of a bridge, read whole before any of it is taken; its regions are read
// beside it.
struct BridgeRecord {
    uint32_t mUnitId = 0;
    std::array<uint8_t, 4> mKnownToForce{};
    Vector2 mEndA;
    Vector2 mEndB;
    int32_t mPolygonA = -1;
    int32_t mPolygonB = -1;
    bool mSegmented = false;
    float mSine = 0.0f;
    float mCosine = 0.0f;
    float mStepTimer = 0.0f;
    float mSpanLength = 0.0f;
    float mTargetLength = 0.0f;
};

// The fields after the PhysicalObject part, in record order. The regions, a count and then
// keyed polygons in a form of their own, are written and read by the given function in their
// place.
template <class Record, class Fields, class Regions>
void VisitBridgeFields(Record& r, Fields& f, Regions regions)
{
    // Reading and writing both go through this list, so its order is the saved format: moving a
    // line, or adding one in the middle, makes older records unreadable. A Bridge is passed here
    // as well, so BridgeRecord has to use the same member names.
    f(r.mUnitId);
    for (auto& known : r.mKnownToForce)
        f(known);
    f(r.mEndA);
    f(r.mEndB);
    f(r.mPolygonA);
    f(r.mPolygonB);
    f(r.mSegmented);
    regions();
    f(r.mSine);
    f(r.mCosine);
    f(r.mStepTimer);
    f(r.mSpanLength);
    f(r.mTargetLength);
}

} // namespace

bool Bridge::ReadBinary(std::istream& in)
{
    if (!PhysicalObject::ReadBinary(in))
        return false;
    BridgeRecord r;
    RegionMap regions;
    BinaryReader reader(in);
    VisitBridgeFields(r, reader, [&] { reader.Part([&] { return ReadRegionsBinary(in, regions); }); });
    if (!reader.Done()) {
        // After a failure the polygons read so far are known only to this local map, which does
        // not delete them itself.
        for (auto& entry : regions)
            delete entry.GetValue();
        return false;
    }
    const uint8_t known[4] = {r.mKnownToForce[0], r.mKnownToForce[1], r.mKnownToForce[2], r.mKnownToForce[3]};
    ApplyRecord(r.mUnitId, known, r.mEndA, r.mEndB, r.mPolygonA, r.mPolygonB, r.mSegmented, regions,
                {r.mSine, r.mCosine, r.mStepTimer, r.mSpanLength, r.mTargetLength});
    return true;
}

bool Bridge::WriteBinary(std::ostream& out) const
{
    if (!PhysicalObject::WriteBinary(out))
        return false;
    BinaryWriter writer(out);
    VisitBridgeFields(*this, writer, [&] {
        // The count comes first, then a key and a polygon for each region, just as
        // ReadRegionsBinary expects them.
        WriteI32(out, mRegions.GetCount());
        for (const auto& entry : mRegions) {
            WriteI32(out, entry.GetKey());
            entry.GetValue()->WriteBinary(out);
        }
    });
    return writer.Done();
}

bool Bridge::ReadRegionsText(std::istream& in, RegionMap& out) const
{
    long long count = 0;
    // The text form is a # with the count, an opening brace, then a key, a comma and a polygon for
    // each region, with commas between the regions and a closing brace.
    if (NextMark(in) != '#' || !(in >> count) || NextMark(in) != '{')
        return false;
    const long long left = BinaryStream::BytesLeft(in);
    if (count < 0 || count > kMaxRegions || (left >= 0 && count > left / kRegionEntryChars)) {
        gDebugLog << "Bridge " << mId << ": bad region count " << count << '\n';
        gDebugLog.Flush();
        return false;
    }
    for (long long i = 0; i < count; ++i) {
        int32_t key = 0;
        // A comma is required before each region but the first, and one between a key and its
        // polygon. Blanks and line breaks around the marks are skipped by NextMark.
        if ((i > 0 && NextMark(in) != ',') || !(in >> key) || NextMark(in) != ',')
            return false;
        auto polygon = std::make_unique<Polygon>();
        if (!polygon->ReadText(in))
            return false;
        if (!out.InsertUnique(key, polygon.get())) {
            gDebugLog << "Bridge " << mId << ": region " << key << " twice" << '\n';
            gDebugLog.Flush();
            return false;
        }
        polygon.release();
    }
    // The closing brace has to follow the last region directly, so a count smaller than the list
    // fails here.
    return NextMark(in) == '}';
}

bool Bridge::ReadText(std::istream& in)
{
    if (!PhysicalObject::ReadText(in))
        return false;
    BridgeRecord r;
    RegionMap regions;
    TextReader reader(in);
    VisitBridgeFields(r, reader, [&] { reader.Part([&] { return ReadRegionsText(in, regions); }); });
    if (!reader.Done()) {
        // As in ReadBinary, the local map's polygons have no other owner once the record is
        // refused.
        for (auto& entry : regions)
            delete entry.GetValue();
        return false;
    }
    const uint8_t known[4] = {r.mKnownToForce[0], r.mKnownToForce[1], r.mKnownToForce[2], r.mKnownToForce[3]};
    ApplyRecord(r.mUnitId, known, r.mEndA, r.mEndB, r.mPolygonA, r.mPolygonB, r.mSegmented, regions,
                {r.mSine, r.mCosine, r.mStepTimer, r.mSpanLength, r.mTargetLength});
    return true;
}

bool Bridge::WriteText(std::ostream& out) const
{
    if (!PhysicalObject::WriteText(out))
        return false;
    TextWriter writer(out, TextWriter::kAtEnd);
    VisitBridgeFields(*this, writer, [&] {
        out << '#' << mRegions.GetCount() << " {" << '\n';
        bool first = true;
        for (const auto& entry : mRegions) {
            // The comma goes before each region except the first, so none is left before the
            // closing brace, where ReadRegionsText would refuse it.
            if (!first)
                out << ',' << '\n';
            first = false;
            out << entry.GetKey() << ',' << '\n';
            entry.GetValue()->WriteText(out);
        }
        out << '}' << '\n';
    });
    return writer.Done();
}
