// The base of the network game's routers: game messages over the network node.
#pragma once

#include "session/Router.h"

// Sends game messages over the network and delivers what comes back; until the protocol is
// built it delivers at once, as the plain router does.
class NetworkRouter : public Router {
public:
    NetworkRouter() = default;
};
