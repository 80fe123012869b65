// Decodes a packet with the creator that the handler sets of either side register for its type;
// a message that decodes must encode, and that encoding must decode and encode to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "multiplayer/ConnectionMessages.h"
#include "multiplayer/HandlerSets.h"
#include "multiplayer/RoutedMessage.h"
#include "net/NetHost.h"

namespace {

// Every creator of every client and server set, in every game mode.
MessageRegistry AllCreators()
{
    NetHost host("127.0.0.1", 1);
    MessageRegistry all;
    auto take = [&all](const NetPort& port) {
        for (const auto& [type, creator] : port.GetRegistry())
            all[type] = creator;
    };
    take(ClientJoinEndpoint(host, nullptr));
    take(ClientSetupEndpoint(host, nullptr));
    take(ClientBriefingEndpoint(host, nullptr));
    ClientInGameEndpoint clientGame(host, nullptr);
    for (int mode : {2, 4}) {
        clientGame.SetMode(mode);
        take(clientGame);
    }
    take(ServerOptionsEndpoint(host, nullptr));
    take(ServerBriefingEndpoint(host, nullptr));
    ServerInGameEndpoint serverGame(host, nullptr);
    for (int mode : {3, 4}) {
        serverGame.SetMode(mode);
        take(serverGame);
    }
    // The ended mode's kinds (that mode also ends the mission, which needs a game).
    RegisterGameKind(serverGame, kRoutedEndToServer);
    RegisterGameKind(clientGame, kRoutedEndToClient);
    take(serverGame);
    take(clientGame);
    all[kServerStatusMessage] = GameServerInfo::Create;
    return all;
}

bool HasQuaternion(const NetMessage& message)
{
    const auto* routed = dynamic_cast<const RoutedMessage*>(&message);
    return routed != nullptr &&
           (routed->mTarget.GetTag() == MessageArg::kQuat || routed->mArg1.GetTag() == MessageArg::kQuat ||
            routed->mArg2.GetTag() == MessageArg::kQuat);
}

std::unique_ptr<NetMessage> DecodeMessage(const MessageRegistry& registry, const CommBuffer& bytes, bool fromAddress)
{
    std::unique_ptr<ReceivedPacket> packet =
        fromAddress ? ReceivedPacket::ReceivedPacketFromAddress(NetAddress(NetAddress::kUdp, "127.0.0.1", 2347), bytes)
                    : std::make_unique<ReceivedPacket>(NetworkID(1), bytes);
    return packet->Decode(registry);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const MessageRegistry registry = AllCreators();
    if (size < 1 || size > 65535)
        return 0;
    const bool fromAddress = (data[0] & 1) != 0;
    CommBuffer buffer;
    if (!buffer.SetData(uint32_t(size - 1), data + 1, false))
        return 0;
    std::unique_ptr<NetMessage> message = DecodeMessage(registry, buffer, fromAddress);
    if (!message)
        return 0;
    CommBuffer first;
    if (!message->Encode(&first))
        std::abort(); // what decoded must be sendable again
    const std::unique_ptr<NetMessage> again = DecodeMessage(registry, first, fromAddress);
    if (!again)
        std::abort();
    CommBuffer second;
    if (!again->Encode(&second) || second.GetLength() != first.GetLength())
        std::abort();
    // A quaternion travels as three angle bytes rebuilt through a rotation: a step may move.
    if (!HasQuaternion(*message) && std::memcmp(first.GetData(), second.GetData(), first.GetLength()) != 0)
        std::abort();
    const std::unique_ptr<NetMessage> copy = again->Clone();
    return 0;
}
