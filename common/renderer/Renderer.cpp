/*
 * Brings up DirectDraw and Direct3D and rebuilds what depends on the display mode whenever that
 * mode changes. Initialize must run first: it opens DirectDraw and fills the mode and driver
 * tables. Fullscreen or Window then picks a driver, tears down the old device objects, creates the
 * buffers and runs BuildDeviceChain, and sets mIsReady last. The inner steps report failure by
 * throwing RendererError; the mode methods catch it, log it, clean up and return false. The
 * DirectDraw and Direct3D interfaces outlive a mode change, while buffers, device, viewport and
 * cameras do not. Teardown and the buffer images share mSurfaceMutex.
 */
#include "common/renderer/Renderer.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "common/renderer/DirectXErrors.h"
#include "common/renderer/FileSearchPath.h"
#include "common/renderer/ImageCache.h"
#include "common/renderer/Material.h"
#include "common/renderer/MaterialTextures.h"
#include "common/renderer/MeshDatabase.h"
#include "common/renderer/SurfaceManager.h"
#include "common/renderer/Texture.h"
#include "common/renderer/TextureManager.h"
#include "common/renderer/software/PolygonClipper.h"
#include "common/renderer/software/TriangleDrawer.h"
#include "core/DebugLog.h"
#include "platform/Time.h"
#include "platform/WindowExtras.h"

// A macro, so that the line and file recorded are those of the failing step; a plain function
// would report its own position.
#define RENDERER_THROW(step, result) ThrowRendererError(__LINE__, __FILE__, step, result)

