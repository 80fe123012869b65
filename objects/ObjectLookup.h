// The running game's objects by id, for code that holds no object manager of its own.
#pragma once

#include "objects/ObjectKind.h"

class BattleParts;
class GameObject;

// The object of that id; null without a game or for an id that names nothing.
GameObject* FindObject(ObjectId id);
// The same in the battle given; and whether the id names an object there, and one without the
// kind bits.
GameObject* FindObject(const BattleParts& battle, ObjectId id);
bool NamesOtherKind(const BattleParts& battle, ObjectId id, uint32_t kind);
