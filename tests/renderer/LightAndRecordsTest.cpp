// Directional lighting of vertex colours, the 32-byte vertex, mesh faces and index groups.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "common/renderer/Light.h"
#include "common/renderer/Mesh.h"
#include "common/renderer/MeshRecords.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Vertex.h"
#include "tests/renderer/KitTestSupport.h"

namespace {

// Checks the small data pieces that a mesh is drawn from: what a light adds to a vertex colour,
// how a vertex is stored and streamed, what a face answers before and after its indices are set,
// and how index groups and 4x4 matrices behave. The tests build their objects on the stack and
// compare them with worked numbers. The face test uses the renderer fixture, because a face
// without a material of its own gets one from gRenderer by colour. The light test changes the
// gamma of that same global object and sets it back to 1 at its end.
class MeshFaceTest : public kittest::RendererTest {};

TEST(DirectionalLightTest, AddsTheModulatedShareOfFacingSurfacesAndNeverTouchesAlpha)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        Vector3 normal;
        Color start;
        bool lit;
        float gamma;
        Color expected;
    };
    // A facing surface gets a share of 255: 200 x 255 >> 8 = 199, 100 gives 99 and 50 gives 49. At
    // gamma 2 the expected values fit light channels doubled to 400, 200 and 100 with the first
    // held at 255 before the shift, since 255 x 255 >> 8 = 254 and not 255.
    const Case cases[] = {
        {"normal along the light: nothing", {0, 0, -1}, Color(10, 20, 30, 40), true, 1.0f, Color(10, 20, 30, 40)},
        {"facing the light: (255 x c) >> 8", {0, 0, 1}, Color(0, 0, 0, 77), true, 1.0f, Color(199, 99, 49, 77)},
        {"channels saturate, alpha stays", {0, 0, 1}, Color(250, 250, 10, 9), true, 1.0f, Color(255, 255, 59, 9)},
        {"lit flag clear: nothing", {0, 0, 1}, Color(1, 2, 3, 4), false, 1.0f, Color(1, 2, 3, 4)},
        {"gamma scales the intensity", {0, 0, 1}, Color(0, 0, 0, 255), true, 2.0f, Color(254, 199, 99, 255)},
        {"a broken normal: nothing", {nan, 0, 1}, Color(5, 6, 7, 8), true, 1.0f, Color(5, 6, 7, 8)},
    };
    // The length of 3 must not count: the light keeps a unit direction, so a longer vector does
    // not make a brighter light.
    const DirectionalLight light(Vector3(0.0f, 0.0f, -3.0f));
    EXPECT_NEAR(light.mDirection.z, -1.0f, 1e-6f);
    for (const Case& c : cases) {
        gRenderer.SetGamma(c.gamma);
        Color colour = c.start;
        light.Illuminate(Vector3(), c.normal, colour, Color(200, 100, 50, 255), c.lit);
        EXPECT_EQ(colour.GetValue(), c.expected.GetValue()) << c.name;
    }
    gRenderer.SetGamma(1.0f);
}

TEST(DirectionalLightTest, ToLocalTurnsTheDirectionIntoTheObjectsFrameAndRestoreUndoesIt)
{
    DirectionalLight light(Vector3(1.0f, 0.0f, 0.0f));
    // The object is turned a quarter about z: world +x is its -y.
    light.ToLocal(Quat::FromAxisAngle(Vector3(0.0f, 0.0f, 1.0f), 1.5707964f));
    EXPECT_NEAR(light.mDirection.x, 0.0f, 1e-5f);
    EXPECT_NEAR(light.mDirection.y, -1.0f, 1e-5f);
    light.Restore();
    // Compared exactly, while the turned direction above is only held to 1e-5: rounding from a
    // second turn back would not be tolerated here.
    EXPECT_EQ(light.mDirection, Vector3(1.0f, 0.0f, 0.0f));
}

TEST(VertexTest, ConstructionsAlphaAndTheStreamForm)
{
    const Vertex opaque;
    EXPECT_EQ(opaque.diffuse, 0xFF000000u);
    EXPECT_EQ(opaque.specular, 0xFF000000u);
    const Vertex cleared{Vertex::Cleared{}};
    const unsigned char zero[32] = {};
    EXPECT_EQ(std::memcmp(&cleared, zero, 32), 0);

    Vertex v;
    v.SetColor(Color(1, 2, 3, 4));
    // Only the low byte is kept: 300 & 0xFF = 44 = 0x2C, which lands in the top byte above red 01,
    // green 02 and blue 03.
    v.SetAlpha(300);
    EXPECT_EQ(v.diffuse, 0x2C010203u);

    v.SetPosition(1.5f, -2.0f, 3.25f);
    v.SetTextureCoords(Vector2(0.25f, 0.75f));
    v.SetSpecular(Color(9, 8, 7, 6));
    v.SetRhw(0.5f);
    std::stringstream stream;
    v.Write(stream);
    EXPECT_EQ(stream.str().size(), size_t(Vertex::kStreamSize));
    Vertex back;
    back.SetRhw(7.0f);
    ASSERT_TRUE(back.Read(stream));
    EXPECT_EQ(back.rhw, 7.0f); // not in the stream: the target keeps its own
    back.rhw = v.rhw;
    EXPECT_EQ(std::memcmp(&back, &v, 32), 0);

    std::istringstream shortStream(stream.str().substr(0, 27));
    // The byte 0x11 occurs nowhere in back, so a Read that failed after storing part of its input
    // would show in the comparison below.
    shortStream.str(std::string(27, '\x11'));
    Vertex untouched = back;
    EXPECT_FALSE(untouched.Read(shortStream));
    EXPECT_EQ(std::memcmp(&untouched, &back, 32), 0);
}

