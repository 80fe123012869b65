// Test doubles over the toolkit: a screen that counts what it hears, a widget that takes clicks.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "screens/ProcessContainer.h"
#include "ui/WidgetManager.h"

namespace uitest {

struct RecordingScreen : ProcessContainer {
    void OnGameMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                       const MessageArg& arg2) override
    {
        ++mMessages;
        mLastSymbol = symbol;
        ProcessContainer::OnGameMessage(kind, target, symbol, arg1, arg2);
    }
    void Tick(float dt) override
    {
        ++mTicks;
        ProcessContainer::Tick(dt);
    }
    int mMessages = 0;
    int32_t mLastSymbol = -1;
    int mTicks = 0;
};

// Counts button presses and answers them as told.
struct ClickTaker : VComponent {
    bool OnMouseButton(const ui::Event& event) override
    {
        ++mPresses;
        VComponent::OnMouseButton(event);
        return mConsume;
    }
    int mPresses = 0;
    bool mConsume = false;
};

// Makes a widget as the loader would: initialised, named, placed inside its parent.
template <typename Widget>
Widget* Make(const char* name, int x, int y, int width, int height)
{
    auto* widget = new Widget;
    widget->Init();
    widget->SetName(name);
    widget->SetRelativePosition(x, y);
    widget->SetSize(width, height);
    return widget;
}

// Installs a 640x480 recording root screen holding a hidden plain screen for each name given, as a
// screen description would, and returns it.
inline RecordingScreen* InstallRecordingRoot(WidgetManager& manager, std::initializer_list<const char*> hidden = {})
{
    auto* root = Make<RecordingScreen>("Root", 0, 0, 640, 480);
    for (const char* name : hidden) {
        auto* child = Make<ProcessContainer>(name, 0, 0, 100, 100);
        child->SetAttributes(VComponent::kVisible, false);
        root->AddChild(child);
    }
    manager.InstallRoot(root);
    manager.OnRootLoaded();
    return root;
}

} // namespace uitest
