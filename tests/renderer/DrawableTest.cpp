// Drawables: batches built from meshes within the driver's vertex limit, two-sided faces, the
// opaque and translucent passes and their states, the stream form, relighting and sprites.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/renderer/Drawable.h"
#include "common/renderer/Light.h"
#include "common/renderer/Material.h"
#include "common/renderer/Mesh.h"
#include "common/renderer/QuadSprite.h"
#include "tests/renderer/KitTestSupport.h"

namespace {

// An empty class gives these tests a suite name of their own; the set-up is all in RendererTest.
class DrawableTest : public kittest::RendererTest {};

// A strip of count triangles over count + 2 positions, one record per position, all on material.
std::unique_ptr<Mesh> StripMesh(int count, Material* material, Color colour = Color(100, 100, 100, 255))
{
    auto mesh = std::make_unique<Mesh>();
    mesh->mName = "strip";
    // Sized first: the arrays grow one element at a time.
    mesh->mPositions.SetSize(count + 2);
    mesh->mRecords.SetSize(count + 2);
    for (int i = 0; i < count + 2; ++i) {
        // The points zigzag between y = 0 and y = 1 while x moves on at every second one: (0,0),
        // (0,1), (1,0), (1,1) and so on, all at z = 5.
        mesh->SetVertex(i, Vector3(float(i / 2), float(i % 2), 5.0f));
        MeshVertex& record = mesh->GetRecord(i);
        // The normal points back along z, so a light shining along +z meets every record head on.
        // The relighting test counts on this.
        record.normal = Vector3(0.0f, 0.0f, -1.0f);
        record.color = colour;
    }
    mesh->mFaces.SetSize(count);
    for (int i = 0; i < count; ++i) {
        MeshFace& face = mesh->GetFace(i);
        // The mesh stays at one address when the unique_ptr is returned, so this pointer remains
        // good for as long as the caller keeps the mesh.
        face.mMesh = mesh.get();
        // Every face wound alike: clockwise seen from the origin.
        if (i % 2 == 0) {
            face.SetPositionIndices(i, i + 1, i + 2);
            face.SetRecordIndices(i, i + 1, i + 2);
        } else {
            // Odd faces swap their last two corners. Face 1 takes points 1, 3, 2, which are (0,1),
            // (1,1), (1,0); in the order 1, 2, 3 it would turn the other way from face 0.
            face.SetPositionIndices(i, i + 2, i + 1);
            face.SetRecordIndices(i, i + 2, i + 1);
        }
        // The values run 0, 1, 2, 0, 1, 2, so a filter that refuses one of them drops every third
        // face.
        face.mValue = i % 3;
        face.SetMaterial(material);
    }
    // Needs all positions in place, so it comes last.
    mesh->ComputeBounds();
    return mesh;
}

// A material of its own, so that no other test's settings reach it.
Material* OwnMaterial(const char* name)
{
    // The fields are set outright, so a test starts from a one-sided, opaque material without
    // illumination, whatever the entry held before.
    Material* material = gRenderer.GetMaterial(name, true);
    material->mTwoSided = false;
    material->mAlpha = 255;
    material->mIllumination = 0.0f;
    return material;
}

class DrawableModeTest : public ::testing::TestWithParam<int> {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a renderer that
    // did not start.
    void SetUp() override { ASSERT_TRUE(mHarness.Start(GetParam())); }
    bool Software() const { return GetParam() != 0; }

    // gtest builds a new fixture for each test and each parameter, so every run has its own
    // harness.
    kittest::RendererHarness mHarness;
};

// Only the triangle counts differ between the modes. The culling checks are the same for both:
// D3DCULL_NONE is sent at some point and D3DCULL_CCW is the last state call.
TEST_P(DrawableModeTest, TwoSidedFacesAreTwoTrianglesInSoftwareAndOneDrawnWithoutCullingInHardware)
{
    Material* material = OwnMaterial("drawable\\twosided.bmp");
    material->mTwoSided = true;
    auto mesh = StripMesh(1, material);
    MeshTriangleList list;
    ASSERT_TRUE(list.Build(*mesh, nullptr));
    ASSERT_EQ(list.GetOpaqueBatches().size(), 1u);
    EXPECT_EQ(list.GetOpaqueBatches()[0]->GetTriangleCount(), Software() ? 2u : 1u);

    platform::SetCallRecording(true);
    gRenderer.BeginScene();
    // Read after BeginScene, so that anything the scene's start changes is not blamed on the draw.
    // The triangle counter is cleared here for the same reason.
    const uint32_t cull = gRenderer.mStateCache.GetCullMode();
    gRenderer.mTrianglesDrawn = 0;
    EXPECT_TRUE(list.Draw(0, Drawable::kOpaquePass));
    gRenderer.EndScene();
    EXPECT_EQ(gRenderer.mTrianglesDrawn, Software() ? 2u : 1u);
    EXPECT_EQ(gRenderer.mStateCache.GetCullMode(), cull);
    std::vector<std::string> calls = devicetest::StateCalls();
    const std::string cullNone = devicetest::RenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    EXPECT_NE(std::find(calls.begin(), calls.end(), cullNone), calls.end());
    // The cached mode checked above is only the renderer's own record; this looks at what the
    // device was last told.
    EXPECT_EQ(calls.back(), devicetest::RenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW)) << "restored after";
}

