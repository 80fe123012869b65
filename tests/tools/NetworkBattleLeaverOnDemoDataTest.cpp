// A player who leaves a network battle on its way, or in it (tests/support/PeerBattle.h): his game
// ends on the game information screen after the briefing's load, a couple of seconds after his
// ready while the host has not made ready, as his game enters the loading, or in the battle; closed
// as he closes it, or killed. His side is played by no one, on any machine: its vehicles are wrecks
// within two seconds of the battle's start (or of his leave), on the host and on every other
// player's game, and the host wins the maps of two forces. The host's, the other player's and the
// computer's sides stand: the computer's still fight. On the skirmish the leaving player first asks
// for the computer's side in the battle's kind and the chat kind, as a crafted game would: the host
// keeps its sides, and his leave wrecks his own side, not the computer's.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "objects/PhysicalObject.h"
#include "screens/MPAAR.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "tests/support/PeerBattle.h"
#include "tests/support/TestFolder.h"

namespace leavertest {

using peerbattle::kClient;
using peerbattle::kHost;
using peerbattle::LeaveAt;
using Vehicles = std::map<uint32_t, peerbattle::Vehicle>;

using peerbattle::kComputer;
using peerbattle::Wrecked;
// Frames of 50 ms on every game: nothing here is aimed or driven.
constexpr std::array<int, peerbattle::kMaxGames> kFrameMs = {50, 50, 50, 50};
constexpr int kStepMs = 250;
// The leaver's vehicles are wrecks on every game within this of the battle's start or his leave.
constexpr int kWrecksWithinMs = 2000;
// The maps' scripts look every three seconds, and the games leave the battle four and a half
// seconds after it is decided: far more than that stops the test.
constexpr int kReportWithinMs = 15000;
// In the battle, the player leaves after a look at it; he asks for the computer's side before.
constexpr int kBattleBeforeLeaveMs = 2000;

struct Leaving {
    const char* map;
    // The game of each side (kHost, 1 the leaving player, 2 one who stays) or the computer's.
    peerbattle::Seats seats;
    LeaveAt at; // kNever: in the battle
    bool killed;
    bool claims; // before he leaves, the player asks for the computer's side
};

const char* MomentName(LeaveAt at)
{
    switch (at) {
    case LeaveAt::kGameInformation: return "GameInformation";
    case LeaveAt::kAfterReady: return "AfterReady";
    case LeaveAt::kLoading: return "Loading";
    default: return "Battle";
    }
}

void PrintTo(const Leaving& leaving, std::ostream* out)
{
    *out << leaving.map << ", the player leaves: " << MomentName(leaving.at)
         << (leaving.killed ? ", killed" : ", closed") << (leaving.claims ? ", after a claim" : "");
}

using peerbattle::Describe;
using peerbattle::ReadStanding;
using peerbattle::Standing;

// The ids of the vehicles of the side that a game holds as wrecks, and those it holds standing.
std::string Wrecks(const Vehicles& held, int side, bool wrecks)
{
    std::string ids;
    for (const auto& [id, vehicle] : held)
        if (vehicle.side == side && Wrecked(vehicle) == wrecks)
            ids += " #" + std::to_string(id);
    return ids;
}

// The sides the host's game gives to each machine, as its "sides" answer says them.
std::vector<int> Sides(peerbattle::PeerBattle& battle)
{
    std::istringstream in(battle.Ask(kHost, "sides"));
    std::string word;
    in >> word >> word;
    std::vector<int> machines;
    for (int machine = 0; in >> machine;)
        machines.push_back(machine);
    return machines;
}

class NetworkBattleLeaverOnDemoDataTest : public ::testing::TestWithParam<Leaving> {};

TEST_P(NetworkBattleLeaverOnDemoDataTest, HisSideIsWreckedOnEveryGameAndTheOthersPlayOn)
{
    const Leaving& plan = GetParam();
    const int games = peerbattle::GamesOf(plan.seats);
    const auto sideOf = [&](int seat) { return peerbattle::SideOf(plan.seats, seat); };
    const int leaverSide = sideOf(kClient);
    const int computerSide = sideOf(kComputer);
    // The machine of each side 1-4 on the host.
    std::vector<int> seated(RulesEngine::kSideCount, RulesEngine::kNoMachine);
    for (size_t side = 0; side < plan.seats.size(); ++side)
        seated[side] = plan.seats[side] >= 0 ? plan.seats[side] : RulesEngine::kNoMachine;

    peerbattle::PeerBattle battle(games);
    std::string error;
    ASSERT_TRUE(battle.Start(testsupport::FreshTestFolder("battle_leaver"), error)) << error;
    ASSERT_TRUE(battle.EnterBattle(error, plan.map, plan.seats, {kClient, plan.at, plan.killed})) << error;
    if (plan.at == LeaveAt::kNever) {
        ASSERT_TRUE(battle.Run(kBattleBeforeLeaveMs / 2, kFrameMs)) << battle.Failure();
        if (plan.claims) {
            ASSERT_EQ(battle.Ask(kClient, "claim " + std::to_string(computerSide)), "ok");
            ASSERT_TRUE(battle.Run(kBattleBeforeLeaveMs / 2, kFrameMs)) << battle.Failure();
            EXPECT_EQ(Sides(battle), seated) << "the host's sides after the claim";
        }
        ASSERT_TRUE(battle.Leave(kClient, plan.killed));
    }
    ASSERT_TRUE(battle.Gone(kClient));

    // Step by step until every game left holds all his vehicles as wrecks.
    const auto stay = [&](const std::function<void(int, const Vehicles&)>& look) {
        for (int role = 0; role < games; ++role)
            if (!battle.Gone(role))
                look(role, battle.Report(role));
    };
    int wreckedAt = -1;
    for (int ms = 0; ms <= kWrecksWithinMs && wreckedAt < 0; ms += kStepMs) {
        bool all = true;
        stay([&](int, const Vehicles& held) { all = all && Wrecks(held, leaverSide, false).empty(); });
        if (all)
            wreckedAt = ms;
        else
            ASSERT_TRUE(battle.Run(kStepMs, kFrameMs)) << battle.Failure();
    }
    stay([&](int role, const Vehicles& held) {
        SCOPED_TRACE(role == kHost ? "host" : "player " + std::to_string(role));
        EXPECT_NE(Wrecks(held, leaverSide, true), "") << "the leaver's side has no vehicle";
        EXPECT_EQ(Wrecks(held, leaverSide, false), "") << "the leaver's, standing";
        for (int side = 1; side <= int(plan.seats.size()); ++side)
            if (side != leaverSide)
                EXPECT_EQ(Wrecks(held, side, true), "") << "wrecks of side " << side;
    });
    ASSERT_GE(wreckedAt, 0) << "his vehicles stand " << kWrecksWithinMs / 1000.0 << " s on";
    seated[size_t(leaverSide - 1)] = RulesEngine::kNoMachine;
    EXPECT_EQ(Sides(battle), seated) << "the host's sides after the leave";

    // With two forces the host has won: its game leaves the battle for the report.
    Standing host;
    int reportAt = -1;
    if (plan.seats.size() == 2) {
        for (int ms = 0; ms <= kReportWithinMs && reportAt < 0; ms += kStepMs) {
            ASSERT_TRUE(battle.Run(kStepMs, kFrameMs)) << battle.Failure();
            host = ReadStanding(battle.Ask(kHost, "outcome"));
            if (host.screen == MPAAR::kScreenId)
                reportAt = ms;
        }
        ASSERT_GE(reportAt, 0) << Describe(host);
        EXPECT_EQ(host.outcomes, std::vector<int>({Force::kWon, Force::kLost})) << Describe(host);
        EXPECT_EQ(host.banner, "VICTORY") << Describe(host);
    } else {
        // The others play on: nobody has won yet.
        host = ReadStanding(battle.Ask(kHost, "outcome"));
        EXPECT_EQ(host.screen, -1) << Describe(host);
    }
    for (int role = 0; role < games; ++role)
        if (!battle.Gone(role))
            EXPECT_EQ(battle.Ask(role, "errors"), "ok") << (role == kHost ? "host" : "player " + std::to_string(role));
    std::printf(
        "%s, the player leaves (%s): his vehicles wrecks %.2f s on; %s\n", plan.map, MomentName(plan.at),
        wreckedAt / 1000.0,
        reportAt < 0
            ? "the others play on"
            : ("the report " + std::to_string(reportAt / 1000.0) + " s later, host: " + Describe(host)).c_str());
}

std::string LeavingName(const ::testing::TestParamInfo<Leaving>& info)
{
    std::string name = info.param.map;
    name = name.substr(0, name.find('.'));
    return name + "_" + MomentName(info.param.at) + (info.param.killed ? "_Killed" : "_Closed") +
           (info.param.claims ? "_AfterAClaim" : "");
}

// The maps of two forces, the host on the first, the player on the second: he leaves on each of
// the screens before the battle. The skirmish seats a player who stays and leaves the fourth side
// to the computer: the leaving player goes in the loading, or in the battle after his claim.
const Leaving kTwoForces[] = {{"ridge.KAZ", {kHost, kClient}, LeaveAt::kGameInformation, false, false},
                              {"pass.KAZ", {kHost, kClient}, LeaveAt::kAfterReady, true, false},
                              {"ridge_cn.KAZ", {kHost, kClient}, LeaveAt::kLoading, true, false}};
const Leaving kSkirmish[] = {{"skirmish.KAZ", {kHost, kClient, 2, kComputer}, LeaveAt::kLoading, false, false},
                             {"skirmish.KAZ", {kHost, kClient, 2, kComputer}, LeaveAt::kNever, true, true}};

INSTANTIATE_TEST_SUITE_P(TwoForces, NetworkBattleLeaverOnDemoDataTest, ::testing::ValuesIn(kTwoForces), LeavingName);
INSTANTIATE_TEST_SUITE_P(Skirmish, NetworkBattleLeaverOnDemoDataTest, ::testing::ValuesIn(kSkirmish), LeavingName);

} // namespace leavertest
