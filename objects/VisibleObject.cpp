/*
 * Gives a game object what drawing and picking need: bounds to test a ray against, a detail level
 * by distance from the camera, and a place in the manager's registry of visible objects. Update
 * holds the object on the map, then animates it, then runs the base step. The save functions
 * handle the GameObject part first and then one shared list of fields, which a reader collects in
 * a temporary record before the object takes them. The drawing and animation functions are empty
 * here, for derived classes to fill.
 */
#include "objects/VisibleObject.h"

#include <istream>
#include <new>
#include <ostream>

#include "common/renderer/Renderer.h"
#include "core/Geometry.h"
#include "objects/ObjectManager.h"
#include "objects/RecordFields.h"
#include "objects/Viewpoint.h"
#include "world/GameServices.h"
#include "world/TerrainEngine.h"

using namespace ObjectRecord;

VisibleObject::VisibleObject()
{
    mInitialized = false;
    mKindBits |= kKindVisibleObject;
    mInitialized = true;
}

// Members are copied by hand, because the attachments are held by unique_ptr and rule out a
// generated copy. A new member must be added to this list, or what Clone returns will carry its
// default value instead.
VisibleObject::VisibleObject(const VisibleObject& other)
    : GameObject(other), mVisualParam(other.mVisualParam), mClampToGround(other.mClampToGround),
      mTiltToGround(other.mTiltToGround), mVisible(other.mVisible), mRadius(other.mRadius), mBoxMin(other.mBoxMin),
      mBoxMax(other.mBoxMax), mBounds(other.mBounds), mShowBounds(other.mShowBounds),
      mUnpickableByOwner(other.mUnpickableByOwner), mDetailLevel(other.mDetailLevel)
{
}

VisibleObject::~VisibleObject()
{
    // The registry holds a plain pointer to this object, so the entry must go before the memory
    // does.
    if (ObjectManager* manager = GetManager())
        manager->GetVisibleRegistry().Remove(this);
}

GameObject* VisibleObject::Clone() const
{
    // Gives null when there is no memory for the object, so the result needs a check.
    return new (std::nothrow) VisibleObject(*this);
}

void VisibleObject::ReadResources(std::istream*) {}

void VisibleObject::Update(float dt)
{
    if (!mActive)
        return;
    // The position is clamped first, so that a derived Animate already sees it on the map.
    KeepOffLowEdges();
    Animate(dt);
    GameObject::Update(dt);
}

namespace {

// The saved part of a visible object, read whole before any of it is taken.
struct VisibleObjectRecord {
    float mVisualParam = 0.0f;
    bool mClampToGround = false;
    bool mTiltToGround = false;
    bool mVisible = false;
    bool mShowBounds = false;

    void ApplyTo(VisibleObject& object) const
    {
        object.mVisualParam = mVisualParam;
        object.mClampToGround = mClampToGround;
        object.mTiltToGround = mTiltToGround;
        object.mVisible = mVisible;
        object.mShowBounds = mShowBounds;
    }
};

// The fields after the GameObject part, in record order.
template <class Record, class Fields>
void VisitVisibleObjectFields(Record& r, Fields& f)
{
    // This order is the saved format of both the text and the binary form. The same list runs over
    // the temporary record when reading and over the object itself when writing, so the member
    // names of the two must match.
    f(r.mVisualParam);
    f(r.mClampToGround);
    f(r.mTiltToGround);
    f(r.mVisible);
    f(r.mShowBounds);
}

} // namespace

bool VisibleObject::ReadText(std::istream& in)
{
    if (!GameObject::ReadText(in))
        return false;
    VisibleObjectRecord r;
    TextReader reader(in);
    VisitVisibleObjectFields(r, reader);
    // A short record stops here and leaves these five fields as they were; the GameObject part has
    // been read by then and is not undone.
    if (!reader.Done())
        return false;
    r.ApplyTo(*this);
    return true;
}

bool VisibleObject::WriteText(std::ostream& out) const
{
    if (!GameObject::WriteText(out))
        return false;
    TextWriter writer(out, TextWriter::kAfterEachLine);
    VisitVisibleObjectFields(*this, writer);
    return writer.Done();
}

