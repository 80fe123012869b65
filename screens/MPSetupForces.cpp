// The force set-up screen of a network game.
#include "screens/MPSetupForces.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "common/renderer/Renderer.h"
#include "common/renderer/Texture.h"
#include "core/FileName.h"
#include "core/GameSettings.h"
#include "core/LanguageManager.h"
#include "core/PathManager.h"
#include "core/StringTable.h"
#include "objects/Actor.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "platform/Files.h"
#include "screens/BriefingScreen.h"
#include "screens/GameLinks.h"
#include "screens/StrategicView.h"
#include "screens/WidgetCalls.h"
#include "session/Router.h"
#include "ui/VButton.h"
#include "ui/VStaticText.h"
#include "ui/VTextBtnBox.h"
#include "objects/CommanderProfiles.h"
#include "units/Unit.h"

// Lets a player edit the platoons of a force before a network game: the vehicles, commanders and
// bought waves. Buttons don't change the force here; they send it a message, and OnGameMessage
// then runs the refresh methods, which reread the force and redraw. A platoon with a local id is
// the exception, as its commander is changed directly. The selected platoon is held as an id and a
// slot index, both taken from the force's player unit by RefreshPlatoonDisplay and forgotten on
// hiding. The vehicle lists are rebuilt from the object templates at each showing, before a
// category is shown.
const char* const MPSetupForces::kCategoryKeys[kCategoryCount] = {
    "Battle Tanks", "Mechanized", "Light Wheeled", "Artillery", "Helicopters", "Engineers", "Logistics", "Air Defense"};

// Indexed by the platoon's slot in the force. Slots 0 to 7 (Alpha to Hotel) have their toggles on
// the first page, 8 to 15 on the second.
const char* const MPSetupForces::kPlatoonNames[kPlatoonCount] = {
    "Alpha", "Bravo",  "Charlie", "Delta", "Echo", "Foxtrot",  "Golf",  "Hotel",
    "India", "Juliet", "Kilo",    "Lima",  "Mike", "November", "Oscar", "Pappa"};

namespace {

// Indexed by a commander profile's kind, 0 to 3; the last name stands for every other kind. These
// are widget names inside the commander bar, not texts to show.
const char* const kSpecialtyNames[5] = {"SpecialtyRecon", "SpecialtyArmor", "SpecialtyAirCav", "SpecialtyEngineer",
                                        "SpecialtyNone"};

String Decimal(int64_t value)
{
    // The longest 64-bit value takes 20 characters with its sign, so 24 bytes also hold the
    // terminator.
    char text[24];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    return String(text);
}

// A rating as a whole number; anything not finite or out of range shows 0.
String Truncated(float value)
{
    // The range test is negated on purpose: NaN fails both comparisons and so lands here too. The
    // limits also keep the cast below defined. The cast drops the fraction, so 7.9 shows 7 and
    // -1.5 shows -1.
    if (!(value > -2.0e9f && value < 2.0e9f))
        return String("0");
    return Decimal(int64_t(value));
}

void EnableAndRedraw(VComponent* widget, bool on)
{
    if (widget != nullptr) {
        widget->Enable(on);
        widget->Invalidate();
    }
}

using screens::ShowWidget;

void PressAndRedraw(VButton* button, bool on)
{
    if (button != nullptr) {
        button->SetPressed(on);
        button->Invalidate();
    }
}

} // namespace

MPSetupForces::MPSetupForces()
{
    LoadCategoryNames();
}

const String& MPSetupForces::GetClassName() const
{
    static const String kName("MPSetupForces");
    return kName;
}

const String& MPSetupForces::GetCategoryName(int category) const
{
    static const String kNone("");
    return category >= 0 && category < kCategoryCount ? mCategoryNames[size_t(category)] : kNone;
}

