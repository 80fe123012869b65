// The device chooser: lists the display and sound devices, shows the current choice from the
// settings file and writes the new one on OK.
#include "pellicor/PellicorDialog.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pellicor/PellicorResources.h"
#include "platform/DirectDraw.h"
#include "platform/DirectSound.h"
#include "platform/EscapedText.h"
#include "platform/Files.h"
#include "platform/GuidBytes.h"
#include "platform/Profile.h"
#include "platform/Registry.h"

namespace {

// Fills the GUID slot of list entries that name no device, so that the name and GUID lists keep
// the same length.
constexpr GUID kNoGuid{};

// Only reports the refusal on the terminal; each caller then returns the bare file name itself.
void Refuse(const char* reason)
{
    std::fprintf(stderr, "Pellicor: the settings folder in the registry is refused (%s); using %s\n", reason,
                 SettingsLocation::kFileName);
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool SameNameIgnoringCase(const std::string& a, const char* b)
{
    // Equal lengths are required first, which also keeps the index inside b in the loop.
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Folds A to Z by hand, so the result does not depend on the locale; other bytes must
        // match exactly.
        const char x = (a[i] >= 'A' && a[i] <= 'Z') ? char(a[i] - 'A' + 'a') : a[i];
        const char y = (b[i] >= 'A' && b[i] <= 'Z') ? char(b[i] - 'A' + 'a') : b[i];
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

// ---- the settings path ----

std::string SettingsLocation::FromRegistryText(const char* text, size_t bytes)
{
    // Turns the registry's folder into the path of the settings file. Missing text gives the bare
    // file name, as does a folder that fails one of the checks below, so the caller gets a path in
    // every case.
    if (text == nullptr || bytes == 0)
        return kFileName;
    // Registry text need not end in a null, so the search is limited to the bytes received and all
    // of them are used when none is found.
    const void* end = std::memchr(text, '\0', bytes);
    std::string folder(text, end != nullptr ? size_t(static_cast<const char*>(end) - text) : bytes);
    if (folder.size() > kMaxFolderBytes) {
        Refuse("longer than 4,096 bytes");
        return kFileName;
    }
    // Read as unsigned char so that bytes from 0x80 up, as in accented folder names, do not turn
    // negative and count as control characters.
    for (unsigned char c : folder)
        if (c < 0x20 || c == 0x7F) {
            Refuse("control characters");
            return kFileName;
        }
    // Drops trailing separators but keeps a lone one, because "\" names the root and would
    // otherwise become empty.
    while (!folder.empty() && IsSeparator(folder.back()) && folder.size() > 1)
        folder.pop_back();
    // Reached when the text begins with its terminator.
    if (folder.empty())
        return kFileName;
    std::string last;
    // Walks the parts between separators and refuses one that is exactly "..": "a\..\b" is
    // refused, "a..b" is not. When the loop ends, last holds the final part for the check below.
    for (size_t start = 0; start <= folder.size();) {
        size_t stop = start;
        while (stop < folder.size() && !IsSeparator(folder[stop]))
            ++stop;
        last = folder.substr(start, stop - start);
        if (last == "..") {
            Refuse("\"..\"");
            return kFileName;
        }
        start = stop + 1;
    }
    // A folder that does not exist passes, since only an existing non-folder is refused. A last
    // part equal to the settings file's own name is refused even when nothing stands there, as the
    // value then names the file instead of its folder.
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    if (SameNameIgnoringCase(last, kFileName) ||
        (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)) {
        Refuse("a file, not a folder");
        return kFileName;
    }
    // Only the root still ends in a separator here, so no second one is added.
    if (IsSeparator(folder.back()))
        return folder + kFileName;
    return folder + "\\" + kFileName;
}

std::string SettingsLocation::Find()
{
    // Read access only: the key is never created, so no privileges are asked for.
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRegistryKey, 0, KEY_QUERY_VALUE, &key) != ERROR_REG_SUCCESS)
        return kFileName;
    // The extra byte makes room for the terminator of a folder of the greatest allowed length.
    // Anything larger comes back as ERROR_MORE_DATA.
    std::vector<BYTE> data(kMaxFolderBytes + 1);
    DWORD size = DWORD(data.size());
    DWORD type = 0;
    const LSTATUS status = RegQueryValueExA(key, kRegistryValue, nullptr, &type, data.data(), &size);
    RegCloseKey(key);
    if (status == ERROR_MORE_DATA) {
        Refuse("longer than 4,096 bytes");
        return kFileName;
    }
    // A missing value or one of another type is passed over without a message; only text that was
    // found and rejected is reported.
    if (status != ERROR_REG_SUCCESS || type != REG_SZ)
        return kFileName;
    return FromRegistryText(reinterpret_cast<const char*>(data.data()), std::min<size_t>(size, data.size()));
}

namespace {

// The first entry whose GUID is the one given, or kNone.
int FindGuid(const std::vector<GUID>& guids, const GUID& wanted)
{
    // The result is also the row in the list box, since names and GUIDs are added in pairs. Of two
    // equal GUIDs the first row wins.
    for (size_t i = 0; i < guids.size(); ++i)
        if (guids[i] == wanted)
            return int(i);
    return PellicorDialog::kNone;
}

} // namespace

// ---- the main dialog ----

PellicorDialog::PellicorDialog() : Dialog(MainDialogResource()), mIcon(CreateAppIcon()) {}

// The dialog owns the icon. The about box only borrows it and does not destroy it.
PellicorDialog::~PellicorDialog()
{
    if (mIcon != nullptr)
        DestroyIcon(mIcon);
}

void PellicorDialog::AddDisplay(const std::string& name, const GUID& guid)
{
    // Both lists grow together, so a row number chosen in the box is valid as an index into
    // either.
    mDisplayNames.push_back(name);
    mDisplayGuids.push_back(guid);
}

void PellicorDialog::AddSound(const std::string& name, const GUID& guid)
{
    mSoundNames.push_back(name);
    mSoundGuids.push_back(guid);
}

BOOL PellicorDialog::DisplayCallback(GUID* guid, char*, char*, void* context)
{
    auto* dialog = static_cast<PellicorDialog*>(context);
    IDirectDraw* directDraw = nullptr;
    // A device that cannot be opened is skipped, and DDENUMRET_OK is still returned so that the
    // enumeration goes on to the next one.
    if (FAILED(DirectDrawCreate(guid, &directDraw, nullptr)) || directDraw == nullptr)
        return DDENUMRET_OK;
    IDirectDraw4* directDraw4 = nullptr;
    if (FAILED(directDraw->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&directDraw4))) ||
        directDraw4 == nullptr) {
        // The first interface is already held at this point and must be released on this way out
        // as well.
        directDraw->Release();
        return DDENUMRET_OK;
    }
    DDDEVICEIDENTIFIER identifier;
    if (SUCCEEDED(directDraw4->GetDeviceIdentifier(&identifier, 0))) {
        // The length is bounded by the array, so a description that fills it without a terminator
        // is not read past its end.
        const size_t length = strnlen(identifier.szDescription, sizeof(identifier.szDescription));
        const std::string name(identifier.szDescription, length);
        // A null GUID marks the primary display. It has no GUID to save, so its row is remembered
        // in mPrimaryIndex and the settings record it with a flag of its own.
        if (guid != nullptr) {
            dialog->AddDisplay(name, *guid);
        } else {
            dialog->AddDisplay(name, kNoGuid);
            dialog->mPrimaryIndex = int(dialog->mDisplayNames.size()) - 1;
        }
    }
    directDraw4->Release();
    directDraw->Release();
    return DDENUMRET_OK;
}

