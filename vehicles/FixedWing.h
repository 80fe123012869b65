// FixedWing: aircraft. Flies at a constant forward speed, turns toward its desired velocity at a
// bounded rate, banks with the turn, holds a band of 50 to 100 above the ground while it flies,
// plays a looping engine sound and can release a "Projectile".
#pragma once

#include <array>
#include <new>

#include "core/MathConstants.h"
#include "objects/Actor.h"

class Sound;

class FixedWing : public Actor {
public:
    // The largest turn rate of every aircraft: 3 pi / 32 radians a second.
    static constexpr float kMaxTurnRate = kPi * 3.0f * 0.03125f;
    static constexpr float kCruiseSpeed = 200.0f;
    // The band the bottom of the body is held in, above the ground.
    static constexpr float kLowHeight = 50.0f;
    static constexpr float kHighHeight = 100.0f;
    // Roll at the largest turn rate.
    static constexpr float kBankAtMaxTurn = 0.5236f;
    static constexpr float kMass = 15000.0f;
    static constexpr float kEngineMinDistance = 100.0f;
    static constexpr float kEngineMaxDistance = 1000.0f;
    // Manual command codes.
    static constexpr int32_t kManualLeft = 0;
    static constexpr int32_t kManualRight = 1;
    static constexpr int32_t kManualFaster = 2;
    static constexpr int32_t kManualSlower = 3;
    static constexpr int32_t kManualUp = 4;
    static constexpr int32_t kManualDown = 5;
    static constexpr int32_t kManualNeutral = 8;

    FixedWing();
    // Copies the inputs and the saved vectors; the engine sound is the copy's own.
    FixedWing(const FixedWing& other);
    ~FixedWing() override;
    GameObject* Clone() const override { return new (std::nothrow) FixedWing(*this); }

    void ReadResources(std::istream* file) override;
    void Update(float dt) override;
    bool ReadText(std::istream& in) override;
    bool WriteText(std::ostream& out) const override;
    bool ReadBinary(std::istream& in) override;
    bool WriteBinary(std::ostream& out) const override;
    int SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b) override;
    int UpdateMotion(const Vector3& gravity) override;

    void SetSteering(float steering) override;
    void SetThrottle(float throttle) override;
    void SetLift(float lift) override;
    void SetAuxInput(float) override {}
    void SetStopFlag(uint8_t) override {}
    void ManualCommand(int32_t code) override;
    void LaunchProjectile() override;
    bool IsWheeled() const override { return false; }

    // The band is held along the whole path of a step, in pieces no longer than this, at most this
    // many: a long step (a frame of three quarters of a second flies 150 units) would otherwise
    // fly through a rise and be lifted over it only at its end.
    static constexpr float kBandPiece = 4.0f;
    static constexpr int kMostBandPieces = 64;

    // The path of the last step: straight from where it began to where it ended, and the height
    // the band held at its evenly spaced points, both ends included. No pieces when the last
    // update held no band (a wreck).
    struct BandPath {
        Vector3 mFrom;
        Vector3 mTo;
        int mPieces = 0;
        std::array<float, kMostBandPieces + 1> mHeights{};
    };

    // The height of the kit's own lowest z (unscaled) at the body's place, and the ground the band
    // is held over, there or at another point.
    float GetBottom() const;
    float GetGround() const;
    float GetGroundAt(const Vector3& point) const;
    const BandPath& GetLastPath() const { return mLastPath; }
    bool HasEngineSound() const { return mEngineLoop != nullptr; }
    const Sound* GetEngineSound() const { return mEngineLoop; }

    // Fields, in the order of the record.
    float mThrottle = 0.0f;
    float mSteeringInput = 0.0f;
    float mPitchInput = 0.0f;
    // Unused fields: F and G are read, copied and saved back with the record, E, H and I only
    // copied; nothing else reads them.
    float mValueE = 20.0f;
    Vector3 mVectorF;
    Vector3 mVectorG;
    float mValueH = 1.0f;
    float mValueI = 0.0f;

private:
    // Turns the nose toward the desired velocity and sets the cruise speed.
    void UpdateFlight();
    void UpdateEngineLoop();
    // Rolls with the turn rate, keeping the world velocity, then caps the forward speed.
    void Bank();
    // Holds the band along the straight path from where the step began to where it ends.
    void HoldBand(const Vector3& from);
    void StopEngineLoop();

    Sound* mEngineLoop = nullptr;
    BandPath mLastPath;
};
