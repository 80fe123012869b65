// Rows of the component factory whose classes are not built yet: a plain game screen or a plain
// button that answers the row's class name, so that screen descriptions load whole.
#pragma once

#include "screens/ProcessContainer.h"
#include "ui/VButton.h"

class StandInScreen : public ProcessContainer {
public:
    // The name must outlive the widget (the factory passes its static names).
    explicit StandInScreen(const String& className) : mClassName(className) {}
    const String& GetClassName() const override { return mClassName; }

private:
    const String& mClassName;
};

class StandInButton : public VButton {
public:
    explicit StandInButton(const String& className) : mClassName(className) {}
    const String& GetClassName() const override { return mClassName; }

private:
    const String& mClassName;
};
