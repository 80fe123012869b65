// Calls on a screen's widgets that may be missing from its description: a null widget is left alone.
#pragma once

#include "ui/VButton.h"
#include "ui/VComponent.h"

namespace screens {

inline void ShowWidget(VComponent* widget, bool on)
{
    if (widget != nullptr)
        widget->Show(on);
}

inline void EnableWidget(VComponent* widget, bool on)
{
    if (widget != nullptr)
        widget->Enable(on);
}

inline void Press(VButton* button, bool on)
{
    if (button != nullptr)
        button->SetPressed(on);
}

inline bool IsOn(const VButton* button)
{
    return button != nullptr && button->IsOn();
}

} // namespace screens
