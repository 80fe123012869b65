// Game paths over the host file system: separators, drives, letter case, searches, safe writes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileMapping.h"
#include "platform/Files.h"
#include "platform/Mci.h"
#include "platform/Mmio.h"

namespace {

// Runs the platform layer's Win32-style file calls on a real scratch folder and checks their
// effect with POSIX calls and standard streams. SetUp builds a small mixed-case tree under mRoot;
// the tests then ask for its entries with backslashes, another letter case or a drive prefix, and
// TearDown removes the tree with whatever a test added to it. The current directory, the umask,
// the environment and the list of open failures belong to the whole process instead, so a test
// that changes one of these on purpose puts it back or clears it before it ends.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/quendril_files_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mRoot = pattern;
        // The spelling made here is what later tests expect back when they ask for data, MAPS,
        // alpha.wld or BETA.wld.
        mkdir((mRoot + "/Data").c_str(), 0755);
        mkdir((mRoot + "/Data/Maps").c_str(), 0755);
        Write(mRoot + "/Data/Maps/Alpha.WLD", "alpha");
        Write(mRoot + "/Data/Maps/beta.wld", "beta");
        Write(mRoot + "/Data/Maps/notes.txt", "n");
    }
    void TearDown() override
    {
        // The quotes make the shell take the path as one word.
        std::string command = "rm -rf '" + mRoot + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // Creates or truncates the file. The stream closes when the function returns, so the text is
    // on disk before the code under test looks at it.
    static void Write(const std::string& path, const char* text)
    {
        std::ofstream out(path);
        out << text;
    }
    // Absolute path of the scratch folder without a trailing separator; tests append "/name" for
    // the host's view and "\\name" for the game's.
    std::string mRoot;
};

TEST_F(FilesTest, HostPathMapsSeparatorsDrivesAndCase)
{
    // The drive prefix drops away and each part is matched to the name on disk: data becomes Data,
    // MAPS becomes Maps and alpha.wld becomes Alpha.WLD.
    const std::string game = "C:" + mRoot + "\\data\\MAPS\\alpha.wld";
    EXPECT_EQ(platform::HostPath(game.c_str()), mRoot + "/Data/Maps/Alpha.WLD");
    // A name that exists nowhere keeps its spelling, so it can be created.
    const std::string missing = mRoot + "\\data\\New.txt";
    // Just the last part is unknown here, so data still resolves to Data while New.txt passes
    // through as written.
    EXPECT_EQ(platform::HostPath(missing.c_str()), mRoot + "/Data/New.txt");
    EXPECT_EQ(platform::HostPath(nullptr), "");
}

TEST_F(FilesTest, FindFirstAndNextListMatchesWithoutRegardToCase)
{
    WIN32_FIND_DATAA found;
    const std::string pattern = mRoot + "\\DATA\\maps\\*.wld";
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // FindFirstFileA has already filled in the first match, so it is taken before the loop;
    // starting with FindNextFileA would lose it. The set leaves the order of the listing out of
    // this comparison.
    std::set<std::string> names{found.cFileName};
    while (FindNextFileA(search, &found))
        names.insert(found.cFileName);
    EXPECT_TRUE(FindClose(search));
    EXPECT_EQ(names, (std::set<std::string>{"Alpha.WLD", "beta.wld"}));

    const std::string none = mRoot + "\\Data\\Maps\\*.bmp";
    // No match and no such folder fail alike, with INVALID_HANDLE_VALUE. That value is not null,
    // so a null check would take it for a search.
    EXPECT_EQ(FindFirstFileA(none.c_str(), &found), INVALID_HANDLE_VALUE);
    const std::string noFolder = mRoot + "\\Nowhere\\*.*";
    EXPECT_EQ(FindFirstFileA(noFolder.c_str(), &found), INVALID_HANDLE_VALUE);
}