TEST_P(DrawableModeTest, TheTranslucentPassBlendsAndRestoresAndAnEmptyPassTouchesNothing)
{
    Material* opaque = OwnMaterial("drawable\\opaque.bmp");
    auto solid = StripMesh(2, opaque);
    MeshTriangleList solidList;
    ASSERT_TRUE(solidList.Build(*solid, nullptr));
    EXPECT_EQ(solidList.mBlended, 0);
    platform::SetCallRecording(true);
    platform::ClearRecordedCalls();
    gRenderer.BeginScene();
    // The list has no translucent batch, so there is nothing to draw, and that still counts as
    // success.
    EXPECT_TRUE(solidList.Draw(0, Drawable::kTranslucentPass));
    gRenderer.EndScene();
    // The calls were cleared before BeginScene, so starting and ending the scene must send no
    // render state either.
    EXPECT_EQ(platform::RecordedCallNames("Device::SetRenderState").size(), 0u);
    EXPECT_EQ(platform::RecordedCallNames("Device::DrawIndexedPrimitive").size(), 0u);

    Material* glass = OwnMaterial("drawable\\glass.bmp");
    // Set before Build, which sorts the faces into opaque and translucent batches by their
    // material's alpha.
    glass->mAlpha = 100;
    auto clear = StripMesh(2, glass);
    MeshTriangleList clearList;
    ASSERT_TRUE(clearList.Build(*clear, nullptr));
    EXPECT_EQ(clearList.mBlended, 1);
    ASSERT_EQ(clearList.GetTranslucentBatches().size(), 1u);
    // Alpha is the top byte of the colour. It is the material's 100 and not the 255 that StripMesh
    // gave the records.
    EXPECT_EQ(clearList.GetTranslucentBatches()[0]->vertices[0].diffuse >> 24, 100u);
    EXPECT_TRUE(clearList.GetOpaqueBatches().empty());

    RenderStateCache& states = gRenderer.mStateCache;
    // The translucent draw turns depth writes off in object pass 0 and leaves them on in pass 1.
    // Blending is the same in both.
    for (uint8_t objectPass : {0, 1}) {
        gObjectPass = objectPass;
        platform::ClearRecordedCalls();
        // Both arrays must list the four states in the same order, as they are compared byte for
        // byte below.
        const uint32_t before[4] = {states.GetAlphaBlendEnable(), states.GetSourceBlend(), states.GetDestBlend(),
                                    states.GetZWriteEnable()};
        gRenderer.BeginScene();
        // Both passes are asked for, but the opaque list is empty, so the calls seen come from the
        // translucent one.
        EXPECT_TRUE(clearList.Draw(0, Drawable::kOpaquePass | Drawable::kTranslucentPass));
        gRenderer.EndScene();
        const std::vector<std::string> calls = devicetest::StateCalls();
        auto sent = [&](D3DRENDERSTATETYPE state, DWORD value) {
            return std::find(calls.begin(), calls.end(), devicetest::RenderState(state, value)) != calls.end();
        };
        EXPECT_TRUE(sent(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE));
        EXPECT_TRUE(sent(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA));
        EXPECT_TRUE(sent(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA));
        // Comparing the two bools checks both ways: the call must be there in pass 0 and must be
        // missing in pass 1.
        EXPECT_EQ(sent(D3DRENDERSTATE_ZWRITEENABLE, FALSE), objectPass == 0) << "object pass " << int(objectPass);
        const uint32_t after[4] = {states.GetAlphaBlendEnable(), states.GetSourceBlend(), states.GetDestBlend(),
                                   states.GetZWriteEnable()};
        EXPECT_EQ(std::memcmp(before, after, sizeof(before)), 0);
    }
    // A global, put back so that later tests draw in pass 0.
    gObjectPass = 0;
}

