// Directional lighting of vertex colours.
#include "common/renderer/Light.h"

#include <algorithm>

#include "common/renderer/Renderer.h"

DirectionalLight::DirectionalLight(const Vector3& direction) : mDirection(direction)
{
    mDirection.Normalize();
    mSavedDirection = mDirection;
}

void DirectionalLight::Illuminate(const Vector3&, const Vector3& normal, Color& colour, Color material, bool lit) const
{
    // The direction runs from the light towards the surface, so a normal facing the light gives a
    // negative dot product: (0, 0, -1) with (0, 0, 1) gives -1, hence an intensity of mGamma.
    float intensity = -mDirection.Dot(normal) * gRenderer.mGamma;
    // Also refuses NaN from a broken normal.
    if (!(intensity > 0.0f))
        return;
    if (!lit)
        intensity = -intensity;
    const Color added = mColor.Modulate(material.Scale(intensity));
    colour = Color(std::min(colour.GetRed() + added.GetRed(), 255), std::min(colour.GetGreen() + added.GetGreen(), 255),
                   std::min(colour.GetBlue() + added.GetBlue(), 255), colour.GetAlpha());
}

void DirectionalLight::ToLocal(const Quat& q)
{
    // Saved before the norm test, so Restore works even when a zero quaternion leaves the
    // direction alone.
    mSavedDirection = mDirection;
    const float norm = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (!(norm > 0.0f))
        return;
    const float s = 1.0f / norm;
    // The conjugate over the squared length is a true inverse even when q is not unit length.
    const Quat inverse(-q.x * s, -q.y * s, -q.z * s, q.w * s);
    mDirection = inverse.Rotate(mDirection);
}
