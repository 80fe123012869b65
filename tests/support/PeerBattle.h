// A network battle on a map of the demo set (the valley, or the four-force skirmish) between one to
// four whole games (the sides no game takes are the computer's), each in a forked child of the
// calling program with its own folder, settings, lock folder and address (127.0.0.2 hosts,
// 127.0.0.3 to 127.0.0.5 join). The parent steps them over pipes, each at its own frame rate as
// several machines run, the one behind in time first, so that all reach every whole second
// together; every frame's clocks are driven and the generators seeded, so a run plays the same
// battle every time. A player may be stalled: it runs no frame while the others go on, then one
// long frame, as a machine that stopped for a while. A player's game may end on the way into the
// battle or in it, closed as its player closes it or killed; the others go on without it. What each
// game holds of every vehicle is asked for by "report"; Compare sets each player's beside the
// host's.
//
// No test framework here: the agreement test and the long run of the benchmarks share it.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/GameApp.h"
#include "app/WinMain.h"
#include "core/Clock.h"
#include "core/DebugLog.h"
#include "core/MathConstants.h"
#include "multiplayer/NetworkNode.h"
#include "multiplayer/RoutedMessage.h"
#include "net/NetAddress.h"
#include "net/NetHost.h"
#include "objects/Actor.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "platform/Sockets.h"
#include "platform/Time.h"
#include "platform/Window.h"
#include "screens/MPAAR.h"
#include "screens/MPSetupOptions.h"
#include "screens/ScreenManager.h"
#include "screens/WidgetCalls.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "tests/support/ProcessPair.h"
#include "tests/tools/DemoDataSupport.h"
#include "ui/VContainer.h"
#include "ui/VStaticText.h"
#include "units/Unit.h"
#include "battle/RunningBattle.h"

