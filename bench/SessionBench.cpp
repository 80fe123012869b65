// The journal's per-frame work: its update with the logged line, and the replay of due commands.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "app/GameApp.h"
#include "app/InputHandler.h"
#include "core/DebugLog.h"
#include "session/JournalManager.h"

namespace {

constexpr int kEntries = 10000;
constexpr float kFrame = 1.0f / 60.0f;

// Counts the replayed commands, so the replay is not optimised away.
class CountingInputHandler : public InputHandler {
public:
    bool Init() override { return true; }
    void ExecuteCommand(int32_t id) override { mSum += id; }
    int64_t mSum = 0;
};

// The debug log goes to a file, as in the game, for the life of one benchmark.
class LogFile {
public:
    LogFile()
        : mPath(std::filesystem::temp_directory_path() /
                ("quendril-bench-journal-" + std::to_string(::getpid()) + ".txt"))
    {
        gDebugLog.OpenFile(mPath.c_str());
    }
    ~LogFile()
    {
        gDebugLog.CloseFile();
        std::error_code ignored;
        std::filesystem::remove(mPath, ignored);
    }

private:
    std::filesystem::path mPath;
};

// One frame of an idle journal: the clock and the flushed log line.
void JournalUpdate(benchmark::State& state)
{
    LogFile log;
    JournalManager journal;
    for (auto _ : state)
        journal.Update(kFrame);
    benchmark::DoNotOptimize(journal.GetElapsed());
}
BENCHMARK(JournalUpdate);

// A frame of playback with kEntries commands still ahead: only the search for due ones.
void ReplayDueNoneDue(benchmark::State& state)
{
    auto handler = std::make_unique<CountingInputHandler>();
    CountingInputHandler* counter = handler.get();
    gGameApp.mInputHandler = std::move(handler);
    JournalManager journal;
    for (int i = 0; i < kEntries; ++i)
        journal.InsertCommand(1.0f + float(i) * kFrame, 10 + i % 40);
    for (auto _ : state)
        journal.ReplayDue();
    benchmark::DoNotOptimize(counter->mSum);
    gGameApp.mInputHandler.reset();
}
BENCHMARK(ReplayDueNoneDue);

// kEntries commands all due at once: each is handed to the input handler and leaves the journal.
void ReplayDueAllDue(benchmark::State& state)
{
    auto handler = std::make_unique<CountingInputHandler>();
    CountingInputHandler* counter = handler.get();
    gGameApp.mInputHandler = std::move(handler);
    for (auto _ : state) {
        state.PauseTiming();
        auto journal = std::make_unique<JournalManager>();
        for (int i = 0; i < kEntries; ++i)
            journal->InsertCommand(float(i / 4) * kFrame, 10 + i % 40);
        journal->Update(float(kEntries) * kFrame);
        state.ResumeTiming();
        journal->ReplayDue();
        state.PauseTiming();
        journal.reset();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(counter->mSum);
    gGameApp.mInputHandler.reset();
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(ReplayDueAllDue)->Unit(benchmark::kMicrosecond);

} // namespace
