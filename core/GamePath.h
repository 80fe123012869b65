// A path written in the game's own form, for messages that show it.
#pragma once

#include "core/String.h"

// Every '/' becomes the game's '\': a host folder (the working folder, a temporary folder) joined
// with a game name then reads as one path, not a mix of both separators.
inline String ToGamePath(const char* path)
{
    String result(path != nullptr ? path : "");
    for (int i = 0; i < result.Length(); ++i)
        if (result[i] == '/')
            result.SetAt(i, '\\');
    return result;
}
