// The hardware 3-D device on OpenGL: the same draws as the emulated device, on the graphics card.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/DisplayObjects.h"
#include "platform/SoftwareDevice.h"

namespace platform {

class PresentedFrame;

// Draws into a framebuffer of the target surface's size. The target's pixels in memory are read
// back only when something outside the device uses them (a lock, a context, a blit, a flip), and
// sent up again only when they changed there since.
class GlDevice final : public display::PixelMirror {
public:
    // Null when no OpenGL context can be had or the target is not 16-bit RGB.
    static std::unique_ptr<GlDevice> Create(display::SurfaceObject* target);
    ~GlDevice();
    GlDevice(const GlDevice&) = delete;
    GlDevice& operator=(const GlDevice&) = delete;

    // The states, transforms, viewport and texture of the next draw: the emulated engine keeps
    // the states for both devices.
    void Prepare(const SoftwareDevice& states, const D3DVIEWPORT2& viewport, display::SurfaceObject* texture);
    // Vertices and indices were checked by the device (counts, index range).
    void Draw(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, const void* vertices, DWORD vertexCount,
              const WORD* indices, DWORD indexCount);
    // A rectangle (already inside the viewport) of the target and/or the depth buffer.
    void Clear(const D3DRECT& rect, DWORD flags, uint16_t pixel);

    void Fetch(display::SurfaceObject& surface) override;
    // The interface's fills and blits over the drawn frame, on the card: the frame is not read back
    // for them.
    bool Fill(display::SurfaceObject& surface, const RECT& rect, const RECT& clip, DWORD pixel) override;
    bool Copy(display::SurfaceObject& surface, const RECT& to, const RECT& clip, display::SurfaceObject& source,
              const RECT& from, const DDCOLORKEY* key) override;
    // The drawn frame onto the display (or any other surface of its format) on the card: the
    // display shows it from there, and its memory is given it only when something reads it.
    bool CopyOut(display::SurfaceObject& surface, display::SurfaceObject& destination, const RECT& to, const RECT& clip,
                 const RECT& from) override;

    // The draws sent to the card since the last reset, for every device of the context (a fill of
    // the frame drawn alone is one), the rows (or parts of rows) of the targets' memory sent up,
    // and the frames read back into it.
    static int CardDraws();
    static int RowsSent();
    static int ReadBacks();
    static void ResetCounters();

private:
    explicit GlDevice(display::SurfaceObject* target);
    bool Build();
    // Sends the target's memory up when it changed since, but for a rectangle about to be cleared.
    void Upload(const D3DRECT* cleared = nullptr);
    // Sends a band of the target's memory, with compare only its rows that differ from mShadow.
    void UploadBand(int left, int top, int width, int height, bool compare);
    void SendRows(int left, int top, int width, int height);
    // The part of the rectangle inside clip and the frame, or false when none is.
    bool Scissor(const RECT& rect, const RECT& clip, RECT& inside) const;

    display::SurfaceObject* mTarget;
    bool mFormat555 = false;
    int mWidth = 0;
    int mHeight = 0;
    unsigned mFramebuffer = 0;
    unsigned mColor = 0;
    unsigned mDepth = 0;
    uint64_t mUploadedVersion = 0; // the target's version the framebuffer holds
    bool mDrawnSince = false;      // the framebuffer is newer than the target's memory
    const SoftwareDevice* mStates = nullptr;
    D3DVIEWPORT2 mViewport;
    display::SurfaceObject* mTexture = nullptr;
    std::vector<uint8_t> mScratch;
    // The target's memory as the frame held it at the last read-back or upload.
    std::vector<uint16_t> mShadow;
    bool mShadowValid = false;
    // The last frame copied out onto another surface, kept on the card (made when first needed).
    std::unique_ptr<PresentedFrame> mPresented;
};

// Shows the display surface's from rectangle in the window (an SDL window of windowWidth by
// windowHeight), scaled into shown as the window system scales (the nearest pixel), the rest of
// the window black, on the window's own surface: from the card where a frame was copied onto the
// display there, or from the display's memory where the window shows on the card already. False
// when neither: the caller shows the display's memory its own way.
bool PresentOnCard(display::SurfaceObject& display, void* window, const RECT& from, const RECT& shown, int windowWidth,
                   int windowHeight);

} // namespace platform