BOOL PellicorDialog::SoundCallback(GUID* guid, const char* description, const char*, void* context)
{
    // The primary driver has no GUID: "Let Quendril Choose" stands for it.
    if (guid != nullptr)
        static_cast<PellicorDialog*>(context)->AddSound(description != nullptr ? description : "", *guid);
    return TRUE;
}

BOOL PellicorDialog::OnInitDialog()
{
    Dialog::OnInitDialog();
    const char* aboutText = LoadResourceString(IDS_ABOUTBOX);
    if (Menu* menu = GetSystemMenu(FALSE); menu != nullptr && aboutText[0] != '\0') {
        menu->AppendMenu(MF_SEPARATOR, 0, nullptr);
        menu->AppendMenu(MF_STRING, IDM_ABOUTBOX, aboutText);
    }
    SetIcon(mIcon, TRUE);
    SetIcon(mIcon, FALSE);

    // These rows must be added before the enumeration. ReadSettings, WriteSettings and OnDefaults
    // rely on renderer row 0 being software, renderer row 1 and sound row 0 leaving the choice to
    // the game, and devices following after them.
    AddDisplay("Software Renderer", kNoGuid);
    AddDisplay("Let Quendril Choose", kNoGuid);
    AddSound("Let Quendril Choose", kNoGuid);
    // Both enumerations run their callbacks before they return, so the lists are complete when the
    // boxes are filled from them.
    DirectDrawEnumerateA(DisplayCallback, this);
    DirectSoundEnumerateA(SoundCallback, this);

    if (DialogItem* renderer = GetDlgItem(IDC_RENDERER))
        for (const std::string& name : mDisplayNames)
            renderer->AddString(name.c_str());
    // Found once and kept, so that OK writes to the same path the settings were read from.
    // ReadSettings needs it set, and needs the renderer rows in place before it selects one.
    mSettingsPath = SettingsLocation::Find();
    ReadSettings();
    return TRUE;
}

