// The debug log: message per Flush, truncation, file, callback and the no-follow open.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/DebugLog.h"
#include "platform/DebugOutput.h"
#include "platform/EscapedText.h"
#include "tests/support/OutsideNames.h"

namespace {

class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/quendril_log_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mRoot = pattern;
        platform::SetDebugOutputHook([this](const char* text) { mDebugger.push_back(text); });
        // As the program starts: another suite of the test program may have turned it off.
        gDebugLog.SetDebuggerOutput(true);
    }
    void TearDown() override
    {
        platform::SetDebugOutputHook({});
        gDebugLog.CloseFile();
        gDebugLog.SetFileLimit(DebugLog::kDefaultFileLimit);
        gDebugLog.SetCallback({});
        gDebugLog.SetDebuggerOutput(true);
        std::string command = "rm -rf '" + mRoot + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string mRoot;
    std::vector<std::string> mDebugger;
};

TEST_F(DebugLogTest, EachFlushIsOneLineInTheFileTheDebuggerAndTheCallback)
{
    const std::string path = mRoot + "/Debug.txt";
    ASSERT_TRUE(gDebugLog.OpenFile(path.c_str()));
    std::vector<std::string> called;
    gDebugLog.SetCallback([&](const char* text) { called.push_back(text); });
    gDebugLog << "[PATHFINDING] " << 42 << ' ' << 1.5f;
    gDebugLog.Flush();
    gDebugLog << "second" << '\n';
    gDebugLog.Flush();
    gDebugLog.Flush(); // nothing written: no entry
    const std::vector<std::string> expected{"[PATHFINDING] 42 1.5\n", "second\n"};
    EXPECT_EQ(mDebugger, expected);
    EXPECT_EQ(called, expected);
    EXPECT_EQ(ReadFile(path), "[PATHFINDING] 42 1.5\nsecond\n");
}

// A new log is made with mode 0644 (here under an empty umask, so the mode is the one asked for);
// an older one is emptied and keeps its mode.
TEST_F(DebugLogTest, TheFileIsMadeWithMode0644)
{
    const std::string path = mRoot + "/Debug.txt";
    struct EmptyUmask {
        mode_t before = umask(0);
        ~EmptyUmask() { umask(before); }
    } emptyUmask;
    for (const mode_t older : {mode_t(0), mode_t(0600), mode_t(0664)}) {
        SCOPED_TRACE(older);
        std::remove(path.c_str());
        if (older != 0) {
            std::ofstream(path) << "an older run\n";
            ASSERT_EQ(chmod(path.c_str(), older), 0);
        }
        ASSERT_TRUE(gDebugLog.OpenFile(path.c_str()));
        gDebugLog.CloseFile();
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, older != 0 ? older : 0644u);
        EXPECT_EQ(ReadFile(path), "");
    }
}

// An assertion raised inside a callback reaches the top level; the log goes on with clean messages.
TEST_F(DebugLogTest, AThrowingCallbackLeavesTheNextMessageClean)
{
    gDebugLog.SetCallback([](const char* text) {
        if (std::string(text) == "raise\n")
            throw AssertException{7, "Callback.cpp"};
    });
    gDebugLog << "raise";
    EXPECT_THROW(gDebugLog.Flush(), AssertException);
    gDebugLog << "after";
    gDebugLog.Flush();
    EXPECT_EQ(mDebugger.back(), "after\n");
}

TEST_F(DebugLogTest, ARunOfMessagesGivesOneEntryPerLine)
{
    const std::string path = mRoot + "/Debug.txt";
    ASSERT_TRUE(gDebugLog.OpenFile(path.c_str()));
    const struct {
        const char* message;
        const char* entry; // null: nothing is written
    } cases[] = {
        {"LoadImageFile: cannot open [a.bmp]", "LoadImageFile: cannot open [a.bmp]\n"},
        {"Reactivating!\n", "Reactivating!\n"},
        {"", nullptr},
        {"report:\n  total : 3", "report:\n  total : 3\n"},
        {"\n", "\n"}, // a blank line asked for stays one line
        {"last", "last\n"},
    };
    std::string expected;
    for (const auto& c : cases) {
        mDebugger.clear();
        gDebugLog << c.message;
        gDebugLog.Flush();
        if (c.entry == nullptr) {
            EXPECT_TRUE(mDebugger.empty()) << c.message;
            continue;
        }
        ASSERT_EQ(mDebugger.size(), 1u) << c.message;
        EXPECT_EQ(mDebugger[0], c.entry);
        expected += c.entry;
    }
    EXPECT_EQ(ReadFile(path), expected);
}