namespace peerbattle {

constexpr int kHost = 0;
constexpr int kClient = 1;
constexpr int kMaxGames = 4;
constexpr const char* kAddresses[kMaxGames] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
// The set-up's frames.
constexpr int kFrameMs = 10;
// The set-up's frames in which a player looks at a screen before he acts: two seconds.
constexpr int kLookFrames = 200;
// The battle's frames of each game, in milliseconds (each divides a second): the host runs at 100
// frames a second, the players at 40, 50 and 25.
constexpr std::array<int, kMaxGames> kBattleFrameMs = {10, 25, 20, 40};
// A machine that does not answer one step within this is taken as hung.
constexpr auto kStepLimit = std::chrono::seconds(120);

// The kinds the agreement is told by: a vehicle the host holds destroyed is a wreck, whatever it
// was.
enum Kind { kTracked, kWheeled, kHelicopter, kAircraft, kWreck, kOtherKind, kKinds };
inline const char* KindName(int kind)
{
    static const char* const kNames[kKinds] = {"tracked", "wheeled", "helicopter", "aircraft", "wreck", "other"};
    return kind >= 0 && kind < kKinds ? kNames[kind] : "?";
}

inline int KindOf(const GameObject& object)
{
    if (object.HasKind(kKindFixedWing))
        return kAircraft;
    if (object.HasKind(kKindRotaryWing))
        return kHelicopter;
    if (object.HasKind(kKindTracked))
        return kTracked;
    if (object.HasKind(kKindWheeled))
        return kWheeled;
    return kOtherKind;
}

// One vehicle as a game holds it.
struct Vehicle {
    uint32_t id = 0;
    int kind = kOtherKind;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float heading = 0.0f;
    int damage = 0;
    int side = 0;
    uint32_t platoon = 0;
};

// How far apart two games hold one vehicle.
inline float Apart(const Vehicle& a, const Vehicle& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

inline bool Wrecked(const Vehicle& vehicle)
{
    return vehicle.damage == PhysicalObject::kDestroyed;
}

// A seating: for each side 1-4 in turn, the game that plays it (kHost, a player's game) or the
// computer.
constexpr int kComputer = -1;
using Seats = std::vector<int>;
// How many games a seating starts.
inline int GamesOf(const Seats& seats)
{
    return int(std::count_if(seats.begin(), seats.end(), [](int seat) { return seat >= 0; }));
}
// The side a game (or the computer) sits on first, 1-4; one past the last when it sits on none.
inline int SideOf(const Seats& seats, int seat)
{
    return int(std::find(seats.begin(), seats.end(), seat) - seats.begin()) + 1;
}

// ---- The child: one game ----

class PeerGame {
public:
    PeerGame(int role, std::filesystem::path folder, std::array<uint16_t, 3> ports)
        : mRole(role), mFolder(std::move(folder)), mPorts(ports)
    {
    }

    std::string Handle(const std::string& line)
    {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "start")
            return Start();
        if (command == "host") {
            std::string map = "valley.KAZ";
            in >> map;
            return Host(map);
        }
        if (command == "join")
            return Join();
        if (command == "frame") {
            int ms = kFrameMs;
            in >> ms;
            return Frame(ms);
        }
        if (command == "seat") {
            std::vector<int> seats;
            for (int player = 0; in >> player;)
                seats.push_back(player);
            return Seat(seats);
        }
        if (command == "continue")
            return Continue();
        if (command == "ready")
            return Ready();
        if (command == "move") {
            uint32_t platoon = 0;
            float x = 0.0f;
            float y = 0.0f;
            in >> platoon >> x >> y;
            return Move(platoon, x, y);
        }
        if (command == "strike") {
            float x = 0.0f;
            float y = 0.0f;
            in >> x >> y;
            return Strike(x, y);
        }
        if (command == "destroy") {
            uint32_t id = 0;
            in >> id;
            return Destroy(id);
        }
        if (command == "claim") {
            int side = 0;
            in >> side;
            return Claim(side);
        }
        if (command == "sides")
            return Sides();
        if (command == "report")
            return Report();
        if (command == "errors")
            return Errors();
        if (command == "outcome")
            return Outcome();
        if (command == "log")
            return LogSince();
        return "fail unknown command " + command;
    }

private:
    bool IsHost() const { return mRole == kHost; }
    static RulesEngine& Rules() { return *gGameApp.mBattle.mRulesEngine; }
    static Router* Routing()
    {
        return gGameApp.mBattle.mArbiter != nullptr ? gGameApp.mBattle.mArbiter->GetRouter() : nullptr;
    }

    // The game started as WinMain starts it, headless, in its folder, on its address.
    std::string Start()
    {
        namespace fs = std::filesystem;
        fs::current_path(mFolder);
        fs::create_directories(mFolder / "runtime");
        fs::permissions(mFolder / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        setenv("XDG_RUNTIME_DIR", (mFolder / "runtime").c_str(), 1);
        // Its temporary files too: those of a game that is killed go with the folder.
        fs::create_directories(fs::current_path() / "tmp");
        setenv("TMPDIR", (fs::current_path() / "tmp").c_str(), 1);
        std::ofstream(mFolder / "Quendril.ini")
            << "[Quendril]\nPlayerName=" << (IsHost() ? "Host" : "Guest")
            << "\nGameName=Valley game\nUseDefaultNetworkAddress=0\nPreferredNetworkAddress=" << kAddresses[mRole]
            << "\nJoinPort=" << mPorts[0] << "\nAnnouncePort=" << mPorts[1] << "\nInfoPort=" << mPorts[2] << "\n";
        platform::NameResolver resolver;
        resolver.hostName = [] { return std::string("loopbox"); };
        resolver.byName = [](const std::string& name) {
            std::vector<platform::u_long> found;
            if (name == "loopbox")
                for (const char* address : {"127.0.0.1", kAddresses[0], kAddresses[1], kAddresses[2], kAddresses[3]})
                    found.push_back(platform::inet_addr(address));
            return found;
        };
        platform::SetNameResolver(resolver);
        platform::SetBroadcastTarget(platform::inet_addr(kAddresses[IsHost() ? 1 : kHost]));
        NetHost::ForgetLocalAddress();
        gDebugLog.SetDebuggerOutput(false);
        // As WinMain keeps it, in the game's folder.
        gDebugLog.OpenFile("Debug.txt");
        gDebugLog.SetCallback([this](const char* text) {
            const std::string line = text;
            if (line.find("[ERROR]") != std::string::npos || line.find("Discarding") != std::string::npos)
                mErrors.push_back(line);
        });
        platform::SetHeadless(true);
        platform::ResetWindowSystem();
        platform::UseManualClock(true);
        demodatatest::StartAlike();
        WNDCLASSEXA windowClass;
        windowClass.cbSize = sizeof(WNDCLASSEXA);
        windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
        windowClass.lpfnWndProc = GameWindowProc;
        windowClass.lpszClassName = kProductName;
        RegisterClassExA(&windowClass);
        std::string commandLine = "window";
        if (!gGameApp.Init(nullptr, commandLine.data(), SW_SHOWNORMAL))
            return "fail the game did not start";
        return "ok";
    }

    std::string Host(const std::string& map)
    {
        gGameApp.mBattle.mArbiter->SetMode(Arbiter::kModeNetwork, true);
        auto* server = dynamic_cast<ServerNode*>(gGameApp.mBattle.mNetworkNode.get());
        if (server == nullptr || !server->Start())
            return "fail the host did not start";
        gGameApp.mBattle.mArbiter->LoadMission(map.c_str());
        return "ok";
    }

    std::string Join()
    {
        gGameApp.mBattle.mArbiter->SetMode(Arbiter::kModeNetwork, false);
        auto* client = dynamic_cast<ClientNode*>(gGameApp.mBattle.mNetworkNode.get());
        if (client == nullptr || !client->Connect(NetAddress(NetAddress::kTcpIp, kAddresses[kHost], mPorts[0])))
            return "fail no connection";
        return "ok";
    }

    // One frame as WinMain runs it; a battle's frames are not drawn. The answer: the phase, whether
    // the battle runs, the game time, the players known and their mission states, ready flags.
    std::string Frame(int ms)
    {
        const bool battle = gGameApp.GetState() == GameApp::kStateGame;
        gGameApp.mMinimized = battle ? 1 : 0;
        if (battle) {
            if (mBattleFrames++ == 0)
                mBattleLogStart = LogBytes();
        }
        platform::AdvanceClock(DWORD(ms));
        gGameApp.Tick();
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        const NetworkNode* node = gGameApp.mBattle.mNetworkNode.get();
        std::ostringstream answer;
        answer << "ok phase " << (node != nullptr ? node->GetPhase() : -1) << " battle "
               << (gGameApp.GetState() == GameApp::kStateGame ? 1 : 0) << " time "
               << (gGameApp.mBattle.mClock != nullptr ? gGameApp.mBattle.mClock->GetGameTime() : 0.0f) << " players";
        for (const auto& [id, player] : Rules().mPlayerMap)
            if (player != nullptr)
                answer << ' ' << int(id) << ':' << player->mStatus << ':' << int(player->mReady);
        return answer.str();
    }

    // Each side given to the player of that place in the list (-1: the computer's); commanders
    // on, so a briefing follows.
    std::string Seat(const std::vector<int>& seats)
    {
        Router* router = Routing();
        if (router == nullptr)
            return "fail no router";
        if (seats.empty() || seats.size() > size_t(kMaxGames))
            return "fail no seats for " + std::to_string(seats.size()) + " sides";
        for (size_t at = 0; at < seats.size(); ++at) {
            if (seats[at] < 0)
                continue;
            MessageArg player;
            player.SetNetworkId(int8_t(seats[at]));
            router->SendMessage(Router::kTargetNone, MessageArg(), GameSymbol::kAssignSide, player,
                                MessageArg(int32_t(at + 1)));
        }
        router->SendMessage(Router::kTargetNone, MessageArg(), GameSymbol::kNetworkOptionA, MessageArg(int32_t(1)),
                            MessageArg());
        return "ok";
    }

    std::string Continue()
    {
        if (!MPSetupOptions::ContinueAllowed(Rules()))
            return "ok wait";
        gGameApp.mBattle.mArbiter->NetworkNodeRequest(MPSetupOptions::kPhaseBriefing);
        return "ok going";
    }

    std::string Ready()
    {
        Router* router = Routing();
        if (router == nullptr)
            return "fail no router";
        router->SendMessage(Router::kTargetNone, MessageArg(), GameSymbol::kPlayerReady,
                            MessageArg(int8_t(Rules().mLocalNetworkId)), MessageArg(int32_t(1)));
        return "ok";
    }

    // The player's order to a platoon of its own, as the interface gives it.
    std::string Move(uint32_t id, float x, float y)
    {
        Unit* platoon = gGameApp.mBattle.mObjectManager->FindUnit(id);
        if (platoon == nullptr || platoon->mOwner != Rules().mLocalForce)
            return "fail no platoon " + std::to_string(id) + " of this side";
        MessageArg to;
        to.SetVector3(Vector3(x, y, 0.0f));
        gGameApp.mBattle.mArbiter->SendToObject(platoon, PlatoonSymbol::kMove, to, MessageArg());
        return "ok";
    }

    std::string Strike(float x, float y)
    {
        Router* router = Routing();
        if (router == nullptr)
            return "fail no router";
        MessageArg at;
        at.SetVector3(Vector3(x, y, 0.0f));
        router->SendMessage(Router::kTargetForce, MessageArg(int32_t(Rules().mLocalForce)), ForceSymbol::kRequestStrike,
                            at, MessageArg());
        return "ok";
    }

    // A vehicle shot to a wreck, as the host's weapons do it: its losses go through the router, which
    // tells the players.
    std::string Destroy(uint32_t id)
    {
        auto* vehicle = dynamic_cast<PhysicalObject*>(gGameApp.mBattle.mObjectManager->FindObject(id));
        if (vehicle == nullptr || !vehicle->HasKind(kKindActor))
            return "fail no vehicle " + std::to_string(id);
        // Eight of the largest loss a message carries outlast every vehicle of the set.
        for (int shot = 0; shot < 8 && vehicle->mDamageState != PhysicalObject::kDestroyed; ++shot)
            gGameApp.mBattle.mArbiter->SendToObject(vehicle, ObjectSymbol::kDamage,
                                                    MessageArg(uint32_t(PhysicalObject::kMaxLoss)), MessageArg());
        return vehicle->mDamageState == PhysicalObject::kDestroyed ? "ok" : "fail #" + std::to_string(id) + " stands";
    }

    // The side given to this player, asked for as a crafted game would ask in the battle: the set-up's
    // message in the battle's kind and in the chat kind, straight onto the connection.
    std::string Claim(int side)
    {
        NetworkNode* node = gGameApp.mBattle.mNetworkNode.get();
        NetEndpoint* handler = node != nullptr ? node->GetHandler() : nullptr;
        if (handler == nullptr || IsHost())
            return "fail no connection to a host";
        MessageArg player;
        player.SetNetworkId(Rules().mLocalNetworkId);
        for (const uint16_t kind : {kRoutedGameToServer, kRoutedChatToServer})
            if (!handler->SendAndRelease(std::make_unique<RoutedMessage>(kind, Router::kTargetNone, MessageArg(),
                                                                         GameSymbol::kAssignSide, player,
                                                                         MessageArg(int32_t(side))),
                                         kServerId))
                return "fail not sent";
        return "ok";
    }

    // The machine that plays each side, -6 none: "ok sides m1 m2 m3 m4".
    static std::string Sides()
    {
        std::string answer = "ok sides";
        for (int side = 1; side <= RulesEngine::kSideCount; ++side)
            answer += " " + std::to_string(int(Rules().GetSideMachine(side)));
        return answer;
    }

    // Every vehicle the games share, by id: "id kind x y z heading damage side platoon" with ';'
    // between. A wreck is held to its place after it has crashed too (it lies there, no longer
    // active).
    static std::string Report()
    {
        if (gGameApp.mBattle.mObjectManager == nullptr)
            return "fail no battle";
        std::map<uint32_t, Vehicle> vehicles;
        gGameApp.mBattle.mObjectManager->GetObjectRegistry().ForEach([&vehicles](GameObject* object) {
            if (IsLocalObjectId(object->mId) || !object->HasKind(kKindActor))
                return;
            if (!object->mActive && static_cast<const Actor*>(object)->mDamageState != PhysicalObject::kDestroyed)
                return;
            Vehicle& v = vehicles[object->mId];
            v.id = object->mId;
            v.kind = KindOf(*object);
            v.x = object->mPosition.x;
            v.y = object->mPosition.y;
            v.z = object->mPosition.z;
            v.heading = object->mHeading;
            v.damage = static_cast<const Actor*>(object)->mDamageState;
            v.side = object->mOwner;
            v.platoon = object->mUnitId;
        });
        std::ostringstream answer;
        answer.precision(9);
        answer << "ok";
        for (const auto& [id, v] : vehicles)
            answer << ' ' << v.id << ' ' << v.kind << ' ' << v.x << ' ' << v.y << ' ' << v.z << ' ' << v.heading << ' '
                   << v.damage << ' ' << v.side << ' ' << v.platoon << ';';
        return answer.str();
    }

    static uint64_t LogBytes()
    {
        std::error_code ignored;
        const auto size = std::filesystem::file_size("Debug.txt", ignored);
        return ignored ? 0 : uint64_t(size);
    }

    // A line with every number in it as '#': the lines one statement writes look alike.
    static std::string Masked(const std::string& line)
    {
        std::string pattern;
        for (size_t i = 0; i < line.size();) {
            if (!std::isdigit(static_cast<unsigned char>(line[i]))) {
                pattern += line[i] == '\r' ? ' ' : line[i];
                ++i;
                continue;
            }
            while (i < line.size() && (std::isdigit(static_cast<unsigned char>(line[i])) || line[i] == '.' ||
                                       line[i] == 'e' || line[i] == '-' || line[i] == '+'))
                ++i;
            if (!pattern.empty() && pattern.back() == '-')
                pattern.pop_back();
            pattern += '#';
        }
        return pattern;
    }

    // What the log took in during the battle: its bytes, its lines, the battle's frames, and the
    // line written most often (numbers masked) with its count.
    std::string LogSince() const
    {
        std::ifstream in("Debug.txt", std::ios::binary);
        in.seekg(std::streamoff(mBattleLogStart));
        std::map<std::string, int> counts;
        uint64_t bytes = 0;
        int lines = 0;
        for (std::string line; std::getline(in, line);) {
            bytes += line.size() + 1;
            ++lines;
            ++counts[Masked(line)];
        }
        std::string most;
        int mostCount = 0;
        for (const auto& [pattern, count] : counts)
            if (count > mostCount) {
                most = pattern;
                mostCount = count;
            }
        return "ok bytes " + std::to_string(bytes) + " lines " + std::to_string(lines) + " frames " +
               std::to_string(mBattleFrames) + " most " + std::to_string(mostCount) + " " + most;
    }

    // How the battle stands on this game: the shell's screen (-1 in the battle), this machine's
    // force, every force's outcome, the banner the report shows ("-" when none shows), and the
    // report's numbers: this side's vehicles lost of its own, the enemies' destroyed of theirs.
    static std::string Outcome()
    {
        const RulesEngine& rules = Rules();
        const ScreenManager* manager = gGameApp.mScreenManager.get();
        std::ostringstream answer;
        answer << "ok screen " << (manager != nullptr ? manager->GetCurrentScreen() : -1) << " local "
               << rules.mLocalForce << " outcomes";
        for (int force = 1; force <= rules.mForceCount; ++force)
            answer << ' ' << rules.GetForceOutcome(force);
        std::string banner = "-";
        const auto* report =
            manager != nullptr ? dynamic_cast<const VContainer*>(manager->GetScreen(MPAAR::kScreenId)) : nullptr;
        for (const char* name : {"WonBanner", "LostBanner"})
            if (const auto* shown = dynamic_cast<const VStaticText*>(screens::FindOptionalNamed(report, name));
                report != nullptr && report->IsVisible() && shown != nullptr && shown->IsVisible())
                banner = shown->GetText().GetText();
        for (char& c : banner)
            c = c == ' ' ? '_' : c;
        answer << " banner " << banner;
        // The report's losses and kills, "-" each while none shows.
        for (const char* name : {"NumberLostText", "LostTotalText", "NumberKilledText", "KilledTotalText"}) {
            const auto* shown = dynamic_cast<const VStaticText*>(screens::FindOptionalNamed(report, name));
            const char* text =
                report != nullptr && report->IsVisible() && shown != nullptr ? shown->GetText().GetText() : nullptr;
            answer << ' ' << (text != nullptr && *text != '\0' ? text : "-");
        }
        return answer.str();
    }

    std::string Errors() const
    {
        std::string answer = "ok";
        for (std::string line : mErrors) {
            for (char& c : line)
                c = c == '\n' ? ' ' : c;
            answer += " | " + line;
        }
        return answer;
    }

    int mRole;
    std::filesystem::path mFolder;
    std::array<uint16_t, 3> mPorts;
    std::vector<std::string> mErrors;
    int64_t mBattleFrames = 0;
    uint64_t mBattleLogStart = 0;
};

inline bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += size_t(written);
    }
    return true;
}

