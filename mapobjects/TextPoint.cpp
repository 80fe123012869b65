/*
 * Reads a game object's record, then a fixed-size field that becomes the point's text.
 */
#include "mapobjects/TextPoint.h"

#include "objects/GameObject.h"

bool TextPoint::LoadFromKAZ(std::istream& in)
{
    char text[kNameFieldSize];
    if (!GameObject::LoadFromKAZ(in) || !ObjectRecord::ReadBytes(in, text, kNameFieldSize))
        return false;
    mText = NameFromField(text);
    return true;
}
