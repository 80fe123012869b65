// Cameras: construction, binding to a viewport, and the two ways of placing the view.
#include "common/renderer/Camera.h"

Camera::Camera() = default;

Camera::~Camera()
{
    mCallback = nullptr;
    mViewport.reset();
}

void Camera::Init(Viewport* viewport, const char* name)
{
    mViewport.reset(viewport);
    mName = name != nullptr ? name : "";
}

void Camera::SetPosition(float x, float y, float z)
{
    mPosition = Vector3(x, y, z);
    mUseOrientation = 1;
}

void Camera::LookAt(const Vector3& target, const Vector3& up)
{
    mTarget = target;
    mUp = up;
    mUseOrientation = 0;
}
