// The process-wide renderer: display driver, modes, buffers, 3-D device, frames, drawing and window messages.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "common/renderer/Camera.h"
#include "common/renderer/Color.h"
#include "common/renderer/Font.h"
#include "common/renderer/RenderStateCache.h"
#include "common/renderer/SideColors.h"
#include "common/renderer/Viewport.h"
#include "common/renderer/Surface.h"
#include "common/renderer/Vertex.h"
#include "core/String.h"
#include "core/Matrix.h"
#include "core/Matrix4.h"
#include "core/Quat.h"
#include "core/Vector3.h"
#include "platform/Direct3D.h"
#include "platform/Window.h"

class FileSearchPath;
class ImageCache;
class Material;
class MaterialParser;
class Mesh;
class MeshDatabase;
class PolygonClipper;
class SurfaceManager;
class Texture;
class TextureManager;
class TriangleDrawer;

using FrameEndCallback = void (*)();
// The scene-draw callback gets the camera being drawn (null when the scene has no camera).
using SceneDrawCallback = CameraCallback;
// 1 = success for both.
using DeviceCreateCallback = uint8_t (*)(int width, int height);
using DeviceDestroyCallback = uint8_t (*)();

// Thrown by every renderer step that talks to the display or 3-D device; caught inside the renderer.
struct RendererError {
    int32_t line = 0;
    const char* step = "";
    const char* file = "";
    int32_t result = 0; // 0: the renderer's own failure (no mode, no driver, callback refused)
};

[[noreturn]] void ThrowRendererError(int32_t line, const char* file, const char* step, int32_t result);

struct DisplayModeRecord {
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    uint32_t mBitDepth = 0;
    uint32_t mFlags = 0; // first byte 0
};

struct DriverRecord {
    char mName[30] = {};
    char mDescription[50] = {};
    D3DDEVICEDESC mDeviceDesc;
    GUID mGuid;
    uint8_t mIsHardware = 0;
    uint8_t mCanTexture = 0;
    uint8_t mUsesZBuffer = 0;
};

// One of the renderer's own surfaces: the interface, its version-3 face and its last description.
struct RendererSurface {
    IDirectDrawSurface* mSurface = nullptr;
    IDirectDrawSurface3* mSurface3 = nullptr;
    DDSURFACEDESC mDescription;

    bool ReadDescription();
    void Release();
};

class Renderer {
public:
    static constexpr int kSoftwareFlags = 7;
    static constexpr int kMaxModes = 50;
    static constexpr int kMaxDrivers = 5;
    static constexpr uint32_t kTransformBufferSize = 1024;
    static constexpr int kScreenshotSlots = 30;

    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    static Renderer& Get();

    // Set-up.
    bool Initialize(int flags, HWND window, DeviceCreateCallback create = nullptr,
                    DeviceDestroyCallback destroy = nullptr);
    bool Fullscreen(int width, int height, int bitDepth);
    bool Window(int width, int height);
    bool Release();
    bool SetTextureFormat(int formatClass);
    bool GetAvailableVideoMemory(uint32_t& total, uint32_t& free, uint32_t caps);
    HRESULT CreateSurface(DDSURFACEDESC& description, RendererSurface& surface);
    // Applies the default render states inside a scene.
    void SetRenderState();

