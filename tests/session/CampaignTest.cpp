// Campaign folders, the scenario list with its briefs, and the status file.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/simsupport/TestGame.h"
#include "core/LanguageManager.h"
#include "core/PathManager.h"
#include "core/DebugLog.h"
#include "tests/support/CallRecorder.h"
#include "platform/Files.h"
#include "session/Campaign.h"
#include "tests/support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

// One scenario record of a list file; the brief file name is the third token.
std::string Record(const std::string& brief, const std::string& mission, const std::string& values = "0.5 2",
                   int number1 = 3, int number2 = 4)
{
    // Labels and values alternate, and the reader goes by position. Quoted and bare values are
    // mixed, so a record covers both forms; the quotes around "the extra" hold its two words
    // together as one text.
    return "Scenario x " + brief + "\n" +
           "Speech1 \"one.wav\" Speech2 two.wav Speech3 three.wav Extra \"the extra\"\n" + "Values " + values + "\n" +
           "Mission " + mission + "\n" + "Number1 " + std::to_string(number1) + "\n" + "Number2 " +
           std::to_string(number2) + "\n";
}

// Gives each test its own folder tree plus the two managers that Campaign's paths and briefs
// depend on. The managers and the log callback live in globals, so what SetUp installs has to be
// taken out again in TearDown.
class CampaignTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mRoot = testsupport::FreshTestFolder("campaign");
        fs::create_directories(mRoot / "scenarios");
        fs::create_directories(mRoot / "text" / "English" / "MissionBrief");
        Write(mRoot / "text" / "languages.dir", "1\nEnglish\n");
        // The path manager has to be in place first: the language manager's Load below is given
        // the text folder that it names.
        gTestGame.mPathManager = std::make_unique<PathManager>();
        gTestGame.mPathManager->SetFolders(mRoot.c_str());
        gTestGame.mLanguageManager = std::make_unique<LanguageManager>();
        gTestGame.mLanguageManager->Load(gTestGame.mPathManager->GetTextFolder());
        // The callback holds this fixture's address, so it must not outlive the fixture. Lines are
        // stored as they arrive, with their newline, which is why exact comparisons in the tests
        // end in \n.
        gDebugLog.SetCallback([this](const char* line) { mLog.emplace_back(line); });
    }
    void TearDown() override
    {
        // Unhooked before anything else goes, so that a line logged during the rest of the
        // teardown cannot reach a fixture that is being destroyed.
        gDebugLog.SetCallback(nullptr);
        gTestGame.mLanguageManager.reset();
        gTestGame.mPathManager.reset();
        // With an error code remove_all reports failure instead of throwing, so leftovers that
        // cannot be deleted do not fail a test.
        std::error_code ignored;
        fs::remove_all(mRoot, ignored);
    }

    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next call reads it. Parent folders are not made and a failed open goes unnoticed: the folder
    // must exist beforehand.
    static void Write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
    // A file that cannot be opened reads as an empty string, the same as an empty file; tests that
    // care about the difference check for existence themselves.
    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void WriteList(const char* name, const std::string& text) { Write(mRoot / "scenarios" / name, text); }
    void WriteBrief(const char* name, const std::string& text)
    {
        Write(mRoot / "text" / "English" / "MissionBrief" / name, text);
    }
    // Five scenarios for faction 2.
    void WriteChinaList()
    {
        // Gives b0.txt with m0.KAZ up to b4.txt with m4.KAZ. The brief files are not written, so a
        // list must load with all its scenarios even when no brief is found.
        std::string text = "NumberScenarios 5\n";
        for (int i = 0; i < 5; ++i)
            text += Record("b" + std::to_string(i) + ".txt", "m" + std::to_string(i) + ".KAZ");
        // The file name selects the faction: this one is read for faction 2, while Demous.mis,
        // used by other tests, is read for faction 1.
        WriteList("Demochina.mis", text);
    }
    bool Logged(const std::string& part) const
    {
        for (const std::string& line : mLog)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    // Collects the status in file order: faction, current scenario, counter, then the commanders
    // from index 3 on. With 22 commanders that makes the 25 values of the file. The replay mark
    // and the scenario list are not part of it.
    static Campaign::StatusValues StatusOf(const Campaign& campaign)
    {
        Campaign::StatusValues values{campaign.mFaction, campaign.mCurrentScenario, campaign.mCounter};
        for (size_t i = 0; i < campaign.mCommanderStatus.size(); ++i)
            values[3 + i] = campaign.mCommanderStatus[i];
        return values;
    }
    // The host file behind a campaign's game path.
    fs::path StatusFile(const char* name) const { return mRoot / "save" / name / "campaign.svc"; }

    fs::path mRoot;
    std::vector<std::string> mLog;
};

