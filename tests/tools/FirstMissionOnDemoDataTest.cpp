// The first mission of each campaign is one a new player can learn on: a player who gives no order
// at all is left alone long enough to find the controls (none of the player's vehicles is hit in
// the first half minute, none is lost and the battle goes on through the first minute), and still
// loses the battle by the mission's end. Each campaign's first mission is taken from the campaign's
// own scenario list; the battle starts straight from the command line, the same at every run, and
// goes on the driven clock in big steps with nothing drawn. The start view shows the player an enemy
// vehicle to find and fight: in the camera's sight, clear of the haze and tens of pixels across; sent
// at, it fires back. What the placement text teaches, done step by step, wins the battle; so it does
// at a newcomer's pace, each platoon sent only at what its own view shows, and it asks nothing a
// platoon cannot do. Each platoon's start view shows an enemy, and a dug-in platoon's view is not
// hidden by its banks, in each display mode. The campaign's valley briefing warns of the minefield
// at the northern bridge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/GameApp.h"
#include "common/renderer/Renderer.h"
#include "effects/Observer.h"
#include "objects/Actor.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "objects/Target.h"
#include "platform/GlContext.h"
#include "platform/Time.h"
#include "screens/ControlPanel.h"
#include "screens/PlatoonActions.h"
#include "session/Campaign.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "tests/support/ScreenReading.h"
#include "tests/tools/DemoDataSupport.h"
#include "tests/tools/ShellDriver.h"
#include "units/PlatoonController.h"
#include "units/Unit.h"
#include "world/TerrainEngine.h"

