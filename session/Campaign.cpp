// The campaign's scenario list, brief texts and status file.
#include "session/Campaign.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <istream>
#include <string>
#include <string_view>

#include "core/DebugLog.h"
#include "core/FileName.h"
#include "core/GameSettings.h"
#include "core/LanguageManager.h"
#include "core/PathManager.h"
#include "core/TextTokenizer.h"
#include "platform/EscapedText.h"
#include "platform/FileReplace.h"
#include "platform/Files.h"
#include "world/GameServices.h"

namespace {

// 25 numbers of at most 11 characters and their line ends fit many times over; nothing past it is read.
constexpr size_t kStatusFileLimit = 4096;

// Taking the byte as unsigned matters: with a signed char, bytes from 0x80 up would be negative
// and count as control characters, and IsValidName would refuse names with accented letters.
bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

// A name from outside as the log shows it, for a reason told later.
String EscapedString(const char* text)
{
    return String(platform::Escaped(text != nullptr ? text : "").c_str());
}

// A fixed set rather than the C library's test, so how ParseCampaignStatus splits its numbers does
// not depend on the locale.
bool IsWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The whole text, an optional sign and decimal digits within the int range.
bool ParseInt(std::string_view text, int32_t* out)
{
    // std::from_chars takes a minus sign but no plus, so the plus is removed here: "+7" gives 7. A
    // lone "+" and "+-7" keep theirs and are refused below.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The error covers text without digits and numbers outside the int32_t range; the end check
    // refuses trailing characters, so "12x" fails although 12 was converted. On failure the
    // caller's value stays as it was.
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    *out = value;
    return true;
}

// Like ParseInt, takes the whole text or nothing: "1.5x" fails because the conversion stops at the
// x. Numbers too large for a float, and the words "inf" and "nan" that strtof accepts, fail the
// finite check.
bool ParseFloat(const char* text, float* out)
{
    if (*text == '\0')
        return false;
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(value))
        return false;
    *out = value;
    return true;
}

// Reads the fields of a text file through the tokenizer. The first failure is kept: the file ended,
// or a number field held something else.
class ScenarioFieldReader {
public:
    explicit ScenarioFieldReader(std::istream& stream) : mTokenizer(stream) {}

    bool Text(String* out)
    {
        if (!Next())
            return false;
        *out = mTokenizer.GetToken();
        return true;
    }
    // Passes over tokens without looking at them, so the fields of a list are found by their
    // position alone. Running out of tokens is a failure here as in the other methods.
    bool Skip(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            if (!Next())
                return false;
        return true;
    }
    // A wrong token is consumed all the same; the reader does not go back, so callers stop at the
    // first false.
    bool Int(int32_t* out)
    {
        if (!Next())
            return false;
        if (ParseInt(mTokenizer.GetTokenText(), out))
            return true;
        return Fail("\"" + EscapedString(mTokenizer.GetTokenText()) + "\" is not a whole number");
    }
    bool Float(float* out)
    {
        if (!Next())
            return false;
        if (ParseFloat(mTokenizer.GetTokenText(), out))
            return true;
        return Fail("\"" + EscapedString(mTokenizer.GetTokenText()) + "\" is not a number");
    }
    // Returns false in every case, so that a caller can record the reason and fail in one
    // statement. A later call leaves the first reason standing, which is the one the log shows.
    bool Fail(const String& reason)
    {
        if (!mReason.HasBuffer())
            mReason = reason;
        return false;
    }
    const String& GetReason() const { return mReason; }

private:
    bool Next()
    {
        if (mTokenizer.NextToken())
            return true;
        // NextToken gives the same false for both causes; the tokenizer's line error flag tells
        // them apart.
        return Fail(mTokenizer.HadLineError() ? "a line is too long" : "the file ends");
    }

    TextTokenizer mTokenizer;
    String mReason;
};

