// A camera of the renderer: projection values and the callback run after it is applied.
#pragma once

class Camera;
using CameraCallback = void (*)(Camera* camera);

class Camera {
public:
    Camera() = default;
    virtual ~Camera() = default;

    void SetPosition(float x, float y, float z)
    {
        mX = x;
        mY = y;
        mZ = z;
    }

    float mFieldOfView = 1.0471976f;
    float mAspectRatio = 1.0f;
    float mFarPlane = 1000.0f;
    CameraCallback mCallback = nullptr;
    float mX = 0.0f;
    float mY = 0.0f;
    float mZ = 0.0f;
};