TEST(DrawableDeviceTest, AFailedDeviceDrawIsLoggedAndTheOtherBatchesStillDraw)
{
    kittest::RendererHarness harness;
    ASSERT_TRUE(harness.Start(0));
    // Made after the harness has started and destroyed before it, so start-up and shutdown
    // messages are not collected.
    devicetest::LogCapture log;
    Material* a = OwnMaterial("drawable\\first.bmp");
    Material* b = OwnMaterial("drawable\\second.bmp");
    auto mesh = StripMesh(4, a);
    // The last of the four faces gets another material, and a batch holds one material, so Build
    // makes two batches.
    mesh->GetFace(3).SetMaterial(b);
    MeshTriangleList list;
    ASSERT_TRUE(list.Build(*mesh, nullptr));
    ASSERT_EQ(list.GetOpaqueBatches().size(), 2u);
    platform::SetCallRecording(true);
    platform::InjectFailure("Device::DrawIndexedPrimitive", DDERR_GENERIC);
    gRenderer.BeginScene();
    // The false result together with two recorded calls shows that Draw remembers a failure but
    // goes on to the next batch.
    EXPECT_FALSE(list.Draw(0, Drawable::kOpaquePass));
    gRenderer.EndScene();
    EXPECT_EQ(platform::RecordedCallNames("Device::DrawIndexedPrimitive").size(), 2u);
    EXPECT_TRUE(kittest::Logged(log, "Unable to Draw() the triangle list"));
}

TEST_P(DrawableModeTest, DrawTransformedSetsScaleThenRotationThenPosition)
{
    Material* material = OwnMaterial("drawable\\placed.bmp");
    auto mesh = StripMesh(1, material);
    MeshTriangleList list;
    ASSERT_TRUE(list.Build(*mesh, nullptr));
    gRenderer.BeginScene();
    const Quat quarter = Quat::FromAxisAngle(Vector3(0.0f, 0.0f, 1.0f), 1.5707964f);
    // The world matrix is read after the scene has ended, so the test also relies on
    // DrawTransformed leaving it set.
    EXPECT_TRUE(Drawable::DrawTransformed(list, Vector3(7.0f, 8.0f, 9.0f), quarter, Vector3(2.0f, 3.0f, 4.0f), 0,
                                          Drawable::kOpaquePass));
    gRenderer.EndScene();
    // The x axis, scaled by 2, turns onto y; the position is the translation row.
    const float* m = gRenderer.mWorld.m;
    EXPECT_NEAR(m[0], 0.0f, 1e-6f);
    // This tells the order of the steps. Turning before scaling would put the x axis on y first
    // and stretch it by 3, giving 3 here and -2 in m[4].
    EXPECT_NEAR(m[1], 2.0f, 1e-6f);
    EXPECT_NEAR(m[4], -3.0f, 1e-6f);
    EXPECT_NEAR(m[10], 4.0f, 1e-6f);
    // Compared exactly: the position is applied last, so neither the scale nor the turn may touch
    // it.
    EXPECT_EQ(m[12], 7.0f);
    EXPECT_EQ(m[13], 8.0f);
    EXPECT_EQ(m[14], 9.0f);
}

