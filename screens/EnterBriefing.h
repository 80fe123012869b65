// The single-player mission-loading screen (screen 15). Its key handling, drawing and game-message
// handling are the container's; the network game's loading screen builds on it.
#pragma once

#include "screens/ProcessContainer.h"

class EnterBriefing : public ProcessContainer {
public:
    const String& GetClassName() const override;
};
