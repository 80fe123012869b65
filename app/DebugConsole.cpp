/*
 * Runs typed debug commands against the live game. DispatchDebugCommand cuts the first word from
 * the line, looks it up in kCommands without regard to case, echoes it and calls the row's
 * handler. Handlers take no parameters: they pull their arguments from the shared gTokens, which
 * is set up for the line being run, and reach the game through gGameApp and gRenderer. Their
 * result tells the caller whether the command was carried out; most failures, such as a missing
 * argument or no battle, give false without a message.
 */
#include "app/DebugConsole.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <strings.h>

#include "app/Cursor.h"
#include "app/Display.h"
#include "app/GameApp.h"
#include "app/GameInputHandler.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/TextureManager.h"
#include "core/DebugLog.h"
#include "core/GameSettings.h"
#include "core/MathConstants.h"
#include "core/MessageList.h"
#include "effects/Observer.h"
#include "objects/Actor.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectKind.h"
#include "objects/ObjectManager.h"
#include "screens/InGameDialogs.h"
#include "screens/StrategicView.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/JournalManager.h"
#include "session/RulesEngine.h"
#include "sound/TollamerSoundManager.h"
#include "units/Unit.h"
#include "world/TerrainEngine.h"

namespace {

// Multiplying by this turns degrees into radians, and dividing turns radians back into degrees.
constexpr float kDegrees = kPi / 180.0f;
// Counted without the terminating zero.
constexpr size_t kMaxFileName = 64;
constexpr int kEnemyPlatoons = 16;

// The terrain of the battle the application holds, which the terrain commands change; null
// while there is none.
TerrainEngine* BattleTerrain()
{
    return gGameApp.mBattle.Terrain();
}

// The rest of the line after the command word, token by token.
struct Tokens {
    char* mNext = nullptr;

