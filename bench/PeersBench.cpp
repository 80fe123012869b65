// Whole games in a network battle (tests/support/PeerBattle.h): two on the valley for two minutes of
// game time (the host at 100 frames a second, the player at 40), four on the skirmish map from the
// drive up through the fight to the end, one player stopped for three seconds once. How far apart
// each player holds every shared vehicle from where the host holds it, kind by kind: the 95th and
// 99th percentile and the worst of the distances set side by side once a second, the worst heading,
// and the longest run of seconds one vehicle stood more than 10 units off. The figures are printed
// and kept as counters; the time is the games' own.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/PeerBattle.h"

namespace {

using namespace peerbattle;

constexpr float kApartUnits = 10.0f;

// The rows of the table: ground vehicles (tracked and wheeled together), helicopters, aircraft and
// wrecks.
struct Row {
    const char* name;
    std::vector<int> kinds;
};

void Report(benchmark::State& state, const char* battleName, int seconds, const Agreement& agreement)
{
    static const Row kRows[] = {{"ground", {kTracked, kWheeled}},
                                {"helicopter", {kHelicopter}},
                                {"aircraft", {kAircraft}},
                                {"wreck", {kWreck}}};
    std::printf("peers on the %s, %d of %d s: %d vehicles missing on one side\n", battleName, agreement.seconds,
                seconds, agreement.missing);
    std::printf("  %-10s %7s %7s %7s %7s %8s %s\n", "kind", "samples", "p95 u", "p99 u", "max u", "max deg",
                "longest run over 10 u");
    for (const Row& row : kRows) {
        std::vector<float> distances;
        Worst merged;
        for (int kind : row.kinds) {
            const Worst& worst = agreement.worst[size_t(kind)];
            distances.insert(distances.end(), worst.distances.begin(), worst.distances.end());
            merged.samples += worst.samples;
            merged.position = std::max(merged.position, worst.position);
            merged.heading = std::max(merged.heading, worst.heading);
            merged.longestApart = std::max(merged.longestApart, worst.longestApart);
        }
        if (merged.samples == 0)
            continue;
        const float p95 = Percentile(distances, 0.95);
        const float p99 = Percentile(distances, 0.99);
        std::printf("  %-10s %7d %7.1f %7.1f %7.1f %8.1f %d s\n", row.name, merged.samples, p95, p99, merged.position,
                    merged.heading, merged.longestApart);
        const std::string name = row.name;
        state.counters[name + "_p95"] = p95;
        state.counters[name + "_p99"] = p99;
        state.counters[name + "_max"] = merged.position;
        state.counters[name + "_run_s"] = merged.longestApart;
    }
    for (int kind = 0; kind < kKinds; ++kind) {
        const Worst& worst = agreement.worst[size_t(kind)];
        if (worst.samples > 0)
            std::printf("  worst %-10s %6.1f u (#%u at %5.1f s), %6.1f degrees (#%u at %5.1f s)\n", KindName(kind),
                        worst.position, worst.positionId, worst.positionAt, worst.heading, worst.headingId,
                        worst.headingAt);
    }
    state.counters["missing"] = agreement.missing;
    state.counters["seconds"] = agreement.seconds;
}

template <class Play>
void PlayPeers(benchmark::State& state, int players, const char* map, const char* battleName, int seconds, Play play)
{
    for (auto _ : state) {
        char pattern[] = "/tmp/quendril_peers_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            state.SkipWithError("no folder for the games");
            return;
        }
        PeerBattle battle(players);
        std::string error;
        if (!battle.Start(pattern, error) || !battle.EnterBattle(error, map)) {
            state.SkipWithError(error.c_str());
            return;
        }
        Agreement agreement;
        if (!play(battle, agreement)) {
            state.SkipWithError(battle.Failure().c_str());
            return;
        }
        Report(state, battleName, seconds, agreement);
    }
}

void BM_PeersAgreeOnTheValley(benchmark::State& state)
{
    constexpr int kSeconds = 120;
    PlayPeers(state, 2, "valley.KAZ", "valley", kSeconds, [](PeerBattle& battle, Agreement& agreement) {
        return PlayValley(battle, kSeconds, kApartUnits, agreement);
    });
}
BENCHMARK(BM_PeersAgreeOnTheValley)->Unit(benchmark::kSecond)->Iterations(1);

// Until the script decides the battle (the last force with live platoons wins, or three minutes
// pass); the third player stops after the first shots.
void BM_PeersAgreeOnTheSkirmish(benchmark::State& state)
{
    constexpr int kSeconds = 170;
    PlayPeers(state, 4, "skirmish.KAZ", "skirmish", kSeconds, [](PeerBattle& battle, Agreement& agreement) {
        Stall stall;
        stall.role = 2;
        stall.second = 60;
        stall.seconds = 3;
        return PlayBattle(battle, SkirmishOrders(), kSeconds, kApartUnits, agreement, stall);
    });
}
BENCHMARK(BM_PeersAgreeOnTheSkirmish)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