void MPSetupForces::LoadCategoryNames()
{
    // The keys go in first, so each early return below leaves readable names when the settings,
    // the language or the file can't be had.
    for (int i = 0; i < kCategoryCount; ++i)
        mCategoryNames[size_t(i)] = kCategoryKeys[i];
    const GameApp& app = gGameApp;
    if (app.mPathManager == nullptr || app.mLanguageManager == nullptr || app.mSettings == nullptr)
        return;
    const String& language = app.mLanguageManager->GetLanguageName(app.mSettings->mLanguage);
    if (!FileName::IsBareFileName(language.GetText()))
        return;
    const String path =
        app.mPathManager->GetLanguageFolder(*app.mLanguageManager, app.mSettings->mLanguage) + "\\UnitCategories.txt";
    std::ifstream file;
    if (!platform::OpenInput(file, path.GetText(), false))
        return;
    StringTable table;
    table.Load(file, path.GetText());
    for (int i = 0; i < kCategoryCount; ++i)
        mCategoryNames[size_t(i)] = table.Lookup(String(kCategoryKeys[i]));
    table.Clear();
}

void MPSetupForces::BindChildren()
{
    MPPreGameScreen::BindChildren();
    mCommanderBar = FindAs<VContainer>("CommanderStatsBar");
    mSpecialty = Find("SpecialtyStatText");
    mCombat = Find("CombatStatText");
    mMove = Find("MoveStatText");
    mDetect = Find("DetectStatText");
    mAtoH = FindAs<VContainer>("AtoH");
    mItoP = FindAs<VContainer>("ItoP");
    mCommanderFace = Find("CommanderFace");
    for (int i = 0; i < kVehicleSlots; ++i) {
        // Slots count from 0 but the widgets from 1: slot 0 binds "Tank1". One character holds the
        // digit, so this form works for at most nine slots.
        const char name[] = {'T', 'a', 'n', 'k', char('1' + i), '\0'};
        mTanks[size_t(i)] = FindAs<VButton>(name);
    }
    for (int i = 0; i < kPlatoonCount; ++i) {
        // The letter follows the slot index: 0 binds "PlatoonToggleA" and 15 "PlatoonToggleP".
        const char name[] = {'P', 'l', 'a', 't', 'o', 'o', 'n', 'T', 'o', 'g', 'g', 'l', 'e', char('A' + i), '\0'};
        mToggles[size_t(i)] = FindAs<VButton>(name);
    }
    mStructure = FindAs<VContainer>("ForceStructureControl");
    mAddUnit = FindAs<VButton>("AddUnit");
    mRemoveUnit = FindAs<VButton>("RemoveUnit");
    for (int i = 0; i < kCategoryRows; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "NumUnitText%d", i + 1);
        mCosts[size_t(i)] = Find(name);
    }
    mPlatoonText = Find("PlatoonText");
    // The word after a platoon's name is the text this widget holds when it is bound, whether it
    // is a static text or a button. RefreshPlatoonDisplay later writes the whole title into the
    // same widget, so the word has to be read before the first title is shown. With "Platoon"
    // here, slot 0 reads "Alpha Platoon".
    if (auto* label = FindAs<VStaticText>("PlatoonText"); label != nullptr && label->GetText().Length() > 0)
        mPlatoonWord = label->GetText();
    else if (auto* button = FindAs<VButton>("PlatoonText"); button != nullptr && button->GetText().Length() > 0)
        mPlatoonWord = button->GetText();
    mUnitText = Find("UnitText");
    mPointsLeft = Find("PointsRemText");
    mPlatoonUnits = FindAs<VTextBtnBox>("PlatoonTextContainer");
    mCategoryUnits = FindAs<VTextBtnBox>("UnitTextContainer");
    mDefaultUnits = FindAs<VButton>("DefaultunitsBtn");
    mDefaultText = Find("Defaulttext");
    mCasBox = FindAs<VContainer>("CasBox");
    mCasDown = FindAs<VButton>("CasDown");
    mCasAmount = Find("CASamount");
    mCasCost = Find("CAScost");
    mPlanningInvalid = Find("PlanningInvalidControl");
    for (const char* bar : {"CommanderStatsBar", "ForceStructureControl", "CasBox", "PlatoonBar", "AtoH", "ItoP"})
        if (auto* container = FindAs<VContainer>(bar))
            container->SetEventsToParentFirst(true);
}

bool MPSetupForces::IsPlanningAvailable() const
{
    // True also means that mForce is set. BuildCategories and RefreshPointsDisplay rely on this
    // and use mForce without another test.
    return mForce != nullptr && mForce->HasSetupPhase();
}