namespace firstmissiontest {
namespace {

namespace fs = std::filesystem;

// A step of the simulation: big, as nothing is drawn.
constexpr int kStepMs = 100;
constexpr int kStepsPerSecond = 1000 / kStepMs;
// Game time in which nothing of the player's may be hit, and in which nothing may be lost.
constexpr int kUntouchedSeconds = 30;
constexpr int kUnbeatenSeconds = 60;
// The missions end after twenty minutes; a little longer for the last outcome to be settled.
constexpr int kMissionSeconds = 20 * 60 + 10;
// Drawn frames of the start view before it is looked at, and the size on screen a vehicle must
// have there to be made out and clicked: the far enemy showed as specks of two or three pixels.
constexpr int kStartFrames = 10;
constexpr int kReadablePixels = 20;
// Game time in which the enemy sent at from the start view must fire back: well within its first
// minute and a half, before it would shoot first.
constexpr int kFireBackSeconds = 60;
// Drawn frames of 50 ms the camera takes to reach a platoon chosen by Tab; game time before a
// platoon whose view showed no enemy is looked at again; game time within which the taught way wins.
constexpr int kCameraFrames = 10;
constexpr int kLookAgainSteps = 5 * kStepsPerSecond;
constexpr int kWinSeconds = 6 * 60;
// A pixel of a vehicle stands out when a channel differs by this much from what is drawn there
// without it; a vehicle is made out, and clicked, when this many of its pixels stand out.
constexpr int kStandsOut = 32;
constexpr int kMadeOutPixels = 16;
// The share of the 3-D view that a dug-in platoon's own banks may cover: with the banks as
// dug-in tanks once had them, the first platoon's view lost about a third to them.
constexpr double kBanksShare = 0.1;
// Game time in which a dug-in platoon's banks are thrown up (the order takes six seconds).
constexpr int kDigSeconds = 10;

// How a newcomer plays, in game seconds: a look at the start view before anything, a look at each
// platoon's view once it is chosen, and no order sooner than the gap after the last.
struct Pace {
    int firstLook;
    int look;
    int orderGap;
};

struct FirstMission {
    const char* name;
    const char* scenarioList; // the campaign's list in the set
    Pace pace;                // a newcomer's (each campaign is played at another)
};

void PrintTo(const FirstMission& mission, std::ostream* out)
{
    *out << mission.name;
}

class FirstMissionOnDemoDataTest : public demodatatest::ShellDriver,
                                   public ::testing::WithParamInterface<FirstMission> {
protected:
    void TearDown() override
    {
        ShellDriver::TearDown();
        platform::SetHardwareDevice(platform::HardwareDevice::Automatic);
    }

    // Where the last drawn frame's camera shows the corners of the vehicle's box, in the window:
    // the rectangle round them; false when a corner lies behind the camera.
    static bool Bounds(const Actor& vehicle, float& left, float& top, float& right, float& bottom)
    {
        const Viewport* viewport = gRenderer.GetCurrentViewport();
        if (viewport == nullptr)
            return false;
        left = top = 1.0e9f;
        right = bottom = -1.0e9f;
        for (int corner = 0; corner < 8; ++corner) {
            const Vector3 box((corner & 1 ? vehicle.mBoxMax : vehicle.mBoxMin).x * vehicle.mScale.x,
                              (corner & 2 ? vehicle.mBoxMax : vehicle.mBoxMin).y * vehicle.mScale.y,
                              (corner & 4 ? vehicle.mBoxMax : vehicle.mBoxMin).z * vehicle.mScale.z);
            const Vector3 point = vehicle.mPosition + vehicle.mOrientation.Rotate(box);
            const Vector4 p = gRenderer.mViewProjection.TransformVector4(Vector4(point.x, point.y, point.z, 1.0f));
            if (!(p.w > 0.0f))
                return false;
            const float x = (p.x / p.w + 1.0f) * 0.5f * float(viewport->GetWidth()) + float(viewport->GetX());
            const float y = (1.0f - p.y / p.w) * 0.5f * float(viewport->GetHeight()) + float(viewport->GetY());
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
        return true;
    }

    // The larger side, in pixels, of the rectangle the last drawn frame's camera shows the vehicle's
    // box in; 0 when a corner lies behind the camera.
    static int SizeOnScreen(const Actor& vehicle)
    {
        float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
        return Bounds(vehicle, left, top, right, bottom) ? int(std::max(right - left, bottom - top)) : 0;
    }

    // The mission file of the campaign's first scenario.
    std::string FirstMissionOf(const std::string& scenarioList)
    {
        std::ifstream in(mFolder / scenarioList, std::ios::binary);
        std::vector<Scenario> scenarios;
        if (!in || !Campaign::ParseScenarioList(in, scenarioList.c_str(), &scenarios) || scenarios.empty())
            return std::string();
        return scenarios.front().GetMissionFileName().GetText();
    }

    // The campaign's first scenario, as its list gives it.
    void ReadFirstScenario(Scenario& first)
    {
        std::ifstream list(mFolder / GetParam().scenarioList, std::ios::binary);
        std::vector<Scenario> scenarios;
        ASSERT_TRUE(Campaign::ParseScenarioList(list, GetParam().scenarioList, &scenarios));
        ASSERT_FALSE(scenarios.empty());
        first = scenarios.front();
    }

    // The campaign's first mission started straight into its battle, as the camera first shows it.
    void StartTheFirstMission(std::string& mission)
    {
        demodata::Report report;
        std::string error;
        ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
        fs::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
        mission = FirstMissionOf(GetParam().scenarioList);
        ASSERT_FALSE(mission.empty()) << "no first scenario in " << GetParam().scenarioList;
        demodatatest::StartAlike();
        StartApp(("window gogogo kazfile=" + mission).c_str());
        ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame) << LogTail();
        for (int i = 0; i < kStartFrames; ++i)
            Frame(50);
        ASSERT_NE(gGameApp.mBattle.mObserver, nullptr);
    }

    static void Step()
    {
        platform::AdvanceClock(kStepMs);
        gGameApp.Tick();
    }

    // The vehicles of a force (the player's by default) that were hit, and the player's destroyed.
    static int HitVehicles(int force = 1)
    {
        int count = 0;
        for (const Actor* vehicle : demodatatest::ForceVehicles(force))
            count += vehicle->mHitPoints < vehicle->mMaxHitPoints || vehicle->mDamageState != PhysicalObject::kIntact;
        return count;
    }

    // The first live enemy vehicle the camera shows, clicked where it shows it; null when it shows
    // none.
    static const Actor* ClickAnEnemy()
    {
        for (const Actor* enemy : demodatatest::ForceVehicles(2)) {
            int x = 0, y = 0;
            if (enemy->mDamageState != PhysicalObject::kDestroyed &&
                gGameApp.mBattle.mObserver->IsObjectInView(enemy->mId) && ScreenPoint(Middle(*enemy), x, y)) {
                ClickAt(x, y);
                return enemy;
            }
        }
        return nullptr;
    }

    static bool HasLiveVehicle(const Unit& platoon)
    {
        for (int v = 0; v < int(platoon.GetVehicleCount()); ++v)
            if (const auto* vehicle = dynamic_cast<const Actor*>(platoon.GetVehicle(v));
                vehicle != nullptr && vehicle->mDamageState != PhysicalObject::kDestroyed)
                return true;
        return false;
    }

    // Whether a live enemy vehicle stands within that distance of one of the platoon's vehicles.
    static bool EnemyWithin(const Unit& platoon, float distance)
    {
        for (int v = 0; v < int(platoon.GetVehicleCount()); ++v) {
            const auto* own = dynamic_cast<const Actor*>(platoon.GetVehicle(v));
            if (own == nullptr || own->mDamageState == PhysicalObject::kDestroyed)
                continue;
            for (const Actor* enemy : demodatatest::ForceVehicles(2))
                if (enemy->mDamageState != PhysicalObject::kDestroyed &&
                    (enemy->mPosition - own->mPosition).LengthSquared() < distance * distance)
                    return true;
        }
        return false;
    }

    // Tab until the platoon is the chosen one, then the frames the camera takes to reach it.
    static bool ChooseByTab(const Force& own, const Unit& platoon)
    {
        for (int i = 0; i < own.GetPlatoonCount() && own.GetPlayerUnit() != &platoon; ++i)
            Key(VK_TAB);
        for (int i = 0; i < kCameraFrames; ++i)
            Frame(50);
        return own.GetPlayerUnit() == &platoon;
    }

    static int LostVehicles(int force = 1)
    {
        int count = 0;
        for (const Actor* vehicle : demodatatest::ForceVehicles(force))
            count += vehicle->mDamageState == PhysicalObject::kDestroyed;
        return count;
    }

    // The player's platoons with a live vehicle, in the force's order.
    static std::vector<Unit*> LivePlatoons()
    {
        const Force& own = *gGameApp.mBattle.mRulesEngine->GetForce(1);
        std::vector<Unit*> platoons;
        for (int slot = 0; slot < own.GetPlatoonCount(); ++slot)
            if (Unit* platoon = gGameApp.mBattle.mObjectManager->FindUnit(own.GetUnitAt(slot));
                platoon != nullptr && HasLiveVehicle(*platoon))
                platoons.push_back(platoon);
        return platoons;
    }

    // The platoon's letter on the control panel.
    static std::string Letter(const Unit& platoon)
    {
        const Force& own = *gGameApp.mBattle.mRulesEngine->GetForce(1);
        for (int slot = 0; slot < own.GetPlatoonCount() && slot < 26; ++slot)
            if (own.GetUnitAt(slot) == platoon.mId)
                return std::string(1, char('A' + slot));
        return "?";
    }

    // A frame drawn of what the camera shows now, the clock standing still.
    static void StillFrame()
    {
        const int minimized = gGameApp.mMinimized;
        gGameApp.mMinimized = 0;
        Frame(0);
        gGameApp.mMinimized = minimized;
    }

    // The 3-D view's rectangle of the window.
    static RECT View()
    {
        const Viewport* viewport = gRenderer.GetCurrentViewport();
        if (viewport == nullptr)
            return RECT{0, 0, 0, 0};
        return RECT{LONG(viewport->GetX()), LONG(viewport->GetY()), LONG(viewport->GetX() + viewport->GetWidth()),
                    LONG(viewport->GetY() + viewport->GetHeight())};
    }

    // The rectangle of the 3-D view that the last frame's camera shows the vehicle's box in, with a
    // margin for its shadow; false when a corner lies behind the camera or none of it is in view.
    static bool BoxOnScreen(const Actor& vehicle, RECT& box)
    {
        float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
        if (!Bounds(vehicle, left, top, right, bottom))
            return false;
        const RECT view = View();
        if (!(right > float(view.left) && left < float(view.right) && bottom > float(view.top) &&
              top < float(view.bottom)))
            return false;
        box = RECT{std::max(LONG(left) - 3, view.left), std::max(LONG(top) - 3, view.top),
                   std::min(LONG(right) + 4, view.right), std::min(LONG(bottom) + 4, view.bottom)};
        return box.left < box.right && box.top < box.bottom;
    }

    // A part of the window as the visible surface holds it (the client area starts at its origin
    // there).
    static screenreading::Picture Shown(const RECT& area)
    {
        POINT origin{0, 0};
        ClientToScreen(gGameApp.GetMainWindow(), &origin);
        return screenreading::Take(platform::GetPrimarySurface(), RECT{area.left + origin.x, area.top + origin.y,
                                                                       area.right + origin.x, area.bottom + origin.y});
    }

    static bool StandsOut(const screenreading::Rgb& a, const screenreading::Rgb& b)
    {
        return std::max({std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)}) >=
               kStandsOut;
    }

