// Viewports on the platform device, their view planes, world-to-screen projection, pick rays and cameras.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/renderer/Camera.h"
#include "common/renderer/RenderStateCache.h"
#include "common/renderer/Viewport.h"
#include "core/Matrix.h"
#include "tests/renderer/DeviceTestSupport.h"

using namespace devicetest;

namespace {

// Width and height of the render target. The viewports below depend on it: 8 + 48 and 4 + 40 fit
// within 64, while 40 + 32 is meant not to.
constexpr int kSize = 64;

// Row by column on flat, row-major arrays. Vectors are rows, as in Direct3D, so a is applied
// first: view times projection, not the reverse.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b)
{
    Matrix4 r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[4 * i + k] * b.m[4 * k + j];
            r.m[4 * i + j] = sum;
        }
    }
    return r;
}

// Copies without transposing, as both sides are row-major: element 7 lands in m[1][3].
D3DMATRIX ToDevice(const Matrix4& a)
{
    D3DMATRIX m;
    for (int i = 0; i < 16; ++i)
        m.m[i / 4][i % 4] = a.m[i];
    return m;
}

// Googletest builds a new fixture for each test, so a test may release the device without harm to
// the others.
class ViewportTest : public ::testing::Test {
protected:
    TestDevice mDevice{kSize, kSize, false};
};

TEST_F(ViewportTest, InitializeAddsTheViewportAndKeepsTheBufferRectangle)
{
    Viewport viewport(8, 4, 48, 40);
    ASSERT_TRUE(viewport.Initialize(mDevice.m3D, mDevice.mDevice, kSize, kSize));
    EXPECT_TRUE(viewport.IsInitialized());
    // The rectangle comes from the buffer size passed in, not from the viewport, whose right edge
    // is at 56; its last column and row are inclusive.
    EXPECT_EQ(viewport.mScreen.right, kSize - 1);
    EXPECT_EQ(viewport.mScreen.bottom, kSize - 1);
    // The device knows it: it can become current and be cleared.
    EXPECT_EQ(mDevice.mDevice->SetCurrentViewport(viewport.mViewport), D3D_OK);
    D3DVIEWPORT2 data;
    ASSERT_EQ(viewport.mViewport->GetViewport2(&data), D3D_OK);
    EXPECT_EQ(data.dwX, 8u);
    EXPECT_EQ(data.dwHeight, 40u);
    // The clip volume starts at y = 1, its top, and is 2 wide, which matches the -1 to 1 range of
    // projected x and y.
    EXPECT_EQ(data.dvClipY, 1.0f);
    EXPECT_EQ(data.dvClipWidth, 2.0f);
}