bool MPSetupForces::UsesDefaultUnits() const
{
    // Having no force counts as default units, so callers that see false may use mForce.
    return mForce == nullptr || mForce->IsSetupClosed();
}

Unit* MPSetupForces::GetSelectedPlatoon() const
{
    // The unit is looked up by id at each call instead of keeping a pointer between events.
    // Callers must be ready for null: nothing selected, no object manager, or no unit found.
    const ObjectManager* objects = gGameApp.mBattle.mObjectManager.get();
    return objects != nullptr && mSelectedId != kNoObjectId ? objects->FindUnit(mSelectedId) : nullptr;
}

void MPSetupForces::OnShown()
{
    // The order matters: ShowCategory reads the lists that BuildCategories fills, and
    // RefreshCommanderDisplay needs the id that RefreshPlatoonDisplay selects.
    BuildCategories();
    ShowCategory(mCategory);
    RefreshPlatoonDisplay();
    RefreshReadyButton();
    RefreshPointsDisplay();
    RefreshCommanderDisplay();
}

void MPSetupForces::OnHidden()
{
    // With -1 here the next RefreshPlatoonDisplay sees a changed slot, even for the same platoon,
    // and so sets the toggle and the page again.
    mPlatoonIndex = -1;
    mSelectedId = kNoObjectId;
    if (StrategicView* map = gGameApp.mStrategicView.get())
        map->ClearMarks();
}

void MPSetupForces::BuildCategories()
{
    mCategories.Clear();
    // Without a set-up phase the lists stay empty and a picture takes the place of the controls.
    // Faction 1 gets the US picture; any other faction, or no force at all, gets the other one.
    if (!IsPlanningAvailable()) {
        if (mPlanningInvalid != nullptr) {
            const char* name = mForce != nullptr && mForce->mFaction == 1 ? "US-PlanningUnavailable.bmp"
                                                                          : "China-PlanningUnavailable.bmp";
            mPlanningInvalid->SetSurface(gRenderer.GetSurface(name, 0));
            mPlanningInvalid->Show(true);
        }
        for (VComponent* widget : {static_cast<VComponent*>(mStructure), static_cast<VComponent*>(mCasBox),
                                   static_cast<VComponent*>(mDefaultUnits), mDefaultText})
            ShowWidget(widget, false);
        return;
    }
    ShowWidget(mPlanningInvalid, false);
    for (VComponent* widget : {static_cast<VComponent*>(mStructure), static_cast<VComponent*>(mCasBox),
                               static_cast<VComponent*>(mDefaultUnits), mDefaultText})
        ShowWidget(widget, true);
    for (int i = 0; i < kCategoryCount; ++i)
        mCategories.SetCategoryName(mCategoryNames[size_t(i)], i);
    const ObjectManager* objects = gGameApp.mBattle.mObjectManager.get();
    if (objects == nullptr)
        return;
    const int count = objects->GetTemplateCount();
    for (int i = 0; i < count; ++i) {
        const GameObject* source = objects->GetTemplate(i);
        if (source == nullptr || !source->HasKind(kKindActor))
            continue;
        const auto* vehicle = dynamic_cast<const Actor*>(source);
        // Only vehicles of the force's own faction with a cost above zero are offered. The cost
        // test also keeps a negative cost from turning into a huge unsigned number when it is
        // added below.
        if (vehicle == nullptr || vehicle->GetFaction() != mForce->mFaction || vehicle->GetCost() <= 0)
            continue;
        // The cost is stored beside the name as the entry's word; ShowCategory reads it back for
        // the cost column.
        mCategories.Add(vehicle->mTemplateName, vehicle->GetVehicleCategory(), uint32_t(vehicle->GetCost()));
    }
}

void MPSetupForces::ShowCategory(int category)
{
    if (category < 0 || category >= kCategoryCount)
        return;
    mCategory = category;
    screens::ShowText(mUnitText, mCategories.GetCategoryName(category));
    const int count = mCategories.GetCount(category);
    for (int row = 0; row < kCategoryRows; ++row) {
        // Rows past the end of the category are emptied as well, or they would keep the names and
        // costs of a longer category shown before.
        const bool filled = row < count;
        if (mCategoryUnits != nullptr) {
            if (filled)
                mCategoryUnits->SetButtonText(mCategories.GetName(category, row).GetText(), row);
            else
                mCategoryUnits->ClearButtonText(row);
        }
        screens::ShowText(mCosts[size_t(row)], filled ? Decimal(mCategories.GetWord(category, row)) : String(""));
    }
    if (mCategoryUnits != nullptr)
        mCategoryUnits->Select(0);
}