    // A vehicle as the drawn view shows it: the pixels of the frame that stand out from those drawn
    // without it, and the one of them nearest their middle, where a click finds it (window
    // coordinates).
    struct Sighting {
        Actor* vehicle = nullptr;
        int pixels = 0;
        int x = 0, y = 0;
    };

    static Sighting Sight(Actor& vehicle)
    {
        Sighting sighting;
        sighting.vehicle = &vehicle;
        RECT box;
        if (vehicle.mDamageState == PhysicalObject::kDestroyed || !vehicle.mVisible || !BoxOnScreen(vehicle, box))
            return sighting;
        StillFrame();
        const screenreading::Picture with = Shown(box);
        vehicle.mVisible = false;
        StillFrame();
        const screenreading::Picture without = Shown(box);
        vehicle.mVisible = true;
        if (with.pixels.size() != without.pixels.size())
            return sighting;
        std::vector<POINT> standing;
        long sumX = 0, sumY = 0;
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x)
                if (with.Holds(x, y) && StandsOut(with.At(x, y), without.At(x, y))) {
                    standing.push_back(POINT{x, y});
                    sumX += x, sumY += y;
                }
        sighting.pixels = int(standing.size());
        if (standing.empty())
            return sighting;
        const long middleX = sumX / long(standing.size()), middleY = sumY / long(standing.size());
        long nearest = -1;
        for (const POINT& p : standing)
            if (const long d = (p.x - middleX) * (p.x - middleX) + (p.y - middleY) * (p.y - middleY);
                nearest < 0 || d < nearest) {
                nearest = d;
                sighting.x = int(p.x);
                sighting.y = int(p.y);
            }
        return sighting;
    }

