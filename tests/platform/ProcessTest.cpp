// Program starts and web addresses reach posix_spawn as one argument vector, never a shell, and
// fail without starting anything; the program knows its own path. Nothing real is started here.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/CallRecorder.h"
#include "platform/Process.h"
#include "tests/support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

// Calls CreateProcessA, ShellExecuteA and GetModuleFileNameA and checks their answers and what
// they ask to have spawned. SetUp installs a hook that stores each request in mRequests and
// answers mChild as the process id, so a test inspects the request rather than a child. The hook,
// the call recording and the injected failures live in the platform layer, outside the fixture, so
// TearDown resets them before the next test. An empty mRequests tells a call that gave up early
// from one that got as far as the spawn.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The blank in the folder name is deliberate: a path split at blanks would show up as
        // extra arguments.
        mFolder = testsupport::FreshTestFolder("process") / "a b";
        fs::create_directories(mFolder);
        // The hook captures this and reads mChild at the time of the call, so a test can change
        // the answer between two starts.
        platform::SetSpawnHook([this](const platform::SpawnRequest& request) {
            mRequests.push_back(request);
            return mChild;
        });
        platform::ClearRecordedCalls();
        platform::SetCallRecording(true);
    }
    void TearDown() override
    {
        platform::SetCallRecording(false);
        platform::ClearRecordedCalls();
        platform::ClearInjectedFailures();
        platform::SetSpawnHook({});
        std::error_code ignored;
        // mFolder is the inner "a b", so its parent goes, and the error code keeps a failed
        // removal from throwing.
        fs::remove_all(mFolder.parent_path(), ignored);
    }

    std::string MakeFile(const char* name, fs::perms perms) const
    {
        const fs::path path = mFolder / name;
        std::ofstream(path) << "#!/bin/sh\nexit 0\n";
        // The temporary stream is closed by the end of its own statement, so the script is
        // complete before its mode changes. Replacing the mode makes it exact whatever the umask
        // was.
        fs::permissions(path, perms, fs::perm_options::replace);
        return path.string();
    }
    BOOL Start(const std::string& path, PROCESS_INFORMATION* info = nullptr)
    {
        STARTUPINFOA startup;
        // The command line parameter is writable text, so the call gets a copy and never the
        // caller's constant string.
        std::string line = path;
        return CreateProcessA(path.c_str(), line.data(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr,
                              nullptr, &startup, info);
    }
    static intptr_t Open(const char* verb, const char* url)
    {
        // ShellExecuteA answers with a handle type that really carries a number: above 32 means
        // success, anything lower is an error code.
        return reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, verb, url, nullptr, nullptr, SW_SHOWNORMAL));
    }

    fs::path mFolder;
    std::vector<platform::SpawnRequest> mRequests;
    int mChild = 4242;
};

TEST_F(ProcessTest, AProgramInAFolderWithBlanksStartsWithItsPathAsTheOnlyArgument)
{
    const std::string path = MakeFile("MPLAYnow.exe", fs::perms::owner_all);
    PROCESS_INFORMATION info;
    ASSERT_TRUE(Start(path, &info));
    EXPECT_EQ(info.dwProcessId, 4242u);
    ASSERT_EQ(mRequests.size(), 1u);
    EXPECT_EQ(mRequests[0].file, path);
    // One element, although the path contains a blank: the command line equals the path and must
    // not be cut at "a b".
    EXPECT_EQ(mRequests[0].argv, std::vector<std::string>{path});
    EXPECT_FALSE(mRequests[0].searchPath);
    // Inherit-handles asked for or not, the child gets only the standard three descriptors.
    EXPECT_EQ(mRequests[0].closeFrom, 3);
    ASSERT_EQ(platform::RecordedCalls().size(), 1u);
    EXPECT_EQ(platform::RecordedCalls()[0].name, "CreateProcessA");
    EXPECT_EQ(platform::RecordedCalls()[0].texts, std::vector<std::string>{path});
}

