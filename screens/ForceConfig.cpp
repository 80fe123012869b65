// The force configuration screen.
#include "screens/ForceConfig.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "app/FrameCallbacks.h"
#include "app/GameApp.h"
#include "common/renderer/Light.h"
#include "common/renderer/ModelKit.h"
#include "common/renderer/ModelKitManager.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Viewport.h"
#include "core/DebugLog.h"
#include "core/FileName.h"
#include "core/GameSettings.h"
#include "core/LanguageManager.h"
#include "core/MathConstants.h"
#include "core/PathManager.h"
#include "core/Vector3.h"
#include "objects/ObjectManager.h"
#include "platform/Files.h"
#include "screens/GameLinks.h"
#include "screens/VehicleFiles.h"
#include "screens/WidgetCalls.h"
#include "session/Arbiter.h"
#include "session/Campaign.h"
#include "objects/MessageArg.h"
#include "objects/ObjectIdArg.h"
#include "session/Router.h"
#include "ui/VButton.h"
#include "ui/VStaticText.h"
#include "objects/CommanderProfiles.h"
#include "units/Unit.h"

namespace {

// Called when FileName::IsBareFileName turns a name down, and when no kit path can be made from a
// model name; the caller then goes on without that file. The name passes through LogEscaped
// because it comes from game data and may hold characters that would break up the log line.
void LogRefusedName(const char* what, const String& name)
{
    gDebugLog << "ForceConfig: refused " << what << " \"" << LogEscaped(name) << "\"" << '\n';
    gDebugLog.Flush();
}

// The clamp comes before the cast because converting a double that long long cannot hold is
// undefined. 7.9 gives "7", -2.5 gives "-2" and 3e12 gives "1000000000"; NaN and both infinities
// give "0".
String TruncatedDecimal(float value)
{
    // Truncated toward zero, as the ratings are shown; far-off values are kept in range.
    const double clamped = std::isfinite(value) ? std::fmax(-1e9, std::fmin(1e9, double(value))) : 0.0;
    return String(std::to_string(static_cast<long long>(clamped)).c_str());
}

} // namespace

const String& ForceConfig::GetClassName() const
{
    // The name is returned by reference, so it has to outlive the call; the static is built once,
    // at the first call.
    static const String kName("ForceConfig");
    return kName;
}

String ForceConfig::GetSpokenText(const Scenario& scenario) const
{
    return scenario.GetForceConfigText();
}

String ForceConfig::GetSpeechName(const Scenario& scenario) const
{
    return scenario.GetForceConfigSpeech();
}

// Finds the widgets by name and keeps the pointers that the Show methods write to later. A bar
// that is absent, or is not a VContainer, stays null and is skipped in the loop.
void ForceConfig::BindChildren()
{
    mCommanderBar = dynamic_cast<VContainer*>(screens::FindNamed(this, "CommanderBar"));
    mVehicleBar = dynamic_cast<VContainer*>(screens::FindNamed(this, "VehicleBar"));
    for (VContainer* bar : {mCommanderBar, mVehicleBar})
        if (bar != nullptr)
            bar->SetEventsToParentFirst(true);
    PlatoonBarScreen::BindChildren();
    mSpecialtyType = screens::FindNamed(this, "SpecialtyType");
    mMovementStat = screens::FindNamed(this, "MovementStat");
    mCombatStat = screens::FindNamed(this, "CombatStat");
    mDetectionStat = screens::FindNamed(this, "DetectionStat");
    mVehicleText = screens::FindNamed(this, "VehicleText");
    mNameText = screens::FindNamed(this, "NameText");
    mVehicleDescription = screens::FindNamed(this, "VehicleDescriptionText");
    mCommanderDescription = screens::FindNamed(this, "CommanderDescription");
}

