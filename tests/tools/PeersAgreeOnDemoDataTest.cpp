// Two games in a network battle on the valley (tests/support/PeerBattle.h: the host at 100 frames a
// second, the player at 40) hold every vehicle where the other holds it: after each second of the
// battle every shared vehicle's place and heading on both are set side by side. Helicopters and
// the air strikes' aircraft must agree as the ground vehicles do. The same battle's logs are read
// too: nothing is written on every frame, so a long battle's log keeps what it is for.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "core/DebugLog.h"
#include "objects/PhysicalObject.h"
#include "tests/support/PeerBattle.h"
#include "tests/support/TestFolder.h"

namespace {

// Long enough for an aircraft that flies a course cut to the step below to stand tens of metres
// off; both strikes are in the air from the first second.
constexpr int kSeconds = 6;
// Within what a player sees: a few metres, and never apart for longer than a second.
constexpr float kFewMetres = 8.0f;
constexpr float kApartMetres = 4.0f;
constexpr int kApartSeconds = 1;
constexpr float kAircraftDegrees = 3.0f;
// A two-hour battle's log, at the rate this one's grew, stays well inside the log's limit.
constexpr double kLongBattleSeconds = 2.0 * 3600.0;

struct LogSummary {
    uint64_t bytes = 0;
    int lines = 0;
    int frames = 0;
    int most = 0;
    std::string mostLine;
};

LogSummary ReadLogSummary(const std::string& answer)
{
    LogSummary summary;
    std::istringstream in(answer);
    std::string word;
    in >> word >> word >> summary.bytes >> word >> summary.lines >> word >> summary.frames >> word >> summary.most;
    std::getline(in, summary.mostLine);
    return summary;
}

TEST(PeersAgreeOnDemoDataTest, FastUnitsStandWhereTheHostHasThemAndTheLogsKeepNoFrameLines)
{
    peerbattle::PeerBattle battle;
    std::string error;
    ASSERT_TRUE(battle.Start(testsupport::FreshTestFolder("peers"), error)) << error;
    ASSERT_TRUE(battle.EnterBattle(error)) << error;
    peerbattle::Agreement agreement;
    ASSERT_TRUE(peerbattle::PlayValley(battle, kSeconds, kApartMetres, agreement)) << battle.Failure();
    EXPECT_EQ(agreement.missing, 0);
    for (int kind = 0; kind < peerbattle::kKinds; ++kind) {
        const peerbattle::Worst& worst = agreement.worst[size_t(kind)];
        std::printf("%s: %d samples, worst %.1f m (#%u at %.0f s), %.1f degrees (#%u at %.0f s), %d s apart\n",
                    peerbattle::KindName(kind), worst.samples, worst.position, worst.positionId, worst.positionAt,
                    worst.heading, worst.headingId, worst.headingAt, worst.longestApart);
    }
    for (const int kind : {peerbattle::kHelicopter, peerbattle::kAircraft}) {
        SCOPED_TRACE(peerbattle::KindName(kind));
        const peerbattle::Worst& worst = agreement.worst[size_t(kind)];
        EXPECT_GT(worst.samples, 0);
        EXPECT_LE(worst.position, kFewMetres) << "#" << worst.positionId << " at " << worst.positionAt << " s";
        EXPECT_LE(worst.longestApart, kApartSeconds);
    }
    EXPECT_LE(agreement.worst[peerbattle::kAircraft].heading, kAircraftDegrees)
        << "#" << agreement.worst[peerbattle::kAircraft].headingId << " at "
        << agreement.worst[peerbattle::kAircraft].headingAt << " s";

    for (const int role : {peerbattle::kHost, peerbattle::kClient}) {
        SCOPED_TRACE(role == peerbattle::kHost ? "host" : "player");
        EXPECT_EQ(battle.Ask(role, "errors"), "ok");
        const LogSummary log = ReadLogSummary(battle.Ask(role, "log"));
        ASSERT_GT(log.frames, kSeconds * 30);
        EXPECT_LT(log.most, log.frames / 10) << "a line on every frame:" << log.mostLine;
        EXPECT_LT(double(log.bytes) * kLongBattleSeconds / kSeconds, double(DebugLog::kDefaultFileLimit) / 4)
            << log.bytes << " bytes in " << log.lines << " lines";
    }
}

// The skirmish between the host and one player: the helicopters fly into each other's tanks and
// are shot down; the player stops for three seconds once. Every wreck lies where the host's lies
// (a wreck slid on along the ground for good, its tumble the player's own), and two seconds after
// the stop every living vehicle stands within a few metres of the host's again (a copy near the
// host's was never set right).
TEST(PeersAgreeOnDemoDataTest, WrecksLieWhereTheHostsLieAndAStoppedPlayerIsBackWithinSeconds)
{
    constexpr int kSkirmishSeconds = 30;
    constexpr int kBackSeconds = 2;
    peerbattle::Stall stall;
    stall.role = peerbattle::kClient;
    stall.second = 14;
    stall.seconds = 3;
    peerbattle::PeerBattle battle;
    std::string error;
    ASSERT_TRUE(battle.Start(testsupport::FreshTestFolder("peers_skirmish"), error)) << error;
    ASSERT_TRUE(battle.EnterBattle(error, "skirmish.KAZ")) << error;
    int firstWrecks = -1;
    int lastWrecks = 0;
    const auto eachSecond = [&](int second) {
        const auto host = battle.Report(peerbattle::kHost);
        const auto player = battle.Report(peerbattle::kClient);
        int wrecks = 0;
        for (const auto& [id, h] : host) {
            const auto found = player.find(id);
            if (found == player.end())
                continue;
            const float apart = peerbattle::Apart(h, found->second);
            if (h.damage == PhysicalObject::kDestroyed) {
                ++wrecks;
                EXPECT_LE(apart, kFewMetres) << "wreck #" << id << " at " << second << " s";
            } else if (second >= stall.second + stall.seconds - 1 + kBackSeconds || second < stall.second) {
                EXPECT_LE(apart, kFewMetres) << "#" << id << " at " << second << " s";
            }
        }
        firstWrecks = firstWrecks < 0 ? wrecks : firstWrecks;
        lastWrecks = wrecks;
    };
    peerbattle::Agreement agreement;
    ASSERT_TRUE(peerbattle::PlayBattle(battle, peerbattle::SkirmishOrders(), kSkirmishSeconds, kApartMetres, agreement,
                                       stall, eachSecond))
        << battle.Failure();
    EXPECT_EQ(agreement.seconds, kSkirmishSeconds);
    EXPECT_GT(lastWrecks, firstWrecks) << "no helicopter was shot down";
}

} // namespace
