// Unit: a platoon of up to five vehicles; so far its place in the class tree and its registry entry.
#pragma once

#include <new>

#include "objects/GameObject.h"

class Unit : public GameObject {
public:
    Unit() { mKindBits |= kKindUnit; }
    // Leaves the unit registry before the object registry.
    ~Unit() override;

    GameObject* Clone() const override { return new (std::nothrow) Unit(*this); }
    // GameObject::Register, then once into the object manager's unit registry.
    void Register() override;
};
