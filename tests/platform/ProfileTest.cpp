// Settings files and the single-instance lock.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/Profile.h"
#include "platform/SingleInstance.h"
#include "platform/Window.h"

namespace {

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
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
    std::string Contents()
    {
        std::ifstream in(mFile);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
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
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(GetPrivateProfileIntA("SETTINGS", "port", 0, mFile.c_str()), 2301u);
}

TEST_F(ProfileTest, WritesKeepOrderAndOtherSections)
{
    WritePrivateProfileStringA("Game", "A", "1", mFile.c_str());
    WritePrivateProfileStringA("Game", "B", "2", mFile.c_str());
    WritePrivateProfileStringA("Sound", "Volume", "80", mFile.c_str());
    WritePrivateProfileStringA("game", "a", "10", mFile.c_str());
    WritePrivateProfileStringA("Game", "C", "3", mFile.c_str());
    EXPECT_EQ(Contents(), "[Game]\r\na=10\r\nB=2\r\nC=3\r\n\r\n[Sound]\r\nVolume=80\r\n");
    WritePrivateProfileStringA("Game", "B", nullptr, mFile.c_str());
    WritePrivateProfileStringA("Sound", nullptr, nullptr, mFile.c_str());
    EXPECT_EQ(Contents(), "[Game]\r\na=10\r\nC=3\r\n\r\n");
}

TEST_F(ProfileTest, ValuesParseAndCut)
{
    { std::ofstream(mFile) << "[S]\n Neg = -5 \nHex=0x1F\nWord=abc\nQuoted=\"a b\"\nLong=abcdefghij\n"; }
    struct Case {
        const char* key;
        UINT value;
    };
    for (const Case& c : {Case{"Neg", UINT(-5)}, Case{"Hex", 31u}, Case{"Word", 0u}, Case{"None", 7u}})
        EXPECT_EQ(GetPrivateProfileIntA("S", c.key, 7, mFile.c_str()), c.value) << c.key;
    char out[5];
    EXPECT_EQ(GetPrivateProfileStringA("S", "Long", "", out, sizeof(out), mFile.c_str()), 4u);
    EXPECT_STREQ(out, "abcd");
    EXPECT_EQ(GetPrivateProfileStringA("S", "Quoted", "", out, sizeof(out), mFile.c_str()), 3u);
    EXPECT_STREQ(out, "a b");
}

TEST_F(ProfileTest, StructsRoundTripWithChecksum)
{
    const unsigned char guid[4] = {0x01, 0xAB, 0xFF, 0x10};
    ASSERT_TRUE(WritePrivateProfileStructA("Net", "Guid", guid, sizeof(guid), mFile.c_str()));
    EXPECT_NE(Contents().find("Guid=01ABFF10BB"), std::string::npos);
    unsigned char back[4] = {};
    ASSERT_TRUE(GetPrivateProfileStructA("Net", "Guid", back, sizeof(back), mFile.c_str()));
    EXPECT_EQ(0, std::memcmp(back, guid, 4));
    EXPECT_FALSE(GetPrivateProfileStructA("Net", "Guid", back, 3, mFile.c_str()));
    WritePrivateProfileStringA("Net", "Guid", "01ABFF10BC", mFile.c_str());
    EXPECT_FALSE(GetPrivateProfileStructA("Net", "Guid", back, sizeof(back), mFile.c_str()));
}

TEST(SingleInstance, ASecondHolderIsToldTheMappingExists)
{
    const std::string name = "QuendrilTest" + std::to_string(getpid());
    HANDLE first = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 32, name.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE second = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 32, name.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_TRUE(CloseHandle(first));
    HANDLE third = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 32, name.c_str());
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(CloseHandle(third));
    EXPECT_FALSE(CloseHandle(nullptr));
}

} // namespace
