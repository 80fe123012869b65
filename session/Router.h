// Delivers game messages by target kind: one object, all objects, a force, or the game itself.
#pragma once

#include <vector>

#include "session/MessageArg.h"

struct RoutedMessage {
    int32_t mTargetKind = 0;
    MessageArg mTarget;
    int32_t mSymbol = 0;
    MessageArg mArg1;
    MessageArg mArg2;
};

class Router {
public:
    static constexpr int32_t kTargetObject = 0;
    static constexpr int32_t kTargetAllObjects = 1;
    static constexpr int32_t kTargetForce = 2;
    static constexpr int32_t kTargetNone = 4;

    Router() = default;
    virtual ~Router() = default;

    // The one entry for every sender.
    virtual void SendMessage(int32_t targetKind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                             const MessageArg& arg2);
    virtual void Update(float) {}

    // What was delivered so far, in order; the object and force receivers come later.
    const std::vector<RoutedMessage>& GetDelivered() const { return mDelivered; }

protected:
    // The game-level messages (mission load steps, battle start and end).
    virtual void HandleGameMessage(const RoutedMessage& message);

private:
    std::vector<RoutedMessage> mDelivered;
};
