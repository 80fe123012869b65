// The shell of the demo data set, as a player meets it: every screen description of the set holds
// every widget its screens bind; a new campaign is started by posted mouse and key input and goes
// through the briefing screens into the battle of its first mission; pictures of the main menu, a
// briefing and a battle with its shots and bursts in view are kept in software mode and on the 3-D
// device, whose battle runs at the options' 800x600, and in software of the force configuration,
// its model in the vehicle's paint as its light falls on it. Every run is audited for files the game
// could not open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/Display.h"
#include "common/renderer/ModelKit.h"
#include "common/renderer/Renderer.h"
#include "core/MathConstants.h"
#include "core/PathManager.h"
#include "core/ResourceFileList.h"
#include "objects/CommanderProfiles.h"
#include "effects/Explosion.h"
#include "effects/Gibs.h"
#include "effects/ImpactEffect.h"
#include "effects/MuzzleFlash.h"
#include "effects/Observer.h"
#include "objects/ObjectManager.h"
#include "platform/DirectDraw.h"
#include "platform/Files.h"
#include "screens/BriefingScreen.h"
#include "screens/ForceConfig.h"
#include "screens/ScreenManager.h"
#include "screens/SinglePlayerSetup.h"
#include "screens/StrategicView.h"
#include "screens/UIManager.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "tests/support/ScreenReading.h"
#include "tests/tools/DemoDataSupport.h"
#include "tests/tools/ForceScreenView.h"
#include "tests/tools/ShellDriver.h"
#include "ui/VButton.h"
#include "ui/VContainer.h"
#include "ui/VStaticText.h"
#include "ui/VTextBtnBox.h"
#include "units/Unit.h"
#include "vehicles/Missile.h"
#include "world/TerrainEngine.h"

namespace {

namespace fs = std::filesystem;

// The fights of a battle, each run up to undrawn, in which a frame must show shots and bursts.
constexpr int kFightRounds = 3;

class ShellOnDemoDataTest : public demodatatest::ShellDriver {
protected:
    // The first mission's force screen, on either side: each platoon has a commander of its own, not
    // "None"; Next (the commander bar's up tab) gives the selected platoon a commander no other platoon
    // has, and Prev gives it back the one it had. Driven by clicks on the window.
    void ExpectCommandersToChooseFrom(bool china)
    {
        const RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
        const Force* force = rules.GetForce(rules.mLocalForce);
        ASSERT_NE(force, nullptr);
        const SideRecord* side = rules.GetSideRecord(rules.mLocalForce);
        ASSERT_NE(side, nullptr);
        EXPECT_EQ(force->mFaction, china ? 2 : 1);
        // The platoons of vehicles, which stand as templates before the battle (the force's list
        // holds empty ones besides).
        auto held = [&] {
            std::vector<int32_t> commanders;
            for (int i = 0; i < force->GetPlatoonCount(); ++i)
                if (const Unit* platoon = force->GetPlatoonAt(i);
                    platoon != nullptr && (platoon->CountVehicles() > 0 || !platoon->mPendingTemplates.empty()))
                    commanders.push_back(platoon->mCommanderIndex);
            return commanders;
        };
        auto name = [&](int32_t index) {
            return std::string(CommanderProfiles::GetProfile(*side, index).mName.GetText());
        };
        auto shown = [] {
            const auto* text = dynamic_cast<const VStaticText*>(On(kForceConfig, "NameText"));
            return text != nullptr && text->GetText().GetText() != nullptr ? std::string(text->GetText().GetText())
                                                                           : "";
        };
        const std::vector<int32_t> start = held();
        ASSERT_EQ(start.size(), 3u);
        for (size_t i = 0; i < start.size(); ++i) {
            EXPECT_NE(name(start[i]), "None") << "platoon " << i;
            EXPECT_NE(CommanderProfiles::GetProfile(*side, start[i]).mKind, 4) << "platoon " << i;
            for (size_t j = i + 1; j < start.size(); ++j)
                EXPECT_NE(start[i], start[j]) << "platoons " << i << " and " << j << " share a commander";
        }
        Click(On(kMissionBrief, "ForceConfigBtn"));
        ASSERT_EQ(Current(), kForceConfig);
        const Unit* platoon = force->GetPlayerUnit();
        ASSERT_NE(platoon, nullptr);
        const int32_t first = platoon->mCommanderIndex;
        EXPECT_EQ(shown(), name(first));
        Click(On(kForceConfig, "TabUp"));
        Frame();
        const int32_t next = platoon->mCommanderIndex;
        EXPECT_NE(next, first);
        EXPECT_NE(name(next), "None") << "Next offers no commander";
        EXPECT_EQ(shown(), name(next));
        EXPECT_EQ(std::count(start.begin(), start.end(), next), 0) << "Next took another platoon's commander";
        Click(On(kForceConfig, "TabDown"));
        Frame();
        EXPECT_EQ(platoon->mCommanderIndex, first) << "Prev does not bring the commander back";
        EXPECT_EQ(shown(), name(first));
        KeepPicture(china ? "ForceConfig-commander-China" : "ForceConfig-commander-US");
    }

