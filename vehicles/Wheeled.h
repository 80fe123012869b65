// Wheeled: wheeled vehicles: a drive that cannot turn in place, turning wheel parts, two tread
// marks from the front wheels, a ground shadow and the camouflage nets around a hidden vehicle.
#pragma once

#include <array>
#include <memory>
#include <new>

#include "objects/Actor.h"
#include "vehicles/GroundDrive.h"

class GroundSprite;
class Material;
class ModelKit;
class ModelKitPart;

class Wheeled : public Actor {
public:
    // 67.5 degrees either way.
    static constexpr float kSteeringLimit = 0.375f * 3.14159265f;
    static constexpr int kWheelCount = 6;

    Wheeled();
    // Controls and the camouflage level from the template; body limits of a live vehicle.
    Wheeled(const Wheeled& other);
    ~Wheeled() override;

    GameObject* Clone() const override { return new (std::nothrow) Wheeled(*this); }
    void ReadResources(std::istream* file) override;
    bool ReadText(std::istream& in) override;
    bool WriteText(std::ostream& out) const override;
    bool ReadBinary(std::istream& in) override;
    bool WriteBinary(std::ostream& out) const override;
    void Draw(int pass) override;
    void Animate(float dt) override;
    int UpdateMotion(const Vector3& gravity) override;

    void SetSteering(float angle) override;
    void SetThrottle(float value) override;
    void SetLift(float) override {}
    void SetAuxInput(float) override {}
    void SetStopFlag(uint8_t stop) override { mControls.mStop = stop != 0; }
    void ManualCommand(int32_t code) override { GroundDrive::ManualCommand(*this, code, mControls); }
    void LaunchProjectile() override {}
    bool IsWheeled() const override { return true; }

    void UpdateDrive() { GroundDrive::UpdateDrive(*this, GroundDrive::kWheeled); }

    float GetThrottle() const { return mControls.mThrottle; }
    float GetSteering() const { return mControls.mSteering; }
    bool GetStopFlag() const { return mControls.mStop; }
    float GetCamouflageLevel() const { return mControls.mLevel; }
    const GroundDrive::TreadMarks& GetTreadMarks() const { return mMarks; }
    const std::array<Vector3, 4>& GetContactPoints() const { return mContactPoints; }
    ModelKitPart* GetWheel(int i) const { return i >= 0 && i < kWheelCount ? mWheels[size_t(i)] : nullptr; }
    // An "HMMWV" in snow runs on tracks: dirt points and a track texture instead of turning wheels.
    bool RunsOnTracks() const;

private:
    // Not drawn around the vehicle the player looks out of.
    bool IsViewedFromInside() const;

    GroundDrive::Controls mControls;
    std::unique_ptr<GroundSprite> mShadow;
    std::array<ModelKitPart*, kWheelCount> mWheels{};
    bool mWheelsFound = false;
    GroundDrive::TreadMarks mMarks;
    // Front left, front right, back right, back left (dirt points) or the four wheels.
    std::array<Vector3, 4> mContactPoints{};
    ModelKit* mCamouflageKit = nullptr;
    bool mCamouflageKitTried = false;
};