namespace {

// Full screen and windowed failures need different advice: the first is helped by another mode,
// the second only by a smaller desktop area or palette.
const char* const kNoVideoMemoryFullscreen =
    "There was not enough video memory to create the rendering surface.\nPlease restart the program and try "
    "another fullscreen mode with less resolution or lower bit depth.";
const char* const kNoVideoMemoryWindowed =
    "There was not enough video memory to create the rendering surface.\nTo run this program in a window of this "
    "size, please adjust your display settings for a smaller desktop area or a lower palette size and restart the "
    "program.";
const char* const kNoZMemoryFullscreen =
    "There was not enough video memory to create the Z-buffer surface.\nPlease restart the program and try another "
    "fullscreen mode with less resolution or lower bit depth.";
const char* const kNoZMemoryWindowed =
    "There was not enough video memory to create the Z-buffer surface.\nTo run this program in a window of this "
    "size, please adjust your display settings for a smaller desktop area or a lower palette size and restart the "
    "program.";

// Takes the pointer by reference and nulls it, so releasing twice is harmless. The teardown paths
// rely on this: Release and ReleaseDeviceObjects both release mDefaultMaterial.
template <typename T>
void ReleaseDeviceInterface(T*& object)
{
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

// Turns a bit count into the flag Direct3D uses in its depth masks. An unlisted depth gives 0,
// which matches no driver when FindDriverForDepth masks with it.
DWORD DepthFlag(int depth)
{
    switch (depth) {
    case 1: return DDBD_1;
    case 2: return DDBD_2;
    case 4: return DDBD_4;
    case 8: return DDBD_8;
    case 16: return DDBD_16;
    case 24: return DDBD_24;
    case 32: return DDBD_32;
    default: return 0;
    }
}

// Copies at most size - 1 characters, always terminated: longer names are cut.
void CopyCut(char* target, size_t size, const char* source)
{
    if (source == nullptr) {
        target[0] = '\0';
        return;
    }
    // The size must be at least 1, or the subtraction wraps. With size 4 and "Direct", three
    // characters are copied and the terminator goes to index 3.
    const size_t length = std::min(std::strlen(source), size - 1);
    std::memcpy(target, source, length);
    target[length] = '\0';
}

// Looks for the first display device, other than the primary, whose hardware does 3-D. Returning 1
// goes on to the next device and 0 ends the search. If none qualifies, mDirectDraw stays null and
// CreateDirectDraw opens the primary instead.
BOOL DriverCallback(GUID* guid, char*, char*, void* context)
{
    if (guid == nullptr)
        return 1; // the primary is what the renderer falls back to
    auto* renderer = static_cast<Renderer*>(context);
    IDirectDraw* directDraw = nullptr;
    // A device that cannot be opened is passed over; it does not end the search.
    if (FAILED(DirectDrawCreate(guid, &directDraw, nullptr)) || directDraw == nullptr)
        return 1;
    DDCAPS hardware, emulation;
    if (SUCCEEDED(directDraw->GetCaps(&hardware, &emulation)) && (hardware.dwCaps & DDCAPS_3D) != 0) {
        // With a device other than the primary, Window refuses to run, because only the primary
        // shows the desktop.
        renderer->mIsPrimary = 0;
        // The renderer takes over the reference here, so this path must not release the object.
        renderer->mDirectDraw = directDraw;
        return 0;
    }
    directDraw->Release();
    return 1;
}

// Lists the 320x240, 640x480 and 800x600 modes at every colour depth the driver reports, until the
// table is full. Each depth gets its own record, so one size can appear several times.
HRESULT ModeCallback(DDSURFACEDESC* mode, void* context)
{
    auto* renderer = static_cast<Renderer*>(context);
    if (mode == nullptr || renderer->mModeCount >= uint32_t(Renderer::kMaxModes))
        return DDENUMRET_CANCEL;
    if (mode->dwWidth > 1024 || mode->dwHeight > 768)
        return DDENUMRET_OK;
    const bool wanted = (mode->dwWidth == 320 && mode->dwHeight == 240) ||
                        (mode->dwWidth == 640 && mode->dwHeight == 480) ||
                        (mode->dwWidth == 800 && mode->dwHeight == 600);
    if (wanted) {
        // The index is in range because a full table has already ended the call at the top.
        DisplayModeRecord& record = renderer->mModes[renderer->mModeCount++];
        record.mWidth = mode->dwWidth;
        record.mHeight = mode->dwHeight;
        record.mBitDepth = mode->ddpfPixelFormat.dwRGBBitCount;
        record.mFlags = 0;
    }
    return renderer->mModeCount >= uint32_t(Renderer::kMaxModes) ? DDENUMRET_CANCEL : DDENUMRET_OK;
}

// Adds one record per Direct3D device. The record holds copies of the GUID, texts and description,
// so nothing in it depends on the enumeration's own memory.
HRESULT DeviceCallback(GUID* guid, char* description, char* name, D3DDEVICEDESC* hardware, D3DDEVICEDESC* emulation,
                       void* context)
{
    auto* renderer = static_cast<Renderer*>(context);
    if (guid == nullptr || hardware == nullptr || emulation == nullptr ||
        renderer->mDriverCount >= uint32_t(Renderer::kMaxDrivers))
        return D3DENUMRET_CANCEL;
    // A software device reports no colour model in its hardware description, so a nonzero one
    // marks real hardware. It also decides which of the two descriptions is the meaningful one to
    // keep.
    const bool isHardware = hardware->dcmColorModel != 0;
    // Hardware devices are left out of the table altogether when the software rasteriser is
    // chosen, so no later search can pick one.
    if (isHardware && renderer->mSoftwareRasteriser != 0)
        return D3DENUMRET_OK;
    DriverRecord& record = renderer->mDrivers[renderer->mDriverCount++];
    record.mGuid = *guid;
    CopyCut(record.mName, sizeof(record.mName), name);
    CopyCut(record.mDescription, sizeof(record.mDescription), description);
    record.mDeviceDesc = isHardware ? *hardware : *emulation;
    record.mIsHardware = isHardware ? 1 : 0;
    // Perspective-correct texturing is the test. A device without it gets no texture formats
    // enumerated in ConnectResources.
    record.mCanTexture = (record.mDeviceDesc.dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_PERSPECTIVE) != 0 ? 1 : 0;
    // Any depth bit at all counts as using a z-buffer; CreateZBuffer later picks the actual depth
    // from the same bits.
    record.mUsesZBuffer = record.mDeviceDesc.dwDeviceZBufferBitDepth != 0 ? 1 : 0;
    return renderer->mDriverCount >= uint32_t(Renderer::kMaxDrivers) ? D3DENUMRET_CANCEL : D3DENUMRET_OK;
}

} // namespace

// Never returns. A result of 0 stands for a check of the renderer's own that failed without a
// DirectX error code.
void ThrowRendererError(int32_t line, const char* file, const char* step, int32_t result)
{
    throw RendererError{line, step, file, result};
}

// Reads into a local first, so a failed query leaves the previous description untouched.
bool RendererSurface::ReadDescription()
{
    if (mSurface == nullptr)
        return false;
    DDSURFACEDESC description;
    if (FAILED(mSurface->GetSurfaceDesc(&description)))
        return false;
    mDescription = description;
    return true;
}

// Both pointers lead to the same surface but each holds its own reference, so both must be
// released. The description is cleared as well, so that old sizes and flags are not read for a
// surface that no longer exists.
void RendererSurface::Release()
{
    ReleaseDeviceInterface(mSurface3);
    ReleaseDeviceInterface(mSurface);
    mDescription = DDSURFACEDESC();
}

// The single instance is built on the first call and destroyed at program exit.
Renderer& Renderer::Get()
{
    static Renderer renderer;
    return renderer;
}

// The search path is made in the initialiser list because the body lends its raw pointer to the
// global and, through CreateSubObjects, to the material parser.
Renderer::Renderer() : mSearchPath(std::make_unique<FileSearchPath>())
{
    mLastFpsTick = GetTickCount();
    SetGamma(1.0f);
    // An identity table: each level maps to itself, so 0 stays 0 and 255 stays 255.
    for (int i = 0; i < 256; ++i)
        mColorCorrection[i] = uint8_t(i);
    gFileSearchPath = mSearchPath.get();
    CreateSubObjects();
}

// Release returns early when no mode is ready, for instance after a failed mode change, so the
// remaining steps are repeated here. They do nothing for what is already gone. Resources go before
// the device, and the device before DirectDraw.
Renderer::~Renderer()
{
    Release();
    DeleteResourceManagers();
    ReleaseDeviceObjects();
    // Cleared only if it still points at this search path; a pointer set by someone else is left
    // alone.
    if (gFileSearchPath == mSearchPath.get())
        gFileSearchPath = nullptr;
    ReleaseDeviceInterface(mDirect3D);
    ReleaseDeviceInterface(mDirectDraw2);
    ReleaseDeviceInterface(mDirectDraw);
}

void Renderer::DeleteResourceManagers()
{
    // Materials point at textures, and textures at their materials: the list goes first.
    mCurrentMaterial = nullptr;
    // Meshes point at materials: they go first.
    mMeshDatabase.reset();
    // The parser's hooks hold a raw pointer to the texture manager, so the parser goes before it.
    mMaterialParser.reset();
    mTextureManager.reset();
    mSurfaceManager.reset();
}

// Gives the renderer fresh, empty managers with no device behind them; ConnectResources supplies
// the device later. Both the constructor and Initialize use it, the latter because Release deletes
// the managers.
void Renderer::CreateSubObjects()
{
    DeleteResourceManagers();
    mTextureManager = std::make_unique<TextureManager>();
    mMaterialParser = std::make_unique<MaterialParser>();
    mMeshDatabase = std::make_unique<MeshDatabase>();
    // The manager is given the address of the member, not a filled-in device: ConnectResources
    // updates that member in place for each new device.
    mSurfaceManager = std::make_unique<SurfaceManager>(&mSurfaceDevice);
    mMaterialParser->SetSearchPath(mSearchPath.get());
    mMaterialParser->SetTexturesEnabled(mTexturesEnabled != 0);
    // The hooks capture this plain pointer, so the texture manager must not be replaced without
    // setting the hooks again.
    TextureManager* textures = mTextureManager.get();
    MaterialTextureHooks hooks;
    hooks.mGetTexture = [textures](const char* name) { return textures->GetTexture(name); };
    // "Color" names make solid textures in the texture manager.
    hooks.mCreateColorTexture = [textures](const char* name, Color) { return textures->GetTexture(name); };
    hooks.mFindTextureFormat = [textures](bool palettized, int red, int green, int blue, int alpha) {
        return textures->FindTextureFormat(palettized, red, green, blue, alpha);
    };
    mMaterialParser->SetTextureHooks(std::move(hooks));
    // The link runs both ways: the parser asks for textures through the hooks, and the texture
    // manager looks up texture descriptions through the parser.
    mTextureManager->SetDescriptionLookup(MakeTextureDescriptionLookup(*mMaterialParser));
    // On a second call, assigning the new clipper destroys the old one while its drawer still
    // exists; the drawer is replaced only afterwards.
    mPolygonClipper = std::make_unique<PolygonClipper>();
    mTriangleDrawer = std::make_unique<TriangleDrawer>();
    mPolygonClipper->SetDrawer(mTriangleDrawer.get());
}

// Each line is flushed at once, so the report is written out before the teardown that usually
// follows it.
void Renderer::LogError(const char* prefix, const RendererError& error)
{
    gDebugLog << prefix << error.step << " in file " << error.file << " at line " << error.line << '\n';
    gDebugLog.Flush();
    gDebugLog << "  Error = \"" << DirectXErrorText(error.result) << "\"" << '\n';
    gDebugLog.Flush();
}

// Asks the whole screen's device context, so this is the palette in use on the display. The
// context is shared and has to be given back.
void Renderer::ReadSystemPalette()
{
    HDC dc = GetDC(nullptr);
    GetSystemPaletteEntries(dc, 0, 256, mSystemPalette);
    ReleaseDC(nullptr, dc);
}

// Sets up DirectDraw and fills the mode and driver tables, but creates no buffers or device:
// Fullscreen or Window must follow. Whatever an earlier start left is taken down first. On failure
// the interfaces are released and false is returned.
bool Renderer::Initialize(int flags, HWND window, DeviceCreateCallback create, DeviceDestroyCallback destroy)
{
    Release();
    // A failed set-up may have left objects behind that Release (which needs a ready device) kept.
    ReleaseDeviceObjects();
    ReleaseDeviceInterface(mDirect3D);
    ReleaseDeviceInterface(mDirectDraw2);
    ReleaseDeviceInterface(mDirectDraw);
    CreateSubObjects();
    mClipper = nullptr;
    mPalette = nullptr;
    mIsPalettized = 0;
    mPaletteInstalled = 0;
    mChangingMode = 0;
    std::fill(std::begin(mPaletteEntries), std::end(mPaletteEntries), PALETTEENTRY{});
    std::fill(std::begin(mSystemPalette), std::end(mSystemPalette), PALETTEENTRY{});
    mLastResult = 0;
    mDeviceCreateCallback = nullptr;
    mDeviceDestroyCallback = nullptr;
    // Counts create callbacks not yet matched by a destroy callback; it starts at zero along with
    // the new pair.
    mDeviceCallbackDepth = 0;
    // Bit 1 asks for system memory surfaces and the software rasteriser, bit 2 for the rasteriser
    // alone, so 3 means the same as 1. The bits only switch settings on: passing 0 leaves earlier
    // choices as they are.
    if ((flags & 1) != 0) {
        mSystemMemorySurfaces = 1;
        mSoftwareRasteriser = 1;
    }
    if ((flags & 2) != 0)
        mSoftwareRasteriser = 1;
    mWindow = window;
    try {
        // The value 4 skips the search for a 3-D board and goes straight to the primary display,
        // as the software rasteriser needs no such board. The steps below depend on this order:
        // modes are listed through mDirectDraw2 and devices through mDirect3D.
        CreateDirectDraw(mSoftwareRasteriser != 0 ? 4 : 0);
        RememberWindowsMode();
        EnumerateDisplayModes();
        CreateDirect3D();
        EnumerateDirect3DDevices();
    } catch (const RendererError& error) {
        LogError("Renderer::Initialize() failed during ", error);
        ReleaseDeviceInterface(mDirect3D);
        ReleaseDeviceInterface(mDirectDraw2);
        ReleaseDeviceInterface(mDirectDraw);
        mWindow = nullptr;
        return false;
    }
    // Stored only after success, so a failed set-up leaves no callbacks to be run.
    mDeviceCreateCallback = create;
    mDeviceDestroyCallback = destroy;
    return true;
}

// Tries the sources in turn: the primary if that setting is on, else the device with the given
// GUID, else the first 3-D board found, and last the primary again. mDirectDraw must be null on
// entry, since a non-null value means the choice is already made.
void Renderer::CreateDirectDraw(int flags)
{
    if ((flags & 4) == 0) {
        if (mUsePrimaryDisplay != 0) {
            mLastResult = DirectDrawCreate(nullptr, &mDirectDraw, nullptr);
            if (FAILED(mLastResult))
                RENDERER_THROW("DirectDrawEnumerate() in Renderer::CreateDirectDraw()", mLastResult);
            // No GUID is the primary display: windowed mode must work with this setting.
            mIsPrimary = 1;
        } else if (mUseDisplayDeviceGuid != 0) {
            mLastResult = DirectDrawCreate(&mDisplayDeviceGuid, &mDirectDraw, nullptr);
            if (FAILED(mLastResult))
                RENDERER_THROW("DirectDrawEnumerate() in Renderer::CreateDirectDraw()", mLastResult);
        }
        // Still null only when neither setting applied; DriverCallback fills it in if it finds a
        // board.
        if (mDirectDraw == nullptr) {
            mLastResult = DirectDrawEnumerateA(DriverCallback, this);
            if (FAILED(mLastResult))
                RENDERER_THROW("DirectDrawEnumerate() in Renderer::CreateDirectDraw()", mLastResult);
        }
    }
    // Reached with flag 4, or when no separate 3-D board was found.
    if (mDirectDraw == nullptr) {
        mIsPrimary = 1;
        mLastResult = DirectDrawCreate(nullptr, &mDirectDraw, nullptr);
        if (FAILED(mLastResult))
            RENDERER_THROW("DirectDrawCreate() in Renderer::CreateDirectDraw()", mLastResult);
    }
    ReadSystemPalette();
    std::copy(std::begin(mSystemPalette), std::end(mSystemPalette), std::begin(mPaletteEntries));
    // The second interface has its own reference and is released separately. Other methods test
    // mDirectDraw2 to learn whether DirectDraw is up.
    mLastResult = mDirectDraw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&mDirectDraw2));
    if (FAILED(mLastResult))
        RENDERER_THROW("QueryInterface( DirectDraw2 ) in Renderer::CreateDirectDraw()", mLastResult);
}

