#include "units/Unit.h"

#include "objects/ObjectManager.h"

Unit::~Unit()
{
    if (ObjectManager* manager = GetManager())
        manager->GetUnitRegistry().Remove(this);
}

void Unit::Register()
{
    const bool wasRegistered = mRegistered;
    GameObject::Register();
    if (!wasRegistered && mRegistered)
        if (ObjectManager* manager = GetManager())
            manager->GetUnitRegistry().Insert(mId, this);
}
