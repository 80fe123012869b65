// The OpenGL context: EGL on the X display when a window is shown (windows then get surfaces of
// their own to show frames on), else on Mesa's surfaceless platform, or on the default display
// with a small pixel buffer where that platform is missing. Frames are drawn into framebuffer
// objects.
#include "platform/GlContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/DisplayLoss.h"
#include "platform/Window.h"

namespace platform::gl {

namespace {

struct Context {
    bool tried = false;
    bool ready = false;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE; // current when no window's is
    EGLConfig config = nullptr;
    bool onDisplay = false; // made on the X display: windows can have surfaces
    // Each window's surface (none when the display refused one), and the one current.
    struct WindowSurface {
        void* window;
        EGLSurface surface;
    };
    std::vector<WindowSurface> windows;
    EGLSurface current = EGL_NO_SURFACE;
    bool bound = false; // made current by the game at least once
    std::thread::id thread;
    std::string renderer;
    std::string problem;
};

Context& TheContext()
{
    static Context context;
    return context;
}

// Makes the context current on the calling thread with the surface given. SDL may have made a
// context of its own current there (where it shows a window through one of its renderers): it is
// told first that none of its contexts is current any more, so that it makes its own current again
// before it draws, and nothing of its goes into the game's context, nor of the game's into its.
// Asked before every draw, so asked cheaply: EGL's own question costs a call into the system each
// time. SDL's contexts are the only others: where none of its is current, a context that is current
// is the game's, and the library answers GL calls without one with nothing.
bool MakeCurrent(Context& c, EGLSurface surface)
{
    bool released = false;
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GL_GetCurrentContext() != nullptr) {
        SDL_GL_MakeCurrent(nullptr, nullptr);
        released = true;
    }
    // Only the game makes its context current, and always through here.
    if (!released && c.bound && c.current == surface && glGetString(GL_VERSION) != nullptr)
        return true;
    eglBindAPI(EGL_OPENGL_API);
    if (!eglMakeCurrent(c.display, surface, surface, c.context))
        return false;
    c.current = surface;
    c.bound = true;
    return true;
}

EGLDisplay OpenDisplay(bool& surfaceless, bool& onDisplay)
{
    surfaceless = false;
    onDisplay = false;
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    const std::string list = extensions != nullptr ? extensions : "";
    // A shown window's frames are drawn on the X display's own connection of EGL, so that the
    // window can take them from the card.
    const char* x = std::getenv("DISPLAY");
    if (!IsHeadless() && x != nullptr && *x != '\0' &&
        (list.find("EGL_KHR_platform_x11") != std::string::npos ||
         list.find("EGL_EXT_platform_x11") != std::string::npos)) {
        EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, EGL_DEFAULT_DISPLAY, nullptr);
        if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) {
            onDisplay = true;
            return display;
        }
    }
    if (list.find("EGL_MESA_platform_surfaceless") != std::string::npos) {
        EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) {
            surfaceless = true;
            return display;
        }
    }
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr))
        return display;
    return EGL_NO_DISPLAY;
}

void Make(Context& c)
{
    bool surfaceless = false;
    c.display = OpenDisplay(surfaceless, c.onDisplay);
    if (c.display == EGL_NO_DISPLAY) {
        c.problem = "no EGL display";
        return;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        c.problem = "EGL offers no desktop OpenGL";
        return;
    }
    // On the X display: a configuration a window's surface can have too, 8 bits a colour.
    const EGLint windowAttributes[] = {EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT | EGL_WINDOW_BIT,
                                       EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_NONE};
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (c.onDisplay && (!eglChooseConfig(c.display, windowAttributes, &config, 1, &configs) || configs < 1))
        c.onDisplay = false;
    if (!c.onDisplay && (!eglChooseConfig(c.display, configAttributes, &config, 1, &configs) || configs < 1)) {
        if (!surfaceless) {
            c.problem = "no EGL configuration for OpenGL";
            return;
        }
        // A surfaceless display may offer no configuration: the context needs none.
        config = EGL_NO_CONFIG_KHR;
    }
    const EGLint contextAttributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    c.context = eglCreateContext(c.display, config, EGL_NO_CONTEXT, contextAttributes);
    if (c.context == EGL_NO_CONTEXT) {
        c.problem = "the driver makes no OpenGL 3.3 core context";
        return;
    }
    c.config = config;
    const char* displayExtensions = eglQueryString(c.display, EGL_EXTENSIONS);
    const bool withoutSurface =
        surfaceless || (displayExtensions != nullptr &&
                        std::string(displayExtensions).find("EGL_KHR_surfaceless_context") != std::string::npos);
    if (!withoutSurface) {
        const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        c.surface = eglCreatePbufferSurface(c.display, config, pbufferAttributes);
    }
    if (!MakeCurrent(c, c.surface)) {
        c.problem = "the OpenGL context cannot be made current";
        return;
    }
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(eglGetProcAddress("glGetString"));
    constexpr unsigned kRenderer = 0x1F01;
    const unsigned char* renderer = getString != nullptr ? getString(kRenderer) : nullptr;
    c.renderer = renderer != nullptr ? reinterpret_cast<const char*>(renderer) : "OpenGL";
    c.thread = std::this_thread::get_id();
    c.ready = true;
}

} // namespace

