// The device chooser through the headless dialog model, in a folder of its own, with made-up
// display and sound devices; what it writes is read back with the game's settings reader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/GameSettings.h"
#include "pellicor/PellicorApp.h"
#include "pellicor/PellicorDialog.h"
#include "pellicor/PellicorResources.h"
#include "tests/support/CallRecorder.h"
#include "platform/DirectDraw.h"
#include "platform/DirectSound.h"
#include "platform/Profile.h"
#include "platform/SoundMixer.h"
#include "tests/support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

// kCardGuid belongs to the card SetUp registers. kOtherCardGuid must stay different from every
// listed display and sound device, because StoredSettingsChooseTheEntries uses it for a device
// that has since gone.
constexpr GUID kCardGuid = {0x1234ABCD, 0x5678, 0x9ABC, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kOtherCardGuid = {0x0BADF00D, 0x1111, 0x2222, {9, 9, 9, 9, 9, 9, 9, 9}};

// Entries of the renderer list on the made-up machine.
constexpr int kSoftware = 0;
constexpr int kLetChoose = 1;
// This number and kCard hold only while both display devices are listed. When the primary display
// fails, the card moves up to entry 2, so ADeviceThatFailsIsLeftOut compares names rather than
// relying on kCard.
constexpr int kPrimary = 2;
constexpr int kCard = 3;

// Binary mode keeps line ends as they stand, which the byte-for-byte comparisons need. A file that
// can't be opened gives an empty string, not an error.
std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The GUID that the sound enumeration gives a device name.
GUID SoundGuidOf(const std::string& name)
{
    // The enumeration takes a plain function pointer, so the lambda can capture nothing; the
    // wanted name and the result travel through the context pointer instead.
    struct Search {
        std::string name;
        GUID guid;
        bool found = false;
    } search{name, {}, false};
    DirectSoundEnumerateA(
        [](GUID* guid, const char* description, const char*, void* context) -> BOOL {
            auto* s = static_cast<Search*>(context);
            // The primary sound driver comes with a null GUID, so the pointer is tested before it
            // is followed. For "Headphones" the callback passes over the primary driver and
            // "Speakers", then copies the GUID.
            if (guid != nullptr && s->name == description) {
                s->guid = *guid;
                s->found = true;
            }
            // TRUE keeps the enumeration going after a match as well, so if two devices shared a
            // name the last one would win.
            return TRUE;
        },
        &search);
    // A fatal ASSERT can't be used in a function that returns a value. An unknown name therefore
    // marks the test as failed and still returns the zero-initialised GUID.
    EXPECT_TRUE(search.found) << name;
    return search.guid;
}

// The 16-byte form in which WriteGuid stores a GUID and in which the tests compare the arrays of
// GameSettings. Both sides go through GuidToBytes, so they agree on the byte order.
std::vector<uint8_t> Bytes(const GUID& guid)
{
    uint8_t bytes[16];
    GuidToBytes(guid, bytes);
    return std::vector<uint8_t>(bytes, bytes + 16);
}

// Gives each test an empty working folder, a private configuration folder and a known set of
// devices, then puts the process state back. The usual course of a test is to store settings with
// the Write helpers, call Open, act on the dialog as a user would, and read the file back through
// GameSettings. The stored files must be there before Open, since the dialog fills its boxes from
// them while it is being created.
class PellicorTest : public ::testing::Test {
protected:
    // The old working folder is noted before it changes. The working folder matters because the
    // default settings path is the bare name "Quendril.ini", which would otherwise land wherever
    // the tests were started.
    void SetUp() override
    {
        mOldFolder = fs::current_path();
        mFolder = testsupport::FreshTestFolder("pellicor");
        fs::create_directories(mFolder / "config");
        fs::current_path(mFolder);
        const char* config = std::getenv("XDG_CONFIG_HOME");
        // Unset and set-but-empty are different states of the variable, so a flag records which it
        // was. The value is copied into a string because the setenv below may invalidate the
        // pointer from getenv.
        mHadConfig = config != nullptr;
        mOldConfig = mHadConfig ? config : "";
        setenv("XDG_CONFIG_HOME", (mFolder / "config").c_str(), 1);
        platform::SetHeadless(true);
        // The reset has to come before AddDisplayDevice, so that the card is added to a clean
        // display state and is not lost again.
        platform::ResetDisplayDevice();
        platform::ClearDialogActions();
        // The primary display, then one more card; the primary sound driver, then two cards.
        platform::AddDisplayDevice({kCardGuid, "Card", "card", "Made-up 3-D Card"});
        platform::SetSoundDeviceList({"Speakers", "Headphones"});
    }

    // Injected failures and call recording are not reset here; a test that turns them on has to
    // turn them off itself, or they reach the next test in the same process.
    void TearDown() override
    {
        // The dialog goes first, while the device lists it was built from are still in place.
        mDialog.reset();
        platform::ResetDisplayDevice();
        platform::ClearSoundDeviceList();
        platform::ClearDialogActions();
        if (mHadConfig)
            setenv("XDG_CONFIG_HOME", mOldConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        // The process leaves the test folder before the folder is deleted. The error_code overload
        // keeps a failed deletion from throwing out of TearDown.
        fs::current_path(mOldFolder);
        std::error_code ignored;
        fs::remove_all(mFolder, ignored);
    }

    // Replaces the dialog of an earlier call, which is destroyed on the assignment. References
    // from an earlier Open or Item are then dangling, so the loops fetch theirs anew for each
    // case.
    PellicorDialog& Open()
    {
        mDialog = std::make_unique<PellicorDialog>();
        EXPECT_TRUE(mDialog->Create());
        return *mDialog;
    }

    // Needs a dialog from Open. The null check only records a failure and the pointer is followed
    // regardless, so the id must be one that the dialog has.
    DialogItem& Item(int id)
    {
        DialogItem* item = mDialog->GetDlgItem(id);
        EXPECT_NE(item, nullptr) << id;
        return *item;
    }

    // Adds or replaces one key and leaves the rest of the file, so a case that needs a clean start
    // removes the file first. A failing ASSERT leaves only this helper, not the test that called
    // it.
    void WriteSetting(const char* key, const char* value, const char* file = "Quendril.ini")
    {
        ASSERT_TRUE(WritePrivateProfileStringA("Quendril", key, value, file));
    }

    void WriteGuid(const char* key, const GUID& guid)
    {
        const std::vector<uint8_t> bytes = Bytes(guid);
        ASSERT_TRUE(WritePrivateProfileStructA("Quendril", key, bytes.data(), 16, "Quendril.ini"));
    }

    // Stands in for the installed game's registry entry by writing the key file under the private
    // configuration folder. Each call truncates the file, so just the last path counts. The
    // temporary stream closes at the end of the statement, so the text is on disk when the helper
    // returns.
    void WriteKeyFile(const std::string& path)
    {
        fs::create_directories(mFolder / "config" / "Quendril");
        std::ofstream(mFolder / "config" / "Quendril" / "Registry.ini")
            << "[HKEY_LOCAL_MACHINE\\Software\\Marrowfen\\Quendril Demo]\nPath=" << path << "\n";
    }

    // The keys of the file's section, in the order they stand.
    static std::vector<std::string> Keys(const fs::path& path)
    {
        // Splits at the first '=' and skips lines without one, such as the section header:
        // "UseHardware=1" gives "UseHardware". Section names are not looked at, so this suits
        // files with a single section.
        std::vector<std::string> keys;
        std::istringstream lines(ReadBytes(path));
        std::string line;
        while (std::getline(lines, line))
            if (const size_t equals = line.find('='); equals != std::string::npos)
                keys.push_back(line.substr(0, equals));
        return keys;
    }

    fs::path mFolder;
    fs::path mOldFolder;
    // True when XDG_CONFIG_HOME was set before the test; otherwise TearDown removes the variable
    // instead of restoring mOldConfig.
    bool mHadConfig = false;
    std::string mOldConfig;
    std::unique_ptr<PellicorDialog> mDialog;
};

// With no settings file the dialog shows its defaults, and neither opening nor cancelling may
// leave anything on disk.
TEST_F(PellicorTest, FreshStartLetsTheGameChooseAndWritesNothingUntilOk)
{
    PellicorDialog& dialog = Open();
    EXPECT_EQ(dialog.GetDisplayNames(), (std::vector<std::string>{"Software Renderer", "Let Quendril Choose",
                                                                  "Primary Display Driver", "Made-up 3-D Card"}));
    EXPECT_EQ(dialog.GetPrimaryIndex(), kPrimary);
    EXPECT_EQ(Item(IDC_RENDERER).GetEntries(), dialog.GetDisplayNames());
    // The GUID lists run parallel to the name lists, fixed entries included, so a box's selection
    // indexes both: entry 3 of the renderer names is the card and entry 3 of the GUIDs is its
    // GUID.
    EXPECT_EQ(dialog.GetDisplayGuids()[kCard], kCardGuid);
    // The primary sound driver has no GUID: "Let Quendril Choose" stands for it.
    EXPECT_EQ(Item(IDC_SOUND).GetEntries(),
              (std::vector<std::string>{"Let Quendril Choose", "Speakers", "Headphones"}));
    // Entry 0 is the fixed one, so "Headphones", the second made-up card, stands at 2.
    EXPECT_EQ(dialog.GetSoundGuids()[2], SoundGuidOf("Headphones"));

    EXPECT_EQ(Item(IDC_RENDERER).GetCurSel(), kLetChoose);
    EXPECT_EQ(Item(IDC_SOUND).GetCurSel(), 0);
    EXPECT_EQ(Item(IDC_MIPMAPPING).GetCheck(), BST_CHECKED);
    EXPECT_EQ(Item(IDC_ANTIALIAS).GetCheck(), BST_CHECKED);
    EXPECT_EQ(dialog.GetSettingsPath(), "Quendril.ini");
    EXPECT_FALSE(fs::exists(mFolder / "Quendril.ini"));
    // Every driver object made for the list is released again.
    EXPECT_EQ(platform::LiveDisplayObjects(), 0);

    EXPECT_TRUE(dialog.UserClick(IDCANCEL));
    EXPECT_EQ(dialog.GetResult(), IDCANCEL);
    EXPECT_FALSE(fs::exists(mFolder / "Quendril.ini"));
    EXPECT_FALSE(fs::exists(mFolder / "config" / "Quendril")); // no key is made either
}

// One renderer entry and the values expected in the file after OK. At most one of useDisplayGuid
// and usePrimary is 1, and both are 0 when the game is to choose or hardware is off.
struct RendererCase {
    const char* name;
    int entry;
    int useHardware;
    int useDisplayGuid;
    int usePrimary;
    GUID guid;
};

TEST_F(PellicorTest, OkWritesTheRendererChoiceInOrderAndTheGameReadsItBack)
{
    const RendererCase cases[] = {
        {"software", kSoftware, 0, 0, 0, {}},
        {"let choose", kLetChoose, 1, 0, 0, {}},
        {"primary", kPrimary, 1, 0, 1, {}},
        {"listed card", kCard, 1, 1, 0, kCardGuid},
    };
    for (const RendererCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the keys of the previous case would still be in the file, and their order
        // would no longer show the order in which this dialog writes them.
        fs::remove(mFolder / "Quendril.ini");
        PellicorDialog& dialog = Open();
        ASSERT_TRUE(dialog.UserSelect(IDC_RENDERER, c.entry));
        ASSERT_TRUE(dialog.UserSelect(IDC_SOUND, 2));
        // One click turns the box from its default, checked, to unchecked. That is why every case
        // expects mAntiAlias 0, while the untouched mip-mapping box gives 1.
        ASSERT_TRUE(dialog.UserClick(IDC_ANTIALIAS));
        ASSERT_TRUE(dialog.UserClick(IDOK));
        EXPECT_EQ(dialog.GetResult(), IDOK);

        // All eight keys are expected in every case, so the GUID keys are written even when their
        // flags are 0.
        EXPECT_EQ(
            Keys(mFolder / "Quendril.ini"),
            (std::vector<std::string>{"UseHardware", "UseDisplayDeviceGuid", "UsePrimaryDisplay", "DisplayDeviceGuid",
                                      "UseSoundDeviceGuid", "SoundDeviceGuid", "UseMipMapping", "AntiAlias"}));
        GameSettings settings(mFolder.c_str());
        EXPECT_EQ(settings.mUseHardware, c.useHardware);
        EXPECT_EQ(settings.mUseDisplayDeviceGuid, c.useDisplayGuid);
        EXPECT_EQ(settings.mUsePrimaryDisplay, c.usePrimary);
        EXPECT_EQ(std::vector<uint8_t>(settings.mDisplayDeviceGuid, settings.mDisplayDeviceGuid + 16), Bytes(c.guid));
        EXPECT_EQ(settings.mUseSoundDeviceGuid, 1);
        EXPECT_EQ(std::vector<uint8_t>(settings.mSoundDeviceGuid, settings.mSoundDeviceGuid + 16),
                  Bytes(SoundGuidOf("Headphones")));
        EXPECT_EQ(settings.mUseMipMapping, 1);
        EXPECT_EQ(settings.mAntiAlias, 0);
    }
}

// The stored keys and GUIDs, then the entry or check state each box should show. The last two
// numbers are compared with GetCheck directly: 1 is BST_CHECKED, 0 is unchecked.
struct StoredCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> values;
    GUID displayGuid;
    GUID soundGuid;
    int renderer;
    int sound;
    int mip;
    int antiAlias;
};

TEST_F(PellicorTest, StoredSettingsChooseTheEntries)
{
    const GUID speakers = SoundGuidOf("Speakers");
    // The two fallbacks differ. A stored display card that is not listed selects the software
    // renderer, entry 0, while a stored sound card that is not listed selects "Let Quendril
    // Choose", which is entry 0 of the other box. Keys a row leaves out take their defaults, so an
    // empty renderer choice shows entry 1.
    const StoredCase cases[] = {
        // The hardware test comes first.
        {"software before primary", {{"UseHardware", "0"}, {"UsePrimaryDisplay", "1"}}, {}, {}, kSoftware, 0, 1, 1},
        {"primary", {{"UsePrimaryDisplay", "1"}}, {}, {}, kPrimary, 0, 1, 1},
        {"listed card", {{"UseDisplayDeviceGuid", "1"}}, kCardGuid, {}, kCard, 0, 1, 1},
        {"card gone", {{"UseDisplayDeviceGuid", "1"}}, kOtherCardGuid, {}, kSoftware, 0, 1, 1},
        {"sound card", {{"UseSoundDeviceGuid", "1"}}, {}, speakers, kLetChoose, 1, 1, 1},
        {"sound card gone", {{"UseSoundDeviceGuid", "1"}}, {}, kOtherCardGuid, kLetChoose, 0, 1, 1},
        {"sound guid unused", {{"UseSoundDeviceGuid", "0"}}, {}, speakers, kLetChoose, 0, 1, 1},
        {"options off", {{"UseMipMapping", "0"}, {"AntiAlias", "0"}}, {}, {}, kLetChoose, 0, 0, 0},
        // The game takes only 1 as on: so does the box.
        {"options odd", {{"UseMipMapping", "2"}, {"AntiAlias", "-1"}}, {}, {}, kLetChoose, 0, 0, 0},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(mFolder / "Quendril.ini");
        for (const auto& [key, value] : c.values)
            WriteSetting(key, value);
        // Both GUIDs are stored in every case, whatever the flags say. "sound guid unused" relies
        // on this: the Speakers GUID is in the file, yet with UseSoundDeviceGuid at 0 the box must
        // stay on entry 0.
        WriteGuid("DisplayDeviceGuid", c.displayGuid);
        WriteGuid("SoundDeviceGuid", c.soundGuid);
        Open();
        EXPECT_EQ(Item(IDC_RENDERER).GetCurSel(), c.renderer);
        EXPECT_EQ(Item(IDC_SOUND).GetCurSel(), c.sound);
        EXPECT_EQ(Item(IDC_MIPMAPPING).GetCheck(), c.mip);
        EXPECT_EQ(Item(IDC_ANTIALIAS).GetCheck(), c.antiAlias);
    }
}

TEST_F(PellicorTest, DefaultsThenOkWritesTheDefaultsAndKeepsOtherKeys)
{
    // PlayerName is not one of the chooser's keys, so it shows whether OK changes only its own
    // keys or replaces the file.
    WriteSetting("PlayerName", "Ada");
    WriteSetting("UseHardware", "0");
    WriteSetting("UseMipMapping", "0");
    WriteSetting("AntiAlias", "0");
    WriteSetting("UseSoundDeviceGuid", "1");
    WriteGuid("SoundDeviceGuid", SoundGuidOf("Speakers"));
    PellicorDialog& dialog = Open();
    // Makes sure that the stored sound card was really selected. Otherwise the 0 expected after
    // Defaults could be left over from the start and prove nothing.
    ASSERT_EQ(Item(IDC_SOUND).GetCurSel(), 1);
    const std::string before = ReadBytes(mFolder / "Quendril.ini");

    ASSERT_TRUE(dialog.UserClick(IDC_DEFAULTS));
    EXPECT_FALSE(dialog.IsEnded());
    EXPECT_EQ(Item(IDC_RENDERER).GetCurSel(), kLetChoose);
    EXPECT_EQ(Item(IDC_SOUND).GetCurSel(), 0);
    EXPECT_EQ(Item(IDC_MIPMAPPING).GetCheck(), BST_CHECKED);
    EXPECT_EQ(Item(IDC_ANTIALIAS).GetCheck(), BST_CHECKED);
    EXPECT_EQ(ReadBytes(mFolder / "Quendril.ini"), before); // nothing written until OK

    ASSERT_TRUE(dialog.UserClick(IDOK));
    // Reading back through the game's own class shows that each of the stored non-default values
    // was overwritten, for example UseHardware from 0 to 1.
    GameSettings settings(mFolder.c_str());
    EXPECT_EQ(settings.mUseHardware, 1);
    EXPECT_EQ(settings.mUseDisplayDeviceGuid, 0);
    EXPECT_EQ(settings.mUsePrimaryDisplay, 0);
    EXPECT_EQ(settings.mUseSoundDeviceGuid, 0);
    EXPECT_EQ(settings.mUseMipMapping, 1);
    EXPECT_EQ(settings.mAntiAlias, 1);
    EXPECT_EQ(std::string(settings.mPlayerName.GetText()), "Ada");
}

TEST_F(PellicorTest, CancelAndTheCloseBoxLeaveTheFileByteForByte)
{
    // Odd spacing, comments and case: a rewrite would show.
    std::ofstream(mFolder / "Quendril.ini") << "; mine\r\n[quendril]\r\nUseHardware = 0\r\nuseMipMapping=0\r\n";
    const std::string before = ReadBytes(mFolder / "Quendril.ini");
    // The file is written once, before the loop, so the second pass also depends on the first
    // having left it alone. Both passes change two boxes before closing, so a save by mistake
    // would alter the values as well as the layout.
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        PellicorDialog& dialog = Open();
        dialog.UserSelect(IDC_RENDERER, kCard);
        dialog.UserClick(IDC_MIPMAPPING);
        if (closeBox)
            dialog.UserSysCommand(SC_CLOSE);
        else
            dialog.UserClick(IDCANCEL);
        EXPECT_EQ(dialog.GetResult(), IDCANCEL);
        EXPECT_EQ(ReadBytes(mFolder / "Quendril.ini"), before);
    }
}

