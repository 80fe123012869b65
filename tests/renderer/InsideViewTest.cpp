// Indexed software draws whose vertices all lie inside the view skip the clipper: their pixels
// must be the clipper's, triangle for triangle. Random meshes are drawn indexed (the way past the
// clipper when they lie inside, through it when they do not) and as plain triangle lists (always
// through the clipper), and the two pictures compared.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "common/renderer/Material.h"
#include "common/renderer/Renderer.h"
#include "platform/DirectDraw.h"
#include "tests/renderer/KitTestSupport.h"

namespace {

struct RandomMesh {
    std::vector<Vertex> vertices;
    std::vector<WORD> indices;
};

// Vertices at depths 2 to 60, across spread times their depth from the view's axis (below about
// 0.6 they all lie inside the view), with random colours and texture coordinates.
RandomMesh MakeMesh(std::mt19937& rng, int vertexCount, int triangleCount, float spread)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    RandomMesh mesh;
    for (int i = 0; i < vertexCount; ++i) {
        const float z = 2.0f + 58.0f * unit(rng);
        Vertex v;
        v.x = (unit(rng) * 2.0f - 1.0f) * spread * z;
        v.y = (unit(rng) * 2.0f - 1.0f) * spread * z;
        v.z = z;
        v.diffuse = 0xFF000000u | (rng() & 0x00FFFFFFu);
        v.u = unit(rng);
        v.v = unit(rng);
        mesh.vertices.push_back(v);
    }
    std::uniform_int_distribution<int> pick(0, vertexCount - 1);
    for (int i = 0; i < triangleCount * 3; ++i)
        mesh.indices.push_back(WORD(pick(rng)));
    return mesh;
}

class InsideViewTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mHarness.Start(Renderer::kSoftwareFlags)); }

    // The back buffer after the draw, every pixel.
    template <typename Draw>
    std::vector<uint16_t> Picture(Material* material, Draw draw)
    {
        gRenderer.BeginScene();
        gRenderer.ClearViewport();
        gRenderer.ClearZBuffer();
        gRenderer.SetWorldMatrix(Matrix());
        EXPECT_TRUE(gRenderer.SetMaterial(material));
        draw();
        gRenderer.EndScene();
        std::vector<uint16_t> pixels;
        DDSURFACEDESC description;
        IDirectDrawSurface* surface = gRenderer.mBackBuffer.mSurface;
        EXPECT_TRUE(SUCCEEDED(surface->Lock(nullptr, &description, DDLOCK_WAIT, nullptr)));
        for (DWORD y = 0; y < description.dwHeight; ++y) {
            const auto* row = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(description.lpSurface) +
                                                                size_t(y) * size_t(description.lPitch));
            pixels.insert(pixels.end(), row, row + description.dwWidth);
        }
        surface->Unlock(description.lpSurface);
        return pixels;
    }

    kittest::RendererHarness mHarness;
};

TEST_F(InsideViewTest, IndexedDrawsInsideAndAcrossTheViewKeepTheClippersPixels)
{
    // Untextured (one texel coloured per triangle) and textured.
    Material* plain = gRenderer.GetColorMaterial(Color(200, 120, 40, 255));
    Material* textured = gRenderer.GetMaterial("inside\\textured.bmp", true);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(textured, nullptr);
    std::mt19937 rng(51);
    // 0.5: every vertex inside; 1.5: meshes cut by the view's edges.
    for (const float spread : {0.5f, 1.5f})
        for (Material* material : {plain, textured})
            for (int round = 0; round < 4; ++round) {
                SCOPED_TRACE(::testing::Message() << "spread " << spread << " round " << round);
                RandomMesh mesh = MakeMesh(rng, 40, 30, spread);
                const std::vector<uint16_t> indexed = Picture(material, [&] {
                    EXPECT_EQ(gRenderer.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, mesh.vertices.data(),
                                                             DWORD(mesh.vertices.size()), mesh.indices.data(),
                                                             DWORD(mesh.indices.size()), 0),
                              D3D_OK);
                });
                std::vector<Vertex> listed;
                for (WORD index : mesh.indices)
                    listed.push_back(mesh.vertices[index]);
                const std::vector<uint16_t> clipped = Picture(material, [&] {
                    EXPECT_EQ(gRenderer.DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, listed.data(),
                                                      DWORD(listed.size()), 0),
                              D3D_OK);
                });
                const std::vector<uint16_t> empty = Picture(material, [] {});
                EXPECT_NE(clipped, empty) << "nothing drawn";
                EXPECT_EQ(indexed, clipped);
            }
}

} // namespace
