// The program's data folders, all derived from the folder it starts in.
#pragma once

#include "core/String.h"

class LanguageManager;

class PathManager {
public:
    PathManager() = default;
    PathManager(const PathManager&) = delete;
    PathManager& operator=(const PathManager&) = delete;
    virtual ~PathManager() = default;

    // Sets every folder from the base: base, base + "\scenarios\", base + "\text\interface",
    // base + "\text", base + "\text\font", base + "\save\".
    void SetFolders(const String& baseFolder);

    // The folder of the running program (its own file's, not the working folder); empty when it
    // cannot be found. No "/" at the end.
    void FindProgramFolder();
    void SetProgramFolder(const String& folder) { mProgramFolder = folder; }
    const String& GetProgramFolder() const { return mProgramFolder; }

    const String& GetBaseFolder() const { return mBaseFolder; }
    // World files, mission descriptions, map pictures and the campaigns' scenario lists; ends with "\".
    const String& GetScenariosFolder() const { return mScenariosFolder; }
    const String& GetInterfaceTextFolder() const { return mInterfaceTextFolder; }
    const String& GetTextFolder() const { return mTextFolder; }
    const String& GetFontFolder() const { return mFontFolder; }
    // One folder per campaign lies below it; ends with "\".
    const String& GetSaveFolder() const { return mSaveFolder; }

    // A world file or mission description named by the player or the command line: only a bare
    // file name is accepted, and it is looked for in the scenarios folder. Empty when refused.
    String GetMissionPath(const String& fileName) const;
    // Text folder + "\" + the language's folder name (empty name outside the list).
    String GetLanguageFolder(const LanguageManager& languages, int languageIndex) const;

private:
    String mProgramFolder{""};
    String mBaseFolder;
    String mScenariosFolder;
    String mInterfaceTextFolder;
    String mTextFolder;
    String mFontFolder;
    String mSaveFolder;
};