// The child's life: commands in, one answer line each, out through _exit so that nothing of the
// parent's state is torn down twice.
[[noreturn]] inline void RunGame(int role, const std::filesystem::path& folder, std::array<uint16_t, 3> ports, int in,
                                 int out)
{
    // Left to the process's end: the game's objects outlive every answer.
    auto* game = new PeerGame(role, folder, ports);
    std::string pending;
    char chunk[256];
    for (;;) {
        const size_t end = pending.find('\n');
        if (end == std::string::npos) {
            const ssize_t got = read(in, chunk, sizeof(chunk));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                _exit(2); // the parent is gone
            pending.append(chunk, size_t(got));
            continue;
        }
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (line == "quit")
            _exit(0);
        // As its player closes the game: the game shuts down, its connection with it.
        if (line == "close") {
            gGameApp.Shutdown();
            _exit(0);
        }
        if (!WriteAll(out, game->Handle(line) + '\n'))
            _exit(3);
    }
}

// ---- The parent ----

// How far apart the host and the players hold one kind of vehicle at worst, and where.
struct Worst {
    int samples = 0;
    float position = 0.0f;
    float positionAt = 0.0f; // game time of the worst position
    uint32_t positionId = 0;
    float heading = 0.0f; // degrees
    float headingAt = 0.0f;
    uint32_t headingId = 0;
    // The longest run of seconds in a row in which one vehicle stood further apart on one player's
    // game than the limit given to Compare.
    int longestApart = 0;
    // Every distance set side by side, for the spread.
    std::vector<float> distances;
};

