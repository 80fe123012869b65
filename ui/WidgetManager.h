// The UI manager's base: the root widget tree, screen descriptions and modal state.
#pragma once

#include "core/String.h"
#include "ui/VComponent.h"

class Surface;

class WidgetManager {
public:
    WidgetManager() { mRoot.SetVisible(true); }
    virtual ~WidgetManager() = default;

    virtual bool Init() { return true; }
    // True when the message was consumed by the widgets.
    virtual bool HandleWindowMessage(unsigned, uintptr_t, intptr_t) { return false; }
    void Draw(Surface*) {}
    // Loads a screen description into the root; no reader yet, so only the name is kept.
    bool LoadScreenDescription(const char* fileName)
    {
        mLastScreenDescription = fileName;
        ++mScreenDescriptionsLoaded;
        return fileName != nullptr;
    }
    bool IsModal() const { return false; }
    VComponent* GetRoot() { return &mRoot; }

    String mLastScreenDescription;
    int mScreenDescriptionsLoaded = 0;

protected:
    VComponent mRoot;
};