    // The live enemy vehicles the player's view shows big and clear enough to be made out and
    // clicked, the largest first: what is drawn decides, so haze, ground, banks and the view's
    // edges hide a vehicle as they hide it from the player's eye.
    static std::vector<Sighting> EnemiesInView()
    {
        std::vector<Sighting> seen;
        for (Actor* enemy : demodatatest::ForceVehicles(2))
            if (const Sighting sighting = Sight(*enemy); sighting.pixels >= kMadeOutPixels)
                seen.push_back(sighting);
        StillFrame();
        std::sort(seen.begin(), seen.end(), [](const Sighting& a, const Sighting& b) { return a.pixels > b.pixels; });
        return seen;
    }

    // The share of the 3-D view that the platoon's banks cover: the pixels that change when they
    // are not drawn (a vehicle still making ready draws none).
    static double BanksShare(const Unit& platoon)
    {
        const RECT view = View();
        StillFrame();
        const screenreading::Picture with = Shown(view);
        std::vector<std::pair<Actor*, float>> held;
        for (int v = 0; v < int(platoon.GetVehicleCount()); ++v)
            if (auto* vehicle = dynamic_cast<Actor*>(platoon.GetVehicle(v)); vehicle != nullptr) {
                held.emplace_back(vehicle, vehicle->mPrepTimer);
                vehicle->mPrepTimer = 1.0f;
            }
        StillFrame();
        const screenreading::Picture without = Shown(view);
        for (const auto& [vehicle, timer] : held)
            vehicle->mPrepTimer = timer;
        StillFrame();
        if (with.pixels.empty() || with.pixels.size() != without.pixels.size())
            return 1.0;
        int covered = 0;
        for (size_t i = 0; i < with.pixels.size(); ++i)
            covered += with.pixels[i] == without.pixels[i] ? 0 : 1;
        return double(covered) / double(with.pixels.size());
    }

    // Whether the control panel offers the chosen platoon its Dig in button, as the player sees it.
    static bool DigInOffered()
    {
        const PlatoonActions* actions =
            gGameApp.mControlPanel != nullptr ? gGameApp.mControlPanel->GetPlatoonActions() : nullptr;
        const VComponent* button = actions != nullptr ? actions->FindChild("StFortify") : nullptr;
        return button != nullptr && button->TestAttributes(VComponent::kEnabled);
    }

    // Whether the platoon was sent at the vehicle: the player's order marks it in its targets.
    static bool SentAt(const Unit& platoon, const Actor& vehicle)
    {
        const PlatoonController* controller = platoon.GetController();
        const Target* target = controller != nullptr ? controller->GetTargets().Find(vehicle.mId) : nullptr;
        return target != nullptr && target->mDesignated;
    }

    // What became of a newcomer's battle.
    struct Played {
        int orders = 0;          // keys and clicks that ordered a platoon
        int attacks = 0;         // clicks on an enemy vehicle that sent the platoon at it
        int steps = 0;           // game time played
        std::string blindStarts; // the letters of the platoons whose start view showed no enemy
    };

