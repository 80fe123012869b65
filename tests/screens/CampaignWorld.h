// The shell of the campaign tests: the briefing shell with the campaign screens of
// tests/fixtures/ui/campaign_shell.txt in place of its empty ones, an empty saved-games folder,
// both sides' scenario lists of three scenarios (tiny.KAZ, tiny2.KAZ and missing.KAZ, which is not
// there), their brief files and the tiny map; the frames drawn are noted with the screen shown and
// the load progress.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/InputHandler.h"
#include "platform/Files.h"
#include "screens/AAR.h"
#include "screens/EnterBriefing.h"
#include "screens/LoadProgress.h"
#include "screens/LoadScreen.h"
#include "screens/SinglePlayerSetup.h"
#include "tests/screens/BriefingWorld.h"
#include "tools/WorldFileWriter.h"
#include "ui/VTextBtnBox.h"
#include "ui/VTextComponent.h"

namespace screentest {

struct DrawnFrame {
    int mScreen;
    float mDone;
    bool operator==(const DrawnFrame& other) const { return mScreen == other.mScreen && mDone == other.mDone; }
};

inline std::vector<DrawnFrame>& DrawnFrames()
{
    static std::vector<DrawnFrame> frames;
    return frames;
}

inline void NoteFrame(Camera*)
{
    const int screen = gGameApp.mScreenManager != nullptr ? gGameApp.mScreenManager->GetCurrentScreen() : -1;
    DrawnFrames().push_back({screen, gGameApp.mLoadProgress != nullptr ? gGameApp.mLoadProgress->mStepsDone : -1.0f});
}

class CampaignWorld : public BriefingWorld {
protected:
    static constexpr const char* kMissions[3] = {"tiny.KAZ", "tiny2.KAZ", "missing.KAZ"};

    void SetUp() override
    {
        BriefingWorld::SetUp();
        gGameApp.mBattle.mRulesEngine->SetCampaign(nullptr);
        std::filesystem::remove_all(SaveFolder());
        std::filesystem::create_directories(SaveFolder());
        const std::string world = WorldFileWriter::PlainWorldFile();
        WriteFile(mFolder / "scenarios" / "tiny.KAZ", world);
        WriteFile(mFolder / "scenarios" / "tiny2.KAZ", world);
        ASSERT_TRUE(WorldFileWriter::WriteTinyTerrain(mFolder.string()));
        WriteList("Demous.mis", "US");
        WriteList("Demochina.mis", "CH");
        gGameApp.mLoadingTexts = {"one", "two", "three", "four", "five", "six", "seven", "eight"};
        LoadShell(CampaignShellText());
        DrawnFrames().clear();
        // Every frame draws the main camera's scene.
        mCameraCallback = gGameApp.mMainCamera->mCallback;
        gGameApp.mMainCamera->mCallback = NoteFrame;
    }

    void TearDown() override
    {
        if (gGameApp.mMainCamera != nullptr)
            gGameApp.mMainCamera->mCallback = mCameraCallback;
        BriefingWorld::TearDown();
    }

    // A faction's three scenarios, titled by the prefix and their number.
    void WriteList(const char* file, const std::string& prefix) const
    {
        std::string list = "Scenarios 3\n";
        for (int i = 0; i < 3; ++i) {
            const std::string brief = prefix + std::to_string(i) + ".txt";
            list += "Scenario x " + brief + "\nSpeech1 a.wav Speech2 b.wav Speech3 c.wav Extra e\n" +
                    "Values 1 1\nMission " + kMissions[i] + "\nNumber1 1\nNumber2 2\n";
            WriteFile(mFolder / "text" / "English" / "MissionBrief" / brief,
                      "\"" + prefix + " mission " + std::to_string(i) + "\" Brief Config Placement\n");
        }
        WriteFile(mFolder / "scenarios" / file, list);
    }

    // The briefing shell with each of the fixture's screens in place of the empty one of its name.
    static std::string CampaignShellText()
    {
        std::string shell = ShellText();
        std::ifstream in(std::string(QUENDRIL_FIXTURES) + "/ui/campaign_shell.txt");
        std::string line, block, name;
        int depth = 0;
        while (std::getline(in, line)) {
            if (depth == 0 && (line.empty() || line.rfind("//", 0) == 0))
                continue;
            if (depth == 0 && block.empty())
                name = line.substr(0, line.find(' '));
            block += line + "\n";
            if (line == "{")
                ++depth;
            else if (line == "}" && --depth == 0) {
                const std::string empty = name + " " + name + " 0 0 640 480\n{\n.set_attributes -VISIBLE\n}\n";
                const size_t at = shell.find(empty);
                EXPECT_NE(at, std::string::npos) << name;
                if (at != std::string::npos)
                    shell.replace(at, empty.size(), block);
                block.clear();
            }
        }
        return shell;
    }

