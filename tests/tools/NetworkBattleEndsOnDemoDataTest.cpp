// Two games in a network battle on each map of two forces (tests/support/PeerBattle.h: the host
// plays side 1, the player side 2). A second into the battle every vehicle of one side is shot to
// a wreck on the host, as its weapons would; the map's script sees that side's platoons gone and
// decides the battle, and within a few seconds both games leave it for the report: the winner's
// shows the victory, the loser's the defeat, and both hold every side's outcome. The host loses on
// some maps and the player on the others, so that each script decides the battle both ways.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "objects/PhysicalObject.h"
#include "screens/MPAAR.h"
#include "session/Force.h"
#include "tests/support/PeerBattle.h"
#include "tests/support/TestFolder.h"

namespace {

// The script looks every three seconds and the games leave the battle four and a half seconds
// after it is decided; a player's machine hears of it a moment later.
constexpr int kEndStepMs = 250;
// Frames of 50 ms on both machines: the decision and the report come after seconds of battle, and
// nothing here is aimed or driven.
constexpr std::array<int, peerbattle::kMaxGames> kEndFrameMs = {50, 50, 50, 50};
constexpr int kReportWithinMs = 8000;
// Far more than the decision takes: a battle that never ends stops the test here.
constexpr int kEndLimitMs = 30000;

struct BattleDecision {
    const char* map;
    int loser; // peerbattle::kHost or kClient
};

void PrintTo(const BattleDecision& decision, std::ostream* out)
{
    *out << decision.map << (decision.loser == peerbattle::kHost ? ", the host loses" : ", the player loses");
}

using peerbattle::Describe;
using peerbattle::ReadStanding;
using peerbattle::Standing;

class NetworkBattleEndsOnDemoDataTest : public ::testing::TestWithParam<BattleDecision> {};

TEST_P(NetworkBattleEndsOnDemoDataTest, OneSidesPlatoonsGoneTheScriptDecidesAndBothGamesShowTheReport)
{
    const BattleDecision& decision = GetParam();
    const int loserSide = decision.loser + 1;
    const int winnerSide = 3 - loserSide;
    peerbattle::PeerBattle battle;
    std::string error;
    ASSERT_TRUE(battle.Start(testsupport::FreshTestFolder("battle_ends"), error)) << error;
    ASSERT_TRUE(battle.EnterBattle(error, decision.map)) << error;
    ASSERT_TRUE(battle.Run(1000, kEndFrameMs)) << battle.Failure();
    const auto standing = [&](int role) { return ReadStanding(battle.Ask(role, "outcome")); };
    for (const int role : {peerbattle::kHost, peerbattle::kClient}) {
        const Standing now = standing(role);
        EXPECT_EQ(now.local, role + 1);
        EXPECT_EQ(now.outcomes, std::vector<int>({Force::kUndecided, Force::kUndecided})) << Describe(now);
    }

    int shot = 0;
    for (const auto& [id, vehicle] : battle.Report(peerbattle::kHost))
        if (vehicle.side == loserSide && vehicle.damage != PhysicalObject::kDestroyed) {
            ASSERT_EQ(battle.Ask(peerbattle::kHost, "destroy " + std::to_string(id)), "ok");
            ++shot;
        }
    ASSERT_GT(shot, 0);

    // Step by step until both games show the report, from the moment the host's script decided.
    int decidedAt = -1;
    int reportAt = -1;
    Standing host;
    Standing player;
    for (int ms = 0; ms < kEndLimitMs && reportAt < 0; ms += kEndStepMs) {
        ASSERT_TRUE(battle.Run(kEndStepMs, kEndFrameMs)) << battle.Failure();
        host = standing(peerbattle::kHost);
        player = standing(peerbattle::kClient);
        if (decidedAt < 0 && host.outcomes.size() == 2 &&
            (host.outcomes[0] != Force::kUndecided || host.outcomes[1] != Force::kUndecided))
            decidedAt = ms;
        if (host.screen == MPAAR::kScreenId && player.screen == MPAAR::kScreenId)
            reportAt = ms;
    }
    ASSERT_GE(decidedAt, 0) << "the script never decided: " << Describe(host);
    ASSERT_GE(reportAt, 0) << "still in the battle " << (kEndLimitMs - decidedAt) / 1000
                           << " s after the decision; host: " << Describe(host) << "; player: " << Describe(player);
    EXPECT_LE(reportAt - decidedAt, kReportWithinMs);
    std::printf("%s: decided %.2f s after the shots, both reports up %.2f s after the decision\n", decision.map,
                decidedAt / 1000.0, (reportAt - decidedAt) / 1000.0);

    std::vector<int> outcomes(2);
    outcomes[size_t(winnerSide - 1)] = Force::kWon;
    outcomes[size_t(loserSide - 1)] = Force::kLost;
    for (const int role : {peerbattle::kHost, peerbattle::kClient}) {
        SCOPED_TRACE(role == peerbattle::kHost ? "host" : "player");
        const Standing& now = role == peerbattle::kHost ? host : player;
        EXPECT_EQ(now.outcomes, outcomes) << Describe(now);
        EXPECT_EQ(now.banner, role == decision.loser ? "DEFEAT" : "VICTORY") << Describe(now);
        EXPECT_EQ(battle.Ask(role, "errors"), "ok");
    }
}

// Each script decides for each side once, on the two campaigns' copies of its map; a suite for each
// script, so that they run side by side.
const BattleDecision kRidgeDecisions[] = {{"ridge.KAZ", peerbattle::kHost}, {"ridge_cn.KAZ", peerbattle::kClient}};
const BattleDecision kPassDecisions[] = {{"pass.KAZ", peerbattle::kClient}, {"pass_cn.KAZ", peerbattle::kHost}};
const BattleDecision kValleyDecisions[] = {{"valley.KAZ", peerbattle::kClient}, {"valley_cn.KAZ", peerbattle::kHost}};

std::string DecisionName(const ::testing::TestParamInfo<BattleDecision>& info)
{
    std::string name = info.param.map;
    name = name.substr(0, name.find('.'));
    return name + (info.param.loser == peerbattle::kHost ? "_HostLoses" : "_PlayerLoses");
}

INSTANTIATE_TEST_SUITE_P(Ridge, NetworkBattleEndsOnDemoDataTest, ::testing::ValuesIn(kRidgeDecisions), DecisionName);
INSTANTIATE_TEST_SUITE_P(Pass, NetworkBattleEndsOnDemoDataTest, ::testing::ValuesIn(kPassDecisions), DecisionName);
INSTANTIATE_TEST_SUITE_P(Valley, NetworkBattleEndsOnDemoDataTest, ::testing::ValuesIn(kValleyDecisions), DecisionName);

} // namespace