TEST_F(FilesTest, AttributesDeleteCreateAndTimes)
{
    const std::string file = mRoot + "\\Data\\Maps\\BETA.wld";
    // These compare for equality, not for a bit: a plain file reports NORMAL alone and a folder
    // DIRECTORY alone.
    EXPECT_EQ(GetFileAttributesA(file.c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesA((mRoot + "\\data").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    // The failure value has all bits set, so a caller that tests for the directory bit first would
    // take a missing name for a folder.
    EXPECT_EQ(GetFileAttributesA((mRoot + "\\none").c_str()), INVALID_FILE_ATTRIBUTES);

    // UTIME_OMIT leaves the access time alone, and the second entry moves the modification time
    // far into the past. Alpha.WLD was written moments ago by SetUp, so the two differ clearly
    // without any sleep.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (mRoot + "/Data/Maps/beta.wld").c_str(), times, 0), 0);
    FILETIME older, newer;
    ASSERT_TRUE(platform::GetLastWriteTime(file.c_str(), &older));
    ASSERT_TRUE(platform::GetLastWriteTime((mRoot + "\\data\\maps\\alpha.wld").c_str(), &newer));
    EXPECT_EQ(CompareFileTime(&older, &newer), -1);
    EXPECT_EQ(CompareFileTime(&newer, &older), 1);
    EXPECT_EQ(CompareFileTime(&newer, &newer), 0);
    EXPECT_FALSE(platform::GetLastWriteTime((mRoot + "/none").c_str(), &newer));

    EXPECT_TRUE(CreateDirectoryA((mRoot + "\\Saves").c_str(), nullptr));
    // A folder that is already there counts as failure, as does the second delete below, so
    // callers can tell "done now" from "nothing to do".
    EXPECT_FALSE(CreateDirectoryA((mRoot + "\\Saves").c_str(), nullptr));
    EXPECT_TRUE(DeleteFileA(file.c_str()));
    EXPECT_FALSE(DeleteFileA(file.c_str()));
}

TEST_F(FilesTest, CreateDirectoryModeFollowsTheSecurityArgument)
{
    // A fixed mask, so the modes asked for show through whatever the caller's mask is.
    const mode_t oldMask = umask(022);
    // Its address is neither null nor kOwnerOnlyFolder. The third case uses it to show that an
    // unknown security argument makes the call fail and leaves no folder behind.
    int tag = 0;
    struct Case {
        const char* name;
        void* security;
        bool made;
        // Permission bits expected after the mask; not looked at when made is false.
        mode_t mode;
    };
    // Mask 022 takes away write permission for group and others, so a request for 0777 or 0755
    // ends as 0755, while 0700 passes unchanged.
    const Case cases[] = {
        {"Ordinary", nullptr, true, 0755},
        {"Private", platform::kOwnerOnlyFolder, true, 0700},
        {"Unknown", &tag, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string game = mRoot + "\\" + c.name;
        EXPECT_EQ(CreateDirectoryA(game.c_str(), c.security) != FALSE, c.made);
        struct stat st {};
        // The host is asked directly, so a call that reports failure but still makes the folder is
        // caught too.
        const bool exists = stat((mRoot + "/" + c.name).c_str(), &st) == 0;
        EXPECT_EQ(exists, c.made);
        if (exists) {
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, c.mode);
        }
    }
    // The mask holds for the whole process. The checks in the loop are EXPECTs, which do not leave
    // the test, so this line is reached even when a case fails.
    umask(oldMask);
}

TEST_F(FilesTest, CurrentDirectoryRoundTrip)
{
    char before[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, before), 0u);
    // One character has room for the terminator alone. Nothing relies on what this call leaves in
    // the buffer: before is filled again on the next line, since the end of the test needs it.
    EXPECT_GT(GetCurrentDirectoryA(1, before), 1u); // too small: the size needed
    ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, before), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA((mRoot + "\\DATA").c_str()));
    char now[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, now);
    // The folder is entered under its real name, so DATA is reported back as Data.
    EXPECT_EQ(std::string(now), mRoot + "/Data");
    std::ifstream in;
    // A relative name is looked up from the new current directory, with the same freedom of letter
    // case as an absolute one.
    EXPECT_TRUE(platform::OpenInput(in, "maps\\ALPHA.wld"));
    // Goes back before TearDown deletes the folder; otherwise later tests would start in a
    // directory that no longer exists.
    ASSERT_TRUE(SetCurrentDirectoryA(before));
}