    std::filesystem::path SaveFolder() const { return platform::HostPath(gGameApp.mPathManager->GetSaveFolder()); }
    static std::string Read(const std::filesystem::path& path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A status file's text: faction, current scenario, counter, then 22 statuses.
    static std::string Status(int faction, int current, int lostAt = -1, int lostCommander = -1)
    {
        std::string text = std::to_string(faction) + "\n" + std::to_string(current) + "\n1\n";
        for (int i = 0; i < 22; ++i)
            text += std::to_string(i == lostCommander ? lostAt : 22) + "\n";
        return text;
    }
    // A campaign folder with its status file, as a former run left it.
    void MakeCampaign(const std::string& name, const std::string& status) const
    {
        std::filesystem::create_directories(SaveFolder() / name);
        WriteFile(SaveFolder() / name / "campaign.svc", status);
    }
    std::vector<std::string> SaveEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(SaveFolder()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    SinglePlayerSetup& SetupScreen() const { return *ScreenOf<SinglePlayerSetup>(ScreenManager::kSinglePlayerSetup); }
    template <typename Widget = VComponent>
    Widget* SetupChild(const char* name) const
    {
        return Child<Widget>(SetupScreen(), name);
    }
    VTextComponent& NameEntry() const { return *SetupChild<VTextComponent>("CampNameEntry"); }
    VTextBtnBox& CampaignList() const { return *SetupChild<VTextBtnBox>("AvailCamps"); }
    VTextBtnBox& MissionList() const { return *SetupChild<VTextBtnBox>("CurrMission"); }
    static std::vector<std::string> Entries(const VTextBtnBox& box)
    {
        std::vector<std::string> entries;
        for (int i = 0; i < box.GetEntryCount(); ++i)
            entries.emplace_back(box.GetEntry(i).GetText() != nullptr ? box.GetEntry(i).GetText() : "");
        return entries;
    }
    static std::string SelectedEntryOf(const VTextBtnBox& box)
    {
        const int index = box.GetSelectedEntry();
        return index >= 0 && index < box.GetEntryCount() ? box.GetEntry(index).GetText() : "";
    }
    // Characters typed one at a time into the name field (each one an edit it reports).
    void Type(const std::string& text)
    {
        for (const char c : text)
            NameEntry().OnChar(ui::Event(ui::kEventChar, int32_t(static_cast<unsigned char>(c))));
    }
    // A name typed into a fresh new-campaign panel for a side, then Ok.
    void CreateCampaign(const std::string& name, bool us = true)
    {
        Screens().SwitchTo(ScreenManager::kSinglePlayerSetup);
        if (!SetupScreen().IsNewCampaignOpen())
            ClickOn(SetupScreen(), "New Campaign");
        ASSERT_TRUE(SetupScreen().IsNewCampaignOpen());
        ClickOn(SetupScreen(), us ? "USAll" : "ChinaAll");
        Type(name);
        ClickOn(SetupScreen(), "Ok");
    }
    void Answer(bool yes) { ClickOn(*Popup(), yes ? "OkBtn" : "CancelBtn"); }
    int32_t Question() const { return gGameApp.mInputHandler->mPendingAction; }
    int KazReads() const
    {
        int reads = 0;
        for (const auto& line : mLog)
            reads += line.rfind("Reading KAZ file", 0) == 0 ? 1 : 0;
        return reads;
    }
    float Done() const { return gGameApp.mLoadProgress->mStepsDone; }

    // The pop-up wraps its text by the widths of its rows' font: the shell with the test font on them.
    void LoadShellWithPopupFont() { LoadShell(PopupFontShellText()); }
    static std::string PopupFontShellText()
    {
        std::string shell = CampaignShellText();
        const std::string row = "VButton TextBtn1 0 0 280 20\n{\n";
        const size_t at = shell.find(row);
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos)
            shell.insert(at + row.size(), ".set_font default.bmp\n");
        return shell;
    }
    // The pop-up's text as it shows it, its rows joined.
    std::string PopupText() const
    {
        const auto* box = dynamic_cast<const VTextBtnBox*>(Popup()->FindChild("DialogText"));
        std::string shown;
        for (int i = 0; box != nullptr && i < box->GetEntryCount(); ++i)
            shown += (i > 0 ? " " : "") + std::string(box->GetEntry(i).GetText());
        return shown;
    }
    // The standard texts of the pop-up, the third the notice of a mission that could not be started.
    void WriteDialogTexts()
    {
        WriteFile(mFolder / "text" / "English" / "DialogText.txt",
                  "Text0\nText1\n\"The mission could not be started.\"\nText3\n");
        Ui().LoadDialogTexts();
    }

    CameraCallback mCameraCallback = nullptr;
};

} // namespace screentest
