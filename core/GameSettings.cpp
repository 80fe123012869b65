// Reading and writing the settings file.
#include "core/GameSettings.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/DebugLog.h"
#include "platform/Files.h"
#include "platform/Profile.h"

namespace {

// One more than the longest name, for the terminating null.
constexpr int kPlayerNameBufferSize = GameSettings::kMaxPlayerNameLength + 1;
constexpr int kGameNameBufferSize = GameSettings::kMaxGameNameLength + 1;
constexpr int kTextBufferSize = 255;
constexpr const char* kDefaultTempPath = ".\\Temp\\";
constexpr const char* kDefaultLastIPAddr = "100.100.100.100";
// The file holds gamma as a whole number of hundred-thousandths: 1.25 is written as 125000.
constexpr double kGammaScale = 100000.0;

// As the reader counts them.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The settings section of a file held in memory for one pass.
class Profile {
public:
    // Keeps a reference only, so the ProfileFile must outlive this object.
    explicit Profile(platform::ProfileFile& file) : mFile(file) {}

    int32_t Int(const char* key, int32_t defaultValue) const
    {
        return int32_t(mFile.GetInt(GameSettings::kSection, key, defaultValue));
    }
    // Only the number 1 counts as on here, while IsSet takes any number but 0: a stored 2 is off
    // for IsOne and on for IsSet.
    uint8_t IsOne(const char* key, int32_t defaultValue) const { return Int(key, defaultValue) == 1; }
    uint8_t IsSet(const char* key, int32_t defaultValue) const { return Int(key, defaultValue) != 0; }
    void Text(const char* key, const char* defaultValue, char* out, int size) const
    {
        mFile.GetString(GameSettings::kSection, key, defaultValue, out, DWORD(size));
    }
    String Text(const char* key, const char* defaultValue, int size) const
    {
        // The buffer is zeroed and one byte longer than the largest size passed on, so the text
        // stays terminated even if every byte offered is filled. Sizes above 255 are cut to 255.
        char buffer[kTextBufferSize + 1] = {};
        Text(key, defaultValue, buffer, std::min(size, kTextBufferSize));
        return String(buffer);
    }
    void Guid(const char* key, uint8_t* guid) const
    {
        mFile.GetStruct(GameSettings::kSection, key, guid, GameSettings::kGuidSize);
    }

    void PutInt(const char* key, long long value)
    {
        // Room for the longest 64-bit number, "-9223372036854775808", which takes 20 characters
        // and the null.
        char text[24];
        std::snprintf(text, sizeof(text), "%lld", value);
        PutText(key, text);
    }
    void PutFlag(const char* key, bool value) { PutText(key, value ? "1" : "0"); }
    // A String without text is written as an empty value, never as a removal. The reader drops the
    // blanks around a value and one pair of quotes around it: such a value goes in quotes, so that a
    // password or name comes back as the player typed it.
    void PutText(const char* key, const char* value)
    {
        // A copy with a length, so that the first and last characters can be looked at; a null
        // pointer becomes the empty text here.
        const std::string text = value != nullptr ? value : "";
        const bool blankEdge = !text.empty() && (IsBlank(text.front()) || IsBlank(text.back()));
        // The length test keeps a single quote character from counting as a pair. A value typed as
        // 'abc' is written as "'abc'", and the reader then takes off the outer pair only.
        const bool quoted =
            text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front();
        // The quoted temporary lives until the call ends, so its c_str() is valid for Write but
        // must not be kept beyond it.
        mFile.Write(GameSettings::kSection, key, blankEdge || quoted ? ("\"" + text + "\"").c_str() : text.c_str());
    }
    void PutGuid(const char* key, const uint8_t* guid)
    {
        mFile.WriteStruct(GameSettings::kSection, key, guid, GameSettings::kGuidSize);
    }

private:
    platform::ProfileFile& mFile;
};

void AddressKey(int index, char* key, size_t size)
{
    // Keys count from 1: index 0 is "IpAddress1". Read and Write both build their keys here, so
    // the two always agree.
    std::snprintf(key, size, "IpAddress%d", index + 1);
}

// Rounds into the int range; a value that is not a number gives the fallback.
int32_t RoundToInt32(double value, int32_t fallback)
{
    // NaN would pass through the clamp unchanged, and converting it to an integer is undefined.
    if (std::isnan(value))
        return fallback;
    // Clamped before the conversion, because a double outside the int range has no defined result:
    // 1e12 becomes 2147483647. Halves round away from zero, so 2.5 gives 3.
    return int32_t(std::clamp(std::round(value), double(INT32_MIN), double(INT32_MAX)));
}

} // namespace

