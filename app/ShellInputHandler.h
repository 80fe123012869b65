// The input handlers of the states without a battle: the shell's menus and the movies.
#pragma once

#include "app/InputHandler.h"

// The menus: the UI manager sees every message first; the handler only takes Print Screen.
class ShellInputHandler : public InputHandler {
public:
    static constexpr int32_t kCommandScreenShot = 4;

    bool Init() override;
    bool BindKeys() override;
    void ExecuteCommand(int32_t id) override;
};

// A playing movie: Escape, Space, Enter or a button's release skips it.
class MovieInputHandler : public InputHandler {
public:
    bool Init() override;
    bool BindKeys() override;
    bool OnMouseUp(int x, int y, int button, bool shift, bool control, bool alt) override;
    void ExecuteCommand(int32_t id) override;
};
