// RotaryWing: helicopters. Holds a height band over the ground, climbs toward its platoon's
// altitude, yaws toward the desired heading, follows the desired velocity banking with speed, spins
// its rotors, is destroyed when tilted too far, and tumbles and crashes once destroyed.
#pragma once

#include <new>

#include "objects/Actor.h"

class ModelKitPart;

class RotaryWing : public Actor {
public:
    // The part of the world-file record after the Actor's: the lift power.
    static constexpr int kWorldRecordSize = 4;
    // Up . world up below this destroys it (about 30.7 degrees of tilt).
    static constexpr float kTiltLimit = 0.86f;
    // The bank alone keeps up . world up at this or more.
    static constexpr float kBankLimit = 0.87f;
    // Pitch and roll at the top speed.
    static constexpr float kBankAtTopSpeed = 0.5236f;
    // Climb targets above the ground, and where a loaded one outside its band is put.
    static constexpr float kLowHeight = 30.0f;
    static constexpr float kHighHeight = 120.0f;
    // A wreck's bottom this close to the ground crashes.
    static constexpr float kCrashHeight = 5.0f;
    static constexpr float kTumbleThrust = 75.0f;

    RotaryWing();
    // Copies everything but the rotor parts, which the copy finds in its own resources.
    RotaryWing(const RotaryWing& other);
    GameObject* Clone() const override { return new (std::nothrow) RotaryWing(*this); }

    void ReadResources(std::istream* file) override;
    void Update(float dt) override;
    bool ReadText(std::istream& in) override;
    bool WriteText(std::ostream& out) const override;
    bool ReadBinary(std::istream& in) override;
    bool WriteBinary(std::ostream& out) const override;
    bool LoadFromKAZ(std::istream& in) override;
    // Puts this helicopter's own rotor turns on the kit's parts, then draws as every actor.
    void Draw(int pass) override;
    void Animate(float dt) override;
    // The flight step, or the tumble when destroyed or tilted.
    int UpdateMotion(const Vector3& gravity) override;

    void SetSteering(float heading) override;
    void SetThrottle(float throttle) override;
    void SetLift(float lift) override;
    void SetAuxInput(float input) override;
    void SetStopFlag(uint8_t) override {}
    void ManualCommand(int32_t) override {}
    void LaunchProjectile() override {}
    bool IsWheeled() const override { return false; }
    // The bottom of the box over the ground the band is held over.
    float GetFlightHeight() const override { return GetBottom() - GetGround(); }

    // The body's up axis in the world, dotted with world up.
    float GetUprightness() const;
    // The height of the kit's own lowest z (unscaled) at the body's place, and the ground the band
    // is held over.
    float GetBottom() const;
    float GetGround() const;

    // Fields, in the order of the record.
    float mLiftInput = 0.0f;
    float mTailInput = 0.0f;
    float mThrottle = 0.0f;
    float mAuxInput = 0.0f;
    bool mInputChanged = false;
    float mLiftPower = 5.0f;
    float mMinAltitude = 25.0f;
    float mMaxAltitude = 125.0f;
    // Unused record fields: read, copied and saved back; nothing else reads them.
    Vector3 mVectorA;
    Vector3 mVectorB;
    float mValueC = 1.0f;
    float mValueD = 0.1f;
    ModelKitPart* mMainRotor = nullptr;
    ModelKitPart* mTailRotor = nullptr;
    // The rotors' turns of this helicopter: the kit and its parts are shared by every helicopter
    // of the template.
    Quat mMainRotorTurn;
    Quat mTailRotorTurn;
    // The wreck has sent its crash. Where the rules run the crash ends it at once; a player's copy
    // stays until the host's word and must not crash (and smoke) again on every frame meanwhile.
    bool mCrashed = false;

private:
    void FlightStep();
    void Tumble();
    // Pitch and roll from the body-frame speed; the world velocity is kept.
    void Bank();
    void SendToSelf(int32_t symbol, uint32_t value);
};