void PellicorDialog::ReadSettings()
{
    platform::ProfileFile file;
    file.Load(mSettingsPath.c_str());
    const UINT useHardware = file.GetInt(kSection, "UseHardware", 1);
    const UINT useDisplayGuid = file.GetInt(kSection, "UseDisplayDeviceGuid", 0);
    const UINT usePrimary = file.GetInt(kSection, "UsePrimaryDisplay", 0);
    uint8_t bytes[16] = {};
    file.GetStruct(kSection, "DisplayDeviceGuid", bytes, sizeof(bytes));
    const GUID displayGuid = GuidFromBytes(bytes);

    int renderer = 0;
    // The flags are tried in a fixed order: software first, then the primary display, then a
    // stored GUID. With the defaults given above, 1, 0 and 0, the result is row 1.
    if (useHardware == 0) {
        renderer = 0;
    } else if (usePrimary != 0) {
        // No primary display listed: the game is left to choose.
        renderer = mPrimaryIndex != kNone ? mPrimaryIndex : 1;
    } else if (useDisplayGuid != 0) {
        // A saved display that is no longer listed selects row 0, the software renderer.
        const int found = FindGuid(mDisplayGuids, displayGuid);
        renderer = found != kNone ? found : 0;
    } else {
        renderer = 1;
    }
    if (DialogItem* box = GetDlgItem(IDC_RENDERER))
        box->SetCurSel(renderer);

    if (DialogItem* sound = GetDlgItem(IDC_SOUND)) {
        for (const std::string& name : mSoundNames)
            sound->AddString(name.c_str());
        const UINT useSoundGuid = file.GetInt(kSection, "UseSoundDeviceGuid", 0);
        uint8_t soundBytes[16] = {};
        file.GetStruct(kSection, "SoundDeviceGuid", soundBytes, sizeof(soundBytes));
        int choice = 0;
        if (useSoundGuid != 0) {
            const int found = FindGuid(mSoundGuids, GuidFromBytes(soundBytes));
            // A saved sound device that is no longer listed selects row 0, which leaves the choice
            // to the game.
            choice = found != kNone ? found : 0;
        }
        sound->SetCurSel(choice);
    }

    file.GetInt(kSection, "ShowIntroMovies", 1); // read, as the game's chooser always did; not used
    if (DialogItem* box = GetDlgItem(IDC_MIPMAPPING))
        box->SetCheck(int(file.GetInt(kSection, "UseMipMapping", 1)));
    if (DialogItem* box = GetDlgItem(IDC_ANTIALIAS))
        box->SetCheck(int(file.GetInt(kSection, "AntiAlias", 1)));
}

