// The program's data folders.
#include "app/PathManager.h"

#include "app/LanguageManager.h"
#include "core/DebugLog.h"
#include "core/FileName.h"

// The base folder comes without a trailing separator, as each suffix starts with one. The scenario
// and save folders end in a backslash, ready for a file name; the text folders do not, so
// GetLanguageFolder adds its own.
void PathManager::SetFolders(const String& baseFolder)
{
    mBaseFolder = baseFolder;
    mScenariosFolder = baseFolder + "\\scenarios\\";
    mInterfaceTextFolder = baseFolder + "\\text\\interface";
    mTextFolder = baseFolder + "\\text";
    mFontFolder = baseFolder + "\\text\\font";
    mSaveFolder = baseFolder + "\\save\\";
}

String PathManager::GetMissionPath(const String& fileName) const
{
    if (!FileName::IsBareFileName(fileName)) {
        gDebugLog << "PathManager: \"" << fileName << "\" is not a plain file name" << '\n';
        gDebugLog.Flush();
        // Callers must treat the empty string as a refusal.
        return String("");
    }
    return mScenariosFolder + fileName;
}

String PathManager::GetLanguageFolder(const LanguageManager& languages, int languageIndex) const
{
    return mTextFolder + "\\" + languages.GetLanguageName(languageIndex);
}
