// A viewport: a rectangle of the back buffer and its clip volume on the 3-D device, with the side planes of its view.
#pragma once

#include <cstdint>

#include "core/Matrix4.h"
#include "core/Vector3.h"
#include "platform/Direct3D.h"
#include "platform/Window.h"

// The renderer's projection values, which the projection matrix, the view planes and the pick ray
// are built from.
struct ProjectionValues {
    float mNear = 1.0f;
    float mFar = 500.0f;
    float mFieldOfView = 1.5707964f; // radians
    float mAspect = 1.0f;
    float mXScale = 1.0f;
    float mYSign = -1.0f;
    float mXOffset = 0.0f;
    float mYOffset = 0.0f;

    // Near at or below 0 becomes 1, far at or below near becomes near + 1, as the renderer sets them.
    ProjectionValues Corrected() const;
    // The matrix the device is given (row vectors; w = t x view z), from the corrected values.
    Matrix4 BuildMatrix() const;
};

// A plane through the eye: inside points give nx*x + ny*y + nz*z + d >= 0.
struct ViewPlane {
    float nx = 0.0f;
    float ny = 0.0f;
    float nz = 1.0f;
    float d = 0.0f;
};

class Viewport {
public:
    Viewport() = default;
    // Clip volume x -1..1, y 1..-1, z 0..1, as the renderer creates every viewport.
    Viewport(int x, int y, int width, int height);
    ~Viewport();
    Viewport(const Viewport&) = delete;
    Viewport& operator=(const Viewport&) = delete;

    // Creates the device object, adds it to the device and sends the rectangle; the buffer size
    // is the back buffer's. False (and nothing held) when the device refuses.
    bool Initialize(IDirect3D2* direct3D, IDirect3DDevice2* device, int bufferWidth, int bufferHeight);
    // Sends the record to the device and recomputes the view planes. A refused record releases
    // the device object, so later updates fail too.
    bool Update();
    bool SetBackgroundMaterial(D3DMATERIALHANDLE material);
    // Takes the viewport off its device and releases it; safe to call twice.
    void Release();

    // Changes the rectangle; Update sends it. Negative values are refused.
    bool SetRect(int x, int y, int width, int height);
    // The projection the view planes follow; recomputes them.
    void SetProjection(const ProjectionValues& projection);
    const ProjectionValues& GetProjection() const { return mProjection; }

    uint32_t GetX() const { return mData.dwX; }
    uint32_t GetY() const { return mData.dwY; }
    uint32_t GetWidth() const { return mData.dwWidth; }
    uint32_t GetHeight() const { return mData.dwHeight; }
    bool IsInitialized() const { return mViewport != nullptr; }

    // World point to screen pixel through world x view x projection, mapped as the device maps
    // clip space onto this rectangle. False (screen 0, 0) for a point in the eye's plane.
    bool ProjectPoint(float screen[2], const Matrix4& worldViewProjection, const Vector3& point) const;
    // The unit world direction from the eye through the centre of a screen pixel. False (and a
    // zero direction) for an empty viewport.
    bool GetPickRay(Vector3& direction, const ProjectionValues& projection, const Matrix4& view,
                    const float screen[2]) const;

    IDirect3DViewport2* mViewport = nullptr;
    D3DVIEWPORT2 mData;
    // The whole back buffer, (0, 0) to (width - 1, height - 1).
    RECT mScreen{};
    ViewPlane mPlanes[4];

private:
    void ComputePlanes();

    // Held (with a reference) while the viewport is added to it, so the viewport can take itself
    // off the device whichever of the two goes first.
    IDirect3DDevice2* mDevice = nullptr;
    ProjectionValues mProjection;
};
