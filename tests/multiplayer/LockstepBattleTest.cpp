// A short network battle on loopback: the host and two players each run in a forked child of the
// test, since the game keeps one application, object manager and node per process. The test steps
// the three machines in turn, frame by frame over pipes, with each machine's clocks driven by the
// frame count and its random numbers seeded, so that every run plays the same battle. The platoons
// fire on each other. Every three seconds of the battle each machine reports what it holds: the
// players must hold the host's objects with the host's damage and targets, each where the host has
// it within the distance below which a copy is left alone; once the battle has been quiet for a
// while, every copy must match the host's to the wire's step.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../objects/PhysicsWorld.h"
#include "core/Clock.h"
#include "multiplayer/ClientRouter.h"
#include "multiplayer/NetworkNode.h"
#include "multiplayer/RoutedMessage.h"
#include "multiplayer/ServerRouter.h"
#include "net/ServerEndpoint.h"
#include "objects/MessageSymbols.h"
#include "objects/Weapon.h"
#include "session/RulesEngine.h"
#include "platform/Sockets.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/TestFolder.h"
#include "units/VehicleController.h"
#include "units/PlatoonController.h"
#include "vehicles/Tracked.h"

namespace {

constexpr int kHost = 0;
constexpr int kMachines = 3;
constexpr uint32_t kStartMs = 200000;
constexpr int kFramesPerSecond = 30;
constexpr float kFrame = 1.0f / kFramesPerSecond;
// A machine that does not answer one step within this is taken as hung: generous, since a loaded
// machine can hold a process back for many seconds.
constexpr auto kStepLimit = std::chrono::seconds(120);

// The fixture mission: two sides, one platoon of three tanks each.
constexpr int kSides = 2;
constexpr int kTanksPerPlatoon = 3;
const Vector3 kStart[kSides] = {Vector3(600, 600, 0), Vector3(1100, 650, 0)};
const Vector3 kDestination[kSides] = {Vector3(760, 700, 0), Vector3(1000, 820, 0)};
const Vector3 kMarkerPlace(900, 900, 0);

// The battle's script, in frames after the machines entered the game.
constexpr int kOrderFrame = 5;
constexpr int kTargetFrame = 60;
constexpr int kCreateFrame = 90;
constexpr int kDestroyFrame = 180;
constexpr int kCheckEvery = 3 * kFramesPerSecond;
constexpr int kBattleFrames = 48 * kFramesPerSecond;
// Each shell's blast takes this from a tank it hits squarely (of 300 hit points).
constexpr uint32_t kShellDamage = 40;

// A map coordinate travels as thirds of a unit, rounded down.
constexpr double kStepsPerUnit = 3.0;

// A map coordinate as the word it travels as.
std::string Quantised(float value)
{
    return std::to_string(int64_t(std::floor(double(value) * kStepsPerUnit)));
}

// One machine of the battle, living in its own process: the physics world's set-up for the
// application, then a node, a network router and the fixture mission. It answers one line per
// command.
class BattleMachine : public PhysicsWorld {
public:
    explicit BattleMachine(int role) : mRole(role) {}
    void TestBody() override {}
    // The folder of this machine's settings goes; the rest ends with the process.
    void Leave()
    {
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }

    std::string Handle(const std::string& line)
    {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "setup")
            return Prepare();
        if (command == "connect") {
            int port = 0;
            in >> port;
            return Connect(uint16_t(port));
        }
        if (command == "frame")
            return Frame();
        if (command == "enter")
            return Enter();
        if (command == "move")
            return Order();
        if (command == "target")
            return Target();
        if (command == "create")
            return CreateMarker();
        if (command == "destroy")
            return DestroyMarker();
        if (command == "report")
            return Report();
        return "unknown command " + command;
    }

private:
    bool IsHost() const { return mRole == kHost; }
    Router& Routing() { return *gTestGame.mBattle.mArbiter->GetRouter(); }