// The rest of a record behind its first three tokens.
bool ReadScenarioFields(ScenarioFieldReader& reader, Scenario* scenario)
{
    // Indexes 4 to 7 are the texts numbered 5 to 8, each behind one token that is skipped. With
    // the caller's three tokens, a whole record is 20 tokens: 3, then 8 here, 3 for the two
    // values, 2 for the mission file and 4 for the two numbers. One missing or extra token shifts
    // everything after it.
    for (int i = 4; i < 8; ++i)
        if (!reader.Skip() || !reader.Text(&scenario->mTexts[size_t(i)]))
            return false;
    // The two values share a single skipped token, unlike the other fields, which have one each.
    if (!reader.Skip() || !reader.Float(&scenario->mValue1) || !reader.Float(&scenario->mValue2))
        return false;
    if (!reader.Skip() || !reader.Text(&scenario->mMissionFile))
        return false;
    // The screens put the mission's name into paths of the scenarios and campaign folders.
    if (!FileName::IsBareFileName(scenario->mMissionFile))
        return reader.Fail("mission file \"" + EscapedString(scenario->mMissionFile) + "\" is not a plain file name");
    // The && chain keeps the reads in file order and stops at the first failure. The scenario may
    // then be half filled, so the caller must drop it.
    return reader.Skip() && reader.Int(&scenario->mNumber1) && reader.Skip() && reader.Int(&scenario->mNumber2);
}

// Opens and parses a faction's list; logs and fails when it cannot be opened or is refused.
bool LoadScenarioList(int32_t faction, std::vector<Scenario>* scenarios)
{
    const String path = Campaign::GetScenarioListPath(faction);
    std::ifstream stream;
    // The tests before the opening matter: the path is empty for a faction other than 1 or 2, and
    // without the program's folders it is a bare "\" and file name, which would point at the root.
    if (path.Length() == 0 || GamePaths() == nullptr || !platform::OpenInput(stream, path, false)) {
        gDebugLog << "Error loading " << LogEscapedPath(path) << " in Campaign::ReadScenarioList." << '\n';
        gDebugLog.Flush();
        return false;
    }
    return Campaign::ParseScenarioList(stream, path, scenarios);
}

} // namespace

bool Scenario::ReadBriefFile(const String& fileName)
{
    const PathManager* paths = GamePaths();
    // Without the program's folders (a bare record) there is nowhere to look.
    if (paths == nullptr)
        return false;
    // The name comes out of the scenario list and is put into a path below, so it must not carry
    // folders of its own.
    if (!FileName::IsBareFileName(fileName)) {
        gDebugLog << "Scenario: brief file \"" << LogEscaped(fileName) << "\" is not a plain file name" << '\n';
        gDebugLog.Flush();
        return false;
    }
    // Without settings language 0 is used; without a language manager the number is not used at
    // all and the text folder serves instead.
    const int language = CurrentSettings() != nullptr ? CurrentSettings()->mLanguage : 0;
    const String folder = GameLanguages() != nullptr ? paths->GetLanguageFolder(*GameLanguages(), language)
                                                     : paths->GetTextFolder() + "\\";
    const String path = folder + "\\MissionBrief\\" + fileName;
    std::ifstream stream;
    if (!platform::OpenInput(stream, path, false)) {
        gDebugLog << "Scenario: cannot open brief file " << LogEscapedPath(path) << '\n';
        gDebugLog.Flush();
        return false;
    }
    return ReadBrief(stream, path);
}

bool Scenario::ReadBrief(std::istream& stream, const String& path)
{
    ScenarioFieldReader reader(stream);
    // Each text is stored as soon as its token is read, so a failure at i = 2 leaves texts 1 and 2
    // filled and is logged as text 3.
    for (int i = 0; i < 4; ++i) {
        if (!reader.Text(&mTexts[size_t(i)])) {
            gDebugLog << "Scenario: read error in brief file " << LogEscapedPath(path) << " at text " << (i + 1) << ": "
                      << reader.GetReason() << "; the texts before it are kept" << '\n';
            gDebugLog.Flush();
            return false;
        }
    }
    return true;
}

