// The program's data folders.
#include "core/PathManager.h"

#include <cstring>

#include "core/DebugLog.h"
#include "core/FileName.h"
#include "core/LanguageManager.h"
#include "platform/Process.h"

// Keeps the data folder paths as plain strings built from one base folder, and looks up the
// running program's own folder separately. SetFolders must run before GetMissionPath or
// GetLanguageFolder, which both join a name onto a folder it stored.
void PathManager::SetFolders(const String& baseFolder)
{
    mBaseFolder = baseFolder;
    mScenariosFolder = baseFolder + "\\scenarios\\";
    mInterfaceTextFolder = baseFolder + "\\text\\interface";
    mTextFolder = baseFolder + "\\text";
    mFontFolder = baseFolder + "\\text\\font";
    mSaveFolder = baseFolder + "\\save\\";
}

void PathManager::FindProgramFolder()
{
    char path[MAX_PATH * 4];
    // The call gives 0 on failure and the buffer size when the path was cut, so a length strictly
    // between is a whole path.
    const DWORD length = GetModuleFileNameA(nullptr, path, DWORD(sizeof(path)));
    // A cut path names some other folder.
    if (length == 0 || length >= DWORD(sizeof(path))) {
        mProgramFolder = "";
        return;
    }
    char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        mProgramFolder = "";
        return;
    }
    // The root keeps its "/".
    slash[slash == path ? 1 : 0] = '\0';
    mProgramFolder = path;
}

String PathManager::GetMissionPath(const String& fileName) const
{
    if (!FileName::IsBareFileName(fileName)) {
        gDebugLog << "PathManager: \"" << LogEscaped(fileName) << "\" is not a plain file name" << '\n';
        gDebugLog.Flush();
        return String("");
    }
    return mScenariosFolder + fileName;
}

String PathManager::GetLanguageFolder(const LanguageManager& languages, int languageIndex) const
{
    // Unlike the scenarios folder, the text folder has no separator at its end.
    return mTextFolder + "\\" + languages.GetLanguageName(languageIndex);
}
