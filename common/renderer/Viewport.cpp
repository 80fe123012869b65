// Viewports on the 3-D device, their view planes, and the mapping between world and screen.
#include "common/renderer/Viewport.h"

#include <cmath>

#include "core/DebugLog.h"

// Keeps one device viewport in step with a rectangle and a projection, and converts between world
// points and screen pixels. Initialize must succeed before Update can send the rectangle; Update
// and SetProjection both end in ComputePlanes, so the planes follow whichever changed last.
// ProjectPoint and GetPickRay need no device object: they read the rectangle in mData and take
// their matrices from the caller.
ProjectionValues ProjectionValues::Corrected() const
{
    ProjectionValues values = *this;
    // Written as a negated comparison so that NaN is replaced too. Near goes first because far is
    // checked against the corrected value: near 0 and far 0 become 1 and 2.
    if (!(values.mNear > 0.0f))
        values.mNear = 1.0f;
    if (!(values.mFar > values.mNear))
        values.mFar = values.mNear + 1.0f;
    return values;
}

Matrix4 ProjectionValues::BuildMatrix() const
{
    const ProjectionValues v = Corrected();
    const float t = std::tan(v.mFieldOfView * 0.5f);
    const float depth = v.mFar - v.mNear;
    Matrix4 m;
    m.m[0] = v.mXScale;
    m.m[5] = -(v.mAspect * v.mYSign);
    m.m[8] = v.mXOffset * t;
    m.m[9] = v.mYOffset * t;
    // After the divide by w = t * z, depth runs from 0 at near to 1 at far. With near 1, far 500
    // and t = 1, z = 1 gives 500/499 - 500/499 = 0, and z = 500 gives 500 / 500 = 1.
    m.m[10] = t * v.mFar / depth;
    m.m[11] = t;
    m.m[14] = -t * v.mNear * v.mFar / depth;
    m.m[15] = 0.0f;
    return m;
}

Viewport::Viewport(int x, int y, int width, int height)
{
    SetRect(x, y, width, height);
}

Viewport::~Viewport()
{
    Release();
}

bool Viewport::SetRect(int x, int y, int width, int height)
{
    // Checked before anything is stored, so a refused rectangle leaves the old one in place; cast
    // to DWORD, -1 would become 4294967295. Zero sizes pass.
    if (x < 0 || y < 0 || width < 0 || height < 0) {
        gDebugLog << "Viewport::SetRect(): refused rectangle " << x << ", " << y << ", " << width << " x " << height
                  << '\n';
        gDebugLog.Flush();
        return false;
    }
    mData.dwX = DWORD(x);
    mData.dwY = DWORD(y);
    mData.dwWidth = DWORD(width);
    mData.dwHeight = DWORD(height);
    return true;
}

bool Viewport::Initialize(IDirect3D2* direct3D, IDirect3DDevice2* device, int bufferWidth, int bufferHeight)
{
    // Drops whatever an earlier call created, so initializing again leaks neither the viewport nor
    // the device reference.
    Release();
    if (direct3D == nullptr || device == nullptr) {
        gDebugLog << "Viewport::Initialize(): no 3-D device\n";
        gDebugLog.Flush();
        return false;
    }
    if (direct3D->CreateViewport(&mViewport, nullptr) != D3D_OK || mViewport == nullptr) {
        mViewport = nullptr;
        return false;
    }
    if (device->AddViewport(mViewport) != D3D_OK) {
        // mDevice is still null here, so Release only drops the viewport object and does not try
        // to take it off a device that refused it.
        Release();
        return false;
    }
    mDevice = device;
    mDevice->AddRef();
    mScreen.left = 0;
    mScreen.top = 0;
    mScreen.right = bufferWidth > 0 ? bufferWidth - 1 : 0;
    mScreen.bottom = bufferHeight > 0 ? bufferHeight - 1 : 0;
    return Update();
}

bool Viewport::Update()
{
    if (mViewport == nullptr)
        return false;
    if (mViewport->SetViewport2(&mData) != D3D_OK) {
        Release();
        return false;
    }
    ComputePlanes();
    return true;
}

bool Viewport::SetBackgroundMaterial(D3DMATERIALHANDLE material)
{
    return mViewport != nullptr && mViewport->SetBackground(material) == D3D_OK;
}

void Viewport::Release()
{
    if (mViewport != nullptr) {
        // The viewport comes off the device while both references are still held. Nulling the
        // pointers afterwards makes a second call do nothing.
        if (mDevice != nullptr)
            mDevice->DeleteViewport(mViewport);
        mViewport->Release();
        mViewport = nullptr;
    }
    if (mDevice != nullptr) {
        mDevice->Release();
        mDevice = nullptr;
    }
}

