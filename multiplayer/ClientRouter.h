// A client's router of a network game.
#pragma once

#include "multiplayer/NetworkRouter.h"

class ClientRouter : public NetworkRouter {
public:
    ClientRouter() = default;
};
