// The input handlers' base: key bindings, the handler protocol and the pending confirmation.
#pragma once

#include <cstdint>

#include "app/KeyEvent.h"
#include "core/RBTree.h"
#include "core/Vector2.h"

// The binding maps' order of strokes: code x 65536 + released x 8 + shift x 4 + control x 2 + alt.
uint32_t KeyStrokeOrder(const KeyEvent& key);

class InputHandler {
public:
    InputHandler() = default;
    InputHandler(const InputHandler&) = delete;
    InputHandler& operator=(const InputHandler&) = delete;
    virtual ~InputHandler() = default;

    virtual bool Init() = 0;
    virtual bool BindKeys() { return true; }
    // Looks the stroke up; a hit executes its command and consumes the key.
    virtual bool OnKey(const KeyEvent& key);
    virtual bool OnMouseMove(int, int, bool, bool, bool) { return false; }
    virtual bool OnMouseDown(int, int, int, bool, bool, bool) { return false; }
    virtual bool OnMouseUp(int, int, int, bool, bool, bool) { return false; }
    virtual bool OnDoubleClick(int, int, int, bool, bool, bool) { return false; }
    // (-1, -1): no point.
    virtual Vector2 GetDragStart() const { return Vector2(-1.0f, -1.0f); }
    virtual Vector2 GetMousePosition() const { return Vector2(-1.0f, -1.0f); }
    virtual bool IsDragging() const { return false; }
    virtual void Idle() {}
    virtual void ExecuteCommand(int32_t) {}
    // The game handler's command mode; the others have none.
    virtual void SetCommandMode(int32_t, bool) {}
    virtual int32_t GetCommandMode() const { return 0; }

    // Binds the stroke to the command; a bound stroke is replaced only when asked, else false.
    bool BindKey(int32_t command, const KeyEvent& key, bool replace);
    // The command bound to the stroke; false when none is.
    bool FindBinding(const KeyEvent& key, int32_t& command) const;
    bool IsInitialized() const { return mInitialized; }
    // The in-game root dialog's confirm button: carries out the pending action when the player
    // confirmed (1 give up, 3 leave the battle, 5 leave the network game).
    void ConfirmPendingAction(bool confirmed);

    bool mInitialized = false;
    // What a confirmation or the shell pop-up's answer acts on: 3 is the game's Escape, 4 a failed
    // start, 5 a lost connection; the screens and dialogs keep their own codes here.
    int32_t mPendingAction = 0;

protected:
    static bool Find(const RBTree<uint32_t, int32_t>& bindings, const KeyEvent& key, int32_t& command);
    static bool Bind(RBTree<uint32_t, int32_t>& bindings, int32_t command, const KeyEvent& key, bool replace);

    RBTree<uint32_t, int32_t> mBindings;
};

// A stroke: a key going down (or let go) with the modifiers held.
KeyEvent MakeStroke(uint32_t code, bool released = false, bool shift = false, bool control = false, bool alt = false);
