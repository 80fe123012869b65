// Read-only file mapping, our own temporary files and the stream buffer over mapped bytes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <set>
#include <string>

#include "core/BinaryStream.h"
#include "tests/support/CallRecorder.h"
#include "platform/FileMapping.h"
#include "platform/Files.h"
#include "platform/MappedStreamBuffer.h"
#include "platform/TempFile.h"

namespace {

namespace fs = std::filesystem;

// Exercises the read-only file calls, temporary files and the stream buffer over bytes in memory.
// Each case gets a new folder under /tmp, where Write makes a file whose path Open turns into a
// read handle for the size, read and mapping calls. The TMPDIR variable and the injected failures
// belong to the whole process, so TearDown restores the one and clears the other before it removes
// the folder.
class FileMappingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An array rather than a literal pointer, because mkdtemp writes the chosen name over the
        // X's.
        char pattern[] = "/tmp/quendril_mapping_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mRoot = pattern;
        const char* old = std::getenv("TMPDIR");
        // The flag tells an unset variable from an empty one. The value is copied because a later
        // setenv may invalidate the pointer from getenv.
        mHadTmpDir = old != nullptr;
        if (mHadTmpDir)
            mOldTmpDir = old;
    }
    void TearDown() override
    {
        platform::ClearInjectedFailures();
        if (mHadTmpDir)
            setenv("TMPDIR", mOldTmpDir.c_str(), 1);
        else
            unsetenv("TMPDIR");
        // The overload with an error code reports a failed removal there instead of throwing out
        // of the teardown.
        std::error_code error;
        fs::remove_all(mRoot, error);
    }
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = mRoot + "/" + name;
        // The stream closes as the function returns, so the bytes are in the file before the
        // caller opens the path. Binary mode keeps them unchanged.
        std::ofstream out(path, std::ios::binary);
        out << bytes;
        return path;
    }
    static HANDLE Open(const std::string& path)
    {
        return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    }

    std::string mRoot;
    bool mHadTmpDir = false;
    std::string mOldTmpDir;
};

