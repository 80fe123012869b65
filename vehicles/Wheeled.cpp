#include "vehicles/Wheeled.h"

#include <istream>
#include <ostream>

#include "app/GameApp.h"
#include "common/renderer/ModelKit.h"
#include "common/renderer/ModelKitManager.h"
#include "common/renderer/Renderer.h"
#include "units/Unit.h"
#include "vehicles/GroundSprite.h"
#include "vehicles/Observer.h"
#include "world/TerrainEngine.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kShadowSize = 3.5f;
constexpr float kShadowAbove = 5.0f;
const char* const kWheelNames[Wheeled::kWheelCount] = {"Back Left Wheel",  "Center Front Right Wheel", "Front Left Wheel",
                                                       "Back Right Wheel", "Center Back Right Wheel",  "Front Right Wheel"};

void MakeShadow(std::unique_ptr<GroundSprite>& shadow, float radius)
{
    shadow = std::make_unique<GroundSprite>();
    shadow->Initialize("tankshadow.tga", kShadowSize * radius, kShadowSize * radius, false, true);
}

int32_t Season()
{
    const TerrainEngine* terrain = gGameApp.mTerrain.get();
    return terrain != nullptr ? terrain->mSeason : 0;
}

} // namespace

Wheeled::Wheeled()
{
    mMaxVelocity = Vector3(360.0f, 360.0f, 360.0f);
    mMass = 9000.0f;
    mMaxAcceleration = 7.5f;
    MakeShadow(mShadow, mRadius);
    mKindBits |= kKindWheeled;
}

Wheeled::Wheeled(const Wheeled& other) : Actor(other)
{
    mControls.mThrottle = other.mControls.mThrottle;
    mControls.mSteering = other.mControls.mSteering;
    mControls.mStop = other.mControls.mStop;
    mControls.mLevel = other.mControls.mLevel;
    mMaxVelocity = Vector3(120.0f, 120.0f, 120.0f);
    mMass = 3000.0f;
    MakeShadow(mShadow, mRadius);
}

Wheeled::~Wheeled() = default;

void Wheeled::SetThrottle(float value)
{
    mControls.mThrottle = value < GroundDrive::Controls::kThrottleMin   ? GroundDrive::Controls::kThrottleMin
                          : value > GroundDrive::Controls::kThrottleMax ? GroundDrive::Controls::kThrottleMax
                                                                        : value;
    UpdateDrive();
}

void Wheeled::SetSteering(float angle)
{
    mControls.mSteering = angle < -kSteeringLimit ? -kSteeringLimit : angle > kSteeringLimit ? kSteeringLimit : angle;
    UpdateDrive();
}

int Wheeled::UpdateMotion(const Vector3&)
{
    if (mAirborne || mDamageState == kDestroyed) {
        mAcceleration = Vector3();
        mTorque = Vector3();
        return 0;
    }
    UpdateDrive();
    return 0;
}

bool Wheeled::RunsOnTracks() const
{
    const int32_t season = Season();
    return season != 0 && season != 2 && mTemplateName == "HMMWV";
}

void Wheeled::ReadResources(std::istream* file)
{
    Actor::ReadResources(file);
    if (mModel == nullptr)
        return;
    auto point = [this](const char* name) { return mModel->GetPointPosition(name, 0, 0); };
    if (RunsOnTracks()) {
        static const char* const kPairs[4][2] = {{"Dirt Point Front Left", "Reverse Dirt Point Front Left"},
                                                 {"Dirt Point Front Right", "Reverse Dirt Point Front Right"},
                                                 {"Dirt Point Back Right", "Reverse Dirt Point Back Right"},
                                                 {"Dirt Point Back Left", "Reverse Dirt Point Back Left"}};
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
                Material* material = gRenderer.GetMaterial(mDamageState == kIntact ? "wtread.bmp" : "wtread2.bmp", true);
                GroundDrive::AnimateTracks(mControls.mTreadOffset, material, dt * mVelocity.x);
            } else if (mModel != nullptr) {
                if (!mWheelsFound) {
                    mWheelsFound = true;
                    for (size_t i = 0; i < size_t(kWheelCount); ++i)
                        mWheels[i] = mModel->FindPart(kWheelNames[i]);
                }
                const Quat spin = Quat::FromAxisAngle(Vector3(0.0f, 1.0f, 0.0f), kPi * mVelocity.x * dt * 0.25f);
                for (ModelKitPart* wheel : mWheels)
                    if (wheel != nullptr) {
                        wheel->mOrientation = wheel->mOrientation * spin;
                        wheel->mOrientation.Normalize();
                    }
            }
        }
        GroundDrive::StepLevel(mControls.mLevel, mCamouflaged, mPrepTimer, dt);
        mMarks.Step(*this, {mContactPoints[0], mContactPoints[1]});
    }
    Actor::Animate(dt);
}

bool Wheeled::IsViewedFromInside() const
{
    const Observer* observer = gGameApp.mObserver;
    if (observer == nullptr || !observer->IsZoomView() || mUnitId == kNoObjectId ||
        observer->GetFollowedId() != mUnitId)
        return false;
    const Unit* platoon = GetPlatoon();
    if (platoon == nullptr)
        return false;
    for (int slot = 0; slot < Unit::kMaxVehicles; ++slot) {
        const GameObject* vehicle = platoon->GetVehicle(slot);
        if (vehicle == nullptr)
            continue;
        if (vehicle->HasKind(kKindPhysicalObject) &&
            static_cast<const PhysicalObject*>(vehicle)->mDamageState == kDestroyed)
            continue;
        return vehicle == this;
    }
    return false;
}

void Wheeled::Draw(int pass)
{
    const TerrainEngine* terrain = gGameApp.mTerrain.get();
    const float reference = terrain != nullptr ? terrain->GetReferenceLevel() : 0.0f;
    if ((pass & 1) != 0 && mShadow != nullptr && mPosition.z > reference + kShadowAbove && IsOnTerrain() && mVisible &&
        mActive && mDamageState != kDestroyed)
        mShadow->Draw(mPosition, mOrientation, (mBoxMax.x - mBoxMin.x) * 0.02f, (mBoxMax.y - mBoxMin.y) * 0.033333335f);
    if (!mCamouflageKitTried && gGameApp.mModelKitManager != nullptr) {
        mCamouflageKitTried = true;
        const int32_t season = Season();
        const char* name = season == 2   ? "Models\\Camo\\DSCamo1.kit"
                           : season != 0 ? "Models\\Camo\\BLCamo1.kit"
                                         : "Models\\Camo\\FHCamo1.kit";
        mCamouflageKit = gGameApp.mModelKitManager->GetKit(name);
    }
    Actor::Draw(pass);
    if (mDamageState != kDestroyed && mPrepTimer == 0.0f && !IsViewedFromInside())
        GroundDrive::DrawRing(*this, mCamouflageKit, mControls.mLevel, false, pass);
}

bool Wheeled::WriteText(std::ostream& out) const
{
    return Actor::WriteText(out) && mControls.WriteText(out);
}

bool Wheeled::ReadText(std::istream& in)
{
    return Actor::ReadText(in) && mControls.ReadText(in, kSteeringLimit);
}

bool Wheeled::WriteBinary(std::ostream& out) const
{
    return Actor::WriteBinary(out) && mControls.WriteBinary(out);
}

bool Wheeled::ReadBinary(std::istream& in)
{
    return Actor::ReadBinary(in) && mControls.ReadBinary(in, kSteeringLimit);
}
