// Two games in a network battle on the valley (tests/support/PeerBattle.h: the host at 100 frames a
// second, the player at 40) hold every vehicle where the other holds it: after each second of the
// battle every shared vehicle's place and heading on both are set side by side. Helicopters and
// the air strikes' aircraft must agree as the ground vehicles do. The same battle's logs are read
// too: nothing is written on every frame, so a long battle's log keeps what it is for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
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

// The player stops for half a minute on the valley, the games' clocks driven: both air strikes'
// aircraft are shot down just before, and two seconds into the stop the host shoots one of its own
// tanks and helicopters and one of the player's tanks, all on the move. When the player comes back,
// its first frame runs the whole stop; its tank platoon's short move is over by then, and the
// player sends the platoon's snapshot. Every wreck lies on the player's machine where the host's
// lies (a copy set down where the host's lies kept the flight it had, fell through a step of that
// frame and slid on for hundreds of units), and the host's wreck never moves again (the player's
// snapshot moved it to the copy's place, and the host's next snapshot would have moved every other
// player's).
TEST(PeersAgreeOnDemoDataTest, WrecksLieWhereTheHostsLieAfterAPlayerStoppedHalfAMinute)
{
    constexpr int kStallSecond = 3;
    constexpr int kStallSeconds = 30;
    constexpr int kShotIntoTheStall = 2;
    constexpr int kSecondsAfter = 6;
    // A wreck that lies has nowhere to go: its place on the host stays as it was, and the player's
    // copy lies where the host's lies.
    constexpr float kStill = 0.5f;
    constexpr float kWreckMetres = 1.0f;
    const std::vector<peerbattle::BattleOrder> orders = {
        {0, peerbattle::kHost, "strike 6000 3490"},    {0, peerbattle::kClient, "strike 2000 4416"},
        {0, peerbattle::kHost, "move 11 3000 4096"},   {0, peerbattle::kHost, "move 13 5600 4096"},
        {0, peerbattle::kClient, "move 21 6550 4096"}, {0, peerbattle::kClient, "move 23 2400 4096"}};
    peerbattle::PeerBattle battle;
    std::string error;
    ASSERT_TRUE(battle.Start(testsupport::FreshTestFolder("peers_stop"), error)) << error;
    ASSERT_TRUE(battle.EnterBattle(error)) << error;
    peerbattle::Agreement agreement;
    ASSERT_TRUE(peerbattle::PlayBattle(battle, orders, kStallSecond, kApartMetres, agreement)) << battle.Failure();

    const auto shoot = [&](const std::function<bool(const peerbattle::Vehicle&)>& which, bool firstOnly) {
        int shot = 0;
        for (const auto& [id, vehicle] : battle.Report(peerbattle::kHost))
            if (vehicle.damage != PhysicalObject::kDestroyed && which(vehicle) && !(firstOnly && shot > 0)) {
                EXPECT_EQ(battle.Ask(peerbattle::kHost, "destroy " + std::to_string(id)), "ok");
                ++shot;
            }
        return shot;
    };
    ASSERT_EQ(shoot([](const peerbattle::Vehicle& v) { return v.kind == peerbattle::kAircraft; }, false), 2);
    for (int second = 0; second < kStallSeconds; ++second) {
        ASSERT_TRUE(battle.Run(1000, peerbattle::kBattleFrameMs, peerbattle::kClient, second + 1 == kStallSeconds))
            << battle.Failure();
        if (second + 1 == kShotIntoTheStall)
            for (const uint32_t platoon : {11u, 13u, 21u})
                ASSERT_EQ(shoot([platoon](const peerbattle::Vehicle& v) { return v.platoon == platoon; }, true), 1)
                    << "platoon " << platoon;
    }

    // Where the host's wrecks came to lie during the stop.
    std::map<uint32_t, peerbattle::Vehicle> lying;
    for (const auto& [id, vehicle] : battle.Report(peerbattle::kHost))
        if (vehicle.damage == PhysicalObject::kDestroyed)
            lying[id] = vehicle;
    ASSERT_EQ(lying.size(), 5u);
    float worstApart = 0.0f;
    float worstMoved = 0.0f;
    for (int second = 0; second <= kSecondsAfter; ++second) {
        SCOPED_TRACE(testing::Message() << second << " s after the stop");
        if (second > 0)
            ASSERT_TRUE(battle.Run(1000)) << battle.Failure();
        const auto host = battle.Report(peerbattle::kHost);
        const auto player = battle.Report(peerbattle::kClient);
        for (const auto& [id, laid] : lying) {
            const auto onHost = host.find(id);
            const auto onPlayer = player.find(id);
            ASSERT_NE(onHost, host.end()) << "#" << id;
            ASSERT_NE(onPlayer, player.end()) << "#" << id;
            const float moved = peerbattle::Apart(onHost->second, laid);
            const float apart = peerbattle::Apart(onHost->second, onPlayer->second);
            worstMoved = std::max(worstMoved, moved);
            worstApart = std::max(worstApart, apart);
            EXPECT_LE(moved, kStill) << peerbattle::KindName(laid.kind) << " #" << id << " of side " << laid.side;
            EXPECT_LE(apart, kWreckMetres) << peerbattle::KindName(laid.kind) << " #" << id << " of side " << laid.side;
        }
    }
    std::printf("after the stop: the player's wrecks %.1f units at most from the host's, the host's moved %.1f\n",
                worstApart, worstMoved);
}