TEST_F(CampaignTest, StatusSavedAndReadBackKeepsAll25ValuesOnePerLine)
{
    // Saving does not need the list, reading does: the current scenario 3 is accepted only because
    // the faction's list has five entries.
    WriteChinaList();
    Campaign saved("Ming");
    saved.mFaction = 2;
    saved.mCurrentScenario = 3;
    saved.mCounter = -7;
    // With 22 commanders i stays at 21 or below, so the values are 0 to 21, each different. A
    // commander stored or read at the wrong place therefore shows up in the comparison.
    for (size_t i = 0; i < saved.mCommanderStatus.size(); ++i)
        saved.mCommanderStatus[i] = int32_t(i % 23);
    ASSERT_TRUE(saved.SaveCampaignStatus());

    std::string expected = "2\n3\n-7\n";
    for (size_t i = 0; i < saved.mCommanderStatus.size(); ++i)
        expected += std::to_string(i % 23) + "\n";
    EXPECT_EQ(Read(StatusFile("Ming")), expected);

    Campaign loaded("Ming");
    ASSERT_TRUE(loaded.ReadCampaignStatus());
    EXPECT_EQ(StatusOf(loaded), StatusOf(saved));
    // The list of the campaign's faction comes with it.
    EXPECT_EQ(loaded.GetScenarioCount(), 5);
    // The count is held in a field as well as given by the getter; both have to follow a newly
    // read list.
    EXPECT_EQ(loaded.mScenarioCount, 5);
}

// The new status is written beside the old and renamed over it: when that fails, the old
// progress stays whole and nothing is left beside it.
TEST_F(CampaignTest, AFailedSaveKeepsTheOldStatus)
{
    Campaign campaign("Keep");
    campaign.mFaction = 1;
    ASSERT_TRUE(campaign.SaveCampaignStatus());
    const std::string before = Read(StatusFile("Keep"));
    campaign.mCurrentScenario = 4;
    // Makes the final replace fail after the new file has been written, which is the moment when
    // both versions exist on disk.
    platform::InjectFailure("MoveFileExA", E_FAIL);
    EXPECT_FALSE(campaign.SaveCampaignStatus());
    // The injected failure has to be lifted before the second save below, which shows that a
    // failed attempt does not stand in the way of a later one.
    platform::ClearInjectedFailures();
    EXPECT_EQ(Read(StatusFile("Keep")), before);
    EXPECT_FALSE(fs::exists(mRoot / "save" / "Keep" / "campaign.svc.new"));
    ASSERT_TRUE(campaign.SaveCampaignStatus());
    // The first four characters are the faction line and the current scenario line, so 4 here
    // proves that the retry wrote the value the failed save could not.
    EXPECT_EQ(Read(StatusFile("Keep")).substr(0, 4), "1\n4\n");
}

// What a save reports, also from a child process.
struct SaveOutcome {
    // Starts as a failure without a reason, so an outcome that never came through the pipe does
    // not pass for a successful save.
    bool saved = false;
    int error = 0;
    std::string path; // the host path of the file the write failed on
};

// Advances the campaign in a child process, for what holds for a whole process (a file size
// limit, a user without root's rights), after prepare ran there; the outcome comes back through a
// pipe, the campaign here stays as it was.
SaveOutcome AdvanceInChild(Campaign& campaign, const std::function<void()>& prepare)
{
    int pipeEnds[2];
    EXPECT_EQ(pipe(pipeEnds), 0);
    // The child works on a copy of the whole process memory. Its advance changes only its own
    // campaign, and whatever it logs lands in its own copy of the fixture's log, so the caller
    // cannot check either here.
    const pid_t child = fork();
    EXPECT_GE(child, 0);
    if (child == 0) {
        close(pipeEnds[0]);
        // Runs after the fork, so a lowered limit or a dropped user id ends with the child and
        // never touches the test process.
        prepare();
        Campaign::SaveFailure failure;
        const bool saved = campaign.AdvanceScenario(&failure);
        // Sent as flag, error, path, for example "0 13 /some/path". The path comes last because it
        // may contain spaces, so the parent can take everything after the second number.
        const std::string said = std::to_string(saved ? 1 : 0) + " " + std::to_string(failure.error) + " " +
                                 platform::HostPath(failure.path);
        // A file size limit set by prepare does not get in the way here: it applies to regular
        // files, not to pipes.
        const bool sent = write(pipeEnds[1], said.data(), said.size()) == ssize_t(said.size());
        // Leaves without running destructors or the rest of the test program. A normal return
        // would carry on with the tests in the child and delete the folder the parent still needs.
        _exit(sent ? 0 : 1);
    }
    // The parent has to give up its own write end before reading; while any write end is open,
    // read would wait for more instead of reporting the end.
    close(pipeEnds[1]);
    std::string said;
    char chunk[512];
    // A read may deliver only part of the message, so pieces are joined until read returns 0 at
    // the end of the pipe, or a negative value on an error.
    for (ssize_t got; (got = read(pipeEnds[0], chunk, sizeof(chunk))) > 0;)
        said.append(chunk, size_t(got));
    close(pipeEnds[0]);
    int status = 0;
    // Waiting comes after the pipe is drained, so a child blocked on a full pipe could still
    // finish. It also collects the exit status and leaves no zombie behind.
    EXPECT_EQ(waitpid(child, &status, 0), child);
    // Exit code 1 means the outcome was not sent whole; a prepare step may use a code of its own,
    // as the change of user below does with 2.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    SaveOutcome outcome;
    std::istringstream in(said);
    int saved = 0;
    in >> saved >> outcome.error;
    // Skips the single space after the error number; getline then takes the path whole, including
    // blanks inside it.
    in.get();
    std::getline(in, outcome.path);
    outcome.saved = saved != 0;
    return outcome;
}

