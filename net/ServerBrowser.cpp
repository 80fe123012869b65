// Server queries and answers, the list of servers found, and time stamps.
#include "net/ServerBrowser.h"

#include "core/DebugLog.h"
#include "net/SystemMessages.h"
#include "platform/Time.h"

namespace {

// Runs both sides of finding servers over UDP. A ServerInfo announces itself once bound, answers
// queries through a per-source limiter and says goodbye when closed; a ServerBrowser sends queries
// and keeps a bounded map of the answers, keyed by sender. InfoPort sends time stamps, and
// AnnouncePort replies with messages made by its callback. These ports share BrowsingPort's single
// Connection and send only while IsReady holds, so a failed Bind leaves a silent port.
constexpr int kGoodbyeRounds = 100;

} // namespace

// Counts replies in a fixed window for each IPv4 address, whatever the source port. With a window
// begun at 5000, four calls pass, a fifth at 5900 is refused, and one at 6000 opens a new window.
// A source without an IPv4 address is refused.
bool ReplyLimiter::Allow(const NetAddress& source)
{
    uint32_t ipv4 = 0;
    if (!source.FindIpv4(&ipv4))
        return false;
    const uint32_t now = timeGetTime();
    auto found = mSources.find(ipv4);
    if (found == mSources.end()) {
        if (mSources.size() >= kMaxSources) {
            // Only a full table is swept, and only of windows that have run out. If all 256 are
            // still running, a new source is refused while the known ones keep their allowance.
            for (auto it = mSources.begin(); it != mSources.end();)
                it = now - it->second.start >= kWindowMilliseconds ? mSources.erase(it) : std::next(it);
            if (mSources.size() >= kMaxSources)
                return false;
        }
        found = mSources.emplace(ipv4, Window{now, 0}).first;
    }
    Window& window = found->second;
    // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFF00 to 0x00000100 is 512
    // ms. Refused calls do not move the start, so a busy source still gets its next window on
    // time.
    if (now - window.start >= kWindowMilliseconds) {
        window.start = now;
        window.replies = 0;
    }
    if (window.replies >= kRepliesPerWindow)
        return false;
    ++window.replies;
    return true;
}

bool BrowsingPort::Bind(const NetAddress& local)
{
    mConnection = std::make_unique<Connection>(kUnknownMachineId);
    if (!mConnection->IsUsable() || !mConnection->Bind(local)) {
        // Clearing mValid keeps IsReady false, which stops Update and SendTo.
        mValid = false;
        return false;
    }
    return true;
}

bool BrowsingPort::IsReady()
{
    return mValid && mConnection && mConnection->IsUsable() && mConnection->GetSocket() != nullptr &&
           mConnection->GetSocket()->IsValid() && mConnection->GetSocket()->IsOpen();
}

void BrowsingPort::Update()
{
    if (IsReady())
        ProcessConnection(mConnection, true);
}

void BrowsingPort::Close()
{
    if (mConnection)
        mConnection->Close();
}

bool BrowsingPort::SendTo(const NetAddress& to, const NetMessage& message)
{
    return IsReady() && mConnection->Send(to, &message);
}

ServerInfo::ServerInfo(uint8_t kind, const String& name, const NetAddress addresses[3], const NetAddress& announce,
                       const NetAddress& local)
    : BrowsingPort(kUnknownMachineId), mKind(kind), mName(name), mAnnounce(announce)
{
    for (int i = 0; i < 3; ++i)
        mAddresses[i] = addresses[i];
    // Kind 0 is refused like a failed bind: the port is marked invalid and nothing is announced.
    if (!Bind(local) || kind == 0) {
        mValid = false;
        return;
    }
    // The query handler goes in before the announcement, so it is in place when the first query
    // arrives.
    ServerQueryMessage::Register(*this);
    Answer(mAnnounce);
}

ServerInfo::~ServerInfo()
{
    // Called here because a base destructor would no longer reach this class's Close, and the
    // goodbye would be skipped.
    Close();
}

bool ServerInfo::Answer(const NetAddress& to)
{
    return SendTo(to, ServerInfoMessage(mKind, mName, mAddresses));
}

bool ServerInfo::AnswerQuery(const NetAddress& to)
{
    // The limiter counts the reply before it is sent, so a failed send still uses up one of the
    // four.
    return mLimiter.Allow(to) && Answer(to);
}

bool ServerInfo::SayGoodbye(const NetAddress& to)
{
    return SendTo(to, ServerGoneMessage());
}