TEST_F(DebugLogTest, LongMessagesAreCutAt4095Characters)
{
    gDebugLog << std::string(5000, 'x');
    gDebugLog.Flush();
    gDebugLog << "next";
    gDebugLog.Flush();
    ASSERT_EQ(mDebugger.size(), 2u);
    EXPECT_EQ(mDebugger[0], std::string(4094, 'x').append("\n")); // the line end takes the last place
    EXPECT_EQ(mDebugger[1], "next\n");
}

TEST_F(DebugLogTest, DebuggerOutputCanBeSwitchedOff)
{
    gDebugLog.SetDebuggerOutput(false);
    gDebugLog << "quiet";
    gDebugLog.Flush();
    EXPECT_TRUE(mDebugger.empty());
}

TEST_F(DebugLogTest, FailedOpenComplainsAndKeepsLoggingToTheDebugger)
{
    const std::string target = mRoot + "/elsewhere.txt";
    {
        std::ofstream(target) << "precious";
    }
    const std::string link = mRoot + "/Debug.txt";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(gDebugLog.OpenFile(link.c_str()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Unable to open the log file " + link + ": "),
              std::string::npos);
    EXPECT_FALSE(gDebugLog.IsFileOpen());
    ASSERT_EQ(mDebugger.size(), 1u);
    EXPECT_EQ(mDebugger[0], "Unable to open the file [" + link + "]\n");
    gDebugLog << "later";
    gDebugLog.Flush();
    EXPECT_EQ(mDebugger.back(), "later\n");
    EXPECT_EQ(ReadFile(target), "precious");
}

TEST_F(DebugLogTest, APipeOrASecondNameIsRefusedAndLoggingGoesOnWithoutAFile)
{
    const std::string other = mRoot + "/elsewhere.txt";
    const std::string name = mRoot + "/Debug.txt";
    struct Case {
        const char* what;
        int (*make)(const char* name, const char* other); // 0 once made
    };
    const Case cases[] = {
        {"named pipe", [](const char* n, const char*) { return mkfifo(n, 0644); }},
        {"hard link", [](const char* n, const char* o) { return link(o, n); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::ofstream(other) << "precious";
        }
        ASSERT_EQ(c.make(name.c_str(), other.c_str()), 0);
        mDebugger.clear();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(gDebugLog.OpenFile(name.c_str()));
        EXPECT_NE(testing::internal::GetCapturedStderr().find(name), std::string::npos);
        EXPECT_FALSE(gDebugLog.IsFileOpen());
        gDebugLog << "later";
        gDebugLog.Flush();
        EXPECT_EQ(mDebugger.back(), "later\n");
        EXPECT_EQ(ReadFile(other), "precious");
        ASSERT_EQ(unlink(name.c_str()), 0);
    }
}

TEST_F(DebugLogTest, TheFileStopsAtItsLimitWithOneLineSayingSo)
{
    const std::string path = mRoot + "/Debug.txt";
    const std::string last = "[LOG] " + path + " reached its limit of 300 bytes: nothing more is written to it\n";
    gDebugLog.SetFileLimit(300);
    ASSERT_TRUE(gDebugLog.OpenFile(path.c_str()));
    const std::string entry = "nineteen characters";
    for (int i = 0; i < 20; ++i) {
        gDebugLog << entry;
        gDebugLog.Flush();
    }
    EXPECT_FALSE(gDebugLog.IsFileOpen());
    // As many entries as leave room for the closing line, then that line, within the limit.
    std::string expected;
    while (expected.size() + entry.size() + 1 + last.size() <= 300)
        expected += entry + '\n';
    expected += last;
    EXPECT_EQ(ReadFile(path), expected);
    // The other outputs go on.
    EXPECT_EQ(mDebugger.size(), 20u);
}

TEST_F(DebugLogTest, AFileThatCannotBeOpenedIsSaidOnStandardError)
{
    const std::string path = mRoot + "/no such folder/Debug.txt";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(gDebugLog.OpenFile(path.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to open the log file " + path + ": No such file or directory\n");
}

// A file that may not grow past a size fails its writes as a full disk does: the write that does not
// fit puts in what it can, then fails. The file keeps its last whole entry. Each case runs in a child
// process: the size limit holds for the whole process.
TEST_F(DebugLogTest, AFileThatStopsTakingTextKeepsWholeEntriesAndIsSaidOnce)
{
    // In a folder from outside: standard error names it escaped.
    const std::string folder = mRoot + "/" + testsupport::kHostileName;
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string path = folder + "/Debug.txt";
    const std::string entry = "thirty characters of the entry";
    const struct {
        rlim_t limit;
        size_t entries; // whole entries the file keeps
    } cases[] = {{100, 3}, {93, 3}, {10, 0}, {31, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        int errors[2];
        ASSERT_EQ(pipe(errors), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(errors[0]);
            dup2(errors[1], 2);
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{c.limit, c.limit};
            setrlimit(RLIMIT_FSIZE, &limit);
            bool opened = gDebugLog.OpenFile(path.c_str());
            for (int i = 0; i < 10; ++i) {
                gDebugLog << entry;
                gDebugLog.Flush();
            }
            _exit(opened && !gDebugLog.IsFileOpen() ? 0 : 1);
        }
        close(errors[1]);
        std::string said;
        char chunk[256];
        for (ssize_t got; (got = read(errors[0], chunk, sizeof(chunk))) > 0;)
            said.append(chunk, size_t(got));
        close(errors[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(said,
                  mRoot + "/" + testsupport::kHostileNameEscaped + "/Debug.txt: writing stopped: File too large\n");
        std::string whole;
        for (size_t i = 0; i < c.entries; ++i)
            whole += entry + '\n';
        EXPECT_EQ(ReadFile(path), whole);
    }
}

// Each source pays for its own messages; past its budget one line says it is muted.
TEST_F(DebugLogTest, ASourcePastItsBudgetIsMutedWithOneLine)
{
    const std::string muted = "[LOG] Peer has logged too much: its further messages are muted\n";
    auto peer = std::make_shared<DebugLog::Budget>("Peer", 50);
    auto other = std::make_shared<DebugLog::Budget>("Other", 50);
    const std::string entry = "nineteen characters";
    {
        const DebugLog::BudgetScope scope(peer);
        for (int i = 0; i < 4; ++i) {
            gDebugLog << entry;
            gDebugLog.Flush();
            if (i == 1) {
                // A nested source is charged alone.
                const DebugLog::BudgetScope inner(other);
                gDebugLog << entry;
                gDebugLog.Flush();
            }
        }
    }
    {
        // The budget stays spent from one scope to the next.
        const DebugLog::BudgetScope again(peer);
        gDebugLog << entry;
        gDebugLog.Flush();
    }
    {
        // No budget: nothing is charged.
        const DebugLog::BudgetScope none(nullptr);
        gDebugLog << entry;
        gDebugLog.Flush();
    }
    gDebugLog << "outside";
    gDebugLog.Flush();
    const std::string line = entry + '\n';
    const std::vector<std::string> expected{line, line, line, muted, line, "outside\n"};
    EXPECT_EQ(mDebugger, expected);
    EXPECT_TRUE(peer->mMuted);
    EXPECT_FALSE(other->mMuted);
    EXPECT_EQ(other->mLeft, 30u);
}

// Hostile text from a peer reads as one line with its tricks spelt out; names in any script stay
// readable.
TEST_F(DebugLogTest, EscapedTextNeitherBreaksTheLineNorDrivesTheTerminal)
{
    struct Case {
        const char* what;
        std::string_view text;
        const char* shown;
    };
    const Case cases[] = {
        {"plain", "Ann the 2nd!", "Ann the 2nd!"},
        {"UTF-8 names", "Zo\xC3\xAB \xC3\x85sa \xE5\x8C\x97\xE4\xBA\xAC \xF0\x9F\x98\x80",
         "Zo\xC3\xAB \xC3\x85sa \xE5\x8C\x97\xE4\xBA\xAC \xF0\x9F\x98\x80"},
        {"a forged line", "x\n[NETWORKING] NetworkID: 2 entered the game as \"Eve\"",
         "x\\n[NETWORKING] NetworkID: 2 entered the game as \"Eve\""},
        {"carriage return", "ok\r[ERROR] fake", "ok\\r[ERROR] fake"},
        {"tab", "a\tb", "a\\tb"},
        // A backslash is doubled, so a name cannot pass for an escape.
        {"backslashes", "C:\\maps\\m.kaz", "C:\\\\maps\\\\m.kaz"},
        {"a name like an escaped line end", "a\\nb", "a\\\\nb"},
        {"escape codes", "\x1B[2J\x1B]0;title\x07red", "\\x1B[2J\\x1B]0;title\\x07red"},
        {"NUL and DEL", std::string_view("a\0b\x7F", 4), "a\\x00b\\x7F"},
        {"C1 controls",
         "\xC2\x85next\xC2\x9B"
         "31m",
         "\\u0085next\\u009B31m"},
        {"line and paragraph separators",
         "a\xE2\x80\xA8"
         "b\xE2\x80\xA9",
         "a\\u2028b\\u2029"},
        {"direction marks",
         "\xE2\x80\xAE"
         "evil\xE2\x81\xA6x\xE2\x80\x8F",
         "\\u202Eevil\\u2066x\\u200F"},
        {"every mark that turns the direction",
         "\xD8\x9C"
         "a\xE2\x80\x8E"
         "b\xE2\x80\xAA"
         "c\xE2\x80\xAB"
         "d\xE2\x80\xAC"
         "e\xE2\x80\xAD"
         "f\xE2\x81\xA7"
         "g\xE2\x81\xA8"
         "h\xE2\x81\xA9",
         "\\u061Ca\\u200Eb\\u202Ac\\u202Bd\\u202Ce\\u202Df\\u2067g\\u2068h\\u2069"},
        {"characters that show as nothing",
         "ad\xE2\x80\x8Bmin\xE2\x80\x8C\xE2\x80\x8D\xC2\xAD\xE2\x81\xA0\xEF\xBB\xBF\xE3\x85\xA4\xEF\xBF\xB9"
         "x\xEF\xB8\x8F",
         "ad\\u200Bmin\\u200C\\u200D\\u00AD\\u2060\\uFEFF\\u3164\\uFFF9x\\uFE0F"},
        {"tags past the first plane", "ok\xF3\xA0\x81\x81\xF3\xA0\x81\xBF", "ok\\U000E0041\\U000E007F"},
        {"their neighbours stay", "\xD8\x9B\xD8\x9D\xE2\x80\x90\xE2\x80\xAF\xF0\x9D\x85\xB2",
         "\xD8\x9B\xD8\x9D\xE2\x80\x90\xE2\x80\xAF\xF0\x9D\x85\xB2"},
        {"an 8-bit CSI",
         "\x9B"
         "2J",
         "\\x9B2J"},
        {"an overlong line end", "\xC0\x8A", "\\xC0\\x8A"},
        {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"cut short", "ab\xE5\x8C", "ab\\xE5\\x8C"},
    };
    for (const Case& c : cases) {
        std::ostringstream text;
        text << LogEscaped(c.text);
        EXPECT_EQ(text.str(), c.shown) << c.what;
    }
    std::ostringstream none;
    none << LogEscaped(static_cast<const char*>(nullptr));
    EXPECT_EQ(none.str(), "");

    // In the log: one entry, one line.
    gDebugLog << "[NETWORKING] name \"" << LogEscaped(cases[2].text) << "\"\n";
    gDebugLog.Flush();
    ASSERT_EQ(mDebugger.size(), 1u);
    EXPECT_EQ(mDebugger[0], std::string("[NETWORKING] name \"") + cases[2].shown + "\"\n");
}

// A path reads as the system names it: the game's backslashes between folders read as slashes, a
// host folder joined with game names reads as one path, and what the name holds is escaped as any
// text from outside; an escape stays apart from a folder whose name looks like one.
TEST_F(DebugLogTest, APathReadsWithSlashesBetweenItsFoldersAndItsNamesEscaped)
{
    const struct {
        const char* what;
        std::string path;
        std::string shown;
    } cases[] = {
        {"a game path", "C:\\maps\\m.kaz", "C:/maps/m.kaz"},
        {"a host folder joined with game names", "/home/ann/quendril\\save\\Lee\\campaign.svc",
         "/home/ann/quendril/save/Lee/campaign.svc"},
        {"a host path", "/tmp/a/b.txt", "/tmp/a/b.txt"},
        {"a folder from outside", std::string("/tmp\\save\\") + testsupport::kHostileName + "\\campaign.svc",
         std::string("/tmp/save/") + testsupport::kHostileNameEscaped + "/campaign.svc"},
        {"a folder named like an escape", "save\\u202E\\x1B", "save/u202E/x1B"},
        {"a line end in a name", "save\\a\nb", "save/a\\nb"},
        {"bytes that are not UTF-8", "save\\\xFF\xC0", "save/\\xFF\\xC0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream logged;
        logged << LogEscapedPath(c.path);
        EXPECT_EQ(logged.str(), c.shown);
        EXPECT_EQ(platform::EscapedPath(c.path), c.shown);
        EXPECT_EQ(testsupport::RawControlIn(logged.str()), "");
    }
    // Text that is no path keeps its backslashes, doubled.
    EXPECT_EQ(platform::Escaped("save\\Lee"), "save\\\\Lee");
    std::ostringstream none;
    none << LogEscapedPath(static_cast<const char*>(nullptr));
    EXPECT_EQ(none.str(), "");
}

// The log's own lines name its file as a path from outside: the one that cannot be opened, and the
// one that reached its limit.
TEST_F(DebugLogTest, TheLogNamesItsOwnFileEscaped)
{
    const std::string folder = mRoot + "/" + testsupport::kHostileName;
    const std::string shown = mRoot + "/" + testsupport::kHostileNameEscaped + "/Debug.txt";
    const std::string path = folder + "/Debug.txt";

    testing::internal::CaptureStderr();
    EXPECT_FALSE(gDebugLog.OpenFile(path.c_str()));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "Unable to open the log file " + shown + ": No such file or directory\n");
    ASSERT_EQ(mDebugger.size(), 1u);
    EXPECT_EQ(mDebugger[0], "Unable to open the file [" + shown + "]\n");

    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    gDebugLog.SetFileLimit(300);
    ASSERT_TRUE(gDebugLog.OpenFile(path.c_str()));
    for (int i = 0; i < 20 && gDebugLog.IsFileOpen(); ++i) {
        gDebugLog << "nineteen characters";
        gDebugLog.Flush();
    }
    EXPECT_FALSE(gDebugLog.IsFileOpen());
    const std::string written = ReadFile(path);
    EXPECT_NE(written.find("[LOG] " + shown + " reached its limit of 300 bytes"), std::string::npos) << written;
    for (const std::string& text : {said, mDebugger[0], written})
        EXPECT_EQ(testsupport::RawControlIn(text), "") << text;
}

TEST(AssertExceptionTest, CarriesFileAndLine)
{
    try {
        QUENDRIL_ASSERT(1 + 1 == 3);
        FAIL() << "no exception";
    } catch (const AssertException& e) {
        EXPECT_GT(e.mLine, 0);
        EXPECT_NE(std::string(e.mFile).find("DebugLogTest.cpp"), std::string::npos);
    }
}

} // namespace