TEST_F(ViewportTest, RefusedRecordsReleaseTheViewport)
{
    struct Case {
        const char* name;
        int x, y, width, height;
        bool injectFailure;
    };
    // One cause of refusal per row: an injected error on a good rectangle, one reaching to 72 on a
    // target 64 wide, and one with no width.
    const Case cases[] = {
        {"device failure", 0, 0, 32, 32, true},
        {"outside the target", 40, 0, 32, 32, false},
        {"empty", 0, 0, 0, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Viewport viewport(c.x, c.y, c.width, c.height);
        if (c.injectFailure)
            platform::InjectFailure("Viewport::SetViewport2", E_FAIL);
        EXPECT_FALSE(viewport.Initialize(mDevice.m3D, mDevice.mDevice, kSize, kSize));
        EXPECT_FALSE(viewport.IsInitialized());
        // Later updates and background changes fail instead of touching a released object.
        viewport.SetRect(0, 0, 16, 16);
        // The new rectangle would fit the target, so the refusal can only come from the viewport
        // having been released.
        EXPECT_FALSE(viewport.Update());
        EXPECT_FALSE(viewport.SetBackgroundMaterial(0));
        // An injected failure left armed would make the next case fail for the wrong reason.
        platform::ClearInjectedFailures();
    }
    // Opened after the loop, so it counts only the line logged by the constructor for the negative
    // position, which also leaves the width at 0.
    LogCapture log;
    Viewport negative(-1, 0, 10, 10);
    EXPECT_EQ(log.mLines.size(), 1u);
    EXPECT_EQ(negative.GetWidth(), 0u);
}

TEST_F(ViewportTest, OutlivingItsDeviceIsSafe)
{
    const int before = platform::LiveDisplayObjects();
    {
        Viewport viewport(0, 0, 32, 32);
        ASSERT_TRUE(viewport.Initialize(mDevice.m3D, mDevice.mDevice, kSize, kSize));
        // The renderer may release the device before a camera lets go of its viewport.
        mDevice.ReleaseDevice();
        // Must succeed on the viewport object still held, with the device already released. The
        // inner scope then destroys the viewport before the objects are counted.
        EXPECT_TRUE(viewport.Update());
    }
    EXPECT_LT(platform::LiveDisplayObjects(), before);
}

TEST_F(ViewportTest, PlanesFaceTheInsideOfTheView)
{
    Viewport viewport(0, 0, 64, 32);
    ProjectionValues projection;
    projection.mAspect = 2.0f; // the viewport is twice as wide as high
    viewport.SetProjection(projection);
    struct Case {
        Vector3 point;
        bool inside;
    };
    // 90 degrees: the sides are at |y| = z and, with the aspect, |x| = 2z.
    const Case cases[] = {
        {{0.0f, 0.0f, 5.0f}, true},   {{9.0f, 0.0f, 5.0f}, true},    {{-9.0f, 4.0f, 5.0f}, true},
        {{11.0f, 0.0f, 5.0f}, false}, {{-11.0f, 0.0f, 5.0f}, false}, {{0.0f, 6.0f, 5.0f}, false},
        {{0.0f, -6.0f, 5.0f}, false}, {{0.0f, 0.0f, -5.0f}, false},
    };
    for (const Case& c : cases) {
        bool inside = true;
        for (const ViewPlane& plane : viewport.mPlanes) {
            // With unit normals and d = 0 the planes pass through the eye, and the sum below is
            // the point's distance from each plane.
            EXPECT_NEAR(plane.nx * plane.nx + plane.ny * plane.ny + plane.nz * plane.nz, 1.0f, 1e-5f);
            EXPECT_EQ(plane.d, 0.0f);
            // A point is inside when it is behind none of the planes; one exactly on a plane
            // counts as inside. At z = 5 the sides are at |x| = 10 and |y| = 5, so x = 9 passes
            // and x = 11 fails.
            inside = inside && plane.nx * c.point.x + plane.ny * c.point.y + plane.nz * c.point.z >= 0.0f;
        }
        EXPECT_EQ(inside, c.inside) << c.point;
    }
}

// Draws single points through the device with a camera's matrices and finds where they land.
class ScreenMappingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes Googletest skip the test body, so the tests can rely on a
        // working viewport.
        ASSERT_TRUE(mViewport.Initialize(mDevice.m3D, mDevice.mDevice, kSize, kSize));
        ASSERT_EQ(mDevice.mDevice->SetCurrentViewport(mViewport.mViewport), D3D_OK);
        mCache.SetDevice(mDevice.mDevice, false, false);
        mCache.ApplyDefaultStates();
        // About 1.04, while the viewport's own ratio is 48/40 = 1.2. With the x scale and offset
        // also off their neutral values, a mapping that ignored one of them would miss the pixel.
        mProjection.mAspect = 40.0f / 48.0f * 1.25f;
        mProjection.mXScale = 0.9f;
        mProjection.mXOffset = 0.1f;
        mProjection.mFieldOfView = 1.2f;
        mProjection.mFar = 200.0f;
        mView = Matrix4(Matrix::LookAt(kEye, Vector3(3.0f, 20.0f, 1.0f), Vector3(0.0f, 0.0f, 1.0f)));
        // The tests multiply only view and projection, so the world transform must be the identity
        // for the device to agree with them.
        D3DMATRIX world = ToDevice(Matrix4());
        D3DMATRIX view = ToDevice(mView);
        D3DMATRIX projection = ToDevice(mProjection.BuildMatrix());
        ASSERT_EQ(mDevice.mDevice->SetTransform(D3DTRANSFORMSTATE_WORLD, &world), D3D_OK);
        ASSERT_EQ(mDevice.mDevice->SetTransform(D3DTRANSFORMSTATE_VIEW, &view), D3D_OK);
        ASSERT_EQ(mDevice.mDevice->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection), D3D_OK);
    }

    // The pixel the device lit for one point, or (-1, -1).
    std::pair<int, int> DrawPoint(const Vector3& point)
    {
        // Wipes the previous point, since the search below takes any non-zero pixel as lit.
        mDevice.FillTarget(0);
        D3DLVERTEX vertex;
        vertex.x = point.x, vertex.y = point.y, vertex.z = point.z;
        vertex.color = 0xFFFFFFFF;
        // Direct3D reads the fog factor from the specular alpha: 0xFF means no fog, and the zero
        // colour adds nothing, so the point stays white.
        vertex.specular = 0xFF000000;
        // EXPECT rather than ASSERT, because Googletest's fatal checks cannot be used in a
        // function that returns a value.
        EXPECT_EQ(mDevice.mDevice->BeginScene(), D3D_OK);
        EXPECT_EQ(mDevice.mDevice->DrawPrimitive(D3DPT_POINTLIST, D3DVT_LVERTEX, &vertex, 1, 0), D3D_OK);
        EXPECT_EQ(mDevice.mDevice->EndScene(), D3D_OK);
        const std::vector<uint16_t> pixels = mDevice.ReadPixels(kSize, kSize);
        std::pair<int, int> found{-1, -1};
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                if (pixels[size_t(y * kSize + x)] != 0) {
                    EXPECT_EQ(found.first, -1) << "more than one pixel lit";
                    found = {x, y};
                }
            }
        }
        return found;
    }

    static constexpr Vector3 kEye{-2.0f, -6.0f, 3.0f};
    // Declared before the viewport and the cache, so it is built before them and destroyed after
    // them.
    TestDevice mDevice{kSize, kSize, false};
    // Away from the target's corner, so a projection that forgot the viewport's position would be
    // off by 8 and 4 pixels.
    Viewport mViewport{8, 4, 48, 40};
    RenderStateCache mCache;
    ProjectionValues mProjection;
    Matrix4 mView;
};