// Clicks on the two tab buttons are used up here. Other events, and those without a source, go on
// to the base class.
bool ForceConfig::HandleEvent(const ui::Event& event)
{
    if (event.mType == ui::kEventClicked && event.mSource != nullptr) {
        if (event.mSource->GetName() == "TabUp") {
            CycleCommander(true);
            return true;
        }
        if (event.mSource->GetName() == "TabDown") {
            CycleCommander(false);
            return true;
        }
    }
    return PlatoonBarScreen::HandleEvent(event);
}

// The second half of a commander change. CycleCommander sends message 105 without touching
// mCommanderIndex, and the screen follows when the message arrives here. The base class gets the
// message in either case.
void ForceConfig::OnGameMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                                const MessageArg& arg2)
{
    if (symbol == kSetCommanderSymbol && IsVisible()) {
        Unit* platoon = GetSelectedUnit();
        // The target names the platoon by pointer or by id; anything else names none.
        ObjectId id = kNoObjectId;
        ReadObjectOrIdArg(target, id);
        if (platoon != nullptr && id == platoon->mId) {
            // The index is read back from the platoon, not taken from arg1, so the screen shows
            // the commander that the platoon holds.
            mCommanderIndex = platoon->mCommanderIndex;
            ShowCommander();
        }
    }
    PlatoonBarScreen::OnGameMessage(kind, target, symbol, arg1, arg2);
}

// Looks up the profile of mCommanderIndex in the side record of the screen's force. Without rules,
// a force or a side record it returns before changing a widget.
void ForceConfig::ShowCommander()
{
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    const SideRecord* side = rules != nullptr && mForce != nullptr ? rules->GetSideRecord(mForce->GetIndex()) : nullptr;
    if (side == nullptr)
        return;
    const CommanderProfile& profile = CommanderProfiles::GetProfile(*side, mCommanderIndex);
    if (mCommanderFace != nullptr) {
        // The face stays null when the name is refused, so the picture is cleared and does not go
        // on showing another commander.
        Surface* face = nullptr;
        if (FileName::IsBareFileName(profile.mListText.GetText()))
            face = gRenderer.GetSurface(profile.mListText.GetText(), 0);
        else
            LogRefusedName("commander face", profile.mListText);
        mCommanderFace->SetSurface(face);
        mCommanderFace->Invalidate();
    }
    screens::ShowText(mCommanderDescription, profile.mProfileText);
    screens::ShowText(mNameText, profile.mName);
    screens::ShowText(mMovementStat, TruncatedDecimal(profile.mRating1));
    screens::ShowText(mCombatStat, TruncatedDecimal(profile.mRating2));
    screens::ShowText(mDetectionStat, TruncatedDecimal(profile.mRating3));
    static const char* const kHolders[] = {"SpecialtyRecon", "SpecialtyArmor", "SpecialtyAirCav", "SpecialtyEngineer",
                                           "SpecialtyNone"};
    // Kinds 0 to 3 index the first four holder names and any other value takes the fifth. Kind 2
    // gives "SpecialtyAirCav"; -1 and 9 both give "SpecialtyNone".
    const int32_t kind = profile.mKind >= 0 && profile.mKind < 4 ? profile.mKind : 4;
    // The word for the specialty is read from the holder widget itself, so it comes from the
    // screen's layout and not from this code. A holder that is neither a button nor a static text
    // gives an empty text.
    if (VComponent* holder = screens::FindNamed(this, kHolders[kind])) {
        String text("");
        if (const auto* button = dynamic_cast<const VButton*>(holder))
            text = button->GetText();
        else if (const auto* label = dynamic_cast<const VStaticText*>(holder))
            text = label->GetText();
        screens::ShowText(mSpecialtyType, text);
    }
}