Campaign::Campaign(const String& name) : mName(name)
{
    mScenarios.reserve(1);
    // The array has no initializer of its own, and a zero would read as a commander lost in
    // scenario 0.
    mCommanderStatus.fill(kNotLost);
    // The early returns here and below leave mFolder empty. SaveCampaignStatus and
    // ReadCampaignStatus test for that before they touch a file.
    if (!IsValidName(name)) {
        gDebugLog << "Campaign: \"" << LogEscaped(name) << "\" cannot name a campaign folder; the campaign has none"
                  << '\n';
        gDebugLog.Flush();
        return;
    }
    if (GamePaths() == nullptr) {
        gDebugLog << "Campaign: no saved-games folder for \"" << LogEscaped(name) << "\"" << '\n';
        gDebugLog.Flush();
        return;
    }
    // Campaigns hold the player's name and progress: their folders are private.
    const String saveFolder = GamePaths()->GetSaveFolder();
    // The result is not looked at: the folder may well exist already, and if it is really missing,
    // creating the campaign's folder in it fails below and is reported there.
    CreateDirectoryA(saveFolder, platform::kOwnerOnlyFolder);
    const String folder = saveFolder + name;
    // Cleared so that an error left by an earlier call is not taken for this one's.
    errno = 0;
    if (!CreateDirectoryA(folder, platform::kOwnerOnlyFolder)) {
        // Taken before the attribute query, which may change errno.
        const int error = errno;
        // An existing campaign keeps its folder.
        const DWORD attributes = GetFileAttributesA(folder);
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            // With no error or EEXIST, something that is not a folder holds the name, and ENOTDIR
            // says so. Other errors are passed on as they are.
            mFolderError = error != 0 && error != EEXIST ? error : ENOTDIR;
            gDebugLog << "Campaign: cannot create the folder " << LogEscapedPath(folder) << '\n';
            gDebugLog.Flush();
            return;
        }
    }
    // Set last, so a folder path that is not empty means the folder was made or found.
    mFolder = folder;
}

Campaign::~Campaign() = default;

bool Campaign::IsValidName(const char* name)
{
    // Refusing the empty name here is also what allows the last character to be read below.
    if (name == nullptr || name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    const size_t length = std::strlen(name);
    if (length > size_t(kMaxNameLength) || name[length - 1] == '.' || name[length - 1] == ' ')
        return false;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // The backslash, slash and colon would let a name reach outside the saved-games folder, to
        // which it is appended as it stands.
        if (IsControl(c) || std::strchr("\\/:*?\"<>|", c) != nullptr)
            return false;
    }
    return true;
}

String Campaign::GetScenarioListPath(int32_t faction)
{
    const char* name = faction == 1 ? "Demous.mis" : faction == 2 ? "Demochina.mis" : nullptr;
    if (name == nullptr)
        return String("");
    // The scenarios folder ends with its separator.
    return (GamePaths() != nullptr ? GamePaths()->GetScenariosFolder() : String("\\")) + name;
}

bool Campaign::ParseScenarioList(std::istream& stream, const String& path, std::vector<Scenario>* scenarios)
{
    ScenarioFieldReader reader(stream);
    int32_t count = 0;
    // The first token is skipped and the second is the count.
    if (!reader.Skip() || !reader.Int(&count)) {
        gDebugLog << "Campaign::ReadScenarioList: no scenario count in " << LogEscapedPath(path) << " ("
                  << reader.GetReason() << "); the list is unchanged" << '\n';
        gDebugLog.Flush();
        return false;
    }
    if (count < 0) {
        gDebugLog << "Campaign::ReadScenarioList: " << LogEscapedPath(path) << " announces " << count
                  << " scenarios; the list is unchanged" << '\n';
        gDebugLog.Flush();
        return false;
    }
    if (count > kMaxScenarios) {
        gDebugLog << "Campaign::ReadScenarioList: " << LogEscapedPath(path) << " announces " << count
                  << " scenarios; only the first " << kMaxScenarios << " are read" << '\n';
        gDebugLog.Flush();
        // For example, a count of 30 becomes 22, giving the indexes 0 to 21; index 22 would equal
        // kNotLost.
        count = kMaxScenarios;
    }
    // Emptied only once the count is accepted, so the refusals above leave the caller's list as it
    // was.
    scenarios->clear();
    for (int32_t i = 0; i < count; ++i) {
        // A fresh record each round: one that fails halfway is dropped with it and never reaches
        // the list.
        Scenario scenario;
        String briefName;
        if (!reader.Skip(2) || !reader.Text(&briefName) || !ReadScenarioFields(reader, &scenario)) {
            gDebugLog << "Campaign::ReadScenarioList: read error in " << LogEscapedPath(path) << " in scenario " << i
                      << ": " << reader.GetReason() << "; the " << i << " scenarios before it are kept" << '\n';
            gDebugLog.Flush();
            // Leaves the loop but not with a failure: the function still returns true, even when
            // no record was complete.
            break;
        }
        // The result is ignored on purpose of the numbering: a scenario without its brief stays in
        // the list with empty texts, since dropping it would shift the indexes that the saved
        // status refers to.
        scenario.ReadBriefFile(briefName);
        scenarios->push_back(scenario);
    }
    return true;
}