// Has to run before the first mode change, while the desktop is still in its own mode. The depth
// selects the driver for windowed rendering, and the size limits how large the window may be
// dragged.
void Renderer::RememberWindowsMode()
{
    DDSURFACEDESC mode;
    mLastResult = mDirectDraw2->GetDisplayMode(&mode);
    if (FAILED(mLastResult))
        RENDERER_THROW("RememberWindowsMode() - mDirectDraw->GetDisplayMode()", mLastResult);
    mDesktopWidth = mode.dwWidth;
    mDesktopHeight = mode.dwHeight;
    mDesktopBitDepth = mode.ddpfPixelFormat.dwRGBBitCount;
}

// Fills the mode table through ModeCallback, which appends, so the count is cleared first.
void Renderer::EnumerateDisplayModes()
{
    mModeCount = 0;
    mLastResult = mDirectDraw2->EnumDisplayModes(0, nullptr, this, ModeCallback);
    if (FAILED(mLastResult))
        RENDERER_THROW("EnumerateDisplayModes()", mLastResult);
    mModeIndex = 0;
    // The default is 640x480 at 16 bits. The loop does not stop at a match, so of several equal
    // records the last wins; with no match the index stays 0.
    for (uint32_t i = 0; i < mModeCount; ++i)
        if (mModes[i].mWidth == 640 && mModes[i].mHeight == 480 && mModes[i].mBitDepth == 16)
            mModeIndex = i;
    mCurrentMode = &mModes[mModeIndex];
}

// Direct3D is a further interface of the DirectDraw object, so it is queried for and not created
// on its own.
void Renderer::CreateDirect3D()
{
    mLastResult = mDirectDraw->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&mDirect3D));
    if (FAILED(mLastResult))
        RENDERER_THROW("CreateDirect3D()", mLastResult);
}

// DeviceCallback appends to the table, so the count is cleared first. The index is provisional
// until CreateDevice records the driver really used.
void Renderer::EnumerateDirect3DDevices()
{
    mDriverCount = 0;
    mLastResult = mDirect3D->EnumDevices(DeviceCallback, this);
    if (FAILED(mLastResult))
        RENDERER_THROW("EnumerateDirect3DDevices", mLastResult);
    mDriverIndex = 0;
}

// Returns the index of the preferred driver that can render at this depth, or -1. The outer loop
// runs over the kinds, so preference beats list position. With Ramp, RGB and HAL listed in that
// order, all able to do 16 bits, the answer is 2; with the software rasteriser on it is 1.
int Renderer::FindDriverForDepth(int depth) const
{
    const DWORD flag = DepthFlag(depth);
    const GUID* order[] = {&IID_IDirect3DHALDevice, &IID_IDirect3DRGBDevice, &IID_IDirect3DRampDevice};
    for (const GUID* guid : order) {
        // Comparing addresses is enough here, because the array holds the addresses of these very
        // constants.
        if (guid == &IID_IDirect3DHALDevice && mSoftwareRasteriser != 0)
            continue;
        for (uint32_t i = 0; i < mDriverCount; ++i)
            if (mDrivers[i].mGuid == *guid && (mDrivers[i].mDeviceDesc.dwDeviceRenderBitDepth & flag) != 0)
                return int(i);
    }
    return -1;
}

// Only chooses: it writes the two indices and changes no device state. For a window the driver
// must suit the desktop's depth, so width, height and depth are ignored and modeIndex keeps the
// value the caller put in.
void Renderer::PickDriverAndMode(uint32_t& driverIndex, uint32_t& modeIndex, bool windowed, int width, int height,
                                 int depth)
{
    if (windowed) {
        if (mIsPrimary == 0) {
            DebugLogLine("Cannot render to a window when the DirectDraw device is not the primary.");
            RENDERER_THROW("PickDriverAndMode()", 0);
        }
        const int driver = FindDriverForDepth(int(mDesktopBitDepth));
        if (driver < 0) {
            DebugLogLine("Cannot find a Direct3D device driver which is compatible with the current display depth.");
            RENDERER_THROW("PickDriverAndMode()", 0);
        }
        driverIndex = uint32_t(driver);
        return;
    }
    const int driver = FindDriverForDepth(depth);
    if (driver < 0) {
        DebugLogLine("Cannot find a Direct3D device driver which is compatible with the requested display depth for "
                     "fullscreen mode.");
        RENDERER_THROW("PickDriverAndMode()", 0);
    }
    driverIndex = uint32_t(driver);
    // All three values must match exactly; no nearest mode is looked for.
    for (uint32_t i = 0; i < mModeCount; ++i) {
        if (int(mModes[i].mWidth) == width && int(mModes[i].mHeight) == height && int(mModes[i].mBitDepth) == depth) {
            modeIndex = i;
            return;
        }
    }
    DebugLogLine("Cannot use the given display mode with the specified driver.");
    RENDERER_THROW("PickDriverAndMode()", 0);
}

// Takes down everything tied to the current device but keeps DirectDraw, Direct3D, the tables and
// the managers, ready for the next mode. Users of the device go before it, and the device before
// its buffers. Each step accepts null, so a half-built chain can be cleaned up too. The lock is
// not recursive: the caller must not hold mSurfaceMutex.
void Renderer::ReleaseDeviceObjects()
{
    std::lock_guard<std::mutex> lock(mSurfaceMutex);
    ReleaseDeviceInterface(mDefaultMaterial);
    // The next device loads its images afresh: their files are looked for on disk again.
    if (mSearchPath != nullptr)
        mSearchPath->ForgetFound();
    if (mTextureManager != nullptr) {
        mTextureManager->ReleaseAllTextures();
        // No loads against a device that is going away; the next device reloads the list.
        TextureDevice none;
        none.mCanTexture = false;
        none.mFindFile = mSurfaceDevice.mFindFile;
        mTextureManager->SetDevice(none);
    }
    if (mSurfaceManager != nullptr)
        mSurfaceManager->ReleaseAll();
    if (mMaterialParser != nullptr)
        mMaterialParser->SetDevice(nullptr, nullptr);
    mCurrentMaterial = nullptr;
    // Ownership is handed over here because DeleteViewport deletes the object itself.
    DeleteViewport(mMainViewport.release());
    mCurrentViewport = nullptr;
    mCameras.clear();
    // The cache must forget the device before it is released, or a later setter would call into a
    // dead object.
    mStateCache.SetDevice(nullptr, false, false);
    ReleaseDeviceInterface(mDevice);
    mZBuffer.Release();
    ReleaseDeviceInterface(mPalette);
    ReleaseDeviceInterface(mClipper);
    mBackBuffer.Release();
    mFrontBuffer.Release();
    mPaletteInstalled = 0;
    // mDriverIndex is kept on purpose: HandleWM_SIZE rebuilds with the same driver after this
    // call.
    mCurrentDriver = nullptr;
    // The images hold references of their own to the two buffers, so the surfaces are not fully
    // let go until these are gone.
    mFrontImage.reset();
    mBackImage.reset();
}

