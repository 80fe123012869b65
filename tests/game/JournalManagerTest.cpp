/*
 * Checks that commands are recorded with the journal's elapsed time and replayed in the update
 * that reaches it. The fixture puts a journal and a recording handler into the global application.
 * A game handler writes into that journal, and playback hands each due command to the
 * application's current handler. The fixture's frame counter is shared with the recording handler
 * by pointer, so it has to advance before the journal does. Tests that need time to start again
 * from zero install a new journal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/GameApp.h"
#include "app/GameInputHandler.h"
#include "core/GameSettings.h"
#include "session/JournalManager.h"
#include "tests/objects/CapturedLog.h"
#include "tests/support/TestFolder.h"

namespace {

// The current input handler during replay: keeps each command with the update it came in.
class RecordingInputHandler : public InputHandler {
public:
    bool Init() override { return true; }
    void ExecuteCommand(int32_t id) override
    {
        mExecuted.emplace_back(*mUpdate, id);
        // Called after the command is noted, so a hook that tears things down does not lose the
        // entry that set it off.
        if (mOnExecute)
            mOnExecute(id);
    }

    // Points to the fixture's counter and is not owned. It must be set before the first command,
    // which reads through it unchecked.
    const int* mUpdate = nullptr;
    std::function<void(int32_t)> mOnExecute;
    std::vector<std::pair<int, int32_t>> mExecuted;
};

class JournalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto handler = std::make_unique<RecordingInputHandler>();
        handler->mUpdate = &mUpdate;
        // Not owned: it dangles as soon as a test puts another handler into the application.
        mHandler = handler.get();
        gGameApp.mInputHandler = std::move(handler);
        gGameApp.mJournal = std::make_unique<JournalManager>();
    }
    // State and pause are reset as well, because the tick test changes them in the global
    // application.
    void TearDown() override
    {
        gGameApp.mInputHandler.reset();
        gGameApp.mJournal.reset();
        gGameApp.mState = GameApp::kStateShell;
        gGameApp.mPaused = 0;
    }
    JournalManager& Journal() { return *gGameApp.mJournal; }
    // One frame of the journal, numbered from 1.
    void Update(float dt)
    {
        // Counted before the journal runs, so commands replayed in the first update are noted with
        // 1, not 0.
        ++mUpdate;
        Journal().Update(dt);
    }

    int mUpdate = 0;
    RecordingInputHandler* mHandler = nullptr;
};

using Entries = std::vector<std::pair<float, int32_t>>;

Entries EntriesOf(const JournalManager& journal)
{
    // A copy, so the entries can be compared with a literal list and outlive the journal they came
    // from.
    return Entries(journal.GetCommands().begin(), journal.GetCommands().end());
}

TEST_F(JournalTest, TheGameHandlerRecordsItsCommandsOnlyWhileTheJournalRecords)
{
    struct Case {
        const char* name;
        bool journal;
        bool recording;
        int32_t id;
        bool kept;
    };
    // Ids 8 and 9 are refused even while recording; 7 and 10, on either side of them, are kept.
    const Case cases[] = {
        {"recording", true, true, 14, true},
        {"id 0", true, true, 0, true},
        {"id 7", true, true, 7, true},
        {"id 8 never", true, true, 8, false},
        {"id 9 never", true, true, 9, false},
        {"id 10", true, true, 10, true},
        {"idle journal", true, false, 14, false},
        {"no journal", false, false, 14, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaced in every row, so neither entries nor elapsed time carry over. Null in the last
        // row, where the handler must cope without a journal.
        gGameApp.mJournal = c.journal ? std::make_unique<JournalManager>() : nullptr;
        if (c.recording)
            Journal().StartRecording();
        GameInputHandler handler;
        // Moves the time on first, so a kept command is stamped 0.5 and cannot be mistaken for one
        // stamped with the starting time.
        if (c.journal)
            Journal().Update(0.5f);
        handler.ExecuteCommand(c.id);
        if (c.journal) {
            EXPECT_EQ(EntriesOf(Journal()), (c.kept ? Entries{{0.5f, c.id}} : Entries{}));
        }
    }
}

TEST_F(JournalTest, RecordedFramesReplayInTheirFramesInRecordedOrder)
{
    // Recorded through the game handler: two commands in the second frame, 14 before 10.
    Journal().StartRecording();
    GameInputHandler recorder;
    Journal().Update(0.25f);
    recorder.ExecuteCommand(3);
    Journal().Update(0.25f);
    recorder.ExecuteCommand(14);
    // Not kept, so the second frame holds just 14 and 10.
    recorder.ExecuteCommand(8);
    recorder.ExecuteCommand(10);
    Journal().Update(0.25f);
    recorder.ExecuteCommand(21);
    const Entries recorded = EntriesOf(Journal());
    ASSERT_EQ(recorded, (Entries{{0.25f, 3}, {0.5f, 14}, {0.5f, 10}, {0.75f, 21}}));

    // A new journal starts again at time zero. The entries go in as they were recorded, and the
    // two at 0.5 must come out as 14, 10, not sorted by id.
    gGameApp.mJournal = std::make_unique<JournalManager>();
    for (const auto& [time, id] : recorded)
        Journal().InsertCommand(time, id);
    Journal().StartPlayback();
    for (int i = 0; i < 4; ++i)
        Update(0.25f);
    EXPECT_EQ(mHandler->mExecuted, (std::vector<std::pair<int, int32_t>>{{1, 3}, {2, 14}, {2, 10}, {3, 21}}));
    // The update after the last replay finds the journal empty and ends playback.
    EXPECT_TRUE(Journal().GetCommands().empty());
    EXPECT_FALSE(Journal().IsPlayingBack());
}

TEST_F(JournalTest, AnEntryReplaysInTheFirstUpdateThatReachesItsTime)
{
    struct Case {
        float time;
        int update; // 0: never
    };
    // The smallest float above 0.5. The second update reaches exactly 0.5 and misses it, so it has
    // to wait for the third at 0.75.
    const float after = std::nextafter(0.5f, 1.0f);
    // The entry at 0.5 runs in update 2, so the end of a frame's range belongs to that frame. Both
    // zeros count as the start and run in update 1. Times below zero lie before the first range,
    // so they are never taken out, and the journal, still not empty, keeps playing back.
    const Case cases[] = {
        {0.0f, 1}, {-0.0f, 1}, {0.25f, 1}, {0.5f, 2}, {after, 3}, {-0.25f, 0}, {-1.0e-30f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        gGameApp.mJournal = std::make_unique<JournalManager>();
        mHandler->mExecuted.clear();
        mUpdate = 0;
        Journal().InsertCommand(c.time, 40);
        Journal().StartPlayback();
        for (int i = 0; i < 4; ++i)
            Update(0.25f); // 0.25, 0.5, 0.75, 1.0: each sum exact
        if (c.update == 0) {
            EXPECT_TRUE(mHandler->mExecuted.empty());
            EXPECT_EQ(EntriesOf(Journal()), (Entries{{c.time, 40}}));
            EXPECT_TRUE(Journal().IsPlayingBack());
        } else {
            EXPECT_EQ(mHandler->mExecuted, (std::vector<std::pair<int, int32_t>>{{c.update, 40}}));
        }
    }
}

// Playback ends when an update finds nothing left, so an entry that comes later is not caught up,
// even at time 0.
TEST_F(JournalTest, PlaybackOfAnEmptyJournalStopsAtTheFirstUpdate)
{
    Journal().StartPlayback();
    Update(0.5f);
    EXPECT_FALSE(Journal().IsPlayingBack());
    EXPECT_TRUE(mHandler->mExecuted.empty());
    // Entries added afterwards wait for a new playback.
    Journal().InsertCommand(0.0f, 12);
    Update(0.5f);
    EXPECT_TRUE(mHandler->mExecuted.empty());
}

TEST_F(JournalTest, AReplayedCommandIsNotRecordedAgain)
{
    // Recording while playing back would put each replayed command back into the range being
    // replayed; the two modes exclude each other.
    gGameApp.mInputHandler = std::make_unique<GameInputHandler>();
    Journal().InsertCommand(0.0f, 14);
    Journal().StartRecording();
    Journal().StartPlayback();
    EXPECT_FALSE(Journal().IsRecording());
    Journal().Update(0.5f);
    // Empty means that command 14 was taken out for replay and did not come back as a new entry.
    EXPECT_TRUE(Journal().GetCommands().empty());
    Journal().StartRecording();
    EXPECT_FALSE(Journal().IsPlayingBack());
}

TEST_F(JournalTest, ACommandThatEndsTheBattleLeavesTheRestOfItsFrameToRun)
{
    // Ending the battle deletes the journal while it replays; the frame's commands were taken
    // out before, so they still run and nothing freed is touched.
    Journal().InsertCommand(0.25f, 1);
    Journal().InsertCommand(0.25f, 2);
    Journal().InsertCommand(0.75f, 3);
    Journal().StartPlayback();
    // Runs for both commands of the frame; the second reset meets a pointer that is already null
    // and does nothing. Command 3 at 0.75 lies beyond this update and is lost with the journal.
    mHandler->mOnExecute = [](int32_t) { gGameApp.mJournal.reset(); };
    Update(0.5f);
    EXPECT_EQ(gGameApp.mJournal, nullptr);
    EXPECT_EQ(mHandler->mExecuted, (std::vector<std::pair<int, int32_t>>{{1, 1}, {1, 2}}));
}

TEST_F(JournalTest, UndefinedTimesAreNeitherKeptNorReplayed)
{
    CapturedLog log;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Journal().InsertCommand(nan, 14);
    EXPECT_TRUE(Journal().GetCommands().empty());
    EXPECT_TRUE(log.Contains("JournalManager: command 14 has no time and is not kept"));
    Journal().InsertCommand(0.0f, 15);
    Journal().StartPlayback();
    // Every ordered comparison with NaN is false, so no entry counts as reached: 15 stays,
    // although it was due at once.
    Update(nan);
    EXPECT_TRUE(mHandler->mExecuted.empty());
    EXPECT_EQ(EntriesOf(Journal()), (Entries{{0.0f, 15}}));
}

// The elapsed time is a line on every frame: written at a raised logging level only, never at the
// default one (nor without settings).
TEST_F(JournalTest, EveryUpdateLogsTheElapsedTimeAndTheFrameTimeOnlyAtARaisedLoggingLevel)
{
    struct Case {
        const char* name;
        bool settings;
        int32_t level;
        std::vector<std::string> lines;
    };
    // The total comes first and the frame time in brackets: 0.25, then 0.25 + 1.25 = 1.5, then 1.5
    // - 0.5 = 1. A negative frame time is thus added like any other and turns the clock back.
    const std::vector<std::string> frames = {"JournalManager elapsed time = 0.25 ( 0.25 )\n",
                                             "JournalManager elapsed time = 1.5 ( 1.25 )\n",
                                             "JournalManager elapsed time = 1 ( -0.5 )\n"};
    const Case cases[] = {
        {"no settings", false, 0, {}}, {"the default level", true, 0, {}}, {"a raised level", true, 1, frames}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gGameApp.mJournal = std::make_unique<JournalManager>();
        if (c.settings) {
            // Written back when reset: into this test's own folder, not the shared working one.
            gGameApp.mSettings = std::make_unique<GameSettings>(testsupport::FreshTestFolder("journal").c_str());
            gGameApp.mSettings->mLoggingLevel = c.level;
        }
        // Begins after the journal and settings are built, so only the three updates can add
        // lines.
        CapturedLog log;
        Journal().Update(0.25f);
        Journal().Update(1.25f);
        Journal().Update(-0.5f);
        EXPECT_EQ(log.Lines(), c.lines);
        gGameApp.mSettings.reset();
    }
    // Has to follow the last reset of the settings, which still writes into this folder.
    std::filesystem::remove_all(testsupport::TestFolderPath("journal"));
}

TEST_F(JournalTest, TheGameTickUpdatesTheJournalEveryFrameItExists)
{
    struct Case {
        const char* name;
        int mode; // 0 idle, 1 recording, 2 playing back
        bool resumed;
    };
    const Case cases[] = {{"idle", 0, false}, {"recording", 1, true}, {"playing back", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gGameApp.mJournal = std::make_unique<JournalManager>();
        mHandler->mExecuted.clear();
        // Two ticks of 0.25 reach it exactly. Only playback takes it out; the idle and recording
        // rows must run nothing.
        Journal().InsertCommand(0.5f, 22);
        if (c.mode == 1)
            Journal().StartRecording();
        if (c.mode == 2)
            Journal().StartPlayback();
        gGameApp.mState = GameApp::kStateGame;
        // Set after the journal is started, so a pause found cleared below was cleared by the
        // ticks and not by the start. An idle journal leaves the game paused, yet its time still
        // advances to 0.5.
        gGameApp.mPaused = 1;
        ASSERT_TRUE(gGameApp.TickGame(0.25f));
        ASSERT_TRUE(gGameApp.TickGame(0.25f));
        EXPECT_EQ(Journal().GetElapsed(), 0.5f);
        EXPECT_EQ(gGameApp.mPaused, c.resumed ? 0 : 1);
        EXPECT_EQ(mHandler->mExecuted.size(), c.mode == 2 ? 1u : 0u);
    }
    // The tick must also succeed with no journal at all.
    gGameApp.mJournal.reset();
    EXPECT_TRUE(gGameApp.TickGame(0.25f));
}

} // namespace