    // A newcomer who does what the placement text says, one thing at a time on the driven clock,
    // nothing drawn between the looks: dig in first, each platoon chosen with Tab in turn and F
    // pressed where the panel offers Dig in; then each chosen in turn and sent with a click at an
    // enemy vehicle that its own view shows, and at the next once that one is destroyed.
    Played PlayAsANewcomer(const Pace& pace, int seconds)
    {
        Played played;
        const Force& own = *gGameApp.mBattle.mRulesEngine->GetForce(1);
        int lastOrder = -1000000;
        const auto wait = [&](int steps) {
            gGameApp.mMinimized = 1;
            for (int i = 0; i < steps && own.mOutcome == Force::kUndecided && played.steps < seconds * kStepsPerSecond;
                 ++i, ++played.steps)
                Step();
            gGameApp.mMinimized = 0;
            return own.mOutcome == Force::kUndecided && played.steps < seconds * kStepsPerSecond;
        };
        const auto waitForGap = [&] { return wait(lastOrder + pace.orderGap * kStepsPerSecond - played.steps); };
        const auto choose = [&] {
            Key(VK_TAB);
            return wait(pace.look * kStepsPerSecond);
        };
        const auto ordered = [&] {
            lastOrder = played.steps;
            ++played.orders;
        };
        const size_t live = LivePlatoons().size();
        if (!wait(pace.firstLook * kStepsPerSecond))
            return played;
        for (size_t i = 0; i < live; ++i) {
            if (i > 0 && !choose())
                return played;
            const Unit* platoon = own.GetPlayerUnit();
            if (platoon == nullptr)
                continue;
            if (EnemiesInView().empty())
                played.blindStarts += Letter(*platoon);
            if (!DigInOffered())
                continue;
            if (!waitForGap())
                return played;
            Key('F');
            ordered();
        }
        std::map<ObjectId, const Actor*> targets;
        while (choose()) {
            const Unit* platoon = own.GetPlayerUnit();
            if (platoon == nullptr || !HasLiveVehicle(*platoon))
                continue;
            const Actor*& target = targets[platoon->mId];
            if (target != nullptr && target->mDamageState != PhysicalObject::kDestroyed)
                continue;
            if (!waitForGap())
                return played;
            const std::vector<Sighting> seen = EnemiesInView();
            if (seen.empty())
                continue;
            ClickAt(seen.front().x, seen.front().y);
            ordered();
            if (SentAt(*platoon, *seen.front().vehicle)) {
                target = seen.front().vehicle;
                ++played.attacks;
            }
        }
        return played;
    }
};

TEST_P(FirstMissionOnDemoDataTest, APlayerWithoutOrdersIsLeftAloneForAMinuteAndLosesByTheEnd)
{
    demodata::Report report;
    std::string error;
    ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
    fs::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
    const std::string mission = FirstMissionOf(GetParam().scenarioList);
    ASSERT_FALSE(mission.empty()) << "no first scenario in " << GetParam().scenarioList;
    demodatatest::StartAlike();
    StartApp(("window gogogo kazfile=" + mission).c_str());
    ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame) << LogTail();
    gGameApp.mMinimized = 1; // nothing is drawn: the simulation alone runs
    ASSERT_FALSE(demodatatest::ForceVehicles(1).empty());
    ASSERT_EQ(HitVehicles(), 0);
    const Force& own = *gGameApp.mBattle.mRulesEngine->GetForce(1);
    const Force& theirs = *gGameApp.mBattle.mRulesEngine->GetForce(2);

    // Steps of the battle until the player's first vehicle is hit, is lost, and the battle is decided.
    int step = 0;
    int firstHit = -1;
    int firstLoss = -1;
    for (; step < kMissionSeconds * kStepsPerSecond && own.mOutcome == Force::kUndecided; ++step) {
        Step();
        if (firstHit < 0 && HitVehicles() > 0)
            firstHit = step + 1;
        if (firstLoss < 0 && LostVehicles() > 0)
            firstLoss = step + 1;
    }
    const auto seconds = [](int steps) { return steps / double(kStepsPerSecond); };
    std::printf("%s (%s): first hit at %.1f s, first loss at %.1f s, decided at %.1f s\n", GetParam().name,
                mission.c_str(), seconds(firstHit), seconds(firstLoss), seconds(step));
    EXPECT_TRUE(firstHit < 0 || firstHit > kUntouchedSeconds * kStepsPerSecond)
        << mission << ": the first of the player's vehicles is hit at " << seconds(firstHit) << " s";
    EXPECT_TRUE(firstLoss < 0 || firstLoss > kUnbeatenSeconds * kStepsPerSecond)
        << mission << ": the first of the player's vehicles is lost at " << seconds(firstLoss) << " s";
    EXPECT_GT(step, kUnbeatenSeconds * kStepsPerSecond) << mission << ": the battle is decided within a minute";
    EXPECT_EQ(own.mOutcome, Force::kLost) << mission << " after " << seconds(step) << " s\n" << LogTail();
    EXPECT_EQ(theirs.mOutcome, Force::kWon);
}

// At the start of the battle, as the camera first shows it, an enemy vehicle stands in the camera's
// sight (in the view, within its far distance and seen past the ground), nearer than the haze
// starts and big enough on screen to be made out and clicked.
TEST_P(FirstMissionOnDemoDataTest, TheStartViewShowsAnEnemyVehicleClearOfTheHaze)
{
    std::string mission;
    ASSERT_NO_FATAL_FAILURE(StartTheFirstMission(mission));
    ASSERT_NE(gGameApp.mBattle.mTerrain, nullptr);
    const Observer& camera = *gGameApp.mBattle.mObserver;
    const float haze = gGameApp.mBattle.mTerrain->GetFogStart();
    const std::vector<Actor*> enemies = demodatatest::ForceVehicles(2);
    ASSERT_FALSE(enemies.empty());
    int largest = 0;
    float nearest = 1.0e9f;
    for (const Actor* enemy : enemies) {
        const float distance = std::sqrt((enemy->mPosition - camera.mPosition).LengthSquared());
        nearest = std::min(nearest, distance);
        int x = 0, y = 0;
        if (camera.IsObjectInView(enemy->mId) && distance <= haze && ScreenPoint(Middle(*enemy), x, y))
            largest = std::max(largest, SizeOnScreen(*enemy));
    }
    EXPECT_GE(largest, kReadablePixels) << mission << ": the nearest enemy vehicle stands " << nearest
                                        << " from the camera, the haze starts at " << haze;
}

