// The text of a display or 3-D device result code, as written into the renderer's failure log.
#pragma once

#include "platform/DirectXTypes.h"

// A constant text for every result the display and 3-D devices give; "Unrecognized error value."
// for any other code.
const char* DirectXErrorText(HRESULT result);

// The hook that device failures go to when they are not the log's business (surface steps,
// texture-format enumeration, texture refills, material updates). It has no effect: the texts only
// name the failed step for the reader.
inline void TraceFailure(const char*, HRESULT = 0) {}
