// How the options dialog and the options screen show settings on their controls.
#pragma once

#include <cstdint>

#include "ui/VSlider.h"

namespace screens {

// A volume setting 0-100 as its slider shows it, 0-10 (truncated).
inline int32_t VolumeStep(int32_t setting)
{
    return setting / 10;
}

// The slider at the value, its thumb placed, without telling its screen.
inline void SetSliderQuietly(VSlider* slider, int64_t value)
{
    if (slider == nullptr)
        return;
    slider->SetValueQuiet(value);
    slider->SyncRelativePosition(true);
    slider->Invalidate();
}

} // namespace screens