// One driver call to fail, with the device names expected behind the two fixed entries and the
// index expected for the primary display.
struct FailingDevice {
    const char* call;
    int skip; // calls of that name that succeed first: 0 hits the primary display, 1 the card
    std::vector<std::string> listed;
    int primaryIndex;
};

TEST_F(PellicorTest, ADeviceThatFailsIsLeftOut)
{
    // With skip 0 the primary display fails: the list is the two fixed entries and the card, and
    // the primary index is kNone although entry 2 is filled. With skip 1 the primary passes and
    // the card fails: three entries remain and the primary index is 2.
    const FailingDevice cases[] = {
        {"DirectDrawCreate", 0, {"Made-up 3-D Card"}, PellicorDialog::kNone},
        {"DirectDrawCreate", 1, {"Primary Display Driver"}, kPrimary},
        {"DirectDraw::QueryInterface(DirectDraw4)", 1, {"Primary Display Driver"}, kPrimary},
        {"DirectDraw::GetDeviceIdentifier", 0, {"Made-up 3-D Card"}, PellicorDialog::kNone},
        {"DirectDraw::GetDeviceIdentifier", 1, {"Primary Display Driver"}, kPrimary},
    };
    for (const FailingDevice& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " after " + std::to_string(c.skip));
        // Clears what the previous case injected, so that exactly one failure is active per pass.
        platform::ClearInjectedFailures();
        platform::InjectFailure(c.call, DDERR_GENERIC, c.skip);
        PellicorDialog& dialog = Open();
        std::vector<std::string> expected{"Software Renderer", "Let Quendril Choose"};
        expected.insert(expected.end(), c.listed.begin(), c.listed.end());
        EXPECT_EQ(dialog.GetDisplayNames(), expected);
        EXPECT_EQ(Item(IDC_RENDERER).GetCount(), int(expected.size()));
        EXPECT_EQ(dialog.GetPrimaryIndex(), c.primaryIndex);
        mDialog.reset();
        // Some cases fail after the driver object has been made, in QueryInterface or
        // GetDeviceIdentifier. A count of zero shows that the object is released on those paths
        // too.
        EXPECT_EQ(platform::LiveDisplayObjects(), 0);
    }
    platform::ClearInjectedFailures();
}

