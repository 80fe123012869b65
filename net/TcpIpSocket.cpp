// TCP/IP streams: connecting, pumping, keep-alive and time-outs; the listening port.
#include "net/TcpIpSocket.h"

#include <new>

#include "core/DebugLog.h"

namespace {

// Runs TCP/IP streams without ever waiting: each Update makes one attempt to connect, send and
// receive, then checks for silence. An outgoing socket starts out connecting and is asked again at
// every Update, while an accepted one starts out connected. SendPacket only queues, so nothing
// leaves until Update runs. Both directions share the open flag, the state and the two times of
// last traffic, and a stream error ends in Close. The listening port holds one accepted handle at
// a time, until TakeAccepted turns it into a socket. Times are in whole seconds.
int64_t Now()
{
    return platform::time(nullptr);
}

} // namespace

// Prepares the buffers only; TcpIpSocketAccepted supplies the handle and marks the socket valid
// once everything else has worked.
TcpIpSocket::TcpIpSocket(uint16_t inputSize, uint16_t outputSize)
{
    AllocateBuffers(inputSize, outputSize);
}

// Valid means that the socket was set up and the attempt begun, not that the peer answered:
// Connect may already have failed, which shows in the state.
TcpIpSocket::TcpIpSocket(const NetAddress& peer, uint16_t inputSize, uint16_t outputSize)
{
    if (peer.GetKind() != NetAddress::kTcpIp || peer.GetPort() == 0)
        return;
    if (!AllocateBuffers(inputSize, outputSize))
        return;
    mPeer = peer;
    mValid = Open();
}

// Takes over the handle whatever happens: it is closed here or by the socket returned. Null means
// there was no memory for the object; other failures return a socket that is not valid, so the
// caller must check both.
std::unique_ptr<TcpIpSocket> TcpIpSocket::TcpIpSocketAccepted(platform::SOCKET handle, uint16_t inputSize,
                                                              uint16_t outputSize)
{
    std::unique_ptr<TcpIpSocket> socket(new (std::nothrow) TcpIpSocket(inputSize, outputSize));
    if (!socket) {
        platform::closesocket(handle);
        return nullptr;
    }
    // Stored before anything else can fail, so that CloseHandle and the destructor find it.
    socket->mHandle = handle;
    platform::sockaddr_in peer;
    int length = sizeof(peer);
    // A missing input buffer stands for both, as AllocateBuffers keeps the two or neither.
    // getpeername can fail when the peer has already gone.
    if (!socket->mInput || platform::getpeername(handle, &peer, &length) != 0) {
        socket->CloseHandle();
        return socket;
    }
    // Small packets leave at once on the host's side too: without this, a relay or state that
    // follows one still unacknowledged waits for the player's delayed acknowledgement.
    const int noDelay = 1;
    if (platform::setsockopt(handle, platform::IPPROTO_TCP, platform::TCP_NODELAY,
                             reinterpret_cast<const char*>(&noDelay), sizeof(noDelay)) != 0) {
        LogSocketError("Brannock: TCP/IP setsockopt() error ");
        socket->CloseHandle();
        return socket;
    }
    socket->mPeer.SetFromSockaddr(NetAddress::kTcpIp, peer);
    socket->mLocal.SetFromSocket(NetAddress::kTcpIp, handle);
    // Update counts on send and recv returning at once; a blocking handle would hold up the caller
    // until data came.
    platform::u_long nonBlocking = 1;
    platform::ioctlsocket(handle, platform::FIONBIO, &nonBlocking);
    socket->mState = kConnected;
    socket->mOpen = true;
    socket->mLastSend = socket->mLastReceive = Now();
    socket->mValid = true;
    return socket;
}

TcpIpSocket::~TcpIpSocket()
{
    CloseHandle();
}

// The buffer objects can exist while their storage does not, hence the IsValid tests. On any
// failure both are dropped.
bool TcpIpSocket::AllocateBuffers(uint16_t inputSize, uint16_t outputSize)
{
    mInput.reset(new (std::nothrow) TcpIpInputBuffer(inputSize));
    mOutput.reset(new (std::nothrow) StreamOutputBuffer(outputSize));
    if (!mInput || !mOutput || !mInput->IsValid() || !mOutput->IsValid()) {
        mInput.reset();
        mOutput.reset();
        return false;
    }
    return true;
}

// Resetting the handle makes a second call harmless, so the destructor may follow Close.
void TcpIpSocket::CloseHandle()
{
    if (mHandle != platform::INVALID_SOCKET)
        platform::closesocket(mHandle);
    mHandle = platform::INVALID_SOCKET;
}