    std::string Prepare()
    {
        SetUp();
        // The weapons draw their aim and the moment of each shot from the process's own generators,
        // which start from the clock: seeded as the world seeds the game's, every run fights the
        // same battle.
        gRandom.Seed(kSeed);
        FastRandom::Seed(kSeed);
        if (!WinsockStartup())
            return "fail no sockets";
        // Names and broadcasts stay on this machine.
        platform::SetNameResolver(nettest::FakeResolver());
        platform::SetBroadcastTarget(platform::inet_addr("127.0.0.1"));
        platform::SetDialUpConnectionsForTest(false, {});
        NetHost::ForgetLocalAddress();
        platform::UseManualClock(true);
        platform::SetClock(kStartMs);
        gTestGame.mBattle.mClock = std::make_unique<Clock>();
        gTestGame.mBattle.mClock->SetGameTime(0.0f);
        GameSettings& settings = *gTestGame.mSettings;
        settings.mJoinPort = 0;
        settings.mAnnouncePort = 0;
        settings.mInfoPort = 0;
        settings.mPlayerName = IsHost() ? "Host" : mRole == 1 ? "Ann" : "Bob";
        Rules().SetGameType(RulesEngine::kMultiplayer, IsHost());
        Rules().mIsServer = IsHost() ? 1 : 0;
        Rules().mForceCount = kSides;
        for (int side = 1; side <= kSides; ++side)
            AddForce(side, side, side);
        if (IsHost())
            gTestGame.mBattle.mArbiter->SetRouter(std::make_unique<ServerRouter>());
        else
            gTestGame.mBattle.mArbiter->SetRouter(std::make_unique<ClientRouter>());
        auto marker = std::unique_ptr<GameObject>(CreateObjectByClassName("KeyPoint"));
        marker->mTemplateName = "Marker";
        Objects().AddTemplate(std::move(marker));
        // What a shot makes on every machine: the round and the flash.
        for (const char* name : {"Projectile", "MuzzleFlash"}) {
            auto shot = std::unique_ptr<GameObject>(CreateObjectByClassName(name));
            shot->mTemplateName = name;
            Objects().AddTemplate(std::move(shot));
        }
        if (!IsHost())
            return "ok";
        // Each player gets the side of the same number; the join replays it to them.
        for (int side = 1; side <= kSides; ++side)
            Rules().AssignSide(side, side);
        auto node = std::make_unique<ServerNode>("127.0.0.1", true);
        ServerNode* server = node.get();
        gTestGame.mBattle.mNetworkNode = std::move(node);
        if (!server->Start())
            return "fail the host did not start";
        auto* handler = static_cast<ServerEndpoint*>(server->GetHandler());
        return "ok " + std::to_string(handler->GetListeningPort()->GetLocalAddress().GetPort());
    }

    std::string Connect(uint16_t port)
    {
        // The second player gives no address for datagrams and stays on its connection.
        auto node = std::make_unique<ClientNode>("127.0.0.1", mRole == 1);
        ClientNode* client = node.get();
        gTestGame.mBattle.mNetworkNode = std::move(node);
        return client->Connect(NetAddress(NetAddress::kTcpIp, "127.0.0.1", port)) ? "ok" : "fail no connection";
    }

    // One frame of the game as the application runs it, then both clocks move on.
    std::string Frame()
    {
        NetworkNode* node = gTestGame.mBattle.mNetworkNode.get();
        if (node == nullptr)
            return "ok not connected"; // a player that has not joined yet
        node->Poll();
        if (gTestGame.mState == TestGame::kStateGame) {
            Objects().Update(kFrame);
            gTestGame.mBattle.mArbiter->Update(kFrame);
        }
        node->Flush();
        ++mFrames;
        platform::SetClock(kStartMs + uint32_t(mFrames * 1000 / kFramesPerSecond));
        gTestGame.mBattle.mClock->SetGameTime(float(mFrames) * kFrame);
        if (mMarker != kNoObjectId && Objects().FindObject(mMarker) != nullptr)
            mMarkerSeen = true;
        std::string answer = "ok";
        for (int user = 0; user < kMachines; ++user)
            answer += ' ' + std::to_string(node->GetState(NetworkID(user)));
        return answer;
    }