// The distance that share of the samples lies at or below (0 without samples).
inline float Percentile(std::vector<float> distances, double share)
{
    if (distances.empty())
        return 0.0f;
    std::sort(distances.begin(), distances.end());
    const double rank = std::ceil(share * double(distances.size()));
    const size_t index = size_t(std::clamp(rank, 1.0, double(distances.size()))) - 1;
    return distances[index];
}

struct Agreement {
    std::array<Worst, kKinds> worst{};
    int missing = 0;
    // The seconds of battle set side by side.
    int seconds = 0;
};

// What a game's "outcome" answer says: the shell's screen, this machine's side, every side's
// outcome, the report's banner and its numbers (-1 each while none shows).
struct Standing {
    int screen = -1;
    int local = -1;
    std::vector<int> outcomes;
    std::string banner;
    int lost = -1;
    int own = -1;
    int destroyed = -1;
    int others = -1;
};

inline Standing ReadStanding(const std::string& answer)
{
    const auto numberOrNone = [](const std::string& word) {
        return word.empty() || word == "-" ? -1 : std::stoi(word);
    };
    Standing standing;
    std::istringstream in(answer);
    std::string word;
    in >> word >> word >> standing.screen >> word >> standing.local >> word;
    while (in >> word && word != "banner")
        standing.outcomes.push_back(std::stoi(word));
    in >> standing.banner;
    std::array<std::string, 4> numbers;
    for (std::string& number : numbers)
        in >> number;
    standing.lost = numberOrNone(numbers[0]);
    standing.own = numberOrNone(numbers[1]);
    standing.destroyed = numberOrNone(numbers[2]);
    standing.others = numberOrNone(numbers[3]);
    return standing;
}

