// The platoon panel, the selector banks and their buttons in the battle's interface: dragging a
// vehicle to another platoon, swaps and clicks, flashes and the attention voice, the face, and
// the selectors' toggle.
#include <memory>
#include <string>
#include <vector>

#include "app/Cursor.h"
#include "common/renderer/Texture.h"
#include "core/LanguageManager.h"
#include "platform/DirectDraw.h"
#include "platform/Time.h"
#include "screens/InGameButtons.h"
#include "screens/PlatoonPanel.h"
#include "screens/PlatoonSelectors.h"
#include "sound/TollamerSoundManager.h"
#include "tests/screens/ScreensWorld.h"
#include "ui/Parser.h"
#include "objects/CommanderProfiles.h"
#include "battle/RunningBattle.h"

namespace screentest {
namespace {

// Notes the names asked for and plays nothing.
struct VoiceRecorder : TollamerSoundManager {
    Sound* Play(const char* name, uint32_t, bool, bool, bool) override
    {
        mPlayed.emplace_back(name != nullptr ? name : "");
        return nullptr;
    }
    std::vector<std::string> mPlayed;
};

class InGamePanelsTest : public ScreensWorld {
protected:
    void SetUp() override
    {
        ScreensWorld::SetUp();
        EnterBattle();
        mPanel = gGameApp.mControlPanel->GetPlatoonPanel();
        ASSERT_NE(mPanel, nullptr);
        mPlatoon = AddPlatoon();
        mOther = AddPlatoon();
        LocalForce().SetPlayerUnit(mPlatoon);
        gGameApp.mBattle.mArbiter->mSelectedPlatoon = mPlatoon;
        gGameApp.mControlPanel->SetSelectedPlatoon(mPlatoon);
        mRouter->mSent.clear();
    }

    // A live vehicle of the platoon in the slot.
    static GameObject& AddVehicle(Unit& platoon, int slot)
    {
        ObjectManager& objects = *gGameApp.mBattle.mObjectManager;
        auto* vehicle = new Actor;
        vehicle->mId = objects.NextObjectId(false);
        vehicle->mOwner = platoon.GetOwner();
        vehicle->mUnitId = platoon.mId;
        vehicle->Register();
        platoon.mVehicles[size_t(slot)] = vehicle->mId;
        return *vehicle;
    }
    static PhysicalObject& VehicleOf(const Unit& platoon, int slot = 0)
    {
        return *dynamic_cast<PhysicalObject*>(platoon.GetVehicle(slot));
    }
    VehicleBtn* Tank(int slot) const { return mPanel->GetVehicleButton(slot); }
    PlatoonSelectorBtn* Selector(char letter) const
    {
        auto* bank = Find<PlatoonSelectors>(letter < 'I' ? "AThroughH" : "IThroughP");
        return dynamic_cast<PlatoonSelectorBtn*>(bank->FindChild(std::string(1, letter).c_str()));
    }
    int CursorShape() const { return gGameApp.mDisplay->GetCursor()->GetShape(); }
    static std::pair<int, int> Centre(const VComponent& widget)
    {
        return {widget.GetX() + widget.GetWidth() / 2, widget.GetY() + widget.GetHeight() / 2};
    }