void ServerInfo::Close()
{
    if (IsReady()) {
        mConnection->SetOutputAllowed(true);
        mConnection->SetInputAllowed(false);
        mConnection->FlushQueue();
        SayGoodbye(mAnnounce);
        // The goodbye is only queued so far; Update has to move it out before the connection
        // closes. The round limit keeps a blocked socket from holding up the close forever.
        for (int round = 0; round < kGoodbyeRounds && IsReady(); ++round) {
            // Both must be empty: a message that has left the queue may still sit framed in the
            // socket's output buffer.
            if (mConnection->OutputQueueSize() == 0 && mConnection->GetSocket()->PendingOutput() == 0)
                break;
            Update();
        }
    }
    BrowsingPort::Close();
}

ServerBrowser::ServerBrowser(uint8_t kindFilter, const NetAddress& query, const NetAddress& local, bool queryNow)
    : BrowsingPort(kUnknownMachineId), mKindFilter(kindFilter), mQuery(query)
{
    if (!Bind(local))
        return;
    ServerInfoMessage::Register(*this);
    ServerGoneMessage::Register(*this);
    if (queryNow)
        SendQuery(mQuery);
}

ServerBrowser::~ServerBrowser()
{
    Close();
}

bool ServerBrowser::SendQuery(const NetAddress& to)
{
    return SendTo(to, ServerQueryMessage(mKindFilter));
}

bool ServerBrowser::Refresh()
{
    return SendQuery(mQuery);
}

void ServerBrowser::Clear()
{
    mServers.clear();
    mChanged = true;
}

// A repeated answer from one sender overwrites its entry, so the limit of 64 turns away only new
// senders.
bool ServerBrowser::AddServer(const NetAddress& sender, uint8_t kind, const String& name, const NetAddress addresses[3])
{
    auto found = mServers.find(sender);
    if (found == mServers.end()) {
        if (mServers.size() >= kMaxServers) {
            gDebugLog << "Brannock: server list full, ignoring " << sender << '\n';
            gDebugLog.Flush();
            return false;
        }
        found = mServers.emplace(sender, Entry()).first;
    }
    Entry& entry = found->second;
    entry.kind = kind;
    entry.name = name;
    for (int i = 0; i < 3; ++i)
        entry.addresses[i] = addresses[i];
    mChanged = true;
    return true;
}

void ServerBrowser::RemoveServer(const NetAddress& sender)
{
    if (mServers.erase(sender) > 0)
        mChanged = true;
}

void ServerBrowser::Close()
{
    BrowsingPort::Close();
    mServers.clear();
}

// Joins the sender's IPv4 address to the advertised port: an answer naming another host with port
// 5000 gives port 5000 on the sender. An advertised port of 0 returns false and leaves out
// untouched.
bool ServerBrowser::GetTrustedAddress(const NetAddress& sender, const Entry& entry, int which, int32_t kind,
                                      NetAddress* out)
{
    if (out == nullptr || which < 0 || which > 2)
        return false;
    uint32_t ipv4 = 0;
    if (!sender.FindIpv4(&ipv4) || entry.addresses[which].GetPort() == 0)
        return false;
    platform::in_addr address;
    address.s_addr = ipv4;
    return out->Set(kind, platform::inet_ntoa(address), entry.addresses[which].GetPort());
}

InfoPort::InfoPort(const NetAddress& local, MessageCreator statusCreator, NetworkID id) : BrowsingPort(id)
{
    // Without a creator the port can still send time stamps, but no status handler is registered.
    if (Bind(local) && statusCreator != nullptr)
        RegisterMessage(kServerStatusMessage, statusCreator);
}

bool InfoPort::SendTimeStamp(const NetAddress& to)
{
    return SendTo(to, TimeStampMessage(timeGetTime()));
}

AnnouncePort::AnnouncePort(const NetAddress& local, Callback callback)
    : BrowsingPort(kUnknownMachineId), mCallback(std::move(callback))
{
    if (Bind(local))
        TimeStampMessage::Register(*this);
}

bool AnnouncePort::Respond(const NetAddress& to, uint32_t milliseconds)
{
    // The limiter is asked last, so a port that is not ready or has no callback uses up no
    // allowance; a null reply from the callback does.
    if (!IsReady() || !mCallback || !mLimiter.Allow(to))
        return false;
    // The reply is ours once made: it is encoded into the queue and freed here.
    const std::unique_ptr<NetMessage> reply = mCallback(milliseconds);
    return reply && SendTo(to, *reply);
}