inline std::string Describe(const Standing& standing)
{
    std::string text =
        "screen " + std::to_string(standing.screen) + ", side " + std::to_string(standing.local) + ", outcomes";
    for (const int outcome : standing.outcomes)
        text += " " + std::to_string(outcome);
    return text + ", banner " + standing.banner + ", lost " + std::to_string(standing.lost) + " of " +
           std::to_string(standing.own) + ", destroyed " + std::to_string(standing.destroyed) + " of " +
           std::to_string(standing.others);
}

// When a player's game ends on the way into the battle: on the game information screen that follows
// the briefing's load, a moment after his ready (the host not ready yet), or as his game enters the
// battle's loading. Closed as its player closes it, or killed.
enum class LeaveAt { kNever, kGameInformation, kAfterReady, kLoading };
struct Departure {
    int role = -1;
    LeaveAt at = LeaveAt::kNever;
    bool killed = false;
};

class PeerBattle {
public:
    // The host and players - 1 players, one to four games.
    explicit PeerBattle(int players = 2) : mGames(size_t(std::clamp(players, 1, kMaxGames)))
    {
        mLast.resize(mGames.size());
        mBattleMs.assign(mGames.size(), 0);
    }
    PeerBattle(const PeerBattle&) = delete;
    PeerBattle& operator=(const PeerBattle&) = delete;
    ~PeerBattle() { Stop(); }

    int Games() const { return int(mGames.size()); }

    // Every game started in a fresh copy of the set under the folder; false with the reason.
    bool Start(const std::filesystem::path& base, std::string& error)
    {
        namespace fs = std::filesystem;
        signal(SIGPIPE, SIG_IGN);
        mBase = base;
        if (!WinsockStartup()) {
            error = "no sockets";
            return false;
        }
        const std::array<uint16_t, 3> ports = {processpair::FreePort(false), processpair::FreePort(true),
                                               processpair::FreePort(true)};
        for (uint16_t port : ports)
            if (port == 0) {
                error = "no free port";
                return false;
            }
        for (int role = 0; role < Games(); ++role) {
            const fs::path folder = base / (role == kHost ? std::string("host") : "client" + std::to_string(role));
            demodata::Report report;
            if (!demodatatest::MakeSet(folder.string(), report, error))
                return false;
            fs::remove(folder / "tollamer.rsf"); // the set names its own screen files
            if (!Spawn(role, folder, ports)) {
                error = "no child";
                return false;
            }
        }
        if (!All("start")) {
            error = mFailure;
            return false;
        }
        return true;
    }

