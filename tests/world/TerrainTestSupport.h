// A folder per test for tools-written terrain files, with the debug log collected.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/DebugLog.h"
#include "tools/QuadrantFileWriter.h"

// Gives each test its own folder under /tmp with "terrain" and "tmp" inside, and makes it the
// current folder and TMPDIR for the test's duration. Tests write quadrant files through the
// helpers, load them by the returned game path, then ask about log lines, mappings and leftover
// temporary files. SetUp saves the old folder and TMPDIR, and TearDown puts them back before it
// deletes the tree. The log callback fills mLog through this object.
class TerrainFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        mOldFolder = fs::current_path();
        char pattern[] = "/tmp/quendril_terrain_XXXXXX";
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array and holds
        // the real folder name afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mFolder = pattern;
        fs::create_directories(mFolder / "terrain");
        fs::create_directories(mFolder / "tmp");
        fs::current_path(mFolder);
        const char* old = std::getenv("TMPDIR");
        mHadTmpDir = old != nullptr;
        if (mHadTmpDir)
            mOldTmpDir = old;
        setenv("TMPDIR", (mFolder / "tmp").c_str(), 1);
        gDebugLog.SetDebuggerOutput(false);
        gDebugLog.SetCallback([this](const char* line) {
            std::string text(line);
            // Line ends are stripped so that mLog holds the bare text of a message.
            while (!text.empty() && text.back() == '\n')
                text.pop_back();
            mLog.push_back(text);
        });
    }
    void TearDown() override
    {
        // The callback captures this object, so it has to be gone before the fixture is destroyed.
        gDebugLog.SetCallback({});
        if (mHadTmpDir)
            setenv("TMPDIR", mOldTmpDir.c_str(), 1);
        else
            unsetenv("TMPDIR");
        // The process leaves the test folder before the folder is removed. The error code keeps a
        // failed removal from throwing.
        std::filesystem::current_path(mOldFolder);
        std::error_code error;
        std::filesystem::remove_all(mFolder, error);
    }

    // Writes terrain/<name> and returns its game path.
    std::string WriteTerrain(const std::string& name, const quadrantwriter::Options& options)
    {
        return WriteTerrainBytes(name, quadrantwriter::Write(options));
    }
    std::string WriteTerrainBytes(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        EXPECT_TRUE(quadrantwriter::WriteFile((mFolder / "terrain" / name).string(), bytes));
        // The path is relative and resolves through the current folder that SetUp chose.
        return ".\\terrain\\" + name;
    }

    bool Logged(const std::string& text) const
    {
        for (const std::string& line : mLog)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    int CountLogged(const std::string& text) const
    {
        int count = 0;
        for (const std::string& line : mLog)
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    // Whether any file of the test folder is still mapped into the process.
    bool AnythingMapped() const
    {
        // Linux lists the process's mappings here with the path of each mapped file.
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line))
            if (line.find(mFolder.string()) != std::string::npos)
                return true;
        return false;
    }

    std::vector<std::string> TempFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mFolder / "tmp"))
            names.push_back(entry.path().string());
        return names;
    }

    std::filesystem::path mFolder;
    std::filesystem::path mOldFolder;
    bool mHadTmpDir = false;
    std::string mOldTmpDir;
    std::vector<std::string> mLog;
};
