// A path written in the game's own form.
#pragma once

#include "core/String.h"

// Every '/' becomes the game's '\': a host folder (the working folder, a temporary folder) joined
// with game names then is one path of one form. Lines that show a path write it with
// LogEscapedPath, as the system names it.
inline String ToGamePath(const char* path)
{
    String result(path != nullptr ? path : "");
    for (int i = 0; i < result.Length(); ++i)
        if (result[i] == '/')
            result.SetAt(i, '\\');
    return result;
}