// Switches to a listed display mode and rebuilds the device for it. mIsReady stays 0 throughout,
// so window messages are ignored until the last step is done. Returns false before Initialize has
// succeeded, or after a failure has been cleaned up.
bool Renderer::Fullscreen(int width, int height, int bitDepth)
{
    if (mDirectDraw2 == nullptr)
        return false;
    try {
        mIsReady = 0;
        bool found = false;
        for (uint32_t i = 0; i < mModeCount && !found; ++i)
            found = int(mModes[i].mWidth) == width && int(mModes[i].mHeight) == height &&
                    int(mModes[i].mBitDepth) == bitDepth;
        if (!found)
            RENDERER_THROW("Unable to find a display mode to match request", 0);
        uint32_t driver = mDriverIndex, mode = mModeIndex;
        PickDriverAndMode(driver, mode, false, width, height, bitDepth);
        if (!CallDeviceDestroyCallback())
            RENDERER_THROW("CallDeviceDestroyCallback()", 0);
        if (mIsFullscreen != 0)
            ClearBuffers();
        ReleaseDeviceObjects();
        // Remembered only when leaving a window. Going from a 500x400 window to 640x480 and then
        // to 800x600 still leaves 500x400 saved.
        if (mIsFullscreen == 0) {
            mSavedWidth = mClientWidth;
            mSavedHeight = mClientHeight;
        }
        mClientWidth = width;
        mClientHeight = height;
        // DirectDraw changes the display mode only for a program at the exclusive level, so this
        // comes first. It also sets mIsFullscreen, which the buffer and palette steps below read.
        SetCoopLevel(mWindow, true);
        SetDisplayMode(width, height, bitDepth);
        SetCoopLevel(mWindow, true);
        mModeIndex = mode;
        mCurrentMode = &mModes[mode];
        mClientX = 0;
        mClientY = 0;
        CreateBuffers(width, height, true, mDrivers[driver].mIsHardware != 0);
        BuildDeviceChain(width, height, driver);
        if (!CallDeviceCreateCallback(width, height))
            RENDERER_THROW("CallDeviceCreateCallback()", 0);
        // The defaults are sent after the create callback, so modes it set while preparing its own
        // objects do not carry over into the first frame.
        SetRenderState();
        mIsReady = 1;
        return true;
    } catch (const RendererError& error) {
        LogError("Renderer::Fullscreen() failed during ", error);
        mIsReady = 0;
        // Does nothing if the create callback was not reached or its partner has already run,
        // because the depth count is then back at zero.
        CallDeviceDestroyCallback();
        ReleaseDeviceObjects();
        // Nothing is drawn full screen now: give the desktop its mode back until another try.
        if (mIsFullscreen != 0) {
            RestoreDisplayMode();
            SetCoopLevel(mWindow, false);
        }
        return false;
    }
}

