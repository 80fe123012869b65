// The OpenGL context: EGL on Mesa's surfaceless platform, or on the default display with a small
// pixel buffer where that platform is missing. Frames are drawn into framebuffer objects.
#include "platform/GlContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <thread>
#include <cstdlib>

#include "platform/DebugOutput.h"
#include "platform/Window.h"

namespace platform::gl {

namespace {

struct Context {
    bool tried = false;
    bool ready = false;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    std::thread::id thread;
    std::string renderer;
    std::string problem;
};

Context& TheContext()
{
    static Context context;
    return context;
}

EGLDisplay OpenDisplay(bool& surfaceless)
{
    surfaceless = false;
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    const std::string list = extensions != nullptr ? extensions : "";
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
    c.display = OpenDisplay(surfaceless);
    if (c.display == EGL_NO_DISPLAY) {
        c.problem = "no EGL display";
        return;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        c.problem = "EGL offers no desktop OpenGL";
        return;
    }
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (!eglChooseConfig(c.display, configAttributes, &config, 1, &configs) || configs < 1) {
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
    if (!surfaceless) {
        const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        c.surface = eglCreatePbufferSurface(c.display, config, pbufferAttributes);
    }
    if (!eglMakeCurrent(c.display, c.surface, c.surface, c.context)) {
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
    const Context& c = TheContext();
    return c.ready && c.thread == std::this_thread::get_id();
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
