// Tracked: tracked vehicles: a drive that turns on the spot and backs up, two tread marks, a
// ground shadow, animated track textures and the fortifications around a dug-in vehicle.
#pragma once

#include <array>
#include <new>

#include "core/MathConstants.h"
#include "vehicles/GroundDrive.h"

class Material;

class Tracked : public GroundVehicle {
public:
    static constexpr float kSteeringLimit = kPi;

    Tracked();
    // Controls and the fortify level from the template; body limits of a live vehicle.
    Tracked(const Tracked& other);

    GameObject* Clone() const override { return new (std::nothrow) Tracked(*this); }
    void ReadResources(std::istream* file) override;
    void Update(float dt) override;
    void Draw(int pass) override;
    void Animate(float dt) override;
    bool IsWheeled() const override { return false; }

    float GetFortifyLevel() const { return mControls.mLevel; }
    const std::array<Vector3, 2>& GetDirtPoints() const { return mDirtPoints; }

private:
    Material* mTreadMaterial = nullptr;
    bool mTreadMaterialTried = false;
    // Left, then right: where the tracks touch the ground, in the model's frame.
    std::array<Vector3, 2> mDirtPoints{};
};
