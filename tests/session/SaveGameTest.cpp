/*
 * Checks the byte layout of a battle's script state, which names a saved game may have, and what
 * is left behind when a save or load is refused. The cases work on the world that SessionWorld
 * sets up: they change gTestGame, call the journal or the arbiter, then look at the files below
 * mFolder, the lines in mLog and what the router was sent. Most go through real files, while the
 * layout and malformed-input cases use string streams. Log and router records pile up within a
 * test, so cases that loop clear them on each pass.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/CallRecorder.h"
#include "session/JournalManager.h"
#include "tests/session/ScriptTestSupport.h"
#include "tests/session/SessionWorld.h"

using scripttest::I32;
using scripttest::ReadAll;

namespace {

// Passes the float's bit pattern through I32, so comparisons are bit for bit: 0.5f goes in as
// 0x3F000000.
std::string F32(float f)
{
    return I32(std::bit_cast<uint32_t>(f));
}

class SaveGameTest : public SessionWorld {
protected:
    void TearDown() override
    {
        // An armed failure is not part of the fixture object, so without this it could strike the
        // base's teardown or a later test.
        platform::ClearInjectedFailures();
        SessionWorld::TearDown();
    }
    JournalManager mJournal;
};

TEST_F(SaveGameTest, TheArbiterSectionHoldsTheScriptStateThenTheFireFlag)
{
    ScriptEngine& engine = gTestGame.mBattle.mArbiter->GetScriptEngine();
    ASSERT_TRUE(scripttest::Load(engine, scripttest::Layer("global int\nglobal text\nglobal float\n"
                                                           "program GameStart\n"
                                                           "PushInt 7\nStoreGlobal 0\nPushText \"t\"\nStoreGlobal 1\n"
                                                           "PushFloat 0.5\nStoreGlobal 2\n")));
    engine.QueueTask(scripttest::Task(0));
    engine.Tick(1.5f);
    // Set after the tick, when the clock stands at 1.5, so 250 ms gives the fire time 1.75 in the
    // golden bytes.
    engine.SetTimer(250);
    gTestGame.mBattle.mArbiter->mFireEnabled = 0;
    std::ostringstream out;
    ASSERT_TRUE(gTestGame.mBattle.mArbiter->WriteBinary(out));
    // Global 1 holds "t" by now, yet 7 and 0.5 stand next to each other: a text global leaves no
    // bytes, not even a placeholder.
    const std::string golden = I32(7) + F32(0.5f) +                      // the globals; no text
                               I32(1) + I32(0) + I32(250) + F32(1.75f) + // one timer
                               I32(0) + F32(1.5f) + F32(1.5f) +          // last id, clocks
                               std::string(1, '\0');                     // fire flag
    EXPECT_EQ(out.str(), golden);
}

TEST_F(SaveGameTest, OnlyNamesInsideTheSavedGamesFolderAreTaken)
{
    for (const char* name : {"", "../escape", "a\\b\\c", "..", "x/..", "bad\x01name", "dots.", "a:b", "/abs"}) {
        SCOPED_TRACE(name);
        // Without this, the message for an earlier name would satisfy the check for a later one.
        mLog.clear();
        EXPECT_FALSE(mJournal.SaveGame(name));
        EXPECT_FALSE(mJournal.LoadGame(name));
        EXPECT_TRUE(Logged("does not name a saved game"));
    }
    // One folder before the name is accepted, while the two in "a\\b\\c" above are refused.
    EXPECT_EQ(JournalManager::SavePath("Campaign\\slot1"), mFolder.string() + "\\save\\Campaign\\slot1");
    EXPECT_EQ(JournalManager::SavePath("quick"), mFolder.string() + "\\save\\quick");
}

// A named pipe in place of a saved game is refused at once with the log's line, as a missing file
// is; waiting for a writer would stall the game for good. Should the load wait, a writer comes and
// goes after a few seconds so that the test ends.
TEST_F(SaveGameTest, APipeInPlaceOfASavedGameIsRefusedAtOnce)
{
    std::filesystem::create_directories(mFolder / "save" / "Campaign");
    const std::string pipe = (mFolder / "save" / "Campaign" / "slot1").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    std::promise<void> loaded;
    std::future<void> finished = loaded.get_future();
    // A plain bool is enough: only the watchdog writes it, and it is read after join.
    bool waited = false;
    std::thread watchdog([&] {
        if (finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
            return;
        waited = true;
        // A non-blocking open for writing fails at once while nobody has the pipe open for
        // reading, so it is tried again every 100 ms. Opening and closing gives a waiting reader
        // its end of file.
        while (finished.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
            if (const int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); writer >= 0)
                close(writer);
    });
    mLog.clear();
    // An ASSERT here would return with the thread still joinable, and its destructor would end the
    // whole program.
    EXPECT_FALSE(mJournal.LoadGame("Campaign\\slot1"));
    // Must come before join, since the watchdog leaves only once the future is ready.
    loaded.set_value();
    watchdog.join();
    EXPECT_FALSE(waited) << "the load waited for a writer to the pipe";
    EXPECT_TRUE(Logged("JournalManager::LoadGame: cannot open"));
}

TEST_F(SaveGameTest, ASaveReplacesTheFileAndAFailedOneLeavesTheEarlierWhole)
{
    std::filesystem::create_directories(mFolder / "save");
    Rules().mWorldFileName = "first.kaz";
    ASSERT_TRUE(mJournal.SaveGame("quick"));
    const std::string first = ReadAll(mFolder / "save" / "quick");
    // The tag has 13 characters, and its terminating null makes 14.
    EXPECT_EQ(first.substr(0, 14), std::string("[KAZFilename]") + '\0');

    Rules().mWorldFileName = "second.kaz";
    ASSERT_TRUE(mJournal.SaveGame("quick"));
    const std::string second = ReadAll(mFolder / "save" / "quick");
    EXPECT_NE(second, first);
    EXPECT_NE(second.find("second.kaz"), std::string::npos);

    Rules().mWorldFileName = "third.kaz";
    // The save now fails at the move, and the bytes of the second save must still be there.
    platform::InjectFailure("MoveFileExA", 1);
    EXPECT_FALSE(mJournal.SaveGame("quick"));
    EXPECT_EQ(ReadAll(mFolder / "save" / "quick"), second);
    EXPECT_FALSE(std::filesystem::exists(mFolder / "save" / "quick."));
    EXPECT_TRUE(Logged("JournalManager::SaveGame: cannot write"));

    // A folder that is not there cannot take the file.
    EXPECT_FALSE(mJournal.SaveGame("Nowhere\\quick"));
}

TEST_F(SaveGameTest, AFileThatDoesNotBeginRightChangesNothing)
{
    Rules().mWorldFileName = "kept.kaz";
    const struct {
        const char* name;
        // A std::string keeps the embedded nulls. Name lengths count the terminating null: 6 for
        // "m.kaz", 9 for "../m.kaz". The length of 100 has only five bytes after it.
        std::string bytes;
    } cases[] = {
        {"another tag", std::string("[Arbiter]") + '\0' + I32(0)},
        {"a tag of 40 characters", std::string(40, 'x') + '\0'},
        {"a name beyond the bytes", std::string("[KAZFilename]") + '\0' + I32(100) + "m.kaz"},
        {"a mission not on the list", std::string("[KAZFilename]") + '\0' + I32(6) + "m.kaz" + '\0'},
        {"a path for a name", std::string("[KAZFilename]") + '\0' + I32(9) + "../m.kaz" + '\0'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mLog.clear();
        mRouter->mSent.clear();
        std::istringstream in(c.bytes);
        mJournal.ReadSavedGame(in);
        EXPECT_FALSE(bool(in));
        EXPECT_TRUE(mRouter->mSent.empty());
        EXPECT_EQ(Rules().mWorldFileName, String("kept.kaz"));
        EXPECT_TRUE(Logged("JournalManager::ReadSavedGame: reading stopped at [KAZFilename]"));
        EXPECT_NE(gTestGame.mBattle.mObjectManager, nullptr);
    }
}

} // namespace
