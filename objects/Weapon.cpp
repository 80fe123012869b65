#include "objects/Weapon.h"

#include "app/GameApp.h"
#include "objects/Actor.h"
#include "objects/ObjectManager.h"

namespace {

// Beyond this no weapon reaches, whatever its record says.
constexpr float kLongestReachSquared = 774400.0f;
constexpr uint32_t kEquipmentLongRange = 0x40;

} // namespace

bool Weapon::CanReach(const Vector3& point) const
{
    const ObjectManager* objects = gGameApp.mObjectManager.get();
    const Actor* owner = objects != nullptr ? objects->FindActor(mOwnerId) : nullptr;
    if (owner == nullptr)
        return false;
    const float d2 = (point - owner->mPosition).LengthSquared();
    const float nearest = float(mMinRange);
    if (d2 < nearest * nearest)
        return false;
    float farthest = float(mMaxRange) * float(mMaxRange);
    if (farthest > kLongestReachSquared)
        farthest = kLongestReachSquared;
    return !(d2 > farthest) || (mKind == kShell && (owner->mEquipment & kEquipmentLongRange) != 0);
}