// Steps from the shown commander to the next one that the campaign allows and no platoon of the
// force holds, then sends that index to the selected platoon. Index 0 ends the search wherever it
// is met.
void ForceConfig::CycleCommander(bool up)
{
    Unit* platoon = GetSelectedUnit();
    RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    if (platoon == nullptr || mForce == nullptr || rules == nullptr)
        return;
    const int32_t scenario = rules->mCurrentScenario;
    const bool firstSide = mForce->mFaction == 1;
    const Campaign* campaign = rules->GetCampaign();
    // Indices from world files and scripts may lie anywhere: a start outside 0-20 counts as 0.
    int32_t index = mCommanderIndex >= 0 && mCommanderIndex < kCommanderSteps ? mCommanderIndex : 0;
    const ObjectManager* objects = gGameApp.mBattle.mObjectManager.get();
    for (int tries = 0; tries < kCommanderSteps; ++tries) {
        // The index wraps at both ends: up from 20 gives 0 and down from 0 gives 20.
        index = up ? (index + 1 >= kCommanderSteps ? 0 : index + 1) : (index - 1 < 0 ? kCommanderSteps - 1 : index - 1);
        // 0 is accepted without the campaign and holder tests, so more than one platoon may have
        // it. From any start, 21 steps in one direction must meet 0, so the loop leaves through a
        // break with a usable index. With 20 held by another platoon, up from 19 tries 20 and then
        // settles on 0.
        if (index == 0)
            break;
        // These limits apply only in a campaign. A commander is passed over when the current
        // scenario number is above its status value, as scenario 4 is above status 3, or when
        // IsUnitTypeLimitReached returns false. A negative scenario is passed as 0, since the cast
        // would turn it into a huge unsigned number.
        if (campaign != nullptr && (scenario > campaign->mCommanderStatus[size_t(index)] ||
                                    !IsUnitTypeLimitReached(index, scenario < 0 ? 0u : uint32_t(scenario), firstSide)))
            continue;
        bool held = false;
        // The scan covers all platoon slots of the force and leaves out neither the selected
        // platoon nor its present commander. Empty slots and ids that find no unit hold nobody.
        for (int slot = 0; slot < kPlatoonCount && !held && objects != nullptr; ++slot) {
            const ObjectId id = mForce->GetUnitAt(slot);
            const Unit* other = id != kNoObjectId ? objects->FindUnit(id) : nullptr;
            held = other != nullptr && other->mCommanderIndex == index;
        }
        if (!held)
            break;
    }
    const MessageArg commander(index);
    const MessageArg none;
    Router* router = gGameApp.mBattle.mArbiter != nullptr ? gGameApp.mBattle.mArbiter->GetRouter() : nullptr;
    // The message goes through the router when there is one and the platoon's id is below
    // 0x80000000. Otherwise the platoon handles it directly, with the same symbol and arguments.
    if (platoon->mId < 0x80000000u && router != nullptr)
        router->SendMessage(0, MessageArg(static_cast<GameObject*>(platoon)), kSetCommanderSymbol, commander, none);
    else
        platoon->HandleMessage(kSetCommanderSymbol, commander, none);
}

// Another platoon starts at its first vehicle. The slot and the pressed button are put back before
// the base class selects, because ShowPlatoon hands mVehicleSlot to SelectVehicle. An index out of
// range changes nothing.
void ForceConfig::SelectPlatoon(int index)
{
    if (index < 0 || index >= kPlatoonCount)
        return;
    if (mVehicleSlot != 0) {
        if (mPressedVehicle != nullptr)
            mPressedVehicle->SetPressed(false);
        mVehicleSlot = 0;
        mPressedVehicle = TankButton(0);
        if (mPressedVehicle != nullptr)
            mPressedVehicle->SetPressed(true);
    }
    PlatoonBarScreen::SelectPlatoon(index);
}

// The vehicle buttons are hidden as well as emptied; ShowPlatoon shows them again for the slots
// that have a vehicle.
void ForceConfig::ShowEmptyPlatoon()
{
    for (VButton* tank : mTanks)
        if (tank != nullptr) {
            tank->SetSurface(nullptr);
            tank->Show(false);
        }
    if (mCommanderFace != nullptr) {
        mCommanderFace->SetSurface(nullptr);
        mCommanderFace->Invalidate();
    }
}