TEST_F(ProcessTest, WhatIsNoRunnableFileOrFailsToSpawnIsRefused)
{
    const std::string runnable = MakeFile("run.exe", fs::perms::owner_all);
    const std::string plain = MakeFile("plain.exe", fs::perms::owner_read | fs::perms::owner_write);
    const std::string missing = (mFolder / "missing.exe").string();
    const std::string folder = mFolder.string();
    // Three different reasons to refuse: no execute bit, no such file, and a folder. A folder
    // usually has execute bits, so looking at the mode alone would let it through.
    for (const std::string& path : {plain, missing, folder}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(Start(path));
    }
    EXPECT_FALSE(CreateProcessA(nullptr, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(mRequests.empty());

    // Uses the runnable file, so only the injected failure can explain the refusal. It is spent by
    // that one start: the next one reaches the hook, which is why exactly one request is counted
    // at the end.
    platform::InjectFailure("CreateProcessA", DDERR_GENERIC);
    EXPECT_FALSE(Start(runnable));
    EXPECT_TRUE(mRequests.empty());
    mChild = 0; // posix_spawn itself failed
    EXPECT_FALSE(Start(runnable));
    EXPECT_EQ(mRequests.size(), 1u);
}

TEST_F(ProcessTest, OpeningAnAddressSpawnsXdgOpenWithItAndAnswersAbove32)
{
    // The query and the blank must arrive unchanged in a single argument; a shell would split the
    // address at the blank.
    EXPECT_GT(Open("open", "https://example.invalid/p?a=1 b"), 32);
    EXPECT_GT(Open(nullptr, "http://example.invalid/"), 32);
    ASSERT_EQ(mRequests.size(), 2u);
    EXPECT_EQ(mRequests[0].file, "xdg-open");
    // xdg-open is a bare name and has to be searched for, unlike the full path that CreateProcessA
    // passes on.
    EXPECT_TRUE(mRequests[0].searchPath);
    EXPECT_EQ(mRequests[0].argv, (std::vector<std::string>{"xdg-open", "https://example.invalid/p?a=1 b"}));
    EXPECT_EQ(mRequests[0].closeFrom, 3);
    EXPECT_EQ(platform::RecordedCallNames(), (std::vector<std::string>{"ShellExecuteA", "ShellExecuteA"}));

    // Another verb, nothing to open, an option in disguise, an injected or a spawn failure: 2.
    mRequests.clear();
    EXPECT_EQ(Open("edit", "https://example.invalid/"), SE_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(Open("open", nullptr), SE_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(Open("open", ""), SE_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(Open("open", "--help"), SE_ERR_FILE_NOT_FOUND);
    EXPECT_TRUE(mRequests.empty());
    platform::InjectFailure("ShellExecuteA", DDERR_GENERIC);
    EXPECT_EQ(Open("open", "https://example.invalid/"), SE_ERR_FILE_NOT_FOUND);
    EXPECT_TRUE(mRequests.empty());
    mChild = 0;
    EXPECT_EQ(Open("open", "https://example.invalid/"), SE_ERR_FILE_NOT_FOUND);
}

TEST_F(ProcessTest, TheProgramsOwnPathComesWholeOrCutToTheBuffer)
{
    char path[4096];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
    ASSERT_GT(length, 0u);
    EXPECT_EQ(std::strlen(path), length);
    // Compares the files rather than the spelling of the paths, so links on the way do not matter.
    EXPECT_TRUE(fs::equivalent(path, "/proc/self/exe"));

    char small[8];
    // A path that does not fit answers the full buffer size, 8, while the text is 7 characters and
    // a terminator. A caller can thus tell a cut path from a whole one, whose length is always
    // below the size.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof(small)), DWORD(sizeof(small)));
    EXPECT_EQ(std::string(small), std::string(path, 7));

    // Any module other than null is refused, as are an empty and a null buffer; each answers 0.
    int module = 0;
    EXPECT_EQ(GetModuleFileNameA(&module, path, sizeof(path)), 0u);
    EXPECT_EQ(GetModuleFileNameA(nullptr, path, 0), 0u);
    EXPECT_EQ(GetModuleFileNameA(nullptr, nullptr, 10), 0u);
    platform::InjectFailure("GetModuleFileNameA", DDERR_GENERIC);
    EXPECT_EQ(GetModuleFileNameA(nullptr, path, sizeof(path)), 0u);
}

} // namespace
