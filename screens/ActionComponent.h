// The plain component and the drop-down list of the in-game screens: a left click brings the
// control panel back in step with the local force's selected platoon.
#pragma once

#include "ui/VComponent.h"
#include "ui/VDropDownListBox.h"

class ActionComponent : public VComponent {
public:
    const String& GetClassName() const override;
    bool OnMouseButtonUp(const ui::Event& event) override;
};

class ActionDropDown : public VDropDownListBox {
public:
    const String& GetClassName() const override;
    bool OnMouseButtonUp(const ui::Event& event) override;
};
