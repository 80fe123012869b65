// The input handlers: the base protocol and the handlers of the movie, shell and game states.
#pragma once

#include <cstdint>

#include "app/KeyEvent.h"

class InputHandler {
public:
    InputHandler() = default;
    virtual ~InputHandler() = default;

    virtual bool Init() = 0;
    virtual bool BindKeys() { return true; }
    virtual bool OnKey(const KeyEvent&) { return false; }
    virtual bool OnMouseMove(int, int, bool, bool, bool) { return false; }
    virtual bool OnMouseDown(int, int, int, bool, bool, bool) { return false; }
    virtual bool OnMouseUp(int, int, int, bool, bool, bool) { return false; }
    virtual bool OnDoubleClick(int, int, int, bool, bool, bool) { return false; }
    virtual bool IsDragging() { return false; }
    virtual void Idle() {}
    virtual void ExecuteCommand(int32_t) {}
    // The game handler's command mode; the others have none.
    virtual void SetCommandMode(int32_t, bool) {}
    virtual int32_t GetCommandMode() const { return 0; }

    bool IsInitialized() const { return mInitialized; }
    // The in-game root dialog's confirm button: carries out the pending action when the player
    // confirmed (1 give up, 3 leave the battle, 5 leave the network game).
    void ConfirmPendingAction(bool confirmed);

    bool mInitialized = false;
    // A question code of the shell pop-up (4 after a failed start, 5 on a lost connection).
    int32_t mMode = 0;
    int32_t mPendingAction = 0;
};

class GameInputHandler : public InputHandler {
public:
    bool Init() override;
    // Every command of a battle passes here, so the journal can record it first.
    void ExecuteCommand(int32_t id) override;
    void SetCommandMode(int32_t mode, bool) override { mCommandMode = mode; }
    int32_t GetCommandMode() const override { return mCommandMode; }

    int32_t mCommandMode = 0;
};

class ShellInputHandler : public InputHandler {
public:
    bool Init() override;
};

class MovieInputHandler : public InputHandler {
public:
    bool Init() override;
};
