/*
 * Sets the renderer's field of view and depth range, decides whether an object can be seen from
 * the camera, and resizes the follow offset. The visibility test reads the far distance and field
 * of view back from the renderer, so a zoom change narrows what counts as in view.
 */
#include "vehicles/Observer.h"

#include <cmath>

#include "app/GameApp.h"
#include "common/renderer/Renderer.h"
#include "objects/ObjectManager.h"
#include "session/Arbiter.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kDegreesToRadians = kPi / 180.0f;
constexpr float kNearPlane = 1.0f;
constexpr float kFarPlane = 1000.0f;

// The vector scaled to the length; a vector of no length stays as it is.
void ScaleTo(float& x, float& y, float& z, float length)
{
    const float now = std::sqrt(x * x + y * y + z * z);
    // Written as a negation so that a NaN length also returns here, before the division.
    if (!(now > 0.0f))
        return;
    const float scale = length / now;
    x *= scale;
    y *= scale;
    z *= scale;
}

} // namespace

void Observer::SetZoomView(bool zoomed)
{
    gRenderer.SetFieldOfView((zoomed ? kZoomFieldOfView : kNormalFieldOfView) * kDegreesToRadians);
    gRenderer.SetFarPlane(kFarPlane);
    gRenderer.SetNearPlane(kNearPlane);
    mZoomed = zoomed;
}

bool Observer::IsObjectInView(ObjectId id) const
{
    if (gGameApp.mViewMode == 1 || gGameApp.mObjectManager == nullptr)
        return false;
    const GameObject* object = gGameApp.mObjectManager->FindObject(id);
    if (object == nullptr || !object->IsActive())
        return false;
    const Vector3 toObject = object->GetPosition() - mPosition;
    const float far = gRenderer.mFar;
    if (!(toObject.LengthSquared() <= far * far))
        return false;
    // Each angle lies between -pi and pi, so the difference can come near a full turn: 170 degrees
    // less -170 gives 340, which the loops bring to -20.
    float angle = std::atan2(toObject.y, toObject.x) - std::atan2(mHeadingY, mHeadingX);
    while (angle > kPi)
        angle -= kTwoPi;
    while (angle < -kPi)
        angle += kTwoPi;
    if (!(std::fabs(angle) <= gRenderer.mFieldOfView * 0.5f))
        return false;
    return gGameApp.mArbiter != nullptr && gGameApp.mArbiter->HasLineOfSight(this, id);
}

void Observer::SetZoom(float distance)
{
    ScaleTo(mFollowOffset.x, mFollowOffset.y, mFollowOffset.z, distance);
}

void Observer::SetCameraDistance(float distance)
{
    // A local zero for z keeps the height out of both length and scaling: (-75, 0, 30) at distance
    // 150 becomes (-150, 0, 30).
    float z = 0.0f;
    ScaleTo(mFollowOffset.x, mFollowOffset.y, z, distance);
}
