// The shell of the briefing tests: the screen file of tests/fixtures/screens with its font, a
// campaign with one scenario, a local force of faction 1 with a platoon of five tanks and one of
// three helicopters, 22 commanders, vehicle descriptions, a resource file with a "model" line and
// its kit, and a sound manager that notes what the screens play.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/renderer/ModelKitManager.h"
#include "core/GameSettings.h"
#include "core/LanguageManager.h"
#include "core/PathManager.h"
#include "screens/ForceConfig.h"
#include "screens/ForcePlacement.h"
#include "screens/MainMenu.h"
#include "screens/MissionBrief.h"
#include "screens/StrategicView.h"
#include "screens/WidgetCalls.h"
#include "session/Campaign.h"
#include "sound/TollamerSoundManager.h"
#include "sound/WaveFile.h"
#include "tests/renderer/ImageTestSupport.h"
#include "tests/screens/ScreensWorld.h"
#include "tools/KitFixtures.h"
#include "ui/VStaticText.h"
#include "ui/VTextBtnBox.h"
#include "objects/CommanderProfiles.h"
#include "battle/RunningBattle.h"

namespace screentest {

// What the screens ask of the sound manager, passed on to the real one.
class RecordingSounds : public TollamerSoundManager {
public:
    // Holds the arguments of one Play call as the caller gave them, so a test can check a request
    // whatever the real manager makes of it.
    struct Played {
        std::string mName;
        uint32_t mFlags;
        bool m3D;
        bool mStreaming;
        bool mLazy;
    };
    Sound* Play(const char* name, uint32_t flags, bool want3D, bool streaming, bool lazy) override
    {
        // Noted before the call is passed on, so a request that fails to play is still listed. A
        // null name is kept as "", because a std::string can't be built from null; the real
        // manager still gets the null itself.
        mPlayed.push_back({name != nullptr ? name : "", flags, want3D, streaming, lazy});
        return TollamerSoundManager::Play(name, flags, want3D, streaming, lazy);
    }
    bool StartSound(Sound* sound, float volume, bool loop) override
    {
        // Volumes come from StartSound and names from Play, so an index in one list need not match
        // the same index in the other.
        mVolumes.push_back(volume);
        return TollamerSoundManager::StartSound(sound, volume, loop);
    }
    std::vector<Played> mPlayed;
    std::vector<float> mVolumes;
};

// SetUp prepares the files, the sound manager, the widgets and the session in that order; derived
// worlds call it first and then replace what they need. The accessors read gGameApp anew at each
// call, so they stay right after a second LoadShell.
class BriefingWorld : public ScreensWorld {
protected:
    // The order matters: UseCampaign puts these names into scenario texts 4, 5 and 6, and SetUp
    // writes a wave file for each.
    static constexpr const char* kSpeeches[3] = {"brief.wav", "config.wav", "placement.wav"};

    void SetUp() override
    {
        ScreensWorld::SetUp();
        // The shell's own input handler: the battle's would take Esc for its options dialog.
        gGameApp.SetState(GameApp::kStateShell);
        WriteFont();
        WriteLanguage();
        // Comes after WriteLanguage, so that the files are in the text folder when they are read.
        gGameApp.mLanguageManager->Load(gGameApp.mPathManager->GetTextFolder());
        gGameApp.mSettings->mLanguage = 0;
        gGameApp.mSettings->mUISoundVolume = 100;
        auto sounds = std::make_unique<RecordingSounds>();
        // Taken before the unique_ptr is moved into gGameApp. The move hands over ownership
        // without moving the object, so this pointer stays good.
        mSounds = sounds.get();
        ASSERT_TRUE(sounds->Initialize(gGameApp.GetMainWindow(), true, 613, 0));
        sounds->SetSoundFolder(".\\Sounds\\");
        gGameApp.mSoundManager = std::move(sounds);
        for (const char* speech : kSpeeches)
            WriteSpeech(speech);
        // An ASSERT that fails inside LoadShell leaves only that helper, so SetUp still goes on to
        // MakeSession; the test body is then skipped.
        LoadShell(ShellText());
        MakeSession();
    }

    void TearDown() override
    {
        // The manager belongs to gGameApp, so the borrowed pointer is dropped before the base
        // class tears the shell down.
        mSounds = nullptr;
        ScreensWorld::TearDown();
    }