    // Cuts the line in place by writing a zero over the blank after each token. The returned
    // pointer lies inside the caller's line and lives only as long as that does. Runs of blanks
    // count as one separator, and once the line is used up every further call returns null.
    const char* Next()
    {
        if (mNext == nullptr)
            return nullptr;
        char* start = mNext + std::strspn(mNext, " \t");
        if (*start == '\0') {
            mNext = nullptr;
            return nullptr;
        }
        char* end = start + std::strcspn(start, " \t");
        if (*end != '\0') {
            *end = '\0';
            mNext = end + 1;
        } else {
            mNext = nullptr;
        }
        return start;
    }
};

// Shared by the dispatcher and all handlers. Each read consumes a token, so handlers must read
// their arguments in the order they are typed.
Tokens gTokens;

// Without a display or a text list the line is dropped silently, so commands need not check for
// either before replying.
void Reply(const char* text)
{
    if (gGameApp.mDisplay != nullptr && gGameApp.mDisplay->GetTextList() != nullptr)
        gGameApp.mDisplay->GetTextList()->AddLine(text, 0, MessageList::kWhite);
}

// All values are passed as double, so the format may contain only floating-point conversions.
// Values the format does not use are ignored, and text beyond 159 characters is cut.
void Replyf(const char* format, double a, double b = 0.0, double c = 0.0, double d = 0.0)
{
    char line[160];
    std::snprintf(line, sizeof line, format, a, b, c, d);
    Reply(line);
}

// A finite number; "nan", "inf" and out-of-range values count as missing.
bool ReadFloatToken(float& out)
{
    const char* token = gTokens.Next();
    if (token == nullptr)
        return false;
    // Text that does not start with a number reads as 0, and "12abc" reads as 12; neither counts
    // as missing.
    const double value = std::strtod(token, nullptr);
    // The range is tested before the conversion, because converting a double that float cannot
    // hold is undefined. A rejected token is still consumed.
    if (!std::isfinite(value) || std::fabs(value) > double(std::numeric_limits<float>::max()))
        return false;
    out = float(value);
    return true;
}

bool IntArg(int32_t& out)
{
    const char* token = gTokens.Next();
    if (token == nullptr)
        return false;
    // As with ReadFloatToken, text without leading digits gives 0. Only values outside 32 bits are
    // rejected, and out then keeps its old value.
    const long value = std::strtol(token, nullptr, 10);
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return false;
    out = int32_t(value);
    return true;
}

// The member pointer lets one function serve every on/off setting. Any non-zero value counts as on
// and becomes 0. The detail level is set to -1 with each toggle.
bool ToggleSetting(uint8_t GameSettings::*setting)
{
    GameSettings* settings = CurrentSettings();
    if (settings == nullptr)
        return false;
    settings->*setting = settings->*setting != 0 ? 0 : 1;
    settings->mDetailLevel = -1;
    return true;
}

// Flips only the given bits of the application's flags, so the same command typed twice restores
// them.
bool ToggleFlag(uint32_t bit)
{
    gGameApp.mFlags ^= bit;
    return true;
}

// The owner may be null, as the strategic view or the rules engine can be; the command then fails
// and changes nothing.
template <typename Owner, typename Field>
bool ToggleField(Owner* owner, Field Owner::*field)
{
    if (owner == nullptr)
        return false;
    owner->*field = !(owner->*field);
    return true;
}

// May be null, so callers test it before use.
Observer* ObserverCamera()
{
    return gGameApp.mBattle.mObserver;
}

// Reads one number and hands it on. The callback is not run without a valid number, and its own
// result becomes that of the command.
template <typename Apply>
bool WithFloat(Apply apply)
{
    float value = 0.0f;
    if (!ReadFloatToken(value))
        return false;
    return apply(value);
}

// Here the callback returns nothing: the command succeeds as soon as there are both a number and a
// camera, whatever the camera makes of the value.
template <typename Apply>
bool CameraFloat(Apply apply)
{
    return WithFloat([&](float value) {
        Observer* camera = ObserverCamera();
        if (camera == nullptr)
            return false;
        apply(*camera, value);
        return true;
    });
}

// Near and far planes: NaN or a near plane at or past the far one would reach the projection.
bool SetClip(bool nearPlane)
{
    return WithFloat([&](float value) {
        // The typed value stands in for one plane and the other is taken from the renderer, so the
        // pair is checked as it would be after the change.
        const float nearValue = nearPlane ? value : gRenderer.mNear;
        const float farValue = nearPlane ? gRenderer.mFar : value;
        // The tests are written as negations so that NaN fails them too. Equal planes are refused,
        // as is a near plane of 0.
        if (!(nearValue > 0.0f) || !(nearValue < farValue)) {
            Reply("Refused: the near plane must lie before the far plane");
            return false;
        }
        nearPlane ? gRenderer.SetNearPlane(value) : gRenderer.SetFarPlane(value);
        return true;
    });
}

bool PrintLight(const char* what, const float (&rgb)[3])
{
    char line[160];
    std::snprintf(line, sizeof line, "%s light RGB: (%f,%f,%f)", what, double(rgb[0]), double(rgb[1]), double(rgb[2]));
    Reply(line);
    return true;
}

// All three components (component -1) or one of them; prints the colour in any case.
bool SetLight(bool ambient, int component)
{
    TerrainEngine* terrain = BattleTerrain();
    if (terrain == nullptr)
        return false;
    // Both colours are copied because SetLightColours takes the pair; rgb refers to the one being
    // edited, and the other goes back unchanged.
    float colours[2][3];
    std::copy(terrain->GetAmbient(), terrain->GetAmbient() + 3, colours[0]);
    std::copy(terrain->GetDirectional(), terrain->GetDirectional() + 3, colours[1]);
    float(&rgb)[3] = colours[ambient ? 0 : 1];
    float value = 0.0f;
    const bool given = ReadFloatToken(value);
    if (given) {
        // One number serves all chosen components: "Amb 0.5" sets (0.5, 0.5, 0.5), while "AmbR
        // 0.5" changes red and leaves green and blue.
        for (int i = 0; i < 3; ++i)
            if (component < 0 || component == i)
                rgb[i] = value;
        terrain->SetLightColours(colours[0], colours[1]);
        terrain->UpdateLighting();
    }
    // Without a number the command is a query: it prints the present colour but still returns
    // false.
    PrintLight(ambient ? "Ambient" : "Directional", rgb);
    return given;
}

// The object under the pointer, picked from the camera.
GameObject* PointedObject()
{
    const InputHandler* handler = gGameApp.mInputHandler.get();
    const Observer* camera = ObserverCamera();
    ObjectManager* objects = gGameApp.mBattle.mObjectManager.get();
    const Viewport* viewport = gRenderer.GetCurrentViewport();
    if (handler == nullptr || camera == nullptr || objects == nullptr || viewport == nullptr)
        return nullptr;
    const Vector2 pointer = handler->GetMousePosition();
    // A negative coordinate is taken as no pointer position, so nothing is picked.
    if (pointer.x < 0.0f || pointer.y < 0.0f)
        return nullptr;
    Vector3 direction;
    const float screen[2] = {pointer.x, pointer.y};
    // The ray starts at the camera and passes through the pointer's place in the viewport.
    // PickObject also fills in a distance, which is not used here.
    gRenderer.GetPickRay(direction, viewport, screen);
    float distance = 0.0f;
    return objects->PickObject(camera->GetPosition(), direction, &distance, 0, nullptr, false);
}

// Objects with an id below kFirstLocalObjectId are damaged by a message through the arbiter. The
// others, and every object when there is no arbiter, have the property set on them directly.
void Damage(GameObject& object, uint32_t amount)
{
    Arbiter* arbiter = gGameApp.mBattle.mArbiter.get();
    if (arbiter != nullptr && object.mId < kFirstLocalObjectId)
        arbiter->SendToObject(&object, ObjectSymbol::kDamage, MessageArg(amount), MessageArg());
    else
        object.SetProperty(ObjectSymbol::kDamage, MessageArg(amount), MessageArg());
}

bool DamagePointed(uint32_t amount)
{
    // The target is whatever lies under the pointer at the moment the command runs, not an earlier
    // selection.
    GameObject* object = PointedObject();
    if (object == nullptr)
        return false;
    Damage(*object, amount);
    return true;
}

// The object is looked up before the number is read; if either is missing nothing is changed.
template <typename Apply>
bool PointedFloat(Apply apply)
{
    GameObject* object = PointedObject();
    float value = 0.0f;
    if (object == nullptr || !ReadFloatToken(value))
        return false;
    apply(*object, value);
    return true;
}

// Adds or takes off one full turn per pass until the angle lies between 0 and 2 pi, both included.
// An angle of 450 degrees comes out as 90, and -90 as 270.
float WrapHeading(float heading)
{
    while (heading > 2.0f * kPi)
        heading -= 2.0f * kPi;
    while (heading < 0.0f)
        heading += 2.0f * kPi;
    return heading;
}

bool FileNameArg(const char*& name)
{
    name = gTokens.Next();
    if (name == nullptr)
        return false;
    // The name is checked before any command passes it on to code that opens a file. On success it
    // still points into the command line.
    if (!IsBareFileName(name)) {
        Reply("Refused: give a plain file name");
        // The refused name may hold control characters, so it is escaped before it goes into the
        // log.
        gDebugLog << "Debug console: refused the file name \"" << LogEscaped(name) << "\"" << '\n';
        gDebugLog.Flush();
        return false;
    }
    return true;
}

bool Save()
{
    const char* name = nullptr;
    if (!FileNameArg(name))
        return false;
    // The journal puts the name under the saved-games folder itself. A save that fails is said
    // in the pause menu's words; the journal's log line says why.
    if (gGameApp.mJournal == nullptr || !gGameApp.mJournal->SaveGame(name)) {
        Reply(ActionDialog::kNotSavedText);
        return false;
    }
    return true;
}

bool DumpRoads()
{
    const char* name = nullptr;
    // The name is read first, so a bad name is answered with a message even when there is no
    // terrain; a missing terrain fails silently.
    if (!FileNameArg(name) || BattleTerrain() == nullptr)
        return false;
    if (!BattleTerrain()->DumpRoads(name)) {
        Reply("Refused: the file could not be written");
        return false;
    }
    return true;
}

bool Spawn()
{
    const char* templateName = gTokens.Next();
    int32_t owner = 0;
    // The arguments are the template name and then the owner number. Everything the pointer lookup
    // and the creation use is tested here, so the code below can dereference it freely.
    if (templateName == nullptr || !IntArg(owner) || gGameApp.mBattle.mArbiter == nullptr ||
        BattleTerrain() == nullptr || ObserverCamera() == nullptr || gGameApp.mInputHandler == nullptr ||
        gRenderer.GetCurrentViewport() == nullptr)
        return false;
    const Vector2 pointer = gGameApp.mInputHandler->GetMousePosition();
    if (pointer.x < 0.0f || pointer.y < 0.0f)
        return false;
    Vector3 direction;
    const float screen[2] = {pointer.x, pointer.y};
    gRenderer.GetPickRay(direction, gRenderer.GetCurrentViewport(), screen);
    Vector3 point;
    // The object is placed where the pointer's ray meets the ground; a pointer aimed past the
    // terrain creates nothing.
    if (!BattleTerrain()->PickGround(direction, point))
        return false;
    // The arbiter creates the object, and a null result from it makes the command fail.
    return gGameApp.mBattle.mArbiter->CreateNetworkObject(String(templateName), owner, point) != nullptr;
}

// Every vehicle of the first 16 platoons of every other force; a short list is read as it is.
bool KillEnemy()
{
    RulesEngine* rules = gGameApp.mBattle.Rules();
    ObjectManager* objects = gGameApp.mBattle.mObjectManager.get();
    if (rules == nullptr || objects == nullptr)
        return false;
    for (int index = 0; index < RulesEngine::kForceCount; ++index) {
        const Force* force = rules->GetForce(index);
        if (force == nullptr || index == rules->mLocalForce)
            continue;
        // The platoon count is tested as well because a force may have fewer than 16; without that
        // the loop would read past its list.
        for (int slot = 0; slot < kEnemyPlatoons && slot < force->GetPlatoonCount(); ++slot) {
            const Unit* platoon = objects->FindUnit(force->GetUnitAt(slot));
            // A listed unit that the object manager does not find is passed over.
            if (platoon == nullptr)
                continue;
            for (int member = 0; member < Unit::kMaxVehicles; ++member)
                if (GameObject* vehicle = platoon->GetVehicle(member))
                    Damage(*vehicle, 1000);
        }
    }
    // Success means only that the forces were gone through, even if no vehicle was hit.
    return true;
}

bool GetPos()
{
    const GameObject* object = PointedObject();
    if (object == nullptr)
        return false;
    const Vector3& p = object->GetPosition();
    // The y shown is WorldExtent minus the stored one, and SetY applies the same mirroring, so a
    // printed y can be typed back. The heading is printed in degrees, as SetHeading expects it.
    Replyf("%00.0f  %00.0f  %00.0f : %00.0f", double(p.x), double(float(WorldExtent) - p.y), double(p.z),
           double(object->GetHeading() / kDegrees));
    return true;
}

bool Id()
{
    const GameObject* object = PointedObject();
    if (object == nullptr)
        return false;
    char line[200];
    std::snprintf(line, sizeof line, "%s, ID #%d, Unit ID #%d ", object->mGameName.GetText(), int(object->mId),
                  int(object->mUnitId));
    Reply(line);
    return true;
}

bool ShowTargetList()
{
    // PointedObject returns an object only when the object manager exists, so testing the object
    // first makes the manager's use below valid.
    const GameObject* object = PointedObject();
    // The platoon's target list comes with its order code; until then the list is empty.
    return object != nullptr && gGameApp.mBattle.mObjectManager->FindUnit(object->mUnitId) != nullptr;
}

bool PauseOrResume()
{
    gGameApp.mPaused != 0 ? gGameApp.Resume() : gGameApp.Pause();
    return true;
}

bool Outcome(bool won)
{
    Arbiter* arbiter = gGameApp.mBattle.GetArbiter();
    const RulesEngine* rules = gGameApp.mBattle.Rules();
    if (arbiter == nullptr || rules == nullptr)
        return false;
    // The result is reported through the arbiter for the local force; nothing is changed here
    // directly.
    won ? arbiter->SendOutcomeWon(rules->mLocalForce) : arbiter->SendOutcomeLost(rules->mLocalForce);
    return true;
}

// With onWhenSet true, the text `on` is the one for a flag that has just been set. For NoVictory a
// set flag disables the check, so its `on` text is "Disabling Victory Check". The message is built
// after the flip and so tells the new state.
bool ToggleRulesFlag(uint8_t RulesEngine::*flag, const char* message, const char* on, const char* off, bool onWhenSet)
{
    RulesEngine* rules = gGameApp.mBattle.Rules();
    if (rules == nullptr)
        return false;
    rules->*flag = rules->*flag != 0 ? 0 : 1;
    std::string line = message;
    line += (rules->*flag != 0) == onWhenSet ? on : off;
    Reply(line.c_str());
    return true;
}

bool Commanders()
{
    RulesEngine* rules = gGameApp.mBattle.Rules();
    Force* force = rules != nullptr ? rules->GetForce(rules->mLocalForce) : nullptr;
    Router* router = gGameApp.mBattle.mArbiter != nullptr ? gGameApp.mBattle.mArbiter->GetRouter() : nullptr;
    if (force == nullptr || router == nullptr)
        return false;
    // The new value is the opposite of the local force's and goes to all forces alike, so forces
    // that differed before end up the same.
    router->SendMessage(Router::kTargetForce, MessageArg(Router::kAllForces), ForceSymbol::kCommanderEffects,
                        MessageArg(int32_t(force->mCommanderEffects == 0 ? 1 : 0)), MessageArg());
    return true;
}

bool SoundBytes()
{
    if (gGameApp.mSoundManager == nullptr)
        return false;
    char line[96];
    std::snprintf(line, sizeof line, "%d bytes of Sounds in RAM.", int(gGameApp.mSoundManager->GetSoundBytes(false)));
    Reply(line);
    return true;
}

bool SetMsgMode()
{
    int32_t mode = 0;
    int32_t level = 0;
    // Both numbers are required, mode first and then level; with only one the filter stays as it
    // was.
    if (!IntArg(mode) || !IntArg(level) || gGameApp.mDisplay == nullptr || gGameApp.mDisplay->GetTextList() == nullptr)
        return false;
    gGameApp.mDisplay->GetTextList()->SetFilter(mode, level);
    return true;
}

bool CursorSpeed()
{
    int32_t speed = 0;
    Cursor* cursor = gGameApp.mDisplay != nullptr ? gGameApp.mDisplay->GetCursor() : nullptr;
    if (!IntArg(speed) || cursor == nullptr)
        return false;
    cursor->mAnimationSpeed = speed;
    return true;
}

bool Journal(bool record)
{
    JournalManager* journal = gGameApp.mJournal.get();
    if (journal == nullptr)
        return false;
    // The result says only that a journal exists, not whether recording or playback really began.
    record ? journal->StartRecording() : journal->StartPlayback();
    return true;
}

using Handler = bool (*)();

// The handler is a plain function pointer, so a lambda in the table cannot capture anything;
// whatever it needs comes from globals or gTokens.
struct Command {
    Handler mHandler;
    const char* mWord;
};

// Marks the last row, whose handler is null. The dispatcher stops there before comparing, so
// typing this word never calls the null handler.
constexpr const char* kEndWord = "DontUseMeAsACommand";

// The search runs from the top and the first match wins. New rows must go before the end row,
// because nothing after it is reached. In rows of the form "pointer != nullptr && (call, true)"
// the call is skipped when the pointer is null, and the comma turns a finished call into true.
// Several words share one action, such as Quit and Exit.
const Command kCommands[] = {
    {[] { return ToggleSetting(&GameSettings::mFogOn); }, "Pimbro"},
    {[] { return ToggleSetting(&GameSettings::mUseMipMapping); }, "VarnicoTolbey"},
    {PauseOrResume, "DrowsBek"},
    {[] { return ToggleSetting(&GameSettings::mCloudsOn); }, "Quorvel"},
    {[] { return ToggleSetting(&GameSettings::mHorizonCullOn); }, "HCull"},
    {[] { return BattleTerrain() != nullptr && (BattleTerrain()->ToggleGrid(), true); }, "Grid"},
    {[] { return ToggleField(&gRenderer, &Renderer::mShowFps); }, "FPS"},
    {[] { return ToggleFlag(GameApp::kFlagInterface); }, "Interface"},
    {[] { return ToggleFlag(GameApp::kFlagDebug16); }, "Avatar"},
    {[] { return BattleTerrain() != nullptr && (BattleTerrain()->ToggleQuib(), true); }, "Quib"},
    {[] { return BattleTerrain() != nullptr && (BattleTerrain()->ToggleRandomVariants(), true); }, "RandomTextures"},
    {Save, "Save"},
    {[] { return SetClip(true); }, "NearClip"},
    {[] { return SetClip(false); }, "FarClip"},
    {[] {
         return WithFloat([](float v) {
             // SetFog takes both distances, so the far one is read back and passed in again
             // unchanged. FarFog does the same with the near one.
             return BattleTerrain() != nullptr && (BattleTerrain()->SetFog(v, BattleTerrain()->GetFogEnd()), true);
         });
     },
     "NearFog"},
    {[] {
         return WithFloat([](float v) {
             return BattleTerrain() != nullptr && (BattleTerrain()->SetFog(BattleTerrain()->GetFogStart(), v), true);
         });
     },
     "FarFog"},
    {[] {
         return WithFloat([](float v) {
             // The angle is typed in degrees and must lie strictly between 0 and 180; 90 reaches
             // the renderer as about 1.571.
             if (!(v > 0.0f && v < 180.0f))
                 return false;
             gRenderer.SetFieldOfView(v * kDegrees);
             return true;
         });
     },
     "FOV"},
    {[] { return CameraFloat([](Observer& c, float v) { c.SetMinHeight(v); }); }, "MinHeight"},
    {[] { return CameraFloat([](Observer& c, float v) { c.SetMaxHeight(v); }); }, "MaxHeight"},
    {[] { return ToggleFlag(GameApp::kFlagDebug32); }, "Trelix"},
    {Spawn, "Spawn"},
    {[] { return BattleTerrain() != nullptr && (BattleTerrain()->ToggleImpLines(), true); }, "ImpLines"},
    {[] { return BattleTerrain() != nullptr && (BattleTerrain()->ToggleWaterLines(), true); }, "WaterLines"},
    {[] { return BattleTerrain() != nullptr && (BattleTerrain()->ToggleDebugRay(), true); }, "PickRay"},
    {[] { return Outcome(true); }, "FlintHarrow"},
    {[] { return Outcome(false); }, "Mirrowdale"},
    // The actors' draw mode shows their goals and the followed platoon's route.
    {[] { return gActorDrawMode = !gActorDrawMode, Actor::mShowRoutes = gActorDrawMode, true; }, "Grub"},
    {[] { return WithFloat([](float v) { return gGameApp.mSpeedScale = v, true; }); }, "ScaleSpeed"},
    {[] { return WithFloat([](float v) { return gGameApp.mAccelerationScale = v, true; }); }, "ScaleAcceleration"},
    {[] { return WithFloat([](float v) { return gScaleTurn = v, true; }); }, "ScaleTurn"},
    {[] { return WithFloat([](float v) { return gScaleModel = v, true; }); }, "ScaleModel"},
    {DumpRoads, "DumpRoads"},
    {[] { return DamagePointed(100); }, "Hurt"},
    {[] { return DamagePointed(1000); }, "Kill"},
    {KillEnemy, "KillEnemy"},
    {[] {
         return ToggleRulesFlag(&RulesEngine::mVictoryCheckDisabled, "", "Disabling Victory Check",
                                "Enabling Victory Check", true);
     },
     "NoVictory"},
    {[] { return CameraFloat([](Observer& c, float v) { c.SetZoom(v); }); }, "Zoom"},
    {[] { return CameraFloat([](Observer& c, float v) { c.SetCameraDistance(v); }); }, "CameraDistance"},
    {[] { return CameraFloat([](Observer& c, float v) { c.SetCameraHeight(v); }); }, "CameraHeight"},
    {[] { return CameraFloat([](Observer& c, float v) { c.SetMaxPitch(v); }); }, "MaxPitch"},
    {[] { return CameraFloat([](Observer& c, float v) { c.SetMinPitch(v); }); }, "MinPitch"},
    {[] { return gGameApp.SetState(GameApp::kStateQuit), true; }, "Quit"},
    {[] { return gGameApp.SetState(GameApp::kStateQuit), true; }, "Exit"},
    {[] { return gGameApp.mBattle.mArbiter != nullptr && (gGameApp.mBattle.mArbiter->mFireEnabled = 0, true); },
     "CeaseFire"},
    {[] { return gGameApp.mBattle.mArbiter != nullptr && (gGameApp.mBattle.mArbiter->mFireEnabled = 1, true); },
     "CommenceFire"},
    {[] { return BattleTerrain() != nullptr && (BattleTerrain()->ToggleFreeze(), true); }, "Freeze"},
    {GetPos, "GetPos"},
    {[] { return PointedFloat([](GameObject& o, float v) { o.mPosition.x = v; }); }, "SetX"},
    {[] { return PointedFloat([](GameObject& o, float v) { o.mPosition.y = float(WorldExtent) - v; }); }, "SetY"},
    {[] { return PointedFloat([](GameObject& o, float v) { o.mPosition.z = v; }); }, "SetZ"},
    {[] {
         return PointedFloat([](GameObject& o, float v) {
             // Orientation and heading are stored separately, so both are set to keep them in
             // agreement. The rotation needs no wrapping, but the heading does: -90 is stored as
             // about 4.712.
             o.mOrientation = Quat::FromAxisAngle(Vector3(0.0f, 0.0f, 1.0f), v * kDegrees);
             o.mHeading = WrapHeading(v * kDegrees);
         });
     },
     "SetHeading"},
    {SoundBytes, "SoundBytes"},
    {SetMsgMode, "SetMsgMode"},
    {[] {
         return WithFloat([](float v) {
             TerrainEngine* terrain = BattleTerrain();
             if (terrain == nullptr)
                 return false;
             terrain->SetSunAzimuth(v);
             // The lighting is recomputed after the sun has moved, so that it is worked out from
             // the new position.
             terrain->UpdateLighting();
             // The factor is about 86400 divided by 2 pi, so an azimuth in radians prints as
             // seconds of a day: 3.14159 gives roughly 43200, which is half a day.
             Replyf("Time of day (based on 86400 seconds): %f", double(v) * 13750.998);
             return true;
         });
     },
     "SunAzimuth"},
    {[] {
         return WithFloat([](float v) {
             TerrainEngine* terrain = BattleTerrain();
             if (terrain == nullptr)
                 return false;
             terrain->SetSunEquatorial(v);
             terrain->UpdateLighting();
             return true;
         });
     },
     "SunEquatorial"},
    {[] { return ToggleFlag(GameApp::kFlagDebug64); }, "Cobranthus"},
    {[] { return BattleTerrain() != nullptr && (BattleTerrain()->ToggleRandomVariants(), true); }, "RandomTerrain"},
    {ShowTargetList, "TargetList"},
    {Id, "ID"},
    {[] { return ToggleRulesFlag(&RulesEngine::mFogOfWar, "", "Fog of War enabled", "Fog of War disabled", true); },
     "Owlz"},
    {[] {
         TextureManager* textures = gRenderer.GetTextureManager();
         return textures != nullptr && (textures->DumpInfo(), true);
     },
     "DumpInfo"},
    {[] { return ToggleField(gGameApp.mStrategicView.get(), &StrategicView::mPlacementFlag); }, "StratPerspective"},
    {[] { return SetLight(true, -1); }, "TerrainAmbient"},
    {[] { return SetLight(false, -1); }, "TerrainDirectional"},
    {[] { return SetLight(true, -1); }, "Amb"},
    {[] { return SetLight(true, 0); }, "AmbR"},
    {[] { return SetLight(true, 1); }, "AmbG"},
    {[] { return SetLight(true, 2); }, "AmbB"},
    {[] { return SetLight(false, -1); }, "Dir"},
    {[] { return SetLight(false, 0); }, "DirR"},
    {[] { return SetLight(false, 1); }, "DirG"},
    {[] { return SetLight(false, 2); }, "DirB"},
    {CursorSpeed, "CursorAnimateSpeed"},
    {[] { return ToggleField(gGameApp.mBattle.Rules(), &RulesEngine::mCenterMass); }, "CenterMass"},
    {Commanders, "Commanders"},
    {[] { return ToggleField(gGameApp.mStrategicView.get(), &StrategicView::mShowRegionsA); }, "TwinOakRill"},
    {[] { return ToggleField(gGameApp.mStrategicView.get(), &StrategicView::mShowRegionsB); }, "FenCrowJib"},
    {[] { return ToggleRulesFlag(&RulesEngine::mRookenvale, "Rookenvale is now ", "On", "Off", true); }, "RookenVale"},
    {[] { return gFollowToggleOption = !gFollowToggleOption, true; }, "Lantwig"},
    {[] { return Journal(true); }, "JournalRecord"},
    {[] { return Journal(false); }, "JournalPlay"},
    {nullptr, kEndWord},
};

} // namespace

