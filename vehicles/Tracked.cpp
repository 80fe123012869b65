#include "vehicles/Tracked.h"

#include "common/renderer/ModelKit.h"
#include "common/renderer/Renderer.h"
#include "world/GameServices.h"
#include "vehicles/GroundVehicleLooks.h"
#include "world/TerrainEngine.h"

Tracked::Tracked() : GroundVehicle(GroundDrive::kTracked, kSteeringLimit, 4.2f)
{
    mMaxVelocity = Vector3(90.0f, 90.0f, 90.0f);
    mMass = 90000.0f;
    mMaxAcceleration = 6.0f;
    mKindBits |= kKindTracked;
}

// Every live vehicle is a copy: its body limits are the class's, whatever the template held.
Tracked::Tracked(const Tracked& other) : GroundVehicle(other)
{
    mMaxVelocity = Vector3(30.0f, 30.0f, 30.0f);
    mMass = 30000.0f;
}

void Tracked::ReadResources(std::istream* file)
{
    GroundVehicle::ReadResources(file);
    // The track texture is looked for again: the one found before may be gone with a reset.
    mTreadMaterial = nullptr;
    mTreadMaterialTried = false;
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
        const TerrainEngine* terrain = GetBattle().Terrain();
        const int32_t season = terrain != nullptr ? terrain->GetSeason() : 0;
        // Looked up once: a missing texture is not searched for every frame.
        if (!mTreadMaterialTried) {
            mTreadMaterialTried = true;
            mTreadMaterial =
                gRenderer.GetMaterial(GroundVehicleLooks::TrackImage(true, season, mDamageState == kIntact), true);
        }
        GroundDrive::AnimateTracks(mControls.mTreadOffset, mTreadMaterial, dt * mVelocity.x);
    }
    Actor::Animate(dt);
}

void Tracked::Draw(int pass)
{
    DrawShadow(pass, 0.018181818f, 0.028571429f);
    ModelKit* fortifications = RingKit(GroundVehicleLooks::RingKit(true, 0));
    Actor::Draw(pass);
    if (mDamageState != kDestroyed && mPrepTimer == 0.0f)
        GroundDrive::DrawRing(*this, fortifications, mControls.mLevel, true, pass);
}