// Fills the commander bar, then the vehicle icons, and last the details of the current slot. The
// parameter has no name because the called methods find the platoon through the selection.
void ForceConfig::ShowPlatoon(Unit&)
{
    ShowCommander();
    for (int slot = 0; slot < kVehicleSlots; ++slot) {
        const bool exists = ShowVehicleIcon(slot);
        if (VButton* tank = TankButton(slot))
            tank->Show(exists);
    }
    SelectVehicle(mVehicleSlot);
}

// Shows one vehicle of the selected platoon: its description, its type name and its model. The
// slot is stored before the vehicle is looked up, so an empty slot can be the current one too.
void ForceConfig::SelectVehicle(int slot)
{
    if (slot < 0 || slot >= kVehicleSlots || GetSelectedUnit() == nullptr)
        return;
    mVehicleSlot = slot;
    const GameObject* vehicle = GetPlatoonVehicle(slot);
    if (vehicle == nullptr) {
        screens::ShowText(mVehicleDescription, String(""));
        // Dropping the pointer is enough to stop the model from being drawn, as Draw tests it. The
        // kit belongs to the kit manager and is not deleted here.
        mModelKit = nullptr;
        return;
    }
    const String& typeName = vehicle->mTemplateName;
    // The template name serves twice, as the name of the description file and as the text shown
    // for the type.
    ReadVehicleDescription(typeName);
    screens::ShowText(mVehicleText, typeName);
    if (VButton* tank = TankButton(slot))
        tank->Show(true);
    LoadVehicleModel(*vehicle);
}

void ForceConfig::ReadVehicleDescription(const String& typeName)
{
    const GameApp& app = gGameApp;
    if (app.mPathManager == nullptr || app.mLanguageManager == nullptr || app.mSettings == nullptr)
        return;
    const String& language = app.mLanguageManager->GetLanguageName(app.mSettings->mLanguage);
    // The language name and the type name both go into a path, so each has to be a bare file name;
    // one that carries a folder part could lead outside the description folder.
    if (!FileName::IsBareFileName(language.GetText())) {
        LogRefusedName("language folder", language);
        return;
    }
    if (!FileName::IsBareFileName(typeName.GetText())) {
        LogRefusedName("vehicle type name", typeName);
        return;
    }
    const String path = app.mPathManager->GetLanguageFolder(*app.mLanguageManager, app.mSettings->mLanguage) +
                        "\\VehicleDesc\\" + typeName + ".txt";
    std::ifstream file;
    // A description file that does not open is passed over without a log line, while one that
    // opens but cannot be read is logged below.
    if (!platform::OpenInput(file, path.GetText(), false))
        return;
    String text("");
    if (!vehiclefiles::ReadDescription(file, text)) {
        gDebugLog << "ForceConfig: cannot read the vehicle description " << LogEscapedPath(path) << '\n';
        gDebugLog.Flush();
        return;
    }
    screens::ShowText(mVehicleDescription, text);
}

