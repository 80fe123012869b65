// Rows of the component factory whose classes are not built yet: a plain game screen that answers
// the row's class name, so that screen descriptions load whole.
#pragma once

#include "screens/ProcessContainer.h"

class StandInScreen : public ProcessContainer {
public:
    // The name must outlive the widget (the factory passes its static names).
    explicit StandInScreen(const String& className) : mClassName(className) {}
    const String& GetClassName() const override { return mClassName; }

private:
    const String& mClassName;
};