    PlatoonPanel* mPanel = nullptr;
    FakePlatoon* mPlatoon = nullptr; // place A
    FakePlatoon* mOther = nullptr;   // place B
};

TEST_F(InGamePanelsTest, DraggingAVehicleToAnotherPlatoonsSelectorTransfersIt)
{
    VehicleBtn& tank = *Tank(0);
    ASSERT_TRUE(tank.TestAttributes(VComponent::kVisible | VComponent::kDraggable));
    const auto [tx, ty] = Centre(tank);
    const int homeX = tank.GetX(), homeY = tank.GetY();
    const ObjectId moved = mPlatoon->mVehicles[0];
    const auto [ax, ay] = Centre(*Selector('A'));
    const auto [bx, by] = Centre(*Selector('B'));

    // The press on a live vehicle starts the drag and gives nothing up.
    Post(WM_LBUTTONDOWN, tx, ty);
    EXPECT_TRUE(mRouter->mSent.empty());
    // Out of the panel: hidden, the transfer cursor.
    Post(WM_MOUSEMOVE, 300, 200);
    EXPECT_FALSE(tank.IsDrawn());
    EXPECT_EQ(CursorShape(), Cursor::kShapeTransfer);
    // Over a platoon that may take it: allowed; over its own platoon: not.
    Post(WM_MOUSEMOVE, bx, by);
    EXPECT_EQ(CursorShape(), Cursor::kShapeTransferAllowed);
    Post(WM_MOUSEMOVE, ax, ay);
    EXPECT_EQ(CursorShape(), Cursor::kShapeTransfer);
    // Back into the panel: drawn again, the plain cursor.
    Post(WM_MOUSEMOVE, tx + 3, ty);
    EXPECT_TRUE(tank.IsDrawn());
    EXPECT_EQ(CursorShape(), Cursor::kShapeDefault);
    Post(WM_MOUSEMOVE, bx, by);
    EXPECT_EQ(CursorShape(), Cursor::kShapeTransferAllowed);
    mRouter->mSent.clear();
    Post(WM_LBUTTONUP, bx, by);
    ASSERT_EQ(mRouter->Count(PlatoonSymbol::kTransferVehicle), 1);
    const SentMessage& transfer = mRouter->mSent[0];
    EXPECT_EQ(transfer.mTarget.GetUnsigned(), mPlatoon->mId);
    EXPECT_EQ(transfer.mArg1.GetUnsigned(), mOther->mId);
    EXPECT_EQ(transfer.mArg2.GetUnsigned(), moved);
    // The platoon takes the message as sent: the vehicle now serves the other platoon.
    EXPECT_EQ(mPlatoon->FindVehicleSlot(moved), -1);
    EXPECT_GE(mOther->FindVehicleSlot(moved), 0);
    // The button goes home and shows again.
    EXPECT_EQ(tank.GetX(), homeX);
    EXPECT_EQ(tank.GetY(), homeY);
    EXPECT_TRUE(tank.IsDrawn());
    EXPECT_EQ(CursorShape(), Cursor::kShapeDefault);
}

TEST_F(InGamePanelsTest, ADropIsTakenOnlyByAPlatoonWithRoomWithinRangeOrWithNoneAlive)
{
    struct Case {
        const char* what;
        int extra;      // live vehicles added to the target
        bool destroyed; // the target's first vehicle
        float distance;
        char letter;
        int slot; // the dragged button
        bool sent;
    };
    const Case cases[] = {
        {"near, room", 0, false, 100.0f, 'B', 0, true},
        {"just out of range", 0, false, 500.0f, 'B', 0, false},
        {"five live vehicles", 4, false, 10.0f, 'B', 0, false},
        {"none alive, far away", 0, true, 90000.0f, 'B', 0, true},
        {"its own platoon", 0, false, 0.0f, 'A', 0, false},
        {"an empty place", 0, false, 0.0f, 'C', 0, false},
        {"from an empty slot", 0, false, 10.0f, 'B', 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakePlatoon* target = AddPlatoon();
        LocalForce().ClearUnitLists();
        LocalForce().AddPlatoon(mPlatoon->mId);
        LocalForce().AddPlatoon(target->mId);
        for (int i = 1; i <= c.extra; ++i)
            AddVehicle(*target, i);
        VehicleOf(*target).mDamageState = c.destroyed ? PhysicalObject::kDestroyed : PhysicalObject::kIntact;
        VehicleOf(*target).mPosition = Vector3(c.distance, 0.0f, 0.0f);
        // A transfer taken in an earlier case emptied the first slot.
        if (mPlatoon->GetVehicle(0) == nullptr)
            AddVehicle(*mPlatoon, 0);
        const ObjectId dragged = mPlatoon->mVehicles[size_t(c.slot)];
        mRouter->mSent.clear();
        Selector(c.letter)->OnDrop(Tank(c.slot));
        EXPECT_EQ(mRouter->Count(PlatoonSymbol::kTransferVehicle), c.sent ? 1 : 0);
        if (c.sent) {
            EXPECT_GE(target->FindVehicleSlot(dragged), 0);
        }
    }
}

TEST_F(InGamePanelsTest, ASwapSendsBothPlacesAndAClickSelectsOnlyALiveSlot)
{
    AddVehicle(*mPlatoon, 1);
    mPanel->ShowPlatoon(mPlatoon);
    const auto [x0, y0] = Centre(*Tank(0));
    const auto [x1, y1] = Centre(*Tank(1));
    Post(WM_LBUTTONDOWN, x0, y0);
    Post(WM_MOUSEMOVE, x1, y1);
    mRouter->mSent.clear();
    Post(WM_LBUTTONUP, x1, y1);
    ASSERT_EQ(mRouter->Symbols(), std::vector<int32_t>{PlatoonSymbol::kSwapVehicles});
    EXPECT_EQ(mRouter->mSent[0].mArg1.GetTag(), MessageArg::kInt);
    EXPECT_EQ(mRouter->mSent[0].mArg1.GetInt(), 1);
    EXPECT_EQ(mRouter->mSent[0].mArg2.GetInt(), 0);

    // A click on a wreck gives it up (82 with the vehicle); on a live vehicle or on the hidden
    // empty slot nothing is sent.
    const ObjectId wreck = mPlatoon->mVehicles[1];
    VehicleOf(*mPlatoon, 1).mDamageState = PhysicalObject::kDestroyed;
    for (int slot : {0, 4, 1}) {
        SCOPED_TRACE(slot);
        mRouter->mSent.clear();
        const auto [x, y] = Centre(*Tank(slot));
        Click(x, y);
        ASSERT_EQ(mRouter->Count(PlatoonSymbol::kRemoveVehicle), slot == 1 ? 1 : 0);
        if (slot == 1)
            EXPECT_EQ(mRouter->mSent[0].mArg1.GetUnsigned(), wreck);
    }
    // A health indicator never takes the mouse.
    HealthBtn health;
    health.Init();
    const ui::Event press(ui::kEventKeyDown, 0, 0);
    EXPECT_FALSE(health.OnMouseButton(press) || health.OnMouseButtonUp(press) || health.OnDoubleClick(press) ||
                 health.OnMouseEnter(press) || health.OnMouseLeave(press));
}

TEST_F(InGamePanelsTest, FlashesToggleAtMostEveryTwoHundredMillisecondsAndEndAcrossTheClocksWrap)
{
    Surface target(800, 600);
    const DWORD start = 0xFFFFFF00u; // the clock wraps within the flash
    platform::SetClock(start);
    VehicleBtn& tank = *Tank(0);
    tank.SetFlash(true);
    PlatoonSelectorBtn& selector = *Selector('A');
    selector.SetAttention(true);
    struct Step {
        DWORD at; // after the start
        bool on, flashing;
    };
    const Step steps[] = {{100, true, true},   {200, true, true},    {201, false, true},
                          {350, false, true},  {402, true, true},    {500, true, true},
                          {2399, false, true}, {2400, false, false}, {2700, false, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at);
        platform::SetClock(start + s.at);
        tank.DrawSurface(&target);
        selector.DrawSurface(&target);
        for (const ButtonFlash* flash : {&tank.GetFlash(), &selector.GetFlash()}) {
            EXPECT_EQ(flash->mOn != 0, s.on);
            EXPECT_EQ(flash->mFlashing != 0, s.flashing);
        }
    }
    tank.SetFlash(false);
    EXPECT_EQ(tank.GetFlash().mStart, 0u);
}

TEST_F(InGamePanelsTest, TheAttentionVoicePlaysAtMostOnceInFourToSixSeconds)
{
    auto recorder = std::make_unique<VoiceRecorder>();
    VoiceRecorder& voices = *recorder;
    std::unique_ptr<TollamerSoundManager> kept = std::move(gGameApp.mSoundManager);
    gGameApp.mSoundManager = std::move(recorder);
    PlatoonSelectorBtn& selector = *Selector('A');
    // One language, whose folder below the sound folder holds the voices.
    WriteLanguage();
    gGameApp.mLanguageManager = std::make_unique<LanguageManager>();
    gGameApp.mLanguageManager->Load((mFolder / "text").c_str());
    // The clock wraps between the fourth and the fifth of the calls seven seconds apart.
    const DWORD start = DWORD(0x100000000ull - 124000u);
    // Asked every second for a minute.
    for (DWORD second = 0; second < 60; ++second) {
        platform::SetClock(start + second * 1000 + 7000);
        selector.SetAttention(true);
    }
    // Asked every seven seconds.
    const size_t often = voices.mPlayed.size();
    for (DWORD step = 0; step < 5; ++step) {
        platform::SetClock(start + 100000 + step * 7000);
        selector.SetAttention(true);
    }
    const std::vector<std::string> played = voices.mPlayed;
    gGameApp.mSoundManager = std::move(kept);
    EXPECT_EQ(often, 1u);
    EXPECT_EQ(played.size(), 6u);
    for (const std::string& name : played) {
        SCOPED_TRACE(name);
        ASSERT_GE(name.size(), 11u);
        const std::string file = name.substr(name.size() - 11);
        // The language's folder below the sound folder, as every voice: not the text folder.
        EXPECT_EQ(name.substr(0, name.size() - 11), "English\\");
        EXPECT_EQ(file.substr(0, 6), "va_fuf");
        EXPECT_GE(file[6], '1');
        EXPECT_LE(file[6], '5');
    }
}

TEST_F(InGamePanelsTest, ThePanelShowsTheSlotsDamageAndTheCommandersFace)
{
    // Three vehicles: damaged, destroyed, intact; slots 4 and 5 hidden with their indicators.
    AddVehicle(*mPlatoon, 1);
    AddVehicle(*mPlatoon, 2);
    VehicleOf(*mPlatoon, 0).mDamageState = PhysicalObject::kDamaged;
    VehicleOf(*mPlatoon, 1).mDamageState = PhysicalObject::kDestroyed;
    mPanel->ShowPlatoon(mPlatoon);
    for (int slot = 0; slot < PlatoonPanel::kSlots; ++slot) {
        SCOPED_TRACE(slot);
        const bool held = slot < 3;
        EXPECT_EQ(Tank(slot)->TestAttributes(VComponent::kVisible), held);
        EXPECT_EQ(Tank(slot)->TestAttributes(VComponent::kDraggable), held);
        EXPECT_EQ(mPanel->GetDamageIndicator(slot)->TestAttributes(VComponent::kVisible), held);
    }
    EXPECT_TRUE(mPanel->GetDamageIndicator(0)->TestAttributes(VComponent::kHighlighted));
    EXPECT_FALSE(mPanel->GetDamageIndicator(0)->TestAttributes(VComponent::kPressed));
    EXPECT_TRUE(mPanel->GetDamageIndicator(1)->TestAttributes(VComponent::kPressed));
    EXPECT_TRUE(mPanel->GetDamageIndicator(2)->TestAttributes(VComponent::kEnabled));
    EXPECT_FALSE(mPanel->GetDamageIndicator(2)->TestAttributes(VComponent::kPressed));

    // The face: the commander's of the owner's side; an enemy in a game on one machine shows the
    // enemy face of the player's side, in a network game its own commander.
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    rules.GetForce(1)->mTeam = 1;
    rules.GetForce(2)->mTeam = 2;
    for (int side : {1, 2})
        for (int i = 0; i < SideRecord::kProfileCount; ++i)
            rules.GetSideRecord(side)->mProfiles[size_t(i)].mListText =
                ("face" + std::to_string(side) + "_" + std::to_string(i) + ".bmp").c_str();
    FakePlatoon* enemy = AddPlatoon(2);
    enemy->mCommanderIndex = 4;
    mPlatoon->mCommanderIndex = 3;
    EXPECT_EQ(PlatoonPanel::GetFaceName(*mPlatoon), "face1_3.bmp");
    EXPECT_EQ(PlatoonPanel::GetFaceName(*enemy), "face1_21.bmp");
    mPlatoon->mCommanderIndex = 40; // outside: the first
    EXPECT_EQ(PlatoonPanel::GetFaceName(*mPlatoon), "face1_0.bmp");
    rules.mGameType = RulesEngine::kMultiplayer;
    EXPECT_EQ(PlatoonPanel::GetFaceName(*enemy), "face2_4.bmp");
    rules.mGameType = RulesEngine::kSinglePlayer;
    enemy->mOwner = 7;
    EXPECT_EQ(PlatoonPanel::GetFaceName(*enemy), "");
}

TEST_F(InGamePanelsTest, VehicleButtonsShowTheVehiclesIconFrameByState)
{
    // An icon of four 90x60 frames (normal, highlighted, pressed, disabled), one colour each.
    IDirectDraw* draw = nullptr;
    ASSERT_TRUE(SUCCEEDED(DirectDrawCreate(nullptr, &draw, nullptr)));
    IDirectDraw2* draw2 = nullptr;
    ASSERT_TRUE(SUCCEEDED(draw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&draw2))));
    DDSURFACEDESC desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = 90;
    desc.dwHeight = 240;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface* pixels = nullptr;
    ASSERT_TRUE(SUCCEEDED(draw2->CreateSurface(&desc, &pixels, nullptr)));
    draw2->Release();
    draw->Release();
    Texture icon;
    ASSERT_TRUE(icon.Adopt(pixels));
    const DWORD frames[4] = {0x1111, 0x2222, 0x3333, 0x4444};
    for (LONG frame = 0; frame < 4; ++frame) {
        RECT part{0, frame * 60, 90, frame * 60 + 60};
        ASSERT_TRUE(icon.Fill(&part, frames[frame]));
    }
    auto& second = static_cast<Actor&>(AddVehicle(*mPlatoon, 1));
    second.mIconTexture = &icon;
    mPanel->ShowPlatoon(mPlatoon);