// The enemy in the start view is one to learn on: a click on one of its vehicles sends the player's
// platoon at it, the attack hits, and the enemy fires back, within the time before it would shoot
// first.
TEST_P(FirstMissionOnDemoDataTest, AnAttackOnTheEnemyInTheStartViewDrawsItsFire)
{
    std::string mission;
    ASSERT_NO_FATAL_FAILURE(StartTheFirstMission(mission));
    bool clicked = false;
    for (const Actor* enemy : demodatatest::ForceVehicles(2)) {
        int x = 0, y = 0;
        if (!clicked && gGameApp.mBattle.mObserver->IsObjectInView(enemy->mId) && ScreenPoint(Middle(*enemy), x, y)) {
            ClickAt(x, y);
            clicked = true;
        }
    }
    ASSERT_TRUE(clicked) << mission << ": the start view shows no enemy vehicle to click";
    gGameApp.mMinimized = 1;
    int theirsHit = -1;
    int ownHit = -1;
    for (int step = 0; step < kFireBackSeconds * kStepsPerSecond && ownHit < 0; ++step) {
        Step();
        if (theirsHit < 0 && HitVehicles(2) > 0)
            theirsHit = step;
        if (HitVehicles() > 0)
            ownHit = step;
    }
    EXPECT_GE(theirsHit, 0) << mission << ": the attack hit nothing";
    EXPECT_GE(ownHit, 0) << mission << ": the enemy did not fire back";
}

// The first mission teaches the way it is won: its placement text says to dig in every platoon
// first (F) and then to send each at an enemy vehicle with a click, and at the next once its
// target is destroyed; the briefing says to fight from the start. Done step by step as the text
// says, through the window's messages, the battle is won. (A single platoon sent at the scouts, as
// the text once taught, lost the battle sooner than no order at all.)
TEST_P(FirstMissionOnDemoDataTest, WhatThePlacementTextTeachesWinsTheBattle)
{
    std::string mission;
    ASSERT_NO_FATAL_FAILURE(StartTheFirstMission(mission));
    Scenario first;
    ASSERT_NO_FATAL_FAILURE(ReadFirstScenario(first));
    const std::string placement = first.GetForcePlacementText().GetText();
    for (const char* step : {"Dig in first", "press F", "click an enemy vehicle", "click the next"})
        EXPECT_NE(placement.find(step), std::string::npos)
            << "the placement text does not say \"" << step << "\": " << placement;
    const std::string brief = first.GetMissionBriefText().GetText();
    EXPECT_NE(brief.find("dig in"), std::string::npos) << brief;

    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    const Force& own = *rules.GetForce(1);
    std::vector<Unit*> platoons;
    for (int slot = 0; slot < own.GetPlatoonCount(); ++slot)
        if (Unit* platoon = gGameApp.mBattle.mObjectManager->FindUnit(own.GetUnitAt(slot));
            platoon != nullptr && HasLiveVehicle(*platoon))
            platoons.push_back(platoon);
    ASSERT_GE(platoons.size(), 2u);
    // Dig in first: each platoon chosen by Tab, and F (helicopters do not dig in).
    for (Unit* platoon : platoons) {
        ASSERT_TRUE(ChooseByTab(own, *platoon));
        Key('F');
    }
    // Then each platoon sent at an enemy vehicle its view shows.
    std::map<const Unit*, const Actor*> targets;
    for (Unit* platoon : platoons) {
        ASSERT_TRUE(ChooseByTab(own, *platoon));
        targets[platoon] = ClickAnEnemy();
    }
    EXPECT_NE(targets[platoons.front()], nullptr) << "the start view shows no enemy vehicle";

    // The battle on; a platoon whose target is destroyed, once an enemy vehicle comes out of the
    // haze towards it, is chosen and sent at the next its view shows, or looked at again a while
    // later.
    const float haze = gGameApp.mBattle.mTerrain->GetFogEnd();
    std::map<const Unit*, int> nextLook;
    int step = 0;
    for (; step < kWinSeconds * kStepsPerSecond && own.mOutcome == Force::kUndecided; ++step) {
        gGameApp.mMinimized = 1;
        Step();
        gGameApp.mMinimized = 0;
        for (Unit* platoon : platoons) {
            const Actor*& target = targets[platoon];
            if (own.mOutcome != Force::kUndecided || step < nextLook[platoon] || !EnemyWithin(*platoon, haze) ||
                !HasLiveVehicle(*platoon) || (target != nullptr && target->mDamageState != PhysicalObject::kDestroyed))
                continue;
            if (ChooseByTab(own, *platoon))
                target = ClickAnEnemy();
            nextLook[platoon] = step + kLookAgainSteps;
        }
    }
    gGameApp.mMinimized = 0;
    // Every tank dug in and stayed so through the fight.
    for (const Actor* vehicle : demodatatest::ForceVehicles(1))
        if (vehicle->mDamageState != PhysicalObject::kDestroyed && vehicle->IsActionAvailable(VehicleSymbol::kFortify))
            EXPECT_TRUE(vehicle->mFortified) << vehicle->mTemplateName.GetText() << " " << vehicle->mId;
    EXPECT_EQ(own.mOutcome, Force::kWon) << mission << " after " << step / double(kStepsPerSecond) << " s\n"
                                         << LogTail();
}