// Renders into a window whose client area has the given size, at the desktop's own depth. Leaving
// full screen first clears the buffers, then restores the display mode.
bool Renderer::Window(int width, int height)
{
    if (mDirectDraw2 == nullptr)
        return false;
    if (mIsPrimary == 0) {
        DebugLogLine(
            "It is not possible to create a D3D window with a hardware DirectDraw device.  Check the mIsPrimary "
            "flag before calling D3DAppWindow.");
        return false;
    }
    try {
        const bool wasFullscreen = mIsFullscreen != 0;
        mIsReady = 0;
        uint32_t driver = mDriverIndex, mode = mModeIndex;
        // The 16 has no effect: for a window, the driver is chosen by the desktop depth.
        PickDriverAndMode(driver, mode, true, width, height, 16);
        if (!CallDeviceDestroyCallback())
            RENDERER_THROW("CallDeviceDestroyCallback()", 0);
        if (wasFullscreen)
            ClearBuffers();
        ReleaseDeviceObjects();
        // Done while the exclusive level is still held; the next call gives it up.
        if (wasFullscreen)
            RestoreDisplayMode();
        SetCoopLevel(mWindow, false);
        // The client area is exactly the requested size: the window has no menu.
        RECT rect;
        SetRect(&rect, 0, 0, width, height);
        // Grows the client rectangle by the frame. With a border of 4 and a caption of 20, 640x480
        // becomes -4, -24 to 644, 484, so the window is made 648x508.
        AdjustWindowRectEx(&rect, DWORD(GetWindowLongA(mWindow, GWL_STYLE)), GetMenu(mWindow) != nullptr,
                           DWORD(GetWindowLongA(mWindow, GWL_EXSTYLE)));
        // SetWindowPos sends WM_SIZE before it returns. The flag marks that message as the
        // renderer's own doing, so it does not start another rebuild.
        mChangingMode = 1;
        SetWindowPos(mWindow, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // The first call leaves the stacking order alone; this one takes the window out of the
        // topmost group without moving or sizing it.
        SetWindowPos(mWindow, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        mChangingMode = 0;
        POINT origin{0, 0};
        // Taken after the resize, in screen coordinates, because CreateBuffers uses it to place
        // the front image.
        ClientToScreen(mWindow, &origin);
        mClientX = origin.x;
        mClientY = origin.y;
        mClientWidth = width;
        mClientHeight = height;
        CreateBuffers(width, height, false, mDrivers[driver].mIsHardware != 0);
        // The render size is used, not the request, as CreateBuffers may have raised it; the
        // z-buffer has to be as large as the back buffer.
        BuildDeviceChain(mRenderWidth, mRenderHeight, driver);
        if (!CallDeviceCreateCallback(mRenderWidth, mRenderHeight))
            RENDERER_THROW("CallDeviceCreateCallback()", 0);
        SetRenderState();
        mIsReady = 1;
        return true;
    } catch (const RendererError& error) {
        LogError("Renderer::Window() failed during ", error);
        mIsReady = 0;
        CallDeviceDestroyCallback();
        ReleaseDeviceObjects();
        return false;
    }
}

// Sets mIsFullscreen, which the palette, z-buffer and front image steps read, so it has to run
// before the buffers are built.
void Renderer::SetCoopLevel(HWND window, bool fullscreen)
{
    mChangingMode = 1;
    if (mDirectDraw2 != nullptr)
        mLastResult =
            mDirectDraw2->SetCooperativeLevel(window, fullscreen ? DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN : DDSCL_NORMAL);
    mChangingMode = 0;
    mIsFullscreen = fullscreen ? 1 : 0;
}

void Renderer::SetDisplayMode(int width, int height, int depth)
{
    mChangingMode = 1;
    mLastResult = mDirectDraw2->SetDisplayMode(DWORD(width), DWORD(height), DWORD(depth), 0, 0);
    // Cleared before the result is checked: the throw below would otherwise leave it set, and
    // later WM_SIZE messages would be ignored.
    mChangingMode = 0;
    if (FAILED(mLastResult)) {
        gDebugLog << "SetDisplayMode to " << width << "x" << height << "x" << depth << " failed." << '\n';
        gDebugLog.Flush();
        RENDERER_THROW("Renderer::SetDisplayMode()", mLastResult);
    }
}

// Counts as success when there is no DirectDraw, since then there is nothing to put back.
bool Renderer::RestoreDisplayMode()
{
    if (mDirectDraw2 == nullptr)
        return true;
    mLastResult = mDirectDraw2->RestoreDisplayMode();
    return SUCCEEDED(mLastResult);
}

// Returns the error instead of throwing, so callers can give a fitting message when memory runs
// out. It may add the system memory flag to the caller's description. After a failed query the
// surface still holds its first interface, and the caller has to release it.
HRESULT Renderer::CreateSurface(DDSURFACEDESC& description, RendererSurface& surface)
{
    if (mDirectDraw2 == nullptr)
        return DDERR_INVALIDOBJECT;
    if (mSystemMemorySurfaces != 0)
        description.ddsCaps.dwCaps |= DDSCAPS_SYSTEMMEMORY;
    // CreateSurface overwrites the pointer, so an old surface must be let go first.
    surface.Release();
    mLastResult = mDirectDraw2->CreateSurface(&description, &surface.mSurface, nullptr);
    if (FAILED(mLastResult))
        return mLastResult;
    mLastResult =
        surface.mSurface->QueryInterface(IID_IDirectDrawSurface3, reinterpret_cast<void**>(&surface.mSurface3));
    if (FAILED(mLastResult))
        return mLastResult;
    // Replaces the request with what DirectDraw really made, including the memory it chose and the
    // pixel format.
    surface.ReadDescription();
    return DD_OK;
}

// Removes half-built buffers before passing the failure on. The detailed cause is logged here, so
// the new error carries result 0.
void Renderer::CreateBuffers(int width, int height, bool fullscreen, bool videoMemory)
{
    try {
        CreateBuffersInner(width, height, fullscreen, videoMemory);
    } catch (const RendererError& error) {
        LogError("Renderer::CreateBuffers() failed during ", error);
        mFrontBuffer.Release();
        mBackBuffer.Release();
        ReleaseDeviceInterface(mClipper);
        RENDERER_THROW("Renderer::CreateBuffers()", 0);
    }
}

void Renderer::CreateBuffersInner(int width, int height, bool fullscreen, bool videoMemory)
{
    // Neither side goes below 50 pixels: a 30x200 request gives 50x200 buffers. A very small
    // window therefore has buffers larger than its client area.
    mRenderWidth = std::max(width, 50);
    mRenderHeight = std::max(height, 50);
    // Always throws, so the code after a failed creation needs no return of its own.
    const auto createFailed = [&](HRESULT result) {
        if (result == DDERR_OUTOFVIDEOMEMORY || result == E_OUTOFMEMORY)
            DebugLogLine(fullscreen ? kNoVideoMemoryFullscreen : kNoVideoMemoryWindowed);
        RENDERER_THROW("CreateSurface()", result);
    };
    if (fullscreen) {
        DDSURFACEDESC description;
        // No size is given: a primary surface takes the size of the current display mode, which
        // must therefore be set already.
        description.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        description.dwBackBufferCount = 1;
        description.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
        if (videoMemory)
            description.ddsCaps.dwCaps |= DDSCAPS_VIDEOMEMORY;
        if (HRESULT result = CreateSurface(description, mFrontBuffer); FAILED(result))
            createFailed(result);
        DDSCAPS caps;
        caps.dwCaps = DDSCAPS_BACKBUFFER;
        // The back buffer was created together with the front one as a flipping chain, so it is
        // fetched here, with a reference of its own.
        mLastResult = mFrontBuffer.mSurface->GetAttachedSurface(&caps, &mBackBuffer.mSurface);
        if (FAILED(mLastResult))
            RENDERER_THROW("GetAttachedSurface()", mLastResult);
        mLastResult = mBackBuffer.mSurface->QueryInterface(IID_IDirectDrawSurface3,
                                                           reinterpret_cast<void**>(&mBackBuffer.mSurface3));
        if (FAILED(mLastResult))
            RENDERER_THROW("GetAttachedSurface()", mLastResult);
        if (!mBackBuffer.ReadDescription())
            RENDERER_THROW("GetSurfaceDesc()", mLastResult);
    } else {
        DDSURFACEDESC front;
        front.dwFlags = DDSD_CAPS;
        // In a window the primary is the whole desktop and cannot be flipped, so a separate
        // offscreen surface of the render size serves as back buffer.
        front.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        if (HRESULT result = CreateSurface(front, mFrontBuffer); FAILED(result))
            createFailed(result);
        DDSURFACEDESC back;
        back.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        back.dwWidth = DWORD(mRenderWidth);
        back.dwHeight = DWORD(mRenderHeight);
        back.ddsCaps.dwCaps =
            DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | (videoMemory ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
        if (HRESULT result = CreateSurface(back, mBackBuffer); FAILED(result))
            createFailed(result);
        if (!mBackBuffer.ReadDescription())
            RENDERER_THROW("GetSurfaceDesc()", mLastResult);
        // The clipper follows the visible part of the window. Without it, drawing to the primary
        // would cover other windows, so it has to be in place before ClearBuffers below.
        mLastResult = mDirectDraw2->CreateClipper(0, &mClipper, nullptr);
        if (FAILED(mLastResult))
            RENDERER_THROW("CreateClipper()", mLastResult);
        mLastResult = mClipper->SetHWnd(0, mWindow);
        if (FAILED(mLastResult))
            RENDERER_THROW("mClipper->SetHWnd()", mLastResult);
        mLastResult = mFrontBuffer.mSurface->SetClipper(mClipper);
        if (FAILED(mLastResult))
            RENDERER_THROW("mFrontBuffer.mSurface->SetClipper()", mLastResult);
    }
    // Read from the finished surface and not from the request; CreateDevice refuses a hardware
    // device if the buffer ended up elsewhere.
    mBackBufferInVideoMemory = (mBackBuffer.mDescription.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY) != 0 ? 1 : 0;
    mFrontBuffer.ReadDescription();
    mBackBuffer.ReadDescription();
    // New surfaces hold whatever was in their memory before, so they are cleared before anything
    // is shown.
    ClearBuffers();
    ResizeImages();
}

// Builds a palette when the back buffer has 8-bit indexed pixels and returns at once for other
// formats. It needs finished buffers and a current mIsFullscreen.
void Renderer::CheckForPalettized()
{
    if (!mBackBuffer.ReadDescription())
        RENDERER_THROW("CheckForPalettized() : GetSurfaceDesc()", mLastResult);
    mIsPalettized = (mBackBuffer.mDescription.ddpfPixelFormat.dwFlags & DDPF_PALETTEINDEXED8) != 0 ? 1 : 0;
    if (mIsPalettized == 0)
        return;
    ReadSystemPalette();
    for (int i = 0; i < 256; ++i) {
        mPaletteEntries[i] = mSystemPalette[i];
        // In a window Windows keeps the first and last ten colours, so 0 to 9 and 246 to 255 are
        // fixed and 236 entries stay free. Full screen gives up only 0 and 255, leaving 254.
        const bool fixed = mIsFullscreen != 0 ? (i == 0 || i == 255) : (i < 10 || i > 245);
        mPaletteEntries[i].peFlags = fixed ? D3DPAL_READONLY : PC_RESERVED;
    }
    mLastResult = mDirectDraw2->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, mPaletteEntries, &mPalette, nullptr);
    if (FAILED(mLastResult))
        RENDERER_THROW("CheckForPalettized() : CreatePalette()", mLastResult);
    // Both surfaces need it: the back buffer so that rendering finds its colours, the front buffer
    // so that the display shows them.
    mLastResult = mBackBuffer.mSurface->SetPalette(mPalette);
    if (FAILED(mLastResult)) {
        ReleaseDeviceInterface(mPalette);
        RENDERER_THROW("CheckForPalettized() : BackBuffer SetPalette()", mLastResult);
    }
    mLastResult = mFrontBuffer.mSurface->SetPalette(mPalette);
    if (FAILED(mLastResult)) {
        ReleaseDeviceInterface(mPalette);
        RENDERER_THROW("CheckForPalettized() : FrontBuffer SetPalette()", mLastResult);
    }
    mPaletteInstalled = 1;
}

// Makes a z-buffer of the back buffer's size and attaches it; a driver that uses none is left
// without. Failures throw after releasing the surface.
void Renderer::CreateZBuffer(int width, int height, uint32_t driverIndex)
{
    mZBuffer.Release();
    const DriverRecord& driver = mDrivers[driverIndex];
    if (driver.mUsesZBuffer == 0)
        return;
    const DWORD flags = driver.mDeviceDesc.dwDeviceZBufferBitDepth;
    DWORD depth = 0;
    // The deepest offered format wins: a device with 16 and 24 bits gets 24. If only depths below
    // 8 bits are offered, depth stays 0 and the mode is refused.
    if ((flags & DDBD_32) != 0)
        depth = 32;
    else if ((flags & DDBD_24) != 0)
        depth = 24;
    else if ((flags & DDBD_16) != 0)
        depth = 16;
    else if ((flags & DDBD_8) != 0)
        depth = 8;
    if (depth == 0) {
        DebugLogLine("Unsupported Z-buffer depth requested by device.");
        RENDERER_THROW("CreateZBuffer()", 0);
    }
    DDSURFACEDESC description;
    description.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_ZBUFFERBITDEPTH;
    description.dwWidth = DWORD(width);
    description.dwHeight = DWORD(height);
    description.dwZBufferBitDepth = depth;
    description.ddsCaps.dwCaps =
        DDSCAPS_ZBUFFER | (driver.mIsHardware != 0 ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
    if (HRESULT result = CreateSurface(description, mZBuffer); FAILED(result)) {
        if (result == DDERR_OUTOFVIDEOMEMORY || result == E_OUTOFMEMORY)
            DebugLogLine(mIsFullscreen != 0 ? kNoZMemoryFullscreen : kNoZMemoryWindowed);
        mZBuffer.Release();
        RENDERER_THROW("CreateZBuffer()", result);
    }
    // Must happen before CreateDevice, because the device takes its z-buffer from the render
    // target it is created on.
    mLastResult = mBackBuffer.mSurface->AddAttachedSurface(mZBuffer.mSurface);
    if (FAILED(mLastResult)) {
        mZBuffer.Release();
        RENDERER_THROW("CreateZBuffer() : AddAttachedSurface()", mLastResult);
    }
    if (!mZBuffer.ReadDescription()) {
        mZBuffer.Release();
        RENDERER_THROW("CreateZBuffer() : GetSurfaceDesc()", mLastResult);
    }
    mZBufferInVideoMemory = (mZBuffer.mDescription.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY) != 0 ? 1 : 0;
    // A hardware device cannot render with a z-buffer in system memory, so where the surface
    // really ended up is checked.
    if (driver.mIsHardware != 0 && mZBufferInVideoMemory == 0) {
        DebugLogLine("Could not fit the Z-buffer in video memory for this hardware device.");
        mZBuffer.Release();
        RENDERER_THROW("CreateZBuffer()", 0);
    }
}

// Creates the device on the back buffer and hands it to the resource managers and the state cache.
// The buffers, palette and z-buffer must be in place beforehand.
void Renderer::CreateDevice(uint32_t driverIndex)
{
    ReleaseDeviceInterface(mDevice);
    DriverRecord& driver = mDrivers[driverIndex];
    if (driver.mIsHardware != 0 && mBackBufferInVideoMemory == 0) {
        DebugLogLine("Could not fit the rendering surfaces in video memory for this hardware device.");
        RENDERER_THROW("CreateDevice()", 0);
    }
    mCurrentDriver = &driver;
    mDriverIndex = driverIndex;
    mLastResult = mDirect3D->CreateDevice(driver.mGuid, mBackBuffer.mSurface, &mDevice);
    if (FAILED(mLastResult))
        RENDERER_THROW("CreateDevice() : CreateDevice()", mLastResult);
    gDebugLog << "3-D device: " << driver.mName << " - " << driver.mDescription << '\n';
    gDebugLog.Flush();
    // Comes before the state cache learns of the device: when no texture formats can be listed,
    // this call releases the device and throws.
    ConnectResources(driver);
    mStateCache.SetDevice(mDevice, driver.mUsesZBuffer != 0, driver.mIsHardware != 0);
    mStateCache.SetTriangleDrawer(mTriangleDrawer.get(), mSoftwareRasteriser != 0);
    SetProjectionMatrix();
    mWorld = Matrix4();
    mView = Matrix4();
    SetMatrix4(D3DTRANSFORMSTATE_WORLD, mWorld);
    mDeviceWorldStale = false;
    SetMatrix4(D3DTRANSFORMSTATE_VIEW, mView);
    // World and view are identity at this point, so both products are just the projection, which
    // SetProjectionMatrix has set above.
    mViewProjection = mProjection;
    mWorldViewProjection = mProjection;
}

// Fills both buffers with value 0. Missing surfaces are skipped, and a busy surface is waited for
// instead of failing the fill.
void Renderer::ClearBuffers()
{
    for (RendererSurface* surface : {&mFrontBuffer, &mBackBuffer}) {
        if (surface->mSurface == nullptr)
            continue;
        if (!surface->ReadDescription())
            RENDERER_THROW("ClearBuffers() : GetSurfaceDesc()", mLastResult);
        RECT rect{0, 0, LONG(surface->mDescription.dwWidth), LONG(surface->mDescription.dwHeight)};
        DDBLTFX fx;
        fx.dwFillColor = 0;
        // A windowed primary is the whole desktop: clear only what the clipper lets through.
        mLastResult = surface->mSurface->Blt(&rect, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
        if (FAILED(mLastResult))
            RENDERER_THROW("ClearBuffers() : Blt()", mLastResult);
    }
}

// The caller owns the result and returns it through DeleteViewport. Gives null when there is no
// device or the viewport cannot be set up; the half-made object is then freed.
Viewport* Renderer::CreateViewport(int x, int y, int width, int height)
{
    if (mDirect3D == nullptr || mDevice == nullptr)
        return nullptr;
    auto viewport = std::make_unique<Viewport>(x, y, width, height);
    viewport->SetProjection(ProjectionValues{mNear, mFar, mFieldOfView, mAspect, mXScale, mYSign, mXOffset, mYOffset});
    if (!viewport->Initialize(mDirect3D, mDevice, mRenderWidth, mRenderHeight))
        return nullptr;
    return viewport.release();
}

// Also clears mCurrentViewport if it points here. The main viewport belongs to mMainViewport and
// must first be released from it, as ReleaseDeviceObjects does, or it would be deleted twice.
void Renderer::DeleteViewport(Viewport* viewport)
{
    if (viewport == nullptr)
        return;
    if (mCurrentViewport == viewport)
        mCurrentViewport = nullptr;
    viewport->Release();
    delete viewport;
}

// Without a device the choice is only remembered, and SetRenderState sends it once one exists.
// Null just clears the current viewport.
void Renderer::SetCurrentViewport(Viewport* viewport)
{
    if (mDevice != nullptr && viewport != nullptr && viewport->mViewport != nullptr)
        mDevice->SetCurrentViewport(viewport->mViewport);
    mCurrentViewport = viewport;
}

void Renderer::SetViewportSize(int width, int height)
{
    if (mCurrentViewport == nullptr || width <= 0 || height <= 0)
        return;
    // The position is kept and each side is cut to the render size: asking for 800x600 with
    // 640x480 buffers gives 640x480.
    mCurrentViewport->SetRect(int(mCurrentViewport->GetX()), int(mCurrentViewport->GetY()),
                              std::min(width, mRenderWidth), std::min(height, mRenderHeight));
    mCurrentViewport->Update();
}

// Takes ownership of the camera, which lives only until the next device teardown. Names are not
// checked for duplicates, and FindCamera returns the earliest; a null name is stored as empty
// text.
void Renderer::AddCamera(const char* name, Camera* camera)
{
    if (camera == nullptr)
        return;
    mCameras.emplace_back(String(name != nullptr ? name : ""), std::unique_ptr<Camera>(camera));
}

Camera* Renderer::FindCamera(const char* name)
{
    for (auto& entry : mCameras)
        if (name != nullptr && entry.first == name)
            return entry.second.get();
    return nullptr;
}

// Creates the viewport that covers the render area and makes it current. A missing viewport ends
// the mode change, but a missing background material is tolerated.
void Renderer::CreateMainViewport(int width, int height)
{
    Viewport* viewport = CreateViewport(0, 0, width, height);
    if (viewport == nullptr)
        RENDERER_THROW("CreateDevice() : CreateViewport()", mLastResult);
    mMainViewport.reset(viewport);
    SetCurrentViewport(viewport);
    // The default material: black, the background of every clear.
    mLastResult = mDirect3D->CreateMaterial(&mDefaultMaterial, nullptr);
    if (SUCCEEDED(mLastResult)) {
        D3DMATERIAL material;
        material.diffuse = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 1.0f};
        material.ambient = material.diffuse;
        // The material stays alive in mDefaultMaterial because the viewport refers to it by handle
        // only.
        mDefaultMaterial->SetMaterial(&material);
        D3DMATERIALHANDLE handle = 0;
        if (SUCCEEDED(mDefaultMaterial->GetHandle(mDevice, &handle)))
            viewport->mViewport->SetBackground(handle);
    }
}

// Everything that hangs on the buffers, in the order every mode change builds it.
void Renderer::BuildDeviceChain(int width, int height, uint32_t driver)
{
    // The order matters. The palette and z-buffer have to be attached before the device is created
    // on the back buffer, the viewport needs the device, and reloading needs the managers that
    // CreateDevice has connected.
    CheckForPalettized();
    CreateZBuffer(width, height, driver);
    CreateDevice(driver);
    CreateMainViewport(width, height);
    ReloadResources();
}

bool Renderer::CallDeviceCreateCallback(int width, int height)
{
    if (mDeviceCreateCallback == nullptr)
        return true;
    // Raised before the call, so a create callback that fails halfway still gets its destroy
    // callback. Only a return of exactly 1 counts as success.
    ++mDeviceCallbackDepth;
    return mDeviceCreateCallback(width, height) == 1;
}

// Runs only if a create callback is still unmatched, so error paths may call it freely. The count
// drops before the call: a destroy callback that fails is not run again for the same device.
bool Renderer::CallDeviceDestroyCallback()
{
    if (mDeviceDestroyCallback == nullptr || mDeviceCallbackDepth <= 0)
        return true;
    --mDeviceCallbackDepth;
    return mDeviceDestroyCallback() == 1;
}

// Goes round mStateCache, which keeps its old value. Setting that same mode through the cache
// afterwards sends nothing.
void Renderer::SendRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    if (mDevice != nullptr)
        mDevice->SetRenderState(state, value);
}

// Sends the viewport and the default states inside one scene. Without a viewport or device it does
// nothing.
void Renderer::SetRenderState()
{
    if (mCurrentViewport == nullptr || mDevice == nullptr)
        return;
    BeginScene();
    mLastResult = mDevice->SetCurrentViewport(mCurrentViewport->mViewport);
    if (FAILED(mLastResult)) {
        // The scene is closed before throwing, so the begin and end calls stay paired.
        EndScene();
        RENDERER_THROW("Renderer::SetRenderState()", mLastResult);
    }
    mStateCache.ApplyDefaultStates();
    EndScene();
}

// Takes everything down, after which Initialize is needed again. Returns false if the destroy
// callback refuses; mIsReady is then already 0, so a second call returns at once and the rest is
// left to Initialize or the destructor.
bool Renderer::Release()
{
    // Fonts are made for a device: the display enters them again after each start.
    mFonts.clear();
    if (mIsReady == 0)
        return true;
    mIsReady = 0;
    ReleaseDeviceInterface(mDefaultMaterial);
    if (!CallDeviceDestroyCallback())
        return false;
    mTextLines.clear();
    {
        // Locked in a scope of its own: ReleaseDeviceObjects takes the same mutex and would
        // deadlock if it were still held.
        std::lock_guard<std::mutex> lock(mSurfaceMutex);
        DeleteResourceManagers();
    }
    ReleaseDeviceObjects();
    mSurfaceDevice.mDirectDraw = nullptr;
    // Goes after the managers that were given its pointer; the borrowed copy in mSurfaceDevice is
    // cleared next.
    mImageCache.reset();
    mSurfaceDevice.mImageCache = nullptr;
    // Has to come before the window and DirectDraw are dropped, as both calls need them.
    if (mIsFullscreen != 0) {
        RestoreDisplayMode();
        SetCoopLevel(mWindow, false);
    }
    mWindow = nullptr;
    ReleaseDeviceInterface(mDirect3D);
    ReleaseDeviceInterface(mDirectDraw2);
    ReleaseDeviceInterface(mDirectDraw);
    {
        std::lock_guard<std::mutex> lock(mSurfaceMutex);
        mFrontImage.reset();
        mBackImage.reset();
    }
    mSceneDrawCallback = nullptr;
    mFrameEndCallback = nullptr;
    return true;
}

// Selects a texture format and passes it on to the surfaces, so the two stay in step. If the
// selection fails, the surface side keeps its old format.
bool Renderer::SetTextureFormat(int formatClass)
{
    if (mDevice == nullptr || mTextureManager == nullptr || !mTextureManager->SelectTextureFormat(formatClass))
        return false;
    mSurfaceDevice.mTextureFormat = mTextureManager->GetSelectedDescription();
    return true;
}

// Describes the new device to the surfaces, textures and materials. The back buffer's description
// must be current, because the display format is taken from it.
void Renderer::ConnectResources(const DriverRecord& driver)
{
    FileSearchPath* searchPath = mSearchPath.get();
    // Captures the raw pointer, which is sound because the search path lives as long as the
    // renderer.
    auto findFile = [searchPath](const char* name, String& fullPath) {
        return searchPath != nullptr && searchPath->FindFile(fullPath, name);
    };
    // Recreated per device, so a changed cache folder takes effect at the next mode change.
    mImageCache.reset();
    if (mUseImageCache != 0)
        mImageCache = std::make_unique<ImageCache>(mCacheDirectory.GetText(), searchPath);
    mSurfaceDevice.mDirectDraw = mDirectDraw2;
    mSurfaceDevice.mDisplayFormat = mBackBuffer.mDescription.ddpfPixelFormat;
    mSurfaceDevice.mSystemMemorySurfaces = mSystemMemorySurfaces != 0;
    mSurfaceDevice.mFindFile = findFile;
    // Refreshed for every device, since the previous cache has just been destroyed.
    mSurfaceDevice.mImageCache = mImageCache.get();
    if (mTextureManager != nullptr) {
        const D3DDEVICEDESC& description = driver.mDeviceDesc;
        TextureDevice device;
        device.mDirectDraw = mDirectDraw2;
        device.mDevice = mDevice;
        device.mDisplayFormat = mSurfaceDevice.mDisplayFormat;
        device.mSystemMemorySurfaces = mSurfaceDevice.mSystemMemorySurfaces;
        device.mCanTexture = driver.mCanTexture != 0;
        device.mIsHardware = driver.mIsHardware != 0;
        device.mSoftwareRasteriser = mSoftwareRasteriser != 0;
        device.mTextureCaps = description.dpcTriCaps.dwTextureCaps;
        device.mMinTextureWidth = int(description.dwMinTextureWidth);
        device.mMaxTextureWidth = int(description.dwMaxTextureWidth);
        device.mMinTextureHeight = int(description.dwMinTextureHeight);
        device.mMaxTextureHeight = int(description.dwMaxTextureHeight);
        device.mFindFile = findFile;
        device.mImageCache = mImageCache.get();
        mTextureManager->SetDevice(device);
        if (driver.mCanTexture != 0 && !mTextureManager->EnumerateTextureFormats()) {
            // The device is released here because the state cache has not received it yet, and the
            // throw ends the set-up.
            ReleaseDeviceInterface(mDevice);
            RENDERER_THROW("CreateDevice() : EnumerateTextureFormats()", mLastResult);
        }
        // Read after the formats are enumerated, since the selection belongs to the new device.
        mSurfaceDevice.mTextureFormat = mTextureManager->GetSelectedDescription();
    }
    if (mMaterialParser != nullptr) {
        mMaterialParser->SetDevice(mDirect3D, mDevice);
        mMaterialParser->SetHardware(driver.mIsHardware != 0);
    }
}

// Loads the textures and surfaces again for the new device. A texture failure ends the mode
// change, while a surface failure is only logged.
void Renderer::ReloadResources()
{
    if (mTextureManager != nullptr && !mTextureManager->LoadAllTextures())
        RENDERER_THROW("LoadAllTextures()", 0);
    // A surface whose image is gone stays listed, unloaded: not a reason to give up the mode.
    if (mSurfaceManager != nullptr && !mSurfaceManager->RestoreAll())
        DebugLogLine("Renderer: some surfaces could not be reloaded");
}

// Both outputs are 0 on failure. The texture flag is always added, so the figures are for memory
// that can hold textures of the requested kind.
bool Renderer::GetAvailableVideoMemory(uint32_t& total, uint32_t& free, uint32_t caps)
{
    total = 0;
    free = 0;
    if (mDirectDraw2 == nullptr)
        return false;
    DDSCAPS request;
    request.dwCaps = caps | DDSCAPS_TEXTURE;
    DWORD t = 0, f = 0;
    mLastResult = mDirectDraw2->GetAvailableVidMem(&request, &t, &f);
    if (FAILED(mLastResult))
        return false;
    total = t;
    free = f;
    return true;
}

// With handled set, result is the final answer to the message; otherwise the caller goes on with
// its own handling. A return of false means a resize failed and the renderer has been released.
// Until a mode is ready, messages pass through untouched.
bool Renderer::HandleWindowMessage(bool& handled, LRESULT& result, HWND window, UINT message, WPARAM wParam,
                                   LPARAM lParam)
{
    handled = false;
    result = 0;
    if (mIsReady == 0)
        return true;
    switch (message) {
    case WM_MOVE: {
        POINT origin{0, 0};
        ClientToScreen(mWindow, &origin);
        mClientX = origin.x;
        mClientY = origin.y;
        PlaceFrontImage();
        return true;
    }
    case WM_SIZE:
        if (mChangingMode != 0)
            return true;
        if (!HandleWM_SIZE(result, message, wParam, lParam))
            return false;
        handled = true;
        return true;
    case WM_ACTIVATE:
        // Another program may have changed the display's colours while it was active, so the
        // palette is set again.
        if (mPaletteInstalled != 0 && mIsPalettized != 0 && mFrontBuffer.mSurface != nullptr)
            mFrontBuffer.mSurface->SetPalette(mPalette);
        return true;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // BeginPaint marks the area as painted; without it Windows would keep sending WM_PAINT.
        BeginPaint(window, &paint);
        if (mIsReady != 0 && mIsFullscreen == 0)
            Flip();
        EndPaint(window, &paint);
        result = 1;
        return true;
    }
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        if (info != nullptr) {
            if (mIsFullscreen != 0 && mCurrentMode != nullptr) {
                // Equal minimum and maximum sizes lock the window to the display mode. In a window
                // only the maximum is set, to the desktop size.
                info->ptMaxTrackSize = POINT{LONG(mCurrentMode->mWidth), LONG(mCurrentMode->mHeight)};
                info->ptMinTrackSize = info->ptMaxTrackSize;
            } else {
                info->ptMaxTrackSize = POINT{LONG(mDesktopWidth), LONG(mDesktopHeight)};
            }
        }
        result = 0;
        handled = true;
        return true;
    }
    case WM_NCPAINT:
        if (mIsFullscreen != 0) {
            result = 0;
            handled = true;
        }
        return true;
    case WM_MOVING:
        if (mIsFullscreen != 0) {
            // The proposed rectangle is replaced by the present one, so a full screen window
            // cannot be dragged away.
            if (auto* rect = reinterpret_cast<RECT*>(lParam); rect != nullptr)
                GetWindowRect(mWindow, rect);
            result = TRUE;
            handled = true;
        }
        return true;
    default: return true;
    }
}