    Surface target(800, 600);
    const auto pixelAt = [&target](int x, int y) {
        auto* bytes = static_cast<uint8_t*>(target.Lock());
        const DWORD value = Surface::ReadPixelValue(bytes + std::ptrdiff_t(y) * target.GetPitch() + x * 2, 2);
        target.Unlock();
        return value;
    };
    VehicleBtn& pictured = *Tank(1);
    VehicleBtn& plain = *Tank(0); // a vehicle without an icon keeps the black button
    struct Case {
        uint32_t attribute; // set for the drawing
        DWORD shown;
    };
    for (const Case& c :
         {Case{0, frames[0]}, Case{VComponent::kHighlighted, frames[1]}, Case{VComponent::kPressed, frames[2]}}) {
        SCOPED_TRACE(c.attribute);
        ASSERT_TRUE(target.Fill(nullptr, 0x0F0F));
        if (c.attribute != 0)
            pictured.SetAttributes(c.attribute, true);
        pictured.DrawSurface(&target);
        plain.DrawSurface(&target);
        if (c.attribute != 0)
            pictured.SetAttributes(c.attribute, false);
        const int x = pictured.GetX(), y = pictured.GetY();
        EXPECT_EQ(pixelAt(x, y), c.shown);
        EXPECT_EQ(pixelAt(x + 89, y + 59), c.shown);
        EXPECT_EQ(pixelAt(x + 90, y + 59), 0x0F0Fu);
        EXPECT_EQ(pixelAt(x + 89, y + 60), 0x0F0Fu);
        EXPECT_EQ(pixelAt(plain.GetX() + 10, plain.GetY() + 10), 0u);
    }
    // Another platoon in the panel: the slot shows no stale icon.
    mPanel->ShowPlatoon(mOther);
    EXPECT_EQ(Tank(1)->GetSurface(), nullptr);
    EXPECT_FALSE(Tank(1)->TestAttributes(VComponent::kVisible));
    mPanel->ShowPlatoon(mPlatoon);
    EXPECT_EQ(Tank(1)->GetSurface(), &icon);
    mPanel->Clear();
    EXPECT_EQ(Tank(1)->GetSurface(), nullptr);
}

TEST_F(InGamePanelsTest, ADamagedVehicleFlashesItsButtonAndCallsOnItsSelector)
{
    platform::SetClock(100000);
    const MessageArg vehicle(uint32_t(mPlatoon->mVehicles[0]));
    gGameApp.mControlPanel->OnGameMessage(0, vehicle, ObjectSymbol::kDamage, MessageArg(uint32_t(5)), MessageArg());
    EXPECT_NE(Tank(0)->GetFlash().mFlashing, 0);
    EXPECT_NE(Selector('A')->GetFlash().mFlashing, 0);
    EXPECT_EQ(Selector('B')->GetFlash().mFlashing, 0);
    // A vehicle of a platoon not selected calls on its selector only.
    Tank(0)->SetFlash(false);
    const MessageArg other(uint32_t(mOther->mVehicles[0]));
    gGameApp.mControlPanel->OnGameMessage(0, other, ObjectSymbol::kDamage, MessageArg(uint32_t(5)), MessageArg());
    EXPECT_EQ(Tank(0)->GetFlash().mFlashing, 0);
    EXPECT_NE(Selector('B')->GetFlash().mFlashing, 0);
}

TEST_F(InGamePanelsTest, ASelectorToggleSelectsItsPlatoonAndTheCameraFollows)
{
    const auto [bx, by] = Centre(*Selector('B'));
    Click(bx, by);
    ASSERT_EQ(mRouter->Count(ForceSymbol::kSelect), 1);
    const SentMessage& select = mRouter->mSent[0];
    EXPECT_EQ(select.mTargetKind, Router::kTargetForce);
    EXPECT_EQ(select.mArg1.GetUnsigned(), mOther->mId);
    EXPECT_EQ(select.mArg2.GetInt(), 1);
    EXPECT_EQ(LocalForce().GetPlayerUnit(), mOther);
    EXPECT_EQ(mObserver->GetFollowedId(), mOther->mId);
    EXPECT_EQ(gGameApp.mBattle.mArbiter->mSelectedPlatoon, mOther);

    // A platoon with nothing alive, an empty place, and a button whose name is no place letter
    // select nothing.
    VehicleOf(*mPlatoon).mDamageState = PhysicalObject::kDestroyed;
    auto* stray = new PlatoonSelectorBtn;
    stray->Init();
    stray->SetName("Q");
    Find<PlatoonSelectors>("AThroughH")->AddChild(stray);
    for (VComponent* button : {static_cast<VComponent*>(Selector('A')), static_cast<VComponent*>(Selector('D')),
                               static_cast<VComponent*>(stray)}) {
        SCOPED_TRACE(button->GetName().GetText());
        mRouter->mSent.clear();
        const bool taken = button->GetParent()->HandleEvent(ui::Event(ui::kEventPressed, 0, 0, button));
        EXPECT_EQ(mRouter->Count(ForceSymbol::kSelect), 0);
        EXPECT_EQ(taken, button != stray);
        if (button != stray)
            EXPECT_TRUE(button->TestAttributes(VComponent::kPressed));
    }
    // A right click on a selector is not consumed.
    EXPECT_FALSE(Selector('B')->OnMouseButton(ui::Event(ui::kEventKeyDown, MakeLParam(bx, by), 1)));
}

TEST_F(InGamePanelsTest, IndexPropertiesOutsideTheirRangeChangeNothingAndGraphicNamesAreOnlyKept)
{
    struct Case {
        const char* line;
        int32_t platoon, formation; // the indices afterwards (both start at 2)
        bool handled;
    };
    const Case cases[] = {
        {".set_platoon_index 15", 15, 2, true}, {".set_platoon_index 16", 2, 2, true},
        {".set_platoon_index -1", 2, 2, true},  {".set_formation_index 4", 2, 4, true},
        {".set_formation_index 5", 2, 2, true}, {".set_formation_index -2147483648", 2, 2, true},
        {".set_unknown 3", 2, 2, false},        {"", 2, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        PlatoonSelectorBtn selector;
        VehicleBtn tank;
        selector.ParsePropertyLine(".set_platoon_index 2");
        tank.ParsePropertyLine(".set_formation_index 2");
        const bool isPlatoon = std::string(c.line).find("platoon") != std::string::npos;
        const bool isFormation = std::string(c.line).find("formation") != std::string::npos;
        if (!isFormation)
            EXPECT_EQ(selector.ParsePropertyLine(c.line), c.handled);
        if (!isPlatoon)
            EXPECT_EQ(tank.ParsePropertyLine(c.line), c.handled);
        EXPECT_EQ(selector.GetPlatoonIndex(), c.platoon);
        EXPECT_EQ(tank.GetFormationIndex(), c.formation);
    }
    EXPECT_THROW(PlatoonSelectorBtn().ParsePropertyLine(".set_platoon_index"), Parser::ReadException);

    // Eight names at most, each cut to 63 characters; the fixture's eight are kept as read.
    EXPECT_EQ(mPanel->GetVehicleGraphic(0), "tank.bmp");
    EXPECT_EQ(mPanel->GetVehicleGraphic(7), "truck.bmp");
    PlatoonPanel panel;
    const std::string longName(200, 'x');
    std::string line = ".set_vehicle_graphics " + longName;
    for (int i = 1; i <= 12; ++i)
        line += " n" + std::to_string(i);
    EXPECT_TRUE(panel.ParsePropertyLine(line.c_str()));
    EXPECT_EQ(std::string(panel.GetVehicleGraphic(0).GetText()), std::string(63, 'x'));
    EXPECT_EQ(panel.GetVehicleGraphic(7), "n7");
    EXPECT_EQ(panel.GetVehicleGraphic(8), "");
    EXPECT_FALSE(panel.ParsePropertyLine(".set_vehicle_graphic x"));
}

} // namespace
} // namespace screentest
