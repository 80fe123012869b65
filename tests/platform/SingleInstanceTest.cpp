// Where the single-instance lock lives, and the places it refuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/SingleInstance.h"
#include "platform/Window.h"

namespace {

namespace fs = std::filesystem;
using Lock = std::unique_ptr<void, BOOL (*)(HANDLE)>;

// Each test gets its own runtime, cache and home folders through the environment, put back after.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the folder's final name over the X's, so this has to be a writable array.
        char pattern[] = "/tmp/quendril_lock_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mRoot = pattern;
        for (const char* name : kVariables) {
            // The value is copied before any setenv, which may invalidate getenv's pointer. The
            // optional keeps an unset variable apart from an empty one.
            const char* value = std::getenv(name);
            mSaved.emplace_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        unsetenv("XDG_RUNTIME_DIR");
        setenv("XDG_CACHE_HOME", (mRoot + "/cache").c_str(), 1);
        setenv("HOME", (mRoot + "/home").c_str(), 1);
    }
    void TearDown() override
    {
        // Bounded by what was saved, not by kVariables: if mkdtemp fails, SetUp stops early,
        // TearDown still runs, and nothing may be unset.
        for (size_t i = 0; i < mSaved.size(); ++i) {
            if (mSaved[i])
                setenv(kVariables[i], mSaved[i]->c_str(), 1);
            else
                unsetenv(kVariables[i]);
        }
        fs::remove_all(mRoot);
    }
    // Tries the lock once. The error is read straight after the call because success alone doesn't
    // tell the first holder from a later one: both get a handle, and only the later one sees
    // ERROR_ALREADY_EXISTS. On failure the Lock is null and CloseHandle is not run.
    static Lock Take(DWORD* error)
    {
        Lock lock(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 32, Name().c_str()), CloseHandle);
        *error = GetLastError();
        return lock;
    }
    // The process id keeps test processes running side by side apart, while each call within one
    // process gives the same name and so the same lock.
    static std::string Name() { return "QuendrilTest" + std::to_string(getpid()); }
    static constexpr const char* kVariables[] = {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME"};

    std::string mRoot;
    std::vector<std::optional<std::string>> mSaved;
};

// Makes one folder whose parent must exist; false if the path is already taken. The umask can cut
// the mode given to mkdir, so chmod sets the exact one, such as 0755 under a umask of 077.
bool MakeFolder(const std::string& path, mode_t mode)
{
    return mkdir(path.c_str(), 0700) == 0 && chmod(path.c_str(), mode) == 0;
}

