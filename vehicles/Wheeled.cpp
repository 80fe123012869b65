/*
 * Runs the looks of a wheeled vehicle: turning wheels or moving tracks, ground marks, and the nets
 * drawn around it. ReadResources must come first, as it clears the old wheel pointers and works
 * out the contact points from the model. Animate then finds the wheels on first need, turns them
 * by the forward speed, steps the net level and feeds the first two contact points to the marks.
 * Draw uses that level for the nets and leaves them out for a wreck or for the vehicle the player
 * looks out of.
 */
#include "vehicles/Wheeled.h"

#include "common/renderer/ModelKit.h"
#include "common/renderer/Renderer.h"
#include "core/MathConstants.h"
#include "effects/Observer.h"
#include "objects/PlatoonBase.h"
#include "world/GameServices.h"
#include "vehicles/GroundVehicleLooks.h"
#include "world/TerrainEngine.h"

namespace {

// The order sets the index used by mWheels and GetWheel, and the list needs kWheelCount entries,
// as the lookup passes each of them to FindPart.
const char* const kWheelNames[Wheeled::kWheelCount] = {"Back Left Wheel",         "Center Front Right Wheel",
                                                       "Front Left Wheel",        "Back Right Wheel",
                                                       "Center Back Right Wheel", "Front Right Wheel"};

int32_t Season(const BattleParts& battle)
{
    const TerrainEngine* terrain = battle.Terrain();
    return terrain != nullptr ? terrain->GetSeason() : 0;
}

} // namespace

Wheeled::Wheeled() : GroundVehicle(GroundDrive::kWheeled, kSteeringLimit, 3.5f)
{
    mMaxVelocity = Vector3(360.0f, 360.0f, 360.0f);
    mMass = 9000.0f;
    mMaxAcceleration = 7.5f;
    mKindBits |= kKindWheeled;
}

// The body limits become a third of the template constructor's. Wheel pointers and contact points
// are not copied; ReadResources and Animate fill them for the new vehicle.
Wheeled::Wheeled(const Wheeled& other) : GroundVehicle(other)
{
    mMaxVelocity = Vector3(120.0f, 120.0f, 120.0f);
    mMass = 3000.0f;
}

bool Wheeled::RunsOnTracks() const
{
    const int32_t season = Season(GetBattle());
    return season != 0 && season != 2 && mTemplateName == "HMMWV";
}

void Wheeled::ReadResources(std::istream* file)
{
    GroundVehicle::ReadResources(file);
    // These pointers lead into the model's parts, so they are dropped before the possible early
    // return, which would otherwise leave old ones in use.
    mWheels.fill(nullptr);
    mWheelsFound = false;
    OwnModel();
    if (mModel == nullptr)
        return;
    auto point = [this](const char* name) { return mModel->GetPointPosition(name, 0, 0); };
    if (RunsOnTracks()) {
        static const char* const kPairs[4][2] = {{"Dirt Point Front Left", "Reverse Dirt Point Front Left"},
                                                 {"Dirt Point Front Right", "Reverse Dirt Point Front Right"},
                                                 {"Dirt Point Back Right", "Reverse Dirt Point Back Right"},
                                                 {"Dirt Point Back Left", "Reverse Dirt Point Back Left"}};
        // Each contact point is the middle of its pair, scaled: x values of 10 and 6 at scale 2
        // give 16. Both tables put the front pair first because Animate takes entries 0 and 1 for
        // the marks.
        for (size_t i = 0; i < 4; ++i)
            mContactPoints[i] = (point(kPairs[i][0]) + point(kPairs[i][1])) * 0.5f * mScale.x;
    } else {
        static const char* const kWheels[4] = {"Front Left Wheel", "Front Right Wheel", "Back Left Wheel",
                                               "Back Right Wheel"};
        for (size_t i = 0; i < 4; ++i)
            mContactPoints[i] = point(kWheels[i]) * mScale.x;
    }
}

void Wheeled::Animate(float dt)
{
    if (mActive && mDamageState != kDestroyed) {
        if (IsOnTerrain()) {
            if (RunsOnTracks()) {
                // The damage state picks the texture; the renderer keeps both once made.
                Material* material =
                    gRenderer.GetMaterial(GroundVehicleLooks::TrackImage(false, 0, mDamageState == kIntact), true);
                GroundDrive::AnimateTracks(mControls.mTreadOffset, material, dt * mVelocity.x);
            } else if (mModel != nullptr) {
                if (!mWheelsFound) {
                    // The flag is set whatever the search finds, so a model lacking some wheels is
                    // not searched again until the next ReadResources.
                    mWheelsFound = true;
                    for (size_t i = 0; i < size_t(kWheelCount); ++i)
                        mWheels[i] = mModel->FindPart(kWheelNames[i]);
                }
                // The turn follows the signed forward speed, so reversing spins the wheels back:
                // speed 8 over a step of 0.1 gives 0.2 pi, or 36 degrees.
                const Quat spin = Quat::FromAxisAngle(Vector3(0.0f, 1.0f, 0.0f), kPi * mVelocity.x * dt * 0.25f);
                for (ModelKitPart* wheel : mWheels)
                    if (wheel != nullptr) {
                        wheel->mOrientation = wheel->mOrientation * spin;
                        wheel->mOrientation.Normalize();
                    }
            }
        }
        // This stands outside the terrain test, so the net level also moves while the vehicle is
        // off the ground.
        GroundDrive::StepLevel(mControls.mLevel, mCamouflaged, mPrepTimer, dt);
    }
    // A wreck too: the step releases the marks it was laying.
    mMarks.Step(*this, {mContactPoints[0], mContactPoints[1]});
    Actor::Animate(dt);
}

bool Wheeled::IsViewedFromInside() const
{
    const Observer* observer = GetBattle().GetObserver();
    // A vehicle without a unit is ruled out first; otherwise it would match an observer whose
    // followed id is kNoObjectId as well.
    if (observer == nullptr || !observer->IsZoomView() || mUnitId == kNoObjectId ||
        observer->GetFollowedId() != mUnitId)
        return false;
    const PlatoonBase* platoon = GetPlatoon();
    if (platoon == nullptr)
        return false;
    for (int slot = 0; slot < PlatoonBase::kMaxVehicles; ++slot) {
        const GameObject* vehicle = platoon->GetVehicle(slot);
        if (vehicle == nullptr)
            continue;
        if (vehicle->HasKind(kKindPhysicalObject) &&
            static_cast<const PhysicalObject*>(vehicle)->mDamageState == kDestroyed)
            continue;
        // The first vehicle in slot order that is not destroyed decides: with slot 0 wrecked and
        // slot 1 alive, slot 1 gets true and slot 2 false.
        return vehicle == this;
    }
    return false;
}

void Wheeled::Draw(int pass)
{
    DrawShadow(pass, 0.02f, 0.033333335f);
    const int32_t season = Season(GetBattle());
    ModelKit* nets = RingKit(GroundVehicleLooks::RingKit(false, season));
    Actor::Draw(pass);
    if (mDamageState != kDestroyed && mPrepTimer == 0.0f && !IsViewedFromInside())
        GroundDrive::DrawRing(*this, nets, mControls.mLevel, false, pass);
}
