#include "vehicles/Tracked.h"

#include <istream>
#include <ostream>

#include "app/GameApp.h"
#include "common/renderer/ModelKit.h"
#include "common/renderer/ModelKitManager.h"
#include "common/renderer/Renderer.h"
#include "vehicles/GroundSprite.h"
#include "world/TerrainEngine.h"

namespace {

constexpr float kShadowSize = 4.2f;
constexpr float kShadowAbove = 5.0f;
const char* const kFortifyKit = "Models\\Fortify\\Fortify1.kit";

void MakeShadow(std::unique_ptr<GroundSprite>& shadow, float radius)
{
    shadow = std::make_unique<GroundSprite>();
    shadow->Initialize("tankshadow.tga", kShadowSize * radius, kShadowSize * radius, false, true);
}

} // namespace

Tracked::Tracked()
{
    mMaxVelocity = Vector3(90.0f, 90.0f, 90.0f);
    mMass = 90000.0f;
    mMaxAcceleration = 6.0f;
    MakeShadow(mShadow, mRadius);
    mKindBits |= kKindTracked;
}

// Every live vehicle is a copy: its body limits are the class's, whatever the template held.
Tracked::Tracked(const Tracked& other) : Actor(other)
{
    mControls.mThrottle = other.mControls.mThrottle;
    mControls.mSteering = other.mControls.mSteering;
    mControls.mStop = other.mControls.mStop;
    mControls.mLevel = other.mControls.mLevel;
    MakeShadow(mShadow, mRadius);
    mMaxVelocity = Vector3(30.0f, 30.0f, 30.0f);
    mMass = 30000.0f;
}

Tracked::~Tracked() = default;

void Tracked::SetThrottle(float value)
{
    mControls.mThrottle = value < GroundDrive::Controls::kThrottleMin   ? GroundDrive::Controls::kThrottleMin
                          : value > GroundDrive::Controls::kThrottleMax ? GroundDrive::Controls::kThrottleMax
                                                                        : value;
    UpdateDrive();
}

void Tracked::SetSteering(float angle)
{
    mControls.mSteering = angle < -kSteeringLimit ? -kSteeringLimit : angle > kSteeringLimit ? kSteeringLimit : angle;
    UpdateDrive();
}

int Tracked::UpdateMotion(const Vector3&)
{
    if (mAirborne || mDamageState == kDestroyed) {
        mAcceleration = Vector3();
        mTorque = Vector3();
        return 0;
    }
    UpdateDrive();
    return 0;
}

void Tracked::ReadResources(std::istream* file)
{
    Actor::ReadResources(file);
    if (mModel == nullptr)
        return;
    auto midpoint = [this](const char* a, const char* b) {
        return (mModel->GetPointPosition(a, 0, 0) + mModel->GetPointPosition(b, 0, 0)) * 0.5f * mScale.x;
    };
    mDirtPoints[0] = midpoint("Dirt Point Back Left", "Reverse Dirt Point Front Left");
    mDirtPoints[1] = midpoint("Dirt Point Back Right", "Reverse Dirt Point Front Right");
}

void Tracked::Update(float dt)
{
    Actor::Update(dt);
    mMarks.Step(*this, mDirtPoints);
}

void Tracked::Animate(float dt)
{
    GroundDrive::StepLevel(mControls.mLevel, mFortified, mPrepTimer, dt);
    if (IsOnTerrain() && !gRenderer.mDrawingSuspended) {
        const TerrainEngine* terrain = gGameApp.mTerrain.get();
        const int32_t season = terrain != nullptr ? terrain->mSeason : 0;
        const bool summer = season == 0 || season == 2;
        const bool intact = mDamageState == kIntact;
        const char* name = summer ? (intact ? "ftread.bmp" : "ftread2.bmp") : (intact ? "wtread.bmp" : "wtread2.bmp");
        // Looked up once: a missing texture is not searched for every frame.
        if (!mTreadMaterialTried) {
            mTreadMaterialTried = true;
            mTreadMaterial = gRenderer.GetMaterial(name, true);
        }
        GroundDrive::AnimateTracks(mControls.mTreadOffset, mTreadMaterial, dt * mVelocity.x);
    }
    Actor::Animate(dt);
}

void Tracked::Draw(int pass)
{
    const TerrainEngine* terrain = gGameApp.mTerrain.get();
    const float reference = terrain != nullptr ? terrain->GetReferenceLevel() : 0.0f;
    if ((pass & 1) != 0 && mShadow != nullptr && mPosition.z > reference + kShadowAbove && IsOnTerrain() && mVisible &&
        mActive && mDamageState != kDestroyed)
        mShadow->Draw(mPosition, mOrientation, (mBoxMax.x - mBoxMin.x) * 0.018181818f,
                      (mBoxMax.y - mBoxMin.y) * 0.028571429f);
    if (!mFortifyKitTried && gGameApp.mModelKitManager != nullptr) {
        mFortifyKitTried = true;
        mFortifyKit = gGameApp.mModelKitManager->GetKit(kFortifyKit);
    }
    Actor::Draw(pass);
    if (mDamageState != kDestroyed && mPrepTimer == 0.0f)
        GroundDrive::DrawRing(*this, mFortifyKit, mControls.mLevel, true, pass);
}

bool Tracked::WriteText(std::ostream& out) const
{
    return Actor::WriteText(out) && mControls.WriteText(out);
}

bool Tracked::ReadText(std::istream& in)
{
    return Actor::ReadText(in) && mControls.ReadText(in, kSteeringLimit);
}

bool Tracked::WriteBinary(std::ostream& out) const
{
    return Actor::WriteBinary(out) && mControls.WriteBinary(out);
}

bool Tracked::ReadBinary(std::istream& in)
{
    return Actor::ReadBinary(in) && mControls.ReadBinary(in, kSteeringLimit);
}
