// The battle's input handler: mouse selection and picking, command modes and orders, keys and camera.
#pragma once

#include "app/InputHandler.h"

class GameInputHandler : public InputHandler {
public:
    bool Init() override;
    void ExecuteCommand(int32_t id) override;
    void SetCommandMode(int32_t mode, bool) override { mCommandMode = mode; }
    int32_t GetCommandMode() const override { return mCommandMode; }

    int32_t mCommandMode = 0;
};
