// A named view: its viewport, where it looks from and how, its projection values and the scene it draws.
#pragma once

#include <memory>

#include "common/renderer/Viewport.h"
#include "core/Quat.h"
#include "core/String.h"
#include "core/Vector3.h"

class Camera;
// Draws the scene seen by the camera; called after the view is set.
using CameraCallback = void (*)(Camera* camera);

class Camera {
public:
    Camera();
    virtual ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    // Runs every frame before Apply; cameras that move by themselves do it here.
    virtual void Prepare() {}
    // Takes the viewport (owned from now on; null is allowed) and the name.
    virtual void Init(Viewport* viewport, const char* name);

    // Makes the viewport current, hands the renderer the camera's callback and has it draw the
    // scene from this camera. The renderer is passed in so a camera can be driven by anything
    // that offers these three operations.
    template <typename Target>
    void Apply(Target& renderer)
    {
        renderer.SetCurrentViewport(mViewport.get());
        renderer.SetSceneDrawCallback(mCallback);
        renderer.DrawScene(this);
    }

    // Replaces (and deletes) the viewport.
    void SetViewport(Viewport* viewport) { mViewport.reset(viewport); }
    Viewport* GetViewport() const { return mViewport.get(); }
    const String& GetName() const { return mName; }

    // Also switches from look-at to position and orientation.
    void SetPosition(float x, float y, float z);
    void SetOrientation(const Quat& orientation) { mOrientation = orientation; }
    // Looks from the position at the target with the given up direction until SetPosition.
    void LookAt(const Vector3& target, const Vector3& up);

    // Unused side planes; kept for derived cameras that cull for themselves.
    ViewPlane mPlanes[6];
    Vector3 mPosition;
    Quat mOrientation;
    // 1: the renderer applies the camera every frame; 0: it deletes the camera at the next frame.
    uint8_t mActive = 1;
    String mName;
    std::unique_ptr<Viewport> mViewport;
    CameraCallback mCallback = nullptr;
    // 1: the view comes from position and orientation; 0: from position, target and up.
    uint8_t mUseOrientation = 1;
    Vector3 mTarget{1.0f, 0.0f, 0.0f};
    Vector3 mUp{0.0f, 0.0f, 1.0f};
    float mFieldOfView = 3.14159265f * 0.49751243f; // radians
    float mAspectRatio = 1.0f;
    float mSecondFactor = 1.0f;
    float mFarPlane = 5000.0f;
};
