// Registry values read from the key file under the user's configuration folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Registry.h"
#include "tests/support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

// Checks that registry calls are answered from Registry.ini, in which a section is named by root
// and key path and its entries are the values. SetUp points XDG_CONFIG_HOME at a fresh folder, so
// the user's own configuration is not touched; tests write the key file there, open a key and
// query it. The environment belongs to the whole process, so SavedVariable members put it back
// after each test.
constexpr const char* kKey = "Software\\Marrowfen\\Quendril Demo";

// Keeps an environment variable as it was.
class SavedVariable {
public:
    // Keeps the name as a pointer, so it must outlive the object, as the literals used here do.
    // The value is copied because a later setenv may invalidate what getenv returned.
    explicit SavedVariable(const char* name) : mName(name)
    {
        const char* value = std::getenv(name);
        mHad = value != nullptr;
        mValue = mHad ? value : "";
    }
    ~SavedVariable()
    {
        // Unset and empty are different states, so a variable that did not exist is removed again
        // rather than set to "".
        if (mHad)
            setenv(mName, mValue.c_str(), 1);
        else
            unsetenv(mName);
    }

private:
    const char* mName;
    bool mHad = false;
    std::string mValue;
};

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mFolder = testsupport::FreshTestFolder("registry");
        fs::create_directories(mFolder / "Quendril");
        setenv("XDG_CONFIG_HOME", mFolder.c_str(), 1);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(mFolder, ignored);
    }
    // Needs the Quendril folder that SetUp creates; the stream would not make it.
    void WriteKeyFile(const std::string& text) { std::ofstream(mFolder / "Quendril" / "Registry.ini") << text; }

    // Members are built before SetUp and destroyed after TearDown, so they hold the values from
    // before the first setenv. HOME is saved too because a test changes and removes it.
    SavedVariable mConfig{"XDG_CONFIG_HOME"};
    SavedVariable mHome{"HOME"};
    fs::path mFolder;
};

TEST_F(RegistryTest, TheKeyFileLiesInTheConfigurationFolder)
{
    EXPECT_EQ(platform::RegistryKeyFilePath(), (mFolder / "Quendril" / "Registry.ini").native());
    // A relative or missing XDG_CONFIG_HOME falls back on ~/.config.
    setenv("HOME", "/home/someone", 1);
    for (const char* config : {"relative/config", ""}) {
        setenv("XDG_CONFIG_HOME", config, 1);
        EXPECT_EQ(platform::RegistryKeyFilePath(), "/home/someone/.config/Quendril/Registry.ini");
    }
    // With neither variable there is no place for the file: the path is empty, and opening a key
    // reports it as not found.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    EXPECT_EQ(platform::RegistryKeyFilePath(), "");
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE, &key), ERROR_REG_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, TextValuesComeWithTheirTerminatorAndTheirSize)
{
    WriteKeyFile("[HKEY_LOCAL_MACHINE\\Software\\Marrowfen\\Quendril Demo]\nPath=/games/quendril\n");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE, &key), ERROR_REG_SUCCESS);
    DWORD type = 0;
    DWORD size = 0;
    // Null data with a size asks only how much room is needed. The name matches "Path" whatever
    // its case.
    EXPECT_EQ(RegQueryValueExA(key, "path", nullptr, &type, nullptr, &size), ERROR_REG_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 16u); // the text and its terminator

    // "/games/quendril" is 15 characters, so 16 bytes are needed. A buffer of 15 would hold the
    // text but not its terminator and is refused. The size comes back as 16 in every case, whether
    // as the amount copied or the amount to provide.
    const struct {
        DWORD size;
        LSTATUS status;
        DWORD sizeAfter;
    } cases[] = {
        {16, ERROR_REG_SUCCESS, 16}, {64, ERROR_REG_SUCCESS, 16}, {15, ERROR_MORE_DATA, 16}, {0, ERROR_MORE_DATA, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        char data[64];
        // Fills the buffer with a character the value does not contain, so that a partial copy can
        // be noticed.
        std::fill(std::begin(data), std::end(data), '#');
        size = c.size;
        EXPECT_EQ(RegQueryValueExA(key, "Path", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size), c.status);
        EXPECT_EQ(size, c.sizeAfter);
        if (c.status == ERROR_REG_SUCCESS)
            EXPECT_STREQ(data, "/games/quendril");
        else
            EXPECT_EQ(data[0], '#'); // nothing copied
    }
    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, nullptr, nullptr, &size), ERROR_REG_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(key), ERROR_REG_SUCCESS);
    // A closed handle must be recognised as such by later calls, both closing and querying.
    EXPECT_EQ(RegCloseKey(key), ERROR_REG_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExA(key, "Path", nullptr, nullptr, nullptr, &size), ERROR_REG_INVALID_HANDLE);
}

TEST_F(RegistryTest, KeysOpenForReadingOnly)
{
    WriteKeyFile("[HKEY_LOCAL_MACHINE\\Software\\Marrowfen\\Quendril Demo]\nPath=x\n");
    HKEY key = nullptr;
    // One right beyond KEY_QUERY_VALUE refuses the whole open, and key stays null.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE | 0x2, &key), ERROR_REG_ACCESS_DENIED);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(RegOpenKeyExA(nullptr, kKey, 0, KEY_QUERY_VALUE, &key), ERROR_REG_INVALID_PARAMETER);
    // The same path under another root is another key.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &key), ERROR_REG_SUCCESS);
    // The open under HKEY_CURRENT_USER succeeded although the file has no such section; the
    // absence shows only when a value is queried.
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Path", nullptr, nullptr, nullptr, &size), ERROR_REG_FILE_NOT_FOUND);
    RegCloseKey(key);
    fs::remove(mFolder / "Quendril" / "Registry.ini");
    // Without the file even the open fails, and the attempt must not create one.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE, &key), ERROR_REG_FILE_NOT_FOUND);
    EXPECT_FALSE(fs::exists(mFolder / "Quendril" / "Registry.ini")); // nothing made
}

} // namespace