    // The mission as every machine loads it, then the in-game handlers as in a running battle.
    std::string Enter()
    {
        for (int side = 1; side <= kSides; ++side) {
            auto* platoon = new Unit;
            platoon->mId = Objects().NextObjectId(false);
            platoon->mOwner = side;
            platoon->mPosition = kStart[side - 1];
            platoon->Register();
            platoon->SetProperty(PlatoonSymbol::kCreateController, MessageArg(), MessageArg());
            for (int slot = 0; slot < kTanksPerPlatoon; ++slot) {
                const Tracked* tank = Tank(kStart[side - 1] + Vector3(0.0f, float(25 * slot), 0.0f), side);
                if (tank == nullptr || !platoon->AddVehicle(tank->mId))
                    return "fail a tank did not join its platoon";
            }
            Rules().GetForce(side)->AddPlatoon(platoon->mId);
            mPlatoons.push_back(platoon);
        }
        // Messages to the tanks from here on go through the router.
        mMarker = Objects().NextObjectId(false);
        EnterMission();
        NetworkNode* node = gTestGame.mBattle.mNetworkNode.get();
        // Phase 3 enters the in-game handlers' first mode (the players' one registers creations).
        node->SetPhase(3);
        node->EnterGame(4);
        const ServerEndpoint* server = IsHost() ? static_cast<ServerEndpoint*>(node->GetHandler()) : nullptr;
        std::string answer = "ok side " + std::to_string(Rules().mLocalForce) + " id " +
                             std::to_string(Rules().mLocalNetworkId) + " players " +
                             std::to_string(Rules().mPlayerMap.size());
        if (server != nullptr)
            answer += std::string(" datagrams ") + (server->HasUnreliableAddress(1) ? "1" : "-") +
                      (server->HasUnreliableAddress(2) ? "2" : "-");
        return answer;
    }

    // A tank of the side with its own kit and a controller, under a shared id.
    Tracked* Tank(const Vector3& at, int32_t side)
    {
        auto* tank = new Tracked;
        tank->mTemplateName = "Tank";
        tank->mId = Objects().NextObjectId(false);
        tank->mOwner = side;
        tank->mPosition = at;
        tank->mOrientation = Quat();
        tank->mModel = LoadKit(BoxKit({8, 4, 2.5f}, true));
        tank->BindModel(0, 0);
        tank->ReadResources(nullptr);
        tank->mBaseMaxSpeed = 20.0f;
        tank->mMaxSpeed = 20.0f;
        tank->Register();
        tank->mController = std::make_unique<VehicleController>(tank->mId, 0.0f);
        tank->mController->BindVehicle(tank->mId);
        // Its gun is this machine's own object; it reaches the other side and fires shells.
        auto* gun = new Weapon;
        gun->mId = Objects().NextObjectId(true);
        gun->mTemplateName = "Gun";
        gun->mKind = Weapon::kShell;
        gun->mRoundDamageClass = 1;
        gun->mRoundDamage = kShellDamage;
        gun->Register();
        if (!tank->AttachWeapon(gun->mId, 0))
            return nullptr;
        return tank;
    }

    Unit* OwnPlatoon() { return mPlatoons[size_t(mRole - 1)]; }

    // The player's order to its own platoon, as the interface sends it.
    std::string Order()
    {
        if (IsHost())
            return "fail the host gives no orders";
        MessageArg to;
        to.SetVector3(kDestination[mRole - 1]);
        gTestGame.mBattle.mArbiter->SendToObject(OwnPlatoon(), PlatoonSymbol::kMove, to, MessageArg());
        return "ok";
    }

    // The first player's lead tank is told to hold the other side's lead tank as its target.
    std::string Target()
    {
        GameObject* tank = OwnPlatoon()->GetVehicle(0);
        const GameObject* enemy = mPlatoons[size_t(mRole % kSides)]->GetVehicle(0);
        gTestGame.mBattle.mArbiter->SendToObject(tank, VehicleSymbol::kSetTarget, MessageArg(uint32_t(enemy->mId)),
                                                 MessageArg(int32_t(1)));
        return "ok";
    }

