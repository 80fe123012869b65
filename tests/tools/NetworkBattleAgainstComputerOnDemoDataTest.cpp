// Network battles against the computer on the demo set (tests/support/PeerBattle.h): a side that no
// player takes is the computer's. Its vehicles stand when the battle starts, its platoons fight as
// the force controller makes them fight on one machine (they move, and they fire), and only what
// happens in the battle decides it: the computer wins when the host gives no order, the host wins
// by shooting the computer's vehicles to wrecks, and on the skirmish the host drives into a
// computer's side and the time rule decides. A player's game holds the computer's vehicles where
// the host's holds them. Every report says who won, and its numbers (this side's vehicles lost of
// its own, the others' destroyed of theirs) are what the host held of every vehicle at the
// battle's last frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "objects/PhysicalObject.h"
#include "screens/MPAAR.h"
#include "session/Force.h"
#include "tests/support/PeerBattle.h"
#include "tests/support/TestFolder.h"

namespace {

using peerbattle::kClient;
using peerbattle::kHost;
using Vehicles = std::map<uint32_t, peerbattle::Vehicle>;

using peerbattle::kComputer;
using peerbattle::Wrecked;
// Frames of 50 ms on every machine; a step of the battle between two looks at it is a second, as a
// player looks every few seconds.
constexpr std::array<int, peerbattle::kMaxGames> kFrameMs = {50, 50, 50, 50};
constexpr int kStepMs = 1000;
// The fault decided the battle seven seconds in: until then, and some time after, nothing may.
constexpr int kUndecidedMs = 20000;
// Far longer than any of these battles takes (the valley's computer needs some sixteen minutes to
// beat a host that gives no order): a battle that never ends stops the test here.
constexpr int kBattleLimitMs = 1500 * 1000;
// A platoon that drove this far from where it started has moved.
constexpr float kMovedDistance = 50.0f;
// A player's copy of a computer's vehicle stands this near the host's.
constexpr float kAgreementDistance = 20.0f;

// How a battle goes: who sits where (the host's place in the list is its side, -1 the computer's),
// whether the host shoots the computer's vehicles, and the side whose vehicles the host's platoons
// drive at from the start (0: the host gives no order).
struct ComputerBattle {
    const char* map;
    peerbattle::Seats seats;
    bool hostShoots;
    int hostDrivesAt;
};

void PrintTo(const ComputerBattle& battle, std::ostream* out)
{
    *out << battle.map << ", sides";
    for (const int seat : battle.seats)
        *out << ' ' << (seat == kComputer ? std::string("computer") : seat == kHost ? "host" : "player");
    *out << (battle.hostShoots ? ", the host shoots" : "")
         << (battle.hostDrivesAt == 0 ? ", no orders"
                                      : ", the host drives at side " + std::to_string(battle.hostDrivesAt));
}

using peerbattle::Describe;
using peerbattle::ReadStanding;
using peerbattle::Standing;

// The vehicles of one side (or of every side but it) among those that stood at the start.
int Count(const Vehicles& start, const Vehicles& now, int side, bool ofSide, bool wrecksOnly)
{
    int count = 0;
    for (const auto& [id, first] : start) {
        if ((first.side == side) != ofSide)
            continue;
        const auto found = now.find(id);
        count += !wrecksOnly || (found != now.end() && Wrecked(found->second)) ? 1 : 0;
    }
    return count;
}

// The side the maps' scripts make the winner: the one that keeps vehicles when every other has lost
// all, or, when the skirmish's time runs out, the one with the most (the lower side on a tie).
int Winner(const Vehicles& start, const Vehicles& last, int sides)
{
    int winner = 1;
    int most = -1;
    for (int side = 1; side <= sides; ++side) {
        int live = 0;
        for (const auto& [id, first] : start)
            if (const auto found = last.find(id); first.side == side && found != last.end() && !Wrecked(found->second))
                ++live;
        if (live > most) {
            most = live;
            winner = side;
        }
    }
    return winner;
}

class NetworkBattleAgainstComputerOnDemoDataTest : public ::testing::TestWithParam<ComputerBattle> {};

TEST_P(NetworkBattleAgainstComputerOnDemoDataTest, TheComputersPlatoonsFightAndOnlyTheBattleDecidesIt)
{
    const ComputerBattle& plan = GetParam();
    const int games = peerbattle::GamesOf(plan.seats);
    const auto sideOf = [&](int seat) { return peerbattle::SideOf(plan.seats, seat); };
    const auto computers = [&](int side) { return plan.seats[size_t(side - 1)] == kComputer; };
    peerbattle::PeerBattle battle(games);
    std::string error;
    ASSERT_TRUE(battle.Start(testsupport::FreshTestFolder("computer_battle"), error)) << error;
    ASSERT_TRUE(battle.EnterBattle(error, plan.map, plan.seats)) << error;

    // Every vehicle of the map stands at the start, on every machine.
    const Vehicles start = battle.Report(kHost);
    std::map<int, int> computerVehicles;
    for (const auto& [id, vehicle] : start)
        computerVehicles[vehicle.side] += computers(vehicle.side) ? 1 : 0;
    for (int role = 0; role < games; ++role) {
        std::string wrecks;
        const Vehicles held = role == kHost ? start : battle.Report(role);
        for (const auto& [id, vehicle] : held)
            if (Wrecked(vehicle))
                wrecks += " #" + std::to_string(id) + " of side " + std::to_string(vehicle.side);
        EXPECT_EQ(wrecks, "") << "wrecks at the start on game " << role;
        EXPECT_EQ(held.size(), start.size()) << "vehicles on game " << role;
    }
    for (size_t side = 1; side <= plan.seats.size(); ++side)
        if (computers(int(side)))
            ASSERT_GT(computerVehicles[int(side)], 0) << "side " << side << " has no vehicle";

    const auto standing = [&](int role) { return ReadStanding(battle.Ask(role, "outcome")); };
    // The computer's vehicles that drove away from where they started.
    std::map<uint32_t, float> farthest;
    float worstApart = 0.0f;
    uint32_t worstApartId = 0;
    Vehicles last = start;
    bool shot = false;
    int reportAt = -1;
    std::vector<Standing> now(static_cast<size_t>(games));
    if (plan.hostDrivesAt != 0) {
        float x = 0.0f;
        float y = 0.0f;
        int count = 0;
        std::map<uint32_t, int> platoons;
        for (const auto& [id, vehicle] : start) {
            if (vehicle.side == plan.hostDrivesAt) {
                x += vehicle.x;
                y += vehicle.y;
                ++count;
            }
            if (vehicle.side == sideOf(kHost))
                platoons[vehicle.platoon] = 1;
        }
        ASSERT_GT(count, 0);
        for (const auto& [platoon, one] : platoons)
            ASSERT_EQ(battle.Ask(kHost, "move " + std::to_string(platoon) + " " + std::to_string(x / float(count)) +
                                            " " + std::to_string(y / float(count))),
                      "ok");
    }
    for (int ms = 0; ms < kBattleLimitMs && reportAt < 0;) {
        if (plan.hostShoots && !shot && ms >= kUndecidedMs) {
            // As the host's weapons would: every vehicle of the computer's to a wreck.
            for (const auto& [id, vehicle] : battle.Report(kHost))
                if (computers(vehicle.side) && !Wrecked(vehicle))
                    ASSERT_EQ(battle.Ask(kHost, "destroy " + std::to_string(id)), "ok");
            shot = true;
        }
        // Once decided, frame by frame: the report counts what stood at the last frame of the battle.
        const bool decided = std::any_of(now[kHost].outcomes.begin(), now[kHost].outcomes.end(),
                                         [](int outcome) { return outcome != Force::kUndecided; });
        const int step = decided ? kFrameMs[0] : kStepMs;
        ASSERT_TRUE(battle.Run(step, kFrameMs)) << battle.Failure();
        ms += step;
        for (int role = 0; role < games; ++role)
            now[size_t(role)] = standing(role);
        if (ms <= kUndecidedMs)
            for (int role = 0; role < games; ++role)
                ASSERT_EQ(now[size_t(role)].outcomes, std::vector<int>(plan.seats.size(), Force::kUndecided))
                    << ms / 1000.0 << " s into the battle: " << Describe(now[size_t(role)]);
        if (!battle.InBattle(kHost)) {
            reportAt = ms;
            break;
        }
        const Vehicles host = battle.Report(kHost);
        last = host;
        for (const auto& [id, vehicle] : host) {
            const auto first = start.find(id);
            if (first != start.end() && computers(vehicle.side))
                farthest[id] =
                    std::max(farthest[id], std::hypot(vehicle.x - first->second.x, vehicle.y - first->second.y));
        }
        for (int role = 1; role < games; ++role) {
            if (!battle.InBattle(role))
                continue;
            const Vehicles player = battle.Report(role);
            for (const auto& [id, vehicle] : host) {
                if (!computers(vehicle.side) || Wrecked(vehicle))
                    continue;
                const auto copy = player.find(id);
                ASSERT_NE(copy, player.end()) << "player " << role << " lacks the computer's #" << id;
                if (const float apart = peerbattle::Apart(vehicle, copy->second); apart > worstApart) {
                    worstApart = apart;
                    worstApartId = id;
                }
            }
        }
    }
    ASSERT_GE(reportAt, 0) << "still in the battle after " << kBattleLimitMs / 1000
                           << " s: " << Describe(standing(kHost));
    // Every game leaves the battle for the report within seconds of the host.
    for (int wait = 0; wait < 20; ++wait) {
        bool all = true;
        for (int role = 0; role < games; ++role) {
            now[size_t(role)] = standing(role);
            all = all && now[size_t(role)].screen == MPAAR::kScreenId;
        }
        if (all)
            break;
        ASSERT_TRUE(battle.Run(250, kFrameMs)) << battle.Failure();
    }
    std::printf("%s: the report %.0f s into the battle (host: %s); a player's copy of the computer's vehicles at "
                "worst %.1f apart (#%u)\n",
                plan.map, reportAt / 1000.0, Describe(now[kHost]).c_str(), worstApart, worstApartId);

    // The computer's platoons moved; when the host gave no order, the computer's fire destroyed
    // every vehicle of the host's and won.
    float moved = 0.0f;
    for (const auto& [id, distance] : farthest)
        moved = std::max(moved, distance);
    EXPECT_GT(moved, kMovedDistance) << "the computer's vehicles stood still";
    EXPECT_LT(worstApart, kAgreementDistance) << "#" << worstApartId;
    const int hostSide = sideOf(kHost);
    const int sides = int(plan.seats.size());
    for (const auto& [id, vehicle] : start)
        EXPECT_NE(last.count(id), 0u) << "#" << id << " of side " << vehicle.side << " went";
    if (sides == 2 && !plan.hostShoots)
        EXPECT_EQ(Count(start, last, hostSide, true, true), Count(start, last, hostSide, true, false))
            << "the computer's fire left some of the host's vehicles standing";
    const int winner = Winner(start, last, sides);

    for (int role = 0; role < games; ++role) {
        SCOPED_TRACE(role == kHost ? "host" : "player " + std::to_string(role));
        const Standing& report = now[size_t(role)];
        const int side = sideOf(role);
        ASSERT_EQ(report.screen, MPAAR::kScreenId) << Describe(report);
        EXPECT_EQ(report.local, side);
        std::vector<int> outcomes(size_t(sides), Force::kLost);
        outcomes[size_t(winner - 1)] = Force::kWon;
        EXPECT_EQ(report.outcomes, outcomes) << Describe(report);
        EXPECT_EQ(report.banner, side == winner ? "VICTORY" : "DEFEAT") << Describe(report);
        EXPECT_EQ(report.lost, Count(start, last, side, true, true)) << Describe(report);
        EXPECT_EQ(report.own, Count(start, last, side, true, false)) << Describe(report);
        EXPECT_EQ(report.destroyed, Count(start, last, side, false, true)) << Describe(report);
        EXPECT_EQ(report.others, Count(start, last, side, false, false)) << Describe(report);
        EXPECT_EQ(battle.Ask(role, "errors"), "ok");
    }
}

std::string BattleName(const ::testing::TestParamInfo<ComputerBattle>& info)
{
    std::string name = info.param.map;
    name = name.substr(0, name.find('.'));
    for (const int seat : info.param.seats)
        name += seat == kComputer ? "_Computer" : seat == kHost ? "_Host" : "_Player";
    return name + (info.param.hostShoots ? "_HostShoots" : "") +
           (info.param.hostDrivesAt == 0 ? "_NoOrders" : "_HostDrivesAt" + std::to_string(info.param.hostDrivesAt));
}

// On each map of two forces the host plays the side the map's first force holds (the demo set's
// missions keep it for a player) and leaves the other to the computer; on one copy of each map the
// computer wins, on the other the host. The skirmish seats a player too, beside the computer on
// the second side or the third; the host drives at the computer's third side, or shoots. A suite
// for each map, so that they run side by side.
const ComputerBattle kRidgeBattles[] = {{"ridge.KAZ", {kHost, kComputer}, false, 0},
                                        {"ridge_cn.KAZ", {kHost, kComputer}, true, 0}};
const ComputerBattle kPassBattles[] = {{"pass.KAZ", {kHost, kComputer}, true, 0},
                                       {"pass_cn.KAZ", {kHost, kComputer}, false, 0}};
const ComputerBattle kValleyBattles[] = {{"valley.KAZ", {kHost, kComputer}, true, 0},
                                         {"valley_cn.KAZ", {kHost, kComputer}, false, 0}};
const ComputerBattle kSkirmishBattles[] = {{"skirmish.KAZ", {kHost, kClient, kComputer, kComputer}, false, 3},
                                           {"skirmish.KAZ", {kHost, kComputer, kClient, kComputer}, true, 0}};

INSTANTIATE_TEST_SUITE_P(Ridge, NetworkBattleAgainstComputerOnDemoDataTest, ::testing::ValuesIn(kRidgeBattles),
                         BattleName);
INSTANTIATE_TEST_SUITE_P(Pass, NetworkBattleAgainstComputerOnDemoDataTest, ::testing::ValuesIn(kPassBattles),
                         BattleName);
INSTANTIATE_TEST_SUITE_P(Valley, NetworkBattleAgainstComputerOnDemoDataTest, ::testing::ValuesIn(kValleyBattles),
                         BattleName);
INSTANTIATE_TEST_SUITE_P(Skirmish, NetworkBattleAgainstComputerOnDemoDataTest, ::testing::ValuesIn(kSkirmishBattles),
                         BattleName);

} // namespace