// A win that cannot be written (a full disk, a folder the player may not write, something standing
// where a file goes) says which file and the system's reason; the campaign has advanced, the old
// status stays whole on disk and nothing of the new one is left beside it. The log line stays.
TEST_F(CampaignTest, AnAdvanceThatCannotBeSavedSaysTheFileAndWhyAndKeepsTheOldStatus)
{
    const fs::path folder = mRoot / "save" / "Keep";
    const fs::path status = folder / "campaign.svc";
    // The name under which the new status is written before it replaces the old one.
    const fs::path fresh = folder / "campaign.svc.new";
    struct Case {
        const char* what;
        std::function<void()> before;  // in this process, before the save
        std::function<void()> inChild; // null: the save runs here
        // The file the caller is told about. It is the new file only when that one is blocked by a
        // folder; in the other cases, even when the new file could not be written, the status file
        // is named.
        fs::path failedAt;
        int error;
    };
    const Case cases[] = {
        {"a full disk at the replace", [] { platform::InjectFailure("MoveFileExA", ENOSPC); }, nullptr, status, ENOSPC},
        {"a folder at the new file's name", [&] { fs::create_directories(fresh / "inside"); }, nullptr, fresh, EISDIR},
        {"a folder at the status file's name",
         [&] {
             // The regular file has to go first, because a folder cannot be made under a name that
             // a file holds.
             fs::remove(status);
             fs::create_directories(status / "inside");
         },
         nullptr, status, EISDIR},
        {"a file that may not grow", nullptr,
         [] {
             // The write fails as on a full disk, without the signal.
             signal(SIGXFSZ, SIG_IGN);
             // A status has 25 lines of at least two bytes, so 50 bytes or more: the write is
             // bound to pass a limit of 10. With the signal ignored above it fails with EFBIG
             // instead of ending the child.
             const rlimit limit{10, 10};
             setrlimit(RLIMIT_FSIZE, &limit);
         },
         status, EFBIG},
        {"a folder the player may not write",
         [&] { fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec); },
         [&] {
             // Root writes anywhere: the save runs as a user who owns the folders and nothing more.
             if (geteuid() == 0) {
                 // The order matters: ownership is given away while the process is still root, and
                 // the group changes before the user, since after setuid the right to change the
                 // group is gone.
                 const bool given = chown((mRoot / "save").c_str(), 65534, 65534) == 0 &&
                                    chown(folder.c_str(), 65534, 65534) == 0 && setgid(65534) == 0 &&
                                    setuid(65534) == 0;
                 // Without the change of user root would write despite the folder's permissions.
                 // Leaving here makes the exit check in AdvanceInChild fail, so the test does not
                 // go on under the wrong conditions.
                 if (!given)
                     _exit(2);
             }
         },
         status, EACCES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Campaign campaign("Keep");
        campaign.mFaction = 1;
        campaign.mCurrentScenario = 1;
        // Puts a valid old status on disk, the one that has to survive. It runs before the
        // obstacle is set up, as it could not succeed afterwards.
        ASSERT_TRUE(campaign.SaveCampaignStatus());
        const std::string before = Read(status);
        if (c.before)
            c.before();
        // Only lines from the advance itself may remain, because the log is compared as a whole
        // below.
        mLog.clear();
        SaveOutcome outcome;
        // Keeps messages about refused files out of the test output. The capture is ended further
        // down in each round, since only one may be active at a time.
        testing::internal::CaptureStderr();
        if (c.inChild) {
            // Neither the log nor the advanced scenario is checked on this path: both changes
            // happen in the child's memory and vanish with it.
            outcome = AdvanceInChild(campaign, c.inChild);
        } else {
            Campaign::SaveFailure failure;
            outcome.saved = campaign.AdvanceScenario(&failure);
            outcome.error = failure.error;
            outcome.path = platform::HostPath(failure.path);
            // The win stays with the running campaign.
            EXPECT_EQ(campaign.GetCurrentScenario(), 2);
            // The path as the system names it.
            const std::string path = mRoot.string() + "/save/Keep/campaign.svc";
            // Exactly one line, and it names the status file even in the case where the failure
            // was at the new file beside it; the finer detail is only in the SaveFailure.
            EXPECT_EQ(mLog,
                      std::vector<std::string>{"ERROR saving file " + path + " in Campaign::SaveCampaignStatus!\n"});
        }
        testing::internal::GetCapturedStderr();
        platform::ClearInjectedFailures();
        // Restores access before the checks, as the folder may have been made read-only; otherwise
        // the removal at the end of the round would fail for an ordinary user.
        fs::permissions(folder, fs::perms::owner_all);
        EXPECT_FALSE(outcome.saved);
        EXPECT_EQ(outcome.path, c.failedAt.string());
        EXPECT_EQ(outcome.error, c.error) << std::strerror(outcome.error);
        // In the case that puts a folder at the status file's name there is no old text left to
        // compare, so the content check is skipped.
        if (fs::is_regular_file(status))
            EXPECT_EQ(Read(status), before);
        // Only what stood there before is beside it.
        EXPECT_EQ(fs::exists(fresh), c.failedAt == fresh);
        fs::remove_all(folder);
    }
}

