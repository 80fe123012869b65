// The shaded drawers' yardstick: a software GL renderer on one thread, headless, drawing the
// triangle set of ShadedTriangles (textured, modulated by the vertex colour, depth tested, to a
// 5/6/5 target with a 16-bit depth buffer). Built only where EGL and GL can be linked; skipped
// when no software renderer can be had at run time.
#if defined(QUENDRIL_BENCH_EGL)

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Draws the shared triangle set through fixed-function GL on Mesa's llvmpipe and reports triangles
// and pixels per second. SoftwareGl makes a context current for its lifetime, and Ready must be
// checked before other GL calls are made. SoftwareGlShadedTriangles then sets up an off-screen
// target, a texture and a vertex buffer, and times one draw of the whole set per iteration. The
// define has to precede the GL headers, because glext.h declares functions such as
// glGenFramebuffers only when it is set.
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include "bench/ShadedTriangleSet.h"

namespace {

// The constructor stops at the first step that fails, leaving the reason in mProblem and mReady
// false. The destructor goes by the handles' initial values, so it also copes with a half-finished
// construction.
class SoftwareGl {
public:
    // Empty when a context could not be made; why is in Problem().
    SoftwareGl()
    {
        // One rasteriser thread, the calling one, and no hardware driver.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("LP_NUM_THREADS", "0", 1);
        // The environment variables must be set before this point, because the driver reads them
        // as it loads. The surfaceless platform needs no window system.
        mDisplay = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (mDisplay == EGL_NO_DISPLAY || !eglInitialize(mDisplay, nullptr, nullptr)) {
            mProblem = "no surfaceless EGL display";
            return;
        }
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint configs = 0;
        // EGL creates OpenGL ES contexts unless told otherwise, so desktop GL is bound before
        // eglCreateContext.
        if (!eglBindAPI(EGL_OPENGL_API)) {
            mProblem = "no desktop GL";
            return;
        }
        // A surfaceless display may offer no config at all; the context then needs none.
        if (!eglChooseConfig(mDisplay, configAttributes, &config, 1, &configs) || configs < 1)
            config = EGL_NO_CONFIG_KHR;
        mContext = eglCreateContext(mDisplay, config, EGL_NO_CONTEXT, nullptr);
        // Made current without a surface, so there is no default framebuffer and drawing needs a
        // framebuffer object.
        if (mContext == EGL_NO_CONTEXT || !eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, mContext)) {
            mProblem = "no GL context";
            return;
        }
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        mRenderer = renderer != nullptr ? renderer : "";
        // The variables above are only a request, so the renderer's name decides. Another software
        // renderer is refused too, since its figures would not be comparable.
        if (mRenderer.find("llvmpipe") == std::string::npos) {
            mProblem = "renderer is not the software one: " + mRenderer;
            return;
        }
        mReady = true;
    }
    ~SoftwareGl()
    {
        // Released first, because a context that is still current is only marked for deletion.
        if (mContext != EGL_NO_CONTEXT) {
            eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(mDisplay, mContext);
        }
        if (mDisplay != EGL_NO_DISPLAY)
            eglTerminate(mDisplay);
    }
    bool Ready() const { return mReady; }
    const std::string& Problem() const { return mProblem; }

private:
    EGLDisplay mDisplay = EGL_NO_DISPLAY;
    EGLContext mContext = EGL_NO_CONTEXT;
    std::string mRenderer;
    std::string mProblem;
    bool mReady = false;
};

// One interleaved vertex, 16 + 4 + 8 = 28 bytes, laid out as the pointer calls below describe it.
// The position is homogeneous, with w last.
struct GlVertex {
    float position[4];
    uint8_t color[4];
    float uv[2];
};

