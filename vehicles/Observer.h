// The local player's viewpoint object: camera position, view and motion, and the platoon it follows.
#pragma once

#include <cstdint>
#include <new>

#include "core/Matrix.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "objects/PhysicalObject.h"

// Made by the arbiter for the local force; the application keeps it, the object manager knows it
// by its id. Not in the class factory table.
class Observer : public PhysicalObject {
public:
    static constexpr float kDefaultMinHeight = 5.0f;
    static constexpr float kDefaultMaxHeight = 200.0f;

    Observer()
    {
        mKindBits |= kKindObserver;
        // The camera is no body: nothing collides with it and it does not fall.
        mCollisionFlags = 0;
        mCanFall = false;
        mClampToGround = false;
        mTiltToGround = false;
        mVisualParam = (mMinHeight + mMaxHeight) * 0.5f;
    }
    GameObject* Clone() const override { return new (std::nothrow) Observer(*this); }

    // ---- Camera commands: each sets an input the motion step flies by ----
    static constexpr float kMoveInput = 500.0f;
    static constexpr float kYawInput = 2.0943952f;   // 2 pi / 3 per second
    static constexpr float kPitchInput = 0.5235988f; // pi / 6 per second
    static constexpr float kZoomFieldOfView = 20.0f;
    static constexpr float kNormalFieldOfView = 60.0f;

    // All motion stops once, until a command moves the camera again.
    void ResetMotion()
    {
        if (mMotionReset != 0)
            return;
        mLinearInput = Vector3();
        mAngularInput = Vector3();
        mMotionReset = 1;
    }
    void MoveForward() { Start(), mLinearInput.x = kMoveInput; }
    void MoveBackward() { Start(), mLinearInput.x = -kMoveInput; }
    void MoveLeft() { Start(), mLinearInput.y = kMoveInput; }
    void MoveRight() { Start(), mLinearInput.y = -kMoveInput; }
    // Only in free flight.
    void MoveUp()
    {
        Start();
        if (mFollowing == 0)
            mLinearInput.z = kMoveInput;
    }
    void MoveDown()
    {
        Start();
        if (mFollowing == 0)
            mLinearInput.z = -kMoveInput;
    }
    // In free flight the camera turns; following, it circles the platoon (slower when zoomed).
    void TurnLeft() { Turn(1.0f); }
    void TurnRight() { Turn(-1.0f); }
    void IncreasePitch() { Start(), mAngularInput.y = mZoomed ? kPitchInput * 0.5f : kPitchInput; }
    void DecreasePitch() { Start(), mAngularInput.y = mZoomed ? -kPitchInput * 0.5f : -kPitchInput; }
    void StopForward() { mLinearInput.x = 0.0f; }
    void StopSideways() { mLinearInput.y = 0.0f; }
    void StopVertical() { mLinearInput.z = 0.0f; }
    void StopTurn()
    {
        sSpinRate = 0.0f;
        mAngularInput.z = 0.0f;
        mOrbitRate = 0.0f;
    }
    void StopPitch() { mAngularInput.y = 0.0f; }

    // Aims the camera at the object; the placement over the ground comes with the camera code.
    void LookAt(const GameObject* object)
    {
        if (object != nullptr)
            mLookAtId = object->mId;
    }
    // Follows the object from now on (null: stops following).
    void Follow(const GameObject* object)
    {
        mFollowing = object != nullptr ? 1 : 0;
        mFollowedId = object != nullptr ? object->mId : kNoObjectId;
        mFollowTimer = 0.0f;
    }
    // The followed object's id; none while not following.
    ObjectId GetFollowedId() const { return mFollowing != 0 ? mFollowedId : kNoObjectId; }
    // The view transform from the position toward the point one unit ahead (the body's x axis),
    // world z up: the columns are the camera's x, y and z axes, z pointing back.
    void GetViewMatrix(Matrix& out) const
    {
        const Vector3 position = GetPosition();
        const Vector3 ahead = position + GetOrientation().Rotate(Vector3(1.0f, 0.0f, 0.0f));
        Vector3 z = position - ahead;
        z.Normalize();
        Vector3 x = Vector3(0.0f, 0.0f, 1.0f).Cross(z);
        x.Normalize();
        Vector3 y = z.Cross(x);
        y.Normalize();
        out = Matrix(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z, -x.Dot(position), -y.Dot(position), -z.Dot(position));
    }
    // The narrow (20 degrees) or normal (60 degrees) field of view of the renderer.
    void SetZoomView(bool zoomed);
    // In the 3-D view: the object is active, within the camera's far distance and half its field of
    // view of the camera's heading, and in the camera's line of sight.
    bool IsObjectInView(ObjectId id) const;

    // The debug console's setters: the follow offset's length, its ground length and its height;
    // the pitch limits in degrees.
    void SetZoom(float distance);
    void SetCameraDistance(float distance);
    void SetCameraHeight(float height) { mFollowOffset.z = height; }
    void SetMaxPitch(float degrees) { mMaxPitch = degrees * 0.017453292f; }
    void SetMinPitch(float degrees) { mMinPitch = degrees * 0.017453292f; }

    // The rectangle the camera stays in (the terrain's world rectangle).
    void SetBounds(const Vector2& minimum, const Vector2& maximum)
    {
        mBoundsMin = minimum;
        mBoundsMax = maximum;
    }
    void SetMinHeight(float height) { mMinHeight = height; }
    void SetMaxHeight(float height) { mMaxHeight = height; }

    // Camera position relative to the followed platoon, in world axes (z is the height).
    Vector3 mFollowOffset{-75.0f, 0.0f, 30.0f};
    Vector2 mBoundsMin;
    Vector2 mBoundsMax;
    float mMinHeight = kDefaultMinHeight;
    float mMaxHeight = kDefaultMaxHeight;
    float mHeadingX = 1.0f;
    float mHeadingY = 0.0f;
    float mMaxPitch = 0.34906584f;
    float mMinPitch = -0.34906584f;
    // Radians per second by which the follow offset turns about the vertical.
    float mOrbitRate = 0.0f;
    // Forward, sideways and vertical speed asked for; roll, pitch and yaw rates asked for.
    Vector3 mLinearInput;
    Vector3 mAngularInput;
    int32_t mMotionReset = 1;
    // The free-flight turn, shared by the process; grows with the yaw input.
    static inline float sSpinRate = 0.0f;
    // Set with the 20-degree field of view; chooses the nearer detail distances.
    bool mZoomed = false;
    uint8_t mFollowing = 0;
    ObjectId mFollowedId = kNoObjectId;
    // The free-flight timing values; the second is cleared when following starts.
    float mFlightTime = 2.0f;
    float mFollowTimer = 0.0f;
    ObjectId mLookAtId = kNoObjectId;

private:
    void Start()
    {
        if (mMotionReset == 0)
            ResetMotion();
    }
    void Turn(float sign)
    {
        if (mFollowing != 0) {
            mOrbitRate = sign * (mZoomed ? kYawInput * 0.5f : kYawInput);
            return;
        }
        Start();
        mAngularInput.z = sign * kYawInput;
    }
};