// A campaign folder copied into the saved-games folder from elsewhere, its name carrying a C1
// control (U+009B, a terminal's command introducer) and a direction override (U+202E), keeps its
// name on the disk; when its progress cannot be written, Debug.txt and standard error name it
// escaped, so that neither drives the terminal nor turns the line round.
TEST_F(CampaignTest, AnOutsideFolderNameIsWrittenEscapedWhenItsProgressCannotBeSaved)
{
    // The literal is split after \x9B because the digits 3 and 1 that follow would otherwise be
    // taken as part of the hex escape.
    const std::string name = "Raid\xC2\x9B"
                             "31m\xE2\x80\xAE"
                             "lanif";
    const std::string escaped = "Raid\\u009B31m\\u202Elanif";
    const fs::path folder = mRoot / "save" / name;
    fs::create_directories(folder);
    Write(folder / "campaign.svc", "1\n0\n0\n" + std::string(66, '\n'));
    struct Case {
        const char* what;
        std::function<void()> before;
        std::string stderrLine; // what standard error says of the file itself; empty for nothing
    };
    const std::string host = mRoot.string() + "/save/" + escaped + "/campaign.svc";
    const Case cases[] = {
        {"a full disk at the replace", [] { platform::InjectFailure("MoveFileExA", ENOSPC); }, ""},
        {"a folder at the new file's name", [&] { fs::create_directories(folder / "campaign.svc.new"); },
         "Refusing to write " + host + ".new: it is a folder, not a regular file\n"},
    };
    const fs::path logFile = mRoot / "Debug.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Campaign campaign{String(name.c_str())};
        // The campaign's own path keeps the raw bytes of the name; escaping belongs to the
        // messages alone, or the folder would no longer be found.
        ASSERT_EQ(std::string(campaign.GetFolder().GetText()), mRoot.string() + "\\save\\" + name);
        campaign.mFaction = 1;
        c.before();
        // The check covers the real log file and not just the callback, so the text examined is
        // what a reader of Debug.txt gets to see.
        ASSERT_TRUE(gDebugLog.OpenFile(logFile.c_str()));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(campaign.SaveCampaignStatus());
        const std::string said = testing::internal::GetCapturedStderr();
        // Closed before it is read below, so that every line is in the file by then.
        gDebugLog.CloseFile();
        platform::ClearInjectedFailures();
        const std::string logged = Read(logFile);
        EXPECT_NE(logged.find("ERROR saving file " + mRoot.string() + "/save/" + escaped +
                              "/campaign.svc in Campaign::SaveCampaignStatus!\n"),
                  std::string::npos)
            << logged;
        if (!c.stderrLine.empty())
            EXPECT_NE(said.find(c.stderrLine), std::string::npos) << said;
        // Searches for the UTF-8 bytes of both characters. Finding the escaped form is not enough,
        // since a raw copy could stand elsewhere in the same output.
        for (const std::string& text : {logged, said})
            for (const char* raw : {"\xC2\x9B", "\xE2\x80\xAE"})
                EXPECT_EQ(text.find(raw), std::string::npos) << text;
        // The folder is the player's as it came.
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_EQ(Read(folder / "campaign.svc").substr(0, 6), "1\n0\n0\n");
        // Removes just the obstacle of the second case; the campaign folder and its old status
        // stay for the whole test. In the first case there is nothing to remove, which is no
        // error.
        fs::remove_all(folder / "campaign.svc.new");
    }
}

