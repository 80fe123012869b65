// Calls on a screen's widgets that may be missing from its description: a null widget is left alone.
#pragma once

#include <cstring>

#include "core/String.h"
#include "ui/Event.h"
#include "ui/VButton.h"
#include "ui/VComponent.h"

class VContainer;

namespace screens {

// The force screens' platoon buttons are named "PlatoonToggleA" to "PlatoonToggleP".
inline bool IsPlatoonToggle(const String& name)
{
    const char* text = name.GetText();
    return text != nullptr && std::strcmp(text, "PlatoonToggleA") >= 0 && std::strcmp(text, "PlatoonToggleP") <= 0;
}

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

// The widget of that name among the descendants, the nearest first; null when there is none
// (a miss while the screen binds its widgets after loading is logged).
VComponent* FindNamed(const VContainer* container, const char* name);
// The same, silent on a miss: for a widget the screen does without.
VComponent* FindOptionalNamed(const VContainer* container, const char* name);
// A text shown by a label, button, edit field or wrapped list (null: nothing).
void ShowText(VComponent* widget, const String& text);

// The event comes from the widget of that name.
inline bool Named(const ui::Event& event, const char* name)
{
    return event.mSource != nullptr && event.mSource->GetName() == name;
}

} // namespace screens
