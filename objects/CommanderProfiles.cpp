/*
 * Turns a commander list into the profile slots of a side. Read opens the list, works out the
 * folder of the per-commander files and hands both to ReadList, which resets the slots and fills
 * one per record. For each accepted name a reader callback loads that commander's own file into
 * the same slot, and the list's remaining fields are stored after it. Bad input is logged or
 * skipped rather than ending the load. The side record is the only state that outlives a load, and
 * GetProfile gives access to its slots by index.
 */
#include "objects/CommanderProfiles.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "core/DebugLog.h"
#include "core/FileName.h"
#include "core/GameSettings.h"
#include "core/LanguageManager.h"
#include "core/TextTokenizer.h"
#include "platform/Files.h"
#include "world/GameServices.h"

// The position in kWords is the stored kind, so reordering the words changes what lists load as.
// An unknown or empty word gives 4, one past the last known kind.
int32_t CommanderKindFromWord(const String& word)
{
    static const char* const kWords[] = {"recon", "armor", "aircav", "engineer"};
    for (int32_t kind = 0; kind < 4; ++kind)
        if (word == kWords[kind])
            return kind;
    return 4;
}

// True once count + 1 reaches the table entry: with a limit of 12, a count of 10 gives false and
// 11 gives true. Entries of 0 and 1 are therefore reached even at count 0. A type outside the
// tables also counts as reached.
bool IsUnitTypeLimitReached(int32_t type, uint32_t count, bool useFirstTable)
{
    static constexpr int32_t kFirst[SideRecord::kProfileCount] = {0, 12, 12, 8,  1,  1, 8, 8,  1, 1, 12,
                                                                  8, 1,  1,  12, 12, 4, 4, 12, 6, 6, 0};
    static constexpr int32_t kSecond[SideRecord::kProfileCount] = {0, 10, 10, 5,  1,  1, 5, 5,  1, 1, 10,
                                                                   5, 1,  1,  10, 10, 3, 3, 10, 7, 7, 0};
    if (type < 0 || type >= SideRecord::kProfileCount)
        return true;
    const int32_t limit = (useFirstTable ? kFirst : kSecond)[type];
    // Widened to 64 bits so that the largest uint32_t count does not wrap to 0 when 1 is added.
    return int64_t(limit) <= int64_t(count) + 1;
}

