// The device chooser's main dialog and its about box.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/DirectXTypes.h"
#include "platform/Dialog.h"
#include "platform/GuidBytes.h"
#include "platform/Profile.h"

// Where the settings file lies: "Quendril.ini" in the current folder, or in the folder that the
// registry value "Path" of "Software\Marrowfen\Quendril Demo" names.
class SettingsLocation {
public:
    static constexpr const char* kFileName = "Quendril.ini";
    static constexpr const char* kRegistryKey = "Software\\Marrowfen\\Quendril Demo";
    static constexpr const char* kRegistryValue = "Path";
    // Longest folder text taken from the registry, in bytes.
    static constexpr size_t kMaxFolderBytes = 4096;

    // The settings path for the registry's text: exactly `bytes` bytes, cut at the first NUL
    // (the text need not be terminated). A folder that is refused (empty, longer than
    // kMaxFolderBytes, with control characters or "..", or naming a file) gives the default,
    // with the reason on standard error.
    static std::string FromRegistryText(const char* text, size_t bytes);
    // Reads the registry (for reading only) and returns the path to use.
    static std::string Find();
};

class PellicorDialog : public Dialog {
public:
    static constexpr const char* kSection = "Quendril";
    static constexpr int kNone = -1;

    PellicorDialog();
    ~PellicorDialog() override;

    // The lists as the enumerations left them (entry index = combo box index).
    const std::vector<std::string>& GetDisplayNames() const { return mDisplayNames; }
    const std::vector<GUID>& GetDisplayGuids() const { return mDisplayGuids; }
    const std::vector<std::string>& GetSoundNames() const { return mSoundNames; }
    const std::vector<GUID>& GetSoundGuids() const { return mSoundGuids; }
    int GetPrimaryIndex() const { return mPrimaryIndex; }
    const std::string& GetSettingsPath() const { return mSettingsPath; }
    // What the last OK told the player could not be done (the settings file that could not be
    // written, and why); empty after a good write.
    const std::string& GetNotice() const { return mNotice; }
    HICON GetAppIcon() const { return mIcon; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(int id) override;
    void OnSysCommand(UINT command, LPARAM lParam) override;
    void OnPaint() override;
    HICON OnQueryDragIcon() override;

private:
    static BOOL DisplayCallback(GUID* guid, char* description, char* driverName, void* context);
    static BOOL SoundCallback(GUID* guid, const char* description, const char* module, void* context);
    void AddDisplay(const std::string& name, const GUID& guid);
    void AddSound(const std::string& name, const GUID& guid);
    void ReadSettings();
    // False, with mNotice saying why, when the file could not be written.
    bool WriteSettings();
    // The notice for a settings file that was not written, loaded with that status; error is the
    // failed write's errno (0 when no write was tried).
    static std::string NotSavedText(const std::string& settingsPath, platform::ProfileFile::Status loaded, int error);
    void OnDefaults();

    HICON mIcon = nullptr;
    std::vector<std::string> mSoundNames;
    std::vector<GUID> mSoundGuids;
    std::vector<std::string> mDisplayNames;
    std::vector<GUID> mDisplayGuids;
    int mPrimaryIndex = kNone;
    std::string mSettingsPath;
    std::string mNotice;
};

class AboutDialog : public Dialog {
public:
    AboutDialog(Dialog* parent, HICON icon);

protected:
    BOOL OnInitDialog() override;

private:
    HICON mIcon;
};