    // Every line that reports a widget a screen binds and its description lacks.
    void ExpectNoUnboundWidget() const
    {
        for (const std::string& line : mLog)
            EXPECT_EQ(line.find("that is missing"), std::string::npos) << line;
    }

    // A fight's shots (a gun's muzzle flash, a missile in flight) and bursts (a shell's explosion,
    // the heavy guns' blast, the spark of a hit), by the frame each came into being.
    struct FightEffects {
        std::map<ObjectId, int> shots;
        std::map<ObjectId, int> bursts;

        // Takes in those that came since the last look; those gone are forgotten.
        void Look(int frame)
        {
            std::set<ObjectId> present;
            gGameApp.mBattle.mObjectManager->GetObjectRegistry().ForEach([&](GameObject* object) {
                const bool shot =
                    dynamic_cast<MuzzleFlash*>(object) != nullptr || dynamic_cast<Missile*>(object) != nullptr;
                const bool burst = dynamic_cast<Explosion*>(object) != nullptr ||
                                   dynamic_cast<Gibs*>(object) != nullptr ||
                                   dynamic_cast<ImpactEffect*>(object) != nullptr;
                if (shot)
                    shots.emplace(object->mId, frame);
                else if (burst)
                    bursts.emplace(object->mId, frame);
                if (shot || burst)
                    present.insert(object->mId);
            });
            for (auto* list : {&shots, &bursts})
                std::erase_if(*list, [&present](const auto& entry) { return present.count(entry.first) == 0; });
        }
    };

    // The effects of a list that came within the last second (a flash's and a burst's time) and
    // that the camera sees now.
    static std::vector<const GameObject*> FreshInView(const std::map<ObjectId, int>& effects, int frame)
    {
        std::vector<const GameObject*> seen;
        for (const auto& [id, born] : effects) {
            const GameObject* effect = gGameApp.mBattle.mObjectManager->FindObject(id);
            if (effect != nullptr && frame - born < 50 && IsOnScreen(effect->GetPosition()))
                seen.push_back(effect);
        }
        return seen;
    }

    // In front of the camera between the renderer's near and far planes, inside its field of view
    // (away from the edges), and with no ground between the camera and the point.
    static bool IsOnScreen(const Vector3& point)
    {
        const Observer* camera = gGameApp.mBattle.mObserver;
        Matrix view;
        camera->GetViewMatrix(view);
        const Vector3 p = view.TransformPoint(point);
        const float reach = 0.9f * std::tan(gRenderer.mFieldOfView * 0.5f);
        if (!(p.z > gRenderer.mNear && p.z < gRenderer.mFar && std::fabs(gRenderer.mXScale * p.x) <= reach * p.z &&
              std::fabs(gRenderer.mAspect * p.y) <= reach * p.z))
            return false;
        // The ground under the line, short of the point itself, which may sit on the ground.
        for (int i = 1; i < 30; ++i) {
            const Vector3 at = camera->mPosition + (point - camera->mPosition) * (float(i) / 32.0f);
            if (gGameApp.mBattle.mTerrain->GetSurfaceHeight(at) > at.z)
                return false;
        }
        return true;
    }