// The player's tanks and truck cross the skirmish's bridge westward while the host's platoon comes
// over it from the west (the computer's sides are wrecks, so that nothing else meets them): both
// slow onto the deck, meet on it and fight there, the vehicles pressed to its sides. Every quarter
// of a second each vehicle over the river stands on both machines at the same level, on the deck
// or below it, and within a few units: a vehicle pressed against a deck's side hung there in the
// air, without drive, until it dropped into the river bed, a moment sooner or later on each
// machine (seconds apart, up to 32 units lower), and a copy set down off the deck by a state
// carried it below while its vehicle stood on the deck.
TEST(PeersAgreeOnDemoDataTest, AVehicleOnTheBridgeStandsWhereTheOtherMachineHasIt)
{
    // The bridge over the skirmish's river: its middle, its deck's height, and how far the river's
    // bed reaches to either side of the middle, along the road.
    constexpr float kBridgeX = 1536.0f;
    constexpr float kBridgeY = 1536.0f;
    constexpr float kDeck = 40.0f;
    constexpr float kRiver = 100.0f;
    constexpr float kBeside = 40.0f;
    // The fight is over the river by then.
    constexpr int kSeconds = 105;
    constexpr int kNearSeconds = 60;
    constexpr int kSamplesPerSecond = 4;
    // A step of the ground vehicles' bottoms: level with each other within it.
    constexpr float kLevel = 3.0f;
    peerbattle::PeerBattle battle;
    std::string error;
    ASSERT_TRUE(battle.Start(testsupport::FreshTestFolder("peers_bridge"), error)) << error;
    ASSERT_TRUE(battle.EnterBattle(error, "skirmish.KAZ")) << error;
    // The computer's sides (the third and the fourth) would fight the two platoons on their way:
    // they are wrecks from the start, and the two meet on the bridge.
    for (const auto& [id, vehicle] : battle.Report(peerbattle::kHost))
        if (vehicle.side > 2)
            ASSERT_EQ(battle.Ask(peerbattle::kHost, "destroy " + std::to_string(id)), "ok");
    ASSERT_EQ(battle.Ask(peerbattle::kHost, "move 11 1750 1536"), "ok");
    ASSERT_EQ(battle.Ask(peerbattle::kClient, "move 21 1320 1536"), "ok");
    // On the way there the platoons are far from the river.
    ASSERT_TRUE(battle.Run(1000 * kNearSeconds)) << battle.Failure();
    int onDeck = 0;
    int hit = 0;
    float worstLevel = 0.0f;
    float worstApart = 0.0f;
    std::string worstAt;
    for (int sample = kNearSeconds * kSamplesPerSecond; sample < kSeconds * kSamplesPerSecond; ++sample) {
        ASSERT_TRUE(battle.Run(1000 / kSamplesPerSecond)) << battle.Failure();
        ASSERT_TRUE(battle.InBattle(peerbattle::kHost));
        const auto host = battle.Report(peerbattle::kHost);
        const auto player = battle.Report(peerbattle::kClient);
        for (const auto& [id, h] : host) {
            const auto found = player.find(id);
            if (found == player.end() || (h.platoon != 11 && h.platoon != 21))
                continue;
            const peerbattle::Vehicle& p = found->second;
            const auto overRiver = [&](const peerbattle::Vehicle& v) {
                return std::fabs(v.x - kBridgeX) < kRiver && std::fabs(v.y - kBridgeY) < kBeside;
            };
            if (!overRiver(h) && !overRiver(p))
                continue;
            onDeck += h.z > kDeck && p.z > kDeck ? 1 : 0;
            hit += h.damage != PhysicalObject::kIntact ? 1 : 0;
            const float level = std::fabs(h.z - p.z);
            const float apart = peerbattle::Apart(h, p);
            std::ostringstream at;
            at.precision(4);
            at << "#" << id << " of platoon " << h.platoon << " at " << float(sample + 1) / kSamplesPerSecond
               << " s: host (" << h.x << ", " << h.y << ", " << h.z << "), player (" << p.x << ", " << p.y << ", "
               << p.z << ")";
            EXPECT_LE(level, kLevel) << at.str();
            EXPECT_LE(apart, kFewMetres) << at.str();
            if (level > worstLevel || (level == worstLevel && apart > worstApart))
                worstAt = at.str();
            worstLevel = std::max(worstLevel, level);
            worstApart = std::max(worstApart, apart);
        }
    }
    // They met and fought on the deck.
    EXPECT_GT(onDeck, 4 * kSamplesPerSecond * 5);
    EXPECT_GT(hit, 0);
    std::printf("over the river: %d samples on the deck on both, %d of a vehicle hit; %.1f units apart in height "
                "and %.1f in all at worst (%s)\n",
                onDeck, hit, worstLevel, worstApart, worstAt.c_str());
}

} // namespace