    // Window messages.
    bool HandleWindowMessage(bool& handled, LRESULT& result, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool HandleWM_SIZE(LRESULT& result, UINT message, WPARAM wParam, LPARAM lParam);

    // Frames.
    bool RenderFrame();
    bool BeginScene();
    bool EndScene();
    void DrawScene(Camera* camera);
    bool ClearViewport();
    bool ClearZBuffer();
    bool Flip();
    bool RestoreSurfaces();
    void SetSceneDrawCallback(SceneDrawCallback callback) { mSceneDrawCallback = callback; }
    void SetCameraCallback(SceneDrawCallback callback) { mSceneDrawCallback = callback; }
    SceneDrawCallback GetCameraCallback() const { return mSceneDrawCallback; }
    void SetFrameEndCallback(FrameEndCallback callback) { mFrameEndCallback = callback; }
    FrameEndCallback GetFrameEndCallback() const { return mFrameEndCallback; }

    // Transforms and projection.
    // In software mode the device takes the world only before a draw of its own (lines and
    // points): the software transform reads mWorld.
    bool SetWorldMatrix(const Matrix& matrix);
    // Sends mWorld to the device if it has not had it; false (and a log line) when refused.
    bool SendWorldToDevice();
    bool SetViewMatrix(const Matrix& matrix);
    bool SetProjectionMatrix();
    void BuildProjectionMatrix(Matrix4& out) const;
    bool LookAt(const Vector3& position, const Vector3& target, const Vector3& up);
    bool SetCameraTransform(const Vector3& position, const Quat& orientation);
    void SetNearPlane(float value);
    void SetFarPlane(float value);
    void SetAspectRatio(float value);
    void SetFieldOfView(float value);
    void ProjectPoint(float screen[2], const Viewport* viewport, const Vector3& point) const;
    void GetPickRay(Vector3& direction, const Viewport* viewport, const float screen[2]) const;
    void SetGamma(float gamma);

    // Drawing.
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, void* vertices, DWORD count, DWORD flags);
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, void* vertices, DWORD vertexCount,
                                 WORD* indices, DWORD indexCount, DWORD flags);
    // An indexed triangle list of untransformed lit vertices (roads and the other indexed paths);
    // counted and hooked as every indexed draw.
    HRESULT DrawRoadTriangles(Vertex* vertices, DWORD vertexCount, WORD* indices, DWORD indexCount, DWORD flags)
    {
        return DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, vertices, vertexCount, indices, indexCount,
                                    flags);
    }
    // Software mode: a vertex list that several draws share, each vertex transformed once however
    // many draws use it. Entry i x copies + k is vertex i with the texture coordinates uv[k] (a
    // grid whose cells each map the texture whole). False in device mode or without vertices; any
    // other draw ends the list.
    bool ListVertices(const Vertex* vertices, DWORD count, const float (*uv)[2], DWORD copies);
    // Quads of ListVertices' entries, four corners each, every one drawn as DrawPrimitive draws a
    // four-vertex fan, in the current material and states; counted and hooked as that many fans.
    HRESULT DrawListedQuads(const uint32_t* corners, DWORD quadCount);
    // One of a run of textured quads (smoke puffs and the like): four untransformed lit corners
    // under a world matrix of its own, drawn as the triangles 0-1-2 and 1-3-2.
    struct Quad {
        Vertex corners[4];
        Matrix world;
    };
    // The quads in order in the material, each as SetWorldMatrix, SetMaterial and an indexed draw
    // of its own would draw it (the same triangles in the same order, counted and hooked the same),
    // with dither on around them when asked; the world matrix is the identity afterwards. In
    // software mode the back buffer is locked once for the run. False when the material cannot be
    // set or a quad is not drawn.
    bool DrawQuads(Material* material, const Quad* quads, size_t count, bool dither);
    // Binds a device texture by handle; in software mode the drawer gets the surface and its colour key.
    bool SetTexture(D3DTEXTUREHANDLE handle, IDirectDrawSurface* surface);
    // Binds a managed texture (null for none).
    bool SetTexture(Texture* texture);
    // Makes the material current on the device and, when mMaterialSetsTexture, its texture too.
    bool SetMaterial(Material* material);
    // The material of the draws that follow; null before the first.
    const Material* GetCurrentMaterial() const { return mCurrentMaterial; }
    // Draws text in a listed font and a colour (0x00RRGGBB) on the surface, or on the back buffer
    // for null; an unlisted font draws nothing.
    void DrawText(const char* text, int x, int y, const char* fontName, Surface* surface, uint32_t colour);
    // Enters an on-screen line, drawn by the next DrawPendingText.
    void SetText(const char* text, int line, uint32_t colour);
    // Places a line; a line never placed sits at (4, line x 12 + 16).
    void SetTextPosition(int line, int x, int y);
    // The text last entered as that line; empty for a line never entered.
    const char* GetText(int line) const;
    // Draws each entered line once, in the font "Default".
    void DrawPendingText();
    // The fonts texts are drawn with, by name (the display enters "Default"). The renderer owns
    // them; they go with the device at Release. A font entered under a listed name replaces it.
    void AddFont(const char* name, Font* font);
    Font* FindFont(const char* name);
    // Makes the surface a second owner of the back buffer, for 2-D drawing into the picture the
    // device draws; false without a back buffer.
    bool GetBackBufferSurface(Surface& surface);
    bool SaveScreenshot(const char* fileName);

    // Cameras, drawn in order every frame; the renderer owns them.
    void AddCamera(const char* name, Camera* camera);
    Camera* FindCamera(const char* name);
    size_t GetCameraCount() const { return mCameras.size(); }

    // Viewports.
    Viewport* CreateViewport(int x, int y, int width, int height);
    void DeleteViewport(Viewport* viewport);
    void SetCurrentViewport(Viewport* viewport);
    Viewport* GetCurrentViewport() { return mCurrentViewport; }
    bool HasCurrentViewport() const { return mCurrentViewport != nullptr; }
    int GetViewportWidth() const { return mCurrentViewport ? int(mCurrentViewport->GetWidth()) : 0; }
    int GetViewportHeight() const { return mCurrentViewport ? int(mCurrentViewport->GetHeight()) : 0; }
    // Resizes the current viewport (split views and panels).
    void SetViewportSize(int width, int height);

    // Named images from the surface manager; null when the image cannot be loaded.
    Surface* GetSurface(const char* imageName, int flag);
    bool ReleaseSurface(Surface* surface);
    // Materials, through the material list.
    Material* GetMaterial(const char* name, bool withTexture);
    bool ReleaseMaterial(Material* material);
    Material* GetColorMaterial(Color color);
    bool LoadMaterialFile(const char* fileName);

    // The resource managers live from construction (and each Initialize) until Release; null after it.
    TextureManager* GetTextureManager() { return mTextureManager.get(); }
    SurfaceManager* GetSurfaceManager() { return mSurfaceManager.get(); }
    MaterialParser* GetMaterialParser() { return mMaterialParser.get(); }
    // The renderer's own meshes (terrain and the like); they go with the materials they use.
    MeshDatabase* GetMeshDatabase() { return mMeshDatabase.get(); }
    // The folders images and descriptions are found in; kept for the life of the renderer.
    FileSearchPath* GetSearchPath() { return mSearchPath.get(); }
    ImageCache* GetImageCache() { return mImageCache.get(); }

    // 2-D drawing targets of the interface until surfaces wrap the device buffers. Position (0, 0)
    // of the front one is the top-left corner of what the player sees: the display's in full
    // screen, the client area's in a window.
    Surface* GetFrontBuffer() { return mFrontImage.get(); }
    Surface* GetBackBuffer() { return mBackImage.get(); }
    // Held by whoever touches the buffers from another thread, and by every device change.
    std::mutex& GetSurfaceMutex() { return mSurfaceMutex; }

    TriangleDrawer* GetTriangleDrawer() { return mTriangleDrawer.get(); }
    PolygonClipper* GetPolygonClipper() { return mPolygonClipper.get(); }
    bool IsInitialized() const { return mDirectDraw != nullptr; }
    bool IsReady() const { return mIsReady != 0; }
    uint32_t GetLastFps() const { return mLastFps; }

    // Optional hooks around every draw (vertices, count).
    using DrawHook = void (*)(void* vertices, DWORD count);
    DrawHook mPreDrawHook = nullptr;
    DrawHook mPostDrawHook = nullptr;

    // Image cache settings read when images are loaded.
    uint8_t mUseImageCache = 1;
    uint8_t mCacheBesideSource = 0;
    String mCacheDirectory = ".";
    float mGamma = 1.0f;
    uint8_t mGammaRamp[256] = {};
    // Effects map the red, green and blue of their tinted sprites through it; identity.
    uint8_t mColorCorrection[256] = {};

    IDirectDraw* mDirectDraw = nullptr;
    IDirectDraw2* mDirectDraw2 = nullptr;
    IDirect3D2* mDirect3D = nullptr;
    IDirect3DDevice2* mDevice = nullptr;
    IDirectDrawClipper* mClipper = nullptr;
    IDirectDrawPalette* mPalette = nullptr;

    uint32_t mModeCount = 0;
    uint32_t mModeIndex = 0;
    DisplayModeRecord mModes[kMaxModes];
    DisplayModeRecord* mCurrentMode = nullptr;
    uint32_t mDesktopWidth = 0;
    uint32_t mDesktopHeight = 0;
    uint32_t mDesktopBitDepth = 0;

    uint32_t mDriverCount = 0;
    DriverRecord mDrivers[kMaxDrivers];
    uint32_t mDriverIndex = 0;
    DriverRecord* mCurrentDriver = nullptr;

    uint8_t mIsPrimary = 0;
    uint8_t mUsePrimaryDisplay = 0;
    uint8_t mUseDisplayDeviceGuid = 0;
    GUID mDisplayDeviceGuid;

    RendererSurface mFrontBuffer;
    RendererSurface mBackBuffer;
    uint8_t mBackBufferInVideoMemory = 0;
    uint8_t mClearEachFrame = 1;
    RendererSurface mZBuffer;
    uint8_t mZBufferInVideoMemory = 0;

    int32_t mClientX = 0;
    int32_t mClientY = 0;
    uint8_t mIsFullscreen = 0;
    int32_t mClientWidth = 0;
    int32_t mClientHeight = 0;
    int32_t mSavedWidth = 0;
    int32_t mSavedHeight = 0;
    int32_t mRenderWidth = 0;
    int32_t mRenderHeight = 0;

    uint8_t mMinimized = 0;
    uint8_t mChangingMode = 0;
    uint8_t mMaterialSetsTexture = 1;
    uint8_t mIsReady = 0;
    uint8_t mSystemMemorySurfaces = 0;
    uint8_t mSoftwareRasteriser = 0;
    uint8_t mTexturesEnabled = 1;
    uint8_t mShowFps = 0;
    // Set while a window-size change rebuilds the buffers: drawing code skips its frame.
    bool mDrawingSuspended = false;
    // The current device can draw the nearest model level of detail.
    bool mAllowsNearestDetail = true;
    // Display also sets Gouraud shading in software mode.
    uint8_t mSoftwareGouraud = 0;
    // Textures are stored 5-5-5 (the display is 5-5-5).
    uint8_t mFiveFiveFive = 0;
    // Texture sides are divided by this when video memory is short (16, 8, 4, 2 or 1).
    uint32_t mTextureSizeDivisor = 1;

    DeviceDestroyCallback mDeviceDestroyCallback = nullptr;
    DeviceCreateCallback mDeviceCreateCallback = nullptr;

    uint8_t mIsPalettized = 0;
    uint8_t mPaletteInstalled = 0;
    PALETTEENTRY mPaletteEntries[256];
    PALETTEENTRY mSystemPalette[256];
    HRESULT mLastResult = 0;
    int32_t mDeviceCallbackDepth = 0;

    // Frame state.
    uint32_t mTrianglesDrawn = 0;
    uint32_t mVerticesDrawn = 0;
    int32_t mFpsX = 4;
    int32_t mFpsY = 4;
    uint32_t mFpsFrames = 40;
    uint8_t mPresentAtFrameEnd = 1;
    uint32_t mFpsCounter = 0;
    uint32_t mLastFpsTick = 0;
    uint32_t mLastFps = 0;
    uint32_t mFrameNumber = 0;

    // Projection.
    float mNear = 1.0f;
    float mFar = 500.0f;
    float mFieldOfView = 1.5707964f;
    float mAspect = 1.0f;
    float mXScale = 1.0f;
    float mYSign = -1.0f;
    float mXOffset = 0.0f;
    float mYOffset = 0.0f;
    Matrix4 mProjection;
    Matrix4 mWorld;
    bool mDeviceWorldStale = false; // software mode: mWorld not yet sent
    Matrix4 mView;
    Matrix4 mViewProjection;
    Matrix4 mWorldViewProjection;
    Matrix mCameraToWorld;
    Vector3 mFrustumCorners[4];
    float mFrustumPlanes[4][4] = {};

    // Side colours by side and force slot; the display builds their pixels for the back buffer.
    SideColors mSideColors;

    RenderStateCache mStateCache;

