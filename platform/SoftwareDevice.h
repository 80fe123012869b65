// Our software 3-D engine behind both 3-D devices: transform, clipping, culling and the pixel pipeline.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/Direct3D.h"

namespace platform {

// 16-bit pixels of the render target and, when there is one, its 16-bit depth buffer.
struct RasterTarget {
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    int width = 0;
    int height = 0;
    bool format555 = false;
    uint8_t* depth = nullptr;
    int32_t depthPitch = 0;
};

// One channel of a packed pixel: where it sits and how to widen it to 8 bits.
struct ChannelDecoder {
    DWORD mask = 0;
    int shift = 0;
    uint32_t scale = 0; // (value * scale) >> 16 gives 0..255

    void Set(DWORD channelMask);
    int Decode(uint32_t pixel) const { return mask == 0 ? 255 : int((((pixel & mask) >> shift) * scale) >> 16); }
};

// The texture a draw samples: level 0 of a 16-bit or 8-bit palettised surface.
struct TextureImage {
    const uint8_t* texels = nullptr;
    int32_t pitch = 0;
    int width = 0;
    int height = 0;
    int bytesPerPixel = 2;
    ChannelDecoder red, green, blue, alpha; // 16-bit formats
    bool hasAlpha = false;
    std::array<uint32_t, 256> palette{}; // 8-bit formats: 0xFFRRGGBB
    bool keyed = false;
    DWORD keyLow = 0;
    DWORD keyHigh = 0;

    // The channel decoders and alpha of a 16-bit surface's pixel format.
    void SetChannels(const DDPIXELFORMAT& format);
};

// What a draw's pixels depend on: its render states and texture, read once per draw call.
struct PixelSetup {
    bool depthTest = false; // a depth buffer and ZENABLE
    bool depthWrite = false;
    DWORD depthFunc = 0;
    bool textured = false;
    bool perspective = false;
    bool keyed = false; // the texture has a key and COLORKEYENABLE is on
    DWORD mapBlend = 0;
    bool specular = false;
    bool fog = false;
    float fogColor[4] = {}; // red, green, blue, 0..255
    bool blend = false;
    DWORD srcBlend = 0;
    DWORD destBlend = 0; // the source's own for the "both" factors
    bool format555 = false;
    bool wideLanes = false; // the drawers of eight lanes
};

class SoftwareDevice {
public:
    SoftwareDevice();

    void SetTarget(const RasterTarget& target) { mTarget = target; }
    void SetViewport(const D3DVIEWPORT2& viewport) { mViewport = viewport; }
    void SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix);
    const D3DMATRIX& GetTransform(D3DTRANSFORMSTATETYPE state) const;
    // Values are checked by the device before they get here.
    void SetRenderState(DWORD state, DWORD value);
    DWORD GetRenderState(DWORD state) const;
    void SetLightState(DWORD state, DWORD value);
    DWORD GetLightState(DWORD state) const;
    void SetTexture(const TextureImage* texture) { mTexture = texture; }
    // Whether the span drawers may use the processor's wider registers (on where it has them).
    // Both widths draw the same pixels.
    void SetWideLanes(bool wide) { mWideLanes = wide && ProcessorHasWideLanes(); }
    bool GetWideLanes() const { return mWideLanes; }
    static bool ProcessorHasWideLanes();

    // Vertices and indices were checked by the device (counts, index range).
    void Draw(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, const void* vertices, DWORD vertexCount,
              const WORD* indices, DWORD indexCount);
    // Fills a rectangle of the target (clipped to it) and/or of its depth buffer (to far).
    void Clear(const D3DRECT& rect, DWORD flags, uint16_t pixel);

    static constexpr int kStateCount = 64;
    static constexpr int kLightStateCount = 8;

    struct Counters {
        int triangles = 0;
        int culled = 0;
        int lines = 0;
    };
    static Counters& GlobalCounters();

    // A vertex between the stages: position (clip space, then screen x, y, z and 1/w) and attributes.
    struct Vertex {
        float x, y, z, w;
        float r, g, b, a; // 0..255
        float sr, sg, sb; // specular, 0..255
        float fog;        // 1: no fog, 0: all fog
        float u, v;
    };

private:
    void PrepareVertices(D3DVERTEXTYPE vertexType, const void* vertices, DWORD vertexCount);
    void PrepareScreen();
    void Triangle(DWORD i0, DWORD i1, DWORD i2);
    // A polygon of the screen (a triangle, or what clipping left of one) unless culled, as the fill
    // mode has it.
    void CullAndDraw(const Vertex* const* corners, int count);
    void Line(DWORD i0, DWORD i1);
    void Point(DWORD i0);
    int ClipPolygon(int count);
    void ToScreen(Vertex& vertex) const;
    void RasterTriangle(const Vertex& a, const Vertex& b, const Vertex& c);
    void RasterLine(const Vertex& a, const Vertex& b);
    void PrepareSetup();
    void UpdateMatrices();

    RasterTarget mTarget;
    D3DVIEWPORT2 mViewport;
    D3DMATRIX mWorld, mView, mProjection;
    D3DMATRIX mWorldView, mWorldViewProjection;
    std::array<DWORD, kStateCount> mStates{};
    std::array<DWORD, kLightStateCount> mLightStates{};
    const TextureImage* mTexture = nullptr;
    bool mWideLanes = ProcessorHasWideLanes();
    PixelSetup mSetup; // of the draw under way

    bool mTransformed = false; // the current batch is screen-space already
    std::vector<Vertex> mVertices;
    // Of an untransformed batch: each vertex's clip outcode and, inside the volume, its screen form.
    std::vector<int> mOutcodes;
    std::vector<Vertex> mScreen;
    std::vector<Vertex> mPolygon;
    std::vector<Vertex> mScratch;
    std::vector<const Vertex*> mCorners; // of mPolygon
};

// The pixels a triangle covers on its rows, four rows at a time, from its corners on the screen
// sorted top to bottom (the bottom lower than the top): on each row, the first pixel and the one
// past the last, between left and right, for the pixels whose centres are inside.
class TriangleRows {
public:
    TriangleRows(const SoftwareDevice::Vertex& top, const SoftwareDevice::Vertex& mid,
                 const SoftwareDevice::Vertex& bottom, int left, int right);
    // Rows firstRow to firstRow + 3.
    void Four(int firstRow, int* starts, int* ends) const;

private:
    float mTopX, mTopY, mMidX, mMidY;
    float mLongDx, mLongDy, mUpperDx, mUpperDy, mLowerDx, mLowerDy;
    bool mUpperSlopes, mLowerSlopes;
    float mLeft, mRight;
};

} // namespace platform