bool ContextReady()
{
    Context& c = TheContext();
    if (!c.tried) {
        c.tried = true;
        Make(c);
        if (!c.ready)
            OutputDebugStringA(("OpenGL: no context (" + c.problem + ")\n").c_str());
    }
    return c.ready;
}

const std::string& RendererName()
{
    return TheContext().renderer;
}

const std::string& Problem()
{
    return TheContext().problem;
}

bool OnContextThread()
{
    Context& c = TheContext();
    return c.ready && c.thread == std::this_thread::get_id() && MakeCurrent(c, c.current);
}

namespace {

Context::WindowSurface* FindWindow(Context& c, void* window)
{
    auto found = std::find_if(c.windows.begin(), c.windows.end(),
                              [window](const Context::WindowSurface& w) { return w.window == window; });
    return found != c.windows.end() ? &*found : nullptr;
}

} // namespace

bool MakeWindowCurrent(void* window)
{
    Context& c = TheContext();
    if (window == nullptr || !OnContextThread() || !c.onDisplay)
        return false;
    Context::WindowSurface* entry = FindWindow(c, window);
    if (entry == nullptr) {
        EGLSurface surface = EGL_NO_SURFACE;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(static_cast<SDL_Window*>(window), &info) && info.subsystem == SDL_SYSWM_X11) {
            // The driver's calls on the window's surface may not come back from a broken connection:
            // the window system's connection to the same server is watched while they run.
            Display* x = info.info.x11.display;
            if (x != nullptr)
                WatchDisplaySocket(ConnectionNumber(x), DisplayString(x));
            const DisplayCall call;
            surface = eglCreateWindowSurface(c.display, c.config, EGLNativeWindowType(info.info.x11.window), nullptr);
        }
        if (surface == EGL_NO_SURFACE)
            OutputDebugStringA("OpenGL: the window has no surface of its own: frames are shown from memory\n");
        c.windows.push_back({window, surface});
        entry = &c.windows.back();
        const DisplayCall call;
        if (surface != EGL_NO_SURFACE && MakeCurrent(c, surface)) {
            // Shown at once, as the frames shown from memory are.
            eglSwapInterval(c.display, 0);
        }
    }
    if (entry->surface == EGL_NO_SURFACE)
        return false;
    const DisplayCall call;
    return MakeCurrent(c, entry->surface);
}

bool WindowOnCard(void* window)
{
    Context& c = TheContext();
    const Context::WindowSurface* entry = window != nullptr ? FindWindow(c, window) : nullptr;
    return entry != nullptr && entry->surface != EGL_NO_SURFACE;
}

void SwapWindow(void* window)
{
    Context& c = TheContext();
    const Context::WindowSurface* entry = FindWindow(c, window);
    if (entry != nullptr && entry->surface != EGL_NO_SURFACE && OnContextThread()) {
        const DisplayCall call;
        eglSwapBuffers(c.display, entry->surface);
    }
}

void ForgetWindow(void* window)
{
    Context& c = TheContext();
    Context::WindowSurface* entry = FindWindow(c, window);
    if (entry == nullptr)
        return;
    if (entry->surface != EGL_NO_SURFACE) {
        const DisplayCall call;
        if (c.current == entry->surface) {
            MakeCurrent(c, c.surface);
            c.current = c.surface;
        }
        eglDestroySurface(c.display, entry->surface);
    }
    c.windows.erase(c.windows.begin() + (entry - c.windows.data()));
}

} // namespace platform::gl

namespace platform {

namespace {
HardwareDevice gHardwareDevice = HardwareDevice::Automatic;
}

void SetHardwareDevice(HardwareDevice device)
{
    gHardwareDevice = device;
}

HardwareDevice GetHardwareDeviceChoice()
{
    return gHardwareDevice;
}

bool HardwareDeviceIsOpenGl()
{
    switch (gHardwareDevice) {
    case HardwareDevice::Emulated: return false;
    case HardwareDevice::OpenGl: return gl::ContextReady();
    default: {
        // "Let Quendril Choose": the card on a display where a context can be made. Headless runs
        // keep the emulated device (the reference), and QUENDRIL_3D_DEVICE=emulated asks for it.
        const char* wanted = std::getenv("QUENDRIL_3D_DEVICE");
        if (wanted != nullptr && std::string(wanted) == "emulated")
            return false;
        return !IsHeadless() && gl::ContextReady();
    }
    }
}

} // namespace platform