bool VisibleObject::ReadBinary(std::istream& in)
{
    if (!GameObject::ReadBinary(in))
        return false;
    VisibleObjectRecord r;
    BinaryReader reader(in);
    VisitVisibleObjectFields(r, reader);
    if (!reader.Done())
        return false;
    r.ApplyTo(*this);
    return bool(in);
}

bool VisibleObject::WriteBinary(std::ostream& out) const
{
    if (!GameObject::WriteBinary(out))
        return false;
    BinaryWriter writer(out);
    VisitVisibleObjectFields(*this, writer);
    return writer.Done();
}

int VisibleObject::SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b)
{
    return GameObject::SetProperty(symbol, a, b);
}

bool VisibleObject::LoadFromKAZ(std::istream& in)
{
    if (!GameObject::LoadFromKAZ(in))
        return false;
    float visualParam = 0.0f;
    int32_t clamp = 0;
    int32_t tilt = 0;
    char resourceName[kNameFieldSize];
    // Everything is read into locals first, so a short record changes none of this class's fields.
    if (!ReadFloat(in, visualParam) || !ReadI32(in, clamp) || !ReadI32(in, tilt) ||
        !ReadBytes(in, resourceName, kNameFieldSize))
        return false;
    mVisualParam = visualParam;
    mClampToGround = clamp != 0;
    mTiltToGround = tilt != 0;
    // May fill all 32 bytes; every reader goes through NameFromField.
    for (int i = 0; i < kNameFieldSize; ++i)
        mResourceName[i] = resourceName[i];
    return true;
}

void VisibleObject::Register()
{
    const bool wasRegistered = mRegistered;
    GameObject::Register();
    // Entered only on the step from unregistered to registered: a repeated call adds no second
    // entry, and an object the base did not register stays out.
    if (!wasRegistered && mRegistered)
        if (ObjectManager* manager = GetManager())
            manager->GetVisibleRegistry().Insert(mId, this);
}

const String& VisibleObject::GetTemplateName() const
{
    return mTemplateName;
}

void VisibleObject::DrawModelPart(int) {}

void VisibleObject::Draw(int) {}

void VisibleObject::Animate(float) {}

bool VisibleObject::IntersectRay(const Vector3& origin, const Vector3& direction, float& distance) const
{
    float t0 = 0.0f;
    float t1 = 0.0f;
    // The sphere is the cheap test that spares most misses the box test. A hit needs both, and the
    // distance is written only then.
    if (!IntersectRaySphere(origin, direction, mPosition, mRadius, t0, t1))
        return false;
    float tNear = 0.0f;
    float tFar = 0.0f;
    if (!IntersectRayBox(origin, direction, mBounds, mPosition, mOrientation, mScale, tNear, tFar))
        return false;
    distance = tNear;
    return true;
}

bool VisibleObject::IsInVisibleCell() const
{
    const TerrainEngine* terrain = GetBattle().Terrain();
    if (terrain == nullptr)
        return false;
    const float x = mPosition.x;
    const float y = mPosition.y;
    const float r = mRadius;
    const Vector2 points[5] = {{x, y}, {x + r, y}, {x + r, y + r}, {x - r, y + r}, {x - r, y - r}};
    for (const Vector2& point : points)
        if (terrain->IsCellVisible(point))
            return true;
    return false;
}

void VisibleObject::UpdateDetailLevel()
{
    const Viewpoint* observer = ViewpointOf(GetBattle());
    if (observer == nullptr)
        return;
    // Distances stay squared to save the root: 122500 is 350 squared and 562500 is 750 squared. At
    // 800 away d2 is 640000, which gives level 2 in the normal view but level 1 in the zoomed one,
    // whose middle bound is 900 squared. Where the renderer forbids the nearest level, a close
    // object gets level 1.
    const float d2 = (mPosition - observer->GetPosition()).LengthSquared();
    const bool nearestAllowed = gRenderer.mAllowsNearestDetail;
    const float nearest = observer->IsZoomView() ? kZoomedNearest : kNearest;
    const float middle = observer->IsZoomView() ? kZoomedMiddle : kMiddle;
    if (d2 < nearest && nearestAllowed)
        mDetailLevel = 0;
    else if (d2 < middle)
        mDetailLevel = 1;
    else
        mDetailLevel = 2;
}
