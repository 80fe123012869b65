// A battle or a shell on one machine for the game's screens: recorded messages, fake platoons and
// the interface loaded from the fixtures, driven through the application's window messages.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/Display.h"
#include "app/GameInputHandler.h"
#include "core/MessageList.h"
#include "effects/Observer.h"
#include "objects/Actor.h"
#include "objects/ObjectManager.h"
#include "screens/ControlPanel.h"
#include "screens/DialogOkPopup.h"
#include "screens/PlatoonActions.h"
#include "screens/ScreenManager.h"
#include "screens/UIManager.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "tests/app/AppTestSupport.h"
#include "tests/renderer/ImageTestSupport.h"
#include "tests/session/RecordingRouter.h"
#include "units/Unit.h"
#include "battle/RunningBattle.h"

namespace screentest {

// A platoon that answers the platoon queries as the test sets them.
class FakePlatoon : public Unit {
public:
    bool AnyVehicleCan(int32_t symbol) const override
    {
        for (int32_t accepted : mAccepts)
            if (accepted == symbol)
                return true;
        return false;
    }
    int32_t GetCurrentOrderType() const override { return mOrderType; }
    std::vector<int32_t> mAccepts;
    int32_t mOrderType = 0;
};

// Notes the events and messages a screen hears.
struct RecordingScreen : ProcessContainer {
    bool HandleEvent(const ui::Event& event) override
    {
        mEvents.push_back({event.mType, event.mA, event.mSource});
        return true;
    }
    struct Heard {
        int32_t mType;
        int32_t mA;
        VComponent* mSource;
    };
    std::vector<Heard> mEvents;
};

class ScreensWorld : public AppTest {
protected:
    static constexpr int kPanelX = 640; // the panel's column at 800x600

    void SetUp() override
    {
        AppTest::SetUp();
        StartApp();
        gGameApp.mBattle.mArbiter->SetMode(Arbiter::kModeSingle, false);
        auto router = std::make_unique<RecordingRouter>();
        mRouter = router.get();
        gGameApp.mBattle.mArbiter->SetRouter(std::move(router));
        RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
        rules.SetGameType(RulesEngine::kSinglePlayer, false);
        rules.SetForceCount(2);
        for (int index : {1, 2})
            ASSERT_NE(rules.CreateForce(index, index, "Force", false), nullptr);
        rules.mLocalForce = 1;
        if (gGameApp.mBattle.mObjectManager == nullptr)
            gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        mObserver = std::make_unique<Observer>();
        gGameApp.mBattle.mObserver = mObserver.get();
        gGameApp.mInputHandler = std::make_unique<GameInputHandler>();
        ASSERT_TRUE(gGameApp.mInputHandler->Init());
    }

    void TearDown() override
    {
        gGameApp.mControlPanel = nullptr;
        mObserver.reset();
        AppTest::TearDown();
    }

    UIManager& Ui() const { return *gGameApp.mDisplay->GetUIManager(); }
    Force& LocalForce() const { return *gGameApp.mBattle.mRulesEngine->GetForce(1); }
    GameInputHandler& Input() const { return static_cast<GameInputHandler&>(*gGameApp.mInputHandler); }

    // A registered platoon of the force with one vehicle, entered in the force's list.
    FakePlatoon* AddPlatoon(int owner = 1)
    {
        ObjectManager& objects = *gGameApp.mBattle.mObjectManager;
        auto* platoon = new FakePlatoon;
        platoon->mId = objects.NextObjectId(false);
        platoon->mOwner = owner;
        platoon->Register();
        auto* vehicle = new Actor;
        vehicle->mId = objects.NextObjectId(false);
        vehicle->mOwner = owner;
        vehicle->mUnitId = platoon->mId;
        vehicle->Register();
        platoon->mVehicles[0] = vehicle->mId;
        gGameApp.mBattle.mRulesEngine->GetForce(owner)->AddPlatoon(platoon->mId);
        return platoon;
    }

    // The battle's interface from the fixture, entered as the application enters a battle.
    ControlPanel& EnterBattle()
    {
        EXPECT_TRUE(Ui().LoadScreenDescription((std::string(QUENDRIL_FIXTURES) + "/ui/game_interface.txt").c_str()));
        gGameApp.mScreenManager.reset();
        gGameApp.SetState(GameApp::kStateGame);
        Ui().EnterGameInterface();
        gGameApp.LayoutGameView();
        EXPECT_NE(gGameApp.mControlPanel, nullptr);
        return *gGameApp.mControlPanel;
    }

    template <typename Widget>
    Widget* Find(const char* name) const
    {
        return dynamic_cast<Widget*>(gGameApp.mControlPanel->FindChild(name));
    }
    VButton* ActionButton(const char* name) const
    {
        return dynamic_cast<VButton*>(gGameApp.mControlPanel->GetPlatoonActions()->FindChild(name));
    }
    DialogOkPopup* Popup() const { return dynamic_cast<DialogOkPopup*>(Ui().GetDialog(0)); }

    // A window message as the main loop hands it over, after the renderer.
    bool Post(UINT message, int x, int y, WPARAM wParam = 0)
    {
        return gGameApp.HandleWindowMessage(gGameApp.GetMainWindow(), message, wParam, MakeLParam(x, y));
    }
    // Press and release of the left button.
    void Click(int x, int y)
    {
        Post(WM_LBUTTONDOWN, x, y);
        Post(WM_LBUTTONUP, x, y);
    }
    // A click just inside the widget's top-left corner.
    void ClickOn(const VComponent* widget)
    {
        ASSERT_NE(widget, nullptr);
        Click(widget->GetX() + 2, widget->GetY() + 2);
    }

    // The test font: one 11-pixel cell per character from 32 on, each glyph five columns wide.
    void WriteFont() const
    {
        const int cell = 11, cells = 137;
        std::vector<imagetest::Rgba> pixels(size_t(cell * cell * cells), imagetest::Rgba{0, 0, 0, 255});
        for (int y = 0; y < cell * cells; ++y)
            for (int x = 0; x < 5; ++x)
                pixels[size_t(y * cell + x)] = imagetest::Rgba{128, 0, 255, 255};
        imagetest::WriteFile(mFolder / "text" / "font" / "default.bmp", imagetest::MakeBmp(cell, cell * cells, pixels));
    }

    // The message list's lines joined (a long line wraps over several).
    static std::string ShownLines()
    {
        const MessageList& list = *gGameApp.mDisplay->GetTextList();
        std::string all;
        for (int i = 0; i < list.GetLineCount(); ++i)
            all += list.GetLine(i).GetText();
        return all;
    }

    RecordingRouter* mRouter = nullptr;
    std::unique_ptr<Observer> mObserver;
};

} // namespace screentest