TEST_F(PellicorTest, NoDevicesLeaveTheFixedEntries)
{
    platform::ResetDisplayDevice();
    // The enumeration itself fails here, so not even the primary display is reported, unlike the
    // cases above where single devices drop out.
    platform::InjectFailure("DirectDrawEnumerateA", DDERR_GENERIC);
    platform::SetSoundDeviceList({});
    PellicorDialog& dialog = Open();
    EXPECT_EQ(dialog.GetDisplayNames(), (std::vector<std::string>{"Software Renderer", "Let Quendril Choose"}));
    EXPECT_EQ(dialog.GetSoundNames(), (std::vector<std::string>{"Let Quendril Choose"}));
    EXPECT_EQ(Item(IDC_RENDERER).GetCurSel(), kLetChoose);
    platform::ClearInjectedFailures();
}

// Typed text in a box leaves nothing selected; no primary display leaves the primary index unset.
struct UnlistedCase {
    // The stored keys set what the boxes show at first, shownRenderer; useHardware and usePrimary
    // are what the file must hold after OK.
    const char* name;
    bool typeRenderer;
    bool typeSound;
    bool failPrimary;
    std::vector<std::pair<const char*, const char*>> stored;
    int shownRenderer;
    int useHardware;
    int usePrimary;
};

TEST_F(PellicorTest, NoSelectionAndNoPrimaryDisplayLetTheGameChoose)
{
    // In "typed both, no primary" the stored UseHardware 0 first shows entry 0. Typing then clears
    // the selection, and OK writes UseHardware 1 and UsePrimaryDisplay 0. That case would give
    // UsePrimaryDisplay 1 if a missing selection were taken as equal to a missing primary index.
    // In "typed sound" the renderer box is untouched, so the software choice is kept.
    const UnlistedCase cases[] = {
        {"typed renderer", true, false, false, {}, kLetChoose, 1, 0},
        {"typed sound", false, true, false, {{"UseHardware", "0"}}, kSoftware, 0, 0},
        {"typed both, no primary", true, true, true, {{"UseHardware", "0"}}, kSoftware, 1, 0},
        {"stored primary, none listed", false, false, true, {{"UsePrimaryDisplay", "1"}}, kLetChoose, 1, 0},
    };
    for (const UnlistedCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(mFolder / "Quendril.ini");
        for (const auto& [key, value] : c.stored)
            WriteSetting(key, value);
        // Each case starts with a stored, listed sound card. A 0 in UseSoundDeviceGuid at the end
        // can then come only from the typed text, and the other cases must keep the 1.
        WriteSetting("UseSoundDeviceGuid", "1");
        WriteGuid("SoundDeviceGuid", SoundGuidOf("Speakers"));
        platform::ClearInjectedFailures();
        // No skip count is given, so the first DirectDrawCreate fails, which is the one for the
        // primary display.
        if (c.failPrimary)
            platform::InjectFailure("DirectDrawCreate", DDERR_GENERIC);
        PellicorDialog& dialog = Open();
        EXPECT_EQ(Item(IDC_RENDERER).GetCurSel(), c.shownRenderer);
        if (c.typeRenderer) {
            // Even a text that is an entry's name selects nothing.
            ASSERT_TRUE(dialog.UserType(IDC_RENDERER, "Primary Display Driver"));
            EXPECT_EQ(Item(IDC_RENDERER).GetCurSel(), CB_ERR);
        }
        if (c.typeSound) {
            ASSERT_TRUE(dialog.UserType(IDC_SOUND, "Speakers"));
        }
        ASSERT_TRUE(dialog.UserClick(IDOK));
        GameSettings settings(mFolder.c_str());
        EXPECT_EQ(settings.mUseHardware, c.useHardware);
        EXPECT_EQ(settings.mUseDisplayDeviceGuid, 0);
        EXPECT_EQ(settings.mUsePrimaryDisplay, c.usePrimary);
        EXPECT_EQ(settings.mUseSoundDeviceGuid, c.typeSound ? 0 : 1);
    }
    platform::ClearInjectedFailures();
}

