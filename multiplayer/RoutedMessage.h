// The game message kinds, how a message argument travels, and the routed messages that carry one
// router message between machines.
#pragma once

#include <cstdint>
#include <memory>

#include "net/NetMessage.h"
#include "objects/MessageArg.h"

// An odd number of thousands travels from a client to the server, an even one the other way.
enum GameMessageType : uint16_t {
    kJoinRequestMessage = 3001,
    kPasswordMessage = 3002,
    kPlayerEntryMessage = 3003,
    kPasswordRequestMessage = 4001,
    kJoinAcceptMessage = 4002,
    kDisconnectMessage = 4003,
    kRoutedSetupToServer = 5001,
    kRoutedSetupToClient = 6001,
    kGameSetupMessage = 6002,
    kRoutedBriefingToServer = 7001,
    kRoutedBriefingToClient = 8001,
    kRoutedLoadToServer = 9001,
    kRoutedGameToServer = 9002,
    kRoutedEndToServer = 9003,
    kDatestampReportMessage = 9004,
    kRoutedLoadToClient = 10001,
    kRoutedGameToClient = 10002,
    kRoutedEndToClient = 10003,
    kDatestampQueryMessage = 10006,
    kRoutedChatToServer = 11001,
    kRoutedChatToClient = 12001,
    kPhaseChangeMessage = 12002,
};

inline bool IsClientToServerType(uint16_t type)
{
    return (type / 1000) % 2 == 1;
}

// One byte a turn of 256 steps, the nearest one. Angles that are not finite, or too large to mean
// a direction, give 0.
uint8_t AngleToByte(float angle);
float ByteToAngle(uint8_t byte);
// An orientation as three angle bytes, in wire order.
void QuatToBytes(const Quat& quat, uint8_t (&bytes)[3]);
Quat QuatFromBytes(const uint8_t (&bytes)[3]);

// One code byte, then the value in the narrowest form that holds it. False when the argument
// has no payload to write (an unset vector or text) or the buffer refuses.
bool WriteMessageArg(CommBuffer& buffer, const MessageArg& arg);
// False on an unknown code or a short read; the argument is then none.
bool ReadMessageArg(CommBuffer& buffer, MessageArg& arg);

// The creator of every game kind: only packets that came over a connection are taken, so a
// datagram from an address cannot pose as a peer.
template <class M>
std::unique_ptr<NetMessage> CreateGameMessage(NetworkID sender, std::unique_ptr<NetAddress> address, CommBuffer* packet)
{
    if (address || sender == kUnknownMachineId || packet == nullptr)
        return nullptr;
    return std::make_unique<M>(sender, packet);
}

// A router message (target kind, target, symbol, two arguments) as one network message.
class RoutedMessage : public NetMessage {
public:
    RoutedMessage(uint16_t type, int32_t targetKind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                  const MessageArg& arg2);
    RoutedMessage(NetworkID sender, CommBuffer* packet);
    RoutedMessage(const RoutedMessage& other) = default;

    bool Encode(CommBuffer* buffer) const override;
    std::unique_ptr<NetMessage> Clone() const override { return std::make_unique<RoutedMessage>(*this); }
    // Hands the message to the session's router; nothing without one, nor for a symbol that does
    // not travel in this kind.
    void Execute(NetPort* receiver) override;
    // Whether the symbol's message class is the one this kind carries (the sender's choice of kind).
    bool CarriesItsClass() const;

    // The twelve routed kinds.
    static bool IsRoutedType(uint16_t type);
    // The routed kind of a symbol's message class 1-6 in one direction; 0 for any other class.
    static uint16_t TypeOfClass(int32_t messageClass, bool toServer);
    // Refused for a type that is not a routed kind.
    static void Register(NetPort& port, uint16_t type);
    static void Unregister(NetPort& port, uint16_t type);
    static void Reregister(NetPort& port, uint16_t type);

    int32_t mTargetKind = 0;
    MessageArg mTarget;
    int32_t mSymbol = 0;
    MessageArg mArg1;
    MessageArg mArg2;
};
