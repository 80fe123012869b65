// Two copies of the game on one machine, for a test fixture to derive from beside its world: the
// host runs in the test process, the client is the same test program started again with a role
// flag (see ProcessPair.h). The machine has three loopback addresses; each game's settings pick its
// own, both use the same three ports, and each broadcasts to the other's address.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/GameApp.h"
#include "multiplayer/NetworkNode.h"
#include "net/NetHost.h"
#include "platform/Sockets.h"
#include "screens/ScreenManager.h"
#include "tests/support/ProcessPair.h"
#include "tests/support/TestFolder.h"

namespace processpair {

class GamePair {
public:
    static constexpr const char* kHostAddress = "127.0.0.2";
    static constexpr const char* kClientAddress = "127.0.0.3";

protected:
    // Reads this program's role (the client has one, with the ports), takes the three ports and the
    // client's end of the step pipes, and sets the deadline of the whole exchange.
    void BeginPair(const char* roleFlag, std::chrono::seconds limit)
    {
        mDeadline = Clock::now() + limit;
        const std::vector<std::string> role = RoleArgument(roleFlag, 3);
        mClient = !role.empty();
        if (mClient) {
            // The parent may read the log while this program runs.
            std::setvbuf(stdout, nullptr, _IONBF, 0);
            mOwnChannel = ChildChannel();
        }
        mPorts = PairPorts(role);
        for (uint16_t port : mPorts)
            ASSERT_NE(port, 0);
    }

    // The name resolver answers this machine's three loopback addresses; broadcasts go to the other
    // game.
    void UseLoopbackAddresses()
    {
        platform::NameResolver resolver;
        resolver.hostName = [] { return std::string("loopbox"); };
        resolver.byName = [](const std::string& name) {
            std::vector<platform::u_long> found;
            if (name == "loopbox")
                for (const char* address : {"127.0.0.1", kHostAddress, kClientAddress})
                    found.push_back(platform::inet_addr(address));
            return found;
        };
        platform::SetNameResolver(resolver);
        platform::SetBroadcastTarget(platform::inet_addr(mClient ? kHostAddress : kClientAddress));
        NetHost::ForgetLocalAddress();
    }

    // This game's Quendril.ini: its player, the game's name, its own address and the shared ports.
    std::string SettingsText(const char* gameName) const
    {
        return std::string("[Quendril]\n") + "PlayerName=" + (mClient ? "Guest" : "Host") + "\nGameName=" + gameName +
               "\nUseDefaultNetworkAddress=0\nPreferredNetworkAddress=" + (mClient ? kClientAddress : kHostAddress) +
               "\nJoinPort=" + std::to_string(mPorts[0]) + "\nAnnouncePort=" + std::to_string(mPorts[1]) +
               "\nInfoPort=" + std::to_string(mPorts[2]) + "\n";
    }

    // Starts the client: this program again, running only this fixture's tests, in the client role.
    bool StartClient(const char* fixture, const char* roleFlag, const std::string& logPath, std::string* error)
    {
        return mChild.Start({std::string("--gtest_filter=") + fixture + ".*", roleFlag, std::to_string(mPorts[0]),
                             std::to_string(mPorts[1]), std::to_string(mPorts[2])},
                            {{"QUENDRIL_HEADLESS", "1"}}, logPath, error);
    }
    std::string ClientLog() { return "---- client ----\n" + mChild.LogTail(); }

    // After a failure this game's log (the battle's per-frame lines left out; the child's output is
    // its log file, which the parent shows); a child still running is stopped and the folder its
    // world made removed; the network set-up is undone.
    void EndPair(bool failed, const std::vector<std::string>& log)
    {
        if (failed) {
            std::string lines;
            for (const std::string& line : log)
                if (line.rfind("JournalManager elapsed", 0) != 0)
                    lines += line;
            std::fprintf(stderr, "---- %s's log ----\n%s\n", mClient ? "client" : "host",
                         lines.size() > 8000 ? lines.substr(lines.size() - 8000).c_str() : lines.c_str());
        }
        if (!mClient && mChild.GetStartedPid() > 0) {
            // Named as the test worlds name their folders.
            mChild.Kill();
            std::error_code ignored;
            std::filesystem::remove_all(testsupport::TestFolderPath("app", mChild.GetStartedPid()), ignored);
        }
        gGameApp.mBattle.mNetworkNode.reset();
        platform::ResetNameResolver();
        platform::SetBroadcastTarget(platform::INADDR_BROADCAST);
        NetHost::ForgetLocalAddress();
    }

    // Frames until done holds, the other side has gone or the deadline passes; the same for a step
    // line from the other side.
    bool PumpFrames(const std::function<bool()>& done, const std::function<void()>& frame)
    {
        return PumpUntil(Channel(), done, frame, mDeadline);
    }
    bool AwaitFrames(const std::string& step, const std::function<void()>& frame)
    {
        return AwaitStep(Channel(), step, frame, mDeadline);
    }
    StepChannel& Channel() { return mClient ? mOwnChannel : mChild.Channel(); }

    static NetworkNode* Node() { return gGameApp.mBattle.mNetworkNode.get(); }
    static int32_t Phase() { return Node() != nullptr ? Node()->GetPhase() : -1; }
    // The shell's screen; -1 in the battle, which has no screen manager.
    static int Current()
    {
        return gGameApp.mScreenManager != nullptr ? gGameApp.mScreenManager->GetCurrentScreen() : -1;
    }
    static bool InBattle() { return gGameApp.GetState() == GameApp::kStateGame && Current() == -1; }

    bool mClient = false;
    std::array<uint16_t, 3> mPorts{};
    Clock::time_point mDeadline;
    ChildProcess mChild;
    StepChannel mOwnChannel;
};

} // namespace processpair