// Each point must fall inside the viewport, or the device lights no pixel and the test stops. The
// first is the point the view looks at, on the view axis.
const Vector3 kPoints[] = {
    {3.0f, 20.0f, 1.0f}, {0.0f, 10.0f, 0.0f}, {9.0f, 14.0f, 4.0f}, {-4.0f, 30.0f, -2.0f}, {6.5f, 8.0f, 3.5f},
};

TEST_F(ScreenMappingTest, ProjectPointLandsOnThePixelTheDeviceDraws)
{
    // The device got the same projection matrix, so this test compares ProjectPoint with the
    // device; an error in BuildMatrix itself would affect both sides alike.
    const Matrix4 worldViewProjection = Multiply(mView, mProjection.BuildMatrix());
    for (const Vector3& point : kPoints) {
        SCOPED_TRACE(::testing::Message() << point);
        float screen[2];
        ASSERT_TRUE(mViewport.ProjectPoint(screen, worldViewProjection, point));
        const auto [x, y] = DrawPoint(point);
        ASSERT_GE(x, 0);
        // The device's pixel holds the projected position.
        EXPECT_NEAR(float(x) + 0.5f, screen[0], 0.51f);
        // Half a pixel plus 0.01 for rounding. A position of 20.3 lies in pixel 20, whose centre
        // 20.5 is 0.2 away.
        EXPECT_NEAR(float(y) + 0.5f, screen[1], 0.51f);
    }
    // A point in the eye's plane has no screen position.
    float screen[2] = {5.0f, 5.0f};
    // At the eye w is 0 and there is nothing to divide by. The call must return false and also
    // overwrite the 5 put there beforehand.
    EXPECT_FALSE(mViewport.ProjectPoint(screen, worldViewProjection, kEye));
    EXPECT_EQ(screen[0], 0.0f);
}

TEST_F(ScreenMappingTest, PickRayThroughAProjectedPointHitsIt)
{
    const Matrix4 worldViewProjection = Multiply(mView, mProjection.BuildMatrix());
    for (const Vector3& point : kPoints) {
        SCOPED_TRACE(::testing::Message() << point);
        float screen[2];
        ASSERT_TRUE(mViewport.ProjectPoint(screen, worldViewProjection, point));
        // The ray runs through pixel centres: the pixel whose centre is the projected point.
        const float pixel[2] = {screen[0] - 0.5f, screen[1] - 0.5f};
        Vector3 direction;
        // Takes the projection values and the view apart, so it must undo aspect, scale, offset
        // and field of view itself instead of inverting the matrix used above.
        ASSERT_TRUE(mViewport.GetPickRay(direction, mProjection, mView, pixel));
        Vector3 expected = point - kEye;
        // Brought to unit length, which the pick ray must have too; the direction is in world
        // space and starts at the eye.
        expected = expected / std::sqrt(expected.LengthSquared());
        EXPECT_NEAR(direction.x, expected.x, 2e-3f);
        EXPECT_NEAR(direction.y, expected.y, 2e-3f);
        EXPECT_NEAR(direction.z, expected.z, 2e-3f);
    }
    LogCapture log;
    // Has no rectangle, so no ray can be formed: the call must fail, log one line and zero the
    // direction, which starts at (1, 1, 1) to make that visible.
    Viewport empty;
    Vector3 direction(1.0f, 1.0f, 1.0f);
    const float pixel[2] = {0.0f, 0.0f};
    EXPECT_FALSE(empty.GetPickRay(direction, mProjection, mView, pixel));
    EXPECT_EQ(direction, Vector3());
    EXPECT_EQ(log.mLines.size(), 1u);
}

