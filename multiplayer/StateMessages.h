// The object and platoon state kinds: platoon states and snapshots both ways, the host's batches,
// object creation and removal, and the five symbols that travel with object ids or vectors.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/String.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "multiplayer/RoutedMessage.h"
#include "objects/ObjectKind.h"

class GameObject;
class Router;

enum StateMessageType : uint16_t {
    kPlatoonStateToServer = 9005,
    kPlatoonSnapshotToServer = 9006,
    kSetTargetToServer = 9007,
    kDropTargetToServer = 9008,
    kObjectCreateMessage = 10004,
    kObjectRemoveMessage = 10005,
    kPlatoonStateToClient = 10007,
    kPlatoonSnapshotToClient = 10008,
    kFireAtToClient = 10009,
    kDamageToClient = 10010,
    kSetTargetToClient = 10011,
    kDropTargetToClient = 10012,
    kPlatoonStateBatch = 10013,
    kReleaseBombToClient = 10014,
};

// Object ids travel in 16 bits, 0xFFFF for none; larger ids cannot be written.
bool WriteObjectIdField(CommBuffer& buffer, ObjectId id);
bool ReadObjectIdField(CommBuffer& buffer, ObjectId& id);
// Map coordinates over [0, 16384] in steps of a third. A read value is the one that writes back
// to the same word.
bool WriteMapCoordinate(CommBuffer& buffer, float value);
bool ReadMapCoordinate(CommBuffer& buffer, float& value);

// Serial-number order of 16-bit sequences: newer when 1 to 32767 steps ahead, so the count may wrap.
inline bool IsNewerSequence(uint16_t arriving, uint16_t stored)
{
    const uint16_t ahead = uint16_t(arriving - stored);
    return ahead >= 1 && ahead <= 32767;
}

// The state of one moving object. Heading and orientation are held as their wire bytes, so a
// decoded state writes back unchanged.
struct MotionState {
    static constexpr uint8_t kFullPosition = 0x01;
    static constexpr uint8_t kGroundPosition = 0x02;
    static constexpr uint8_t kFirstVector = 0x04;
    static constexpr uint8_t kSecondVector = 0x08;
    static constexpr uint8_t kHeading = 0x10;
    static constexpr uint8_t kOrientation = 0x20;
    static constexpr uint8_t kAllFlags = 0x3F;
    // What a platoon's vehicles send: position, first vector, heading or orientation.
    static constexpr uint8_t kVehicleFlags = kFullPosition | kFirstVector | kHeading | kOrientation;

    static MotionState Take(const GameObject& object, uint8_t requested);
    bool Write(CommBuffer& buffer) const;
    // A ground position takes its height from the terrain (0 without one).
    bool Read(CommBuffer& buffer);
    // Delivers the state's symbols to the object through the router.
    void Apply(Router& router, GameObject* object) const;

    uint8_t mFlags = 0;
    Vector3 mPosition;
    Vector3 mFirstVector;
    Vector3 mSecondVector;
    uint8_t mHeading = 0;
    uint8_t mOrientation[3] = {0, 0, 0};
};

// A platoon's heading, position and vehicles with their goals (9005 from a client, 10007 from
// the host, which also numbers each platoon's states).
class PlatoonStateMessage : public NetMessage {
public:
    static constexpr int kMaxVehicles = 5;
    struct Vehicle {
        ObjectId mId = kNoObjectId;
        Vector2 mGoal;
        MotionState mState;
    };

    // Invalid unless the object is a platoon.
    PlatoonStateMessage(uint16_t type, const GameObject* platoon, bool detailed);
    PlatoonStateMessage(NetworkID sender, CommBuffer* packet);

    bool Encode(CommBuffer* buffer) const override;
    std::unique_ptr<NetMessage> Clone() const override { return std::make_unique<PlatoonStateMessage>(*this); }
    void Execute(NetPort* receiver) override;

    ObjectId mPlatoon = kNoObjectId;
    uint8_t mHeading = 0;
    Vector3 mPosition;
    bool mDetailed = false;
    uint8_t mCount = 0;
    std::array<Vehicle, kMaxVehicles> mVehicles{};
    uint16_t mSequence = 0;
};

// Every vehicle of a platoon with its whole motion state, sent when the platoon is taken over
// by hand (9006 from a client, 10008 from the host).
class PlatoonSnapshotMessage : public NetMessage {
public:
    static constexpr int kMaxVehicles = 5;
    struct Vehicle {
        ObjectId mId = kNoObjectId;
        MotionState mState;
    };

    PlatoonSnapshotMessage(uint16_t type, const GameObject* platoon);
    PlatoonSnapshotMessage(NetworkID sender, CommBuffer* packet);