    // The host makes an object that every machine must learn of, then removes it.
    std::string CreateMarker()
    {
        GameObject* marker = Routing().CreateObject("Marker", 0, &kMarkerPlace, mMarker);
        if (marker == nullptr)
            return "fail no marker";
        Routing().ForgetObject(marker);
        return "ok";
    }

    std::string DestroyMarker()
    {
        GameObject* marker = Objects().FindObject(mMarker);
        if (marker == nullptr)
            return "fail the marker is gone already";
        Routing().DestroyObject(marker);
        return "ok";
    }

    // Every shared object by id (position in wire steps, heading byte, target, damage state and hit
    // points), the sides' outcomes, then what the battle left in this machine's log.
    std::string Report()
    {
        std::map<ObjectId, std::string> lines;
        Objects().GetObjectRegistry().ForEach([&lines](GameObject* object) {
            if (IsLocalObjectId(object->mId))
                return;
            std::ostringstream line;
            const char* name = object->mTemplateName.GetText();
            line << '#' << object->mId << ' ' << (name != nullptr && *name != 0 ? name : "platoon") << " side "
                 << object->mOwner << " at " << Quantised(object->mPosition.x) << ',' << Quantised(object->mPosition.y)
                 << ',' << Quantised(object->mPosition.z) << " heading " << int(AngleToByte(object->mHeading));
            if (const auto* actor = dynamic_cast<const Actor*>(object)) {
                uint8_t turn[3];
                QuatToBytes(actor->mOrientation, turn);
                Vector2 goal;
                if (actor->mController != nullptr && actor->mController->GetGoal(goal))
                    line << " goal " << Quantised(goal.x) << ',' << Quantised(goal.y);
                line << " turn " << int(turn[0]) << ',' << int(turn[1]) << ',' << int(turn[2]) << " target "
                     << int64_t(actor->GetTargetId() == kNoObjectId ? -1 : int64_t(actor->GetTargetId())) << " damage "
                     << actor->mDamageState << " hit points " << actor->mHitPoints;
            }
            lines[object->mId] = line.str();
        });
        std::string answer = "ok";
        for (const auto& [id, line] : lines)
            answer += " | " + line;
        for (int side = 1; side <= kSides; ++side)
            answer += " | side " + std::to_string(side) + " outcome " + std::to_string(Rules().GetForceOutcome(side));
        answer += mMarkerSeen ? " | marker seen" : " | marker never seen";
        for (const std::string& logged : mLog.Lines())
            if (logged.find("[ERROR]") != std::string::npos || logged.find("Discarding") != std::string::npos) {
                std::string text = logged;
                for (char& c : text)
                    c = c == '\n' || c == '|' ? ' ' : c;
                answer += " | log: " + text;
            }
        return answer;
    }

    int mRole;
    int64_t mFrames = 0;
    std::vector<Unit*> mPlatoons;
    ObjectId mMarker = kNoObjectId;
    bool mMarkerSeen = false;
};

bool WriteAll(int fd, const std::string& text)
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

// The child's life: commands in, one answer line each, and out through _exit so that nothing of
// the parent's state is torn down twice.
[[noreturn]] void RunMachine(int role, int in, int out)
{
    // Left to the process's end: the machine's objects outlive every answer.
    auto* machine = new BattleMachine(role);
    std::string pending;
    char chunk[256];
    for (;;) {
        const size_t end = pending.find('\n');
        if (end == std::string::npos) {
            const ssize_t got = read(in, chunk, sizeof(chunk));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                _exit(2); // the test is gone
            pending.append(chunk, size_t(got));
            continue;
        }
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (line == "quit") {
            machine->Leave();
            _exit(::testing::Test::HasFailure() ? 1 : 0);
        }
        std::string answer = machine->Handle(line);
        if (::testing::Test::HasFailure())
            answer = "fail a check inside the machine failed: " + answer;
        if (!WriteAll(out, answer + '\n'))
            _exit(3);
    }
}

class LockstepBattleTest : public ::testing::Test {
protected:
    struct Machine {
        pid_t pid = -1;
        int to = -1;
        int from = -1;
        std::string pending;
    };