void MPSetupForces::StepCategory(int step)
{
    // Looks for the next category that holds something, going round at both ends. Adding the count
    // before the second remainder keeps a negative step in range: with 8 categories, -1 from 0
    // gives (-1 + 8) % 8 = 7. When the search comes back to the current category, that one is
    // shown again.
    for (int i = 1; i <= kCategoryCount; ++i) {
        const int next = ((mCategory + step * i) % kCategoryCount + kCategoryCount) % kCategoryCount;
        if (next == mCategory)
            break;
        if (mCategories.GetCount(next) > 0) {
            ShowCategory(next);
            return;
        }
    }
    ShowCategory(mCategory);
}

void MPSetupForces::ShowPage(bool firstPage)
{
    ShowWidget(mAtoH, firstPage);
    ShowWidget(mItoP, !firstPage);
}

void MPSetupForces::RefreshPlatoonDisplay()
{
    if (mForce == nullptr)
        return;
    Unit* platoon = mForce->GetPlayerUnit();
    if (platoon == nullptr)
        return;
    // A slot outside the table ends the refresh before the selection changes, so the previous
    // platoon stays selected.
    const uint16_t slot = mForce->FindUnitSlot(platoon->mId);
    if (slot >= kPlatoonCount)
        return;
    mSelectedId = platoon->mId;
    const int index = int(slot);
    // The toggle and the page change only when the slot does. A refresh for the same platoon, such
    // as after a purchase, therefore leaves the page the player turned to with "SwitchPlatoons".
    if (index != mPlatoonIndex) {
        VButton* toggle = mToggles[size_t(index)];
        if (mPressedToggle != nullptr && mPressedToggle != toggle)
            PressAndRedraw(mPressedToggle, false);
        PressAndRedraw(toggle, true);
        mPressedToggle = toggle;
        ShowPage(index < 8);
        mPlatoonIndex = index;
    }
    String title(kPlatoonNames[index]);
    title += " ";
    title += mPlatoonWord;
    screens::ShowText(mPlatoonText, title);
    const int units = platoon->CountVehicles();
    for (int row = 0; row < kVehicleSlots; ++row) {
        const GameObject* vehicle = platoon->GetVehicle(row);
        if (mPlatoonUnits == nullptr)
            break;
        if (row < units && vehicle != nullptr)
            mPlatoonUnits->SetButtonText(vehicle->mTemplateName.GetText(), row);
        else
            mPlatoonUnits->ClearButtonText(row);
    }
    // Adding needs a free slot and removing needs a vehicle. With default units these two buttons
    // are left alone here, as RefreshPointsDisplay disables the whole structure control.
    if (!UsesDefaultUnits()) {
        EnableAndRedraw(mAddUnit, units < kVehicleSlots);
        EnableAndRedraw(mRemoveUnit, units > 0);
    }
    RefreshCommanderDisplay();
}

void MPSetupForces::RefreshPointsDisplay()
{
    if (!IsPlanningAvailable())
        return;
    const bool defaults = UsesDefaultUnits();
    // The amount and cost of the waves are shown only while the player chooses units and the force
    // has reinforcements; otherwise both read "--". Selling also needs a count above zero.
    if (!defaults && mForce->mReinforcements.GetSize() > 0) {
        screens::ShowText(mCasAmount, Decimal(mForce->GetCounter()));
        screens::ShowText(mCasCost, Decimal(mForce->SumUnitValue()));
        EnableAndRedraw(mCasBox, true);
        EnableAndRedraw(mCasDown, mForce->GetCounter() > 0);
    } else {
        screens::ShowText(mCasAmount, String("--"));
        screens::ShowText(mCasCost, String("--"));
        EnableAndRedraw(mCasBox, false);
    }
    if (defaults) {
        screens::ShowText(mPointsLeft, String("--"));
        EnableAndRedraw(mStructure, false);
        PressAndRedraw(mDefaultUnits, false);
        return;
    }
    // The value is widened to 64 bits before the subtraction, so overspending shows as a negative
    // number: 1000 with 1200 spent reads -200.
    screens::ShowText(mPointsLeft, Decimal(int64_t(mForce->GetScaledRulesValue()) - mForce->mPointsSpent));
    EnableAndRedraw(mStructure, true);
    PressAndRedraw(mDefaultUnits, true);
    if (mCategoryUnits != nullptr && mCategoryUnits->GetSelectedIndex() >= 0)
        mCategoryUnits->Select(mCategoryUnits->GetSelectedIndex());
}

