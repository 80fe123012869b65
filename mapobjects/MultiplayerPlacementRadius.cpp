/*
 * Adds the circle to the manager's placement list when registration first succeeds.
 */
#include "mapobjects/MultiplayerPlacementRadius.h"

#include "objects/ObjectManager.h"

void MultiplayerPlacementRadius::Register()
{
    if (mRegistered)
        return;
    GameObject::Register();
    // The base call may leave the object unregistered; then no circle is added.
    if (!mRegistered)
        return;
    if (ObjectManager* manager = GetManager())
        manager->AddPlacementCircle(PlacementCircle{mPosition.x, mPosition.y, mRadiusSquared, mOwner});
}
