// The running game's objects by id, for code that holds no object manager of its own.
#pragma once

#include "objects/ObjectKind.h"

class GameObject;

// The object of that id; null without a game or for an id that names nothing.
GameObject* FindObject(ObjectId id);
