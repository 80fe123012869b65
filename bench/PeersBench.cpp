// Two whole games in a network battle on the valley for two minutes of game time (the host at 100
// frames a second, the player at 40; tests/support/PeerBattle.h): how far apart the two machines
// hold every shared vehicle at worst, its place and its heading, kind by kind, and the longest
// run of seconds one vehicle stood more than a few metres off. The figures are printed and kept
// as counters; the time is the two games' own.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/PeerBattle.h"

namespace {

using namespace peerbattle;

constexpr int kSeconds = 120;
constexpr float kApartMetres = 4.0f;

void BM_PeersAgreeOnTheValley(benchmark::State& state)
{
    for (auto _ : state) {
        char pattern[] = "/tmp/quendril_peers_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            state.SkipWithError("no folder for the two games");
            return;
        }
        PeerBattle battle;
        std::string error;
        if (!battle.Start(pattern, error) || !battle.EnterBattle(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        Agreement agreement;
        if (!PlayValley(battle, kSeconds, kApartMetres, agreement)) {
            state.SkipWithError(battle.Failure().c_str());
            return;
        }
        std::printf("peers on the valley, %d s: %d vehicles missing on one side\n", kSeconds, agreement.missing);
        for (int kind = 0; kind < kKinds; ++kind) {
            const Worst& worst = agreement.worst[size_t(kind)];
            if (worst.samples == 0)
                continue;
            std::printf("  %-10s %5d samples, worst %6.1f m (#%u at %5.1f s), %6.1f degrees (#%u at %5.1f s), %d s "
                        "more than %.0f m apart\n",
                        KindName(kind), worst.samples, worst.position, worst.positionId, worst.positionAt,
                        worst.heading, worst.headingId, worst.headingAt, worst.longestApart, kApartMetres);
            state.counters[std::string(KindName(kind)) + "_m"] = worst.position;
            state.counters[std::string(KindName(kind)) + "_deg"] = worst.heading;
        }
        state.counters["missing"] = agreement.missing;
    }
}
BENCHMARK(BM_PeersAgreeOnTheValley)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