void Viewport::SetProjection(const ProjectionValues& projection)
{
    mProjection = projection;
    ComputePlanes();
}

void Viewport::ComputePlanes()
{
    const ProjectionValues& p = mProjection;
    // Half the height of the view at the near plane: a field of view of 90 degrees and near 1 give
    // h = 1.
    const float h = std::tan(p.mFieldOfView * 0.5f) * p.mNear;
    const float x0 = (mData.dvClipX - p.mXOffset) * h * p.mAspect / p.mXScale;
    const float x1 = (mData.dvClipX + mData.dvClipWidth - p.mXOffset) * h * p.mAspect / p.mXScale;
    const float y0 = -((mData.dvClipY - p.mYOffset) * h / p.mYSign);
    const float y1 = -((mData.dvClipY - mData.dvClipHeight - p.mYOffset) * h / p.mYSign);
    // Walking the near rectangle in one direction makes every normal face the same side.
    const Vector3 corners[4] = {Vector3(x0, y0, p.mNear), Vector3(x1, y0, p.mNear), Vector3(x1, y1, p.mNear),
                                Vector3(x0, y1, p.mNear)};
    for (int i = 0; i < 4; ++i) {
        const Vector3& corner = corners[i];
        // The cross product of a near edge with its corner is normal to the plane through that
        // edge and the eye, so d stays 0. With the default projection and clip volume, the first
        // edge (2, 0, 0) and corner (-1, 1, 1) give (0, -2, 2), which accepts points with y <= z.
        // The planes come out as top, right, bottom, left.
        const Vector3 normal = (corners[(i + 1) % 4] - corner).Cross(corner);
        const float length = std::sqrt(normal.LengthSquared());
        ViewPlane plane;
        // A zero scale, field of view or near plane leaves no side to face.
        if (length > 0.0f && std::isfinite(length)) {
            plane.nx = normal.x / length;
            plane.ny = normal.y / length;
            plane.nz = normal.z / length;
        }
        mPlanes[i] = plane;
    }
}

bool Viewport::ProjectPoint(float screen[2], const Matrix4& worldViewProjection, const Vector3& point) const
{
    const Vector4 p = worldViewProjection.TransformVector4(Vector4(point.x, point.y, point.z, 1.0f));
    // Only a w of exactly 0 fails. A point behind the eye has a negative w and still returns true,
    // with its position mirrored.
    if (p.w == 0.0f) {
        screen[0] = 0.0f;
        screen[1] = 0.0f;
        return false;
    }
    screen[0] = (p.x / p.w + 1.0f) * 0.5f * float(mData.dwWidth) + float(mData.dwX);
    // Clip y points up and screen y down, hence the flip: in a 640 x 480 viewport at 0, 0, clip y
    // 1 lands on row 0 and -1 on 480.
    screen[1] = (1.0f - (p.y / p.w + 1.0f) * 0.5f) * float(mData.dwHeight) + float(mData.dwY);
    return true;
}

bool Viewport::GetPickRay(Vector3& direction, const ProjectionValues& projection, const Matrix4& view,
                          const float screen[2]) const
{
    direction = Vector3();
    const float sideScale = projection.mAspect * projection.mYSign;
    if (mData.dwWidth == 0 || mData.dwHeight == 0 || projection.mXScale == 0.0f || sideScale == 0.0f) {
        gDebugLog << "Viewport::GetPickRay(): no ray through an empty viewport or a flat projection\n";
        gDebugLog.Flush();
        return false;
    }
    const float t = std::tan(projection.mFieldOfView * 0.5f);
    // The 0.5 aims at the pixel's centre: column 0 of 640 gives 2 * 0.5 / 640 - 1, about -0.998.
    const float dx =
        ((2.0f * (screen[0] - float(mData.dwX) + 0.5f) / float(mData.dwWidth) - 1.0f) - projection.mXOffset) * t /
        projection.mXScale;
    const float dy =
        ((2.0f * (screen[1] - float(mData.dwY) + 0.5f) / float(mData.dwHeight) - 1.0f) - projection.mYOffset) * t /
        sideScale;
    // Back from view to world: the view rotation is orthonormal, so its inverse is its transpose.
    const Vector3 eye(dx, dy, 1.0f);
    // With row vectors, each world component is the eye-space direction dotted with one row of the
    // view matrix. The translation row is left out because a direction has no position.
    direction =
        Vector3(eye.Dot(Vector3(view.m[0], view.m[1], view.m[2])), eye.Dot(Vector3(view.m[4], view.m[5], view.m[6])),
                eye.Dot(Vector3(view.m[8], view.m[9], view.m[10])));
    direction.Normalize();
    return true;
}