void MPSetupForces::RefreshCommanderDisplay()
{
    const Unit* platoon = GetSelectedPlatoon();
    if (platoon == nullptr)
        return;
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    const SideRecord* side = rules != nullptr ? rules->GetSideRecord(rules->mLocalForce) : nullptr;
    if (side != nullptr) {
        const CommanderProfile& profile = CommanderProfiles::GetProfile(*side, platoon->mCommanderIndex);
        if (mCommanderFace != nullptr) {
            mCommanderFace->SetSurface(CommanderFace(platoon->mCommanderIndex));
            mCommanderFace->Invalidate();
        }
        // The profile's ratings are numbered in another order than the boxes are bound: 1 is move,
        // 2 combat, 3 detect.
        screens::ShowText(mMove, Truncated(profile.mRating1));
        screens::ShowText(mCombat, Truncated(profile.mRating2));
        screens::ShowText(mDetect, Truncated(profile.mRating3));
        // Kind 2 picks "SpecialtyAirCav"; a kind of -1 or 7 falls to index 4, "SpecialtyNone", so
        // the name table is never read out of range.
        const int kind = profile.mKind >= 0 && profile.mKind < 4 ? profile.mKind : 4;
        const VComponent* specialty =
            mCommanderBar != nullptr ? screens::FindNamed(mCommanderBar, kSpecialtyNames[kind]) : nullptr;
        // The text shown is the help text of the matching widget in the commander bar, so its
        // wording comes from that widget and not from this code.
        if (specialty != nullptr)
            screens::ShowText(mSpecialty, specialty->GetHelpText());
    }
    for (int slot = 0; slot < kVehicleSlots; ++slot) {
        auto* vehicle = dynamic_cast<Actor*>(platoon->GetVehicle(slot));
        // An icon is made only when a vehicle has none yet. A slot without a vehicle gets a null
        // surface, which takes away the picture of the platoon shown before.
        if (vehicle != nullptr && vehicle->mIconTexture == nullptr)
            vehicle->UpdateIconTexture();
        if (VButton* tank = mTanks[size_t(slot)]) {
            tank->SetSurface(vehicle != nullptr ? vehicle->mIconTexture : nullptr);
            tank->Invalidate();
        }
    }
}

int32_t MPSetupForces::NextCommander(int32_t current, bool up) const
{
    const ObjectManager* objects = gGameApp.mBattle.mObjectManager.get();
    auto taken = [&](int32_t number) {
        // Number 0 is never taken, so several platoons may hold it. The selected platoon is
        // skipped below, since its own number must not block the search.
        if (number == 0 || mForce == nullptr || objects == nullptr)
            return false;
        for (int i = 0; i < kPlatoonCount; ++i) {
            const ObjectId id = mForce->GetUnitAt(i);
            if (id == kNoObjectId || id == mSelectedId)
                continue;
            const Unit* other = objects->FindUnit(id);
            if (other != nullptr && other->mCommanderIndex == number)
                return true;
        }
        return false;
    };
    const int32_t from = ((current % kCommanderCount) + kCommanderCount) % kCommanderCount;
    int32_t number = up ? (from + 1) % kCommanderCount : (from == 0 ? kCommanderCount - 1 : from - 1);
    // Going down needs no wrap inside the loop, because 0 is never taken and stops it before the
    // number turns negative. From 3 with 2 and 1 taken, down gives 0. Going up wraps past the last
    // number to 0 and stops there at the latest.
    for (int tries = 0; tries < kCommanderCount && taken(number); ++tries)
        number = up ? (number + 1) % kCommanderCount : number - 1;
    return taken(number) ? 0 : number;
}