bool TcpIpSocket::Open()
{
    mHandle = platform::socket(platform::AF_INET, platform::SOCK_STREAM, platform::IPPROTO_TCP);
    if (mHandle == platform::INVALID_SOCKET) {
        LogSocketError("Brannock: TCP/IP socket() call fails with error ");
        return false;
    }
    const int noDelay = 1;
    if (platform::setsockopt(mHandle, platform::IPPROTO_TCP, platform::TCP_NODELAY,
                             reinterpret_cast<const char*>(&noDelay), sizeof(noDelay)) != 0) {
        LogSocketError("Brannock: TCP/IP setsockopt() error ");
        CloseHandle();
        return false;
    }
    platform::u_long nonBlocking = 1;
    if (platform::ioctlsocket(mHandle, platform::FIONBIO, &nonBlocking) != 0) {
        LogSocketError("Brannock: TCP/IP ioctlsocket() error ");
        CloseHandle();
        return false;
    }
    platform::sockaddr_in any;
    any.sin_family = platform::AF_INET;
    any.sin_addr.s_addr = platform::INADDR_ANY;
    // Port 0 lets the system choose a free local port.
    any.sin_port = 0;
    if (platform::bind(mHandle, &any, sizeof(any)) != 0) {
        LogSocketError("Brannock: TCP/IP bind() error ");
        CloseHandle();
        return false;
    }
    // The state must be set before Connect, which may replace it at once with connected or failed.
    // The times start now, so the silence limit also covers a connection that never comes about.
    mState = kConnecting;
    mOpen = true;
    mLastSend = mLastReceive = Now();
    Connect();
    return true;
}

// Called again at each Update while connecting: the first call starts the attempt and later ones
// ask how it stands. WSAEISCONN therefore counts as success.
void TcpIpSocket::Connect()
{
    platform::sockaddr_in address;
    if (mPeer.ToSockaddrCaching(&address)) {
        const int result = platform::connect(mHandle, &address, sizeof(address));
        const int error = result == 0 ? 0 : platform::WSAGetLastError();
        if (result == 0 || error == platform::WSAEISCONN) {
            // Read only now, because the socket was bound to any address and the system settles
            // the real one when connecting.
            mLocal.SetFromSocket(NetAddress::kTcpIp, mHandle);
            mState = kConnected;
            return;
        }
        // These mean the attempt is still under way: WSAEWOULDBLOCK just after starting it, the
        // others when asked again before it has finished.
        if (error == platform::WSAEWOULDBLOCK || error == platform::WSAEALREADY || error == platform::WSAEINVAL)
            return;
    } else if (mPeer.IsLookUpPending()) {
        // The peer's name is still being looked up: stay connecting and ask again at the next
        // update (the 300 s silence limit still applies).
        return;
    }
    mOpen = false;
    CloseHandle();
    mState = kFailed;
}

// Drops unsent output and unread input along with the connection, so anything that must still
// reach the peer has to be sent by Update first. The early return also protects a socket whose
// buffers were never made.
void TcpIpSocket::Close()
{
    if (!mValid)
        return;
    mOpen = false;
    mInput->Clear();
    mOutput->Clear();
    CloseHandle();
    mState = kClosed;
}

bool TcpIpSocket::CopyPeerAddress(NetAddress* out) const
{
    if (!mValid || out == nullptr || !mPeer.IsValid())
        return false;
    *out = mPeer;
    return true;
}

// Success means queued, not delivered. kNoRoom also covers a socket that is closed or still
// connecting, so it does not always mean a full buffer.
bool TcpIpSocket::SendPacket(uint8_t flag, uint16_t length, const uint8_t* data)
{
    if (!mValid || !mOpen || (mState != kConnected && mState != kReady) || !mOutput->CanAppend(flag, length)) {
        mResult = kNoRoom;
        return false;
    }
    if (!mOutput->AppendPacket(flag, data, length)) {
        mResult = kAppendFailed;
        return false;
    }
    mResult = kOk;
    return true;
}

void TcpIpSocket::SendPending()
{
    const int sent = platform::send(mHandle, reinterpret_cast<const char*>(mOutput->GetData()), mOutput->GetUsed(), 0);
    if (sent > 0) {
        mLastSend = Now();
        // send may take only part: with 1000 bytes queued and 600 taken, 400 stay for the next
        // Update.
        mOutput->Consume(uint32_t(sent));
    } else if (sent < 0 && platform::WSAGetLastError() != platform::WSAEWOULDBLOCK) {
        Close();
    }
}

void TcpIpSocket::ReceiveInput()
{
    const int got =
        platform::recv(mHandle, reinterpret_cast<char*>(mInput->GetWritePointer()), int(mInput->GetFreeSpace()), 0);
    if (got > 0) {
        mLastReceive = Now();
        // A packet may arrive in pieces, so the buffer works out which ones are complete. Input it
        // finds broken is dealt with in CheckLiveness.
        mInput->CountCompletePackets(uint32_t(got));
    } else if (got == 0 || platform::WSAGetLastError() != platform::WSAEWOULDBLOCK) {
        Close();
    }
}

