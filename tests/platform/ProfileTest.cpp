// Settings files and the single-instance lock.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/CallRecorder.h"
#include "platform/Profile.h"
#include "platform/Window.h"

namespace {

using namespace std::string_literals;

// Runs the private-profile calls and platform::ProfileFile against a real ini file in a temporary
// folder made for each test. A test lays down exact bytes, makes its calls and compares the whole
// file afterwards, because what a write leaves alone matters as much as what it changes. Where a
// write must be refused, both its answer and the state of the file are checked. Reading back
// through the same calls shows that a written line is also the one a reader finds.
class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/quendril_ini_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mRoot = pattern;
        mFile = mRoot + "/Quendril.ini";
    }
    void TearDown() override
    {
        std::string command = "rm -rf '" + mRoot + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // Replaces the whole file. Binary mode keeps line ends and zero bytes as given, and the
    // temporary stream is closed before the next call reads the file.
    void Put(const std::string& bytes) { std::ofstream(mFile, std::ios::binary) << bytes; }
    std::string Contents()
    {
        // Opened at the end so that tellg gives the size. The file must exist, since a failed open
        // makes tellg answer -1.
        std::ifstream in(mFile, std::ios::binary | std::ios::ate);
        std::string bytes(size_t(in.tellg()), '\0');
        in.seekg(0).read(bytes.data(), std::streamsize(bytes.size()));
        return bytes;
    }
    std::string mRoot;
    std::string mFile;
};

TEST_F(ProfileTest, MissingFileGivesDefaultsAndFirstWriteCreatesItOwnerOnly)
{
    char out[16];
    EXPECT_EQ(GetPrivateProfileIntA("Settings", "Port", 2300, mFile.c_str()), 2300u);
    EXPECT_EQ(GetPrivateProfileStringA("Settings", "Name", "Player", out, sizeof(out), mFile.c_str()), 6u);
    EXPECT_STREQ(out, "Player");
    ASSERT_TRUE(WritePrivateProfileStringA("Settings", "Port", "2301", mFile.c_str()));
    struct stat st {};
    ASSERT_EQ(stat(mFile.c_str(), &st), 0);
    // Only the nine permission bits are compared: the owner may read and write, group and others
    // get nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Section and key are found whatever their case, though they were written as "Settings" and
    // "Port".
    EXPECT_EQ(GetPrivateProfileIntA("SETTINGS", "port", 0, mFile.c_str()), 2301u);
}

TEST_F(ProfileTest, WritesKeepOrderAndOtherSections)
{
    WritePrivateProfileStringA("Game", "A", "1", mFile.c_str());
    WritePrivateProfileStringA("Game", "B", "2", mFile.c_str());
    WritePrivateProfileStringA("Sound", "Volume", "80", mFile.c_str());
    // Matches the existing A line despite the case, and rewrites it where it stands with the new
    // spelling. C, added after [Sound] exists, still goes to the end of [Game], ahead of the blank
    // line.
    WritePrivateProfileStringA("game", "a", "10", mFile.c_str());
    WritePrivateProfileStringA("Game", "C", "3", mFile.c_str());
    EXPECT_EQ(Contents(), "[Game]\r\na=10\r\nB=2\r\nC=3\r\n\r\n[Sound]\r\nVolume=80\r\n");
    // A null value removes the key; a null key removes the section with all its lines. The blank
    // line that stood before [Sound] stays.
    WritePrivateProfileStringA("Game", "B", nullptr, mFile.c_str());
    WritePrivateProfileStringA("Sound", nullptr, nullptr, mFile.c_str());
    EXPECT_EQ(Contents(), "[Game]\r\na=10\r\nC=3\r\n\r\n");
}

TEST_F(ProfileTest, ValuesParseAndCut)
{
    {
        std::ofstream(mFile) << "[S]\n Neg = -5 \nHex=0x1F\nWord=abc\nQuoted=\"a b\"\nLong=abcdefghij\n";
    }
    struct Case {
        const char* key;
        UINT value;
    };
    // Blanks around key and value are dropped. A value without digits gives 0, while only a
    // missing key gives the default 7; -5 comes back as its unsigned 32-bit pattern.
    for (const Case& c : {Case{"Neg", UINT(-5)}, Case{"Hex", 31u}, Case{"Word", 0u}, Case{"None", 7u}})
        EXPECT_EQ(GetPrivateProfileIntA("S", c.key, 7, mFile.c_str()), c.value) << c.key;
    // Room for four characters and the terminator: "abcdefghij" is cut to "abcd" and the answer is
    // 4, the length copied. The quotes around "a b" are removed before copying, so it fits with 3.
    char out[5];
    EXPECT_EQ(GetPrivateProfileStringA("S", "Long", "", out, sizeof(out), mFile.c_str()), 4u);
    EXPECT_STREQ(out, "abcd");
    EXPECT_EQ(GetPrivateProfileStringA("S", "Quoted", "", out, sizeof(out), mFile.c_str()), 3u);
    EXPECT_STREQ(out, "a b");
}