TEST_F(MeshFaceTest, AFreshFaceHasItsDefaultsAndDrawsInItsFirstRecordsColour)
{
    const MeshFace fresh;
    EXPECT_EQ(fresh.mMaterial, -1);
    EXPECT_EQ(fresh.mValue, -1);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(fresh.GetPositionIndex(k), -1);
        EXPECT_EQ(fresh.GetRecordIndex(k), -1);
    }
    EXPECT_EQ(fresh.mNormal, Vector3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(fresh.GetMaterial(), nullptr); // no record to take a colour from
    Vector3 unused;
    EXPECT_FALSE(fresh.GetCornerPosition(0, unused));

    Mesh mesh;
    mesh.SetVertex(0, 0.0f, 0.0f, 0.0f);
    mesh.SetVertex(1, 2.0f, 0.0f, 0.0f);
    mesh.SetVertex(2, 0.0f, 2.0f, 0.0f);
    mesh.GetRecord(0).color = Color(10, 20, 30, 255);
    mesh.GetRecord(1).color = Color(99, 99, 99, 255);
    MeshFace& face = mesh.GetFace(0);
    face.mMesh = &mesh;
    face.SetPositionIndices(0, 1, 2);
    // Records 0 and 1 have different colours, so the material matches only if the face takes its
    // colour from its first record.
    face.SetRecordIndices(0, 1, 1);
    EXPECT_EQ(face.GetMaterial(), gRenderer.GetColorMaterial(Color(10, 20, 30, 255)));

    const Vector3 normal = face.ComputePlane();
    EXPECT_NEAR(normal.z, 1.0f, 1e-5f);
    EXPECT_NEAR(face.mDistance, 0.0f, 1e-6f);
    face.mExtra = 5;
    MeshFace copy;
    copy = face;
    // Assignment carries the indices over but leaves mExtra at its default.
    EXPECT_EQ(copy.mExtra, 0u);
    EXPECT_EQ(copy.GetRecordIndex(2), 1);

    // A degenerate face gets no normal rather than a broken one.
    face.SetPositionIndices(0, 0, 1);
    // Corners 0 and 1 are the same position, so one edge has no length and the cross product is
    // zero.
    EXPECT_EQ(face.ComputePlane(), Vector3());
}

TEST(MeshGroupTest, IndicesGrowOnWriteAndCopiesAreDeep)
{
    MeshGroup group;
    EXPECT_EQ(group.mName, "unnamed");
    group.SetIndices("turret", 0, 2);
    EXPECT_EQ(group.mSet, 1);
    EXPECT_EQ(group.GetCount(), 2);
    // Writing at 6 into a group of 2 grows it to 7 entries, while the negative position further
    // down is ignored and leaves the count alone.
    group.SetIndex(6, 42);
    EXPECT_EQ(group.GetCount(), 7);
    EXPECT_EQ(group.mIndices[6], 42);
    group.SetIndex(-1, 9);
    EXPECT_EQ(group.GetCount(), 7);
    MeshGroup copy;
    copy = group;
    copy.mIndices[6] = 1;
    EXPECT_EQ(group.mIndices[6], 42);
    group.Clear();
    EXPECT_EQ(group.mSet, 0);
}

TEST(Matrix4HelpersTest, RotationsProductsAndPoints)
{
    Matrix4 z;
    Matrix4RotationZ(z, 1.5707964f);
    // Two quarter turns take +x to -x whichever way the rotation runs, so this checks the product
    // only; the sign is pinned by the x rotation below.
    Matrix4 twice = Matrix4Multiply(z, z);
    const Vector3 turned = Matrix4TransformPoint(twice, Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(turned.x, -1.0f, 1e-6f);
    EXPECT_NEAR(turned.y, 0.0f, 1e-6f);
    Matrix4 scaled;
    Matrix4Identity(scaled);
    // With no translation or projection, a point's w becomes m[15], and the result is divided by
    // it: (4, 2, 6) / 2 = (2, 1, 3).
    scaled.m[15] = 2.0f;
    EXPECT_EQ(Matrix4TransformPoint(scaled, Vector3(4.0f, 2.0f, 6.0f)), Vector3(2.0f, 1.0f, 3.0f));
    Matrix4 zero;
    Matrix4Zero(zero);
    Matrix4 x;
    Matrix4RotationX(x, 0.5f);
    EXPECT_EQ(x.m[6], -std::sin(0.5f));
    for (float element : Matrix4Multiply(zero, x).m)
        EXPECT_EQ(element, 0.0f);
}

} // namespace