// Follows a chain from the vehicle to its kit: the resource name gives a resource file, a line in
// that file names the model, and the model name gives the kit's path. A break anywhere before the
// last step returns early.
void ForceConfig::LoadVehicleModel(const GameObject& vehicle)
{
    String name = GameObject::NameFromField(vehicle.mResourceName);
    if (name.Length() == 0 || name == "failhere")
        return;
    if (!FileName::IsBareFileName(name.GetText())) {
        LogRefusedName("resource file name", name);
        return;
    }
    // A name without ".rsc" in it gets the suffix "-Fall.rsc", so "Tank" becomes "Tank-Fall.rsc"
    // and "Tank.rsc" stays as it is.
    if (std::strstr(name.GetText(), ".rsc") == nullptr)
        name += "-Fall.rsc";
    String path = name;
    // Without a base folder the bare name is opened as a relative path.
    if (gGameApp.mPathManager != nullptr && gGameApp.mPathManager->GetBaseFolder().Length() > 0)
        path = gGameApp.mPathManager->GetBaseFolder() + "\\" + name;
    std::ifstream file;
    if (!platform::OpenInput(file, path.GetText(), false))
        return;
    vehiclefiles::ModelLine line;
    if (!vehiclefiles::FindModelLine(file, line))
        return;
    const String kit = vehiclefiles::KitPathFromModelName(line.mName);
    if (kit.Length() == 0) {
        LogRefusedName("model file name", line.mName);
        return;
    }
    mModelKit = gGameApp.mModelKitManager != nullptr ? gGameApp.mModelKitManager->GetKit(kit.GetText()) : nullptr;
    // The scale is set together with the kit, so that the two belong to the same vehicle when Draw
    // uses them.
    mModelScale = vehicle.HasKind(kKindRotaryWing) ? kHelicopterScale : kGroundScale;
}

void ForceConfig::Draw(Surface* target)
{
    // The base screen is drawn first, so that the model lies on top of it.
    PlatoonBarScreen::Draw(target);
    if (TestAttributes(kVisible) && mModelKit != nullptr)
        DrawVehicleModel();
}

void ForceConfig::DrawVehicleModel()
{
    Viewport* viewport = gRenderer.GetCurrentViewport();
    if (viewport == nullptr || !viewport->SetRect(kViewX, kViewY, kViewWidth, kViewHeight))
        return;
    ClampViewportRect(viewport);
    viewport->Update();
    // The ratio is that of the view, 371 by 174 or about 2.13; another ratio would stretch the
    // model.
    gRenderer.SetAspectRatio(float(kViewWidth) / float(kViewHeight));
    RenderStateCache& states = gRenderer.mStateCache;
    states.SetFogEnable(1);
    states.SetCullMode(0);
    states.SetColorKeyEnable(0);
    // This return stands before BeginScene, so that a scene once begun always reaches EndScene.
    if (!gRenderer.ClearZBuffer())
        return;
    gRenderer.BeginScene();
    gRenderer.LookAt(Vector3(50.0f, 0.0f, 30.0f), Vector3(0.0f, 0.0f, 0.0f), Vector3::UnitZ);
    // A white light that turns against the model, so that it stays put for the camera while the
    // model turns under it: each face takes its material's paint as the light falls on it. The kit
    // is the manager's kit of the file, which only this screen draws; the battle's vehicles draw
    // the kits of their resource files, which this relight leaves as they are.
    Vector3 direction = Quat::FromAxisAngle(Vector3::UnitZ, -mAngle).Rotate(Vector3(0.0f, -1.0f, -1.0f));
    // The vector (0, -1, -1) is about 1.414 long and turning it does not change that, so it is
    // brought to length 1 before it becomes a light direction.
    direction.Normalize();
    const DirectionalLight light(direction);
    mModelKit->LightParts(light, 0, 0);
    // The kit stands at the origin, turned about the up axis, at the screen's scale of it.
    mModelKit->SetPartsState(Quat(), 0, 0);
    const Quat turn = Quat::FromAxisAngle(Vector3::UnitZ, mAngle);
    const Vector3 scale(mModelScale, mModelScale, mModelScale);
    const Vector3 origin(0.0f, 0.0f, 0.0f);
    mModelKit->Draw(origin, turn, scale, 0, 0, 2);
    mModelKit->Draw(origin, turn, scale, 0, 0, 1);
    gRenderer.EndScene();
    // The angle moves on once for each drawn frame. A step of pi/64 makes a full turn in 128
    // frames, so the speed follows the frame rate.
    mAngle += kPi / 64.0f;
    // Keeps the angle within one turn, so that the float does not grow and lose precision. One
    // subtraction is enough because the step is far smaller than a turn.
    if (mAngle > 2.0f * kPi)
        mAngle -= 2.0f * kPi;
}