// Minimising only sets a flag, and coming back from it restores the surfaces without a rebuild.
// Only a resize in windowed mode reaches the code that may make new buffers.
bool Renderer::HandleWM_SIZE(LRESULT& result, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (wParam == SIZE_MINIMIZED) {
        mMinimized = 1;
        result = DefWindowProcA(mWindow, message, wParam, lParam);
        return true;
    }
    if (mIsFullscreen != 0 || mMinimized != 0) {
        if (mMinimized != 0) {
            RestoreSurfaces();
            mMinimized = 0;
        }
        result = DefWindowProcA(mWindow, message, wParam, lParam);
        return true;
    }
    try {
        POINT origin{0, 0};
        ClientToScreen(mWindow, &origin);
        mClientX = origin.x;
        mClientY = origin.y;
        PlaceFrontImage();
        RECT client;
        GetClientRect(mWindow, &client);
        mClientWidth = client.right - client.left;
        mClientHeight = client.bottom - client.top;
        // The message carries the client width in the low word and the height in the high word;
        // the minimum of 50 is the same as for the buffers.
        const int width = std::max(LowWord(uintptr_t(lParam)), 50);
        const int height = std::max(HighWord(uintptr_t(lParam)), 50);
        mIsReady = 0;
        mDrawingSuspended = true;
        if (!CallDeviceDestroyCallback()) {
            DebugLogLine("CallDeviceDestroyCallback() failed.");
            mDrawingSuspended = false;
            // Release does its work only when the renderer is ready, so the flag is set again for
            // it.
            mIsReady = 1;
            Release();
            return false;
        }
        // Buffers are kept while the window fits them and is at least half their size each way.
        // With 640x480 buffers, 500x300 keeps them, while 700x480 is too wide and 300x400 falls
        // below the half of 320.
        if (width > mRenderWidth || height > mRenderHeight || width < mRenderWidth / 2 || height < mRenderHeight / 2) {
            const uint32_t driver = mDriverIndex;
            ReleaseDeviceObjects();
            CreateBuffers(width, height, false, mDrivers[driver].mIsHardware != 0);
            BuildDeviceChain(mRenderWidth, mRenderHeight, driver);
        } else {
            RestoreSurfaces();
        }
        // The callback gets the buffer size, which can be larger than the client area when the
        // buffers were kept.
        if (!CallDeviceCreateCallback(mRenderWidth, mRenderHeight))
            RENDERER_THROW("CallDeviceCreateCallback()", 0);
        SetRenderState();
        mDrawingSuspended = false;
        mIsReady = 1;
    } catch (const RendererError& error) {
        LogError("Renderer::HandleWM_SIZE() failed during ", error);
        mDrawingSuspended = false;
        mIsReady = 1; // let Release take down what is left
        Release();
        return false;
    }
    result = DefWindowProcA(mWindow, message, wParam, lParam);
    return true;
}

