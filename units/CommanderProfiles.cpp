#include "units/CommanderProfiles.h"

#include <cstdlib>
#include <fstream>

#include "app/GameApp.h"
#include "app/GameSettings.h"
#include "app/LanguageManager.h"
#include "core/DebugLog.h"
#include "core/FileName.h"
#include "core/TextTokenizer.h"
#include "platform/Files.h"

int32_t CommanderKindFromWord(const String& word)
{
    static const char* const kWords[] = {"recon", "armor", "aircav", "engineer"};
    for (int32_t kind = 0; kind < 4; ++kind)
        if (word == kWords[kind])
            return kind;
    return 4;
}

namespace CommanderProfiles {

namespace {

// The next token, or the empty text when the list has run out.
String NextText(TextTokenizer& tokenizer)
{
    return tokenizer.NextToken() ? tokenizer.GetToken() : String("");
}

} // namespace

bool Read(SideRecord& side, const char* listFileName)
{
    const FileName listName(listFileName != nullptr ? listFileName : "");
    if (listName.Length() == 0 || !listName.Exists())
        return false;
    std::ifstream list;
    if (!platform::OpenInput(list, listName, false))
        return false;
    String folder = listName.GetDrive() + listName.GetDirectory();
    if (gGameApp.mLanguageManager != nullptr && gGameApp.mSettings != nullptr)
        folder += gGameApp.mLanguageManager->GetLanguageName(gGameApp.mSettings->mLanguage);
    folder += "\\Commanders\\";
    ReadList(side, list, folder);
    return true;
}

void ReadList(SideRecord& side, std::istream& list, const String& profileFolder)
{
    TextTokenizer tokenizer(list);
    int32_t count = 0;
    for (int i = 0; i < SideRecord::kProfileCount && !tokenizer.IsAtEnd(); ++i) {
        if (!tokenizer.NextToken())
            break;
        CommanderProfile& profile = side.mProfiles[size_t(i)];
        profile.Reset();
        profile.mIndex = i;
        const String file = tokenizer.GetToken();
        // The name comes from the file: it may only name a file in the profile folder.
        if (FileName::IsBareFileName(file.GetText()))
            ReadProfileFile(profile, profileFolder + file + ".txt");
        else {
            gDebugLog << "CommanderProfiles: refused profile file name \"" << file << "\"" << '\n';
            gDebugLog.Flush();
        }
        profile.mListText = NextText(tokenizer);
        profile.mKind = CommanderKindFromWord(NextText(tokenizer));
        profile.mRating1 = float(std::strtod(NextText(tokenizer).GetText(), nullptr));
        profile.mRating2 = float(std::strtod(NextText(tokenizer).GetText(), nullptr));
        profile.mRating3 = float(std::strtod(NextText(tokenizer).GetText(), nullptr));
        profile.mFlagB = std::strtol(NextText(tokenizer).GetText(), nullptr, 10) != 0;
        count = i + 1;
    }
    side.mProfileCount = count;
}

void ReadProfileFile(CommanderProfile& profile, const char* path)
{
    const FileName name(path != nullptr ? path : "");
    std::ifstream file;
    if (name.Length() == 0 || !name.Exists() || !platform::OpenInput(file, name, false))
        return;
    TextTokenizer tokenizer(file);
    profile.mName = NextText(tokenizer);
    profile.mProfileText = NextText(tokenizer);
}

const CommanderProfile& GetProfile(const SideRecord& side, int32_t index)
{
    return side.mProfiles[index >= 0 && index < SideRecord::kProfileCount ? size_t(index) : 0];
}

CommanderProfile& GetProfile(SideRecord& side, int32_t index)
{
    return side.mProfiles[index >= 0 && index < SideRecord::kProfileCount ? size_t(index) : 0];
}

} // namespace CommanderProfiles