    // Where the placement map shows a world point, inside the map's panel.
    static void OnPlacementMap(const Vector3& world, int& x, int& y)
    {
        const Vector3 screen = gGameApp.mStrategicView->ScreenFromWorld(world);
        x = int(std::lround(screen.x));
        y = int(std::lround(screen.y));
        EXPECT_TRUE(x >= StrategicView::kPanelX && x < StrategicView::kPanelX + StrategicView::kPanelWidth &&
                    y >= StrategicView::kPanelY && y < StrategicView::kPanelY + StrategicView::kPanelHeight)
            << world << " is shown at " << x << ", " << y;
    }

    static float Distance2D(const Vector3& a, const Vector3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

    // The camera close to a point, looking down at it along the camera's heading.
    static void TakeCameraTo(const Vector3& point)
    {
        Observer& camera = *gGameApp.mBattle.mObserver;
        Vector3 ahead;
        camera.GetPointAhead(ahead);
        Vector3 heading(ahead.x - camera.mPosition.x, ahead.y - camera.mPosition.y, 0.0f);
        heading = heading.LengthSquared() > 0.0f ? heading * (1.0f / heading.Length()) : Vector3(1.0f, 0.0f, 0.0f);
        const Vector3 from = point - heading * 150.0f + Vector3(0.0f, 0.0f, 60.0f);
        camera.Follow(nullptr);
        camera.SetPlacement(from, Observer::OrientationFromForward(point - from));
    }

    // The battle goes on, on the clock, until a frame has shown both shots and bursts of the
    // moment. While the fight is away from the camera, the camera is taken to its newest burst.
    // The first mission leaves the player alone for its first minutes: until a shot or burst comes
    // the battle runs undrawn, in big steps. Its first shots may be an exchange at long range that
    // is over before a frame shows both; the battle then runs on undrawn until the next fight.
    static void PlayUntilTheFightIsInView()
    {
        ASSERT_NE(gGameApp.mBattle.mObserver, nullptr);
        FightEffects undrawn;
        FightEffects fight;
        bool seen = false;
        int step = 0;
        int frame = 0;
        for (int round = 0; round < kFightRounds && !seen; ++round) {
            gGameApp.mMinimized = 1;
            bool fresh = false;
            for (const int from = step; step - from < 3000 && !fresh; ++step) {
                Frame(100);
                ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame) << "the battle ended before its fight was seen";
                undrawn.Look(step);
                for (const auto* list : {&undrawn.shots, &undrawn.bursts})
                    fresh = fresh || std::any_of(list->begin(), list->end(),
                                                 [step](const auto& entry) { return entry.second == step; });
            }
            gGameApp.mMinimized = 0;
            ASSERT_TRUE(fresh) << "no shot in five minutes";
            fight = FightEffects();
            for (frame = 0; frame < 400 && !seen; ++frame) {
                Frame();
                fight.Look(frame);
                seen = !FreshInView(fight.shots, frame).empty() && !FreshInView(fight.bursts, frame).empty();
                if (!seen && !fight.bursts.empty()) {
                    const auto newest =
                        std::max_element(fight.bursts.begin(), fight.bursts.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
                    if (newest->second == frame)
                        TakeCameraTo(gGameApp.mBattle.mObjectManager->FindObject(newest->first)->GetPosition());
                }
            }
            // What the drawn frames left is not news to the next round.
            undrawn.Look(step++);
        }
        ASSERT_TRUE(seen) << "no shots and bursts together in view in " << kFightRounds << " fights";
        // Flashes and bursts end with their lifetimes and do not pile up over the fight; a missile
        // flies on and the heavy guns' blast stays, as its scorch mark does.
        for (const auto* list : {&fight.shots, &fight.bursts})
            for (const auto& [id, born] : *list) {
                const GameObject* effect = gGameApp.mBattle.mObjectManager->FindObject(id);
                if (dynamic_cast<const Missile*>(effect) == nullptr && dynamic_cast<const Gibs*>(effect) == nullptr) {
                    EXPECT_LT(frame - born, 200)
                        << effect->mTemplateName.GetText() << " " << id << " outlives its time";
                }
            }
    }
};

TEST_F(ShellOnDemoDataTest, EveryScreenFileHoldsEveryWidgetItsScreensBind)
{
    StartOnSet("window");
    // The shell: each screen the screen manager switches to.
    for (int id = 0; id < ScreenManager::kScreenCount; ++id)
        EXPECT_NE(gGameApp.mScreenManager->GetScreen(id), nullptr) << ScreenManager::kScreenNames[id];
    // The two battle interfaces and the loading screen, each read the way the game reads it.
    UIManager* ui = gGameApp.mDisplay->GetUIManager();
    ASSERT_NE(ui, nullptr);
    ASSERT_NE(gGameApp.mResourceList, nullptr);
    for (int file = 1; file <= 3; ++file) {
        SCOPED_TRACE(gGameApp.mResourceList->GetPath(file).GetText());
        ASSERT_TRUE(ui->LoadScreenDescription(gGameApp.mResourceList->GetPath(file).GetText()));
        EXPECT_NE(ui->GetRoot()->FindOptionalChild("LoadScreen"), nullptr);
        if (file == 3)
            continue;
        for (int i = 0; i < UIManager::kDialogCount; ++i)
            EXPECT_NE(ui->GetDialog(i), nullptr) << UIManager::kDialogNames[i];
        EXPECT_NE(ui->GetRoot()->FindOptionalChild("ControlPanel"), nullptr);
    }
    ExpectNoUnboundWidget();
    for (const std::string& line : mLog)
        if (demodatatest::IsErrorLine(line))
            ADD_FAILURE() << line;
    ExpectNothingMissing();
}

// A campaign's platoons start where the world file puts them: the force placement's map turns and
// tilts, and a click on it, inside the force's placement circle or beyond it, ends on the screen and
// moves no platoon; the battle makes the vehicles at the world file's places.
TEST_F(ShellOnDemoDataTest, ANewCampaignGoesThroughItsBriefingIntoTheBattleOfItsFirstMission)
{
    StartOnSet("window");
    StartCampaign("Demo");
    // The briefing's tabs, each showing its own screen.
    Click(On(kMissionBrief, "ForceConfigBtn"));
    EXPECT_EQ(Current(), kForceConfig);
    Click(On(kForceConfig, "ForcePlacementBtn"));
    EXPECT_EQ(Current(), kForcePlacement);

    // Platoon A is selected; its force's circle is the mission's.
    const RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    const Force* force = rules.GetForce(rules.mLocalForce);
    ASSERT_NE(force, nullptr);
    Unit* platoon = force->GetPlayerUnit();
    ASSERT_NE(platoon, nullptr);
    ASSERT_EQ(platoon->mId, force->GetUnitAt(0));
    const PlacementCircle* circle = nullptr;
    const DynamicArray<PlacementCircle>& circles = gGameApp.mBattle.mObjectManager->GetPlacementCircles();
    for (int i = 0; i < circles.GetSize() && circle == nullptr; ++i)
        circle = circles.At(i).mOwner == rules.mLocalForce ? &circles.At(i) : nullptr;
    ASSERT_NE(circle, nullptr) << "the mission gives the player's force no placement circle";
    const Vector3 start = platoon->mPosition;
    const float heading = platoon->mHeading;
    // Inside the circle on its far side from the platoon, and beyond the circle that way.
    const Vector3 centre(circle->mX, circle->mY, 0.0f);
    ASSERT_GT(Distance2D(start, centre), 1.0f);
    const Vector3 away = (centre - start) * (1.0f / Distance2D(start, centre));
    const float radius = std::sqrt(circle->mRadiusSquared);
    for (const Vector3& clicked : {centre + away * (radius * 0.5f), centre + away * (radius + 300.0f)}) {
        int x = 0, y = 0;
        OnPlacementMap(clicked, x, y);
        ClickAt(x, y);
        Frame();
        EXPECT_EQ(Current(), kForcePlacement);
        EXPECT_EQ(platoon->mPosition, start) << "a click on the map moved the platoon";
        EXPECT_EQ(platoon->mHeading, heading);
    }
    KeepPicture("ForcePlacement-Clicked");

    Click(On(kForcePlacement, "MissionBriefBtn"));
    ASSERT_EQ(Current(), kMissionBrief);
    // Continue: the mission loads and the battle begins.
    Click(On(kMissionBrief, "EnterMission"));
    for (int i = 0; i < 200 && gGameApp.GetState() != GameApp::kStateGame; ++i)
        Frame();
    EXPECT_EQ(gGameApp.GetState(), GameApp::kStateGame) << LogTail();
    EXPECT_NE(gGameApp.mControlPanel, nullptr);
    // The platoon's vehicles stand in its formation around the world file's place.
    EXPECT_GT(platoon->CountVehicles(), 0);
    for (int slot = 0; slot < Unit::kMaxVehicles; ++slot)
        if (const GameObject* vehicle = platoon->GetVehicle(slot))
            EXPECT_LT(Distance2D(vehicle->mPosition, start), 150.0f) << "vehicle " << slot;
    ExpectNoUnboundWidget();
    ExpectNothingMissing();
    // The loading screen asks for its background by its cache file's name: no BMP or TGA is meant.
    for (const std::string& line : mLog)
        EXPECT_EQ(line.find("not a BMP or TGA"), std::string::npos) << line;
}

// The first mission's files damaged in the player's folder: a new campaign stays on its screen, which
// says in its pop-up that the mission could not be started, and OK takes the notice away. The
// mission's description cut short, then (whole again) its world file of another stamp.
TEST_F(ShellOnDemoDataTest, AFirstMissionThatDoesNotLoadIsSaidOnTheCampaignScreen)
{
    StartOnSet("window");
    const String scenarios = gGameApp.mPathManager->GetScenariosFolder();
    const fs::path index = platform::HostPath(scenarios + "ridge.IDX");
    const fs::path world = platform::HostPath(scenarios + "ridge.KAZ");
    const fs::path whole = mFolder / "ridge.IDX.whole";
    fs::copy_file(index, whole);
    const struct {
        const char* campaign;
        std::function<void()> damage;
    } cases[] = {
        {"Cut", [&] { fs::resize_file(index, 5); }},
        {"Stamp",
         [&] {
             fs::copy_file(whole, index, fs::copy_options::overwrite_existing);
             std::fstream file(world, std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(8);
             file.put(char(0x5A));
         }},
    };
    Click(On(kMainMenu, "SinglePlayer"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.campaign);
        c.damage();
        auto* setup = dynamic_cast<SinglePlayerSetup*>(gGameApp.mScreenManager->GetScreen(kSinglePlayerSetup));
        ASSERT_NE(setup, nullptr);
        if (!setup->IsNewCampaignOpen())
            Click(On(kSinglePlayerSetup, "New Campaign"));
        Type(c.campaign);
        Click(On(kSinglePlayerSetup, "Ok"));
        EXPECT_EQ(Current(), kSinglePlayerSetup);
        const auto* popup = gGameApp.mDisplay->GetUIManager()->GetDialog(0);
        ASSERT_NE(popup, nullptr);
        ASSERT_TRUE(popup->IsVisible());
        const auto* text = dynamic_cast<const VTextBtnBox*>(InDialog(0, "DialogText"));
        ASSERT_NE(text, nullptr);
        std::string shown;
        for (int i = 0; i < text->GetEntryCount(); ++i)
            shown += (i > 0 ? " " : "") + std::string(text->GetEntry(i).GetText());
        EXPECT_EQ(shown, "The mission could not be started.");
        EXPECT_EQ(gGameApp.mBattle.mObjectManager, nullptr);
        Click(InDialog(0, "OkBtn2"));
        EXPECT_FALSE(popup->IsVisible());
        EXPECT_EQ(Current(), kSinglePlayerSetup);
    }
}

TEST_F(ShellOnDemoDataTest, OnTheFirstForceScreenEachPlatoonHasItsOwnCommanderAndPrevUndoesNext)
{
    StartOnSet("window");
    StartCampaign("Commanders");
    ExpectCommandersToChooseFrom(false);
    ExpectNothingMissing();
}

TEST_F(ShellOnDemoDataTest, SoOnTheChinaSide)
{
    StartOnSet("window");
    StartCampaign("Commanders China", true);
    ExpectCommandersToChooseFrom(true);
    ExpectNothingMissing();
}

TEST_F(ShellOnDemoDataTest, AChinaCampaignIsPlayedOnTheChinaForce)
{
    StartOnSet("window");
    StartCampaign("Red", true);
    EnterBattle();
    ASSERT_NE(gGameApp.mBattle.mRulesEngine, nullptr);
    EXPECT_EQ(gGameApp.mBattle.mRulesEngine->GetLocalFaction(), 2);
    // The player's platoons are the China force's own vehicles, and the enemy's the US force's.
    const ObjectManager& objects = *gGameApp.mBattle.mObjectManager;
    for (int force = 1; force <= 2; ++force) {
        const Force* side = gGameApp.mBattle.mRulesEngine->GetForce(force);
        ASSERT_NE(side, nullptr);
        EXPECT_EQ(side->mFaction, force == 1 ? 2 : 1);
        ASSERT_GT(side->GetPlatoonCount(), 0);
        for (int i = 0; i < side->GetPlatoonCount(); ++i) {
            const Unit* platoon = side->GetPlatoonAt(i);
            ASSERT_NE(platoon, nullptr);
            for (const ObjectId member : platoon->mVehicles)
                if (const GameObject* vehicle = objects.FindObject(member)) {
                    const std::string name =
                        vehicle->mTemplateName.GetText() != nullptr ? vehicle->mTemplateName.GetText() : "";
                    const bool chinese = name == "Dragon" || name == "Mule" || name == "Kite";
                    EXPECT_EQ(chinese, force == 1) << name;
                }
        }
    }
    ExpectNoUnboundWidget();
    ExpectNothingMissing();
}

TEST_F(ShellOnDemoDataTest, PicturesOfTheMainMenuABriefingAndABattleInBothDisplayModes)
{
    // The battle runs at the size the options chose, the shell at 640x480.
    struct Mode {
        const char* commandLine;
        const char* label;
        int width, height;
    };
    for (const Mode& mode : {Mode{"window software", "software", 640, 480}, Mode{"window", "device", 800, 600}}) {
        SCOPED_TRACE(mode.label);
        WriteFile(mFolder / "Quendril.ini", "[Quendril]\r\nScreenWidth=" + std::to_string(mode.width) +
                                                "\r\nScreenHeight=" + std::to_string(mode.height) + "\r\n");
        // The same battle at every run, so that the fight comes into view when it always does.
        demodatatest::StartAlike();
        StartOnSet(mode.commandLine);
        Frame();
        KeepPicture(std::string("MainMenu-") + mode.label);
        StartCampaign(std::string("Pictures") + mode.label);
        Frame();
        ASSERT_EQ(gGameApp.mDisplay->GetWidth(), 640);
        KeepPicture(std::string("Briefing-") + mode.label);
        // In software too the force configuration's Bison turns in its paint as the light falls on it
        // (the walk looks at it on the device).
        int from = kMissionBrief;
        if (std::string(mode.label) == "software") {
            Click(On(kMissionBrief, "ForceConfigBtn"));
            ASSERT_EQ(Current(), kForceConfig);
            KeepPicture("ForceConfig-software");
            EXPECT_GT(PixelsOfPaint(ModelView(), ModelPaint("us_tank")), 1000)
                << "the model is not in the Bison's colours";
            from = kForceConfig;
        }
        EnterBattle(from);
        ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame) << LogTail();
        ASSERT_NO_FATAL_FAILURE(PlayUntilTheFightIsInView());
        EXPECT_EQ(gGameApp.mDisplay->GetWidth(), mode.width);
        EXPECT_EQ(gGameApp.mDisplay->GetHeight(), mode.height);
        EXPECT_EQ(gRenderer.mRenderWidth, mode.width);
        KeepPicture(std::string("Battle-") + mode.label);
        ExpectNothingMissing();
        ResetWorld();
    }
}

// The force configuration screen of the first mission, before its battle: platoon A's vehicles
// (made only when the battle starts) are shown by their templates: a picture on each vehicle button
// and the first one's model turning in the model view.
TEST_F(ShellOnDemoDataTest, TheForceConfigurationShowsPlatoonAsVehiclePicturesAndModel)
{
    StartOnSet("window");
    StartCampaign("Forces");
    Click(On(kMissionBrief, "ForceConfigBtn"));
    ASSERT_EQ(Current(), kForceConfig);
    Frame();
    KeepPicture("ForceConfig");
    IDirectDrawSurface* screen = platform::GetPrimarySurface();
    ASSERT_NE(screen, nullptr);
    // The screen's background is a dark blue: a pixel of a picture or of the model is not.
    const auto notBackground = [screen](int left, int top, int right, int bottom) {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                DWORD value = 0;
                if (!platform::ReadPixel(screen, x, y, &value))
                    continue;
                const int red = int((value >> 11) & 31) * 8, blue = int(value & 31) * 8;
                count += blue <= red + 8 ? 1 : 0;
            }
        return count;
    };
    // Platoon A of the US force: three Bisons and a Lynx.
    for (int slot = 1; slot <= 5; ++slot) {
        SCOPED_TRACE(slot);
        const auto* tank = dynamic_cast<const VButton*>(On(kForceConfig, ("Tank" + std::to_string(slot)).c_str()));
        ASSERT_NE(tank, nullptr);
        EXPECT_EQ(tank->IsVisible(), slot <= 4);
        if (slot > 4)
            continue;
        EXPECT_NE(tank->GetSurface(), nullptr);
        const int x = tank->GetX(), y = tank->GetY();
        EXPECT_GT(notBackground(x, y, x + tank->GetWidth(), y + tank->GetHeight()),
                  tank->GetWidth() * tank->GetHeight() / 2)
            << "no picture";
    }
    // The model view, below the spoken text and left of the officer's name: the model is large
    // enough to be seen.
    EXPECT_GT(notBackground(ForceConfig::kViewX, 45, 399, ForceConfig::kViewY + ForceConfig::kViewHeight), 1500)
        << "no model, or a speck";
    const auto* type = dynamic_cast<const VStaticText*>(On(kForceConfig, "VehicleText"));
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->GetText().GetText() != nullptr ? type->GetText().GetText() : "", "Bison");
    // The model stands at the origin before the screen's camera at 0.4 of its kit's size and no
    // other scale: turned broadside, the Bison's paint lies within where its kit's box falls and
    // fills most of its width.
    const auto* config = dynamic_cast<const ForceConfig*>(gGameApp.mScreenManager->GetScreen(kForceConfig));
    ASSERT_NE(config, nullptr);
    ASSERT_NE(config->GetModelKit(), nullptr);
    const float step = kPi / 64.0f; // the turn of one drawn frame
    for (int i = 0; i < 130 && std::fabs(config->GetModelAngle() - step - kPi * 0.5f) > step * 0.5f; ++i)
        Frame();
    ASSERT_NEAR(config->GetModelAngle() - step, kPi * 0.5f, step * 0.5f) << "the model does not turn";
    KeepPicture("ForceConfig-broadside");
    const forcescreen::Extent box = forcescreen::BoxInView(config->GetModelKit()->GetBoundingBox(0, 0),
                                                           forcescreen::kGroundScale, config->GetModelAngle() - step);
    POINT origin{0, 0};
    ClientToScreen(gGameApp.GetMainWindow(), &origin);
    const RECT view = ModelView();
    const screenreading::Picture picture = screenreading::Take(
        screen, RECT{view.left + origin.x, view.top + origin.y, view.right + origin.x, view.bottom + origin.y});
    const std::vector<screenreading::Rgb> paint = ModelPaint("us_tank");
    forcescreen::Extent drawn;
    for (int y = picture.area.top; y < picture.area.bottom; ++y)
        for (int x = picture.area.left; x < picture.area.right; ++x) {
            const screenreading::Rgb pixel = picture.At(x, y);
            if (!IsLitPaint(pixel, paint))
                continue;
            const float vx = float(x - picture.area.left), vy = float(y - picture.area.top);
            drawn.left = std::min(drawn.left, vx);
            drawn.right = std::max(drawn.right, vx + 1.0f);
            drawn.top = std::min(drawn.top, vy);
            drawn.bottom = std::max(drawn.bottom, vy + 1.0f);
        }
    SCOPED_TRACE("kit's box at x " + std::to_string(box.left) + ".." + std::to_string(box.right) + ", y " +
                 std::to_string(box.top) + ".." + std::to_string(box.bottom) + "; paint at x " +
                 std::to_string(drawn.left) + ".." + std::to_string(drawn.right) + ", y " + std::to_string(drawn.top) +
                 ".." + std::to_string(drawn.bottom));
    EXPECT_GE(drawn.left, box.left - 2.0f);
    EXPECT_LE(drawn.right, box.right + 2.0f);
    EXPECT_GE(drawn.top, box.top - 2.0f);
    EXPECT_LE(drawn.bottom, box.bottom + 2.0f);
    EXPECT_GE(drawn.Width(), 0.8f * box.Width()) << "the model is drawn smaller than its kit";
    ExpectNoUnboundWidget();
    ExpectNothingMissing();
}

} // namespace