void SoftwareGlShadedTriangles(benchmark::State& state)
{
    using namespace shadedbench;
    // Declared first so that the context outlives every GL call in this function.
    SoftwareGl gl;
    if (!gl.Ready()) {
        state.SkipWithError(gl.Problem().c_str());
        return;
    }
    const bool perspective = state.range(0) != 0;
    const TriangleSet set = MakeTriangleSet(float(state.range(1)));

    GLuint framebuffer = 0, renderbuffers[2] = {};
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(2, renderbuffers);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB565, kScreenWidth, kScreenHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, kScreenWidth, kScreenHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
    // Returning here frees nothing by hand; the framebuffer and renderbuffers go with the context
    // when gl is destroyed.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        state.SkipWithError("5/6/5 target with 16-bit depth refused");
        return;
    }
    glViewport(0, 0, kScreenWidth, kScreenHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom is the height and top is 0, so y runs downwards as in the vertices. Near 0 and far -1
    // map z to 2z - 1, which the default depth range turns back into z: 0.9 becomes 0.8, then 0.9
    // again.
    glOrtho(0, kScreenWidth, kScreenHeight, 0, 0, -1); // window z = vertex z
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    std::vector<uint16_t> texels(kTextureSide * kTextureSide);
    for (uint32_t i = 0; i < texels.size(); ++i)
        texels[i] = Texel(i);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kTextureSide, kTextureSide, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
                 texels.data());
    // Only level 0 is uploaded, and the default minifying filter expects mipmaps; without this
    // line the texture would be incomplete and not applied.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Coordinates run up to nearly 5, so the texture has to tile.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    // Each triangle is 0.8 / 2048 nearer than the last, about 25 steps of a 16-bit depth buffer,
    // so the strict comparison still passes after rounding.
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    // GL starts with dithering enabled, which may alter the colours written to a 5/6/5 target.
    glDisable(GL_DITHER);

    // Affine: w = 1, so the interpolation is linear on the screen as in the affine drawers.
    std::vector<GlVertex> vertices;
    for (const Vertex& v : set.vertices) {
        // Multiplying the position by w cancels out in the divide but makes GL interpolate colour
        // and texture coordinates with perspective. With x = 100 and rhw = 0.5, w is 2 and the
        // stored 200 divides back to 100. The set keeps rhw at 0.5 or more, so the division is
        // sound.
        const float w = perspective ? 1.0f / v.rhw : 1.0f;
        GlVertex g;
        g.position[0] = v.x * w;
        g.position[1] = v.y * w;
        g.position[2] = v.z * w;
        g.position[3] = w;
        // Reorders the packed alpha, red, green, blue value into the byte order GL reads:
        // 0xFF336699 becomes 33, 66, 99, FF.
        g.color[0] = uint8_t(v.diffuse >> 16);
        g.color[1] = uint8_t(v.diffuse >> 8);
        g.color[2] = uint8_t(v.diffuse);
        g.color[3] = uint8_t(v.diffuse >> 24);
        g.uv[0] = v.u;
        g.uv[1] = v.v;
        vertices.push_back(g);
    }
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(GlVertex)), vertices.data(), GL_STATIC_DRAW);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // While a buffer is bound to GL_ARRAY_BUFFER these pointers are taken as byte offsets into it:
    // 0, 16 and 20.
    glVertexPointer(4, GL_FLOAT, sizeof(GlVertex), reinterpret_cast<const void*>(offsetof(GlVertex, position)));
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(GlVertex), reinterpret_cast<const void*>(offsetof(GlVertex, color)));
    glTexCoordPointer(2, GL_FLOAT, sizeof(GlVertex), reinterpret_cast<const void*>(offsetof(GlVertex, uv)));

    for (auto _ : state) {
        state.PauseTiming();
        // Without this clear, depths left by the previous iteration would make GL_LESS reject
        // pixels. Colour needs no clear, as it does not affect the test. The glFinish keeps the
        // clear's cost out of the timed part.
        glClear(GL_DEPTH_BUFFER_BIT);
        glFinish();
        state.ResumeTiming();
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
        // glDrawArrays may return before the pixels are drawn, so the wait belongs inside the
        // timing.
        glFinish();
    }
    // GL holds an error until it is read, so this one check also catches errors from the set-up.
    if (glGetError() != GL_NO_ERROR)
        state.SkipWithError("GL error");
    glDeleteBuffers(1, &buffer);
    glDeleteTextures(1, &texture);
    glDeleteRenderbuffers(2, renderbuffers);
    glDeleteFramebuffers(1, &framebuffer);

    const double sets = double(state.iterations());
    state.counters["triangles/s"] = benchmark::Counter(sets * double(kTriangleCount), benchmark::Counter::kIsRate);
    // set.pixels adds up whole triangle areas, so a pixel covered by several triangles counts once
    // for each.
    state.counters["Mpixels/s"] = benchmark::Counter(sets * set.pixels / 1e6, benchmark::Counter::kIsRate);
}

// Runs all six pairs; range(0) is the perspective switch and range(1) the triangle side in pixels.
BENCHMARK(SoftwareGlShadedTriangles)
    ->ArgNames({"perspective", "side"})
    ->ArgsProduct({{0, 1}, {16, 48, 128}})
    ->Unit(benchmark::kMillisecond);

} // namespace

#endif