// A newcomer does what the texts say at a player's pace: a look at the start view first, a few
// seconds' look at each platoon once it is chosen, no order sooner than five seconds after the
// last, and a platoon sent only at an enemy vehicle that its own view shows, as drawn. The texts
// ask nothing a platoon cannot do (the panel offers Dig in to the platoons with tanks alone, and the
// text says the others cannot), each platoon's start view shows an enemy to send it at, and the
// battle is won. (Before, two of the three start views showed none, the text asked every platoon to
// dig in, and the developers' way won only by sending each platoon at once.)
TEST_P(FirstMissionOnDemoDataTest, ANewcomerWhoDoesWhatTheTextsSayAtAPlayersPaceWins)
{
    std::string mission;
    ASSERT_NO_FATAL_FAILURE(StartTheFirstMission(mission));
    Scenario first;
    ASSERT_NO_FATAL_FAILURE(ReadFirstScenario(first));
    const std::string placement = first.GetForcePlacementText().GetText();
    for (const char* step : {"Dig in first", "by Tab", "press F", "helicopters cannot dig in",
                             "click an enemy vehicle its view shows", "click the next"})
        EXPECT_NE(placement.find(step), std::string::npos)
            << "the placement text does not say \"" << step << "\": " << placement;
    // The panel offers Dig in to a platoon exactly when it has a tank.
    const Force& own = *gGameApp.mBattle.mRulesEngine->GetForce(1);
    for (Unit* platoon : LivePlatoons()) {
        ASSERT_TRUE(ChooseByTab(own, *platoon));
        bool tanks = false;
        for (int v = 0; v < int(platoon->GetVehicleCount()); ++v)
            if (const auto* vehicle = dynamic_cast<const Actor*>(platoon->GetVehicle(v)))
                tanks = tanks || vehicle->IsActionAvailable(VehicleSymbol::kFortify);
        EXPECT_EQ(DigInOffered(), tanks) << Letter(*platoon);
    }
    ASSERT_TRUE(ChooseByTab(own, *LivePlatoons().front()));

    const Pace& pace = GetParam().pace;
    const Played played = PlayAsANewcomer(pace, kWinSeconds);
    std::printf("%s (%s), a newcomer looking %d s first, %d s at each platoon, ordering every %d s at most: "
                "%s after %.1f s, %d orders, %d of them attacks; %d of the player's vehicles lost, %d of the enemy's\n",
                GetParam().name, mission.c_str(), pace.firstLook, pace.look, pace.orderGap,
                own.mOutcome == Force::kWon    ? "won"
                : own.mOutcome == Force::kLost ? "lost"
                                               : "undecided",
                played.steps / double(kStepsPerSecond), played.orders, played.attacks, LostVehicles(), LostVehicles(2));
    EXPECT_EQ(played.blindStarts, "") << mission << ": the start views of these platoons show no enemy vehicle";
    EXPECT_GT(played.attacks, 0) << mission;
    EXPECT_EQ(own.mOutcome, Force::kWon) << mission << " after " << played.steps / double(kStepsPerSecond) << " s\n"
                                         << LogTail();
}