// A surface whose image could not be loaded stays in the manager's list but is not handed out: the
// caller gets null.
Surface* Renderer::GetSurface(const char* imageName, int flag)
{
    if (mSurfaceManager == nullptr || imageName == nullptr)
        return nullptr;
    Surface* surface = mSurfaceManager->Get(imageName, flag);
    return surface != nullptr && surface->IsLoaded() ? surface : nullptr;
}

// True means the surface was passed to the manager; it does not say whether the surface was freed.
bool Renderer::ReleaseSurface(Surface* surface)
{
    if (mSurfaceManager == nullptr || surface == nullptr)
        return false;
    mSurfaceManager->Release(surface);
    return true;
}

// The manager is missing between Release and the next Initialize, so this and the calls below
// answer null or false then.
Material* Renderer::GetMaterial(const char* name, bool withTexture)
{
    return mMaterialParser != nullptr ? mMaterialParser->GetMaterial(name, withTexture) : nullptr;
}

bool Renderer::ReleaseMaterial(Material* material)
{
    // Cleared first, because the parser may free the material and leave the pointer dangling.
    if (material != nullptr && material == mCurrentMaterial)
        mCurrentMaterial = nullptr;
    return mMaterialParser != nullptr && mMaterialParser->ReleaseMaterial(material);
}

