// Tracked: tracked vehicles: a drive that turns on the spot and backs up, two tread marks, a
// ground shadow, animated track textures and the fortifications around a dug-in vehicle.
#pragma once

#include <memory>
#include <new>

#include "objects/Actor.h"
#include "vehicles/GroundDrive.h"

class GroundSprite;
class Material;
class ModelKit;

class Tracked : public Actor {
public:
    static constexpr float kSteeringLimit = 3.14159265f;

    Tracked();
    // Controls and the fortify level from the template; body limits of a live vehicle.
    Tracked(const Tracked& other);
    ~Tracked() override;

    GameObject* Clone() const override { return new (std::nothrow) Tracked(*this); }
    void ReadResources(std::istream* file) override;
    void Update(float dt) override;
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
    bool IsWheeled() const override { return false; }

    void UpdateDrive() { GroundDrive::UpdateDrive(*this, GroundDrive::kTracked); }

    float GetThrottle() const { return mControls.mThrottle; }
    float GetSteering() const { return mControls.mSteering; }
    bool GetStopFlag() const { return mControls.mStop; }
    float GetFortifyLevel() const { return mControls.mLevel; }
    const GroundDrive::TreadMarks& GetTreadMarks() const { return mMarks; }
    const std::array<Vector3, 2>& GetDirtPoints() const { return mDirtPoints; }

protected:
    GroundDrive::Controls mControls;

private:
    std::unique_ptr<GroundSprite> mShadow;
    Material* mTreadMaterial = nullptr;
    bool mTreadMaterialTried = false;
    GroundDrive::TreadMarks mMarks;
    // Left, then right: where the tracks touch the ground, in the model's frame.
    std::array<Vector3, 2> mDirtPoints{};
    ModelKit* mFortifyKit = nullptr;
    bool mFortifyKitTried = false;
};