TEST(ProjectionValuesTest, BuildCorrectsNearAndFar)
{
    struct Case {
        float nearPlane, farPlane, expectedNear, expectedFar;
    };
    // Near is corrected first: 0 and -2 become 1. Far must then lie beyond it, or it becomes near
    // + 1: 5 and 5 give 6, and -2 with 0.5 gives 1 and 2.
    const Case cases[] = {
        {1.0f, 500.0f, 1.0f, 500.0f}, {0.0f, 10.0f, 1.0f, 10.0f}, {5.0f, 5.0f, 5.0f, 6.0f}, {-2.0f, 0.5f, 1.0f, 2.0f}};
    for (const Case& c : cases) {
        ProjectionValues values;
        values.mNear = c.nearPlane;
        values.mFar = c.farPlane;
        const Matrix4 m = values.BuildMatrix();
        // z/w is 0 on the near plane and 1 on the far plane.
        for (const auto& [depth, expected] : {std::pair{c.expectedNear, 0.0f}, std::pair{c.expectedFar, 1.0f}}) {
            const Vector4 p = m.TransformVector4(Vector4(0.0f, 0.0f, depth, 1.0f));
            EXPECT_NEAR(p.z / p.w, expected, 1e-5f) << c.nearPlane << " " << c.farPlane;
        }
    }
}

// Records what applying a camera asks of the renderer.
struct RecordingRenderer {
    // This type has no base class, so Camera::Apply has to find these three methods by name; they
    // must keep matching its calls. Null arguments are recorded under names of their own.
    void SetCurrentViewport(Viewport* viewport) { calls.push_back(viewport != nullptr ? "viewport" : "no viewport"); }
    void SetSceneDrawCallback(CameraCallback callback) { calls.push_back(callback != nullptr ? "callback" : "none"); }
    void DrawScene(Camera* camera) { calls.push_back(camera != nullptr ? "draw" : "draw nothing"); }
    std::vector<std::string> calls;
};

// Only its address matters: the recorder notes whether a callback was set and does not call it.
void DrawNothing(Camera*) {}

TEST(CameraTest, StartsActiveLookingFromItsOrientation)
{
    Camera camera;
    EXPECT_EQ(camera.mActive, 1);
    EXPECT_EQ(camera.mUseOrientation, 1);
    EXPECT_EQ(camera.mOrientation, Quat());
    EXPECT_EQ(camera.mTarget, Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(camera.mUp, Vector3(0.0f, 0.0f, 1.0f));
    // In radians, about 89.55 degrees, slightly under a right angle.
    EXPECT_NEAR(camera.mFieldOfView, 1.5629815f, 1e-6f);
    EXPECT_EQ(camera.mFarPlane, 5000.0f);
    EXPECT_EQ(camera.GetViewport(), nullptr);
    EXPECT_EQ(camera.mCallback, nullptr);
}

TEST(CameraTest, PositionSwitchesBackFromLookAt)
{
    Camera camera;
    camera.LookAt(Vector3(5.0f, 5.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(camera.mUseOrientation, 0);
    camera.SetPosition(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(camera.mUseOrientation, 1);
    EXPECT_EQ(camera.mPosition, Vector3(1.0f, 2.0f, 3.0f));
    // The old target is kept, though the camera no longer looks by it.
    EXPECT_EQ(camera.mTarget, Vector3(5.0f, 5.0f, 0.0f));
}

TEST(CameraTest, ApplySetsViewportAndCallbackBeforeDrawing)
{
    TestDevice device(kSize, kSize, false);
    // On the heap because Init hands it to the camera, which deletes it. Deleting it here as well
    // would free it twice.
    auto* viewport = new Viewport(0, 0, 32, 32);
    ASSERT_TRUE(viewport->Initialize(device.m3D, device.mDevice, kSize, kSize));
    // Counted with the viewport alive; the camera's scope ends before the second count and before
    // the device goes.
    const int withViewport = platform::LiveDisplayObjects();
    {
        Camera camera;
        camera.Init(viewport, "Main Camera");
        EXPECT_EQ(camera.GetViewport(), viewport);
        EXPECT_STREQ(camera.GetName().GetText(), "Main Camera");

        RecordingRenderer renderer;
        // Without a callback, null must still be passed on, recorded as "none", so that one set by
        // an earlier camera does not stay in force.
        camera.Apply(renderer);
        camera.mCallback = DrawNothing;
        camera.Apply(renderer);
        EXPECT_EQ(renderer.calls,
                  (std::vector<std::string>{"viewport", "none", "draw", "viewport", "callback", "draw"}));
    }
    // The camera owned its viewport and took it off the device.
    EXPECT_LT(platform::LiveDisplayObjects(), withViewport);
}

} // namespace