bool PellicorDialog::WriteSettings()
{
    const DialogItem* rendererBox = GetDlgItem(IDC_RENDERER);
    const DialogItem* soundBox = GetDlgItem(IDC_SOUND);
    int r = rendererBox != nullptr ? rendererBox->GetCurSel() : CB_ERR;
    int s = soundBox != nullptr ? soundBox->GetCurSel() : CB_ERR;
    // A typed text selects nothing: the game is left to choose, and nothing outside the lists is read.
    if (r < 0 || size_t(r) >= mDisplayGuids.size())
        r = 1;
    if (s < 0 || size_t(s) >= mSoundGuids.size())
        s = 0;

    // At most one of the three is true. Row 1 sets none of them and is saved as UseHardware 1 with
    // both other flags 0, which ReadSettings turns back into row 1.
    const bool software = r == 0;
    const bool primary = mPrimaryIndex != kNone && r == mPrimaryIndex;
    const bool listedDevice = r >= 2 && !primary;
    // Stays zero unless a listed device is chosen. It is written in either case, so the GUID of an
    // earlier choice does not remain in the file.
    uint8_t displayBytes[16] = {};
    if (listedDevice)
        GuidToBytes(mDisplayGuids[size_t(r)], displayBytes);
    uint8_t soundBytes[16] = {};
    if (s != 0)
        GuidToBytes(mSoundGuids[size_t(s)], soundBytes);
    const DialogItem* mip = GetDlgItem(IDC_MIPMAPPING);
    const DialogItem* antiAlias = GetDlgItem(IDC_ANTIALIAS);

    platform::ProfileFile file;
    // The status is kept because NotSavedText prefers it to errno when it explains a failure.
    const platform::ProfileFile::Status loaded = file.Load(mSettingsPath.c_str());
    bool written = file.CanSave();
    // From here each step runs only if all before it succeeded, so one failure also skips Save and
    // the file on disk is not touched.
    written = written && file.Write(kSection, "UseHardware", software ? "0" : "1");
    written = written && file.Write(kSection, "UseDisplayDeviceGuid", listedDevice ? "1" : "0");
    written = written && file.Write(kSection, "UsePrimaryDisplay", primary ? "1" : "0");
    written = written && file.WriteStruct(kSection, "DisplayDeviceGuid", displayBytes, sizeof(displayBytes));
    written = written && file.Write(kSection, "UseSoundDeviceGuid", s != 0 ? "1" : "0");
    written = written && file.WriteStruct(kSection, "SoundDeviceGuid", soundBytes, sizeof(soundBytes));
    written =
        written && file.Write(kSection, "UseMipMapping", mip != nullptr && mip->GetCheck() == BST_CHECKED ? "1" : "0");
    written = written && file.Write(kSection, "AntiAlias",
                                    antiAlias != nullptr && antiAlias->GetCheck() == BST_CHECKED ? "1" : "0");
    // Cleared so that a value left by an earlier call is not taken for the reason Save failed. If
    // Save was never reached, the error stays 0.
    errno = 0;
    std::string failedAt;
    written = written && file.Save(mSettingsPath.c_str(), &failedAt);
    const int error = written ? 0 : errno;
    mNotice.clear();
    if (!written) {
        // What stood in the way is named: the file, or what stands where it is written first.
        mNotice = NotSavedText(failedAt.empty() ? mSettingsPath : failedAt, loaded, error);
        // Escaped because the notice contains a path, whose characters could otherwise act on the
        // terminal.
        std::fprintf(stderr, "Pellicor: %s\n", platform::Escaped(mNotice).c_str());
    }
    return written;
}

std::string PellicorDialog::NotSavedText(const std::string& settingsPath, platform::ProfileFile::Status loaded,
                                         int error)
{
    // The file by its full name: the player started the chooser from a desktop, not from a folder.
    std::string path = platform::HostPath(settingsPath.c_str());
    if (path.empty() || path.front() != '/') {
        char folder[4096] = {};
        // The call returns the length without the terminator, or the size needed when the buffer
        // is too small. Only a result from 1 up to less than the buffer size means that the folder
        // was filled in; otherwise the path stays relative.
        const DWORD length = GetCurrentDirectoryA(DWORD(sizeof folder), folder);
        if (length > 0 && length < sizeof folder)
            path = platform::HostPath(folder) + "/" + path;
    }
    const size_t slash = path.rfind('/');
    // "/games/a.ini" gives "/games", "/a.ini" gives "/", and a name without a slash gives the
    // current folder.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const char* why = nullptr;
    // What loading found comes first, since such a file explains the failure better than an error
    // number. Any other status goes on to the error of the write.
    switch (loaded) {
    case platform::ProfileFile::Status::TooLarge: why = "it is larger than 4 MiB, which Quendril does not read"; break;
    case platform::ProfileFile::Status::ReadOnly: why = "it is read-only"; break;
    case platform::ProfileFile::Status::Unreadable: why = "it is not a file that can be read"; break;
    default:
        // The write's own reason: a full disk, a folder the player may not write, a read-only disk.
        if (error == ENOENT || (error == 0 && GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES))
            why = "its folder does not exist";
        else if (error == EINVAL || error == ELOOP || error == ENXIO)
            why = "it is not a plain file"; // a link, a pipe or a device stands there
        else if (error != 0)
            why = std::strerror(error);
        else
            why = "its folder cannot be written to";
        break;
    }
    // A name of thousands of characters is shown by its ends.
    constexpr size_t kLongest = 240;
    // Keeps the first 100 and the last 140 characters, so the file name at the end stays in sight.
    // A path of 300 characters loses the 60 in the middle and is shown as 243 with the dots.
    if (path.size() > kLongest)
        path = path.substr(0, 100) + "..." + path.substr(path.size() - (kLongest - 100));
    return "The choice was not saved: the settings file " + path + " could not be written (" + why + ").";
}