    // Returns the text instead of loading it, so that a derived world can edit it first. A file
    // that can't be opened gives an empty string.
    static std::string ShellText()
    {
        std::ifstream in(std::string(QUENDRIL_FIXTURES) + "/screens/shell.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The shell from a screen file's text, then a new screen manager on the main menu.
    void LoadShell(const std::string& text)
    {
        WriteFile(mFolder / "shell.txt", text);
        ASSERT_TRUE(Ui().LoadScreenDescription((mFolder / "shell.txt").c_str()));
        // On a second call the new manager is built while the old one still exists, and the
        // assignment then destroys the old one. Screen pointers fetched earlier are stale after
        // this.
        gGameApp.mScreenManager = std::make_unique<ScreenManager>();
        ASSERT_TRUE(gGameApp.mScreenManager->IsInitialized());
        gGameApp.mScreenManager->SwitchTo(ScreenManager::kMainMenu);
    }

    // Two seconds of silence: long enough to play on while the clock stands.
    void WriteSpeech(const std::string& name) const
    {
        std::filesystem::create_directories(mFolder / "Sounds" / "English");
        // One channel of 16-bit samples is 2 bytes a frame, so 22050 frames a second make 44100
        // bytes, and the 88200 bytes below last two seconds. Zero is silence for 16-bit samples;
        // 8-bit ones would need 128.
        const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
        const std::vector<uint8_t> silence(88200, 0);
        WaveFile file;
        ASSERT_EQ(file.OpenWrite((mFolder / "Sounds" / "English" / name).c_str(), format), 0);
        ASSERT_EQ(file.Write(silence.data(), int32_t(silence.size())), int32_t(silence.size()));
        ASSERT_TRUE(file.Close());
    }

    // A vehicle of the local force in a platoon's slot.
    Actor* AddVehicle(Unit& platoon, int slot, const char* type, const char* resource, bool helicopter)
    {
        ObjectManager& objects = *gGameApp.mBattle.mObjectManager;
        auto* vehicle = new Actor;
        vehicle->mId = objects.NextObjectId(false);
        vehicle->mOwner = platoon.mOwner;
        vehicle->mUnitId = platoon.mId;
        vehicle->mTemplateName = type;
        GameObject::NameToField(resource, vehicle->mResourceName);
        if (helicopter)
            vehicle->mKindBits |= kKindRotaryWing;
        // Registered only once id, owner, unit and kind bits are set. The platoon then refers to
        // the vehicle by id, not by pointer.
        vehicle->Register();
        platoon.mVehicles[size_t(slot)] = vehicle->mId;
        return vehicle;
    }

    // Makes a platoon of faction 1 and fills its slots from 0 up. The type and resource names must
    // match the description and resource files that MakeSession writes, such as M1A1.txt and
    // m1a1-Fall.rsc.
    Unit* AddUnit(int vehicles, bool helicopters, int32_t commander)
    {
        ObjectManager& objects = *gGameApp.mBattle.mObjectManager;
        auto* platoon = new Unit;
        platoon->mId = objects.NextObjectId(false);
        platoon->mOwner = 1;
        platoon->mCommanderIndex = commander;
        platoon->Register();
        for (int slot = 0; slot < vehicles; ++slot)
            AddVehicle(*platoon, slot, helicopters ? "AH64" : "M1A1", helicopters ? "ah64" : "m1a1", helicopters);
        // Joins the force last, when its vehicles are already in their slots.
        LocalForce().AddPlatoon(platoon->mId);
        return platoon;
    }

    void MakeSession()
    {
        RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
        SideRecord& side = *rules.GetSideRecord(1);
        for (int i = 0; i < SideRecord::kProfileCount; ++i) {
            CommanderProfile& profile = side.mProfiles[size_t(i)];
            profile.mName = ("Commander" + std::to_string(i)).c_str();
            profile.mListText = ("face" + std::to_string(i) + ".bmp").c_str();
            profile.mProfileText = ("Leads platoon " + std::to_string(i)).c_str();
            profile.mIndex = i;
            // Kinds repeat from 0 to 4: commander 7 gets kind 2 and a first rating of about 13.3.
            profile.mKind = i % 5;
            profile.mRating1 = 1.9f * float(i);
            profile.mRating2 = 2.5f;
            // The fraction tells cutting off from rounding: 7.99 becomes 7 one way and 8 the
            // other.
            profile.mRating3 = 7.99f;
        }
        side.mProfileCount = SideRecord::kProfileCount;
        mTanks = AddUnit(5, false, 0);
        mHelicopters = AddUnit(3, true, 3);
        // The two descriptions differ in form: a quoted text with more behind it here, a bare word
        // for the helicopter.
        WriteFile(mFolder / "text" / "English" / "VehicleDesc" / "M1A1.txt", "\"Main battle tank\" rest\n");
        WriteFile(mFolder / "text" / "English" / "VehicleDesc" / "AH64.txt", "Gunship\n");
        WriteFile(mFolder / "m1a1-Fall.rsc", "name M1A1\nmodel 3 7 Kits\\m1f2.kit\n");
        WriteFile(mFolder / "ah64-Fall.rsc", "MODEL 0 0 heli.kit\n");
        const std::vector<uint8_t> kit = kitwriter::Write(kitwriter::VehicleKit(false));
        // Built from iterators, so zero bytes in the kit don't end the string early. Both vehicles
        // share the same kit bytes.
        WriteFile(mFolder / "Models" / "m5f0.kit", std::string(kit.begin(), kit.end()));
        WriteFile(mFolder / "Models" / "heli.kit", std::string(kit.begin(), kit.end()));
        rules.AddObjective("first", 1, 1);
        UseCampaign();
    }

    void UseCampaign()
    {
        auto campaign = std::make_unique<Campaign>("Test");
        Scenario scenario;
        // Index 0 is the title, 1 to 3 the texts of the three screens, 4 to 6 their speeches in
        // the same order, so the config text at 2 goes with config.wav at 5.
        const char* texts[8] = {"Title",      "Brief text", "Config text", "Placement text",
                                kSpeeches[0], kSpeeches[1], kSpeeches[2],  ""};
        for (int i = 0; i < 8; ++i)
            scenario.mTexts[size_t(i)] = texts[i];
        campaign->mScenarios.push_back(scenario);
        campaign->mFaction = 1;
        campaign->mCommanderStatus.fill(Campaign::kNotLost);
        // The rules engine takes over the campaign; a derived world can remove it again with
        // SetCampaign(nullptr).
        gGameApp.mBattle.mRulesEngine->SetCampaign(std::move(campaign));
    }

    ScreenManager& Screens() const { return *gGameApp.mScreenManager; }
    template <typename Screen>
    Screen* ScreenOf(int id) const
    {
        // Null when the screen is missing or of another type. The three accessors below
        // dereference the result, so they need a shell that has their screens.
        return dynamic_cast<Screen*>(Screens().GetScreen(id));
    }
    MissionBrief& Brief() const { return *ScreenOf<MissionBrief>(ScreenManager::kMissionBrief); }
    ForceConfig& Config() const { return *ScreenOf<ForceConfig>(ScreenManager::kForceConfig); }
    ForcePlacement& Placement() const { return *ScreenOf<ForcePlacement>(ScreenManager::kForcePlacement); }

    // A named widget of a screen, wherever it sits.
    template <typename Widget = VComponent>
    static Widget* Child(const VContainer& screen, const char* name)
    {
        // Null when no widget has the name or it is not of the type asked for.
        return dynamic_cast<Widget*>(screens::FindNamed(&screen, name));
    }
    using ScreensWorld::ClickOn;
    // The using-declaration above is needed: this overload would otherwise hide the inherited
    // ones, and the one-argument call here would not compile.
    void ClickOn(const VContainer& screen, const char* name) { ClickOn(Child(screen, name)); }
    // A key as the window gives it: WM_KEYDOWN through the queue and TranslateMessage, then up.
    void Key(int key)
    {
        HWND window = gGameApp.GetMainWindow();
        ASSERT_TRUE(PostMessageA(window, WM_KEYDOWN, WPARAM(key), 0));
        ASSERT_TRUE(PostMessageA(window, WM_KEYUP, WPARAM(key), 0));
        MSG message;
        // Runs until the queue is empty, since TranslateMessage can add a WM_CHAR to the two
        // posted messages. Anything other than the three key messages is taken out and dropped.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            if (message.message == WM_KEYDOWN || message.message == WM_KEYUP || message.message == WM_CHAR)
                gGameApp.HandleWindowMessage(window, message.message, message.wParam, message.lParam);
        }
    }
    // One frame of the shell: the screens draw (and start a pending speech).
    void Frame() { Ui().Draw(gRenderer.GetBackBuffer()); }
    // The wrapped lines of a text box, joined by blanks.
    static std::string Text(const VComponent* widget)
    {
        const auto* box = dynamic_cast<const VTextBtnBox*>(widget);
        if (box == nullptr)
            return "<none>";
        std::string all;
        for (int i = 0; i < box->GetEntryCount(); ++i)
            all += (i > 0 ? " " : "") + std::string(box->GetEntry(i).GetText());
        return all;
    }
    static std::string Label(const VComponent* widget)
    {
        if (const auto* label = dynamic_cast<const VStaticText*>(widget))
            return label->GetText().GetText();
        return "<none>";
    }

    // Borrowed from gGameApp.mSoundManager and valid from SetUp to TearDown.
    RecordingSounds* mSounds = nullptr;
    // Set by MakeSession: the tanks are under commander 0, the helicopters under commander 3.
    Unit* mTanks = nullptr;
    Unit* mHelicopters = nullptr;
};

} // namespace screentest
