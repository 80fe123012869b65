// The class factory table: every class the simulation makes by name, in table order.
#include "objects/ClassFactory.h"

#include <new>

#include "effects/Explosion.h"
#include "effects/Gibs.h"
#include "effects/ImpactEffect.h"
#include "effects/MachineGunMuzzleFlash.h"
#include "effects/MissileTrail.h"
#include "effects/MuzzleFlash.h"
#include "effects/SmokeStack.h"
#include "effects/Snow.h"
#include "effects/SpecialFX.h"
#include "effects/TreadMark.h"
#include "mapobjects/Foliage.h"
#include "mapobjects/Forest.h"
#include "mapobjects/KeyPath.h"
#include "mapobjects/KeyPoint.h"
#include "mapobjects/KeyRadius.h"
#include "mapobjects/KeyRect.h"
#include "mapobjects/KeyRegion.h"
#include "mapobjects/MultiplayerPlacementRadius.h"
#include "mapobjects/R_Road.h"
#include "mapobjects/RoadJunction.h"
#include "mapobjects/Structure.h"
#include "mapobjects/Swamp.h"
#include "mapobjects/TextPoint.h"
#include "objects/Actor.h"
#include "objects/Bridge.h"
#include "objects/Minefield.h"
#include "objects/PhysicalObject.h"
#include "objects/VisibleObject.h"
#include "objects/Weapon.h"
#include "units/Unit.h"
#include "vehicles/Bomb.h"
#include "vehicles/Bridgelayer.h"
#include "vehicles/CAS.h"
#include "vehicles/FixedWing.h"
#include "vehicles/Missile.h"
#include "vehicles/Projectile.h"
#include "vehicles/RotaryWing.h"
#include "vehicles/Tracked.h"
#include "vehicles/Wheeled.h"

namespace {

// Instantiated once for each class in the table, so every row can hold a plain function pointer of
// the same type. T must derive from GameObject, so that the returned pointer converts, and must
// have a default constructor, as no arguments can be passed through the row.
template <typename T>
GameObject* Create()
{
    // The nothrow form gives null when memory runs out, so whoever calls a row's function has to
    // test the result. An exception thrown by a constructor would still get through.
    return new (std::nothrow) T();
}

} // namespace

// Each row pairs a creator with the class name spelled exactly as the type. The last row has a
// null creator, so code that walks the table must stop there and not call it. A new class goes
// above that row, and kClassFactoryRowCount must grow with it: with too many rows the array does
// not compile, while spare rows would be zero-filled after the terminator, with a null name.
const ClassFactoryEntry kClassFactoryTable[kClassFactoryRowCount] = {
    {Create<GameObject>, "GameObject"},
    {Create<VisibleObject>, "VisibleObject"},
    {Create<Unit>, "Unit"},
    {Create<PhysicalObject>, "PhysicalObject"},
    {Create<Actor>, "Actor"},
    {Create<SpecialFX>, "SpecialFX"},
    {Create<Tracked>, "Tracked"},
    {Create<Bridgelayer>, "Bridgelayer"},
    {Create<Wheeled>, "Wheeled"},
    {Create<RotaryWing>, "RotaryWing"},
    {Create<FixedWing>, "FixedWing"},
    {Create<Projectile>, "Projectile"},
    {Create<Missile>, "Missile"},
    {Create<Bomb>, "Bomb"},
    {Create<MuzzleFlash>, "MuzzleFlash"},
    {Create<MachineGunMuzzleFlash>, "MachineGunMuzzleFlash"},
    {Create<Explosion>, "Explosion"},
    {Create<MissileTrail>, "MissileTrail"},
    {Create<Weapon>, "Weapon"},
    {Create<Forest>, "Forest"},
    {Create<Bridge>, "Bridge"},
    {Create<Foliage>, "Foliage"},
    {Create<Structure>, "Structure"},
    {Create<R_Road>, "R_Road"},
    {Create<RoadJunction>, "RoadJunction"},
    {Create<Swamp>, "Swamp"},
    {Create<KeyPoint>, "KeyPoint"},
    {Create<TextPoint>, "TextPoint"},
    {Create<KeyRect>, "KeyRect"},
    {Create<KeyRadius>, "KeyRadius"},
    {Create<KeyPath>, "KeyPath"},
    {Create<KeyRegion>, "KeyRegion"},
    {Create<CAS>, "CAS"},
    {Create<Minefield>, "Minefield"},
    {Create<Gibs>, "Gibs"},
    {Create<MultiplayerPlacementRadius>, "MultiplayerPlacementRadius"},
    {Create<SmokeStack>, "SmokeStack"},
    {Create<Snow>, "Snow"},
    {Create<TreadMark>, "TreadMark"},
    {Create<ImpactEffect>, "ImpactEffect"},
    {nullptr, "TERMINATOR"},
};