// Counts ASCII letters and digits only, whatever the locale. Empty text, text without a buffer and
// a name of blanks or punctuation all give false, and Read then puts the default name in place.
bool ContainsAlphanumeric(const String& text)
{
    for (const char* p = text.GetText(); p != nullptr && *p != '\0'; ++p) {
        const char c = *p;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            return true;
    }
    return false;
}

GameSettings::GameSettings(const char* baseFolder)
{
    // An empty base would turn "\Quendril.ini" into a file at the root.
    if (baseFolder == nullptr || baseFolder[0] == '\0')
        mFileName = kFileName;
    else
        mFileName = String(baseFolder) + "\\" + kFileName;
    // Guid takes no default value as the other readers do, so both arrays get their starting bytes
    // here, before Read passes them on.
    std::memset(mDisplayDeviceGuid, 0, sizeof(mDisplayDeviceGuid));
    std::memset(mSoundDeviceGuid, 0, sizeof(mSoundDeviceGuid));
    Read(mFileName);
}

// Destroying the object saves the settings to the file they were read from. The result is dropped
// here, so a failed save shows only in the log.
GameSettings::~GameSettings()
{
    Write(mFileName);
}

void GameSettings::Read(const char* path)
{
    if (path == nullptr)
        path = kFileName;
    platform::ProfileFile file;
    // A failed load does not end the read: the code below still runs, and every field gets its
    // value from the defaults.
    const platform::ProfileFile::Status status = file.Load(path);
    // Such a file reads as empty and Write leaves it alone.
    if (status == platform::ProfileFile::Status::TooLarge) {
        gDebugLog << "GameSettings: " << LogEscaped(platform::HostPath(path)) << " is larger than "
                  << platform::ProfileFile::kMaxBytes << " bytes: using the defaults and leaving it untouched" << '\n';
        gDebugLog.Flush();
    } else if (status == platform::ProfileFile::Status::Unreadable) {
        gDebugLog << "GameSettings: cannot read " << LogEscaped(platform::HostPath(path))
                  << ": using the defaults and leaving it untouched" << '\n';
        gDebugLog.Flush();
    }
    const Profile profile(file);

    // Set without asking the file, as are the language and the intro movies below. Write still
    // stores these fields, so a different number in the file is replaced at the next save.
    mMusicOn = 0;
    mSoundVolume = profile.Int("SoundVolume", 100);
    m3DSoundVolume = profile.Int("3DSoundVolume", 100);
    m2DSoundVolume = profile.Int("2DSoundVolume", 100);
    mUISoundVolume = profile.Int("UISoundVolume", 100);
    mDetailLevel = profile.Int("DetailLevel", 7);
    mTerrainLOD = profile.Int("TerrainLOD", 3);
    mSpecialFX = profile.Int("SpecialFX", 10);
    mModelLOD = profile.Int("ModelLOD", 2);

    mTerrainShadowsOn = profile.IsOne("TerrainShadowsOn", 1);
    mWaterOn = profile.IsOne("WaterOn", 1);
    mModelShadowsOn = profile.IsOne("ModelShadowsOn", 1);
    mFogOn = profile.IsOne("FogOn", 1);
    mCloudsOn = profile.IsOne("CloudsOn", 1);
    mHorizonCullOn = profile.IsOne("HorizonCullOn", 1);
    mUseMipMapping = profile.IsOne("UseMipMapping", 1);

    // Kept as read, even when out of range. GetScreenSize limits it at each use, and Write stores
    // the unlimited number.
    mScreenSize = profile.Int("ScreenSize", 10);
    mUseHardware = profile.Int("UseHardware", 1);
    mScreenWidth = profile.Int("ScreenWidth", 640);
    mScreenHeight = profile.Int("ScreenHeight", 480);
    // Undoes the scaling done in Write: 100000 gives 1.0. The product is taken in double and
    // narrowed to float only at the end.
    mGamma = float(double(profile.Int("Gamma", 100000)) * 0.00001);
    mAntiAlias = profile.IsOne("AntiAlias", 1);

    mPlayerName = profile.Text("PlayerName", kDefaultPlayerName, kPlayerNameBufferSize);
    // Catches a name that is present but has nothing readable in it, such as "---", for which the
    // profile's own default does not step in.
    if (!ContainsAlphanumeric(mPlayerName))
        mPlayerName = kDefaultPlayerName;
    mGameName = profile.Text("GameName", kDefaultGameName, kGameNameBufferSize);
    if (!ContainsAlphanumeric(mGameName))
        mGameName = kDefaultGameName;

    // Read straight into the member array, so the array's own size is the limit passed.
    profile.Text("LastIPAddr", kDefaultLastIPAddr, mLastIPAddr, kLastIPAddrSize);
    mLanguage = 0;

    mUseDisplayDeviceGuid = profile.Int("UseDisplayDeviceGuid", 0);
    mUsePrimaryDisplay = profile.Int("UsePrimaryDisplay", 0);
    profile.Guid("DisplayDeviceGuid", mDisplayDeviceGuid);
    mUseSoundDeviceGuid = profile.Int("UseSoundDeviceGuid", 0);
    profile.Guid("SoundDeviceGuid", mSoundDeviceGuid);
    mMaxSounds = profile.Int("MaxSounds", 16);

    profile.Text("TempPath", kDefaultTempPath, mTempPath, kTempPathSize);
    mShowIntroMovies = 0;
    mUseEdgeBumping = profile.Int("UseEdgeBumping", 1);
    mLoggingLevel = profile.Int("LoggingLevel", 0);

    for (int i = 0; i < kAddressBookSize; ++i) {
        char key[24];
        AddressKey(i, key, sizeof(key));
        mIpAddress[i] = profile.Text(key, "", kTextBufferSize);
    }

    mPreferredNetworkAddress = profile.Text("PreferredNetworkAddress", "", kTextBufferSize);
    mUseDefaultNetworkAddress = profile.IsSet("UseDefaultNetworkAddress", 1);
    mBehindFirewall = profile.IsSet("BehindFirewall", 0);
    mPassword = profile.Text("Password", kDefaultPassword, kTextBufferSize);
    mPasswordRequired = profile.IsSet("PasswordRequired", 0);
    // The ports are narrowed to 16 bits, so a number above 65535 wraps: 67882 becomes 2346.
    mJoinPort = uint16_t(profile.Int("JoinPort", 2346));
    mAnnouncePort = uint16_t(profile.Int("AnnouncePort", 2347));
    mInfoPort = uint16_t(profile.Int("InfoPort", 2348));
    mZoneAddress = profile.Text("ZoneAddress", "", kTextBufferSize);
}

