/*
 * Loads the commanders of one side from text files and answers lookups on them. Read checks and
 * opens the list file and works out the profile folder, ReadList turns seven tokens into each
 * commander, and ReadProfileFile adds two more texts from the commander's own file. A missing
 * token reads as empty text, so short input gives default values instead of an error. The table
 * check at the end uses no loaded data.
 */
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
    // Without a language manager or settings the folder stays the list's own, and "\Commanders\"
    // is looked for directly in it.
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
        // Cleared before anything is read, so a commander whose file is missing or refused doesn't
        // keep the name, text or flags of an earlier load. Slots the list doesn't reach are not
        // cleared; mProfileCount tells how many were filled.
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
        // The remaining six tokens are taken even after a refused file name, which keeps the next
        // commander aligned. An entry cut short still counts, with kind 4, ratings 0 and mFlagB
        // false.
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

bool IsUnitTypeLimitReached(int32_t type, uint32_t count, bool useFirstTable)
{
    static constexpr std::array<int32_t, SideRecord::kProfileCount> kFirst = {
        0, 12, 12, 8, 1, 1, 8, 8, 1, 1, 12, 8, 1, 1, 12, 12, 4, 4, 12, 6, 6, 0};
    static constexpr std::array<int32_t, SideRecord::kProfileCount> kSecond = {
        0, 10, 10, 5, 1, 1, 5, 5, 1, 1, 10, 5, 1, 1, 10, 10, 3, 3, 10, 7, 7, 0};
    if (type < 0 || type >= SideRecord::kProfileCount)
        return false;
    const int64_t entry = (useFirstTable ? kFirst : kSecond)[size_t(type)];
    // Widened to 64 bits so that the largest count plus 1 can't wrap to 0. In the first table type
    // 3 has entry 8: count 6 gives 8 <= 7, false, and count 7 gives 8 <= 8, true.
    return entry <= int64_t(count) + 1;
}