TEST_F(FilesTest, WriteNoFollowTakesOnlyARegularFileWithOneName)
{
    const std::string target = mRoot + "/target.txt";
    const std::string entry = mRoot + "/Debug.txt";
    struct Case {
        const char* what;
        // The lambdas below capture nothing, so they convert to this plain function pointer.
        // symlink and link take the existing name first, which is why those rows swap the
        // arguments.
        int (*make)(const char* entry, const char* target); // 0 once made
        // With no reader, a non-blocking open for writing fails by itself; with one it succeeds.
        // The second pipe case therefore passes only if the kind of file is checked as well.
        bool reader;                                        // a reader holds the pipe open
        const char* says;
    };
    const auto makeFifo = [](const char* e, const char*) { return mkfifo(e, 0644); };
    const Case cases[] = {
        {"symbolic link", [](const char* e, const char* t) { return symlink(t, e); }, false, "a symbolic link"},
        {"hard link", [](const char* e, const char* t) { return link(t, e); }, false, "hard links"},
        {"pipe without a reader", makeFifo, false, "a named pipe"},
        {"pipe with a reader", makeFifo, true, "a named pipe"},
        {"folder", [](const char* e, const char*) { return mkdir(e, 0755); }, false, "a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, so damage done in one does not carry over into the next.
        Write(target, "keep");
        ASSERT_EQ(c.make(entry.c_str(), target.c_str()), 0);
        // O_NONBLOCK lets the reading end open at once although no writer is there. The other
        // cases hold -1 and skip the close.
        const int reader = c.reader ? open(entry.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        testing::internal::CaptureStderr();
        std::FILE* file = platform::OpenForWriteNoFollow(entry.c_str());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(file, nullptr);
        if (file != nullptr)
            std::fclose(file);
        if (reader >= 0)
            close(reader);
        // The message has to give both the path and the kind of thing found there.
        EXPECT_NE(said.find(entry), std::string::npos) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        std::ifstream in(target);
        std::string text;
        in >> text;
        // For the two links, an open that followed or truncated the entry would have emptied
        // target, even if it returned null afterwards.
        EXPECT_EQ(text, "keep");
        // std::remove takes an empty folder as well as a file, so the name is free again for the
        // next case.
        ASSERT_EQ(std::remove(entry.c_str()), 0);
    }

    // A new name is created, an existing file truncated, and both written through an ordinary
    // blocking descriptor.
    Write(mRoot + "/old.txt", "old contents");
    // The old text is longer than the new: without truncation, "written" over "old contents" would
    // read back as "writtentents".
    for (const char* name : {"/new.txt", "/old.txt"}) {
        SCOPED_TRACE(name);
        const std::string path = mRoot + name;
        std::FILE* file = platform::OpenForWriteNoFollow(path.c_str());
        ASSERT_NE(file, nullptr);
        // A non-blocking open must not leave its flag on the descriptor that the caller gets.
        EXPECT_EQ(fcntl(fileno(file), F_GETFL) & O_NONBLOCK, 0);
        std::fputs("written", file);
        // Closing flushes the stdio buffer; before that the stream below could find an empty file.
        std::fclose(file);
        std::ifstream in(path);
        std::string text;
        std::getline(in, text);
        EXPECT_EQ(text, "written");
    }
}

// Whether the open returned within a few seconds. An open stuck waiting for a writer to come to the
// pipe is given one that comes and goes, so that it returns and the test goes on.
bool OpensWithoutWaiting(const std::function<bool()>& opener, const std::string& pipe, bool& opened)
{
    // launch::async forces a thread of its own. Under the default policy the call may be deferred,
    // and wait_for would then never report it ready.
    std::future<bool> done = std::async(std::launch::async, opener);
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
        opened = done.get();
        return true;
    }
    // O_NONBLOCK keeps this helper from getting stuck as well: if nobody is waiting at the pipe
    // the open fails and there is nothing to close.
    const int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0)
        close(writer);
    // Waits for the opener to finish, so its thread is over on both ways out. Leaving without this
    // would not save time, as the destructor of a future from std::async waits too.
    opened = done.get();
    return false;
}

