// The 3-D device: device descriptions, render and light states, transforms, viewports, textures, materials.
#pragma once

#include "platform/DirectDraw.h"

using D3DCOLOR = DWORD; // 0xAARRGGBB
using D3DVALUE = float;
using D3DTEXTUREHANDLE = DWORD;
using D3DMATERIALHANDLE = DWORD;

// Bit for dcmColorModel. A description whose dcmColorModel is 0 has neither bit, which is how an
// enumeration callback tells which of its two descriptions, hardware or emulation, really applies.
constexpr DWORD D3DCOLOR_MONO = 1;
constexpr DWORD D3DCOLOR_RGB = 2;

// Triangle texture capabilities.
constexpr DWORD D3DPTEXTURECAPS_PERSPECTIVE = 0x1;
// Width and height must each be a power of two: 256 x 64 qualifies, 100 x 64 does not.
constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x2;
constexpr DWORD D3DPTEXTURECAPS_ALPHA = 0x4;
constexpr DWORD D3DPTEXTURECAPS_TRANSPARENCY = 0x8;
// Width must equal height, so 256 x 64 passes the power-of-two rule above and still fails this
// one.
constexpr DWORD D3DPTEXTURECAPS_SQUAREONLY = 0x20;

// Eight bytes. Two of these sit inside D3DDEVICEDESC, so a field added here grows that structure
// by twice its size and breaks the assertion on 252.
struct D3DPRIMCAPS {
    DWORD dwSize = sizeof(D3DPRIMCAPS);
    DWORD dwTextureCaps = 0;
};

// A device as enumerated; dwSize is sizeof(D3DDEVICEDESC), 252 bytes.
struct D3DDEVICEDESC {
    DWORD dwSize = sizeof(D3DDEVICEDESC);
    DWORD dwFlags = 0;
    DWORD dcmColorModel = 0; // 0: the device is not of this kind (hardware or emulation)
    DWORD dwDevCaps = 0;
    D3DPRIMCAPS dpcLineCaps;
    D3DPRIMCAPS dpcTriCaps;
    DWORD dwDeviceRenderBitDepth = 0;
    DWORD dwDeviceZBufferBitDepth = 0;
    DWORD dwMaxBufferSize = 0;
    DWORD dwMaxVertexCount = 0;
    DWORD dwMinTextureWidth = 0;
    DWORD dwMinTextureHeight = 0;
    DWORD dwMaxTextureWidth = 0;
    DWORD dwMaxTextureHeight = 0;
    // Pads the structure to its fixed size: the fields above take 64 bytes and 47 x 4 = 188
    // follow, 252 in all. A new field has to take its room from this array.
    DWORD dwReserved[47] = {};
};
static_assert(sizeof(D3DDEVICEDESC) == 252);

using LPD3DENUMDEVICESCALLBACK = HRESULT (*)(GUID* guid, char* description, char* name, D3DDEVICEDESC* hardware,
                                             D3DDEVICEDESC* emulation, void* context);
using LPD3DENUMTEXTUREFORMATSCALLBACK = HRESULT (*)(DDSURFACEDESC* format, void* context);

// Zero stops the enumeration, so a callback that ends with the usual S_OK, which is also 0, sees
// one entry and no more. To go on it must return D3DENUMRET_OK.
constexpr HRESULT D3DENUMRET_CANCEL = 0;
constexpr HRESULT D3DENUMRET_OK = 1;

// With row vectors the translation sits in the last row: x' = x*m[0][0] + y*m[1][0] + z*m[2][0] +
// m[3][0]. Matrices therefore combine left to right, world x view x projection. A default-made
// matrix is all zeros, not the identity, and collapses every point to the origin.
struct D3DMATRIX {
    float m[4][4] = {}; // row-major; points are row vectors: p' = p x M
};

enum D3DTRANSFORMSTATETYPE : DWORD {
    D3DTRANSFORMSTATE_WORLD = 1,
    D3DTRANSFORMSTATE_VIEW = 2,
    D3DTRANSFORMSTATE_PROJECTION = 3,
};

