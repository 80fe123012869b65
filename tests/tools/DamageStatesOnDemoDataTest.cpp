// A battle of the demo set with vehicles hit by the game's own damage message: a damaged vehicle of
// every kind in it is still drawn and still fires, and nothing in the battle reports a model part
// it could not find, on the screen's text list or in the debug log.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/Display.h"
#include "common/renderer/Camera.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Viewport.h"
#include "core/MessageList.h"
#include "effects/Observer.h"
#include "objects/Actor.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "objects/PhysicalObject.h"
#include "objects/Weapon.h"
#include "platform/DirectDraw.h"
#include "platform/Files.h"
#include "platform/Time.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "objects/MessageArg.h"
#include "session/RulesEngine.h"
#include "tests/app/AppTestSupport.h"
#include "tests/tools/DemoDataSupport.h"
#include "units/Unit.h"

namespace {

class DamageStatesOnDemoDataTest : public AppTest {
protected:
    // The first mission of the US campaign, straight into its battle, the same at every run; its
    // forces gain a platoon of each side's engineers and artillery.
    void StartBattle()
    {
        demodata::Report report;
        std::string error;
        ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
        std::filesystem::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
        ASSERT_TRUE(demodatatest::RewriteWorld(
            mFolder.string(), report, "ridge",
            "place Unit id 14 owner 1 at 2450 1450 heading 0 member Beaver member Badger member Longbow formation 3\n"
            "place Unit id 23 owner 2 at 3300 1450 heading 180 member Ox member Viper member Thunder formation 3\n",
            "", error))
            << error;
        demodatatest::StartAlike();
        mLog.clear();
        platform::ClearOpenFailures();
        StartApp("window gogogo kazfile=ridge.IDX");
        ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame) << LogTail();
    }

    // One frame on the driven clock; every line the text list shows in it is kept.
    void Frame()
    {
        platform::AdvanceClock(20);
        gGameApp.Tick();
        if (const MessageList* list = gGameApp.mDisplay->GetTextList())
            for (int i = 0; i < list->GetLineCount(); ++i)
                mShown.insert(list->GetLine(i).GetText());
    }

    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }

    // The middle of the vehicle's box where the world draws it, and its drawn length.
    static Vector3 Middle(const Actor& vehicle)
    {
        const Vector3 centre = (vehicle.mBoxMin + vehicle.mBoxMax) * 0.5f;
        return vehicle.mPosition +
               vehicle.mOrientation.Rotate(
                   Vector3(centre.x * vehicle.mScale.x, centre.y * vehicle.mScale.y, centre.z * vehicle.mScale.z));
    }
    static float Length(const Actor& vehicle) { return (vehicle.mBoxMax.x - vehicle.mBoxMin.x) * vehicle.mScale.x; }

    // The camera a little way off the vehicle (about two and a half of its lengths), looking a little down at
    // its middle, held there for two frames; then the pixels of a box at the middle of the 3-D view.
    std::vector<DWORD> PixelsLookingAt(const Vector3& middle, float length)
    {
        const Vector3 eye = middle + Vector3(-24.0f, -18.0f, 6.0f) * (length / 11.25f);
        Vector3 forward = middle - eye;
        forward.Normalize();
        gGameApp.mBattle.mObserver->Follow(nullptr); // in free flight: the camera stays where it is put
        for (int i = 0; i < 2; ++i) {
            gGameApp.mBattle.mObserver->SetPlacement(eye, Observer::OrientationFromForward(forward));
            Frame();
        }
        IDirectDrawSurface* screen = platform::GetPrimarySurface();
        std::vector<DWORD> pixels;
        // The 3-D view's middle, where the camera looks.
        const Viewport* view = gGameApp.mMainCamera != nullptr ? gGameApp.mMainCamera->GetViewport() : nullptr;
        EXPECT_NE(view, nullptr);
        if (view == nullptr)
            return pixels;
        const int cx = view->GetX() + view->GetWidth() / 2, cy = view->GetY() + view->GetHeight() / 2;
        for (int y = cy - kBox; y <= cy + kBox; ++y)
            for (int x = cx - kBox; x <= cx + kBox; ++x) {
                DWORD value = 0;
                EXPECT_TRUE(platform::ReadPixel(screen, x, y, &value));
                pixels.push_back(value);
            }
        return pixels;
    }

    std::string LogTail() const
    {
        std::string tail;
        for (size_t i = mLog.size() > 30 ? mLog.size() - 30 : 0; i < mLog.size(); ++i)
            tail += mLog[i];
        return tail;
    }

    // Every line that reports a model part the game could not find: on the text list, in the log.
    void ExpectNoMissingPart() const
    {
        for (const std::string& line : mShown)
            EXPECT_EQ(line.find("Missing"), std::string::npos) << line;
        for (const std::string& line : mLog) {
            EXPECT_EQ(line.find("Missing"), std::string::npos) << line;
            EXPECT_EQ(line.find("not found in model"), std::string::npos) << line;
        }
    }

    static constexpr int kBox = 6;
    std::set<std::string> mShown;
};