TEST_F(PellicorTest, TheRegistryPathNamesTheSettingsFolderOfAnyLength)
{
    // Past 260 bytes with the file name: a fixed path buffer would overflow.
    fs::path folder = mFolder / "games";
    // Grows the path by 24 bytes a pass, 23 for the name and one for the separator, and so ends
    // between 300 and 323 bytes. Many short names are used because common file systems limit a
    // single name to 255 bytes.
    while (folder.native().size() < 300)
        folder /= "quendril-install-folder";
    fs::create_directories(folder);
    WriteKeyFile(folder.native());
    WriteSetting("UseHardware", "0", (folder / "Quendril.ini").c_str());

    PellicorDialog& dialog = Open();
    // The name is joined with a backslash even though the folder has forward slashes. The checks
    // below show that this mixed path still reaches the real file: the stored UseHardware 0 is
    // read from it and the new choice is written to it.
    EXPECT_EQ(dialog.GetSettingsPath(), folder.native() + "\\Quendril.ini");
    EXPECT_EQ(Item(IDC_RENDERER).GetCurSel(), kSoftware);
    ASSERT_TRUE(dialog.UserSelect(IDC_RENDERER, kPrimary));
    ASSERT_TRUE(dialog.UserClick(IDOK));
    GameSettings settings(folder.c_str());
    EXPECT_EQ(settings.mUsePrimaryDisplay, 1);
    // The working folder's file is the fallback; it must not appear when the registry names a
    // folder.
    EXPECT_FALSE(fs::exists(mFolder / "Quendril.ini"));
    // Owner-only, as the game keeps it.
    EXPECT_EQ(fs::status(folder / "Quendril.ini").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// One registry text, the settings path it should give, and whether a message containing "refused"
// is expected on standard error.
struct PathCase {
    const char* name;
    std::string text; // exactly the bytes the registry gave, no terminator added
    std::string expected;
    bool refused;
};

TEST_F(PellicorTest, RegistryTextsAreTakenOnlyAsFolders)
{
    fs::create_directories(mFolder / "install");
    // The "a file" case needs a real file at that place. The paths of the "windows form" and
    // 4096-byte cases are not created, so a folder need not exist to be accepted.
    std::ofstream(mFolder / "install" / "notes.txt") << "a file";
    const std::string install = (mFolder / "install").native();
    // A text ends at its first NUL or at its size, whichever comes first: "\0junk" adds nothing to
    // the folder. The explicit lengths are needed because a plain literal would stop at that NUL.
    // An empty text gives the default path silently, while a bad one gives the same path with a
    // message. The length limit is inclusive: 4096 bytes pass, 4097 do not.
    const PathCase cases[] = {
        {"unterminated", install, install + "\\Quendril.ini", false},
        {"cut at the terminator", install + std::string("\0junk", 5), install + "\\Quendril.ini", false},
        {"trailing separator", install + "\\", install + "\\Quendril.ini", false},
        {"windows form", "C:\\Games\\Quendril", "C:\\Games\\Quendril\\Quendril.ini", false},
        {"empty", "", "Quendril.ini", false},
        {"only a terminator", std::string("\0", 1), "Quendril.ini", false},
        {"up a folder", install + "\\..\\..", "Quendril.ini", true},
        {"up a folder, slashes", "../elsewhere", "Quendril.ini", true},
        {"line break", install + "\nx", "Quendril.ini", true},
        {"escape", install + "\x1b[2J", "Quendril.ini", true},
        {"delete", install + "\x7f", "Quendril.ini", true},
        {"a file", install + "\\notes.txt", "Quendril.ini", true},
        {"the settings file", install + "\\quendril.INI", "Quendril.ini", true},
        {"4096 bytes", std::string(4096, 'a'), std::string(4096, 'a') + "\\Quendril.ini", false},
        {"4097 bytes", std::string(4097, 'a'), "Quendril.ini", true},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A buffer of exactly the text's size, so that reading past it is caught.
        std::vector<char> bytes(c.text.begin(), c.text.end());
        // Each capture must be closed by GetCapturedStderr before the next one starts, so nothing
        // between the two may leave the loop early.
        testing::internal::CaptureStderr();
        const std::string path = SettingsLocation::FromRegistryText(bytes.data(), bytes.size());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(path, c.expected);
        EXPECT_EQ(said.find("refused") != std::string::npos, c.refused) << said;
        // What was refused is not echoed: it may hold control characters.
        EXPECT_EQ(said.find('\x1b'), std::string::npos);
    }
}

// Goes through SettingsLocation::Find, and so through the key file, where the test above hands the
// text over directly.
TEST_F(PellicorTest, ARegistryValueTooLongOrMissingGivesTheDefaultPath)
{
    // Only the 5000-byte value is reported as refused. A missing Path value or a missing key is
    // the normal state without an installed game and gives the default without a message.
    const struct {
        const char* name;
        std::string keyFile;
        bool refused;
    } cases[] = {
        {"too long", "[HKEY_LOCAL_MACHINE\\Software\\Marrowfen\\Quendril Demo]\nPath=" + std::string(5000, 'a') + "\n",
         true},
        {"no value", "[HKEY_LOCAL_MACHINE\\Software\\Marrowfen\\Quendril Demo]\nOther=x\n", false},
        {"other key", "[HKEY_LOCAL_MACHINE\\Software\\Elsewhere]\nPath=/tmp\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(mFolder / "config" / "Quendril");
        std::ofstream(mFolder / "config" / "Quendril" / "Registry.ini") << c.keyFile;
        testing::internal::CaptureStderr();
        const std::string path = SettingsLocation::Find();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(path, "Quendril.ini");
        EXPECT_EQ(said.find("refused") != std::string::npos, c.refused) << said;
    }
}

TEST_F(PellicorTest, AFileThatCannotBeWrittenKeepsTheDialogOpen)
{
    fs::create_directories(mFolder / "Quendril.ini"); // a folder where the file belongs
    PellicorDialog& dialog = Open();
    testing::internal::CaptureStderr();
    // No press is queued for the notice box here. The click still returns TRUE, because the button
    // was handled, and what shows the failure is that the dialog has not ended.
    EXPECT_TRUE(dialog.UserClick(IDOK));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(dialog.IsEnded());
    EXPECT_NE(said.find("could not be written"), std::string::npos) << said;
    EXPECT_TRUE(dialog.UserClick(IDCANCEL));
    EXPECT_EQ(dialog.GetResult(), IDCANCEL);
}

// OK that cannot write the file says so in a box of the chooser's own that names the file and why,
// not only on standard error (which a player who started it from a desktop never sees); after the
// box's OK the dialog is still there to choose again or cancel.
TEST_F(PellicorTest, AFileThatCannotBeWrittenIsSaidInABoxNamingIt)
{
    // Each make function sets up one obstacle and returns the file name that the notice must
    // contain, which is the temporary file's name in the last two cases.
    const struct {
        const char* what;
        std::function<std::string()> make; // the file the chooser will use, full name
        const char* why;
    } cases[] = {
        {"the key file's folder is missing",
         [this] {
             // The folder is named in the key file but never created.
             WriteKeyFile((mFolder / "gone").native());
             return (mFolder / "gone" / "Quendril.ini").native();
         },
         "its folder does not exist"},
        {"a file over the size limit",
         [this] {
             // One byte past the limit, the smallest size that has to be refused.
             std::ofstream(mFolder / "Quendril.ini") << std::string(platform::ProfileFile::kMaxBytes + 1, '#');
             return (mFolder / "Quendril.ini").native();
         },
         "it is larger than 4 MiB, which Quendril does not read"},
        {"a folder in the file's place",
         [this] {
             fs::create_directories(mFolder / "Quendril.ini");
             return (mFolder / "Quendril.ini").native();
         },
         "it is not a file that can be read"},
        // The write's own reason: the folder is there and may be written.
        {"a full disk",
         [this] {
             // The new content is written to "Quendril.ini.tmp" and then moved over the old file.
             // Failing the move tests that last step, and the injected errno must come out as the
             // system's text for it.
             platform::InjectFailure("MoveFileExA", ENOSPC);
             return (mFolder / "Quendril.ini").native();
         },
         "No space left on device"},
        {"a disk mounted read-only",
         [this] {
             platform::InjectFailure("MoveFileExA", EROFS);
             return (mFolder / "Quendril.ini").native();
         },
         "Read-only file system"},
        // What stands where the new file is written first is named.
        {"a folder where the new file is written first",
         [this] {
             fs::create_directories(mFolder / "Quendril.ini.tmp");
             return (mFolder / "Quendril.ini.tmp").native();
         },
         "Is a directory"},
        {"a link where the new file is written first",
         [this] {
             // The link's target does not exist. The expected reason shows that the link is turned
             // down for what it is, rather than followed to create elsewhere.ini.
             fs::create_symlink(mFolder / "elsewhere.ini", mFolder / "Quendril.ini.tmp");
             return (mFolder / "Quendril.ini.tmp").native();
         },
         "it is not a plain file"},
    };
    platform::SetCallRecording(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes what the earlier cases left: the key file, whatever stands in the settings file's
        // place, and the temporary file or link. For a link, remove_all deletes the link and not
        // its target.
        fs::remove_all(mFolder / "config");
        fs::remove_all(mFolder / "Quendril.ini");
        fs::remove_all(mFolder / "Quendril.ini.tmp");
        // Has to run before Open, because the dialog looks up the settings path from the key file
        // when it is opened.
        const std::string file = c.make();
        PellicorDialog& dialog = Open();
        // Drops the calls made while opening, so that the DoModal counted below belongs to the OK
        // click.
        platform::ClearRecordedCalls();
        // The box takes the OK press waiting for it.
        platform::PostDialogAction({platform::DialogAction::Kind::kClick, IDOK, 0, ""});
        testing::internal::CaptureStderr();
        EXPECT_TRUE(dialog.UserClick(IDOK));
        const std::string said = testing::internal::GetCapturedStderr();
        // The notice gives the full name with forward slashes, even though GetSettingsPath may
        // hold just "Quendril.ini" or a name joined with a backslash. The same sentence must
        // appear in the box and on standard error.
        const std::string notice =
            "The choice was not saved: the settings file " + file + " could not be written (" + c.why + ").";
        EXPECT_EQ(dialog.GetNotice(), notice);
        EXPECT_NE(said.find(notice), std::string::npos) << said;
        const std::vector<std::string> shown = platform::RecordedCallNames("Dialog::DoModal");
        // Exactly one box may open. The fatal check also guards the back() below, which needs at
        // least one recorded call.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(platform::RecordedCalls().back().args, std::to_string(IDD_NOTICE));
        EXPECT_FALSE(dialog.IsEnded());
        // An OK press that no box took would otherwise be used up by the next case's box.
        platform::ClearDialogActions();
        platform::ClearInjectedFailures();
    }
    platform::SetCallRecording(false);
    // The last case's dialog is still open after its failed save and must end normally.
    EXPECT_TRUE(mDialog->UserClick(IDCANCEL));
    EXPECT_EQ(mDialog->GetResult(), IDCANCEL);
}

// The notice's lines hold the whole text, each within its width, a long path cut where it must be.
TEST_F(PellicorTest, TheNoticeShowsItsWholeTextInLinesThatFit)
{
    // The run of 70 letters has no space to break at, which forces a cut inside the path.
    const std::string path = "/home/player/" + std::string(70, 'q') + "/Quendril.ini";
    const std::string text = "The choice was not saved: the settings file " + path + " could not be written (R&D).";
    const DialogResource notice = NoticeDialogResource(text);
    EXPECT_EQ(notice.title, "Quendril Pellicor");
    std::string joined;
    bool ok = false;
    for (const ControlResource& control : notice.controls) {
        if (control.kind == ControlKind::kLabel) {
            // The extra one allows for the ampersand of "R&D", which is doubled in a label because
            // a single one would mark a shortcut letter.
            EXPECT_LE(control.text.size(), kNoticeLineLength + 1) << control.text;
            EXPECT_LE(control.x + control.width, notice.width);
            // Joins the labels in the order of the controls, so the lines must be stored in
            // reading order.
            joined += control.text;
        }
        // The button counts only if it lies within the box's height; with many lines of text the
        // box has to grow along with them.
        ok = ok || (control.kind == ControlKind::kDefPushButton && control.id == IDOK &&
                    control.y + control.height <= notice.height);
    }
    EXPECT_TRUE(ok);
    std::string words;
    // Spaces at line breaks may be dropped, so both sides are compared without any. "(R&D)."
    // becomes "(R&&D)." here, as it does in the labels.
    for (const char c : text)
        if (c != ' ')
            words += c == '&' ? "&&" : std::string(1, c);
    joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
    EXPECT_EQ(joined, words);
}

TEST_F(PellicorTest, SystemMenuCommandSixteenOpensTheAboutBoxOthersArePassedOn)
{
    PellicorDialog& dialog = Open();
    const std::vector<Menu::Item>& items = dialog.GetSystemMenu(FALSE)->Items();
    // The fatal check keeps size() - 2 below from wrapping round on a shorter menu.
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[items.size() - 2].flags, MF_SEPARATOR);
    EXPECT_EQ(items.back().id, IDM_ABOUTBOX);
    EXPECT_EQ(items.back().text, "&About Pellicor...");
    EXPECT_EQ(dialog.GetIcon(TRUE), dialog.GetAppIcon());
    EXPECT_EQ(dialog.GetIcon(FALSE), dialog.GetAppIcon());

    // The low four bits of a system command are the system's own and must be ignored: 16 + 15 = 31
    // still counts as 16 and opens the about box, while 32 does not.
    const struct {
        UINT command;
        bool about;
        bool iconic;
        bool ended;
    } cases[] = {
        {IDM_ABOUTBOX, true, false, false}, {IDM_ABOUTBOX + 15, true, false, false}, // the system's low bits
        {SC_MINIMIZE, false, true, false},  {SC_RESTORE, false, false, false},
        {32, false, false, false},          {SC_CLOSE, false, false, true},
    };
    platform::SetCallRecording(true);
    // All the cases act on one dialog, so their order matters: SC_RESTORE undoes SC_MINIMIZE, the
    // next case expects a window that is not minimised, and SC_CLOSE comes last because it ends
    // the dialog.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        platform::ClearRecordedCalls();
        // The about box takes the OK press waiting for it.
        platform::PostDialogAction({platform::DialogAction::Kind::kClick, IDOK, 0, ""});
        dialog.UserSysCommand(c.command);
        const std::vector<std::string> shown = platform::RecordedCallNames("Dialog::DoModal");
        ASSERT_EQ(shown.size(), c.about ? 1u : 0u);
        if (c.about) {
            EXPECT_EQ(platform::RecordedCalls().front().args, std::to_string(IDD_ABOUTBOX));
        }
        EXPECT_EQ(dialog.IsIconic(), c.iconic);
        EXPECT_EQ(dialog.IsEnded(), c.ended);
        // The cases that open no about box leave their OK press in the queue; it must not reach a
        // later case.
        platform::ClearDialogActions();
    }
    platform::SetCallRecording(false);
    EXPECT_EQ(dialog.GetResult(), IDCANCEL);
    EXPECT_FALSE(fs::exists(mFolder / "Quendril.ini"));
}

TEST_F(PellicorTest, TheAboutBoxShowsTheVersionAndEndsWithOk)
{
    PellicorDialog& dialog = Open();
    AboutDialog about(&dialog, dialog.GetAppIcon());
    ASSERT_TRUE(about.Create());
    EXPECT_EQ(about.GetResource().title, "About Pellicor");
    bool versionShown = false;
    // Looks through every item, so the test depends on the text and not on the control's id or
    // position.
    for (const auto& item : about.Items())
        versionShown = versionShown || item->GetWindowText() == "Quendril Pellicor Version 1.0";
    EXPECT_TRUE(versionShown);
    EXPECT_EQ(about.GetIcon(TRUE), dialog.GetAppIcon());
    EXPECT_TRUE(about.UserClick(IDOK));
    EXPECT_EQ(about.GetResult(), IDOK);
}

TEST_F(PellicorTest, MinimisedTheIconIsDrawnCentredOnTheErasedBackground)
{
    PellicorDialog& dialog = Open();
    dialog.UserSysCommand(SC_MINIMIZE);
    ASSERT_TRUE(dialog.IsIconic());
    RECT client;
    dialog.GetClientRect(&client);
    // The client rectangle starts at 0, so right and bottom are its size. The added 1 rounds an
    // odd gap up: a width of 101 gives (101 - 32 + 1) / 2 = 35, a width of 100 gives 34.
    const int x = (client.right - 32 + 1) / 2;
    const int y = (client.bottom - 32 + 1) / 2;
    int width = 0;
    int height = 0;
    const uint32_t* icon = platform::IconPixels(dialog.GetAppIcon(), &width, &height);
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(width, 32);
    int compared = 0;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const uint32_t wanted = icon[row * width + column];
            uint32_t seen = 0;
            ASSERT_TRUE(dialog.ReadPixel(x + column, y + row, &seen));
            // The top byte of an icon pixel is its opacity. From 128 up the colour is drawn, below
            // that the background shows: 0xFF102030 is seen as 0x102030, 0x7F102030 as 0xC0C0C0.
            EXPECT_EQ(seen, (wanted >> 24) >= 128 ? (wanted & 0xFFFFFF) : 0xC0C0C0u) << column << "," << row;
            compared += (wanted >> 24) >= 128 ? 1 : 0;
        }
    // Counts the opaque pixels among the 32 columns of each row, so an icon that is wholly
    // transparent, matching the bare background everywhere, can't pass.
    EXPECT_GT(compared, 100);
    // A point away from the icon shows that the background was erased there too.
    uint32_t corner = 0;
    ASSERT_TRUE(dialog.ReadPixel(0, 0, &corner));
    EXPECT_EQ(corner, 0xC0C0C0u);
    // The drag image is the same icon.
    EXPECT_EQ(reinterpret_cast<HICON>(dialog.SendMessage(WM_QUERYDRAGICON, 0, 0)), dialog.GetAppIcon());
}

