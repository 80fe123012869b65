// The base of every game screen, panel and dialog: a container that hears routed game messages and the tick.
#pragma once

#include <cstdint>

#include "ui/VContainer.h"

class MessageArg;
class Surface;

class ProcessContainer : public VContainer {
public:
    const String& GetClassName() const override;
    int GetKind() const override { return kKindScreen; }

    // Passes the message to every child of kind 2, the last child first.
    virtual void OnGameMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                               const MessageArg& arg2);
    // The frame's time step, passed the same way.
    virtual void Tick(float dt);

    // The widget as a game screen; null for none or for anything not of kind 2.
    static ProcessContainer* Of(VComponent* widget);
    // A picture of the missions' folder by its plain name (a peer may send the name), as the
    // renderer's surface; null for a name with a folder in it and for a file that is not there.
    static Surface* ScenarioPicture(const String& name);
};
