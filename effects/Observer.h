// The local player's viewpoint object: camera position, view and motion, the platoon it follows
// and the markers of that platoon's targets.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

#include "core/Matrix.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "objects/Viewpoint.h"

class QuadSprite;
struct ObserverRecord;

// Made by the arbiter for the local force and owned by the object manager like every object; the
// application keeps a pointer. Not in the class factory table.
class Observer : public Viewpoint {
public:
    static constexpr float kDefaultMinHeight = 5.0f;
    static constexpr float kDefaultMaxHeight = 200.0f;
    // Camera commands: speeds in units per second, rates in radians per second.
    static constexpr float kMoveInput = 500.0f;
    static constexpr float kYawInput = 2.0943952f;   // 2 pi / 3
    static constexpr float kPitchInput = 0.5235988f; // pi / 6
    static constexpr float kZoomFieldOfView = 20.0f;
    static constexpr float kNormalFieldOfView = 60.0f;
    static constexpr float kFarPlane = 1000.0f;
    static constexpr float kNearPlane = 1.0f;
    // The console's pitch limits stay inside this, in degrees: a vertical view has no up.
    static constexpr float kPitchLimitDegrees = 85.0f;
    // atan(30 / -75): from the start offset, 75 behind and 30 above, down to the platoon.
    static constexpr float kStartPitch = -0.38050638f;

    Observer();
    // The application's pointer goes with it.
    ~Observer() override;
    // The copy makes its own marker sprites.
    Observer(const Observer& other);
    GameObject* Clone() const override { return new (std::nothrow) Observer(*this); }