// The type decides how many primitives a vertex count yields. Six vertices make 3 lines as a list
// and 5 as a strip; they make 2 triangles as a list and 4 as a strip or a fan.
enum D3DPRIMITIVETYPE : DWORD {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

enum D3DVERTEXTYPE : DWORD {
    D3DVT_VERTEX = 1,   // untransformed, unlit: not offered
    D3DVT_LVERTEX = 2,  // untransformed, lit
    D3DVT_TLVERTEX = 3, // transformed, lit
};

constexpr DWORD D3DDP_WAIT = 0x1;
// With this flag the caller vouches that the vertices already lie inside the viewport, so it
// belongs only on geometry that was clipped beforehand.
constexpr DWORD D3DDP_DONOTCLIP = 0x4;

// Same size and layout as D3DTLVERTEX: dwReserved lies where rhw lies there, which puts color at
// byte 16 in both. Vertices are passed as void*, so only the vertex type given with them tells the
// two apart.
struct D3DLVERTEX {
    float x = 0, y = 0, z = 0;
    DWORD dwReserved = 0;
    D3DCOLOR color = 0;
    D3DCOLOR specular = 0;
    float tu = 0, tv = 0;
};
static_assert(sizeof(D3DLVERTEX) == 32);

struct D3DTLVERTEX {
    float sx = 0, sy = 0, sz = 0;
    // Reciprocal of the homogeneous w, used for perspective-correct texturing: a point at w = 4
    // carries 0.25.
    float rhw = 0;
    D3DCOLOR color = 0;
    D3DCOLOR specular = 0; // alpha: fog factor, 255 no fog
    float tu = 0, tv = 0;
};
static_assert(sizeof(D3DTLVERTEX) == 32);

// The numbers are the interface's own and have gaps, and FOGCOLOR (34) stands out of order at the
// end. Keep every value explicit: letting the compiler count would renumber the states. Each value
// travels as a DWORD, whatever it means.
enum D3DRENDERSTATETYPE : DWORD {
    D3DRENDERSTATE_TEXTUREHANDLE = 1,
    D3DRENDERSTATE_ANTIALIAS = 2,
    D3DRENDERSTATE_TEXTUREPERSPECTIVE = 4,
    D3DRENDERSTATE_WRAPU = 5,
    D3DRENDERSTATE_WRAPV = 6,
    D3DRENDERSTATE_ZENABLE = 7,
    D3DRENDERSTATE_FILLMODE = 8,
    D3DRENDERSTATE_SHADEMODE = 9,
    D3DRENDERSTATE_ZWRITEENABLE = 14,
    D3DRENDERSTATE_TEXTUREMAG = 17,
    D3DRENDERSTATE_TEXTUREMIN = 18,
    D3DRENDERSTATE_SRCBLEND = 19,
    D3DRENDERSTATE_DESTBLEND = 20,
    D3DRENDERSTATE_TEXTUREMAPBLEND = 21,
    D3DRENDERSTATE_CULLMODE = 22,
    D3DRENDERSTATE_ZFUNC = 23,
    D3DRENDERSTATE_DITHERENABLE = 26,
    D3DRENDERSTATE_ALPHABLENDENABLE = 27,
    D3DRENDERSTATE_FOGENABLE = 28,
    D3DRENDERSTATE_SPECULARENABLE = 29,
    D3DRENDERSTATE_STIPPLEENABLE = 39,
    D3DRENDERSTATE_COLORKEYENABLE = 41,
    D3DRENDERSTATE_FOGCOLOR = 34,
};

enum D3DLIGHTSTATETYPE : DWORD {
    D3DLIGHTSTATE_MATERIAL = 1,
    D3DLIGHTSTATE_AMBIENT = 2,
    D3DLIGHTSTATE_FOGMODE = 4,
    D3DLIGHTSTATE_FOGSTART = 5,
    D3DLIGHTSTATE_FOGEND = 6,
    D3DLIGHTSTATE_FOGDENSITY = 7,
};

// The new pixel's depth is the left operand and the stored depth the right one: with LESSEQUAL a
// pixel at 0.4 is drawn over a stored 0.4 or 0.5 and dropped over 0.3.
enum D3DCMPFUNC : DWORD {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};

enum D3DSHADEMODE : DWORD { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2, D3DSHADE_PHONG = 3 };
enum D3DFILLMODE : DWORD { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
// Names the winding that is thrown away, not the one that is kept: D3DCULL_CCW removes triangles
// whose vertices run counterclockwise on the screen.
enum D3DCULL : DWORD { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum D3DANTIALIASMODE : DWORD { D3DANTIALIAS_NONE = 0, D3DANTIALIAS_SORTDEPENDENT = 1 };
// LINEAR uses the start and end light states: the factor is (end - z) / (end - start), so start
// 10, end 50 and z 20 give 0.75, where 1 means no fog. EXP and EXP2 use the density instead.
enum D3DFOGMODE : DWORD { D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3 };

// In the mip modes the last word is the filter within a level and a leading LINEAR means blending
// two levels. LINEARMIPNEAREST thus blends point samples of two levels, which is OpenGL's
// NEAREST_MIPMAP_LINEAR and not its LINEAR_MIPMAP_NEAREST, and MIPLINEAR is bilinear within one
// level.
enum D3DTEXTUREFILTER : DWORD {
    D3DFILTER_NEAREST = 1,
    D3DFILTER_LINEAR = 2,
    D3DFILTER_MIPNEAREST = 3,
    D3DFILTER_MIPLINEAR = 4,
    D3DFILTER_LINEARMIPNEAREST = 5,
    D3DFILTER_LINEARMIPLINEAR = 6,
};

// How the texel meets the vertex colour: DECAL takes the texel as it is, while MODULATE multiplies
// the two, so 0.5 and 0.5 give 0.25.
enum D3DTEXTUREBLEND : DWORD {
    D3DTBLEND_DECAL = 1,
    D3DTBLEND_MODULATE = 2,
    D3DTBLEND_DECALALPHA = 3,
    D3DTBLEND_MODULATEALPHA = 4,
    D3DTBLEND_DECALMASK = 5,
    D3DTBLEND_MODULATEMASK = 6,
    D3DTBLEND_COPY = 7,
    D3DTBLEND_ADD = 8,
};

// Factors for source and target before they are added. The usual transparency pairs SRCALPHA with
// INVSRCALPHA: at alpha 0.25 the result is 0.25 of the source plus 0.75 of what was there.
enum D3DBLEND : DWORD {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    D3DBLEND_SRCALPHASAT = 11,
    D3DBLEND_BOTHSRCALPHA = 12,
    D3DBLEND_BOTHINVSRCALPHA = 13,
};

// A viewport: a rectangle of the render target and the clip volume mapped onto it. dwSize 44.
struct D3DVIEWPORT2 {
    DWORD dwSize = sizeof(D3DVIEWPORT2);
    DWORD dwX = 0;
    DWORD dwY = 0;
    DWORD dwWidth = 0;
    DWORD dwHeight = 0;
    // The clip volume is given by its left and top edges, and y runs downwards from dvClipY: the
    // defaults span x from -1 to 1 and y from 1 to -1. On a viewport 640 wide x = 0 lands 320
    // pixels from dwX.
    D3DVALUE dvClipX = -1.0f;
    D3DVALUE dvClipY = 1.0f;
    D3DVALUE dvClipWidth = 2.0f;
    D3DVALUE dvClipHeight = 2.0f;
    D3DVALUE dvMinZ = 0.0f;
    D3DVALUE dvMaxZ = 1.0f;
};
static_assert(sizeof(D3DVIEWPORT2) == 44);

struct D3DRECT {
    LONG x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

constexpr DWORD D3DCLEAR_TARGET = 0x1;
constexpr DWORD D3DCLEAR_ZBUFFER = 0x2;

struct D3DCOLORVALUE {
    D3DVALUE r = 0, g = 0, b = 0, a = 0;
};

// dwSize 80.
struct D3DMATERIAL {
    DWORD dwSize = sizeof(D3DMATERIAL);
    D3DCOLORVALUE diffuse;
    D3DCOLORVALUE ambient;
    D3DCOLORVALUE specular;
    D3DCOLORVALUE emissive;
    D3DVALUE power = 0;
    D3DTEXTUREHANDLE hTexture = 0;
    DWORD dwRampSize = 0;
};
static_assert(sizeof(D3DMATERIAL) == 80);

class IDirect3DDevice2;
class IDirect3DViewport2;
class IDirect3DMaterial2;

// The 3-D side of the display driver (queried from it).
class IDirect3D2 : public IUnknown {
public:
    virtual HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK callback, void* context) = 0;
    virtual HRESULT CreateDevice(REFIID device, IDirectDrawSurface* target, IDirect3DDevice2** result) = 0;
    virtual HRESULT CreateViewport(IDirect3DViewport2** viewport, IUnknown* outer) = 0;
    virtual HRESULT CreateMaterial(IDirect3DMaterial2** material, IUnknown* outer) = 0;
};

class IDirect3DDevice2 : public IUnknown {
public:
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT AddViewport(IDirect3DViewport2* viewport) = 0;
    virtual HRESULT DeleteViewport(IDirect3DViewport2* viewport) = 0;
    virtual HRESULT SetCurrentViewport(IDirect3DViewport2* viewport) = 0;
    virtual HRESULT GetCurrentViewport(IDirect3DViewport2** viewport) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    virtual HRESULT SetLightState(D3DLIGHTSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetLightState(D3DLIGHTSTATETYPE state, DWORD* value) = 0;
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, void* vertices, DWORD count,
                                  DWORD flags) = 0;
    // Indices are 16 bits wide, so one call can reach at most 65536 vertices.
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, void* vertices,
                                         DWORD vertexCount, WORD* indices, DWORD indexCount, DWORD flags) = 0;
    virtual HRESULT EnumTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK callback, void* context) = 0;
};

// Light states carry floats as their bit pattern (fog start, end, density).
DWORD FloatStateValue(float value);

class IDirect3DViewport2 : public IUnknown {
public:
    virtual HRESULT SetViewport2(D3DVIEWPORT2* data) = 0;
    virtual HRESULT GetViewport2(D3DVIEWPORT2* data) = 0;
    virtual HRESULT Clear(DWORD count, D3DRECT* rects, DWORD flags) = 0;
    virtual HRESULT SetBackground(D3DMATERIALHANDLE material) = 0;
};

// A surface seen as a texture (queried from a texture surface).
class IDirect3DTexture2 : public IUnknown {
public:
    // The handle is the value that D3DRENDERSTATE_TEXTUREHANDLE and D3DMATERIAL::hTexture carry; 0
    // stands for no texture.
    virtual HRESULT GetHandle(IDirect3DDevice2* device, D3DTEXTUREHANDLE* handle) = 0;
    // Copies the source texture (every mip level, the palette) into this one.
    virtual HRESULT Load(IDirect3DTexture2* source) = 0;
};

class IDirect3DMaterial2 : public IUnknown {
public:
    virtual HRESULT SetMaterial(D3DMATERIAL* material) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL* material) = 0;
    virtual HRESULT GetHandle(IDirect3DDevice2* device, D3DMATERIALHANDLE* handle) = 0;
};

namespace platform {

// Triangles and lines the 3-D devices drew since the last reset (tests and the bench).
struct DeviceCounters {
    int triangles = 0; // reached the rasteriser after culling and clipping
    int culled = 0;
    int lines = 0;
};
DeviceCounters GetDeviceCounters();
void ResetDeviceCounters();

} // namespace platform