void MPSetupForces::SendCommander(bool up)
{
    Unit* platoon = GetSelectedPlatoon();
    if (platoon == nullptr)
        return;
    const MessageArg number(uint32_t(NextCommander(platoon->mCommanderIndex, up)));
    // Ids from 0x80000000 up are handled on this machine: the unit gets the message directly and
    // the display is refreshed at once. For other ids the refresh comes from OnGameMessage.
    if (platoon->mId >= 0x80000000u) {
        platoon->HandleMessage(PlatoonSymbol::kCommander, number, MessageArg());
        RefreshCommanderDisplay();
        return;
    }
    // A network platoon is named by its id: no object pointer goes out.
    if (Router* router = screens::GameRouter())
        router->SendMessage(Router::kTargetObject, MessageArg(uint32_t(platoon->mId)), PlatoonSymbol::kCommander,
                            number, MessageArg());
}

void MPSetupForces::SelectPlatoonAt(int index)
{
    if (mForce == nullptr || index < 0 || index >= kPlatoonCount)
        return;
    // Only asks the force for the change. mSelectedId and mPlatoonIndex stay as they are until
    // RefreshPlatoonDisplay reads the force's player unit again.
    SendToForce(ForceSymbol::kSelectForSetup, MessageArg(uint32_t(mForce->GetUnitAt(index))), MessageArg());
}

void MPSetupForces::StepPlatoon(int step)
{
    int next = 0;
    // With nothing selected, a step forward starts at the first platoon and a step back at the
    // last. Otherwise the index goes round, so -1 from 0 gives 15.
    if (mPlatoonIndex < 0)
        next = step > 0 ? 0 : kPlatoonCount - 1;
    else
        next = ((mPlatoonIndex + step) % kPlatoonCount + kPlatoonCount) % kPlatoonCount;
    SelectPlatoonAt(next);
}

void MPSetupForces::AddSelectedUnit()
{
    const Unit* platoon = GetSelectedPlatoon();
    const int row = mCategoryUnits != nullptr ? mCategoryUnits->GetSelectedIndex() : -1;
    // The row is checked against the category's count because the list can have a selected row
    // with nothing in it: ShowCategory selects row 0 even in an empty category.
    if (platoon == nullptr || row < 0 || row >= mCategories.GetCount(mCategory))
        return;
    SendToForce(ForceSymbol::kAddVehicle, MessageArg(uint32_t(platoon->mId)),
                MessageArg(mCategories.GetName(mCategory, row)));
}

void MPSetupForces::RemoveSelectedUnit()
{
    const Unit* platoon = GetSelectedPlatoon();
    const int row = mPlatoonUnits != nullptr ? mPlatoonUnits->GetSelectedIndex() : -1;
    if (platoon == nullptr || row < 0 || row >= platoon->CountVehicles() || row >= kVehicleSlots)
        return;
    const GameObject* vehicle = platoon->GetVehicle(row);
    if (vehicle == nullptr)
        return;
    // The message names the vehicle by its template, not by its row in the platoon.
    SendToForce(ForceSymbol::kRemoveVehicle, MessageArg(uint32_t(platoon->mId)), MessageArg(vehicle->mTemplateName));
}