namespace CommanderProfiles {

namespace {

// The next token, or the empty text when the list has run out.
String NextText(TextTokenizer& tokenizer)
{
    return tokenizer.NextToken() ? tokenizer.GetToken() : String("");
}

// A rating token as a float; a value that is not finite (also as a float) reads as 0.
float NextRating(TextTokenizer& tokenizer, const char* listName, int record)
{
    const String text = NextText(tokenizer);
    const double value = std::strtod(text.GetText(), nullptr);
    if (std::isfinite(value) && std::fabs(value) <= double(std::numeric_limits<float>::max()))
        return float(value);
    gDebugLog << "CommanderProfiles: " << LogEscapedPath(listName) << ": commander " << record << " rating \""
              << LogEscaped(text) << "\" is not a finite number; read as 0" << '\n';
    gDebugLog.Flush();
    return 0.0f;
}

} // namespace

bool IsProfileName(const String& token)
{
    return token.Length() <= kMaxProfileName && FileName::IsBareFileName(token.GetText());
}

// False means the list was missing or could not be opened, and side is then untouched. True only
// means it was opened, even if it held no commander.
bool Read(SideRecord& side, const char* listFileName)
{
    const FileName listName(listFileName != nullptr ? listFileName : "");
    if (listName.Length() == 0 || !listName.Exists())
        return false;
    std::ifstream list;
    if (!platform::OpenInput(list, listName, false))
        return false;
    String folder = listName.GetDrive() + listName.GetDirectory();
    if (GameLanguages() != nullptr && CurrentSettings() != nullptr) {
        const String& language = GameLanguages()->GetLanguageName(CurrentSettings()->mLanguage);
        if (language.Length() > 0)
            folder += language + "\\";
    }
    folder += "Commanders\\";
    ReadList(side, list, folder, listName.GetText());
    return true;
}

void ReadList(SideRecord& side, std::istream& list, const String& profileFolder, const char* listName)
{
    ReadList(
        side, list,
        [&profileFolder](const String& bareName, CommanderProfile& profile) {
            ReadProfileFile(profile, profileFolder + bareName + ".txt");
        },
        listName);
}

// A record is seven tokens: file name, list text, kind, three ratings and a flag. Nothing marks
// where a record ends, so a token missing in the middle shifts everything after it.
void ReadList(SideRecord& side, std::istream& list, const ProfileReader& readProfile, const char* listName)
{
    if (listName == nullptr)
        listName = "";
    // A shorter list than the last one leaves no stale commanders behind.
    for (CommanderProfile& profile : side.mProfiles)
        profile.Reset();
    TextTokenizer tokenizer(list);
    int32_t count = 0;
    for (int i = 0; i < SideRecord::kProfileCount && !tokenizer.IsAtEnd(); ++i) {
        if (!tokenizer.NextToken())
            break;
        CommanderProfile& profile = side.mProfiles[size_t(i)];
        profile.mIndex = i;
        // Copied because the NextText calls below move the tokenizer on. A refused name still has
        // its other six tokens read, which keeps the next record aligned, and the record still
        // counts.
        const String file = tokenizer.GetToken();
        // The name comes from the file: it may only name a file in the profile folder.
        if (IsProfileName(file)) {
            if (readProfile)
                readProfile(file, profile);
        } else {
            gDebugLog << "CommanderProfiles: " << LogEscapedPath(listName) << ": refused profile file name \""
                      << LogEscaped(file) << "\"" << '\n';
            gDebugLog.Flush();
        }
        // A record cut short keeps the defaults of the fields it lacks.
        profile.mListText = NextText(tokenizer);
        profile.mKind = CommanderKindFromWord(NextText(tokenizer));
        profile.mRating1 = NextRating(tokenizer, listName, i);
        profile.mRating2 = NextRating(tokenizer, listName, i);
        profile.mRating3 = NextRating(tokenizer, listName, i);
        // Any non-zero number sets the flag; missing or non-numeric text parses as 0 and clears
        // it.
        profile.mFlagB = std::strtol(NextText(tokenizer).GetText(), nullptr, 10) != 0;
        count = i + 1;
    }
    side.mProfileCount = count;
    // An emptied list leaves the side without commanders.
    if (count == 0) {
        gDebugLog << "CommanderProfiles: " << LogEscapedPath(listName) << " holds no commander" << '\n';
        gDebugLog.Flush();
    }
}

// A file that is missing or cannot be opened leaves the profile as it was, without a log entry.
void ReadProfileFile(CommanderProfile& profile, const char* path)
{
    const FileName name(path != nullptr ? path : "");
    std::ifstream file;
    if (name.Length() == 0 || !name.Exists() || !platform::OpenInput(file, name, false))
        return;
    ReadProfile(profile, file);
}

void ReadProfile(CommanderProfile& profile, std::istream& in)
{
    TextTokenizer tokenizer(in);
    profile.mName = NextText(tokenizer);
    profile.mProfileText = NextText(tokenizer);
}

// An index outside the array falls back to slot 0, the first commander of the list, so the
// reference is always valid. Indices from mProfileCount up to the array's end are not redirected
// and give slots that the last load left reset.
const CommanderProfile& GetProfile(const SideRecord& side, int32_t index)
{
    return side.mProfiles[index >= 0 && index < SideRecord::kProfileCount ? size_t(index) : 0];
}

CommanderProfile& GetProfile(SideRecord& side, int32_t index)
{
    return side.mProfiles[index >= 0 && index < SideRecord::kProfileCount ? size_t(index) : 0];
}

} // namespace CommanderProfiles
