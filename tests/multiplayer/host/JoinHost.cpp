// A small program for the join peer script: runs a ServerNode (or a ClientNode) on 127.0.0.1 with
// the ports it is given, and reports the node's state and phase on stdout as they change.
//   JoinHost server <join> <announce> <info> [password] [oldest version]
//   JoinHost client <port> [password]
// It ends when stdin closes, when a client reaches state 5 in phase 1 or its connection ends
// ("CLOSED"), or after 280 s.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "app/GameApp.h"
#include "core/GameSettings.h"
#include "multiplayer/ConnectionMessages.h"
#include "multiplayer/NetworkNode.h"
#include "net/NetHost.h"
#include "session/Arbiter.h"
#include "session/RulesEngine.h"

namespace {

bool StdinClosed()
{
    pollfd in{0, POLLIN, 0};
    if (::poll(&in, 1, 0) <= 0)
        return false;
    char byte = 0;
    return (in.revents & (POLLIN | POLLHUP)) != 0 && ::read(0, &byte, 1) <= 0;
}

int Usage()
{
    std::fprintf(stderr, "usage: JoinHost server <join> <announce> <info> [password] [oldest]\n"
                         "       JoinHost client <port> [password]\n");
    return 2;
}

uint16_t Port(const char* text)
{
    const long value = std::strtol(text, nullptr, 10);
    return value > 0 && value < 65536 ? uint16_t(value) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const bool server = std::strcmp(argv[1], "server") == 0;
    if ((server && argc < 5) || (!server && std::strcmp(argv[1], "client") != 0))
        return Usage();
    if (!WinsockStartup())
        return 1;
    gGameApp.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
    gGameApp.mBattle.mRulesEngine->SetGameType(RulesEngine::kMultiplayer, server);
    gGameApp.mSettings = std::make_unique<GameSettings>("");
    gGameApp.mSettings->mPlayerName = server ? "Host" : "Ann";
    gGameApp.mBattle.mArbiter = std::make_unique<Arbiter>();
    gGameApp.mBattle.mArbiter->SetRouter(std::make_unique<Router>());
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    NetworkNode* node = nullptr;
    // The client's answer when the host asks for a password, as the joining screen sends it.
    const char* password = !server && argc > 3 ? argv[3] : nullptr;
    bool passwordSent = false;
    if (server) {
        gGameApp.mSettings->mJoinPort = Port(argv[2]);
        gGameApp.mSettings->mAnnouncePort = Port(argv[3]);
        gGameApp.mSettings->mInfoPort = Port(argv[4]);
        if (argc > 5 && argv[5][0] != '\0') {
            rules.mPassword = argv[5];
            rules.mPasswordRequired = 1;
        }
        if (argc > 6)
            rules.mOldestVersion = NetVersion(argv[6]);
        auto host = std::make_unique<ServerNode>("127.0.0.1", false);
        if (!host->Start())
            return 1;
        node = host.get();
        gGameApp.mBattle.mNetworkNode = std::move(host);
    } else {
        auto client = std::make_unique<ClientNode>("127.0.0.1", false);
        if (!client->Connect(NetAddress(NetAddress::kTcpIp, "127.0.0.1", Port(argv[2]))))
            return 1;
        node = client.get();
        gGameApp.mBattle.mNetworkNode = std::move(client);
    }
    std::printf("READY\n");
    std::fflush(stdout);
    // The script ends a run by closing the input; the limit only ends one it left behind.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(280);
    int shownState = -1;
    int shownPhase = -2;
    while (std::chrono::steady_clock::now() < end && !StdinClosed()) {
        if (!(node->IsValid() && node->IsClosing())) {
            node->Poll();
            node->Flush();
        }
        const int state = node->GetState(server ? 1 : -1);
        if (password != nullptr && !passwordSent && state == NetworkNode::kUserPendingPassword &&
            node->GetHandler() != nullptr) {
            node->GetHandler()->SendAndRelease(std::make_unique<PasswordMessage>(String(password)), kServerId);
            node->SetConnectionState(-1, NetworkNode::kUserPendingEntry, MessageArg());
            passwordSent = true;
        }
        if (state != shownState || node->GetPhase() != shownPhase) {
            shownState = state;
            shownPhase = node->GetPhase();
            std::printf("STATE %d PHASE %d\n", shownState, shownPhase);
            std::fflush(stdout);
        }
        if (!server && state == NetworkNode::kUserConnected && node->GetPhase() == 1)
            break;
        // A client turned away, even before it saw its connection up, has nothing more to do.
        if (!server && !node->IsActive()) {
            std::printf("CLOSED\n");
            std::fflush(stdout);
            break;
        }
        // A real frame's pace; the script's peer is on the same machine.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    gGameApp.mBattle.mNetworkNode.reset();
    gGameApp.mBattle.mArbiter.reset();
    gGameApp.mSettings.reset();
    gGameApp.mBattle.mRulesEngine.reset();
    WinsockCleanup();
    return 0;
}
