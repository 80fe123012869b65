// Packet encoding and decoding speed, and messages per second delivered one way (client to server)
// over a TCP/IP connection on the loopback.
#include <benchmark/benchmark.h>

#include <memory>

#include "net/CommBuffer.h"
#include "net/Connection.h"
#include "net/NetHost.h"
#include "net/TcpIpSocket.h"

namespace {

// A typical game message: type, object id, flags, a position, a heading and velocity, a name.
bool EncodeTypical(CommBuffer& buffer, uint32_t id)
{
    // The reset lets one buffer serve every call without messages piling up. The chain stops at
    // the first failed write and returns false, and its field order must match the reads in the
    // decode benchmark.
    buffer.Reset();
    return buffer.WriteUInt16(9005) && buffer.WriteUInt32(id) && buffer.WriteInt16(3) &&
           buffer.WriteRangedFloat(1200.5f, 0, 16384) && buffer.WriteRangedFloat(8000.25f, 0, 16384) &&
           buffer.WriteRangedFloat(35.0f, 0, 16384) && buffer.WriteFloat(1.25f) && buffer.WriteFloat(-3.5f) &&
           buffer.WriteFloat(0.75f) && buffer.WriteCString("Alpha Company 1");
}

void BM_CommBufferEncode(benchmark::State& state)
{
    CommBuffer buffer;
    uint32_t id = 0;
    for (auto _ : state) {
        // The id changes on every pass, and the result and data are kept observable so the
        // compiler can't drop the work.
        benchmark::DoNotOptimize(EncodeTypical(buffer, ++id));
        benchmark::DoNotOptimize(buffer.GetData());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes"] = buffer.GetLength();
}
BENCHMARK(BM_CommBufferEncode);

void BM_CommBufferDecode(benchmark::State& state)
{
    CommBuffer buffer;
    EncodeTypical(buffer, 77);
    for (auto _ : state) {
        // The message is encoded once; rewinding lets each pass read the same bytes from the
        // start.
        buffer.Rewind();
        uint16_t type;
        uint32_t id;
        int16_t flags;
        float x, y, z, heading, vx, vy;
        // Starts null so that the delete below is harmless when a read fails before the name is
        // reached.
        char* name = nullptr;
        const bool ok = buffer.ReadUInt16(&type) && buffer.ReadUInt32(&id) && buffer.ReadInt16(&flags) &&
                        buffer.ReadRangedFloat(&x, 0, 16384) && buffer.ReadRangedFloat(&y, 0, 16384) &&
                        buffer.ReadRangedFloat(&z, 0, 16384) && buffer.ReadFloat(&heading) && buffer.ReadFloat(&vx) &&
                        buffer.ReadFloat(&vy) && buffer.ReadCString(&name);
        benchmark::DoNotOptimize(ok);
        // The name comes back as an array the caller must free, so its release is part of the
        // timed work.
        delete[] name;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CommBufferDecode);

class TypicalMessage : public NetMessage {
public:
    TypicalMessage() : NetMessage(9005, kLocalMachineId) {}
    bool Encode(CommBuffer* buffer) const override { return EncodeTypical(*buffer, 5); }
    std::unique_ptr<NetMessage> Clone() const override { return std::make_unique<TypicalMessage>(*this); }
    void Execute(NetPort*) override {}
};

// One way only: the client sends a batch and the server takes it; nothing is answered.
void BM_TcpOneWayDelivery(benchmark::State& state)
{
    WinsockStartup();
    // Port 0 lets the system pick a free port, which the client then reads back from the listener.
    TcpIpListeningPort listener(NetAddress(NetAddress::kTcpIp, "127.0.0.1", 0));
    Connection client(NetAddress(NetAddress::kTcpIp, "127.0.0.1", listener.GetLocalAddress().GetPort()), kServerId);
    // Both ends run on this one thread, so each must be polled in turn for the connection to
    // progress.
    while (!listener.HasPending()) {
        client.Poll();
        listener.PollAccept();
    }
    std::unique_ptr<TcpIpSocket> accepted;
    listener.TakeAccepted(&accepted, Connection::kDefaultBufferSize, Connection::kDefaultBufferSize);
    Connection server(std::move(accepted), 1);
    // The server side can be accepted before the client has noticed, so the client is polled until
    // it leaves the connecting state.
    while (client.GetState() == NetSocket::kConnecting)
        client.Poll();
    const TypicalMessage message;
    const int batch = int(state.range(0));
    int64_t received = 0;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i)
            client.Send(&message);
        int got = 0;
        // The next batch waits until this one has fully arrived. A batch of 1 thus times single
        // deliveries, while 20 lets messages share the polls.
        while (got < batch) {
            client.Poll();
            server.Poll();
            std::unique_ptr<ReceivedPacket> packet;
            while (server.TakePacket(&packet))
                ++got;
        }
        received += got;
    }
    // Counts messages rather than batches: 3 iterations of 20 report 60 items.
    state.SetItemsProcessed(received);
    state.SetLabel("messages delivered client to server");
    client.Close();
    server.Close();
    WinsockCleanup();
}
BENCHMARK(BM_TcpOneWayDelivery)->Arg(1)->Arg(20);

} // namespace
