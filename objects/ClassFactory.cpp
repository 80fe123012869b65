/*
 * Makes an object by walking the factory table to the first matching name; registering it is a
 * separate call.
 */
#include "objects/ClassFactory.h"

#include "objects/GameObject.h"

namespace {

bool SameName(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        char ca = *a;
        char cb = *b;
        if (ca >= 'A' && ca <= 'Z')
            ca = char(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = char(cb - 'A' + 'a');
        if (ca != cb)
            return false;
        // Both characters are equal here, so one zero test covers both strings.
        if (ca == '\0')
            return true;
    }
}

} // namespace

GameObject* CreateObjectByClassName(const char* className)
{
    if (className == nullptr)
        return nullptr;
    for (const ClassFactoryEntry& row : kClassFactoryTable) {
        // Checked before the name, so asking for "TERMINATOR" never calls a null creator.
        if (row.mCreator == nullptr)
            return nullptr;
        if (SameName(row.mClassName, className))
            return row.mCreator();
    }
    return nullptr;
}

void RegisterObject(GameObject* object)
{
    if (object != nullptr)
        object->Register();
}