// A pipe, a device or a folder in the place of a file the game reads (a world file, a saved game,
// a sound) is refused at once by every opener, as a missing file is, with a line that says what is
// there; waiting on the pipe would stall the game for good. A link to a regular file is read.
TEST_F(FilesTest, ReadersTakeOnlyRegularFilesAndNeverWait)
{
    const std::string pipe = mRoot + "/Data/Maps/ridge.KAZ";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    struct Kind {
        std::string path;
        const char* says;
    };
    // The three kinds need different words in the message. /dev/null would open without trouble
    // and read as an empty file, so its refusal has to come from a check of the type.
    const Kind kinds[] = {{pipe, "a named pipe"}, {mRoot + "/Data/Maps", "a folder"}, {"/dev/null", "a device"}};
    struct Opener {
        const char* name;
        // Answers whether the open succeeded and closes what it opened, which hides that the
        // openers report failure in different ways: false, null or INVALID_HANDLE_VALUE.
        std::function<bool(const std::string&)> open;
    };
    const Opener openers[] = {
        {"OpenInput",
         [](const std::string& path) {
             std::ifstream stream;
             return platform::OpenInput(stream, path.c_str());
         }},
        {"OpenForRead",
         [](const std::string& path) {
             std::FILE* file = platform::OpenForRead(path.c_str());
             if (file != nullptr)
                 std::fclose(file);
             return file != nullptr;
         }},
        {"CreateFileA",
         [](const std::string& path) {
             HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
             if (file != INVALID_HANDLE_VALUE)
                 CloseHandle(file);
             return file != INVALID_HANDLE_VALUE;
         }},
        {"mmioOpenA",
         [](const std::string& path) {
             // mmioOpenA takes a writable char pointer, so it gets a copy of the path.
             std::string name = path;
             HMMIO file = mmioOpenA(name.data(), nullptr, MMIO_READ);
             if (file != nullptr)
                 mmioClose(file, 0);
             return file != nullptr;
         }},
    };
    // A link to a regular file is read as the file is, by every opener.
    const std::string link = mRoot + "/Data/Maps/linked.wld";
    ASSERT_EQ(symlink((mRoot + "/Data/Maps/beta.wld").c_str(), link.c_str()), 0);
    for (const Opener& opener : openers) {
        SCOPED_TRACE(std::string(opener.name) + " on the link");
        // The list of failures outlives a single open, so it is emptied first and the comparison
        // sees this open alone.
        platform::ClearOpenFailures();
        EXPECT_TRUE(opener.open(link));
        EXPECT_TRUE(platform::OpenFailures().empty());
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(opener.name) + " on " + kind.path);
            platform::ClearOpenFailures();
            testing::internal::CaptureStderr();
            bool opened = true;
            // The pipe is passed for each kind. For a folder or a device nobody waits at it, and
            // the helper's open just fails.
            const bool returned = OpensWithoutWaiting([&] { return opener.open(kind.path); }, pipe, opened);
            // The opener's thread has ended by now, so the captured text is complete.
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_TRUE(returned) << "the open waited for a writer";
            EXPECT_FALSE(opened);
            EXPECT_NE(said.find(kind.path), std::string::npos) << said;
            EXPECT_NE(said.find(kind.says), std::string::npos) << said;
            // Listed as a file that could not be opened, as a missing one is.
            EXPECT_EQ(platform::OpenFailures(), std::vector<std::string>{kind.path});
        }
    }
    platform::ClearOpenFailures();
    // A regular file still reads, through an ordinary blocking descriptor.
    const std::string file = mRoot + "/Data/Maps/beta.wld";
    // A plain descriptor that the caller has to close; a negative value means failure.
    const int fd = platform::OpenReadDescriptor(file.c_str());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    close(fd);
    std::ifstream stream;
    ASSERT_TRUE(platform::OpenInput(stream, file.c_str()));
    std::string text;
    stream >> text;
    EXPECT_EQ(text, "beta");
}