TEST_F(DamageStatesOnDemoDataTest, ADamagedVehicleOfEachKindStillDrawsAndFires)
{
    StartBattle();
    Frames(20);
    std::map<std::string, Actor*> kinds; // one vehicle of each kind, with the other side as its enemy
    std::map<std::string, Actor*> enemyOf;
    for (int force = 1; force <= 2; ++force) {
        const std::vector<Actor*> enemies = demodatatest::ForceVehicles(force == 1 ? 2 : 1);
        ASSERT_FALSE(enemies.empty());
        for (Actor* vehicle : demodatatest::ForceVehicles(force))
            if (kinds.emplace(vehicle->mTemplateName.GetText(), vehicle).second)
                enemyOf[vehicle->mTemplateName.GetText()] = enemies.front();
    }
    std::set<std::string> names;
    for (const auto& [kind, vehicle] : kinds)
        names.insert(kind);
    EXPECT_EQ(names, (std::set<std::string>{"Bison", "Lynx", "Hawk", "Beaver", "Badger", "Longbow", "Dragon", "Mule",
                                            "Ox", "Viper", "Thunder"}));
    for (const auto& [kind, vehicle] : kinds) {
        SCOPED_TRACE(kind);
        // A hit of a third of its strength: damaged, not destroyed.
        gGameApp.mBattle.mArbiter->SendToObject(vehicle, ObjectSymbol::kDamage,
                                                MessageArg(uint32_t(vehicle->mMaxHitPoints / 3)), MessageArg());
        ASSERT_EQ(vehicle->mDamageState, PhysicalObject::kDamaged);
        Frames(2);

        // It fires at an enemy in range, from its muzzle.
        Weapon* weapon = vehicle->GetWeapon(0);
        ASSERT_NE(weapon, nullptr);
        const float before = weapon->mLastShotTime;
        gGameApp.mBattle.mArbiter->SendToObject(weapon, WeaponSymbol::kFireAt, MessageArg(uint32_t(enemyOf[kind]->mId)),
                                                MessageArg());
        EXPECT_NE(weapon->mLastShotTime, before) << "no shot";
        Frames(2);

        // It is drawn: the middle of a view of it changes when it is taken away from there.
        const Vector3 place = vehicle->mPosition, middle = Middle(*vehicle);
        const float length = Length(*vehicle);
        const std::vector<DWORD> with = PixelsLookingAt(middle, length);
        MessageArg away;
        away.SetVector3(place + Vector3(400.0f, 0.0f, 0.0f));
        gGameApp.mBattle.mArbiter->SendToObject(vehicle, ObjectSymbol::kPosition, away, MessageArg());
        const std::vector<DWORD> without = PixelsLookingAt(middle, length);
        size_t changed = 0;
        for (size_t i = 0; i < with.size(); ++i)
            changed += with[i] != without[i] ? 1 : 0;
        EXPECT_GT(changed, with.size() / 2) << "the damaged " << kind << " is not drawn";
        EXPECT_EQ(vehicle->mDamageState, PhysicalObject::kDamaged);
    }
    // The battle goes on with the damaged vehicles in it.
    Frames(200);
    ExpectNoMissingPart();
    demodatatest::ExpectNothingMissing();
}

} // namespace
