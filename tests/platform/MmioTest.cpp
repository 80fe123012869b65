// RIFF files through the multimedia file calls, the private folders and the temporary files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/Mmio.h"
#include "platform/PrivateFolder.h"

namespace {

namespace fs = std::filesystem;

// A runtime and a cache folder of the test's own, through the environment, put back after.
class MmioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/quendril_mmio_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mRoot = pattern;
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            // An unset variable is kept as nullopt, apart from one set to an empty string, so that
            // TearDown can unset it again.
            mSaved.emplace_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        fs::create_directory(mRoot + "/runtime");
        // create_directory leaves the mode to the umask, so owner-only access is set explicitly.
        // The cache folder is only named here, not made.
        fs::permissions(mRoot + "/runtime", fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", (mRoot + "/runtime").c_str(), 1);
        setenv("XDG_CACHE_HOME", (mRoot + "/cache").c_str(), 1);
    }
    void TearDown() override
    {
        // Counts over mSaved and not kVariables: if SetUp stopped before saving, the list is empty
        // and the environment is left as it was.
        for (size_t i = 0; i < mSaved.size(); ++i) {
            if (mSaved[i])
                setenv(kVariables[i], mSaved[i]->c_str(), 1);
            else
                unsetenv(kVariables[i]);
        }
        fs::remove_all(mRoot);
    }
    // Reads the file as raw bytes; one that cannot be opened gives an empty vector.
    std::vector<uint8_t> Contents(const std::string& path) const
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The order matters: entry i of mSaved holds the old value of entry i here.
    static constexpr const char* kVariables[] = {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME"};

    std::string mRoot;
    std::vector<std::optional<std::string>> mSaved;
};

// Writes a RIFF file with nested chunks, compares it byte for byte, then reads it back by
// searching. A chunk's size is not known when it is created, so each chunk is ascended from once
// its data is written, the inner ones before the RIFF chunk around them.
TEST_F(MmioTest, ChunksAreWrittenWithTheirSizesAndFoundAgain)
{
    std::string path = mRoot + "/chunks.riff";
    HMMIO file = mmioOpenA(path.data(), nullptr, MMIO_CREATE | MMIO_READWRITE);
    ASSERT_NE(file, nullptr);
    MMCKINFO riff;
    riff.fccType = mmioFOURCC('T', 'E', 'S', 'T');
    ASSERT_EQ(mmioCreateChunk(file, &riff, MMIO_CREATERIFF), MMSYSERR_NOERROR);
    MMCKINFO odd;
    odd.ckid = mmioFOURCC('o', 'd', 'd', ' ');
    ASSERT_EQ(mmioCreateChunk(file, &odd, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(mmioWrite(file, "abc", 3), 3);
    ASSERT_EQ(mmioAscend(file, &odd, 0), MMSYSERR_NOERROR); // size 3, then a pad byte
    MMCKINFO data;
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    ASSERT_EQ(mmioCreateChunk(file, &data, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(mmioWrite(file, "wxyz", 4), 4);
    ASSERT_EQ(mmioAscend(file, &data, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioAscend(file, &riff, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioClose(file, 0), MMSYSERR_NOERROR);
    // The RIFF size 28 is the form type (4), the odd chunk with its header and pad byte (8 + 3 +
    // 1) and the data chunk (8 + 4). The odd chunk still records 3, since the pad byte is not part
    // of its size.
    const std::vector<uint8_t> expected = {'R', 'I', 'F', 'F', 28, 0, 0, 0, 'T', 'E', 'S', 'T',
                                           'o', 'd', 'd', ' ', 3,  0, 0, 0, 'a', 'b', 'c', 0,
                                           'd', 'a', 't', 'a', 4,  0, 0, 0, 'w', 'x', 'y', 'z'};
    EXPECT_EQ(Contents(path), expected);

    file = mmioOpenA(path.data(), nullptr, MMIO_READ);
    ASSERT_NE(file, nullptr);
    MMCKINFO form;
    form.fccType = mmioFOURCC('T', 'E', 'S', 'T');
    ASSERT_EQ(mmioDescend(file, &form, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
    MMCKINFO found;
    found.ckid = mmioFOURCC('d', 'a', 't', 'a');
    ASSERT_EQ(mmioDescend(file, &found, &form, MMIO_FINDCHUNK), MMSYSERR_NOERROR); // past the pad byte
    EXPECT_EQ(found.cksize, 4u);
    // 12 bytes of RIFF header, 12 of the odd chunk and 8 of the data chunk's own header come
    // before the data: 32.
    EXPECT_EQ(found.dwDataOffset, 32u);
    char bytes[8] = {};
    // Eight bytes are asked for but only four are left, so the count is short. The zeroed buffer
    // keeps the text terminated.
    EXPECT_EQ(mmioRead(file, bytes, 8), 4);
    EXPECT_STREQ(bytes, "wxyz");
    MMCKINFO missing;
    missing.ckid = mmioFOURCC('f', 'm', 't', ' ');
    // Offset 12 is the first chunk after the form type, so the search passes over both chunks
    // before it gives up.
    mmioSeek(file, 12, SEEK_SET);
    EXPECT_EQ(mmioDescend(file, &missing, &form, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
    ASSERT_EQ(mmioClose(file, 0), MMSYSERR_NOERROR);
    // A closed handle has to be recognised as such: closing it again gives an error code, and
    // reading from it gives -1.
    EXPECT_EQ(mmioClose(file, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mmioRead(file, bytes, 1), -1);
}

// Only regular files open; a file read may be reached through a link, one written may not.
TEST_F(MmioTest, OnlyRegularFilesOpenAndNoLinkIsWrittenThrough)
{
    const std::string target = mRoot + "/target";
    std::ofstream(target) << "keep";
    std::string link = mRoot + "/link";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    std::string pipe = mRoot + "/pipe";
    // Opening a pipe that has no other end normally waits for one, so the opens below must also
    // return without blocking for the test to finish.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::string folder = mRoot;
    for (std::string* path : {&link, &pipe, &folder}) {
        // Reading through the link is allowed and is checked after the loop; the pipe and the
        // folder are refused in every mode.
        if (path != &link)
            EXPECT_EQ(mmioOpenA(path->data(), nullptr, MMIO_READ), nullptr) << *path;
        EXPECT_EQ(mmioOpenA(path->data(), nullptr, MMIO_CREATE | MMIO_READWRITE), nullptr) << *path;
        EXPECT_EQ(mmioOpenA(path->data(), nullptr, MMIO_WRITE), nullptr) << *path;
    }
    // An MMIO_CREATE open that followed the link would have emptied the target.
    EXPECT_EQ(Contents(target), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    HMMIO read = mmioOpenA(link.data(), nullptr, MMIO_READ);
    ASSERT_NE(read, nullptr);
    char bytes[8] = {};
    EXPECT_EQ(mmioRead(read, bytes, 8), 4);
    EXPECT_STREQ(bytes, "keep");
    EXPECT_EQ(mmioClose(read, 0), MMSYSERR_NOERROR);
}

TEST_F(MmioTest, TemporaryFilesAreMadeNewInThePrivateTempFolder)
{
    char windows[MAX_PATH];
    const UINT length = GetWindowsDirectoryA(windows, sizeof(windows));
    ASSERT_GT(length, 0u);
    EXPECT_EQ(std::string(windows), mRoot + "/runtime/quendril/windows");
    // The returned length leaves out the terminator, so a buffer of exactly that length is one
    // byte short.
    EXPECT_EQ(GetWindowsDirectoryA(windows, length), length + 1); // too small: the size needed

    // The buffer goes both ways: it holds the prefix on entry and the full path of the new file on
    // return, hence MAX_PATH. Equal prefixes must still give different files.
    char first[MAX_PATH] = "KTB";
    char second[MAX_PATH] = "KTB";
    ASSERT_NE(mmioOpenA(first, nullptr, MMIO_GETTEMP), nullptr);
    ASSERT_NE(mmioOpenA(second, nullptr, MMIO_GETTEMP), nullptr);
    EXPECT_NE(std::string(first), std::string(second));
    const fs::path made(first);
    EXPECT_EQ(made.parent_path(), fs::path(mRoot + "/runtime/quendril/windows/TEMP"));
    EXPECT_EQ(made.filename().string().substr(0, 3), "KTB");
    EXPECT_EQ(made.extension(), ".TMP");
    struct stat st {};
    // lstat looks at the name itself, so a link to a regular file would not pass.
    ASSERT_EQ(lstat(first, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(fs::status(made.parent_path()).permissions(), fs::perms::owner_all);
    // A prefix has to be a short, plain piece of a file name: an empty one, one with a path
    // separator and an overlong one are all refused.
    for (const char* prefix : {"", "../KTB", "KTB/x", "TOOLONGPREFIX"}) {
        char name[MAX_PATH];
        std::strcpy(name, prefix);
        EXPECT_EQ(mmioOpenA(name, nullptr, MMIO_GETTEMP), nullptr) << prefix;
    }
}

TEST_F(MmioTest, AFolderThatIsNotPrivateIsPassedOver)
{
    // The runtime folder's program folder is a link: the cache folder is used instead.
    fs::create_directories(mRoot + "/elsewhere");
    // The link has to be in place before the first folder lookup, since the lookup makes the
    // folders it needs.
    ASSERT_EQ(symlink((mRoot + "/elsewhere").c_str(), (mRoot + "/runtime/quendril").c_str()), 0);
    char windows[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryA(windows, sizeof(windows)), 0u);
    EXPECT_EQ(std::string(windows), mRoot + "/cache/quendril/windows");
    // Still empty: nothing was made through the link before the choice fell on the cache folder.
    EXPECT_TRUE(fs::is_empty(mRoot + "/elsewhere"));
    // A windows folder open to others is refused outright.
    fs::permissions(windows, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // With group access the mode is 0750. The folder is neither repaired nor replaced by another
    // one, and the call returns 0.
    EXPECT_EQ(GetWindowsDirectoryA(windows, sizeof(windows)), 0u);
}

// Tries a file, a link to a file and a folder with similar names, then checks what is left on disk
// as well as the results. The folder is empty, so its refusal comes from its type and not from its
// contents.
TEST_F(MmioTest, OnlyRegularFilesAreRemoved)
{
    const std::string file = mRoot + "/KTB1.TMP";
    const std::string target = mRoot + "/target";
    const std::string link = mRoot + "/KTB2.TMP";
    const std::string folder = mRoot + "/KTB3.TMP";
    std::ofstream(file) << "x";
    std::ofstream(target) << "x";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    fs::create_directory(folder);
    EXPECT_TRUE(platform::RemoveRegularFile(file.c_str()));
    EXPECT_FALSE(platform::RemoveRegularFile(link.c_str()));
    EXPECT_FALSE(platform::RemoveRegularFile(folder.c_str()));
    EXPECT_FALSE(fs::exists(file));
    // is_symlink tests the link itself, where exists would follow it to the target.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(target));
    EXPECT_TRUE(fs::is_directory(folder));
}

} // namespace