TEST_F(ProfileTest, NumbersBeyond32BitsGiveTheDefault)
{
    // Accepted values run from -2147483648 to 4294967295, and the cases sit on both sides of each
    // end in decimal and hexadecimal. The 24-digit number exceeds even 64 bits, so a sum that
    // wraps could pass for a valid value. Leading zeros do not count towards the size, and "12ab"
    // is read up to its first non-digit.
    const struct {
        const char* stored;
        UINT value;
    } cases[] = {
        {"99999999999", 7u},
        {"4294967296", 7u},
        {"0x100000000", 7u},
        {"-2147483649", 7u},
        {"-0x80000001", 7u},
        {"123456789012345678901234", 7u},
        {"4294967295", 0xFFFFFFFFu},
        {"0xFFFFFFFF", 0xFFFFFFFFu},
        {"-2147483648", 0x80000000u},
        {"00000000000000000012", 12u},
        {"12ab", 12u},
        {"-0x10", UINT(-16)},
    };
    for (const auto& c : cases) {
        Put(std::string("[S]\nN=") + c.stored + "\n");
        EXPECT_EQ(GetPrivateProfileIntA("S", "N", 7, mFile.c_str()), c.value) << c.stored;
    }
}

TEST_F(ProfileTest, AWriteChangesOnlyTheLineOfItsKey)
{
    const std::string handMade = "; settings\n[Unknown]\nX = 1 ; note\nodd line\n\n[S]\nA=1\n\n[T]\nB=2\n";
    // The s suffix builds the string with its full length; as a plain literal it would end at the
    // first zero byte.
    const std::string withNul = "[S]\r\nBlob=a\0b\r\n\0odd\r\nA=1\r\n"s;
    // New lines take the line end the file already uses, and CRLF in an empty file. A last line
    // without an end gets one before anything is added, and a new section is set off by a blank
    // line. When a section appears twice, a key is changed where it is found, even in the second,
    // but a new key goes into the first. When a key appears twice, only its first line changes.
    const struct {
        std::string before;
        const char* section;
        const char* key;
        std::string after;
    } cases[] = {
        {handMade, "S", "A", "; settings\n[Unknown]\nX = 1 ; note\nodd line\n\n[S]\nA=v\n\n[T]\nB=2\n"},
        {handMade, "S", "C", "; settings\n[Unknown]\nX = 1 ; note\nodd line\n\n[S]\nA=1\nC=v\n\n[T]\nB=2\n"},
        {handMade, "U", "K", handMade + "\n[U]\nK=v\n"},
        {withNul, "S", "A", "[S]\r\nBlob=a\0b\r\n\0odd\r\nA=v\r\n"s},
        {withNul, "S", "New", withNul + "New=v\r\n"},
        {"[S]\r\nA=1", "S", "B", "[S]\r\nA=1\r\nB=v\r\n"},
        {"[S]\r\nA=1", "T", "B", "[S]\r\nA=1\r\n\r\n[T]\r\nB=v\r\n"},
        {"[s]\n  a = 1 \r\r\nA=2\n", "S", "A", "[s]\nA=v\r\nA=2\n"},
        {"[S]\nA=1\n[T]\nx=1\n[S]\nB=2\n", "S", "C", "[S]\nA=1\nC=v\n[T]\nx=1\n[S]\nB=2\n"},
        {"[S]\nA=1\n[T]\nx=1\n[S]\nB=2\n", "S", "B", "[S]\nA=1\n[T]\nx=1\n[S]\nB=v\n"},
        {"", "S", "A", "[S]\r\nA=v\r\n"},
    };
    for (const auto& c : cases) {
        // PrintToString escapes line ends and zero bytes, so the trace stays readable.
        SCOPED_TRACE(testing::PrintToString(c.before) + " " + c.section + "." + c.key);
        Put(c.before);
        ASSERT_TRUE(WritePrivateProfileStringA(c.section, c.key, "v", mFile.c_str()));
        EXPECT_EQ(Contents(), c.after);
        char out[8];
        GetPrivateProfileStringA(c.section, c.key, "", out, sizeof(out), mFile.c_str());
        EXPECT_STREQ(out, "v");
    }
}