// What each platoon's view shows, in each display mode: at the start an enemy vehicle to send it
// at (the scouts, side on and clear of the haze, between the platoons); dug in, the enemy still,
// over banks that cover little of the view. The banks had been a rectangle turned eight times about
// each tank, which filled the near ground of the view with earth and hid the tank in it; a tank's
// ring is now eight low banks round its hull, the turret above them.
TEST_P(FirstMissionOnDemoDataTest, EachPlatoonsViewShowsTheEnemyAtTheStartAndDugIn)
{
    // The card's software rasteriser on one thread: the test machine's cores are shared.
    setenv("LP_NUM_THREADS", "1", 0);
    demodata::Report report;
    std::string error;
    ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
    fs::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
    WriteFile(mFolder / "Quendril.ini", "[Quendril]\r\nScreenWidth=640\r\nScreenHeight=480\r\n");
    const std::string mission = FirstMissionOf(GetParam().scenarioList);
    ASSERT_FALSE(mission.empty()) << "no first scenario in " << GetParam().scenarioList;
    struct Mode {
        const char* label;
        const char* commandLine;
        platform::HardwareDevice device;
    };
    const Mode modes[] = {{"Software", "window software gogogo kazfile=", platform::HardwareDevice::Emulated},
                          {"Device", "window gogogo kazfile=", platform::HardwareDevice::Emulated},
                          {"OpenGL", "window gogogo kazfile=", platform::HardwareDevice::OpenGl}};
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.label);
        if (!demodatatest::UseDevice(mode.device))
            continue;
        demodatatest::StartAlike();
        StartApp((mode.commandLine + mission).c_str());
        ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame) << LogTail();
        for (int i = 0; i < kStartFrames; ++i)
            Frame(50);
        const std::string name = std::string("FirstMission-") + GetParam().name + "-" + mode.label;
        const Force& own = *gGameApp.mBattle.mRulesEngine->GetForce(1);
        const std::vector<Unit*> platoons = LivePlatoons();
        ASSERT_GE(platoons.size(), 3u);
        for (Unit* platoon : platoons) {
            ASSERT_TRUE(ChooseByTab(own, *platoon));
            StillFrame();
            KeepPicture(name + "-Start-" + Letter(*platoon));
            EXPECT_FALSE(EnemiesInView().empty()) << Letter(*platoon) << "'s start view shows no enemy vehicle";
        }
        // The first platoon, dug in.
        Unit& first = *platoons.front();
        ASSERT_TRUE(ChooseByTab(own, first));
        Key('F');
        gGameApp.mMinimized = 1;
        for (int i = 0; i < kDigSeconds * kStepsPerSecond; ++i)
            Step();
        gGameApp.mMinimized = 0;
        for (int i = 0; i < kCameraFrames; ++i)
            Frame(50);
        int dug = 0;
        for (int v = 0; v < int(first.GetVehicleCount()); ++v)
            if (const auto* vehicle = dynamic_cast<const Actor*>(first.GetVehicle(v)))
                dug += vehicle->mFortified && !(vehicle->mPrepTimer > 0.0f) ? 1 : 0;
        EXPECT_GE(dug, 2) << "tanks of " << Letter(first) << " dug in";
        StillFrame();
        KeepPicture(name + "-DugIn-" + Letter(first));
        const double banks = BanksShare(first);
        std::printf("%s, %s dug in: its banks cover %.1f%% of the view\n", name.c_str(), Letter(first).c_str(),
                    100.0 * banks);
        EXPECT_GT(banks, 0.0) << "no banks drawn";
        EXPECT_LT(banks, kBanksShare);
        EXPECT_FALSE(EnemiesInView().empty()) << "the dug-in view shows no enemy vehicle";
        ResetWorld();
        gRenderer.Release();
        gRenderer.mFrameNumber = 0;
    }
}

// The campaign's valley briefing names the minefield that waits at the northern bridge, which stops
// every advance over it.
TEST_P(FirstMissionOnDemoDataTest, TheValleysBriefingNamesTheMinefieldAtTheNorthernBridge)
{
    demodata::Report report;
    std::string error;
    ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
    fs::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
    StartApp("window");
    std::ifstream list(mFolder / GetParam().scenarioList, std::ios::binary);
    std::vector<Scenario> scenarios;
    ASSERT_TRUE(Campaign::ParseScenarioList(list, GetParam().scenarioList, &scenarios));
    bool valley = false;
    for (const Scenario& scenario : scenarios) {
        const std::string file = scenario.GetMissionFileName().GetText();
        if (file.rfind("valley", 0) != 0)
            continue;
        valley = true;
        const std::string brief = scenario.GetMissionBriefText().GetText();
        EXPECT_NE(brief.find("mine"), std::string::npos) << brief;
        EXPECT_NE(brief.find("northern bridge"), std::string::npos) << brief;
    }
    EXPECT_TRUE(valley) << "no valley mission in " << GetParam().scenarioList;
}

const FirstMission kFirstMissions[] = {
    {"US", "Scenarios/Demous.mis", {5, 3, 5}},
    {"China", "Scenarios/Demochina.mis", {20, 5, 8}},
};

INSTANTIATE_TEST_SUITE_P(EachCampaign, FirstMissionOnDemoDataTest, ::testing::ValuesIn(kFirstMissions),
                         [](const ::testing::TestParamInfo<FirstMission>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace firstmissiontest