TEST_P(DrawableModeTest, QuadSpriteTurnsAboutItsCentreAndDrawsWithoutFogOrFiltering)
{
    // Without a texture name the sprite is not set up, and Draw reports failure.
    QuadSprite none(nullptr, 10, 20);
    EXPECT_FALSE(none.IsSetUp());
    EXPECT_FALSE(none.Draw(0, 0));
    QuadSprite sprite("drawable\\dial.bmp", 10, 20);
    ASSERT_TRUE(sprite.IsSetUp());
    // Before the first Draw this corner holds the width, 10. Draw works the positions out anew,
    // and the same vertex then lies at the drawing point.
    EXPECT_EQ(sprite.GetVertices()[0].x, 10.0f);
    EXPECT_EQ(sprite.GetVertices()[0].u, 0.99f);
    EXPECT_EQ(sprite.GetVertices()[3].diffuse, Color(255, 255, 255, 128).GetValue());
    RenderStateCache& states = gRenderer.mStateCache;
    const uint32_t filter = states.GetTextureFilter(), fog = states.GetFogEnable();
    gRenderer.BeginScene();
    EXPECT_TRUE(sprite.Draw(100, 50));
    EXPECT_EQ(sprite.GetVertices()[0].x, 100.0f);
    EXPECT_EQ(sprite.GetVertices()[0].y, 50.0f);
    // The opposite corner is the drawing point plus the size: 100 + 10 and 50 + 20.
    EXPECT_EQ(sprite.GetVertices()[3].x, 110.0f);
    EXPECT_EQ(sprite.GetVertices()[3].y, 70.0f);
    // Half a turn about the centre (105, 60) swaps opposite corners: x goes from 100 to 2 * 105 -
    // 100 = 110 and y from 50 to 2 * 60 - 50 = 70. The float value of pi is not exact, hence the
    // tolerance.
    sprite.SetRotation(3.14159265f);
    EXPECT_TRUE(sprite.Draw(100, 50));
    gRenderer.EndScene();
    EXPECT_NEAR(sprite.GetVertices()[0].x, 110.0f, 1e-4f);
    EXPECT_NEAR(sprite.GetVertices()[0].y, 70.0f, 1e-4f);
    // Both states were read before the scene, so these checks show that Draw puts back what it
    // changed.
    EXPECT_EQ(states.GetTextureFilter(), filter);
    EXPECT_EQ(states.GetFogEnable(), fog);
}

// Each TEST_P above runs twice: 0 starts the harness for hardware, the flags for software.
INSTANTIATE_TEST_SUITE_P(HardwareAndSoftware, DrawableModeTest, ::testing::Values(0, Renderer::kSoftwareFlags));

TEST_F(DrawableTest, BatchesKeepWithinTheClampedVertexLimitAndNeverComeEmpty)
{
    Material* material = OwnMaterial("drawable\\batched.bmp");
    // Faces with vertices of their own, so that every face brings three new ones.
    auto mesh = std::make_unique<Mesh>();
    // With no vertex shared, 40 faces need 120 vertices, and a batch's vertex count is always
    // three times its triangles.
    const int faces = 40;
    for (int i = 0; i < faces; ++i) {
        for (int k = 0; k < 3; ++k)
            mesh->AddVertex(Vector3(float(i), float(k), 1.0f));
        // The face array was not sized beforehand, so GetFace is relied on to add face i; going up
        // in order adds one at a time.
        MeshFace& face = mesh->GetFace(i);
        face.mMesh = mesh.get();
        face.SetPositionIndices(3 * i, 3 * i + 1, 3 * i + 2);
        face.SetRecordIndices(3 * i, 3 * i + 1, 3 * i + 2);
        face.SetMaterial(material);
        // Called for its effect alone, since the result is not used: it makes the records reach
        // the last one this face names.
        mesh->GetRecord(3 * i + 2);
    }
    DriverRecord driver;
    // The renderer is pointed at a local record with a limit the test can change. The old pointer
    // must go back before that record goes out of scope.
    DriverRecord* const current = gRenderer.mCurrentDriver;
    gRenderer.mCurrentDriver = &driver;
    // Limits below 3 are raised to 3, as a batch must hold one triangle. A limit of 4 still fits
    // only one, 7 fits two with 6 vertices, and 1024 or 70000 takes all 120 in one batch.
    const struct {
        DWORD limit;
        uint32_t mostVertices;
    } cases[] = {{0, 3}, {1, 3}, {3, 3}, {4, 3}, {7, 6}, {1024, 120}, {70000, 120}};
    for (const auto& c : cases) {
        driver.mDeviceDesc.dwMaxVertexCount = c.limit;
        TriangleList list;
        ASSERT_TRUE(list.Build(*mesh, nullptr)) << c.limit;
        uint32_t triangles = 0, most = 0;
        for (const auto& batch : list.GetOpaqueBatches()) {
            EXPECT_GT(batch->GetTriangleCount(), 0u) << c.limit;
            most = std::max(most, uint32_t(batch->vertices.size()));
            triangles += batch->GetTriangleCount();
            // Indices count from the start of their own batch, so each must be below that batch's
            // vertex count.
            for (uint16_t index : batch->triangles)
                EXPECT_LT(index, batch->vertices.size()) << c.limit;
        }
        // An equal total shows that no face is lost or drawn twice where one batch ends and the
        // next begins.
        EXPECT_EQ(triangles, uint32_t(faces)) << c.limit;
        EXPECT_EQ(most, c.mostVertices) << c.limit;
    }

    // More distinct vertices than 16 bits can number: two batches, no index 0xFFFF.
    auto big = StripMesh(70000, material);
    // With the driver's limit out of the way, only the index size splits the strip's 70002
    // vertices. A batch of 65535 vertices uses indices 0 to 65534, so 0xFFFF does not occur.
    driver.mDeviceDesc.dwMaxVertexCount = 0xFFFFFFFF;
    TriangleList bigList;
    ASSERT_TRUE(bigList.Build(*big, nullptr));
    ASSERT_EQ(bigList.GetOpaqueBatches().size(), 2u);
    for (const auto& batch : bigList.GetOpaqueBatches()) {
        EXPECT_LE(batch->vertices.size(), 65535u);
        for (uint16_t index : batch->triangles)
            ASSERT_NE(index, 0xFFFF);
    }
    gRenderer.mCurrentDriver = current;
}