// "." and ".." first, then byte order; links carry the reparse bit over their target's bits.
TEST_F(FilesTest, ListingOrderAndLinkAttributes)
{
    // A folder of its own, so the listing holds just what is made here. Having both b and B takes
    // a host file system that tells letter case apart.
    const std::string folder = mRoot + "/List";
    mkdir(folder.c_str(), 0755);
    mkdir((folder + "/b").c_str(), 0755);
    mkdir((folder + "/B").c_str(), 0755);
    Write(folder + "/a.txt", "a");
    Write(folder + "/Z", "z");
    // Three links: one to a folder, one to a file and one to a name that does not exist.
    ASSERT_EQ(symlink((folder + "/b").c_str(), (folder + "/link").c_str()), 0);
    ASSERT_EQ(symlink((folder + "/a.txt").c_str(), (folder + "/filelink").c_str()), 0);
    ASSERT_EQ(symlink((folder + "/gone").c_str(), (folder + "/dangling").c_str()), 0);

    WIN32_FIND_DATAA found;
    // By Win32 custom "*.*" also matches names without a dot, such as Z and b.
    HANDLE search = FindFirstFileA((mRoot + "\\List\\*.*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // A vector this time, because the order is part of what is checked.
    std::vector<std::pair<std::string, DWORD>> listed{{found.cFileName, found.dwFileAttributes}};
    while (FindNextFileA(search, &found))
        listed.emplace_back(found.cFileName, found.dwFileAttributes);
    EXPECT_TRUE(FindClose(search));
    // Capitals come before small letters in byte order, so Z precedes a.txt. A dangling link has
    // no target to take bits from and is listed as a plain file with the reparse bit.
    const std::vector<std::pair<std::string, DWORD>> expected{
        {".", FILE_ATTRIBUTE_DIRECTORY},
        {"..", FILE_ATTRIBUTE_DIRECTORY},
        {"B", FILE_ATTRIBUTE_DIRECTORY},
        {"Z", FILE_ATTRIBUTE_NORMAL},
        {"a.txt", FILE_ATTRIBUTE_NORMAL},
        {"b", FILE_ATTRIBUTE_DIRECTORY},
        {"dangling", FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_REPARSE_POINT},
        {"filelink", FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_REPARSE_POINT},
        {"link", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT}};
    EXPECT_EQ(listed, expected);
    // The single-file query still follows the link.
    EXPECT_EQ(GetFileAttributesA((folder + "/link").c_str()), FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(FilesTest, RemoveDirectoryTakesOnlyAnEmptyRealFolder)
{
    const std::string folder = mRoot + "/Gone";
    mkdir(folder.c_str(), 0755);
    mkdir((mRoot + "/Kept").c_str(), 0755);
    Write(mRoot + "/Kept/inside", "x");
    // Link points at an empty folder that could be removed, so a call that followed it would
    // succeed and fail the first case.
    ASSERT_EQ(symlink(folder.c_str(), (mRoot + "/Link").c_str()), 0);
    struct Case {
        const char* name;
        bool removed;
    };
    // The order matters: \gone comes last because removing it leaves Link dangling, and the link
    // case needs a living target. Its small g also has to find Gone.
    const Case cases[] = {{"\\Link", false},
                          {"\\Kept", false},
                          {"\\Data\\Maps\\notes.txt", false},
                          {"\\Nowhere", false},
                          {"\\gone", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RemoveDirectoryA((mRoot + c.name).c_str()) != FALSE, c.removed);
    }
    struct stat st {};
    // lstat looks at the entry itself. By now Link points nowhere, and stat would report it as
    // missing although the link is still there.
    EXPECT_NE(lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(lstat((mRoot + "/Link").c_str(), &st), 0);
    EXPECT_EQ(lstat((mRoot + "/Kept/inside").c_str(), &st), 0);
    EXPECT_FALSE(RemoveDirectoryA(nullptr));
}

TEST_F(FilesTest, OpenersNoteTheNamesTheyCouldNotOpenOnceEachAndInOrder)
{
    const std::string audit = mRoot + "/missing.txt";
    // While this variable is set, failures are also written to the file it names; the end of the
    // test compares that file with the list in memory.
    ASSERT_EQ(setenv("QUENDRIL_MISSING_FILES", audit.c_str(), 1), 0);
    platform::ClearOpenFailures();

    // The file on disk is Alpha.WLD; a name that opens after case matching must not be noted.
    const std::string found = mRoot + "/Data/Maps/alpha.wld";
    const std::string lost = mRoot + "/Data/Maps/Gone.wld";
    std::ifstream foundStream, lostStream, again;
    EXPECT_TRUE(platform::OpenInput(foundStream, found.c_str()));
    EXPECT_FALSE(platform::OpenInput(lostStream, lost.c_str()));
    EXPECT_FALSE(platform::OpenInput(again, lost.c_str())); // noted once
    // Noted as the caller spelled it: the expected list holds this name with its backslashes, not
    // the host path.
    const std::string mapped = mRoot + "\\Data\\Lost.tgf";
    EXPECT_EQ(CreateFileA(mapped.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    // A folder is not a file to read.
    const std::string folder = mRoot + "/Data";
    EXPECT_EQ(CreateFileA(folder.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    std::string sound = mRoot + "/Lost.wav";
    EXPECT_EQ(mmioOpenA(sound.data(), nullptr, MMIO_READ), nullptr);
    // Writing into a missing folder is no missing data.
    std::string written = mRoot + "/NoFolder/out.wav";
    EXPECT_EQ(mmioOpenA(written.data(), nullptr, MMIO_WRITE | MMIO_CREATE), nullptr);
    // Takes away a disc that might still be mounted, so that opening the CD player has to fail.
    platform::RemoveVirtualCd();
    MCI_OPEN_PARMSA player{};
    player.lpstrDeviceType = "cdaudio";
    EXPECT_NE(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE, reinterpret_cast<DWORD_PTR>(&player)), 0u);
    // A name out of a data file keeps to its one line.
    platform::NoteOpenFailure("two\nlines");
    // A null name is noted as an empty entry, not dropped.
    platform::NoteOpenFailure(nullptr);

    // In order of first failure. The second try at lost adds nothing, the failed write is absent,
    // and the line break in the last but one name has become a question mark.
    const std::vector<std::string> expected = {lost, mapped, folder, sound, "cdaudio", "two?lines", ""};
    EXPECT_EQ(platform::OpenFailures(), expected);
    std::ifstream in(audit);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // The file holds one name a line, so an unreplaced line break would show up here as an extra
    // entry. The empty name is a blank line at the end.
    EXPECT_EQ(lines, expected);

    ASSERT_EQ(unsetenv("QUENDRIL_MISSING_FILES"), 0);
    platform::ClearOpenFailures();
    EXPECT_TRUE(platform::OpenFailures().empty());
    std::ifstream last;
    EXPECT_FALSE(platform::OpenInput(last, lost.c_str()));
    // Clearing also forgets which names were noted before, so lost can be listed again.
    EXPECT_EQ(platform::OpenFailures(), std::vector<std::string>{lost});
    platform::ClearOpenFailures();
}

} // namespace