    // From the menus into the battle: the host's game on the map, the players joined one after
    // another (the host takes one joining connection at a time) and seated, all placed and ready.
    // Each side goes to the game of that place in the seats (-1: the computer's); without seats the
    // host takes the first side and each player the next.
    bool EnterBattle(std::string& error, const std::string& map = "valley.KAZ", const std::vector<int>& seats = {},
                     const Departure& departure = Departure())
    {
        const auto fail = [&](const std::string& why) {
            error = why + (mFailure.empty() ? "" : ": " + mFailure);
            return false;
        };
        if (Ask(kHost, "host " + map).rfind("ok", 0) != 0)
            return fail("no network game");
        for (int role = 1; role < Games(); ++role) {
            if (Ask(role, "join").rfind("ok", 0) != 0)
                return fail("no connection for player " + std::to_string(role));
            // The player has joined and has the mission.
            const std::string joined = " " + std::to_string(role) + ":2:";
            if (!FramesUntil([&] { return mLast[kHost].find(joined) != std::string::npos; }, 3000))
                return fail("player " + std::to_string(role) + " did not join with the mission");
        }
        std::string seatCommand = "seat";
        if (seats.empty())
            for (int role = 0; role < Games(); ++role)
                seatCommand += " " + std::to_string(role);
        for (const int player : seats)
            seatCommand += " " + std::to_string(player);
        if (Ask(kHost, seatCommand).rfind("ok", 0) != 0)
            return fail("no seats");
        bool going = false;
        if (!FramesUntil(
                [&] {
                    going = going || Ask(kHost, "continue") == "ok going";
                    return going;
                },
                3000))
            return fail("the host could not continue");
        const auto every = [&](const std::function<bool(int)>& test) {
            for (int role = 0; role < Games(); ++role)
                if (!Gone(role) && !test(role))
                    return false;
            return true;
        };
        if (!FramesUntil([&] { return every([&](int role) { return Phase(role) == 2; }); }, 3000))
            return fail("no briefing");
        const int leaver = departure.role > kHost && departure.role < Games() ? departure.role : -1;
        const auto leaves = [&](LeaveAt at) { return leaver > 0 && departure.at == at; };
        if (leaves(LeaveAt::kGameInformation)) {
            // He looks at the screen for a couple of seconds first.
            if (!Frames(kLookFrames) || !Leave(leaver, departure.killed))
                return fail("the player did not leave the game information screen");
        }
        // The players make ready first, the host last.
        for (int role = 1; role < Games(); ++role) {
            if (Gone(role))
                continue;
            if (Ask(role, "ready").rfind("ok", 0) != 0)
                return fail("not ready");
            if (role == leaver && leaves(LeaveAt::kAfterReady)) {
                const std::string ready = " " + std::to_string(role) + ":2:1";
                if (!FramesUntil([&] { return mLast[kHost].find(ready) != std::string::npos; }, 3000) ||
                    !Frames(kLookFrames) || !Leave(leaver, departure.killed))
                    return fail("the player did not leave after his ready");
            }
        }
        if (Ask(kHost, "ready").rfind("ok", 0) != 0)
            return fail("the host not ready");
        if (leaves(LeaveAt::kLoading)) {
            // The players' readies leave with a frame of theirs; then the host and the leaving
            // player's game run a frame each in turn, the others none, until his game has entered
            // the game's phase: it shows the loading screen, and the host, waiting for its load,
            // has not begun the battle.
            for (int role = 1; role < Games(); ++role)
                if (!Gone(role))
                    mLast[size_t(role)] = Ask(role, "frame " + std::to_string(kFrameMs));
            for (int frame = 0; frame < 3000 && mAlive && Phase(leaver) != 3; ++frame)
                for (const int role : {kHost, leaver})
                    mLast[size_t(role)] = Ask(role, "frame " + std::to_string(kFrameMs));
            if (Phase(kHost) != 3 || Phase(leaver) != 3 || InBattle(leaver) || InBattle(kHost))
                return fail("no loading to leave: host \"" + mLast[kHost] + "\", player \"" + mLast[size_t(leaver)] +
                            "\"");
            if (!Leave(leaver, departure.killed))
                return fail("the player did not leave the loading");
        }
        if (!FramesUntil([&] { return every([&](int role) { return InBattle(role); }); }, 6000))
            return fail("the battle did not begin");
        return true;
    }

    // A player's game ends, killed or closed as its player closes it; the others go on without it.
    // False when it was not there, or did not end as asked.
    bool Leave(int role, bool killed)
    {
        if (role <= kHost || role >= Games() || Gone(role))
            return false;
        Game& game = mGames[size_t(role)];
        const bool ended = EndGame(game, killed ? "" : "close");
        game.gone = true;
        return ended;
    }
    bool Gone(int role) const { return mGames[size_t(role)].gone; }

    // Frames of the battle, each game at its own rate, until all have run the milliseconds. A
    // stalled game runs none; it runs them all in one frame at the end, as a machine that stopped
    // does when it comes back, or, when it is not to resume yet, stays stopped into the next run
    // (the others ahead of it by what it missed).
    bool Run(int milliseconds, const std::array<int, kMaxGames>& frameMs = kBattleFrameMs, int stalled = -1,
             bool resume = true)
    {
        std::vector<int64_t> end(mGames.size());
        for (size_t role = 0; role < mGames.size(); ++role)
            end[role] = mBattleMs[role] + milliseconds;
        if (stalled >= 0 && stalled < Games())
            end[size_t(stalled)] = mBattleMs[size_t(stalled)];
        for (;;) {
            int role = -1;
            for (int each = 0; each < Games(); ++each)
                if (!Gone(each) && mBattleMs[size_t(each)] < end[size_t(each)] &&
                    (role < 0 || mBattleMs[size_t(each)] < mBattleMs[size_t(role)]))
                    role = each;
            if (role < 0 || !mAlive)
                break;
            const auto at = size_t(role);
            const int step = int(std::min<int64_t>(frameMs[at], end[at] - mBattleMs[at]));
            mLast[at] = Ask(role, "frame " + std::to_string(step));
            mBattleMs[at] += step;
        }
        if (stalled >= 0 && stalled < Games() && mAlive && resume) {
            const int64_t behind = mBattleMs[size_t(stalled == kHost ? kClient : kHost)] - mBattleMs[size_t(stalled)];
            mLast[size_t(stalled)] = Ask(stalled, "frame " + std::to_string(behind));
            mBattleMs[size_t(stalled)] += behind;
        }
        return mAlive;
    }

    std::string Ask(int role, const std::string& command)
    {
        Game& game = mGames[size_t(role)];
        if (!mAlive)
            return "fail";
        if (!WriteAll(game.to, command + '\n'))
            return Failed(role, command, "took no command");
        return Answer(role, command);
    }

    // The command to every game at once, each answering in its own time; false when one failed.
    bool All(const std::string& command)
    {
        for (int role = 0; role < Games() && mAlive; ++role)
            if (!Gone(role) && !WriteAll(mGames[size_t(role)].to, command + '\n'))
                Failed(role, command, "took no command");
        for (int role = 0; role < Games() && mAlive; ++role)
            if (!Gone(role))
                mLast[size_t(role)] = Answer(role, command);
        return mAlive;
    }