bool Campaign::ReadScenarioList(int32_t faction)
{
    if (faction != 1 && faction != 2)
        return false;
    // Read into a local list, so a failure leaves the campaign's own scenarios and count
    // untouched.
    std::vector<Scenario> scenarios;
    if (!LoadScenarioList(faction, &scenarios))
        return false;
    mScenarios = std::move(scenarios);
    mScenarioCount = int32_t(mScenarios.size());
    return true;
}

bool Campaign::SaveCampaignStatus(SaveFailure* failure) const
{
    const String path = GetStatusPath();
    // The new status goes beside the old one and replaces it whole: a failed write keeps the
    // progress that was there. A refused name has no folder: the path would name the root.
    const String fresh = path + ".new";
    String failedAt = path;
    errno = 0;
    std::FILE* file = mFolder.Length() > 0 ? platform::OpenForWriteNoFollow(fresh) : nullptr;
    // Without a folder nothing was opened and errno says nothing, so ENOENT stands for the missing
    // place.
    int error = mFolder.Length() > 0 ? errno : ENOENT;
    bool written = file != nullptr;
    if (file == nullptr) {
        // What stands at the new file's name is named: the player can move it away. A link or a
        // pipe there fails with an error that says nothing of it.
        if (mFolder.Length() > 0 && GetFileAttributesA(fresh) != INVALID_FILE_ATTRIBUTES) {
            failedAt = fresh;
            // Zero is the value by which SaveFailure reports that something other than a plain
            // file stands at the path.
            if (error == ELOOP || error == ENXIO)
                error = 0;
        }
    } else {
        // A successful opening may still leave errno set, so it is cleared before the writing.
        error = 0;
        // The order must match StatusValues, which ParseCampaignStatus reads by position. The
        // stored mCurrentScenario is written, not GetCurrentScenario, so a replay does not lower
        // the saved progress.
        written = std::fprintf(file, "%d\n%d\n%d\n", mFaction, mCurrentScenario, mCounter) > 0;
        for (const int32_t status : mCommanderStatus)
            written = written && std::fprintf(file, "%d\n", status) > 0;
        // Must come before the close, which may overwrite errno.
        if (!written)
            error = errno;
        // A full disk may show only when the buffered numbers go out at the close.
        if (std::fclose(file) != 0 && written) {
            error = errno;
            written = false;
        }
        // The replacement comes only after a successful close, when all the numbers have been
        // handed over; before that, a cut file could take the old one's place.
        if (written && MoveFileExA(fresh, path, MOVEFILE_REPLACE_EXISTING) == FALSE) {
            error = errno;
            written = false;
        }
        if (!written)
            DeleteFileA(fresh);
    }
    if (!written) {
        gDebugLog << "ERROR saving file " << LogEscapedPath(path) << " in Campaign::SaveCampaignStatus!" << '\n';
        gDebugLog.Flush();
        if (failure != nullptr) {
            failure->path = failedAt;
            failure->error = error;
        }
    }
    return written;
}

