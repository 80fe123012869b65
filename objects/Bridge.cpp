#include "objects/Bridge.h"

#include <cmath>

#include "core/Geometry.h"

void Bridge::ClosestEdgePoint(const Vector2& point, Vector3& out) const
{
    const float sine = std::sin(-mHeading);
    const float cosine = std::cos(-mHeading);
    const float dx = point.x - mPosition.x;
    const float dy = point.y - mPosition.y;
    const Vector2 local(dx * cosine - dy * sine, dy * cosine + dx * sine);
    const Vector2 corners[4] = {{mBoxMin.x, mBoxMin.y}, {mBoxMax.x, mBoxMin.y}, {mBoxMax.x, mBoxMax.y},
                                {mBoxMin.x, mBoxMax.y}};
    Vector2 best = corners[0];
    float bestDistance = -1.0f;
    for (int i = 0; i < 4; ++i) {
        const Vector2 a = corners[i];
        const Vector2 b = corners[(i + 1) % 4];
        Vector2 along = b - a;
        const float length = along.Length();
        Vector2 from = a;
        Vector2 to = b;
        if (length > 2.0f) {
            along = along * (1.0f / length);
            from = a + along;
            to = b - along;
        }
        Vector2 foot;
        float t = 0.0f;
        const Vector2 nearest = ProjectPointOnSegment(local, from, to, foot, t, 0.0f, 1.0f);
        const float distance = (nearest - local).LengthSquared();
        if (bestDistance < 0.0f || distance < bestDistance) {
            bestDistance = distance;
            best = nearest;
        }
    }
    // Back into the world: the inverse turn of the one above.
    const float x = mPosition.x + best.x * cosine + best.y * sine;
    const float y = mPosition.y + best.y * cosine - best.x * sine;
    const Vector3 up = mOrientation.Rotate(Vector3(0.0f, 0.0f, 1.0f));
    const float z = up.z != 0.0f ? ((mPosition.x - x) * up.x + (mPosition.y - y) * up.y) / up.z + mPosition.z
                                 : mPosition.z;
    out = Vector3(x, y, z);
}