// The whole program, headless: the user's actions wait in the queue for its dialog.
TEST_F(PellicorTest, TheProgramWritesOnOkAndNothingWhenClosed)
{
    {
        // With nothing in the queue the headless dialog ends as cancelled. InitInstance returns
        // FALSE in both runs, which in an MFC-style dialog program means that no message loop
        // follows, not that the start failed.
        PellicorApp app;
        EXPECT_FALSE(app.InitInstance());
        EXPECT_EQ(app.GetDialogResult(), IDCANCEL);
        EXPECT_EQ(app.GetExitCode(), 0);
        EXPECT_FALSE(fs::exists(mFolder / "Quendril.ini"));
    }
    // InitInstance runs the dialog to its end, so the actions must be queued beforehand; they are
    // taken in the order posted, and OK has to be last.
    platform::PostDialogAction({platform::DialogAction::Kind::kSelect, IDC_RENDERER, kCard, ""});
    platform::PostDialogAction({platform::DialogAction::Kind::kClick, IDC_MIPMAPPING, 0, ""});
    platform::PostDialogAction({platform::DialogAction::Kind::kClick, IDOK, 0, ""});
    PellicorApp app;
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.GetDialogResult(), IDOK);
    // The two changes made before OK must both be in the file: the card's GUID with its flag, and
    // mip-mapping turned from its default 1 to 0.
    GameSettings settings(mFolder.c_str());
    EXPECT_EQ(settings.mUseDisplayDeviceGuid, 1);
    EXPECT_EQ(std::vector<uint8_t>(settings.mDisplayDeviceGuid, settings.mDisplayDeviceGuid + 16), Bytes(kCardGuid));
    EXPECT_EQ(settings.mUseMipMapping, 0);
}

} // namespace