Material* Renderer::GetColorMaterial(Color color)
{
    return mMaterialParser != nullptr ? mMaterialParser->GetColorMaterial(color) : nullptr;
}

bool Renderer::LoadMaterialFile(const char* fileName)
{
    return mMaterialParser != nullptr && mMaterialParser->LoadMaterialFile(fileName);
}

void Renderer::ResizeImages()
{
    // The two-dimensional drawing goes straight into the buffers that are presented: the images are
    // the front and back buffer themselves, each wrapper holding its own reference.
    std::lock_guard<std::mutex> lock(mSurfaceMutex);
    // Gives null for a missing buffer or a failed adoption, so users of the images have to check
    // for null.
    auto wrap = [this](const RendererSurface& buffer) -> std::unique_ptr<Surface> {
        if (buffer.mSurface == nullptr)
            return nullptr;
        auto image = std::make_unique<Surface>(&mSurfaceDevice);
        buffer.mSurface->AddRef();
        if (!image->Adopt(buffer.mSurface))
            return nullptr;
        return image;
    };
    mFrontImage = wrap(mFrontBuffer);
    mBackImage = wrap(mBackBuffer);
    // Calls the version that takes no lock, since the mutex is already held here and locking it
    // again would deadlock.
    SetFrontImageOrigin();
}

void Renderer::PlaceFrontImage()
{
    // In a window the front buffer is the desktop: what is drawn onto the front image lands in the
    // window's client area, as it does on the whole display in full screen.
    std::lock_guard<std::mutex> lock(mSurfaceMutex);
    SetFrontImageOrigin();
}

// The caller must hold mSurfaceMutex. With the client area at 100, 80 on the desktop, a point
// drawn at 10, 10 on the image lands at 110, 90; in full screen it stays at 10, 10.
void Renderer::SetFrontImageOrigin()
{
    if (mFrontImage == nullptr)
        return;
    if (mIsFullscreen != 0)
        mFrontImage->SetOrigin(0, 0);
    else
        mFrontImage->SetOrigin(mClientX, mClientY);
}