TEST_F(ProfileTest, FilesUpToTheLimitAreKeptWholeAndLargerOnesAreNeverWritten)
{
    const std::string head = "[Quendril]\r\n; ";
    const std::string tail = "\r\n[Other]\r\nKeepMe=1\r\n";
    const std::string line = "Gamma=1\r\n";
    // The limit applies to the result of a write as well as to the file read. Gamma's line is 9
    // bytes, so a file of kMax - 9 grows to exactly kMax and is accepted, while one of kMax can be
    // read but not added to. At kMax + 1 the file is not read at all, and writing would lose its
    // contents.
    constexpr size_t kMax = platform::ProfileFile::kMaxBytes;
    const struct {
        size_t size;
        bool read;
        bool written;
    } cases[] = {
        {1100000, true, true},
        {kMax - line.size(), true, true},
        {kMax, true, false},
        {kMax + 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // The filler extends the comment line until the whole text has exactly the wanted size.
        const std::string before = head + std::string(c.size - head.size() - tail.size(), 'x') + tail;
        Put(before);
        // KeepMe is on the last line, so finding it shows that the file was read to its end.
        EXPECT_EQ(GetPrivateProfileIntA("Other", "KeepMe", 0, mFile.c_str()), c.read ? 1u : 0u);
        EXPECT_EQ(WritePrivateProfileStringA("Quendril", "Gamma", "1", mFile.c_str()), c.written ? TRUE : FALSE);
        std::string after = before;
        // The tail starts with the CRLF that ends the comment; 2 bytes further is the end of
        // [Quendril], just before [Other].
        if (c.written)
            after.insert(before.size() - tail.size() + 2, line);
        // A plain truth check, so a mismatch does not print two texts of a megabyte or more.
        EXPECT_TRUE(Contents() == after);
        EXPECT_EQ(GetPrivateProfileIntA("Other", "KeepMe", 0, mFile.c_str()), c.read ? 1u : 0u);
    }
}

TEST_F(ProfileTest, APipeAtTheNameReadsAsEmptyAndIsNotReplaced)
{
    ASSERT_EQ(mkfifo(mFile.c_str(), 0600), 0);
    // An ordinary blocking open of a pipe that has no writer would wait forever, so getting the
    // default back also shows that the read does not hang.
    EXPECT_EQ(GetPrivateProfileIntA("S", "A", 3, mFile.c_str()), 3u);
    EXPECT_FALSE(WritePrivateProfileStringA("S", "A", "1", mFile.c_str()));
    struct stat st {};
    ASSERT_EQ(lstat(mFile.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(ProfileTest, AFileTheUserMadeReadOnlyIsReadButNeverReplaced)
{
    const std::string before = "[S]\nA=3\n";
    Put(before);
    // Renaming a new file over this one needs rights on the folder, not on the file, so the mode
    // alone would not stop a replacement. The refusal has to come from a check before it.
    ASSERT_EQ(chmod(mFile.c_str(), 0444), 0);
    EXPECT_EQ(GetPrivateProfileIntA("S", "A", 0, mFile.c_str()), 3u);
    platform::ProfileFile file;
    // ReadOnly is not a failed load: the values are there to read, and only saving is ruled out.
    EXPECT_EQ(file.Load(mFile.c_str()), platform::ProfileFile::Status::ReadOnly);
    EXPECT_FALSE(file.CanSave());
    EXPECT_EQ(file.GetInt("S", "A", 0), 3u);
    EXPECT_FALSE(WritePrivateProfileStringA("S", "A", "4", mFile.c_str()));
    // Bytes held from elsewhere do not replace it either.
    EXPECT_FALSE(platform::ProfileFile("[S]\nA=5\n").Save(mFile.c_str()));
    struct stat st {};
    ASSERT_EQ(stat(mFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(Contents(), before);
    EXPECT_FALSE(access((mFile + ".tmp").c_str(), F_OK) == 0);
}

TEST_F(ProfileTest, AReplaceThatFailsKeepsTheFileAndLeavesNoTemporaryFile)
{
    const std::string before = "[S]\nA=3\n";
    Put(before);
    // Fails the move that puts the new file in place, the point at which a temporary file could be
    // left behind.
    platform::InjectFailure("MoveFileExA", E_FAIL);
    EXPECT_FALSE(WritePrivateProfileStringA("S", "A", "4", mFile.c_str()));
    platform::ClearInjectedFailures();
    EXPECT_EQ(Contents(), before);
    EXPECT_FALSE(access((mFile + ".tmp").c_str(), F_OK) == 0);
    EXPECT_TRUE(WritePrivateProfileStringA("S", "A", "4", mFile.c_str()));
    EXPECT_EQ(GetPrivateProfileIntA("S", "A", 0, mFile.c_str()), 4u);
}

TEST_F(ProfileTest, NamesAndValuesThatWouldNotReadBackAreRefused)
{
    const std::string before = "[S]\r\nA=1\r\n";
    // Each entry would be parsed as something else after writing. For example key "A=B" with value
    // "1" gives the line "A=B=1", which reads back as key A with value "B=1"; a line break in a
    // value or section could smuggle in whole new lines; and a blank before a name is dropped on
    // reading.
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"S", "A", "1\r\n[T]\r\nB=2"},
        {"S", "A=B", "1"},
        {"S", "A\n", "1"},
        {"S", " A", "1"},
        {"S", "[A]", "1"},
        {"S]", "A", "1"},
        {" S", "A", "1"},
        {"S\r\nB=2\r\n[S", "A", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.section) + "|" + c.key + "|" + c.value));
        Put(before);
        EXPECT_FALSE(WritePrivateProfileStringA(c.section, c.key, c.value, mFile.c_str()));
        EXPECT_EQ(Contents(), before);
    }
}

TEST_F(ProfileTest, APassOfChangesInMemoryEndsAsTheSameChangesMadeOneByOne)
{
    // Changes that move later lines about: longer and shorter values, keys added before and after
    // a new section, removals in between.
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } steps[] = {
        {"A", "x", "1"}, {"B", "y", "2"},         {"A", "z", "3"},     {"A", "x", "a much longer value"},
        {"C", "w", "4"}, {"B", "y", ""},          {"A", "x", nullptr}, {"B", "v", "5"},
        {"A", "x", "6"}, {"C", nullptr, nullptr}, {"C", "w", "7"},     {"a", "Z", "8"},
    };
    const std::string start = "; head\n[A]\nq=0\n\n[B]\n";
    Put(start);
    // The same steps go to one object kept in memory and, one call at a time, to the file.
    platform::ProfileFile pass(start);
    for (const auto& step : steps) {
        // The key is null when a section is removed, and a string must not be built from a null
        // pointer.
        SCOPED_TRACE(std::string(step.section) + "." + (step.key != nullptr ? step.key : "-"));
        ASSERT_TRUE(pass.Write(step.section, step.key, step.value));
        ASSERT_TRUE(WritePrivateProfileStringA(step.section, step.key, step.value, mFile.c_str()));
        const std::string file = Contents();
        ASSERT_EQ(pass.GetBytes(), file);
        for (const char* section : {"A", "B", "C"})
            for (const char* key : {"q", "x", "y", "z", "w", "v"}) {
                std::string inPass, inFile;
                // Looks up every name, present or not, in the long-lived object and in one freshly
                // parsed from the file. A position that went stale when earlier lines grew, shrank
                // or vanished would make the two differ.
                EXPECT_EQ(pass.Find(section, key, &inPass), platform::ProfileFile(file).Find(section, key, &inFile));
                EXPECT_EQ(inPass, inFile) << section << "." << key;
            }
    }
    // x was removed and added again, so it now follows z, which took the spelling Z from the last
    // step. An empty value keeps the line "y=", unlike a null one, and [C] is the section made
    // anew after its removal.
    EXPECT_EQ(Contents(), "; head\n[A]\nq=0\nZ=8\nx=6\n\n[B]\ny=\nv=5\n\n[C]\nw=7\n");
}

TEST_F(ProfileTest, StructsRoundTripWithChecksum)
{
    const unsigned char guid[4] = {0x01, 0xAB, 0xFF, 0x10};
    ASSERT_TRUE(WritePrivateProfileStructA("Net", "Guid", guid, sizeof(guid), mFile.c_str()));
    // The bytes are stored as hexadecimal followed by a checksum, the low byte of their sum: 0x01
    // + 0xAB + 0xFF + 0x10 = 0x1BB, hence BB.
    EXPECT_NE(Contents().find("Guid=01ABFF10BB"), std::string::npos);
    unsigned char back[4] = {};
    ASSERT_TRUE(GetPrivateProfileStructA("Net", "Guid", back, sizeof(back), mFile.c_str()));
    EXPECT_EQ(0, std::memcmp(back, guid, 4));
    // The size asked for must equal the stored one; 3 bytes out of 4 is a refusal, not a partial
    // read.
    EXPECT_FALSE(GetPrivateProfileStructA("Net", "Guid", back, 3, mFile.c_str()));
    WritePrivateProfileStringA("Net", "Guid", "01ABFF10BC", mFile.c_str());
    EXPECT_FALSE(GetPrivateProfileStructA("Net", "Guid", back, sizeof(back), mFile.c_str()));
}

} // namespace
