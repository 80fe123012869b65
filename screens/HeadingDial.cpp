#include "screens/HeadingDial.h"

#include "app/GameApp.h"
#include "objects/ObjectManager.h"
#include "vehicles/Observer.h"

float HeadingDial::GetHeading() const
{
    const Observer* camera = gGameApp.mObserver;
    const ObjectManager* objects = gGameApp.mObjectManager.get();
    if (camera == nullptr || objects == nullptr || camera->mFollowing == 0)
        return mOffset;
    const GameObject* followed = objects->FindObject(camera->mFollowedId);
    return followed != nullptr ? followed->GetHeading() + mOffset : mOffset;
}
