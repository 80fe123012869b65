// The settings file: defaults, forced values, limits, write order and the file's protection.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/DebugLog.h"
#include "core/GameSettings.h"
#include "platform/EscapedText.h"
#include "platform/Files.h"
#include "tests/support/CallRecorder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Every key with its default, in the order the file is written.
std::vector<std::string> DefaultLines()
{
    // Whole files are compared with this list, so an entry's exact text and its place both count.
    // Values stand in their stored form, not the one in memory: Gamma=100000 is a mGamma of 1.0,
    // and each device GUID is 34 digits.
    std::vector<std::string> lines = {"PlayerName=Captain Doe",
                                      "GameName=QUENDRIL",
                                      "LastIPAddr=100.100.100.100",
                                      "MusicOn=0",
                                      "SoundVolume=100",
                                      "3DSoundVolume=100",
                                      "2DSoundVolume=100",
                                      "UISoundVolume=100",
                                      "DetailLevel=7",
                                      "TerrainLOD=3",
                                      "SpecialFX=10",
                                      "ModelLOD=2",
                                      "TerrainShadowsOn=1",
                                      "WaterOn=1",
                                      "ModelShadowsOn=1",
                                      "FogOn=1",
                                      "CloudsOn=1",
                                      "HorizonCullOn=1",
                                      "UseMipMapping=1",
                                      "ScreenSize=10",
                                      "UseHardware=1",
                                      "ScreenWidth=640",
                                      "ScreenHeight=480",
                                      "Gamma=100000",
                                      "AntiAlias=1",
                                      "Language=0",
                                      "UseDisplayDeviceGuid=0",
                                      "UsePrimaryDisplay=0",
                                      "DisplayDeviceGuid=" + std::string(34, '0'),
                                      "UseSoundDeviceGuid=0",
                                      "SoundDeviceGuid=" + std::string(34, '0'),
                                      "MaxSounds=16",
                                      "TempPath=.\\Temp\\",
                                      "ShowIntroMovies=0",
                                      "UseEdgeBumping=1",
                                      "LoggingLevel=0"};
    // The keys count from 1 to 32, while the tests index mIpAddress from 0 to 31. Their default is
    // an empty value, and the key is written all the same.
    for (int i = 1; i <= 32; ++i)
        lines.push_back("IpAddress" + std::to_string(i) + "=");
    for (const char* line :
         {"PreferredNetworkAddress=", "UseDefaultNetworkAddress=1", "BehindFirewall=0", "Password=K74",
          "PasswordRequired=0", "JoinPort=2346", "AnnouncePort=2347", "InfoPort=2348", "ZoneAddress="})
        lines.push_back(line);
    return lines;
}