    bool Encode(CommBuffer* buffer) const override;
    std::unique_ptr<NetMessage> Clone() const override { return std::make_unique<PlatoonSnapshotMessage>(*this); }
    void Execute(NetPort* receiver) override;

    ObjectId mPlatoon = kNoObjectId;
    uint8_t mHeading = 0;
    Vector3 mPosition;
    uint8_t mCount = 0;
    std::array<Vehicle, kMaxVehicles> mVehicles{};
    uint16_t mSequence = 0;
};

// The host's partial platoon states for one client in one frame: encoded 10007 packets.
class PlatoonStateBatchMessage : public NetMessage {
public:
    static constexpr size_t kMaxEntries = 255;

    PlatoonStateBatchMessage();
    PlatoonStateBatchMessage(NetworkID sender, CommBuffer* packet);

    // False when the batch is full or the message does not encode.
    bool Add(const NetMessage& message);
    // An entry encoded already: one state goes into several players' batches encoded once.
    bool Add(const CommBuffer& encoded);
    // Empties the batch for the next frame; the entries' buffers are kept for reuse.
    void Clear() { mCount = 0; }
    size_t GetCount() const { return mCount; }
    bool Encode(CommBuffer* buffer) const override;
    std::unique_ptr<NetMessage> Clone() const override { return std::make_unique<PlatoonStateBatchMessage>(*this); }
    // Runs each nested 10007 in order; a nested packet of another kind is skipped.
    void Execute(NetPort* receiver) override;

private:
    // The first mCount are the batch; the rest are buffers of earlier frames.
    std::vector<CommBuffer> mEntries;
    size_t mCount = 0;
};

// A new object on the clients: its template, owner, id, whole motion state and linked object.
class ObjectCreateMessage : public NetMessage {
public:
    explicit ObjectCreateMessage(const GameObject& object);
    ObjectCreateMessage(NetworkID sender, CommBuffer* packet);

    bool Encode(CommBuffer* buffer) const override;
    std::unique_ptr<NetMessage> Clone() const override { return std::make_unique<ObjectCreateMessage>(*this); }
    void Execute(NetPort* receiver) override;

    String mTemplateName;
    int32_t mOwner = 0;
    ObjectId mObject = kNoObjectId;
    MotionState mState;
    ObjectId mLinked = kNoObjectId;
};

class ObjectRemoveMessage : public NetMessage {
public:
    explicit ObjectRemoveMessage(ObjectId id) : NetMessage(kObjectRemoveMessage, kLocalMachineId), mObject(id) {}
    ObjectRemoveMessage(NetworkID sender, CommBuffer* packet);

    bool Encode(CommBuffer* buffer) const override;
    std::unique_ptr<NetMessage> Clone() const override { return std::make_unique<ObjectRemoveMessage>(*this); }
    void Execute(NetPort* receiver) override;

    ObjectId mObject = kNoObjectId;
};

// One object symbol in a fixed form; the kind decides which fields travel.
class ObjectSymbolMessage : public NetMessage {
public:
    ObjectSymbolMessage(NetworkID sender, CommBuffer* packet);

    bool Encode(CommBuffer* buffer) const override;
    std::unique_ptr<NetMessage> Clone() const override { return std::make_unique<ObjectSymbolMessage>(*this); }
    // Hands the symbol to the session's router as a message from the sender.
    void Execute(NetPort* receiver) override;
    int32_t GetSymbol() const;

    ObjectId mTarget = kNoObjectId;
    ObjectId mArgument = kNoObjectId;
    uint16_t mValue = 0;
    bool mFlag = false;
    Vector3 mFirst;
    Vector3 mSecond;

protected:
    ObjectSymbolMessage(uint16_t type, ObjectId target) : NetMessage(type, kLocalMachineId), mTarget(target) {}
};

class Symbol36Message : public ObjectSymbolMessage {
public:
    Symbol36Message(uint16_t type, ObjectId target, ObjectId argument, bool flag);
};

class Symbol40Message : public ObjectSymbolMessage {
public:
    Symbol40Message(uint16_t type, ObjectId target) : ObjectSymbolMessage(type, target) {}
};

class Symbol41Message : public ObjectSymbolMessage {
public:
    Symbol41Message(ObjectId target, ObjectId argument);
};

class Symbol9Message : public ObjectSymbolMessage {
public:
    Symbol9Message(ObjectId target, uint16_t value);
};

class Symbol73Message : public ObjectSymbolMessage {
public:
    // A missing vector travels as zeros.
    Symbol73Message(ObjectId target, const Vector3* first, const Vector3* second);
};

bool IsStateMessageType(uint16_t type);
// Registers the creator of a state kind; false for any other type.
bool RegisterStateMessage(NetPort& port, uint16_t type);