TEST_F(FileMappingTest, ViewHoldsTheWholeFileAndOutlivesBothHandles)
{
    // The length is given because of the zero inside: 8 + 1 + 5 = 14 bytes, where the plain
    // constructor would stop at 8.
    const std::string bytes("quadrant\0bytes", 14);
    HANDLE file = Open(Write("a.tgf", bytes));
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Starts at 99 so that the zero checked below must have been written by the call.
    DWORD high = 99;
    EXPECT_EQ(GetFileSize(file, &high), 14u);
    EXPECT_EQ(high, 0u);
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    EXPECT_TRUE(CloseHandle(file));
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(CloseHandle(mapping));
    EXPECT_EQ(std::memcmp(view, bytes.data(), bytes.size()), 0);
    EXPECT_TRUE(UnmapViewOfFile(view));
    // Each handle and view is released once only.
    EXPECT_FALSE(UnmapViewOfFile(view));
    EXPECT_FALSE(CloseHandle(mapping));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FileMappingTest, WhatCannotBeMappedFailsWithTheError)
{
    mkdir((mRoot + "/folder").c_str(), 0755);
    const std::string empty = Write("empty.tgf", "");
    // `opens` says where the failure is expected: at the open itself, or, for the empty file, only
    // when the mapping is made.
    struct Case {
        std::string path;
        bool opens;
        DWORD error;
    } cases[] = {
        {mRoot + "/missing.tgf", false, ERROR_FILE_NOT_FOUND},
        {mRoot + "/folder", false, ERROR_ACCESS_DENIED},
        {empty, true, ERROR_FILE_INVALID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Clears the last error so that a code left by the previous row cannot pass for this
        // one's.
        SetLastError(ERROR_SUCCESS);
        HANDLE file = Open(c.path);
        if (!c.opens) {
            EXPECT_EQ(file, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), c.error);
            continue;
        }
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        EXPECT_EQ(CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
        CloseHandle(file);
    }
    // Writing, or creating, is not what this layer offers.
    EXPECT_EQ(CreateFileA(empty.c_str(), GENERIC_READ | 0x40000000, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(FileMappingTest, InjectedFailuresOfMappingAndView)
{
    HANDLE file = Open(Write("a.tgf", "abc"));
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    platform::InjectFailure("CreateFileMappingA", -1);
    EXPECT_EQ(CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
    // The injected failure is used up by one call, so the same handle now maps normally.
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    platform::InjectFailure("MapViewOfFile", -1);
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    CloseHandle(mapping);
    CloseHandle(file);
}

TEST_F(FileMappingTest, ReadingMovesOnAndAFileCutShortReadsAsEndingThere)
{
    const std::string path = Write("r.tgf", "0123456789");
    HANDLE file = Open(path);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[16] = {};
    DWORD read = 99;
    ASSERT_TRUE(ReadFile(file, buffer, 4, &read, nullptr));
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    // Someone else cuts the file: what is left reads, then the end.
    fs::resize_file(path, 6);
    // The position stands at 4 and the file now ends at 6, so a request for 16 bytes yields two.
    ASSERT_TRUE(ReadFile(file, buffer, 16, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "45");
    // The end of the file is a success with a count of zero, not an error.
    ASSERT_TRUE(ReadFile(file, buffer, 16, &read, nullptr));
    EXPECT_EQ(read, 0u);

    // Refused: no count, an overlapped record, a handle that is not a file, an injected failure.
    char overlapped[32] = {};
    struct Case {
        const char* name;
        HANDLE handle;
        DWORD* count;
        void* overlapped;
        DWORD error;
    } cases[] = {
        {"no count", file, nullptr, nullptr, ERROR_INVALID_PARAMETER},
        {"overlapped", file, &read, overlapped, ERROR_INVALID_PARAMETER},
        {"closed", nullptr, &read, nullptr, ERROR_INVALID_HANDLE},
        {"no handle", INVALID_HANDLE_VALUE, &read, nullptr, ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each row, so the zero expected below shows that the refused call itself
        // cleared the count.
        read = 99;
        EXPECT_FALSE(ReadFile(c.handle, buffer, 4, c.count, c.overlapped));
        EXPECT_EQ(GetLastError(), c.error);
        // The row without a count has nothing to inspect.
        if (c.count != nullptr) {
            EXPECT_EQ(read, 0u);
        }
    }
    platform::InjectFailure("ReadFile", -1);
    EXPECT_FALSE(ReadFile(file, buffer, 4, &read, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_READ_FAULT);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_FALSE(ReadFile(file, buffer, 4, &read, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FileMappingTest, TempFilesAreNewPrivateAndInTmpDir)
{
    setenv("TMPDIR", mRoot.c_str(), 1);
    std::set<std::string> names;
    for (int i = 0; i < 3; ++i) {
        std::string name;
        std::FILE* file = platform::CreateTempFile(".tgf", name);
        ASSERT_NE(file, nullptr);
        std::fputs("x", file);
        std::fclose(file);
        EXPECT_EQ(fs::path(name).parent_path(), fs::path(mRoot));
        EXPECT_EQ(fs::path(name).extension(), ".tgf");
        // lstat does not follow links, so a symbolic link under that name would fail the regular
        // file check.
        struct stat st {};
        ASSERT_EQ(lstat(name.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        names.insert(name);
    }
    // The set merges equal names, so three entries mean three different files.
    EXPECT_EQ(names.size(), 3u);
    for (const std::string& name : names)
        EXPECT_TRUE(DeleteFileA(name.c_str()));
    EXPECT_TRUE(fs::is_empty(mRoot));

    // A TMPDIR that is relative or not a folder falls back to the system's folder.
    for (const char* bad : {"relative/dir", "/no/such/folder/here"}) {
        setenv("TMPDIR", bad, 1);
        std::string name;
        std::FILE* file = platform::CreateTempFile(".tgf", name);
        ASSERT_NE(file, nullptr);
        std::fclose(file);
        // Searching backwards from position 0 can match only there, which makes this a prefix
        // test.
        EXPECT_EQ(name.rfind(P_tmpdir, 0), 0u) << name;
        EXPECT_TRUE(DeleteFileA(name.c_str()));
    }

    platform::InjectFailure("CreateTempFile", -1);
    // Starts non-empty to show that a failed creation clears the name.
    std::string name = "stale";
    EXPECT_EQ(platform::CreateTempFile(".tgf", name), nullptr);
    EXPECT_TRUE(name.empty());
}

TEST_F(FileMappingTest, StreamBufferReadsSeeksAndCountsBytesLeft)
{
    // Two 32-bit values with the low byte first, 1 and 2, then a single byte 3: nine bytes in all.
    // Reading the first value leaves 9 - 4 = 5.
    const char bytes[] = {1, 0, 0, 0, 2, 0, 0, 0, 3};
    platform::MappedStreamBuffer buffer(bytes, sizeof(bytes));
    std::istream in(&buffer);
    EXPECT_EQ(BinaryStream::BytesLeft(in), 9);
    uint32_t value = 0;
    ASSERT_TRUE(BinaryStream::ReadU32(in, value));
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(BinaryStream::BytesLeft(in), 5);
    // One before the end is 9 - 1 = 8, and reading that byte moves the position to the end.
    in.seekg(-1, std::ios::end);
    EXPECT_EQ(in.tellg(), std::streampos(8));
    EXPECT_EQ(in.get(), 3);
    // Reading stops at the end of the bytes.
    EXPECT_FALSE(BinaryStream::ReadU32(in, value));
    // The failed read left the stream in a failed state, in which later seeks would do nothing.
    in.clear();
    // Seeks outside the bytes fail and leave the position.
    in.seekg(4);
    // 4 + 100 = 104 lies past the nine bytes; further down, 4 - 5 = -1 lies before them.
    in.seekg(100, std::ios::cur);
    EXPECT_TRUE(in.fail());
    // The state is cleared before asking for the position, because tellg returns -1 on a failed
    // stream.
    in.clear();
    EXPECT_EQ(in.tellg(), std::streampos(4));
    in.seekg(-5, std::ios::cur);
    EXPECT_TRUE(in.fail());
    in.clear();
    EXPECT_EQ(BinaryStream::BytesLeft(in), 5);
    // Putting back a different byte would write to the bytes.
    in.get();
    // The byte just read was 2, at index 4, so 'x' does not match it and the array must keep its
    // value.
    EXPECT_TRUE(in.putback('x').fail());
    EXPECT_EQ(bytes[4], 2);
}

} // namespace