TEST_F(DrawableTest, FilteredFacesAreLeftOutAndFlippingTwiceGivesTheFirstOrderBack)
{
    Material* material = OwnMaterial("drawable\\filtered.bmp");
    auto mesh = StripMesh(6, material);
    TriangleList list;
    // The six faces carry the values 0, 1, 2, 0, 1, 2. Refusing 1 leaves four of them, which is 12
    // indices.
    ASSERT_TRUE(list.Build(*mesh, [](const Mesh&, int value) { return value != 1; }));
    ASSERT_EQ(list.GetOpaqueBatches().size(), 1u);
    const std::vector<uint16_t> first = list.GetOpaqueBatches()[0]->triangles;
    EXPECT_EQ(first.size(), 12u);
    list.FlipWinding();
    // A flip puts the third index of a triangle first, and a second flip undoes it.
    EXPECT_EQ(list.GetOpaqueBatches()[0]->triangles[0], first[2]);
    list.FlipWinding();
    EXPECT_EQ(list.GetOpaqueBatches()[0]->triangles, first);
    EXPECT_EQ(list.mName, "strip");
    // Six triangles use eight points, and the last, i = 7, is at (7 / 2, 7 % 2, 5) = (3, 1, 5).
    EXPECT_EQ(list.mBox.mMax, Vector3(3.0f, 1.0f, 5.0f));
}

TEST_F(DrawableTest, WriteThenReadGivesTheBatchesBackAndBrokenStreamsChangeNothing)
{
    Material* solid = OwnMaterial("drawable\\stream_solid.bmp");
    Material* glass = OwnMaterial("drawable\\stream_glass.bmp");
    glass->mAlpha = 10;
    auto mesh = StripMesh(5, solid, Color(1, 2, 3, 255));
    // Leaves four solid faces, which use points 0 to 5. These are the six vertices counted in the
    // offset below.
    mesh->GetFace(4).SetMaterial(glass);
    TriangleList written;
    ASSERT_TRUE(written.Build(*mesh, nullptr));
    std::stringstream stream;
    ASSERT_TRUE(written.Write(stream));
    const std::string bytes = stream.str();

    TriangleList read;
    std::istringstream in(bytes);
    ASSERT_TRUE(read.Read(in));
    for (auto lists : {std::make_pair(&written.GetOpaqueBatches(), &read.GetOpaqueBatches()),
                       std::make_pair(&written.GetTranslucentBatches(), &read.GetTranslucentBatches())}) {
        ASSERT_EQ(lists.first->size(), lists.second->size());
        for (size_t b = 0; b < lists.first->size(); ++b) {
            const auto& one = *(*lists.first)[b];
            const auto& two = *(*lists.second)[b];
            // Materials are compared as pointers: Read must find the very same material again from
            // the name in the stream.
            EXPECT_EQ(one.material, two.material);
            EXPECT_EQ(one.triangles, two.triangles);
            ASSERT_EQ(one.vertices.size(), two.vertices.size());
            // Each comparison covers 32 bytes, while the offset below counts 28 stored bytes a
            // vertex. The other four must come out equal without being in the stream.
            for (size_t v = 0; v < one.vertices.size(); ++v)
                EXPECT_EQ(std::memcmp(&one.vertices[v], &two.vertices[v], 32), 0);
        }
    }
    EXPECT_EQ(read.mBox.mMin, written.mBox.mMin);

    // Opened after the good read, so the messages checked at the end come from the broken streams.
    devicetest::LogCapture log;
    std::string pastBatch = bytes;
    // The first triangle index of the first batch sits after its name, count and vertices.
    const size_t firstIndex = 4 + 4 + std::strlen("drawable\\stream_solid.bmp") + 1 + 4 + 6 * 28 + 4;
    // The name has 25 characters, so the offset is 4 + 4 + 25 + 1 + 4 + 168 + 4 = 210. Whichever
    // byte of the 16-bit index this is, the index becomes at least 200, far past the batch's six
    // vertices.
    pastBatch[firstIndex] = char(200);
    std::string refused = bytes;
    // Replaces the eight letters of "drawable" with eight others, so every length in the stream
    // still fits and only the name can be the reason for the refusal.
    refused.replace(8, 8, "..\\..\\xx");
    for (const std::string& broken : {pastBatch, bytes.substr(0, bytes.size() - 1), refused}) {
        std::istringstream brokenIn(broken);
        // The same list is used for every broken stream and still holds the good read, so a failed
        // Read must not have cleared it.
        EXPECT_FALSE(read.Read(brokenIn));
        EXPECT_EQ(read.GetOpaqueBatches().size(), written.GetOpaqueBatches().size()) << "kept what it held";
    }
    EXPECT_TRUE(kittest::Logged(log, "a triangle names a vertex past its batch"));
    EXPECT_TRUE(kittest::Logged(log, "material name refused"));
}

