// Finding a screen's widgets by name and showing a text in whatever kind of widget holds it.
#include "screens/WidgetCalls.h"

#include "ui/VContainer.h"
#include "ui/VStaticText.h"
#include "ui/VTextBtnBox.h"
#include "ui/VTextComponent.h"
#include "ui/WidgetManager.h"

namespace screens {

VComponent* FindOptionalNamed(const VContainer* container, const char* name)
{
    if (container == nullptr)
        return nullptr;
    if (VComponent* child = container->FindOptionalChild(name))
        return child;
    // The search goes depth first from the last child to the first: when two inner containers both
    // hold the name, the one with the higher index wins.
    for (int i = container->GetChildCount() - 1; i >= 0; --i)
        if (const auto* inner = dynamic_cast<const VContainer*>(container->GetChild(i)))
            if (VComponent* found = FindOptionalNamed(inner, name))
                return found;
    return nullptr;
}

VComponent* FindNamed(const VContainer* container, const char* name)
{
    VComponent* found = FindOptionalNamed(container, name);
    // A miss is noted once, for the container the caller named, because the recursion runs in
    // FindOptionalNamed and stays silent. A null container is no miss.
    if (found == nullptr && container != nullptr && gWidgetManager != nullptr)
        gWidgetManager->NoteUnboundChild(container, name);
    return found;
}

void ShowText(VComponent* widget, const String& text)
{
    if (widget == nullptr)
        return;
    const char* chars = text.GetText() != nullptr ? text.GetText() : "";
    // The first cast that fits decides, so a widget that fits several of these types is treated as
    // the earliest. One that fits none gets no text but is still invalidated.
    if (auto* box = dynamic_cast<VTextBtnBox*>(widget)) {
        box->Clear();
        box->SetWrappedText(chars);
    } else if (auto* edit = dynamic_cast<VTextComponent*>(widget)) {
        edit->SetText(chars);
    } else if (auto* label = dynamic_cast<VStaticText*>(widget)) {
        label->SetText(chars);
    } else if (auto* button = dynamic_cast<VButton*>(widget)) {
        button->SetText(chars);
    }
    widget->Invalidate();
}

} // namespace screens