bool MPSetupForces::HandleEvent(const ui::Event& event)
{
    if (event.mSource == nullptr)
        return MPPreGameScreen::HandleEvent(event);
    const String& name = event.mSource->GetName();
    if (event.mType == ui::kEventDoubleClick) {
        if (event.mSource == mCategoryUnits) {
            AddSelectedUnit();
            return true;
        }
        if (event.mSource == mPlatoonUnits) {
            RemoveSelectedUnit();
            return true;
        }
    }
    if (event.mType != ui::kEventPressed)
        return MPPreGameScreen::HandleEvent(event);
    if (screens::IsPlatoonToggle(name)) {
        // The toggle's value comes from the screen file: only 0-15 names a platoon.
        const int32_t index = event.mSource->GetValue();
        // A value out of range is still reported as handled, so the base screen doesn't see the
        // press.
        if (index < 0 || index >= kPlatoonCount)
            return true;
        // The pressed toggle is noted here, before the force answers, so the next
        // RefreshPlatoonDisplay knows which one to release if another platoon turns out to be
        // selected.
        if (auto* toggle = dynamic_cast<VButton*>(event.mSource); toggle != mPressedToggle) {
            PressAndRedraw(mPressedToggle, false);
            mPressedToggle = toggle;
        }
        SelectPlatoonAt(index);
        return true;
    }
    struct Action {
        const char* mName;
        void (*mRun)(MPSetupForces&);
    };
    // Maps a button's name to its action. The lambdas capture nothing, which lets them convert to
    // plain function pointers; the screen is passed in as the argument.
    static const Action kActions[] = {
        {"AddUnit", [](MPSetupForces& s) { s.AddSelectedUnit(); }},
        {"RemoveUnit", [](MPSetupForces& s) { s.RemoveSelectedUnit(); }},
        {"CasUp", [](MPSetupForces& s) { s.SendToForce(ForceSymbol::kBuyWave, MessageArg(), MessageArg()); }},
        {"CasDown", [](MPSetupForces& s) { s.SendToForce(ForceSymbol::kSellWave, MessageArg(), MessageArg()); }},
        {"DefaultunitsBtn",
         [](MPSetupForces& s) {
             // One button switches both ways: it sends 0 while default units are in use and 1
             // while the player is choosing.
             s.SendToForce(ForceSymbol::kCloseSetup, MessageArg(int32_t(s.UsesDefaultUnits() ? 0 : 1)), MessageArg());
         }},
        {"ResetUnits",
         [](MPSetupForces& s) { s.SendToForce(ForceSymbol::kResetPurchases, MessageArg(), MessageArg()); }},
        {"LeftPlatoon", [](MPSetupForces& s) { s.StepPlatoon(-1); }},
        {"RightPlatoon", [](MPSetupForces& s) { s.StepPlatoon(1); }},
        {"LeftUnit", [](MPSetupForces& s) { s.StepCategory(-1); }},
        {"RightUnit", [](MPSetupForces& s) { s.StepCategory(1); }},
        {"TabUp", [](MPSetupForces& s) { s.SendCommander(true); }},
        {"TabDown", [](MPSetupForces& s) { s.SendCommander(false); }},
        {"SwitchPlatoons",
         [](MPSetupForces& s) { s.ShowPage(s.mAtoH == nullptr || !s.mAtoH->TestAttributes(kVisible)); }},
    };
    for (const Action& action : kActions)
        if (name == action.mName) {
            action.mRun(*this);
            return true;
        }
    return MPPreGameScreen::HandleEvent(event);
}

void MPSetupForces::OnGameMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                                  const MessageArg& arg2)
{
    // A hidden screen skips the redraws, as OnShown refreshes everything anyway. The base class
    // gets the message in either case.
    if (TestAttributes(kVisible) && mForce != nullptr) {
        switch (symbol) {
        case ForceSymbol::kAddVehicle:
        case ForceSymbol::kRemoveVehicle:
        case ForceSymbol::kBuyWave:
        case ForceSymbol::kSellWave:
        case ForceSymbol::kCloseSetup:
        case ForceSymbol::kResetPurchases: {
            int32_t force = -1;
            // Another player's purchases arrive with the same symbols, so the target must be a
            // force whose index matches this one.
            if (kind == Router::kTargetForce && target.ReadInteger(force) && force == mForce->GetIndex()) {
                RefreshPointsDisplay();
                RefreshPlatoonDisplay();
            }
            break;
        }
        case ForceSymbol::kSelectForSetup: RefreshPlatoonDisplay(); break;
        case PlatoonSymbol::kCommander: {
            const GameObject* object = target.GetObject();
            uint32_t id = 0;
            // The target may be an object or a bare id, and SendCommander sends the id. The id is
            // read only when there is no object, and either form must match the selected platoon.
            const bool byId = object == nullptr && target.ReadUnsigned(id);
            if (mSelectedId != kNoObjectId &&
                ((object != nullptr && object->mId == mSelectedId) || (byId && ObjectId(id) == mSelectedId)))
                RefreshCommanderDisplay();
            break;
        }
        default: break;
        }
    }
    MPPreGameScreen::OnGameMessage(kind, target, symbol, arg1, arg2);
}