// Gives each test a folder of its own and collects the log lines. Most tests put bytes into mFile,
// open a GameSettings on mRoot, let it go so that its destructor saves, and then look at the file
// through Lines, Value or Bytes.
class GameSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X in place, so the pattern has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/quendril_settings_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mRoot = pattern;
        mFile = mRoot / "Quendril.ini";
        // The callback holds this fixture's address, so it must be taken out of the global log
        // again before the fixture is destroyed. TearDown does that first.
        gDebugLog.SetCallback([this](const char* text) { mLog.push_back(text); });
    }
    void TearDown() override
    {
        gDebugLog.SetCallback({});
        fs::remove_all(mRoot);
    }

    // Puts the section's header in front, so keys holds just the lines below it, each with its own
    // line end. An earlier file is truncated, which lets a loop over cases start afresh.
    void WriteFile(const std::string& keys) { std::ofstream(mFile, std::ios::binary) << "[Quendril]\r\n" << keys; }
    // Takes the file's whole content, header included, for tests where the bytes outside the
    // section matter too.
    void PutBytes(const std::string& bytes) { std::ofstream(mFile, std::ios::binary) << bytes; }
    std::string Bytes()
    {
        // Opening at the end makes tellg return the size. The file must exist, as there is no size
        // to take otherwise.
        std::ifstream in(mFile, std::ios::binary | std::ios::ate);
        std::string bytes(size_t(in.tellg()), '\0');
        in.seekg(0).read(bytes.data(), std::streamsize(bytes.size()));
        return bytes;
    }
    // The pointer lets a test choose the moment of the save: reset() runs the destructor, which
    // writes the file.
    std::unique_ptr<GameSettings> Open() { return std::make_unique<GameSettings>(mRoot.c_str()); }
    // Reads the file back; the settings object is destroyed first, which writes it.
    std::vector<std::string> Lines()
    {
        std::ifstream in(mFile, std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            // Files with CRLF and with plain line feeds give the same lines here. Tests that care
            // about the line ends compare Bytes instead.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }
    std::string Value(const std::string& key)
    {
        // Searching backwards from position 0 can match at the line's start and nowhere else, so
        // "SoundVolume" does not find "3DSoundVolume=100". The first line with the key wins,
        // whatever its section.
        for (const std::string& line : Lines())
            if (line.rfind(key + "=", 0) == 0)
                return line.substr(key.size() + 1);
        // Differs from an empty string, which is what a key without a value such as "ZoneAddress="
        // gives.
        return "<missing>";
    }

    fs::path mRoot;
    fs::path mFile;
    std::vector<std::string> mLog;
};

TEST_F(GameSettingsTest, AbsentOrEmptyFileGivesEveryKeyWithItsDefaultInWriteOrder)
{
    std::vector<std::string> expected = {"[Quendril]"};
    for (const std::string& line : DefaultLines())
        expected.push_back(line);

    for (bool createEmpty : {false, true}) {
        SCOPED_TRACE(createEmpty ? "empty file" : "absent file");
        // The first pass leaves a complete file behind when it saves. Without this removal the
        // absent case would depend on what came before it.
        fs::remove(mFile);
        if (createEmpty)
            std::ofstream(mFile).flush();
        auto settings = Open();
        EXPECT_STREQ(settings->mPlayerName, "Captain Doe");
        EXPECT_STREQ(settings->mPassword, "K74");
        EXPECT_EQ(settings->mJoinPort, 2346);
        EXPECT_FLOAT_EQ(settings->mGamma, 1.0f);
        EXPECT_STREQ(settings->mTempPath, ".\\Temp\\");
        // The save happens here; reading the lines any earlier would show the file as it was
        // before the run.
        settings.reset();
        EXPECT_EQ(Lines(), expected);
    }
}

TEST_F(GameSettingsTest, UntouchedFileKeepsItsKeysAndGainsTheMissingOnesInWriteOrder)
{
    // The foreign key tells a file that is edited in place from one that is written anew, since
    // rewriting from the known keys would lose it.
    WriteFile("SoundVolume=55\r\nForeignKey=x\r\n");
    auto settings = Open();
    EXPECT_EQ(settings->mSoundVolume, 55);
    settings.reset();

    // Lines already there keep their places at the top, and the missing keys follow in the default
    // order. SoundVolume is left out of the added ones because it must not appear twice.
    std::vector<std::string> expected = {"[Quendril]", "SoundVolume=55", "ForeignKey=x"};
    for (const std::string& line : DefaultLines())
        if (line.rfind("SoundVolume=", 0) != 0)
            expected.push_back(line);
    EXPECT_EQ(Lines(), expected);
}

TEST_F(GameSettingsTest, KeysThatAreWrittenButNeverReadComeBackAsZero)
{
    // Each value differs from the default 0, so a key that was read after all would show up in the
    // fields below.
    WriteFile("MusicOn=1\r\nLanguage=2\r\nShowIntroMovies=1\r\n");
    auto settings = Open();
    EXPECT_EQ(settings->mMusicOn, 0);
    EXPECT_EQ(settings->mLanguage, 0);
    EXPECT_EQ(settings->mShowIntroMovies, 0);
    settings.reset();
    EXPECT_EQ(Value("MusicOn"), "0");
    EXPECT_EQ(Value("Language"), "0");
    EXPECT_EQ(Value("ShowIntroMovies"), "0");
}

TEST_F(GameSettingsTest, FlagsAndNumbersAreReadByTheirOwnRules)
{
    WriteFile("TerrainShadowsOn=2\r\nFogOn=1\r\nAntiAlias=0\r\n"
              "UseDefaultNetworkAddress=2\r\nBehindFirewall=7\r\nPasswordRequired=0\r\n"
              "UseHardware=2\r\nGamma=150000\r\nJoinPort=70000\r\nAnnouncePort=-1\r\n"
              "ScreenWidth=-3\r\nDetailLevel=-1\r\n");
    auto settings = Open();
    // Switches of the display are on only when 1; the network ones whenever not 0.
    EXPECT_EQ(settings->mTerrainShadowsOn, 0);
    EXPECT_EQ(settings->mFogOn, 1);
    EXPECT_EQ(settings->mAntiAlias, 0);
    EXPECT_EQ(settings->mUseDefaultNetworkAddress, 1);
    EXPECT_EQ(settings->mBehindFirewall, 1);
    EXPECT_EQ(settings->mPasswordRequired, 0);
    // This one is neither reduced to 0 or 1 on reading nor kept on writing: 2 stays 2 in memory
    // and goes back to the file as 1.
    EXPECT_EQ(settings->mUseHardware, 2);
    EXPECT_FLOAT_EQ(settings->mGamma, 1.5f);
    // Ports keep their low 16 bits: 70000 - 65536 = 4464, and -1 becomes 65535. The wrapped number
    // is also what the save writes.
    EXPECT_EQ(settings->mJoinPort, 4464);
    EXPECT_EQ(settings->mAnnouncePort, 65535);
    // Plain numbers are taken without a range check, so negative sizes and levels reach the
    // fields, and code using them has to expect that.
    EXPECT_EQ(settings->mScreenWidth, -3);
    EXPECT_EQ(settings->mDetailLevel, -1);
    settings.reset();
    EXPECT_EQ(Value("TerrainShadowsOn"), "0");
    EXPECT_EQ(Value("UseHardware"), "1");
    EXPECT_EQ(Value("BehindFirewall"), "1");
    EXPECT_EQ(Value("Gamma"), "150000");
    EXPECT_EQ(Value("JoinPort"), "4464");
    EXPECT_EQ(Value("DetailLevel"), "-1");
}

TEST_F(GameSettingsTest, NumbersBeyond32BitsReadAndAreWrittenAsTheDefault)
{
    // The numbers lie outside 32 bits, where plain truncation would give a believable wrong value:
    // 4294967296 is 2 to the 32nd and would turn into port 0, and 0x1FFFFFFFF would turn into -1.
    const struct {
        const char* line;
        const char* key;
        const char* written;
    } cases[] = {{"Gamma=99999999999", "Gamma", "100000"},
                 {"SoundVolume=0x1FFFFFFFF", "SoundVolume", "100"},
                 {"DetailLevel=-2147483649", "DetailLevel", "7"},
                 {"JoinPort=4294967296", "JoinPort", "2346"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        WriteFile(std::string(c.line) + "\r\n");
        {
            // The inner scope destroys the settings, and so saves them, before Value reads the
            // file. Gamma is 1.0 in each case, either as the fallback for its own bad number or
            // because its key is absent.
            GameSettings settings(mRoot.c_str());
            EXPECT_FLOAT_EQ(settings.mGamma, 1.0f);
        }
        EXPECT_EQ(Value(c.key), c.written);
    }
}

TEST_F(GameSettingsTest, EveryByteOutsideTheChangedKeysIsKept)
{
    // Line feeds only, a comment, sections of other programs, a NUL byte, an odd line, one value
    // written in another form and one key missing.
    std::string keys;
    for (const std::string& line : DefaultLines())
        if (line.rfind("SoundVolume=", 0) == 0)
            keys += "  SoundVolume = 55 \n";
        else if (line.rfind("InfoPort=", 0) != 0)
            keys += line + "\n";
    // The s suffix builds the string from its full length; as a plain literal it would end at the
    // NUL byte in Blob. The sections before and after show that new keys must go inside the right
    // one, not at the end of the file.
    const std::string before =
        "; by hand\n[Other]\nBlob=a\0b\nno equals sign\n\n[Quendril]\n"s + keys + "\n[Later]\nKeepMe=1\n";
    PutBytes(before);
    Open().reset();
    std::string expected = before;
    // The old line is 20 characters long with its blanks and line feed. Since the key was read as
    // 55 but stood in another form, it is rewritten in the plain form at the same place.
    expected.replace(expected.find("  SoundVolume = 55 \n"), 20, "SoundVolume=55\n");
    // The search finds the line feed that ends the last key, and adding 1 steps past it. So the
    // missing key belongs after the section's last key but before the blank line that parts it
    // from the next section.
    expected.insert(expected.find("\n\n[Later]") + 1, "InfoPort=2348\n");
    EXPECT_EQ(Bytes(), expected);
    // Read once more and written back, nothing changes.
    Open().reset();
    EXPECT_EQ(Bytes(), expected);
}

TEST_F(GameSettingsTest, AFileAboveTheLimitGivesTheDefaultsAndIsLeftUntouched)
{
    // One line of 20 MB, its middle left as a hole of zero bytes so that it costs no writing.
    const std::string head = "[Quendril]\r\nSoundVolume=55\r\n; ";
    const std::string tail = "\r\nMaxSounds=8\r\n";
    constexpr off_t kTailAt = 20 << 20;
    {
        std::ofstream out(mFile, std::ios::binary);
        out << head;
        // Seeking past the end and writing there leaves a gap that reads as zeros. The tail holds
        // a second key, so a reader that stopped at the limit and kept what it had would show 55,
        // and one that went on would show 8.
        out.seekp(kTailAt) << tail;
    }
    auto settings = Open();
    EXPECT_EQ(settings->mSoundVolume, 100);
    EXPECT_EQ(settings->mMaxSounds, 16);
    // Changes a value so that there is something to save; the file must stay untouched even so.
    settings->mSoundVolume = 20;
    settings.reset();

    const std::string after = Bytes();
    // Has to hold before the comparisons below, because substr throws when its start lies beyond
    // the end of a shorter file.
    ASSERT_EQ(after.size(), size_t(kTailAt) + tail.size());
    EXPECT_EQ(after.substr(0, head.size()), head);
    // The first byte after the head that is not zero must be the tail's first one, which checks
    // the whole gap without comparing 20 MB to a second string.
    EXPECT_EQ(after.find_first_not_of('\0', head.size()), size_t(kTailAt));
    EXPECT_EQ(after.substr(size_t(kTailAt)), tail);
    // Said when read, and at the exit that the run's settings are not saved.
    ASSERT_EQ(mLog.size(), 2u);
    EXPECT_NE(mLog[0].find("Quendril.ini is larger than"), std::string::npos) << mLog[0];
    EXPECT_NE(mLog[1].find("Quendril.ini (File too large): the settings are not saved"), std::string::npos) << mLog[1];
}

TEST_F(GameSettingsTest, AFileThatWouldGrowAboveTheLimitIsReadButNotSaved)
{
    const std::string head = "[Quendril]\r\nSoundVolume=55\r\n; ";
    // The comment line fills the file to exactly 4 MB, 4194304 bytes, with the 2 taken off for the
    // closing CRLF. That size is still read, but adding the missing keys would push it over.
    const std::string before = head + std::string((4 << 20) - head.size() - 2, 'x') + "\r\n";
    PutBytes(before);
    auto settings = Open();
    EXPECT_EQ(settings->mSoundVolume, 55);
    settings.reset();
    // Compared as a truth value so that a mismatch does not print two strings of 4 MB.
    EXPECT_TRUE(Bytes() == before);
    // One line and not two, as in the tests where reading fails as well: here the read succeeds
    // and just the save is refused.
    ASSERT_EQ(mLog.size(), 1u);
    EXPECT_NE(mLog[0].find("not saved"), std::string::npos) << mLog[0];
}

TEST_F(GameSettingsTest, AFolderAtTheFileNameGivesTheDefaultsAndIsLeftAlone)
{
    fs::create_directory(mFile);
    // With something inside, the folder can be neither replaced by a rename nor removed as an
    // empty one without the check below noticing.
    fs::create_directory(mFile / "inside");
    auto settings = Open();
    EXPECT_EQ(settings->mJoinPort, 2346);
    settings.reset();
    EXPECT_TRUE(fs::is_directory(mFile / "inside"));
    // Said when read, and at the exit that the run's settings are not saved.
    ASSERT_EQ(mLog.size(), 2u);
    EXPECT_NE(mLog[0].find("cannot read"), std::string::npos) << mLog[0];
    EXPECT_NE(mLog[1].find("Quendril.ini (Is a directory): the settings are not saved"), std::string::npos) << mLog[1];
}

// A file the user made read-only stays as it is; a save that fails (a full disk, a read-only
// folder: the replacing rename is refused) keeps the file too. Either is said once in the log.
TEST_F(GameSettingsTest, AFileThatIsNotSavedStaysAsItWasAndTheLogSaysSo)
{
    // readOnly picks the way in which the save is kept from happening, and said is the part of the
    // log line that tells the two apart.
    struct Case {
        const char* name;
        bool readOnly;
        const char* said;
    };
    for (const Case& c :
         {Case{"read-only file", true, "may not be written"}, Case{"failed replace", false, "cannot write"}}) {
        SCOPED_TRACE(c.name);
        const std::string before = "[Quendril]\r\nSoundVolume=55\r\n";
        PutBytes(before);
        if (c.readOnly)
            ASSERT_EQ(chmod(mFile.c_str(), 0444), 0);
        auto settings = Open();
        EXPECT_EQ(settings->mSoundVolume, 55);
        settings->mSoundVolume = 20;
        // Drops what opening the file may have logged, so that the count below covers the two
        // saves alone.
        mLog.clear();
        // Both saves that follow, the explicit Write and the destructor's, must meet this failure,
        // as the two log lines below require.
        if (!c.readOnly)
            platform::InjectFailure("MoveFileExA", E_FAIL, 0, 2);
        EXPECT_FALSE(settings->Write(settings->mFileName));
        settings.reset(); // the exit's save fails the same way
        // The injected failure would otherwise reach into the next case or the writable file at
        // the end.
        platform::ClearInjectedFailures();
        EXPECT_TRUE(Bytes() == before);
        // A refused save must also clear away the temporary file that it wrote first.
        EXPECT_FALSE(fs::exists(mRoot / "Quendril.ini.tmp"));
        ASSERT_EQ(mLog.size(), 2u);
        for (const std::string& line : mLog) {
            EXPECT_NE(line.find(c.said), std::string::npos) << line;
            EXPECT_NE(line.find(mFile.string()), std::string::npos) << line;
        }
        // Works for the read-only file too, since removing a file needs write permission on its
        // folder and not on the file.
        fs::remove(mFile);
    }
    // A writable file is saved and says nothing.
    auto settings = Open();
    mLog.clear();
    EXPECT_TRUE(settings->Write(settings->mFileName));
    EXPECT_TRUE(mLog.empty());
}

// Whatever keeps the file from being written, the write and the exit's save each say it in the
// log, naming what stood in the way (the file, or the temporary file written first) and the
// system's reason, and the caller hears the same; a name from outside is escaped in the log.
TEST_F(GameSettingsTest, ASaveThatFailsSaysTheFileInTheWayAndWhy)
{
    // Says how the loop sets up each case: a folder at the name, an injected error, a mode without
    // write permission, or a settings folder that does not exist.
    enum Obstacle { kFolder, kFullDisk, kReadOnly, kNoFolder };
    struct Case {
        const char* name;
        Obstacle obstacle;
        const char* folder;   // the settings' folder below the test's own
        const char* inTheWay; // what stands in the way, in that folder
        std::string reason;   // the system's words for it
    };
    for (const Case& c :
         {Case{"folder at the temporary file's name", kFolder, "", "Quendril.ini.tmp", "Is a directory"},
          Case{"folder at the file's name", kFolder, "", "Quendril.ini", "Is a directory"},
          Case{"full disk", kFullDisk, "", "Quendril.ini", "No space left on device"},
          Case{"read-only file", kReadOnly, "", "Quendril.ini", "Permission denied"},
          Case{"missing folder", kNoFolder, "gone\nnow", "Quendril.ini", "No such file or directory"}}) {
        SCOPED_TRACE(c.name);
        // The missing folder's name contains a line feed, which makes the escaped form in the log
        // differ from the real path.
        const fs::path folder = c.folder[0] == '\0' ? mRoot : mRoot / c.folder;
        const fs::path inTheWay = folder / c.inTheWay;
        // Creating the inner folder also creates the one in the way, and leaves it non-empty so
        // that it cannot be quietly replaced.
        if (c.obstacle == kFolder)
            fs::create_directories(inTheWay / "inside");
        if (c.obstacle == kReadOnly) {
            PutBytes("[Quendril]\r\nSoundVolume=55\r\n");
            ASSERT_EQ(chmod(mFile.c_str(), 0444), 0);
        }
        auto settings = std::make_unique<GameSettings>(folder.c_str());
        settings->mSoundVolume = 20;
        mLog.clear();
        // The error number travels inside the HRESULT and has to come out again as the system's
        // own words for a full disk.
        if (c.obstacle == kFullDisk)
            platform::InjectFailure("MoveFileExA", HRESULT(ENOSPC), 0, 2);
        GameSettings::WriteFailure failure;
        EXPECT_FALSE(settings->Write(settings->mFileName, &failure));
        // The caller gets the path unescaped, fit for further use, while the log lines below must
        // hold the escaped form.
        EXPECT_EQ(failure.path, inTheWay.string());
        EXPECT_EQ(platform::WriteFailureReason(failure.error), c.reason);
        settings.reset(); // the exit's save
        platform::ClearInjectedFailures();
        ASSERT_EQ(mLog.size(), 2u);
        for (const std::string& line : mLog) {
            // The read-only case has its own wording, path then "may", while the others put the
            // reason in brackets right after the path. Checking the next characters also ensures
            // that Quendril.ini is not mistaken for Quendril.ini.tmp.
            EXPECT_NE(line.find(platform::Escaped(inTheWay.string()) + (c.obstacle == kReadOnly ? " may" : " (")),
                      std::string::npos)
                << line;
            EXPECT_NE(line.find("(" + c.reason + ")"), std::string::npos) << line;
            EXPECT_NE(line.find("the settings are not saved"), std::string::npos) << line;
        }
        if (c.obstacle == kFolder)
            EXPECT_TRUE(fs::is_directory(inTheWay / "inside"));
        else
            EXPECT_FALSE(fs::exists(folder / "Quendril.ini.tmp"));
        fs::remove_all(inTheWay);
    }
}

TEST_F(GameSettingsTest, NamesWithoutLettersOrDigitsFallBackAndLongNamesAreCut)
{
    struct Case {
        const char* stored;
        const char* playerName;
        const char* gameName;
    };
    // The player name keeps 21 characters, a to u, and the game name 22, a to v. In the last case
    // the x lies beyond both cuts, so the fallback proves that the name is cut first and searched
    // for letters or digits afterwards. Bytes above 127 do not count as letters.
    const Case cases[] = {
        {"Ann", "Ann", "Ann"},
        {"   ", "Captain Doe", "QUENDRIL"},
        {"-- !! ..", "Captain Doe", "QUENDRIL"},
        {"\xC4\xD6\xDC", "Captain Doe", "QUENDRIL"},
        {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstu", "abcdefghijklmnopqrstuv"},
        {"!!!!!!!!!!!!!!!!!!!!!!x", "Captain Doe", "QUENDRIL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        WriteFile(std::string("PlayerName=") + c.stored + "\r\nGameName=" + c.stored + "\r\n");
        GameSettings settings(mRoot.c_str());
        EXPECT_STREQ(settings.mPlayerName, c.playerName);
        EXPECT_STREQ(settings.mGameName, c.gameName);
    }
}

TEST_F(GameSettingsTest, GammaIsWrittenAsTheRoundedHundredThousandfold)
{
    // 1.234567 gives 123456.7 and is rounded up to 123457. A value too large for 32 bits stops at
    // 2147483647, and a NaN, which has no integer form, is written as the default 100000. Negative
    // values keep their sign.
    const struct {
        float gamma;
        const char* written;
    } cases[] = {{1.234567f, "123457"}, {0.5f, "50000"},       {5.0f, "500000"},
                 {-0.25f, "-25000"},    {1e30f, "2147483647"}, {std::nanf(""), "100000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        {
            GameSettings settings(mRoot.c_str());
            settings.mGamma = c.gamma;
        }
        EXPECT_EQ(Value("Gamma"), c.written);
    }
}

TEST_F(GameSettingsTest, ChangedValuesSurviveTheNextRun)
{
    {
        GameSettings settings(mRoot.c_str());
        for (int i = 0; i < GameSettings::kGuidSize; ++i) {
            // The two GUIDs get different patterns, one with the high bit set in its bytes and one
            // that starts 00, 11, 22, so swapped fields, swapped digits or sign trouble would all
            // show.
            settings.mDisplayDeviceGuid[i] = uint8_t(0xF0 + i);
            settings.mSoundDeviceGuid[i] = uint8_t(i * 17);
        }
        // Filling the first and the last address, with the second checked to be empty, catches a
        // list that is shifted by one or cut short.
        settings.mIpAddress[0] = "10.1.2.3";
        settings.mIpAddress[31] = "last.example";
        settings.mPassword = "Secret pass";
        settings.mPlayerName = "Major Roe";
        settings.mLanguage = 1;
        settings.mMusicOn = 1;
        settings.mInfoPort = 4000;
        settings.mZoneAddress = "https://example.invalid/p";
        settings.mPreferredNetworkAddress = "192.168.0.9";
        settings.mUseDefaultNetworkAddress = 0;
    }
    // A second object on the same folder stands for the next run; it can know the values only from
    // the file that the first one saved.
    GameSettings settings(mRoot.c_str());
    for (int i = 0; i < GameSettings::kGuidSize; ++i) {
        EXPECT_EQ(settings.mDisplayDeviceGuid[i], uint8_t(0xF0 + i));
        EXPECT_EQ(settings.mSoundDeviceGuid[i], uint8_t(i * 17));
    }
    EXPECT_STREQ(settings.mIpAddress[0], "10.1.2.3");
    EXPECT_STREQ(settings.mIpAddress[1], "");
    EXPECT_STREQ(settings.mIpAddress[31], "last.example");
    EXPECT_STREQ(settings.mPassword, "Secret pass");
    EXPECT_STREQ(settings.mPlayerName, "Major Roe");
    EXPECT_EQ(settings.mInfoPort, 4000);
    EXPECT_STREQ(settings.mZoneAddress, "https://example.invalid/p");
    EXPECT_STREQ(settings.mPreferredNetworkAddress, "192.168.0.9");
    EXPECT_EQ(settings.mUseDefaultNetworkAddress, 0);
    // Written as changed, but never taken from the file.
    EXPECT_EQ(settings.mLanguage, 0);
    EXPECT_EQ(settings.mMusicOn, 0);
}

// What the player typed comes back whole: the reader drops the blanks around a value and a pair of
// quotes around it, so a password typed with a blank at its end would no longer let anyone in.
TEST_F(GameSettingsTest, TextsWithBlankEdgesOrQuotesComeBackAsTyped)
{
    // Besides blanks and full pairs of quotes, the list has a single quote character and quotes
    // that do not enclose the whole text. "plain" comes last because the check after the loop
    // looks at the file it leaves.
    const std::string texts[] = {"pass ", " pass", "\"pass\"", "'pass'", "\"", "a\"b\"", "plain"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        fs::remove(mFile);
        {
            GameSettings settings(mRoot.c_str());
            settings.mPassword = text.c_str();
            // The added letters keep the name from falling back to the default when the text is
            // nothing but a quote, and the blank after them tests the right edge for every text.
            settings.mPlayerName = (text + "Ann ").c_str();
        }
        GameSettings settings(mRoot.c_str());
        EXPECT_STREQ(settings.mPassword, text.c_str());
        EXPECT_STREQ(settings.mPlayerName, (text + "Ann ").c_str());
    }
    // A text without blank edges or quotes is stored as it is, with no protection added around it.
    EXPECT_EQ(Value("Password"), "plain");
}

TEST_F(GameSettingsTest, ABrokenGuidLeavesTheDeviceGuidZero)
{
    // The first value is too short. The second has the full 34 digits of a stored GUID, so it is
    // refused for its content and not for its length; had it been taken, the bytes would be 255.
    WriteFile("DisplayDeviceGuid=0102\r\nSoundDeviceGuid=" + std::string(32, 'F') + "00\r\n");
    GameSettings settings(mRoot.c_str());
    for (int i = 0; i < GameSettings::kGuidSize; ++i) {
        EXPECT_EQ(settings.mDisplayDeviceGuid[i], 0);
        EXPECT_EQ(settings.mSoundDeviceGuid[i], 0);
    }
}

TEST_F(GameSettingsTest, ScreenSizeIsClampedWhereUsedButKeptAsStored)
{
    // The usable range is 0 to 10 and the scale is 0.5 plus 0.05 for each step: 9 gives 0.95, and
    // -5 is used as 0 and gives 0.5. The stored number may be anything in 32 bits.
    const struct {
        const char* stored;
        int used;
        float scale;
    } cases[] = {{"10", 10, 1.0f}, {"9", 9, 0.95f},          {"0", 0, 0.5f},          {"-5", 0, 0.5f},
                 {"11", 10, 1.0f}, {"2147483647", 10, 1.0f}, {"-2147483648", 0, 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        WriteFile(std::string("ScreenSize=") + c.stored + "\r\n");
        {
            GameSettings settings(mRoot.c_str());
            EXPECT_EQ(settings.mScreenSize, std::stoi(c.stored));
            EXPECT_EQ(settings.GetScreenSize(), c.used);
            EXPECT_FLOAT_EQ(settings.GetViewScale(), c.scale);
        }
        // The save writes the raw number back, not the clamped one, so 11 stays 11 in the file
        // although it is used as 10.
        EXPECT_EQ(Value("ScreenSize"), c.stored);
    }
}

TEST_F(GameSettingsTest, InterfaceVolumeIsStoredRounded)
{
    GameSettings settings(mRoot.c_str());
    settings.SetUISoundVolume(45.6f);
    EXPECT_EQ(settings.mUISoundVolume, 46);
    // A NaN is ignored and the previous volume stays, whereas a number too large for the field
    // stops at the highest 32-bit value.
    settings.SetUISoundVolume(std::nanf(""));
    EXPECT_EQ(settings.mUISoundVolume, 46);
    settings.SetUISoundVolume(1e20f);
    EXPECT_EQ(settings.mUISoundVolume, 2147483647);
}

TEST_F(GameSettingsTest, PasswordNeverReachesTheLog)
{
    // Covers the default password from a missing key, the same one stored, and one of the player's
    // own. Each goes through opening, reading again, an explicit write and the destructor's save.
    for (const char* stored : {"", "Password=K74\r\n", "Password=hunter2\r\n"}) {
        WriteFile(stored);
        auto settings = Open();
        settings->Read(nullptr);
        settings->Write(mFile.c_str());
        settings.reset();
    }
    for (const std::string& line : mLog) {
        EXPECT_EQ(line.find("K74"), std::string::npos) << line;
        EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
    }
}

TEST_F(GameSettingsTest, FileIsReadableByItsOwnerOnly)
{
    Open().reset();
    // The word struct is needed because the function stat hides the type of the same name.
    struct stat info {};
    ASSERT_EQ(stat(mFile.c_str(), &info), 0);
    // The mask drops the file type, which st_mode holds in its upper bits, and leaves the
    // permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A file that others could read is replaced by an owner-only one when saved.
    ASSERT_EQ(chmod(mFile.c_str(), 0644), 0);
    Open().reset();
    ASSERT_EQ(stat(mFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(GameSettingsTest, WithoutBaseFolderTheWorkingFolderHoldsTheFile)
{
    const fs::path previous = fs::current_path();
    // The working folder belongs to the whole process, so it has to be set back before the test
    // ends and the folder is removed.
    fs::current_path(mRoot);
    WriteFile("MaxSounds=8\r\n");
    {
        GameSettings settings("");
        EXPECT_STREQ(settings.mFileName, "Quendril.ini");
        EXPECT_EQ(settings.mMaxSounds, 8);
        settings.mMaxSounds = 16;
        // Reading with no name goes back to the object's own file: the 16 set above is replaced by
        // the stored 8.
        settings.Read(nullptr);
        EXPECT_EQ(settings.mMaxSounds, 8);
        // Saved when this scope closes, while the working folder is still mRoot. The relative name
        // would lead elsewhere once the old folder is restored.
        settings.mMaxSounds = 12;
    }
    fs::current_path(previous);
    EXPECT_EQ(Value("MaxSounds"), "12");
}

TEST(ContainsAlphanumeric, CountsOnlyAsciiLettersAndDigits)
{
    // Letters of other alphabets, here bytes above 127, do not count by themselves, nor do they
    // hide an ASCII letter that follows them.
    const struct {
        const char* text;
        bool expected;
    } cases[] = {{"", false}, {" .,;!?-_", false}, {"\xE9\xC4\xFF", false},
                 {"a", true}, {"  7  ", true},     {"\xE9Z", true}};
    for (const auto& c : cases)
        EXPECT_EQ(ContainsAlphanumeric(String(c.text)), c.expected) << c.text;
    EXPECT_FALSE(ContainsAlphanumeric(String()));
}

} // namespace