    void Update(float dt) override;
    bool ReadText(std::istream& in) override;
    bool WriteText(std::ostream& out) const override;
    bool ReadBinary(std::istream& in) override;
    bool WriteBinary(std::ostream& out) const override;
    // 9 and 25 are refused (0); everything else goes to the PhysicalObject.
    int SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b) override;
    // The markers of the followed platoon's targets.
    void Draw(int pass) override;
    void Animate(float) override {}
    // The commanded motion as the body's acceleration and speed limits: forward flight level.
    int UpdateMotion(const Vector3& gravity) override;
    // The speeds asked for in the body frame: forward and sideways along the ground whatever the
    // pitch, vertical along the world's up.
    Vector3 CommandedVelocity() const;

    // ---- Camera commands ----
    // All motion stops once, until a command moves the camera again.
    void ResetMotion();
    void MoveForward() { Start(), mLinearInput.x = kMoveInput; }
    void MoveBackward() { Start(), mLinearInput.x = -kMoveInput; }
    void MoveLeft() { Start(), mLinearInput.y = kMoveInput; }
    void MoveRight() { Start(), mLinearInput.y = -kMoveInput; }
    // Only in free flight.
    void MoveUp();
    void MoveDown();
    // In free flight the camera turns, faster the longer the key is held; following, it circles
    // the platoon (slower in the zoom view).
    void TurnLeft() { Turn(1.0f); }
    void TurnRight() { Turn(-1.0f); }
    void IncreasePitch() { Start(), mAngularInput.y = mZoomed ? kPitchInput * 0.5f : kPitchInput; }
    void DecreasePitch() { Start(), mAngularInput.y = mZoomed ? -kPitchInput * 0.5f : -kPitchInput; }
    void StopForward() { mLinearInput.x = 0.0f; }
    void StopSideways();
    void StopVertical();
    // Clears the turn, the spin it has built up and the circling rate.
    void StopTurn();
    void StopPitch();

    // Places the camera to look at the object (a platoon), its view tilted neither up nor down
    // from it; null does nothing.
    void LookAt(const GameObject* object);
    // Follows the object from now on (null: stops following); the camera is not moved and keeps
    // its pitch.
    void Follow(const GameObject* object)
    {
        mFollowing = object != nullptr ? 1 : 0;
        mFollowedId = object != nullptr ? object->mId : kNoObjectId;
        mFollowTimer = 0.0f;
    }
    // The followed object's id; none while not following.
    ObjectId GetFollowedId() const { return mFollowing != 0 ? mFollowedId : kNoObjectId; }
    void SetPlacement(const Vector3& position, const Quat& orientation);
    // The narrow (20 degrees) or normal (60 degrees) field of view of the renderer.
    void SetZoomView(bool zoomed);
    // In the 3-D view: the object is active, within the camera's far distance (exactly at it
    // counts) and half its field of view of the camera's heading, and in its line of sight.
    bool IsObjectInView(ObjectId id) const;

    // Looks from the position one unit ahead along forward, world up (0, 0, 1), the way the
    // renderer's cameras look (along their +z).
    void GetViewMatrix(Matrix& out) const;
    // The camera's own turn for that view (rows right, up, forward), as the terrain takes it.
    Quat GetViewOrientation() const;
    void GetPointAhead(Vector3& out) const { out = mPosition + mForward; }
    // Into the bounds, and between the height limits above max(surface, reference level).
    void ClampToBounds(Vector3& position) const;
    // Holds the forward axis within the pitch limits and removes any roll.
    void ClampPitch(Quat& orientation) const;
    // Body x along forward, no roll.
    static Quat OrientationFromForward(const Vector3& forward);

    // The debug console's setters: the follow offset's length, its ground length and its height;
    // the pitch limits in degrees. A length that cannot be had leaves the offset as it is.
    void SetZoom(float distance);
    void SetCameraDistance(float distance);
    void SetCameraHeight(float height) { mFollowOffset.z = height; }
    void SetMaxPitch(float degrees);
    void SetMinPitch(float degrees);
    // The rectangle the camera stays in (the terrain's world rectangle).
    void SetBounds(const Vector2& minimum, const Vector2& maximum)
    {
        mBoundsMin = minimum;
        mBoundsMax = maximum;
    }
    void SetMinHeight(float height) { mMinHeight = height; }
    void SetMaxHeight(float height) { mMaxHeight = height; }

    // Fields, in the order of the record.
    Vector3 mWorkVector;
    // Camera position relative to the followed platoon, in world axes (z is the height).
    Vector3 mFollowOffset{-75.0f, 0.0f, 30.0f};
    // Unused: cleared by the vertical stop, not saved.
    float mReservedA = 0.0f;
    // Radians per second by which the follow offset turns about the vertical.
    float mOrbitRate = 0.0f;
    // Free flight: radians per second the camera turns at; it grows with the yaw input for as long
    // as the turn is held, and only StopTurn clears it. Not saved.
    float mSpinRate = 0.0f;
    // Unused record fields: read, copied and saved back; nothing else reads them.
    Vector3 mReservedB;
    float mReservedC = 0.0f;
    Vector2 mBoundsMin;
    Vector2 mBoundsMax;
    float mMinHeight = kDefaultMinHeight;
    float mMaxHeight = kDefaultMaxHeight;
    float mMaxPitch = 0.34906584f;
    float mMinPitch = -0.34906584f;
    // Following: the view's pitch (radians, up from level), held within the pitch limits while the
    // platoon has live vehicles; it starts as the line from the start offset down to the platoon.
    float mPitch = kStartPitch;
    // Forward, sideways and vertical speed asked for; roll, pitch and yaw rates asked for.
    Vector3 mLinearInput;
    Vector3 mAngularInput;
    int32_t mMotionReset = 1;
    float mGlideTime = 0.0f;
    uint8_t mFollowing = 0;
    ObjectId mFollowedId = kNoObjectId;
    // The free-flight timing values; the second is cleared when following starts.
    float mFlightTime = 2.0f;
    float mFollowTimer = 0.0f;
    std::unique_ptr<QuadSprite> mSelectionSprite;
    std::unique_ptr<QuadSprite> mTargetSprite;
    // The heading as a horizontal direction, for the dial.
    float mHeadingX = 1.0f;
    float mHeadingY = 0.0f;

private:
    void Start()
    {
        if (mMotionReset == 0)
            ResetMotion();
    }
    void Turn(float sign);
    // Free flight moves and turns at exactly the speeds and rates asked for.
    void UpdateFree(float dt);
    void UpdateFollowing(float dt);
    void RefreshForward();
    void GetViewAxes(Vector3& right, Vector3& up, Vector3& forward) const;
    // The record's fields checked before any is taken.
    bool TakeRecord(const ObserverRecord& record);
    void DrawMarker(QuadSprite& sprite, const Vector3& point, bool corners);
};