// A campaign whose folder cannot be made keeps why, for the player: a file in the folder's place,
// or in the saved-games folder's; a folder that is there, or is made, has no error.
TEST_F(CampaignTest, AFolderThatCannotBeMadeKeepsWhy)
{
    struct Case {
        const char* what;
        std::function<void()> before;
        int error;
    };
    const Case cases[] = {
        {"a fresh folder", [] {}, 0},
        {"a folder there", [this] { fs::create_directories(mRoot / "save" / "Lee"); }, 0},
        {"a file of the name",
         [this] {
             fs::create_directories(mRoot / "save");
             Write(mRoot / "save" / "Lee", "mine");
         },
         ENOTDIR},
        {"a file for the saved-games folder", [this] { Write(mRoot / "save", "mine"); }, ENOTDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears a folder as well as a plain file of that name, so each case starts with no
        // saved-games folder and builds only what it needs.
        fs::remove_all(mRoot / "save");
        c.before();
        Campaign campaign("Lee");
        EXPECT_EQ(campaign.GetFolderError(), c.error) << std::strerror(campaign.GetFolderError());
        // The two always agree: a campaign has a folder path exactly when there was no error. An
        // empty path is how later saves and reads know there is nowhere to go.
        EXPECT_EQ(campaign.GetFolder().Length() > 0, c.error == 0);
    }
    fs::remove_all(mRoot / "save");
}

TEST_F(CampaignTest, ScenarioListFixtureFillsEveryFieldAndItsBrief)
{
    // Besides three records the list has a comment line, which the reader must skip without losing
    // its place among the tokens.
    WriteList("Demous.mis", "NumberScenarios 3\n// the first\n" + Record("first.txt", "Alpha.KAZ", "0.5 2", 7, -1) +
                                Record("second.txt", "Beta.KAZ") + Record("..\\third.txt", "Gamma.KAZ"));
    WriteBrief("first.txt", "\"The title\" brief config placement\n");
    WriteBrief("second.txt", "Short \"brief\"\n");
    // This is the file that "..\third.txt" would reach from the brief folder. Since it exists, an
    // empty text further down shows that the name was refused, not that the file was missing.
    Write(mRoot / "text" / "English" / "third.txt", "Outside the folder\n");
    Campaign campaign("Pat");
    ASSERT_TRUE(campaign.ReadScenarioList(1));
    ASSERT_EQ(campaign.GetScenarioCount(), 3);
    EXPECT_EQ(campaign.mScenarioCount, 3);

    const Scenario* first = campaign.GetScenario(0);
    // The first four texts come from the brief file, the other four from the record itself. A
    // record's speech texts thus start at index 4 however many texts its brief supplied.
    const char* texts[] = {"The title", "brief", "config", "placement", "one.wav", "two.wav", "three.wav", "the extra"};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(first->mTexts[i], texts[i]) << i;
    // Exact comparison is fine for these two: 0.5 and 2 have exact float values.
    EXPECT_EQ(first->mValue1, 0.5f);
    EXPECT_EQ(first->mValue2, 2.0f);
    EXPECT_EQ(first->GetMissionFileName(), "Alpha.KAZ");
    EXPECT_EQ(first->mNumber1, 7);
    EXPECT_EQ(first->mNumber2, -1);

    // A short brief keeps the texts it has, names itself in the log, and the list goes on.
    const Scenario* second = campaign.GetScenario(1);
    EXPECT_EQ(second->mTexts[0], "Short");
    // The brief has two texts, so indexes 0 and 1 are filled and 2 stays empty; the log counts
    // from one and calls the missing one text 3.
    EXPECT_EQ(second->mTexts[1], "brief");
    EXPECT_EQ(second->mTexts[2].Length(), 0);
    EXPECT_EQ(second->mTexts[4], "one.wav");
    EXPECT_TRUE(Logged("MissionBrief/second.txt at text 3: the file ends"));
    // A brief name that climbs out of the folder is not opened.
    const Scenario* third = campaign.GetScenario(2);
    EXPECT_EQ(third->mTexts[0].Length(), 0);
    EXPECT_EQ(third->GetMissionFileName(), "Gamma.KAZ");
    EXPECT_TRUE(Logged("brief file \"..\\\\third.txt\" is not a plain file name"));

    // With three scenarios the valid indexes are 0 to 2; one past the end and a negative index
    // both give null.
    EXPECT_EQ(campaign.GetScenario(3), nullptr);
    EXPECT_EQ(campaign.GetScenario(-1), nullptr);
}

TEST_F(CampaignTest, BadScenarioListsKeepWhatWasReadAndNameTheFile)
{
    const std::string good = Record("b.txt", "Good.KAZ");
    WriteBrief("b.txt", "t1 t2 t3 t4");
    std::string manyRecords;
    // Thirty records are more than the limit of 22, so in the case with the huge count it is the
    // limit that ends the reading and not the end of the file.
    for (int i = 0; i < 30; ++i)
        manyRecords += good;
    struct Case {
        const char* what;
        std::string text; // empty: no file
        bool read;
        int count; // scenarios held afterwards; the list held before had one
        const char* says;
    };
    // Two kinds of trouble are told apart. Without a usable count the read fails and the old list
    // stays. Once the count is good the old list is replaced, and a broken record ends the reading
    // with the whole records before it: "ends inside the second" keeps 1 of 3.
    const Case cases[] = {
        {"missing file", "", false, 1, "Error loading "},
        {"no count", " ", false, 1, "no scenario count in "},
        {"negative count", "NumberScenarios -2\n" + good, false, 1, "announces -2 scenarios"},
        {"count not a number", "NumberScenarios two\n" + good, false, 1, "\"two\" is not a whole number"},
        {"count past the int range", "NumberScenarios 2147483648\n" + good, false, 1, "is not a whole number"},
        {"zero", "NumberScenarios 0\n" + good, true, 0, nullptr},
        {"ends inside the second", "NumberScenarios 3\n" + good + "Scenario x b.txt Speech1", true, 1,
         "in scenario 1: the file ends"},
        {"ends between records", "NumberScenarios 4\n" + good + good, true, 2, "in scenario 2: the file ends"},
        {"value not a number", "NumberScenarios 2\n" + good + Record("b.txt", "G.KAZ", "0.5 lots"), true, 1,
         "in scenario 1: \"lots\" is not a number"},
        {"value not finite", "NumberScenarios 1\n" + Record("b.txt", "G.KAZ", "inf 1"), true, 0, "\"inf\""},
        {"mission outside the folder", "NumberScenarios 2\n" + good + Record("b.txt", "..\\x.KAZ"), true, 1,
         "mission file \"..\\\\x.KAZ\" is not a plain file name"},
        {"count beyond any campaign", "NumberScenarios 2000000000\n" + manyRecords, true, Campaign::kMaxScenarios,
         "only the first 22 are read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mLog.clear();
        fs::remove(mRoot / "scenarios" / "Demous.mis");
        // An empty text stands for no file at all, which is why the case without a count uses a
        // single blank.
        if (!c.text.empty())
            WriteList("Demous.mis", c.text);
        Campaign campaign("Lee");
        // Gives the campaign a list of one scenario beforehand, so that a kept list can be told
        // from a replaced or emptied one.
        campaign.mScenarios.resize(1);
        campaign.mScenarios[0].mMissionFile = "Before.KAZ";
        campaign.mScenarioCount = 1;
        EXPECT_EQ(campaign.ReadScenarioList(1), c.read);
        EXPECT_EQ(campaign.GetScenarioCount(), c.count);
        EXPECT_EQ(campaign.mScenarioCount, c.count);
        if (!c.read) {
            EXPECT_EQ(campaign.GetScenario(0)->GetMissionFileName(), "Before.KAZ");
        }
        if (c.says != nullptr) {
            ASSERT_FALSE(mLog.empty());
            EXPECT_NE(mLog.back().find(c.says), std::string::npos) << mLog.back();
            EXPECT_NE(mLog.back().find("scenarios/Demous.mis"), std::string::npos) << mLog.back();
        } else {
            // Reached only by the list that announces zero scenarios: that is a valid, empty list
            // and no reason for a log line.
            EXPECT_TRUE(mLog.empty()) << mLog.front();
        }
    }
    // The exact line for a list that cannot be opened.
    fs::remove(mRoot / "scenarios" / "Demous.mis");
    mLog.clear();
    Campaign campaign("Lee");
    EXPECT_FALSE(campaign.ReadScenarioList(1));
    ASSERT_EQ(mLog.size(), 1u);
    EXPECT_EQ(mLog[0], "Error loading " + mRoot.string() + "/scenarios/Demous.mis in Campaign::ReadScenarioList.\n");
}

TEST_F(CampaignTest, StatusFilesOutsideTheRulesChangeNothing)
{
    WriteChinaList();
    std::string statuses;
    // Each entry is three characters long, a blank and 22, the highest accepted status. The cases
    // drop one commander with substr(3), which leaves 21 of them.
    for (int i = 0; i < Campaign::kCommanderCount; ++i)
        statuses += " 22";
    struct Case {
        const char* what;
        std::string text;
        const char* says;
    };
    // The number reported is how many were read before the first bad one: "2 x 0" stops after 1.
    // "24 numbers" is 3 plus 21. Where a commander is replaced, one is dropped too, so the total
    // stays 25 and only the value itself is wrong.
    const Case cases[] = {
        {"empty", "", "holds 0 of its 25 numbers"},
        {"24 numbers", "2 1 0" + statuses.substr(3), "holds 24 of its 25 numbers"},
        {"not a number", "2 x 0" + statuses, "holds 1 of its 25 numbers"},
        {"number past the int range", "2 1 99999999999" + statuses, "holds 2 of its 25 numbers"},
        {"faction 0", "0 1 0" + statuses, "faction 0 in "},
        {"faction 3", "3 1 0" + statuses, "faction 3 in "},
        {"current scenario past the list", "2 5 0" + statuses, "current scenario 5 in "},
        {"current scenario negative", "2 -1 0" + statuses, "current scenario -1 in "},
        {"faction without a list", "1 0 0" + statuses, "current scenario 0 in "},
        {"status 23", "2 1 0 23" + statuses.substr(3), "commander status 23 in "},
        {"status -1", "2 1 0" + statuses.substr(3) + " -1", "commander status -1 in "},
    };
    // Distinct values in every part of the status, so that a partly applied file would be noticed.
    // One campaign serves all cases, hence a change in one would also show in those after it.
    Campaign campaign("Kim");
    campaign.mFaction = 2;
    campaign.mCurrentScenario = 4;
    campaign.mCounter = 9;
    campaign.mCommanderStatus.fill(3);
    const Campaign::StatusValues before = StatusOf(campaign);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mLog.clear();
        Write(StatusFile("Kim"), c.text);
        EXPECT_FALSE(campaign.ReadCampaignStatus());
        EXPECT_EQ(StatusOf(campaign), before);
        // Checking the current scenario takes the faction's list, as with 5 against five
        // scenarios. Even so a refused status must not leave that list in the campaign.
        EXPECT_EQ(campaign.GetScenarioCount(), 0);
        ASSERT_FALSE(mLog.empty());
        EXPECT_NE(mLog.back().find(c.says), std::string::npos) << mLog.back();
        EXPECT_NE(mLog.back().find("Kim/campaign.svc"), std::string::npos) << mLog.back();
    }
    // The last scenario, a lost commander and any counter are fine.
    Write(StatusFile("Kim"), "2\n4\n-3\n0" + statuses.substr(3) + "\ntrailing words are not read\n");
    // Accepts the edges of the rules: scenario 4 of five, commander values 0 and 22, a negative
    // counter. Reading stops after 25 numbers, so the words behind them do no harm.
    EXPECT_TRUE(campaign.ReadCampaignStatus());
    EXPECT_EQ(campaign.mCurrentScenario, 4);
    EXPECT_EQ(campaign.mCounter, -3);
    EXPECT_EQ(campaign.mCommanderStatus[0], 0);
    EXPECT_EQ(campaign.mCommanderStatus[21], 22);
}

TEST_F(CampaignTest, NameBecomesOnePrivateFolderOrNone)
{
    struct Case {
        std::string name;
        bool accepted;
    };
    // The length limit is shown from both sides, 64 accepted and 65 refused. A leading blank or an
    // inner dot is allowed, a trailing one is not, and bytes of UTF-8 letters pass while control
    // characters do not.
    const Case cases[] = {
        {"Alice", true},
        {"Bob Smith", true},
        {" lead", true},
        {"v1.2", true},
        {"\xC3\x9Cml\xC3\xA4ut", true},
        {std::string(64, 'x'), true},
        {std::string(65, 'x'), false},
        {"", false},
        {".", false},
        {"..", false},
        {"...", false},
        {"dot.", false},
        {"blank ", false},
        {"a\\b", false},
        {"a/b", false},
        {"C:", false},
        {"a*", false},
        {"a?", false},
        {"say \"hi\"", false},
        {"<a", false},
        {"a>", false},
        {"a|b", false},
        {"tab\there", false},
        {"line\nend", false},
        {"del\x7f", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mLog.clear();
        EXPECT_EQ(Campaign::IsValidName(c.name.c_str()), c.accepted);
        Campaign campaign(c.name.c_str());
        campaign.mFaction = 1;
        if (c.accepted) {
            EXPECT_EQ(std::string(campaign.GetFolder()), mRoot.string() + "\\save\\" + c.name);
            struct stat st {};
            ASSERT_EQ(stat((mRoot / "save" / c.name).c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            // The folder is open to its owner alone: no rights for group or others.
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            EXPECT_TRUE(campaign.SaveCampaignStatus());
            EXPECT_TRUE(mLog.empty()) << mLog.front();
            // Removed so that the check at the end of the refused cases can ask for a saved-games
            // folder that is empty or missing.
            fs::remove_all(mRoot / "save" / c.name);
            continue;
        }
        EXPECT_EQ(campaign.GetFolder().Length(), 0);
        ASSERT_EQ(mLog.size(), 1u);
        EXPECT_NE(mLog[0].find("cannot name a campaign folder"), std::string::npos) << mLog[0];
        // The refused name is quoted in the message, so a tab or line break in it must not appear
        // raw. The one newline allowed is the end of the log line.
        EXPECT_EQ(mLog[0].find('\t'), std::string::npos);
        EXPECT_EQ(std::count(mLog[0].begin(), mLog[0].end(), '\n'), 1);
        EXPECT_FALSE(campaign.SaveCampaignStatus());
        EXPECT_FALSE(campaign.ReadCampaignStatus());
        ASSERT_EQ(mLog.size(), 3u);
        // The folder path is empty after a refusal, so the message shows only the file part.
        // Joined naively that would be a file in the root of the file system; the check after the
        // loop makes sure none was written there.
        EXPECT_EQ(mLog[1], "ERROR saving file /campaign.svc in Campaign::SaveCampaignStatus!\n");
        EXPECT_EQ(mLog[2], "ERROR loading file /campaign.svc in Campaign::ReadCampaignStatus!\n");
        // Nothing was made anywhere below the saved-games folder.
        EXPECT_TRUE(!fs::exists(mRoot / "save") || fs::is_empty(mRoot / "save"));
    }
    EXPECT_FALSE(fs::exists("/campaign.svc"));
}

TEST_F(CampaignTest, MissingStatusFileAndUnwritableFolderAreLogged)
{
    Campaign campaign("Sam");
    campaign.mCounter = 5;
    // The constructor has made the folder, but nothing was saved yet, so only the status file is
    // missing. The counter of 5 has to come through the failed read unchanged.
    EXPECT_FALSE(campaign.ReadCampaignStatus());
    EXPECT_EQ(campaign.mCounter, 5);
    const std::string path = mRoot.string() + "/save/Sam/campaign.svc";
    ASSERT_FALSE(mLog.empty());
    EXPECT_EQ(mLog.back(), "ERROR loading file " + path + " in Campaign::ReadCampaignStatus!\n");
    // A folder where the status file should be: it cannot be written.
    fs::create_directories(StatusFile("Sam"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(campaign.SaveCampaignStatus());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(mLog.back(), "ERROR saving file " + path + " in Campaign::SaveCampaignStatus!\n");
}

TEST_F(CampaignTest, NoFactionNoScenariosAndReplayCountsOneBack)
{
    Campaign fresh("New");
    EXPECT_EQ(fresh.mFaction, 0);
    // Faction 0 is what a new campaign starts with and has no scenario list, so the read fails and
    // the campaign stays without scenarios.
    EXPECT_FALSE(fresh.ReadScenarioList(fresh.mFaction));
    EXPECT_EQ(fresh.GetScenarioCount(), 0);
    EXPECT_EQ(fresh.mCounter, 1);
    for (const int32_t status : fresh.mCommanderStatus)
        EXPECT_EQ(status, Campaign::kNotLost);

    Campaign campaign("Replay");
    campaign.mFaction = 1;
    campaign.mCurrentScenario = 3;
    campaign.mReplay = 1;
    // A replay shows the scenario before the current one, 3 - 1 = 2, while the stored progress
    // remains 3.
    EXPECT_EQ(campaign.GetCurrentScenario(), 2);
    // Called without a SaveFailure, which is optional. The step counts from the stored 3 and not
    // from the replayed 2, so it ends at 4, and the replay mark is cleared.
    campaign.AdvanceScenario();
    EXPECT_EQ(campaign.mReplay, 0);
    EXPECT_EQ(campaign.GetCurrentScenario(), 4);
    // Advancing saves.
    EXPECT_EQ(Read(StatusFile("Replay")).substr(0, 4), "1\n4\n");
}

} // namespace