    void SetUp() override
    {
        // A machine that has gone must not take the test down with its pipe.
        signal(SIGPIPE, SIG_IGN);
        for (int role = 0; role < kMachines; ++role)
            ASSERT_TRUE(Spawn(role));
    }

    void TearDown() override
    {
        for (Machine& machine : mMachines) {
            if (machine.pid > 0) {
                kill(machine.pid, SIGKILL);
                waitpid(machine.pid, nullptr, 0);
                // The folder the machine's world made for its settings, named as that world names it.
                std::error_code ignored;
                std::filesystem::remove_all(testsupport::TestFolderPath("physics", machine.pid), ignored);
            }
            if (machine.to >= 0)
                close(machine.to);
            if (machine.from >= 0)
                close(machine.from);
        }
    }

    bool Spawn(int role)
    {
        int down[2];
        int up[2];
        if (pipe(down) != 0 || pipe(up) != 0)
            return false;
        const pid_t pid = fork();
        if (pid < 0)
            return false;
        if (pid == 0) {
            close(down[1]);
            close(up[0]);
            for (int other = 0; other < role; ++other) {
                close(mMachines[size_t(other)].to);
                close(mMachines[size_t(other)].from);
            }
            RunMachine(role, down[0], up[1]);
        }
        close(down[0]);
        close(up[1]);
        Machine& machine = mMachines[size_t(role)];
        machine.pid = pid;
        machine.to = down[1];
        machine.from = up[0];
        return true;
    }