// The last valid index returns the end word, not a command. An index past the table gives null.
const char* DebugCommandWord(size_t index)
{
    return index < std::size(kCommands) ? kCommands[index].mWord : nullptr;
}

// The end row is counted too, so the number of usable commands is one less.
size_t DebugCommandCount()
{
    return std::size(kCommands);
}

// Accepts a name of 1 to 64 characters that cannot lead out of the folder it is put in. Two dots
// in a row are refused anywhere, so "a..b" fails as well as "..", while "a.b" passes.
bool IsBareFileName(const char* name)
{
    if (name == nullptr)
        return false;
    const size_t length = std::strlen(name);
    if (length == 0 || length > kMaxFileName || std::strstr(name, "..") != nullptr)
        return false;
    for (size_t i = 0; i < length; ++i) {
        // Read as unsigned so that bytes from 0x80 up do not turn negative and fall under the
        // control character test.
        const auto c = static_cast<unsigned char>(name[i]);
        // Both slashes are refused on every platform, and the colon keeps out drive prefixes.
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':')
            return false;
    }
    return true;
}

bool DispatchDebugCommand(char* line)
{
    if (line == nullptr)
        return false;
    // Copied before the first token is read, because reading it writes a zero into the line and
    // the echo below needs the rest of the text.
    const std::string copy = line;
    gTokens.mNext = line;
    const char* word = gTokens.Next();
    if (word == nullptr)
        return false;
    // The offset counts leading blanks as well, so it fits the untouched copy. For "  hurt now" it
    // is 6, and the echo reads "Hurt now", with the word spelled as in the table.
    const size_t wordEnd = size_t(word - line) + std::strlen(word);
    for (const Command& command : kCommands) {
        if (strcasecmp(command.mWord, kEndWord) == 0)
            return false;
        if (strcasecmp(word, command.mWord) != 0)
            continue;
        const std::string reply = std::string(command.mWord) + copy.substr(std::min(wordEnd, copy.size()));
        // The echo comes before the handler runs, so that it stands above any lines the command
        // itself writes.
        Reply(reply.c_str());
        const bool result = command.mHandler();
        // Arguments the handler left unread are dropped, and gTokens no longer points into a line
        // that belongs to the caller.
        gTokens.mNext = nullptr;
        return result;
    }
    // No row matched; nothing has been echoed, and the caller learns of the unknown word only from
    // this result.
    return false;
}
