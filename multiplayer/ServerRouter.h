// The host's router of a network game.
#pragma once

#include "multiplayer/NetworkRouter.h"

class ServerRouter : public NetworkRouter {
public:
    ServerRouter() = default;
};