// File type and permission bits together, or 0 if there is nothing there. lstat reports a symbolic
// link itself, not what it leads to.
mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST_F(SingleInstanceTest, TheLockIsInTheRuntimeFolderElseTheCacheFolderAndHeldOnce)
{
    struct Case {
        const char* what;
        const char* runtime; // under the root; null leaves XDG_RUNTIME_DIR unset
        mode_t runtimeMode;
        bool cacheHome;     // false unsets XDG_CACHE_HOME, so HOME/.cache is used
        const char* folder; // where the lock file must be, under the root
    };
    const Case cases[] = {
        {"runtime folder", "/run", 0700, true, "/run"},
        {"no runtime folder", nullptr, 0, true, "/cache/quendril"},
        {"no runtime or cache folder", nullptr, 0, false, "/home/.cache/quendril"},
        {"runtime folder others can enter", "/run", 0755, true, "/cache/quendril"},
    };
    // Only HOME itself is made here. The cache folders are removed before each case, so the lock
    // code has to create them.
    ASSERT_TRUE(MakeFolder(mRoot + "/home", 0700));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* made : {"/run", "/cache", "/home/.cache"})
            fs::remove_all(mRoot + made);
        if (c.runtime != nullptr) {
            ASSERT_TRUE(MakeFolder(mRoot + c.runtime, c.runtimeMode));
            setenv("XDG_RUNTIME_DIR", (mRoot + c.runtime).c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        if (c.cacheHome)
            setenv("XDG_CACHE_HOME", (mRoot + "/cache").c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");

        DWORD error = 0;
        testing::internal::CaptureStderr();
        Lock first = Take(&error);
        // Kept aside because the second Take overwrites error. Both locks are still held then, and
        // are released at the end of each round, so the next case starts free.
        const DWORD firstError = error;
        Lock second = Take(&error);
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(firstError, ERROR_SUCCESS);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(error, ERROR_ALREADY_EXISTS);
        const std::string folder = mRoot + c.folder;
        EXPECT_TRUE(S_ISREG(ModeOf(folder + "/" + Name() + ".lock")));
        // The mask drops the file type but keeps the set-id and sticky bits, so the folder must be
        // exactly 0700.
        EXPECT_EQ(ModeOf(folder) & 07777, 0700u);
        // Passing over an unsound runtime folder is said; a sound one is used silently.
        EXPECT_EQ(said.find(mRoot + "/run") != std::string::npos, c.runtimeMode == 0755) << said;
    }
}

struct Places {
    std::string folder;    // where the lock folder belongs
    std::string lockFile;  // the lock file in it
    std::string elsewhere; // a private folder a link could lead to
};

TEST_F(SingleInstanceTest, AFolderAnotherCouldHaveMadeOrALockFileThatWillNotOpenGivesNoLockAndSaysWhy)
{
    const std::string folder = mRoot + "/cache/quendril";
    const Places places{folder, folder + "/" + Name() + ".lock", mRoot + "/elsewhere"};
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas can't capture and get their paths through
        // Places.
        bool (*make)(const Places& places);
        const char* says;
        bool namesLockFile; // else the message names the folder
    };
    const Case cases[] = {
        {"folder others can enter", [](const Places& p) { return MakeFolder(p.folder, 0755); },
         "its mode is 0755, not 0700", false},
        {"symbolic link to a private folder",
         [](const Places& p) {
             // The link's target is private and would pass a check that followed the link, so only
             // looking at the link itself can refuse it.
             return MakeFolder(p.elsewhere, 0700) && symlink(p.elsewhere.c_str(), p.folder.c_str()) == 0;
         },
         "symbolic link", false},
        {"file", [](const Places& p) { return close(creat(p.folder.c_str(), 0700)) == 0; }, "not a folder", false},
        {"lock file that is a folder",
         [](const Places& p) { return MakeFolder(p.folder, 0700) && MakeFolder(p.lockFile, 0700); }, "cannot open",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(mRoot + "/cache");
        // remove_all deletes a symbolic link without following it, so the link's target needs its
        // own removal.
        fs::remove_all(places.elsewhere);
        // The parent is sound, so the refusal can only come from what the case puts below it.
        ASSERT_TRUE(MakeFolder(mRoot + "/cache", 0700));
        ASSERT_TRUE(c.make(places));
        // Holds the type bits too, so the comparison below also notices a link or file replaced by
        // a folder.
        const mode_t before = ModeOf(folder);
        DWORD error = 0;
        testing::internal::CaptureStderr();
        Lock lock = Take(&error);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(lock, nullptr);
        EXPECT_NE(said.find((c.namesLockFile ? places.lockFile : folder) + ": "), std::string::npos) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(ModeOf(folder), before); // nothing was mended behind the user's back
        // In the symbolic link case, a lock file here would mean the link had been followed.
        EXPECT_FALSE(fs::exists(places.elsewhere + "/" + Name() + ".lock"));
    }
}

// Only root can give a folder to another user.
TEST_F(SingleInstanceTest, AFolderOfAnotherUserGivesNoLock)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder away";
    const std::string folder = mRoot + "/cache/quendril";
    ASSERT_TRUE(MakeFolder(mRoot + "/cache", 0700));
    // Mode 0700 is what the lock asks for, which leaves the owner as the only thing wrong.
    ASSERT_TRUE(MakeFolder(folder, 0700));
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    DWORD error = 0;
    testing::internal::CaptureStderr();
    Lock lock = Take(&error);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lock, nullptr);
    EXPECT_NE(said.find(folder + ": it belongs to user 65534"), std::string::npos) << said;
}

// In the fixture's own folders, so that no test leaves a lock file in the user's.
TEST_F(SingleInstanceTest, ASecondHolderIsToldTheMappingExistsUntilTheFirstLetsGo)
{
    const std::string name = "QuendrilTest" + std::to_string(getpid());
    // Raw handles instead of Take, so that the result of each CloseHandle can be checked.
    HANDLE first = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 32, name.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE second = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 32, name.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_TRUE(CloseHandle(first));
    // With both handles closed the name is free again, so this call counts as a first holder.
    HANDLE third = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 32, name.c_str());
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(CloseHandle(third));
    EXPECT_FALSE(CloseHandle(nullptr));
}

} // namespace
