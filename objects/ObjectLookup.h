// The running game's objects by id, for code that holds no object manager of its own.
#pragma once

#include "objects/ObjectKind.h"

class BattleParts;
class GameObject;

// The object of that id; null without a game or for an id that names nothing.
GameObject* FindObject(ObjectId id);
// The id names an object, and one without the kind bits.
bool NamesOtherKind(ObjectId id, uint32_t kind);
// The same in the battle given.
GameObject* FindObject(const BattleParts& battle, ObjectId id);
bool NamesOtherKind(const BattleParts& battle, ObjectId id, uint32_t kind);