void TcpIpSocket::CheckLiveness()
{
    if (!mOpen)
        return;
    const int64_t now = Now();
    // Silence in either direction ends the connection, so a peer that stops reading is dropped as
    // well: its full window keeps mLastSend from moving.
    if (now - mLastSend > kTimeoutSeconds || now - mLastReceive > kTimeoutSeconds || mInput->IsBroken()) {
        Close();
        return;
    }
    // Sent only when nothing is queued, since waiting data will renew mLastSend by itself. The
    // queued keep-alive leaves at the next Update, and until then it stops a second one from being
    // added.
    if (now - mLastSend > kKeepAliveSeconds && mOutput->GetUsed() == 0 && (mState == kConnected || mState == kReady))
        mOutput->AppendPacket(kPacketKeepAlive, nullptr, 0);
    DropNonDataPackets();
}

void TcpIpSocket::Update()
{
    if (!mValid || !mOpen)
        return;
    if (mState == kConnecting)
        Connect();
    // Connect may have succeeded just above, in which case the first data leaves in this same
    // pass; after a failure the state keeps it out.
    if (mState == kConnected && mOutput->GetUsed() > 0)
        SendPending();
    // SendPending may have closed the socket. The free space test matters too: recv with length 0
    // returns 0, which ReceiveInput would take for the peer closing.
    if (mOpen && mState == kConnected && mInput->GetFreeSpace() > 0)
        ReceiveInput();
    CheckLiveness();
}

TcpIpListeningPort::TcpIpListeningPort(const NetAddress& local)
{
    mValid = Open(local);
    if (mValid)
        mState = NetSocket::kReady;
}

// An accepted handle nobody took still belongs to the port and is closed with it.
TcpIpListeningPort::~TcpIpListeningPort()
{
    if (mAccepted != platform::INVALID_SOCKET)
        platform::closesocket(mAccepted);
    if (mHandle != platform::INVALID_SOCKET)
        platform::closesocket(mHandle);
}

bool TcpIpListeningPort::Open(const NetAddress& local)
{
    if (local.GetKind() != NetAddress::kTcpIp)
        return false;
    mHandle = platform::socket(platform::AF_INET, platform::SOCK_STREAM, platform::IPPROTO_TCP);
    if (mHandle == platform::INVALID_SOCKET) {
        LogSocketError("Brannock: TCP/IP listening port socket() call fails with error ");
        return false;
    }
    // Each step runs only if those before it worked, so one place below closes the handle for
    // every failure.
    bool ok = false;
    platform::u_long nonBlocking = 1;
    platform::sockaddr_in address;
    if (platform::ioctlsocket(mHandle, platform::FIONBIO, &nonBlocking) != 0) {
        LogSocketError("Brannock: TCP/IP listening port ioctlsocket() ");
    } else if (!local.ToSockaddr(&address)) {
        gDebugLog << "Brannock: TCP/IP listening port illegal local address\n";
        gDebugLog.Flush();
    } else if (platform::bind(mHandle, &address, sizeof(address)) != 0) {
        LogSocketError("Brannock: TCP/IP listening port bind() error ");
    } else if (platform::listen(mHandle, kBacklog) != 0) {
        LogSocketError("Brannock: TCP/IP listening port listen() error ");
    } else {
        // Read back from the socket, so that mLocal holds the port actually given when port 0 was
        // asked for.
        ok = mLocal.SetFromSocket(NetAddress::kTcpIp, mHandle);
    }
    if (!ok) {
        platform::closesocket(mHandle);
        mHandle = platform::INVALID_SOCKET;
    }
    return ok;
}

// Gives the same handle again until TakeAccepted collects it; meanwhile further connections wait
// in the system's backlog. The port keeps ownership, so the caller must not close the handle.
platform::SOCKET TcpIpListeningPort::PollAccept()
{
    if (mPending)
        return mAccepted;
    if (!mValid)
        return platform::INVALID_SOCKET;
    platform::sockaddr_in peer;
    int length = sizeof(peer);
    const platform::SOCKET handle = platform::accept(mHandle, &peer, &length);
    if (handle != platform::INVALID_SOCKET) {
        mAccepted = handle;
        mPending = true;
    }
    return handle;
}

bool TcpIpListeningPort::TakeAccepted(std::unique_ptr<TcpIpSocket>* out, uint16_t inputSize, uint16_t outputSize)
{
    // Tested before the pending handle is touched, so that connection can still be taken by a
    // later call.
    if (out == nullptr) {
        mResult = NetSocket::kNullArgument;
        return false;
    }
    if (!mPending) {
        mResult = NetSocket::kNothingToAccept;
        return false;
    }
    const platform::SOCKET handle = mAccepted;
    // Given up before the socket is built: a connection that fails is not offered again, and the
    // destructor cannot close its handle a second time.
    mAccepted = platform::INVALID_SOCKET;
    mPending = false;
    std::unique_ptr<TcpIpSocket> socket = TcpIpSocket::TcpIpSocketAccepted(handle, inputSize, outputSize);
    if (!socket) {
        mResult = NetSocket::kOutOfMemory;
        return false;
    }
    // The unusable socket is destroyed on return, and *out keeps what it held.
    if (!socket->IsValid()) {
        mResult = NetSocket::kNotCreated;
        return false;
    }
    *out = std::move(socket);
    mResult = NetSocket::kOk;
    return true;
}
