// A router that keeps a copy of every message sent through it, then delivers it as usual.
#pragma once

#include <cstdint>
#include <vector>

#include "objects/GameObject.h"
#include "objects/MessageArg.h"
#include "session/Router.h"

// A message as it was sent. The arguments are owned copies: a vector the sender only lent is
// copied, and an object is kept by its id (an unsigned value), so nothing here goes stale.
struct SentMessage {
    int32_t mTargetKind = 0;
    MessageArg mTarget;
    int32_t mSymbol = 0;
    MessageArg mArg1;
    MessageArg mArg2;
};

class RecordingRouter : public Router {
public:
    bool SendMessage(int32_t targetKind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                     const MessageArg& arg2) override
    {
        mSent.push_back({targetKind, Keep(target), symbol, Keep(arg1), Keep(arg2)});
        return Router::SendMessage(targetKind, target, symbol, arg1, arg2);
    }

    // The symbols sent, in order.
    std::vector<int32_t> Symbols() const
    {
        std::vector<int32_t> symbols;
        for (const SentMessage& message : mSent)
            symbols.push_back(message.mSymbol);
        return symbols;
    }

    int Count(int32_t symbol) const
    {
        int count = 0;
        for (const SentMessage& message : mSent)
            count += message.mSymbol == symbol ? 1 : 0;
        return count;
    }

    std::vector<SentMessage> mSent;

private:
    static MessageArg Keep(const MessageArg& arg)
    {
        MessageArg kept;
        if (const Vector3* vector = arg.GetVector3())
            kept.SetVector3(*vector);
        else if (arg.GetTag() == MessageArg::kObject)
            kept.SetUnsigned(arg.GetObject() != nullptr ? arg.GetObject()->mId : kNoObjectId);
        else
            kept = arg; // every other payload is a value or an owned copy
        return kept;
    }
};