bool Campaign::DeleteFiles(const String& name)
{
    const PathManager* paths = GamePaths();
    if (!IsValidName(name) || paths == nullptr) {
        gDebugLog << "Campaign: \"" << LogEscaped(name) << "\" is not a campaign to delete" << '\n';
        gDebugLog.Flush();
        return false;
    }
    // A valid name is one component: the folder lies directly in the saved-games folder. A link
    // there is not followed.
    const String folder = paths->GetSaveFolder() + name;
    if (!platform::IsRealFolder(folder)) {
        gDebugLog << "Campaign: " << LogEscapedPath(folder) << " is not a campaign folder; nothing is deleted" << '\n';
        gDebugLog.Flush();
        return false;
    }
    // The status file goes first: if it cannot be deleted, the saved games are still all there and
    // the campaign stays whole.
    if (!DeleteFileA(folder + "\\campaign.svc")) {
        gDebugLog << "Campaign: cannot delete " << LogEscapedPath(folder + "\\campaign.svc") << "; the campaign stays"
                  << '\n';
        gDebugLog.Flush();
        return false;
    }
    // Every saved game of the folder, also those of missions the scenario list no longer names;
    // the names are gathered first, the folder is changed after the search.
    std::vector<String> saves;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(folder + "\\*.Sav", &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                saves.emplace_back(found.cFileName);
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // Single failures are not reported here. A saved game that remains keeps the folder from being
    // removed, and that is logged below.
    for (const String& save : saves)
        DeleteFileA(folder + "\\" + save);
    // Anything else in the folder keeps it.
    if (!RemoveDirectoryA(folder)) {
        gDebugLog << "Campaign: " << LogEscapedPath(folder) << " holds other files and stays" << '\n';
        gDebugLog.Flush();
    }
    // From the moment the status file is gone the campaign counts as deleted, even if its folder
    // stays.
    return true;
}

bool Campaign::ParseCampaignStatus(std::istream& stream, const String& path, StatusValues* values)
{
    std::string text(kStatusFileLimit, '\0');
    stream.read(text.data(), std::streamsize(text.size()));
    // A file shorter than the limit ends the read early and sets the stream's fail state, which is
    // expected; the count of bytes read is what matters.
    text.resize(size_t(stream.gcount()));
    StatusValues read{};
    size_t at = 0;
    for (size_t i = 0; i < read.size(); ++i) {
        while (at < text.size() && IsWhiteSpace(text[at]))
            ++at;
        const size_t start = at;
        while (at < text.size() && !IsWhiteSpace(text[at]))
            ++at;
        // An equal start and end means the text ran out. As i is the index of the failing number,
        // it is also how many good ones came before: if the second is "12x", the log says 1 of 25.
        // Text behind the 25th number is ignored.
        if (start == at || !ParseInt(std::string_view(text).substr(start, at - start), &read[i])) {
            gDebugLog << "Campaign::ReadCampaignStatus: " << LogEscapedPath(path) << " holds " << i << " of its "
                      << kStatusValues << " numbers; nothing changed" << '\n';
            gDebugLog.Flush();
            return false;
        }
    }
    if (read[0] != 1 && read[0] != 2) {
        gDebugLog << "Campaign::ReadCampaignStatus: faction " << read[0] << " in " << LogEscapedPath(path)
                  << " is neither 1 nor 2; nothing changed" << '\n';
        gDebugLog.Flush();
        return false;
    }
    // Index 3 is the first commander. The current scenario at index 1 is not checked here because
    // its limit needs the faction's list, which ReadCampaignStatus loads; the counter at index 2
    // may be any int.
    for (size_t i = 3; i < read.size(); ++i) {
        if (read[i] < 0 || read[i] > kNotLost) {
            gDebugLog << "Campaign::ReadCampaignStatus: commander status " << read[i] << " in " << LogEscapedPath(path)
                      << " is outside 0 to " << kNotLost << "; nothing changed" << '\n';
            gDebugLog.Flush();
            return false;
        }
    }
    *values = read;
    return true;
}

bool Campaign::ReadCampaignStatus()
{
    const String path = GetStatusPath();
    std::ifstream stream;
    if (mFolder.Length() == 0 || !platform::OpenInput(stream, path, false)) {
        gDebugLog << "ERROR loading file " << LogEscapedPath(path) << " in Campaign::ReadCampaignStatus!" << '\n';
        gDebugLog.Flush();
        return false;
    }
    StatusValues values{};
    if (!ParseCampaignStatus(stream, path, &values))
        return false;
    std::vector<Scenario> scenarios;
    // The list must be loaded before the index is compared with its size. With 5 scenarios, 0 to 4
    // pass and 5 is refused. If the list itself fails, the message gives 0 scenarios.
    if (!LoadScenarioList(values[0], &scenarios) || values[1] < 0 || values[1] >= int32_t(scenarios.size())) {
        gDebugLog << "Campaign::ReadCampaignStatus: current scenario " << values[1] << " in " << LogEscapedPath(path)
                  << " is not one of the " << scenarios.size() << " scenarios of faction " << values[0]
                  << "; nothing changed" << '\n';
        gDebugLog.Flush();
        return false;
    }
    // Nothing from here on can refuse the file, so the members change together or not at all.
    mFaction = values[0];
    mCurrentScenario = values[1];
    mCounter = values[2];
    // The commanders start behind the three leading values: values[3] is commander 0 and
    // values[24] is commander 21.
    for (size_t i = 0; i < mCommanderStatus.size(); ++i)
        mCommanderStatus[i] = values[3 + i];
    mScenarios = std::move(scenarios);
    mScenarioCount = int32_t(mScenarios.size());
    return true;
}

bool Campaign::AdvanceScenario(SaveFailure* failure)
{
    // The number is not held to the list: after the last scenario it equals the list's size, and
    // GetScenario then returns null.
    ++mCurrentScenario;
    // Cleared so that GetCurrentScenario gives the new number itself and not one less.
    mReplay = 0;
    return SaveCampaignStatus(failure);
}