// Loads the file as it is now, replaces the values in memory and saves the whole at the end. Each
// refusal before or at the save returns false, is logged and, when the caller passed a failure,
// fills in its path and error.
bool GameSettings::Write(const char* path, WriteFailure* failure) const
{
    if (path == nullptr)
        path = kFileName;
    platform::ProfileFile file;
    const platform::ProfileFile::Status status = file.Load(path);
    // The settings are not saved: the player's changes of this run are lost. The log and the
    // caller hear of the file that stood in the way and why.
    const auto notSaved = [&](const std::string& at, int error, bool readOnly) {
        // Save's marks for something that is not a plain file (EINVAL), a link (ELOOP) or a pipe
        // (ENXIO) at a name: said as what they are.
        if (error == EINVAL || error == ELOOP || error == ENXIO)
            error = 0;
        // Taken after the marks are cleared, so for those cases both the reason and the caller's
        // failure->error are those of error 0; the path still tells which file it was.
        const std::string reason = platform::WriteFailureReason(error);
        if (readOnly)
            gDebugLog << "GameSettings: " << LogEscaped(at) << " may not be written (" << reason
                      << "): left as it is, the settings are not saved" << '\n';
        else
            gDebugLog << "GameSettings: cannot write " << LogEscaped(at) << " (" << reason
                      << "): the settings are not saved" << '\n';
        // Flushed at once, so that the message is out even if the program ends soon after, as it
        // may when the destructor saves.
        gDebugLog.Flush();
        if (failure != nullptr) {
            failure->path = at;
            failure->error = error;
        }
        // Always false, so that a failing step can return the result of this call directly.
        return false;
    };
    // Reported here without a try at saving, so the error is supplied by hand as EACCES.
    if (status == platform::ProfileFile::Status::ReadOnly)
        return notSaved(platform::HostPath(path), EACCES, true);
    // A file refused when read (a folder at its name, one over the size limit) is left alone.
    if (!file.CanSave()) {
        std::string at;
        errno = 0;
        // Called for its report, not to save: it names the path in the way and leaves the cause in
        // errno, which was cleared above so that an older error is not mistaken for it.
        file.Save(path, &at);
        return notSaved(at, errno, false);
    }
    // The puts below change only the copy in memory; the file on disk stays as it was until Save.
    Profile profile(file);

    profile.PutText("PlayerName", mPlayerName);
    profile.PutText("GameName", mGameName);
    profile.PutText("LastIPAddr", mLastIPAddr);
    profile.PutInt("MusicOn", mMusicOn);
    profile.PutInt("SoundVolume", mSoundVolume);
    profile.PutInt("3DSoundVolume", m3DSoundVolume);
    profile.PutInt("2DSoundVolume", m2DSoundVolume);
    profile.PutInt("UISoundVolume", mUISoundVolume);
    profile.PutInt("DetailLevel", mDetailLevel);
    profile.PutInt("TerrainLOD", mTerrainLOD);
    profile.PutInt("SpecialFX", mSpecialFX);
    profile.PutInt("ModelLOD", mModelLOD);
    profile.PutFlag("TerrainShadowsOn", mTerrainShadowsOn != 0);
    profile.PutFlag("WaterOn", mWaterOn != 0);
    profile.PutFlag("ModelShadowsOn", mModelShadowsOn != 0);
    profile.PutFlag("FogOn", mFogOn != 0);
    profile.PutFlag("CloudsOn", mCloudsOn != 0);
    profile.PutFlag("HorizonCullOn", mHorizonCullOn != 0);
    profile.PutFlag("UseMipMapping", mUseMipMapping != 0);
    profile.PutInt("ScreenSize", mScreenSize);
    // Read takes any number here but only 0 or 1 is written, so a 2 in the file comes back as 1
    // after a save.
    profile.PutFlag("UseHardware", mUseHardware != 0);
    profile.PutInt("ScreenWidth", mScreenWidth);
    profile.PutInt("ScreenHeight", mScreenHeight);
    // Rounded rather than cut, so that gamma does not drift from save to save: 0.7 as a float is
    // slightly below 0.7 and scales to about 69999.999, which must give 70000. NaN is stored as
    // 100000, a gamma of 1.
    profile.PutInt("Gamma", RoundToInt32(double(mGamma) * kGammaScale, int32_t(kGammaScale)));
    profile.PutFlag("AntiAlias", mAntiAlias != 0);
    profile.PutInt("Language", mLanguage);
    profile.PutInt("UseDisplayDeviceGuid", mUseDisplayDeviceGuid);
    profile.PutInt("UsePrimaryDisplay", mUsePrimaryDisplay);
    profile.PutGuid("DisplayDeviceGuid", mDisplayDeviceGuid);
    profile.PutInt("UseSoundDeviceGuid", mUseSoundDeviceGuid);
    profile.PutGuid("SoundDeviceGuid", mSoundDeviceGuid);
    profile.PutInt("MaxSounds", mMaxSounds);
    profile.PutText("TempPath", mTempPath);
    profile.PutInt("ShowIntroMovies", mShowIntroMovies);
    profile.PutInt("UseEdgeBumping", mUseEdgeBumping);
    profile.PutInt("LoggingLevel", mLoggingLevel);
    for (int i = 0; i < kAddressBookSize; ++i) {
        char key[24];
        AddressKey(i, key, sizeof(key));
        profile.PutText(key, mIpAddress[i]);
    }
    profile.PutText("PreferredNetworkAddress", mPreferredNetworkAddress);
    profile.PutFlag("UseDefaultNetworkAddress", mUseDefaultNetworkAddress != 0);
    profile.PutFlag("BehindFirewall", mBehindFirewall != 0);
    profile.PutText("Password", mPassword);
    profile.PutFlag("PasswordRequired", mPasswordRequired != 0);
    profile.PutInt("JoinPort", mJoinPort);
    profile.PutInt("AnnouncePort", mAnnouncePort);
    profile.PutInt("InfoPort", mInfoPort);
    profile.PutText("ZoneAddress", mZoneAddress);
    // Checked once all values are in, when the final size is known. Read refuses a file above this
    // limit, so saving it would lose every setting at the next start.
    if (file.GetBytes().size() > platform::ProfileFile::kMaxBytes) {
        gDebugLog << "GameSettings: " << LogEscaped(platform::HostPath(path)) << " would grow above "
                  << platform::ProfileFile::kMaxBytes << " bytes: not saved" << '\n';
        gDebugLog.Flush();
        if (failure != nullptr) {
            failure->path = platform::HostPath(path);
            failure->error = EFBIG;
        }
        return false;
    }
    // A full disk or a read-only folder keeps the file as it was.
    std::string at;
    // Cleared so that the errno passed on below comes from this save and not from an earlier call.
    errno = 0;
    if (!file.Save(path, &at))
        return notSaved(at, errno, false);
    return true;
}

void GameSettings::SetUISoundVolume(float volume)
{
    // A volume that is not a number leaves the present one in place; others are rounded, so 49.5
    // becomes 50. No limit to a volume range is applied here.
    mUISoundVolume = RoundToInt32(double(volume), mUISoundVolume);
}

int GameSettings::GetScreenSize() const
{
    return std::clamp(mScreenSize, 0, kMaxScreenSize);
}

float GameSettings::GetViewScale() const
{
    // The largest screen size gives 1.0 and each step below it takes off 0.05, so three steps
    // below gives 0.85. Using GetScreenSize keeps a number out of range in the file from pushing
    // the scale above 1.
    return 1.0f - float(kMaxScreenSize - GetScreenSize()) * 0.05f;
}
