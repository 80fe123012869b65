// One typed argument of a game message (also its target), and the message symbol tables.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/Quat.h"
#include "core/String.h"
#include "core/Vector2.h"
#include "core/Vector3.h"

class GameObject;

// Owned payloads of tags 5-7 live inside the argument, tag 8's text on the heap; tag 5 may also
// refer to the caller's vector (SetVector3Ref), and tag 9 never owns its object. Arguments come from scripts and from
// the network, so receivers read them only through the checked accessors below.
class MessageArg {
public:
    enum Tag : int32_t {
        kNone = 0,
        kNetworkId = 1,
        kInt = 2,
        kUnsigned = 3,
        kFloat = 4,
        kVector3 = 5,
        kVector2 = 6,
        kQuat = 7,
        kString = 8,
        kObject = 9,
    };

    MessageArg() = default;
    explicit MessageArg(int32_t value) { SetInt(value); }
    explicit MessageArg(uint32_t value) { SetUnsigned(value); }
    // A signed byte is a network id (the sender or target machine).
    explicit MessageArg(int8_t networkId) { SetNetworkId(networkId); }
    explicit MessageArg(GameObject* object) { SetObject(object); }
    // Owns a copy of the text.
    explicit MessageArg(const String& text) { SetString(text); }
    MessageArg(const MessageArg& other) { *this = other; }
    MessageArg& operator=(const MessageArg& other);
    virtual ~MessageArg() { Clear(); }

    MessageArg& SetNone();
    MessageArg& SetNetworkId(int8_t id);
    MessageArg& SetInt(int32_t value);
    MessageArg& SetUnsigned(uint32_t value);
    MessageArg& SetFloat(float value);
    // Refers to the caller's vector, which must outlive the argument.
    MessageArg& SetVector3Ref(const Vector3* vector);
    MessageArg& SetVector3(const Vector3& vector);
    MessageArg& SetVector2(const Vector2& vector);
    MessageArg& SetQuat(const Quat& quat);
    MessageArg& SetString(const String& text);
    MessageArg& SetString(const char* text);
    MessageArg& SetObject(GameObject* object);

    int32_t GetTag() const { return mTag; }
    bool IsOwned() const { return mOwns; }
    bool IsNone() const { return mTag == kNone; }

    // The 32-bit value word as it is, whatever the tag (targets name objects by it); 0 for the
    // pointer tags 5-9.
    uint32_t GetValueWord() const { return HoldsPointer() ? 0u : mValue.word; }
    int32_t GetInt() const { return int32_t(GetValueWord()); }
    uint32_t GetUnsigned() const { return GetValueWord(); }

    // Checked reads: true and the value only when the tag matches.
    bool ReadNetworkId(int8_t& out) const;
    bool ReadInt(int32_t& out) const;
    bool ReadUnsigned(uint32_t& out) const;
    bool ReadFloat(float& out) const;
    // Tag 2 or 3, as a signed value (flags and counts sent either way).
    bool ReadInteger(int32_t& out) const;
    // Null unless the tag matches and the payload is there.
    const Vector3* GetVector3() const { return mTag == kVector3 ? mValue.vector3 : nullptr; }
    const Vector2* GetVector2() const { return mTag == kVector2 ? mValue.vector2 : nullptr; }
    const Quat* GetQuat() const { return mTag == kQuat ? mValue.quat : nullptr; }
    const String* GetString() const { return mTag == kString ? mValue.string : nullptr; }
    GameObject* GetObject() const { return mTag == kObject ? mValue.object : nullptr; }

    // Frees an owned payload; tag and owns flag stay for the caller to set.
    void Clear();

    // The name of a tag for log lines ("Float", "Vector3", ...).
    static const char* TagName(int32_t tag);

private:
    bool HoldsPointer() const { return mTag >= kVector3 && mTag <= kObject; }

    // Wide enough for a pointer; files and packets carry the 32-bit forms only.
    union Value {
        uint32_t word;
        const Vector3* vector3;
        Vector2* vector2;
        Quat* quat;
        String* string;
        GameObject* object;
    };

    // Points the value at the inside storage, holding a copy of payload.
    template <typename T>
    T* StoreInside(const T& payload);

    Value mValue{0};
    // Owned vectors and quaternions: messages carry them every frame, so they stay off the heap.
    alignas(Quat) unsigned char mInside[sizeof(Quat)] = {};
    int32_t mTag = kNone;
    bool mOwns = false;
};

// An argument that holds the float.
inline MessageArg FloatArg(float value)
{
    MessageArg arg;
    arg.SetFloat(value);
    return arg;
}

// "No Argument", "Float: 1.5", "Vector3: NULL" ... as the log shows arguments.
std::ostream& operator<<(std::ostream& out, const MessageArg& arg);

// Logs that a message was dropped because an argument was not of the wanted type.
void LogIgnoredMessage(const char* receiver, int32_t symbol, int32_t wantedTag, const MessageArg& arg);

constexpr int32_t kMessageSymbolCount = 126;

// Symbols carry no names: "Unregistered Message Symbol" for every one.
const String& GetMessageSymbolName(int32_t symbol);
// "Unknown Message Target" for every target.
const String& GetMessageTargetName(const MessageArg& target);
// The network message class 0-7 of a symbol; -1 with a log line outside 0-125.
int32_t GetMessageClass(int32_t symbol);