    // The answer of a game to the command it was given.
    std::string Answer(int role, const std::string& command)
    {
        Game& game = mGames[size_t(role)];
        const auto deadline = std::chrono::steady_clock::now() + kStepLimit;
        for (;;) {
            const size_t end = game.pending.find('\n');
            if (end != std::string::npos) {
                std::string answer = game.pending.substr(0, end);
                game.pending.erase(0, end + 1);
                if (answer.rfind("ok", 0) != 0)
                    Failed(role, command, answer);
                return answer;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd ready{game.from, POLLIN, 0};
            const int polled = left.count() > 0 ? poll(&ready, 1, int(left.count())) : 0;
            if (polled < 0 && errno == EINTR)
                continue;
            char chunk[65536];
            const ssize_t got = polled > 0 ? read(game.from, chunk, sizeof(chunk)) : -1;
            if (got <= 0)
                return Failed(role, command, "gave no answer" + HowItEnded(game));
            game.pending.append(chunk, size_t(got));
        }
    }

    // What each game holds of every vehicle, by id.
    std::map<uint32_t, Vehicle> Report(int role)
    {
        std::map<uint32_t, Vehicle> vehicles;
        std::istringstream in(Ask(role, "report").substr(2));
        std::string entry;
        while (std::getline(in, entry, ';')) {
            std::istringstream fields(entry);
            Vehicle v;
            if (fields >> v.id >> v.kind >> v.x >> v.y >> v.z >> v.heading >> v.damage >> v.side >> v.platoon)
                vehicles[v.id] = v;
        }
        return vehicles;
    }

    // Each player's vehicles beside the host's at this moment, into the agreement by kind (a
    // vehicle the host holds destroyed counts as a wreck); vehicles one game lacks are counted in
    // missing. A vehicle further apart than apartLimit lengthens its run of seconds apart on that
    // player's game (call once a second).
    void Compare(float gameTime, Agreement& agreement, float apartLimit)
    {
        const std::map<uint32_t, Vehicle> host = Report(kHost);
        for (int role = 1; role < Games(); ++role) {
            const std::map<uint32_t, Vehicle> client = Report(role);
            for (const auto& [id, h] : host) {
                const auto found = client.find(id);
                if (found == client.end()) {
                    ++agreement.missing;
                    continue;
                }
                const Vehicle& c = found->second;
                const bool wreck = h.damage == PhysicalObject::kDestroyed;
                Worst& w = agreement.worst[size_t(wreck ? kWreck : std::clamp(h.kind, 0, kKinds - 1))];
                ++w.samples;
                const float apart = Apart(h, c);
                w.distances.push_back(apart);
                float turn = std::fabs(h.heading - c.heading);
                turn = std::fmod(turn, 2.0f * kPi);
                turn = std::min(turn, 2.0f * kPi - turn) * 180.0f / kPi;
                if (apart > w.position) {
                    w.position = apart;
                    w.positionAt = gameTime;
                    w.positionId = id;
                }
                // A wreck's heading is what its fall left; only the living are held to it.
                if (!wreck && turn > w.heading) {
                    w.heading = turn;
                    w.headingAt = gameTime;
                    w.headingId = id;
                }
                int& run = mApartRun[{role, id}];
                run = apart > apartLimit ? run + 1 : 0;
                w.longestApart = std::max(w.longestApart, run);
            }
            for (const auto& [id, c] : client)
                agreement.missing += host.count(id) == 0 ? 1 : 0;
        }
    }

    // The game time the host's last frame reached.
    float GameTime() const { return Field(kHost, "time"); }
    int Phase(int role) const { return int(Field(role, "phase")); }
    bool InBattle(int role) const { return Field(role, "battle") == 1.0f; }
    const std::string& Failure() const { return mFailure; }
    // The answer to a game's last frame.
    const std::string& LastFrame(int role) const { return mLast[size_t(role)]; }
    bool Alive() const { return mAlive; }

    // Ends every game (and removes their folders).
    void Stop()
    {
        for (Game& game : mGames)
            EndGame(game, "quit");
        if (!mBase.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(mBase, ignored);
            mBase.clear();
            WinsockCleanup();
        }
    }

private:
    struct Game {
        pid_t pid = -1;
        int to = -1;
        int from = -1;
        std::string pending;
        bool gone = false; // ended while the others went on
    };

    // A game ended by the command (none: killed at once) and its pipes closed. True when it exited
    // by itself after the command (with 0), or died of the kill.
    static bool EndGame(Game& game, const std::string& command)
    {
        bool ended = false;
        if (game.pid > 0) {
            if (command.empty()) {
                kill(game.pid, SIGKILL);
            } else {
                WriteAll(game.to, command + '\n');
                // The game's end closes its answers: waited for on that pipe, a few seconds at most;
                // a game still there then is stopped.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                for (;;) {
                    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now());
                    pollfd closing{game.from, POLLIN, 0};
                    if (left.count() <= 0 || poll(&closing, 1, int(left.count())) <= 0)
                        break;
                    char chunk[256];
                    if (read(game.from, chunk, sizeof(chunk)) <= 0)
                        break;
                }
            }
            // Its pipe closes as it exits: it is there to be reaped a moment later.
            int status = 0;
            pid_t reaped = waitpid(game.pid, &status, WNOHANG);
            for (int wait = 0; reaped == 0 && !command.empty() && wait < 100; ++wait) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                reaped = waitpid(game.pid, &status, WNOHANG);
            }
            const bool stopped = reaped == 0;
            if (stopped) {
                kill(game.pid, SIGKILL);
                waitpid(game.pid, &status, 0);
            }
            ended = command.empty() ? WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL
                                    : !stopped && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            game.pid = -1;
        }
        if (game.to >= 0)
            close(game.to);
        if (game.from >= 0)
            close(game.from);
        game.to = game.from = -1;
        return ended;
    }

    // Frames of every game side by side, that many.
    bool Frames(int frames)
    {
        for (int i = 0; i < frames && mAlive; ++i)
            All("frame " + std::to_string(kFrameMs));
        return mAlive;
    }

    bool Spawn(int role, const std::filesystem::path& folder, std::array<uint16_t, 3> ports)
    {
        int down[2];
        int up[2];
        if (pipe(down) != 0 || pipe(up) != 0)
            return false;
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid < 0)
            return false;
        if (pid == 0) {
            close(down[1]);
            close(up[0]);
            for (int other = 0; other < role; ++other) {
                close(mGames[size_t(other)].to);
                close(mGames[size_t(other)].from);
            }
            RunGame(role, folder, ports, down[0], up[1]);
        }
        close(down[0]);
        close(up[1]);
        Game& game = mGames[size_t(role)];
        game.pid = pid;
        game.to = down[1];
        game.from = up[0];
        return true;
    }

    // How a game that gave no answer ended, when it has: its exit code or signal.
    static std::string HowItEnded(Game& game)
    {
        int status = 0;
        if (game.pid <= 0 || waitpid(game.pid, &status, WNOHANG) != game.pid)
            return "";
        game.pid = -1;
        if (WIFSIGNALED(status))
            return " (ended by signal " + std::to_string(WTERMSIG(status)) + ")";
        return " (ended with " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
    }

    std::string Failed(int role, const std::string& command, const std::string& what)
    {
        if (mFailure.empty())
            mFailure = std::string(role == kHost ? "host" : "player " + std::to_string(role)) + " on \"" + command +
                       "\": " + what;
        mAlive = false;
        return "fail";
    }

    // Frames of every game side by side until the condition holds, at most that many: before the
    // battle the order of their frames decides nothing.
    bool FramesUntil(const std::function<bool()>& done, int frames)
    {
        for (int i = 0; i < frames && mAlive; ++i) {
            if (!All("frame " + std::to_string(kFrameMs)))
                return false;
            if (done())
                return true;
        }
        return false;
    }

    // A number after a word of the last frame's answer.
    float Field(int role, const char* word) const
    {
        std::istringstream in(mLast[size_t(role)]);
        std::string token;
        while (in >> token)
            if (token == word) {
                float value = 0.0f;
                in >> value;
                return value;
            }
        return -1.0f;
    }

    std::vector<Game> mGames;
    std::vector<std::string> mLast;
    // The milliseconds of battle each game has run.
    std::vector<int64_t> mBattleMs;
    // Seconds apart in a row, by player and vehicle.
    std::map<std::pair<int, uint32_t>, int> mApartRun;
    std::filesystem::path mBase;
    std::string mFailure;
    bool mAlive = true;
};

