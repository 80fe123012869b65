// One typed argument of a game message (also used for its target).
#pragma once

#include <cstdint>
#include <memory>

#include "core/String.h"

class MessageArg {
public:
    enum Tag : int32_t { kNone = 0, kNetworkId = 1, kInt = 2, kUnsigned = 3, kFloat = 4, kString = 8 };

    MessageArg() = default;
    explicit MessageArg(int32_t value) : mValue(uint32_t(value)), mTag(kInt) {}
    explicit MessageArg(uint32_t value) : mValue(value), mTag(kUnsigned) {}
    // Owns a copy of the text.
    explicit MessageArg(const String& text) : mTag(kString), mString(std::make_unique<String>(text)) {}
    MessageArg(const MessageArg& other) { *this = other; }
    MessageArg& operator=(const MessageArg& other)
    {
        if (this != &other) {
            mValue = other.mValue;
            mTag = other.mTag;
            mString = other.mString ? std::make_unique<String>(*other.mString) : nullptr;
        }
        return *this;
    }
    virtual ~MessageArg() = default;

    int32_t GetTag() const { return mTag; }
    int32_t GetInt() const { return int32_t(mValue); }
    uint32_t GetUnsigned() const { return mValue; }
    // Null unless the argument holds a text.
    const String* GetString() const { return mString.get(); }

private:
    uint32_t mValue = 0;
    int32_t mTag = kNone;
    std::unique_ptr<String> mString;
};
