// The player's options, read from the settings file "Quendril.ini" at start-up and written back at exit.
#pragma once

#include <cstdint>
#include <string>

#include "core/FileName.h"
#include "core/String.h"

// True when the text holds at least one ASCII letter or digit.
bool ContainsAlphanumeric(const String& text);

// The screens and subsystems read and change the fields directly; the destructor saves them.
class GameSettings {
public:
    static constexpr const char* kFileName = "Quendril.ini";
    static constexpr const char* kSection = "Quendril";
    static constexpr const char* kDefaultPlayerName = "Captain Doe";
    static constexpr const char* kDefaultGameName = "QUENDRIL";
    static constexpr const char* kDefaultPassword = "K74";
    static constexpr int kTempPathSize = 260;
    static constexpr int kLastIPAddrSize = 32;
    static constexpr int kAddressBookSize = 32;
    static constexpr int kGuidSize = 16;
    static constexpr int kMaxScreenSize = 10;
    // The longest names the file gives back ("PlayerName" and "GameName" are read so far).
    static constexpr int kMaxPlayerNameLength = 21;
    static constexpr int kMaxGameNameLength = 22;

    // Reads base folder + "\Quendril.ini" (the working folder's file when the base is empty).
    explicit GameSettings(const char* baseFolder);
    GameSettings(const GameSettings&) = delete;
    GameSettings& operator=(const GameSettings&) = delete;
    // Writes the file.
    virtual ~GameSettings();

    // What stood in the way of a write: the host file it failed on (the settings file, or the
    // temporary file written first when something at its name refused the write) and the
    // system's error (see platform::WriteFailureReason; 0: what stands there is not a plain file).
    struct WriteFailure {
        std::string path;
        int error = 0;
    };

    // A null path means "Quendril.ini" in the working folder. Missing keys give the defaults.
    void Read(const char* path);
    // False, with a log line naming the file and the reason, when the file was not written: a
    // file refused when read (a folder at its name), one the user may not write (left as it is),
    // or a write that failed (a full disk, a folder at the temporary file's name, a missing or
    // read-only folder). The failure, when asked for, then says what stood in the way and why.
    bool Write(const char* path, WriteFailure* failure = nullptr) const;

    // Stores the volume rounded; GameApp passes the float on to the UI manager.
    void SetUISoundVolume(float volume);

    // The stored "ScreenSize" may be anything the file held; users take it through these.
    int GetScreenSize() const;
    // The share of the display the game view takes: 1.0 at 10, 5 % less for each step below.
    float GetViewScale() const;

    FileName mFileName;
    char mTempPath[kTempPathSize] = {};
    String mPlayerName;
    String mGameName;
    char mLastIPAddr[kLastIPAddrSize] = {};
    int32_t mMusicOn = 0;
    int32_t mSoundVolume = 100;
    int32_t m3DSoundVolume = 100;
    int32_t m2DSoundVolume = 100;
    int32_t mUISoundVolume = 100;
    int32_t mDetailLevel = 7;
    int32_t mTerrainLOD = 3;
    int32_t mSpecialFX = 10;
    int32_t mModelLOD = 2;
    uint8_t mTerrainShadowsOn = 1;
    uint8_t mModelShadowsOn = 1;
    uint8_t mFogOn = 1;
    uint8_t mCloudsOn = 1;
    uint8_t mHorizonCullOn = 1;
    int32_t mScreenSize = 10;
    int32_t mUseHardware = 1;
    int32_t mScreenWidth = 640;
    int32_t mScreenHeight = 480;
    float mGamma = 1.0f;
    uint8_t mUseMipMapping = 1;
    uint8_t mWaterOn = 1;
    uint8_t mAntiAlias = 1;
    int32_t mUseDisplayDeviceGuid = 0;
    int32_t mUsePrimaryDisplay = 0;
    uint8_t mDisplayDeviceGuid[kGuidSize] = {};
    int32_t mUseSoundDeviceGuid = 0;
    uint8_t mSoundDeviceGuid[kGuidSize] = {};
    int32_t mMaxSounds = 16;
    // Index into the language list.
    int32_t mLanguage = 0;
    int32_t mShowIntroMovies = 0;
    int32_t mUseEdgeBumping = 1;
    int32_t mLoggingLevel = 0;
    // "IpAddress1" to "IpAddress32".
    String mIpAddress[kAddressBookSize];
    String mPreferredNetworkAddress;
    uint8_t mUseDefaultNetworkAddress = 1;
    uint8_t mBehindFirewall = 0;
    // Never logged or shown.
    String mPassword;
    uint8_t mPasswordRequired = 0;
    uint16_t mJoinPort = 2346;
    uint16_t mAnnouncePort = 2347;
    uint16_t mInfoPort = 2348;
    // The online gaming service's page that the multiplayer screen's ZONE button opens; empty:
    // the button does nothing.
    String mZoneAddress{""};
};