// ---- The battles ----

// An order of a battle: at that second of it, that game is told the command.
struct BattleOrder {
    int second;
    int role;
    const char* command;
};

// Each side's helicopters and tanks cross the valley and each calls an air strike; the strikes'
// courses lie between two of the steps an angle byte holds, nearer the upper one. Later the
// helicopters turn and more strikes come.
inline const std::vector<BattleOrder>& ValleyOrders()
{
    static const std::vector<BattleOrder> orders = {
        {0, kHost, "move 13 5600 4096"},    {0, kHost, "move 11 3000 4096"},    {0, kHost, "strike 6000 3490"},
        {0, kClient, "move 23 2400 4096"},  {0, kClient, "move 21 5000 4096"},  {0, kClient, "strike 2000 4416"},
        {40, kHost, "strike 6800 3800"},    {40, kClient, "strike 1300 4400"},  {40, kHost, "move 13 3000 6000"},
        {40, kClient, "move 23 5000 2000"}, {70, kHost, "move 13 6500 4000"},   {70, kClient, "move 23 1500 4000"},
        {100, kHost, "strike 6500 5000"},   {100, kClient, "strike 1500 3000"},
    };
    return orders;
}

// The four forces of the skirmish (the host's side 1 in the south-west, the players' sides 2, 3
// and 4 in the other corners) drive at the bridge in the middle; both helicopter pairs fly over the
// river into the other bank's tanks, and later the tanks close in on each other.
inline const std::vector<BattleOrder>& SkirmishOrders()
{
    static const std::vector<BattleOrder> orders = {
        {0, 0, "move 11 1350 1400"},  {0, 0, "move 12 1750 1300"},  {0, 1, "move 21 1750 1400"},
        {0, 1, "move 22 1350 1300"},  {0, 2, "move 31 1350 1700"},  {0, 3, "move 41 1750 1700"},
        {50, 0, "move 12 1300 1750"}, {50, 1, "move 22 1800 1750"}, {80, 0, "move 11 1450 1600"},
        {80, 1, "move 21 1650 1600"}, {80, 2, "move 31 1400 1450"}, {80, 3, "move 41 1700 1450"},
    };
    return orders;
}

// One player stopped for a while, once: from that second on it runs no frame for the whole
// seconds given while the others go on, then catches up in one frame.
struct Stall {
    int role = -1;
    int second = -1;
    int seconds = 0;
};

// A battle for that many seconds, all games set side by side after each second (the orders of a
// second are given before it runs; a stall's seconds are compared once, at its end); eachSecond,
// when given, is called after each comparison.
inline bool PlayBattle(PeerBattle& battle, const std::vector<BattleOrder>& orders, int seconds, float apartLimit,
                       Agreement& agreement, const Stall& stall = Stall(),
                       const std::function<void(int)>& eachSecond = nullptr)
{
    for (int second = 0; second < seconds && battle.Alive();) {
        const bool stalls = second == stall.second && stall.seconds > 0;
        const int next = second + (stalls ? stall.seconds : 1);
        for (const BattleOrder& order : orders)
            if (order.second >= second && order.second < next && order.role < battle.Games())
                battle.Ask(order.role, order.command);
        if (!battle.Run(1000 * (next - second), kBattleFrameMs, stalls ? stall.role : -1))
            break;
        // Decided: the games have left the battle.
        if (!battle.InBattle(kHost))
            break;
        battle.Compare(battle.GameTime(), agreement, apartLimit);
        agreement.seconds = next;
        second = next;
        if (eachSecond)
            eachSecond(second - 1);
    }
    return battle.Alive();
}

inline bool PlayValley(PeerBattle& battle, int seconds, float apartLimit, Agreement& agreement,
                       const std::function<void(int)>& eachSecond = nullptr)
{
    return PlayBattle(battle, ValleyOrders(), seconds, apartLimit, agreement, Stall(), eachSecond);
}

} // namespace peerbattle
