// Object ids and the class-kind bits that every game object carries.
#pragma once

#include <cstdint>

// Ids below kFirstLocalObjectId come from the server and are shared over the network; ids from
// it up are known only on the machine that made them.
using ObjectId = uint32_t;
constexpr ObjectId kNoObjectId = 0xFFFFFFFFu;
constexpr ObjectId kFirstLocalObjectId = 0x80000000u;

inline bool IsLocalObjectId(ObjectId id)
{
    return id >= kFirstLocalObjectId;
}

// One bit per class of the factory table; each constructor ORs its own bit in, so a kind test
// is a bit test. Classes without a bit carry only their bases' bits.
enum ObjectKindBit : uint32_t {
    kKindActor = 0x1,
    kKindBridge = 0x2,
    kKindBridgelayer = 0x4,
    kKindBomb = 0x8,
    kKindCAS = 0x10,
    kKindForest = 0x20,
    kKindFixedWing = 0x40,
    kKindFoliage = 0x80,
    kKindGameObject = 0x100,
    kKindKeyPath = 0x200,
    kKindKeyPoint = 0x400,
    kKindKeyRadius = 0x800,
    kKindKeyRect = 0x1000,
    kKindKeyRegion = 0x2000,
    kKindMultiplayerPlacementRadius = 0x4000,
    kKindMinefield = 0x8000,
    kKindMissile = 0x10000,
    kKindObserver = 0x20000,
    kKindPhysicalObject = 0x40000,
    kKindProjectile = 0x80000,
    kKindRoad = 0x100000,
    kKindRotaryWing = 0x200000,
    kKindSpecialFX = 0x400000,
    kKindStructure = 0x800000,
    kKindSwamp = 0x1000000,
    kKindTextPoint = 0x2000000,
    kKindTracked = 0x4000000,
    kKindUnit = 0x8000000,
    kKindVisibleObject = 0x10000000,
    kKindWeapon = 0x20000000,
    kKindWheeled = 0x40000000,
};
