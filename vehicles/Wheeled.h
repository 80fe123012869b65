// Wheeled: wheeled vehicles: a drive that cannot turn in place, turning wheel parts, two tread
// marks from the front wheels, a ground shadow and the camouflage nets around a hidden vehicle.
#pragma once

#include <array>
#include <new>

#include "core/MathConstants.h"
#include "vehicles/GroundDrive.h"

class ModelKitPart;

class Wheeled : public GroundVehicle {
public:
    // 67.5 degrees either way.
    static constexpr float kSteeringLimit = 0.375f * kPi;
    static constexpr int kWheelCount = 6;

    Wheeled();
    // Controls and the camouflage level from the template; body limits of a live vehicle.
    Wheeled(const Wheeled& other);

    GameObject* Clone() const override { return new (std::nothrow) Wheeled(*this); }
    void ReadResources(std::istream* file) override;
    void Draw(int pass) override;
    void Animate(float dt) override;
    bool IsWheeled() const override { return true; }

    float GetCamouflageLevel() const { return mControls.mLevel; }
    const std::array<Vector3, 4>& GetContactPoints() const { return mContactPoints; }
    ModelKitPart* GetWheel(int i) const { return i >= 0 && i < kWheelCount ? mWheels[size_t(i)] : nullptr; }
    // An "HMMWV" in snow runs on tracks: dirt points and a track texture instead of turning wheels.
    bool RunsOnTracks() const;

private:
    // Not drawn around the vehicle the player looks out of.
    bool IsViewedFromInside() const;

    std::array<ModelKitPart*, kWheelCount> mWheels{};
    bool mWheelsFound = false;
    // Front left, front right, back right, back left (dirt points) or the four wheels.
    std::array<Vector3, 4> mContactPoints{};
};