void PellicorDialog::OnOK()
{
    // A file that cannot be written keeps the dialog open, and the player is told which file and
    // why: the choice is not lost unseen, and the reason never only on a terminal nobody reads.
    if (WriteSettings()) {
        Dialog::OnOK();
        return;
    }
    // The base class's OnOK is not called on this way, so the chooser is still open with its
    // choices once the notice is closed.
    Dialog notice(NoticeDialogResource(mNotice), this);
    notice.DoModal();
}

void PellicorDialog::OnDefaults()
{
    // Changes only the controls; the settings file stays as it is until OK. The rows are the ones
    // OnInitDialog adds first, so they exist even when no device was found.
    if (DialogItem* box = GetDlgItem(IDC_RENDERER))
        box->SetCurSel(1);
    if (DialogItem* box = GetDlgItem(IDC_SOUND))
        box->SetCurSel(0);
    if (DialogItem* box = GetDlgItem(IDC_MIPMAPPING))
        box->SetCheck(BST_CHECKED);
    if (DialogItem* box = GetDlgItem(IDC_ANTIALIAS))
        box->SetCheck(BST_CHECKED);
}

BOOL PellicorDialog::OnCommand(int id)
{
    if (id == IDC_DEFAULTS) {
        OnDefaults();
        return TRUE;
    }
    // Everything but the Defaults button is left to the base class.
    return Dialog::OnCommand(id);
}

void PellicorDialog::OnSysCommand(UINT command, LPARAM lParam)
{
    // Windows uses the low four bits of a system command for itself, so they are masked off before
    // the comparison. The menu identifier must therefore have those bits clear.
    if ((command & 0xFFF0u) == IDM_ABOUTBOX) {
        AboutDialog about(this, mIcon);
        about.DoModal();
        return;
    }
    Dialog::OnSysCommand(command, lParam);
}

void PellicorDialog::OnPaint()
{
    // Only the minimised window is painted here, by drawing its icon by hand.
    if (!IsIconic()) {
        Dialog::OnPaint();
        return;
    }
    PaintContext dc(*this);
    // The background is erased first, so that the icon is drawn on top of it.
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.Get()), 0);
    const int iconWidth = GetSystemMetrics(SM_CXICON);
    const int iconHeight = GetSystemMetrics(SM_CYICON);
    RECT client;
    GetClientRect(&client);
    // Centres the icon, rounding an odd remainder up: a client width of 37 with a 32-pixel icon
    // gives (37 - 32 + 1) / 2 = 3.
    const int x = (client.right - client.left - iconWidth + 1) / 2;
    const int y = (client.bottom - client.top - iconHeight + 1) / 2;
    DrawIcon(dc.Get(), x, y, mIcon);
}

HICON PellicorDialog::OnQueryDragIcon()
{
    // The system shows this icon while the minimised window is dragged. It stays owned by the
    // dialog, so the receiver must not destroy it.
    return mIcon;
}

// ---- the about box ----

AboutDialog::AboutDialog(Dialog* parent, HICON icon) : Dialog(AboutDialogResource(), parent), mIcon(icon) {}

BOOL AboutDialog::OnInitDialog()
{
    Dialog::OnInitDialog();
    // The icon belongs to the chooser, which outlives this box because it runs the box modally
    // from OnSysCommand.
    SetIcon(mIcon, TRUE);
    return TRUE;
}