    // The machine's answer to one command; a hung or failed machine fails the test.
    std::string Ask(int role, const std::string& command)
    {
        Machine& machine = mMachines[size_t(role)];
        if (!mAlive)
            return "fail";
        if (!WriteAll(machine.to, command + '\n')) {
            ADD_FAILURE() << "machine " << role << " took no command \"" << command << '"';
            mAlive = false;
            return "fail";
        }
        const auto deadline = std::chrono::steady_clock::now() + kStepLimit;
        for (;;) {
            const size_t end = machine.pending.find('\n');
            if (end != std::string::npos) {
                std::string answer = machine.pending.substr(0, end);
                machine.pending.erase(0, end + 1);
                if (answer.rfind("ok", 0) != 0) {
                    ADD_FAILURE() << "machine " << role << " on \"" << command << "\": " << answer;
                    mAlive = false;
                }
                return answer;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd ready{machine.from, POLLIN, 0};
            const int polled = left.count() > 0 ? poll(&ready, 1, int(left.count())) : 0;
            if (polled < 0 && errno == EINTR)
                continue;
            char chunk[4096];
            const ssize_t got = polled > 0 ? read(machine.from, chunk, sizeof(chunk)) : -1;
            if (got <= 0) {
                ADD_FAILURE() << "machine " << role << " gave no answer to \"" << command << '"';
                mAlive = false;
                return "fail";
            }
            machine.pending.append(chunk, size_t(got));
        }
    }

    // One frame on every machine, the host first; the connection states as each machine sees them.
    std::array<std::string, kMachines> Frame()
    {
        std::array<std::string, kMachines> states;
        for (int role = 0; role < kMachines && mAlive; ++role)
            states[size_t(role)] = Ask(role, "frame");
        return states;
    }

    // Frames until the player's connection is in state 5 on both ends.
    bool Join(int role, uint16_t port)
    {
        Ask(role, "connect " + std::to_string(port));
        for (int frame = 0; frame < 20 * kFramesPerSecond && mAlive; ++frame) {
            const auto states = Frame();
            if (states[kHost].size() > 3 + 2 * size_t(role) && states[kHost][3 + 2 * size_t(role)] == '5' &&
                states[size_t(role)].rfind("ok 5", 0) == 0)
                return true;
        }
        return false;
    }

    bool Quit(int role)
    {
        Machine& machine = mMachines[size_t(role)];
        int status = 0;
        if (!WriteAll(machine.to, "quit\n") || waitpid(machine.pid, &status, 0) != machine.pid)
            return false;
        machine.pid = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::array<Machine, kMachines> mMachines;
    bool mAlive = true;
};

// Splits a report into its entries.
std::vector<std::string> Entries(const std::string& report)
{
    std::vector<std::string> entries;
    size_t from = report.find(" | ");
    while (from != std::string::npos) {
        const size_t next = report.find(" | ", from + 3);
        entries.push_back(report.substr(from + 3, next == std::string::npos ? std::string::npos : next - from - 3));
        from = next;
    }
    return entries;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        parts.push_back(part);
    return parts;
}

// How far apart two entries' values may lie and still say the same: places (positions and goals)
// in wire steps, angles (headings and orientations) in angle bytes, which wrap; a negative leeway
// leaves those values out. Everything else must be equal.
struct Leeway {
    int64_t place;
    int64_t goal;
    int64_t angle;
};
// A value on a step's edge may fall to either side: one step apart is the same.
constexpr Leeway kWireStep{1, 1, 1};
// In the battle, a copy within the proximity distance of the sender's is not corrected; its goal and
// heading follow the states as they come.
constexpr Leeway kInBattle{int64_t(RulesEngine::GetProximityDistance() * kStepsPerUnit), -1, -1};

bool SameEntry(const std::string& a, const std::string& b, const Leeway& leeway)
{
    const std::vector<std::string> left = Split(a, ' ');
    const std::vector<std::string> right = Split(b, ' ');
    if (left.size() != right.size())
        return false;
    for (size_t i = 0; i < left.size(); ++i) {
        const std::string key = i > 0 ? left[i - 1] : std::string();
        const bool angle = key == "heading" || key == "turn";
        if (!angle && key != "at" && key != "goal") {
            if (left[i] != right[i])
                return false;
            continue;
        }
        const int64_t allowed = angle ? leeway.angle : key == "at" ? leeway.place : leeway.goal;
        if (allowed < 0)
            continue;
        const std::vector<std::string> x = Split(left[i], ',');
        const std::vector<std::string> y = Split(right[i], ',');
        if (x.size() != y.size())
            return false;
        for (size_t k = 0; k < x.size(); ++k) {
            int64_t apart = std::llabs(std::stoll(x[k]) - std::stoll(y[k]));
            if (angle)
                apart = std::min<int64_t>(apart % 256, 256 - apart % 256);
            if (apart > allowed)
                return false;
        }
    }
    return true;
}

// Whether the entry is of a vehicle that has been hit.
bool Hurt(const std::string& entry)
{
    return entry.find(" damage ") != std::string::npos && entry.find(" damage 0 ") == std::string::npos;
}

TEST_F(LockstepBattleTest, PlayersHoldWhatTheHostHoldsThroughAScriptedBattle)
{
    const std::string started = Ask(kHost, "setup");
    for (int role = 1; role < kMachines; ++role)
        Ask(role, "setup");
    ASSERT_TRUE(mAlive);
    const int port = std::stoi(started.substr(3));
    ASSERT_TRUE(Join(1, uint16_t(port)));
    ASSERT_TRUE(Join(2, uint16_t(port)));
    // The set-up replays settle before the mission starts.
    for (int frame = 0; frame < 3; ++frame)
        Frame();

    std::array<std::string, kMachines> entered;
    for (int role = 0; role < kMachines; ++role)
        entered[size_t(role)] = Ask(role, "enter");
    ASSERT_TRUE(mAlive);
    // The host plays no side; each player plays its own, and only the first sends datagrams.
    EXPECT_EQ(entered[0], "ok side -1 id 0 players 3 datagrams 1-");
    EXPECT_EQ(entered[1], "ok side 1 id 1 players 3");
    EXPECT_EQ(entered[2], "ok side 2 id 2 players 3");

    // Damage the host's reports showed on each side, and the checks of the battle.
    bool hurt[kSides] = {};
    int checks = 0;
    for (int frame = 0; frame < kBattleFrames && mAlive; ++frame) {
        switch (frame) {
        case kOrderFrame:
            Ask(1, "move");
            Ask(2, "move");
            break;
        case kTargetFrame: Ask(1, "target"); break;
        case kCreateFrame: Ask(kHost, "create"); break;
        case kDestroyFrame: Ask(kHost, "destroy"); break;
        default: break;
        }
        Frame();
        if (frame == 0 || frame % kCheckEvery != 0)
            continue;
        // In the battle: the same objects with the same damage and targets, each near the host's.
        std::array<std::vector<std::string>, kMachines> seen;
        for (int role = 0; role < kMachines; ++role)
            seen[size_t(role)] = Entries(Ask(role, "report"));
        ASSERT_TRUE(mAlive);
        ++checks;
        const std::vector<std::string>& host = seen[kHost];
        for (const std::string& entry : host)
            if (Hurt(entry))
                hurt[entry.find(" side 1 ") != std::string::npos ? 0 : 1] = true;
        for (int role = 1; role < kMachines; ++role) {
            const std::vector<std::string>& player = seen[size_t(role)];
            ASSERT_EQ(player.size(), host.size()) << "frame " << frame << ", machine " << role;
            for (size_t i = 0; i < host.size(); ++i)
                EXPECT_TRUE(SameEntry(player[i], host[i], kInBattle))
                    << "frame " << frame << ", machine " << role << ": " << player[i] << "\n host: " << host[i];
        }
        // At the first check after the order, the lead tank holds the target its player gave it.
        if (frame - kCheckEvery < kTargetFrame && frame >= kTargetFrame) {
            EXPECT_NE(host[1].find(" target 6 "), std::string::npos) << host[1];
        }
    }
    ASSERT_TRUE(mAlive);
    EXPECT_EQ(checks, kBattleFrames / kCheckEvery - 1);
    // Both sides' shells found their mark.
    EXPECT_TRUE(hurt[0]);
    EXPECT_TRUE(hurt[1]);

    // The last states the host sent may reach a busy player a frame or two late, while the tanks
    // still roll: a few more frames, until every player holds what the host holds or a few seconds
    // have gone by.
    std::array<std::vector<std::string>, kMachines> reports;
    const auto agree = [&reports]() {
        for (int role = 1; role < kMachines; ++role) {
            if (reports[size_t(role)].size() != reports[kHost].size())
                return false;
            for (size_t i = 0; i < reports[kHost].size(); ++i)
                if (!SameEntry(reports[size_t(role)][i], reports[kHost][i], kWireStep))
                    return false;
        }
        return true;
    };
    for (int settle = 0; settle <= 5 * kFramesPerSecond && mAlive; ++settle) {
        if (settle > 0)
            Frame();
        for (int role = 0; role < kMachines; ++role)
            reports[size_t(role)] = Entries(Ask(role, "report"));
        if (agree())
            break;
    }
    ASSERT_TRUE(mAlive);
    for (int role = 0; role < kMachines; ++role)
        EXPECT_TRUE(Quit(role)) << "machine " << role;

    // Nothing was refused or lost on the way, on any machine.
    for (int role = 0; role < kMachines; ++role)
        for (const std::string& entry : reports[size_t(role)])
            EXPECT_EQ(entry.find("log:"), std::string::npos) << "machine " << role << ": " << entry;
    // The battle did what it is for: both platoons left their start, the marker came and went.
    const std::vector<std::string>& host = reports[kHost];
    ASSERT_EQ(host.size(), size_t(2 * (1 + kTanksPerPlatoon) + kSides + 1)) << ::testing::PrintToString(host);
    EXPECT_EQ(host[0].find("at " + Quantised(kStart[0].x) + ','), std::string::npos) << host[0];
    EXPECT_EQ(host[4].find("at " + Quantised(kStart[1].x) + ','), std::string::npos) << host[4];
    EXPECT_EQ(host.back(), "marker seen");
    for (int role = 1; role < kMachines; ++role) {
        const std::vector<std::string>& player = reports[size_t(role)];
        ASSERT_EQ(player.size(), host.size()) << "machine " << role << ": " << ::testing::PrintToString(player);
        for (size_t i = 0; i < host.size(); ++i)
            EXPECT_TRUE(SameEntry(player[i], host[i], kWireStep))
                << "machine " << role << ": " << player[i] << "\n host: " << host[i];
    }
}

} // namespace
