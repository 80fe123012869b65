// The class factory table: game objects made by class name.
#pragma once

#include "objects/GameObject.h"

using ObjectCreator = GameObject* (*)();

struct ClassFactoryEntry {
    ObjectCreator mCreator;
    const char* mClassName;
};

// Rows in table order; the last row has a null creator and the name "TERMINATOR". Defined in
// session/ClassFactoryTable.cpp, above every folder whose classes it names.
constexpr int kClassFactoryRowCount = 41;
extern const ClassFactoryEntry kClassFactoryTable[kClassFactoryRowCount];

// A new object of the named class (compared without regard to case); null for an unknown name,
// the terminator row, or when memory runs out.
GameObject* CreateObjectByClassName(const char* className);
// Enters the object in the object manager's registries (its Register operation).
void RegisterObject(GameObject* object);