private:
    struct TextLine {
        int32_t x = -1;
        int32_t y = 0;
        String text;
        uint32_t colour = 0;
        uint8_t pending = 0;
    };

    void CreateSubObjects();
    void DeleteResourceManagers();
    // Hands the new device to the surface, texture and material services.
    void ConnectResources(const DriverRecord& driver);
    // Loads again what the last device release dropped.
    void ReloadResources();
    void BuildDeviceChain(int width, int height, uint32_t driver);
    void CreateDirectDraw(int flags);
    void RememberWindowsMode();
    void EnumerateDisplayModes();
    void CreateDirect3D();
    void EnumerateDirect3DDevices();
    int FindDriverForDepth(int depth) const;
    void PickDriverAndMode(uint32_t& driverIndex, uint32_t& modeIndex, bool windowed, int width, int height, int depth);
    void SetCoopLevel(HWND window, bool fullscreen);
    void SetDisplayMode(int width, int height, int depth);
    bool RestoreDisplayMode();
    void CreateBuffers(int width, int height, bool fullscreen, bool videoMemory);
    void CreateBuffersInner(int width, int height, bool fullscreen, bool videoMemory);
    void CheckForPalettized();
    void CreateZBuffer(int width, int height, uint32_t driverIndex);
    void CreateDevice(uint32_t driverIndex);
    void ClearBuffers();
    void CreateMainViewport(int width, int height);
    bool CallDeviceCreateCallback(int width, int height);
    bool CallDeviceDestroyCallback();
    void ReleaseDeviceObjects();
    void LogError(const char* prefix, const RendererError& error);
    void ReadSystemPalette();
    void SetMatrix4(D3DTRANSFORMSTATETYPE state, const Matrix4& matrix);
    void SendRenderState(D3DRENDERSTATETYPE state, DWORD value);
    bool SetViewMatrixNoThrow(const Matrix& matrix);
    void UpdateFps();
    void DrawFpsLine();
    bool BeginSoftwareDraw();
    void EndSoftwareDraw();
    // Turns a caller's vertices into clip space in the scratch buffer; false when they cannot be.
    const Vertex* PrepareVertices(D3DVERTEXTYPE vertexType, const void* vertices, DWORD count);
    // In an untextured draw, colours the one texel (and keeps the key off it) for the triangle
    // that starts at this vertex.
    void ColourPlainTexel(const Vertex& first);
    // The triangle of three prepared vertices, through the clipper's vertex list.
    void ClipListed(DWORD a, DWORD b, DWORD c);
    // The scratch buffer (or the shared list, when that is listed) back to the clipper.
    void SetClipperVertices(const Vertex* prepared, DWORD count);
    // The indexed triangles of count prepared vertices, drawn without the clipper when every
    // vertex lies inside the view (and inside the target: nothing to clamp), exactly as the
    // clipper draws them; false, nothing drawn, when one does not.
    bool DrawInsideView(DWORD count, const WORD* indices, DWORD indexCount);
    // The prepared vertices (and their indexed triangles) through the clipper or past it.
    void DrawPrepared(DWORD count, const WORD* indices, DWORD indexCount);
    void ResizeImages();
    // Keeps the front image's origin at the client origin (locked, and with the lock held).
    void PlaceFrontImage();
    void SetFrontImageOrigin();

    HWND mWindow = nullptr;
    std::unique_ptr<TriangleDrawer> mTriangleDrawer;
    std::unique_ptr<PolygonClipper> mPolygonClipper;
    std::unique_ptr<Viewport> mMainViewport;
    Viewport* mCurrentViewport = nullptr;
    IDirect3DMaterial2* mDefaultMaterial = nullptr;
    D3DTEXTUREHANDLE mCurrentTexture = 0;
    SceneDrawCallback mSceneDrawCallback = nullptr;
    FrameEndCallback mFrameEndCallback = nullptr;
    std::vector<TextLine> mTextLines;
    std::list<std::pair<String, std::unique_ptr<Camera>>> mCameras;
    std::list<std::pair<String, std::unique_ptr<Font>>> mFonts;
    std::vector<Vertex> mScratch;
    // ListVertices' entries in clip space; their list stays with the clipper while mListedShared.
    std::vector<Vertex> mShared;
    bool mListedShared = false;
    // The clip-space list the clipper holds: ColourPlainTexel reads its triangles' first vertices.
    const Vertex* mClipperList = nullptr;
    // mScratch's vertices in viewport pixels, when they all lie inside the view.
    std::vector<Vertex> mScreen;
    bool mSoftwareTargetsSet = false;
    // The one-texel texture of untextured software draws, in the back buffer's format.
    bool mPlainTexture = false;
    uint16_t mPlainTexel = 0;
    // The colour mPlainTexel was made from in this draw: triangles of one colour pack it once.
    uint32_t mPlainColour = 0;
    bool mPlainTexelSet = false;
    uint16_t mSavedKeyValue = 0;
    DDPIXELFORMAT mTargetFormat;
    Material* mCurrentMaterial = nullptr;
    std::unique_ptr<FileSearchPath> mSearchPath;
    std::unique_ptr<ImageCache> mImageCache;
    // Surfaces keep a pointer to this: it lives as long as the renderer.
    SurfaceDevice mSurfaceDevice;
    std::unique_ptr<TextureManager> mTextureManager;
    std::unique_ptr<MaterialParser> mMaterialParser;
    std::unique_ptr<MeshDatabase> mMeshDatabase;
    std::unique_ptr<SurfaceManager> mSurfaceManager;
    std::unique_ptr<Surface> mFrontImage;
    std::unique_ptr<Surface> mBackImage;
    std::mutex mSurfaceMutex;
};

inline Renderer& gRenderer = Renderer::Get();

// Writes a surface as an uncompressed 24-bit BMP; false (and a log line) when it cannot.
bool SaveSurfaceToBitmap(IDirectDrawSurface* surface, const char* fileName);
// Fills an empty mesh with a box of that size centred on the origin: 8 positions, 6 records (one
// per side, by normal) and 12 faces; planes and bounds are left to the caller.
void BuildBoxMesh(float sizeX, float sizeY, float sizeZ, Mesh& mesh);
// A colour as a pixel of the given 16-bit format (5/6/5 when the format has no masks).
uint16_t PackPixel(const DDPIXELFORMAT& format, uint8_t red, uint8_t green, uint8_t blue);
// The back buffer's pixel value for a colour.
uint16_t RGBToPixel(uint8_t red, uint8_t green, uint8_t blue);
// A line of single pixels on a 16-bit surface; false when the surface cannot be locked.
bool DrawLine16(const POINT& from, const POINT& to, uint16_t colour, IDirectDrawSurface* surface);