TEST_F(DrawableTest, RelightingColoursEachRecordOncePerPassAndKeepsAlpha)
{
    Material* matte = OwnMaterial("drawable\\matte.bmp");
    matte->SetDiffuse(200, 100, 50, 255);
    auto mesh = StripMesh(3, matte, Color(7, 7, 7, 255));
    MeshTriangleList list;
    ASSERT_TRUE(list.Build(*mesh, nullptr));
    // Changes the alpha of the records as well as of the vertices: the check on the records below
    // expects 90 too.
    list.SetAlpha(90);
    const DirectionalLight light(Vector3(0.0f, 0.0f, 1.0f));
    list.ResetLighting();
    // With false the light goes to the vertices only. The second Relight passes true, and then the
    // record holds the lit colour too.
    list.Relight(light, false);
    // Record 2 belongs to all three faces. If the light were added once per face instead of once
    // per record, its red would pass 199 and stop at 255.
    for (int r = 0; r < mesh->GetRecordCount(); ++r) {
        for (const Vertex* vertex : list.GetRecordVertices(r))
            EXPECT_EQ(vertex->diffuse, Color(199, 99, 49, 90).GetValue()) << "record " << r;
        EXPECT_EQ(mesh->GetRecord(r).color, Color(7, 7, 7, 90)) << "records keep their colour";
    }
    // Without a reset a second light adds to the first.
    list.Relight(light, true);
    // Twice the first light is 398, 198 and 98; red is held at 255.
    EXPECT_EQ(list.GetRecordVertices(0)[0]->diffuse, Color(255, 198, 98, 90).GetValue());
    EXPECT_EQ(mesh->GetRecord(0).color, Color(255, 198, 98, 90));

    matte->mIllumination = 0.5f;
    // The result is 0.5 * 255 = 127.5, cut to 127 in every channel. The earlier light and the
    // material's 200, 100, 50 no longer show.
    list.RelightColors(light);
    EXPECT_EQ(list.GetRecordVertices(2)[0]->diffuse, Color(127, 127, 127, 90).GetValue());
    matte->mIllumination = 0.0f;

    gRenderer.SetGamma(2.0f);
    list.ResetLighting();
    // Only one vertex of record 1 is given this colour. The checks on the record and its other
    // vertices therefore show that SpreadColors carried it over.
    list.GetRecordVertices(1)[0]->diffuse = Color(64, 0, 255, 90).GetValue();
    list.ApplyGamma();
    list.SpreadColors();
    // The gamma belongs to the shared renderer, so it goes back to 1 as soon as the colours are
    // made.
    gRenderer.SetGamma(1.0f);
    // Gamma 2: 64 is a quarter, whose square root is a half.
    EXPECT_EQ(mesh->GetRecord(1).color, Color(127, 0, 255, 90));
    for (const Vertex* vertex : list.GetRecordVertices(1))
        EXPECT_EQ(vertex->diffuse, Color(127, 0, 255, 90).GetValue());
}

} // namespace
