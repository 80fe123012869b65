// The OpenGL 3-D device. One shader pair does what the emulated engine's pixel pipeline does, in
// the same order and with the same arithmetic where the card allows it: vertex colours and the
// affine texture coordinates are interpolated linearly on the screen, the perspective ones through
// w, texels are fetched from the texel the engine would pick, and every written colour is reduced
// to the target's 5 or 6 bits as the engine rounds it. The framebuffer keeps 8 bits a channel
// holding the widened 16-bit value, so that blending reads what the engine would read.
#include "platform/GlDevice.h"
#include "platform/DeviceMath.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>

#include "platform/DebugOutput.h"
#include "platform/GlContext.h"

namespace platform {

namespace {

const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec4 aPosition; // x y z, and rhw when transformed
layout(location = 1) in uint aColor;
layout(location = 2) in uint aSpecular;
layout(location = 3) in vec2 aUv;
uniform bool uTransformed;
uniform mat4 uWorldViewProjection; // the rows as columns: M * p is the row vector p times M
uniform mat4 uWorldView;
uniform vec4 uClip;     // clip x, y, width, height
uniform vec4 uViewport; // pixels: x, y, width, height
uniform bool uFog;
uniform int uFogMode;
uniform vec3 uFogRange; // start, end, density
// The screen-linear values, each carried times w beside w itself: the quotient of the two
// interpolated through w is linear on the screen. The driver's clipper makes their values at the
// corners it adds as it makes those of any value through w, where its screen-linear values may
// be wrong (a polygon reaching far beyond the view's edges loses its colour and alpha there).
smooth out vec4 vColor;
smooth out vec4 vExtra; // specular red, green, blue; fog
smooth out vec2 vUvAffine;
smooth out float vW;
// The same through w, for polygons that reach behind the eye: the driver's clipper may not
// interpolate the screen-linear ones right where w is below zero.
smooth out vec4 vColorThroughW;
smooth out vec4 vExtraThroughW;
flat out vec4 vFlatColor;
flat out vec3 vFlatSpecular;
smooth out vec2 vUvPerspective;
noperspective out vec3 vUvScreen; // screen vertices: u and v times 1/w, and 1/w

vec4 Unpack(uint c)
{
    return vec4(float((c >> 16) & 255u), float((c >> 8) & 255u), float(c & 255u), float(c >> 24));
}

void main()
{
    vec4 color = Unpack(aColor);
    vec4 specular = Unpack(aSpecular);
    float fog = 1.0;
    if (uTransformed) {
        float rhw = aPosition.w;
        if (!(rhw > 0.0) || isinf(rhw) || isnan(rhw))
            rhw = 1.0;
        // Not clipped but to the viewport: w stays 1, and the perspective division is done per
        // pixel from 1/w as the engine does it.
        gl_Position = vec4((aPosition.x - uViewport.x) / uViewport.z * 2.0 - 1.0,
                           (aPosition.y - uViewport.y) / uViewport.w * 2.0 - 1.0, aPosition.z * 2.0 - 1.0, 1.0);
        vUvScreen = vec3(aUv * rhw, rhw);
        if (uFog)
            fog = specular.a / 255.0;
    } else {
        vec4 p = uWorldViewProjection * vec4(aPosition.xyz, 1.0);
        gl_Position = vec4((p.x - uClip.x * p.w) / uClip.z * 2.0 - p.w, (uClip.y * p.w - p.y) / uClip.w * 2.0 - p.w,
                           2.0 * p.z - p.w, p.w);
        if (uFog && uFogMode != 0) {
            float distance = abs((uWorldView * vec4(aPosition.xyz, 1.0)).z);
            if (uFogMode == 3)
                fog = uFogRange.y > uFogRange.x ? clamp((uFogRange.y - distance) / (uFogRange.y - uFogRange.x), 0.0, 1.0)
                                                : (distance < uFogRange.y ? 1.0 : 0.0);
            else if (uFogMode == 1)
                fog = exp(-uFogRange.z * distance);
            else
                fog = exp(-(uFogRange.z * distance) * (uFogRange.z * distance));
        }
        vUvScreen = vec3(aUv, 1.0);
    }
    vW = gl_Position.w;
    vColor = color * vW;
    vExtra = vec4(specular.rgb, fog) * vW;
    vColorThroughW = color;
    vExtraThroughW = vExtra;
    vFlatColor = color;
    vFlatSpecular = specular.rgb;
    vUvPerspective = aUv;
    vUvAffine = aUv * vW;
}
)";

const char* const kFragmentShader = R"(#version 330 core
smooth in vec4 vColor;
smooth in vec4 vExtra;
smooth in vec2 vUvAffine;
smooth in float vW;
smooth in vec4 vColorThroughW;
smooth in vec4 vExtraThroughW;
uniform bool uThroughW;
flat in vec4 vFlatColor;
flat in vec3 vFlatSpecular;
smooth in vec2 vUvPerspective;
noperspective in vec3 vUvScreen;
uniform bool uTransformed;
uniform bool uFlat;
uniform bool uTextured;
uniform bool uPerspective;
uniform bool uKeyed;
uniform bool uFiltered;
uniform bool uTextureAlpha;
uniform int uMapBlend;
uniform bool uSpecular;
uniform bool uFog;
uniform vec3 uFogColor;
uniform bool uBlend;
uniform bool uFormat555;
uniform sampler2D uTexture;
uniform sampler2D uKey;
out vec4 oColor;

void main()
{
    vec4 extra = uThroughW ? vExtraThroughW : vExtra / vW;
    vec4 color = uFlat ? vFlatColor : (uThroughW ? vColorThroughW : vColor / vW);
    vec3 specular = uFlat ? vFlatSpecular : extra.rgb;
    if (uTextured) {
        vec2 uv = uThroughW ? vUvPerspective : vUvAffine / vW;
        if (uPerspective && uTransformed)
            uv = vUvScreen.z != 0.0 ? vUvScreen.xy / vUvScreen.z : vUvScreen.xy;
        else if (uPerspective)
            uv = vUvPerspective;
        if (!(abs(uv.x) < 1.0e6))
            uv.x = 0.0;
        if (!(abs(uv.y) < 1.0e6))
            uv.y = 0.0;
        ivec2 size = textureSize(uTexture, 0);
        ivec2 at = ivec2(floor(uv * vec2(size)));
        at -= size * ivec2(floor(vec2(at) / vec2(size)));
        at = clamp(at, ivec2(0), size - 1);
        if (uKeyed && texelFetch(uKey, at, 0).r > 0.5)
            discard;
        vec4 texel = (uFiltered ? texture(uTexture, uv) : texelFetch(uTexture, at, 0)) * 255.0;
        float alpha = color.a;
        if (uMapBlend == 1 || uMapBlend == 5 || uMapBlend == 7) { // decal, decal mask, copy
            color = texel;
        } else if (uMapBlend == 3) { // decal alpha
            color = color + (texel - color) * (texel.a / 255.0);
            color.a = alpha;
        } else if (uMapBlend == 4) { // modulate alpha
            color = color * texel / 255.0;
        } else if (uMapBlend == 8) { // add
            color = color + texel;
            color.a = alpha;
        } else { // modulate: the texture's alpha when it has one
            color = color * texel / 255.0;
            color.a = uTextureAlpha ? texel.a : alpha;
        }
    }
    if (uSpecular)
        color.rgb += specular;
    if (uFog) {
        float k = clamp(extra.a, 0.0, 1.0);
        color.rgb = color.rgb * k + uFogColor * (1.0 - k);
    }
    if (uBlend) {
        oColor = vec4(max(color.rgb, vec3(0.0)) / 255.0, clamp(color.a, 0.0, 255.0) / 255.0);
        return;
    }
    // Rounded to 0..255, cut to the target's bits and widened again as the target is read.
    vec3 bounded = max(color.rgb, vec3(0.0));
    bounded = mix(bounded + 0.5, vec3(255.0), greaterThanEqual(bounded, vec3(255.0)));
    ivec3 channel = ivec3(bounded);
    ivec3 bits = ivec3(channel.r >> 3, uFormat555 ? channel.g >> 3 : channel.g >> 2, channel.b >> 3);
    ivec3 top = ivec3(31, uFormat555 ? 31 : 63, 31);
    oColor = vec4(vec3(bits * 255 / top) / 255.0, 1.0);
}
)";

// One triangle over the whole target: the display shown in a window is drawn with it.
const char* const kCoverVertexShader = R"(#version 330 core
void main()
{
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The interface's fills and blits onto the frame, many rectangles in one draw: each rectangle
// covers the pixels it changes, and each pixel takes the fill's colour, or the source texel the
// copy in memory would take (through the source's key), reduced to the target's bits as the
// engine keeps them. The frame's rows run from its top, as the target's do.
const char* const kRectVertexShader = R"(#version 330 core
layout(location = 0) in ivec4 aInside; // left, top, right, bottom: the pixels drawn
layout(location = 1) in ivec4 aTo;     // the copy's rectangle on the target
layout(location = 2) in ivec4 aFrom;   // the same on the source
layout(location = 3) in uint aWord;    // the fill's pixel and the rectangle's kind
uniform vec2 uSize;                    // the target's
flat out ivec4 vTo;
flat out ivec4 vFrom;
flat out uint vWord;
flat out vec4 vFill; // the fill's colour as the target keeps it

void main()
{
    ivec2 corner = ivec2((gl_VertexID & 1) != 0 ? aInside.z : aInside.x, (gl_VertexID & 2) != 0 ? aInside.w : aInside.y);
    gl_Position = vec4(vec2(corner) / uSize * 2.0 - 1.0, 0.0, 1.0);
    vTo = aTo;
    vFrom = aFrom;
    vWord = aWord;
    bool format555 = (aWord & 0x40000u) != 0u;
    int p = int(aWord & 0xFFFFu);
    ivec3 bits = format555 ? ivec3((p >> 10) & 31, (p >> 5) & 31, p & 31) : ivec3((p >> 11) & 31, (p >> 5) & 63, p & 31);
    ivec3 top = ivec3(31, format555 ? 31 : 63, 31);
    vFill = vec4(vec3(bits * 255 / top) / 255.0, 1.0);
}
)";

const char* const kRectFragmentShader = R"(#version 330 core
flat in ivec4 vTo;
flat in ivec4 vFrom;
flat in uint vWord;
flat in vec4 vFill;
uniform int uKinds; // made a constant: the kinds of rectangle the program draws (1 fills, 2 copies, 4 scaled copies)
uniform sampler2D uTexture;
uniform sampler2D uKey;
out vec4 oColor;

void main()
{
    if (uKinds == 1 || (uKinds % 2 == 1 && (vWord & 0x10000u) != 0u)) { // a fill
        oColor = vFill;
        return;
    }
    ivec2 at = vFrom.xy + ivec2(gl_FragCoord.xy) - vTo.xy;
    if (uKinds == 4 || (uKinds > 4 && (vWord & 0x80000u) != 0u)) // scaled
        at = vFrom.xy + (ivec2(gl_FragCoord.xy) - vTo.xy) * (vFrom.zw - vFrom.xy) / (vTo.zw - vTo.xy);
    if ((vWord & 0x20000u) != 0u && texelFetch(uKey, at, 0).r > 0.5) // keyed
        discard;
    // The texel's bits widened again (the quotient of whole numbers: exact in floats).
    bool format555 = (vWord & 0x40000u) != 0u;
    ivec3 channel = ivec3(texelFetch(uTexture, at, 0).rgb * 255.0 + 0.5);
    ivec3 bits = ivec3(channel.r >> 3, format555 ? channel.g >> 3 : channel.g >> 2, channel.b >> 3);
    vec3 top = vec3(31.0, format555 ? 31.0 : 63.0, 31.0);
    oColor = vec4(floor(vec3(bits * 255) / top) / 255.0, 1.0);
}
)";

// The display shown in a window: each window pixel takes the display pixel the window system's
// nearest scaling picks (16.16 steps from half a step in), its channels widened as the window
// system widens a 16-bit pixel (the top bits repeated below), so that the window shows what it
// shows from memory.
const char* const kPresentFragmentShader = R"(#version 330 core
uniform ivec4 uShown;  // left, top, width, height in the window, rows from the top
uniform ivec4 uFrom;   // left, top, width, height on the display
uniform ivec2 uOffset; // the texel of the display's pixel 0, 0
uniform int uWindowHeight;
uniform bool uFormat555;
uniform sampler2D uTexture;
out vec4 oColor;

void main()
{
    ivec2 at = ivec2(int(gl_FragCoord.x), uWindowHeight - 1 - int(gl_FragCoord.y)) - uShown.xy;
    uvec2 step = (uvec2(uFrom.zw) << 16) / uvec2(uShown.zw);
    ivec2 source = ivec2((step / 2u + uvec2(at) * step) >> 16);
    ivec3 wide = ivec3(texelFetch(uTexture, uFrom.xy + source + uOffset, 0).rgb * 255.0 + 0.5);
    ivec3 top = ivec3(31, uFormat555 ? 31 : 63, 31);
    ivec3 bits = (wide * top + 127) / 255;
    ivec3 shown = ivec3(bits.r << 3 | bits.r >> 2, uFormat555 ? (bits.g << 3 | bits.g >> 2) : (bits.g << 2 | bits.g >> 4),
                        bits.b << 3 | bits.b >> 2);
    oColor = vec4(vec3(shown) / 255.0, 1.0);
}
)";

// The widened 5 and 6-bit channels, as the engine reads a target pixel.
constexpr uint8_t Wide5(uint32_t value)
{
    return uint8_t(value * 255 / 31);
}
constexpr uint8_t Wide6(uint32_t value)
{
    return uint8_t(value * 255 / 63);
}

// Clears to a target pixel as the framebuffer holds it.
void ClearColor(uint32_t p, bool format555)
{
    const float r = (format555 ? Wide5((p >> 10) & 31) : Wide5((p >> 11) & 31)) / 255.0f;
    const float g = (format555 ? Wide5((p >> 5) & 31) : Wide6((p >> 5) & 63)) / 255.0f;
    const float b = Wide5(p & 31) / 255.0f;
    glClearColor(r, g, b, 1.0f);
}

// A target pixel as the framebuffer holds it, and back.
void Widen(uint32_t p, bool format555, uint8_t* out)
{
    out[0] = format555 ? Wide5((p >> 10) & 31) : Wide5((p >> 11) & 31);
    out[1] = format555 ? Wide5((p >> 5) & 31) : Wide6((p >> 5) & 63);
    out[2] = Wide5(p & 31);
    out[3] = 255;
}
uint16_t Narrow(const uint8_t* in, bool format555)
{
    const uint32_t r = in[0], g = in[1], b = in[2];
    return format555 ? uint16_t(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3))
                     : uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

struct Uniforms {
    GLint transformed, worldViewProjection, worldView, clip, viewport, fog, fogMode, fogRange;
    GLint throughW, flat, textured, perspective, keyed, filtered, textureAlpha, mapBlend, specular, fogColor, blend,
        format555, texture, key;
};

// Everything one draw sets: the program's uniforms and the context's states. Draws in a row with
// the same one go to the card as one; a draw sends only what differs from the last one sent.
// Fields a draw does not use hold zero, so that they do not part draws that are alike. Only
// four-byte fields, so that two compare as bytes.
struct DrawState {
    GLuint framebuffer;
    GLint viewport[4];
    GLenum mode; // points, lines or triangles
    int32_t transformed, throughW, flat, textured, perspective, keyed, filtered, textureAlpha, mapBlend, specular;
    int32_t fog, fogMode, blendUniform, format555;
    float viewportUniform[4], clip[4], fogRange[3], fogColor[3];
    float worldViewProjection[16], worldView[16]; // untransformed draws only
    float depthNear, depthFar;
    int32_t depthClamp, depthTest;
    GLenum depthFunction;
    int32_t depthMask, blend;
    GLenum blendSource, blendDestination;
    int32_t cull;
    GLenum cullFace, polygonMode;
    GLuint color, key;          // textured draws: the textures
    GLint minFilter, magFilter; // and their filters
};
static_assert(sizeof(DrawState) % 4 == 0 && std::is_trivially_copyable_v<DrawState>);

bool Same(const DrawState& a, const DrawState& b)
{
    return std::memcmp(&a, &b, sizeof(DrawState)) == 0;
}

// What one program and one set of textures need, shared by every device of the context.
struct Shared {
    bool built = false;
    bool broken = false;
    // One program for each set of the switches a draw uses, made when first needed: each has the
    // switches as constants, so that the card runs only what the draw needs. Each keeps the values
    // its uniforms were last given.
    struct Program {
        GLuint id = 0;
        Uniforms u{};
        DrawState values{};
        bool known = false;
    };
    std::map<uint32_t, Program> programs;
    Program* current = nullptr;
    struct Texture {
        GLuint color = 0;
        GLuint key = 0;
        uint64_t version = 0; // the newest of its levels
        int levels = 0;
        uint64_t palette = 0;
        int width = 0;
        int height = 0;
        bool keyed = false;
        bool alpha = false;
        uint64_t used = 0;
        GLint minFilter = 0; // as last set on the texture
        GLint magFilter = 0;
    };
    std::map<const display::SurfaceObject*, Texture> textures;
    uint64_t draws = 0;

    // The states the context holds (when known): a draw sends only what differs.
    DrawState applied{};
    bool known = false;
    GLuint bound[2] = {}; // the texture of each unit, 0 when not known
    GLenum activeUnit = 0;

    // The draws waiting to go to the card as one, with their vertices and their indices into them.
    bool batched = false;
    DrawState batch{};
    Texture* batchTexture = nullptr;
    std::vector<uint8_t> vertices;
    std::vector<uint32_t> indices;
    // One vertex and one index buffer for every draw, filled on from where the last draw ended and
    // given new storage when full, so that a draw never waits for the card to finish with it.
    GLuint vertexArray = 0;
    GLuint vertexBuffer = 0;
    GLuint indexBuffer = 0;
    size_t vertexCapacity = 0;
    size_t vertexUsed = 0;
    size_t indexCapacity = 0;
    size_t indexUsed = 0;
    int cardDraws = 0;
    int rowsSent = 0;
    int readBacks = 0;

    // The interface's fills and blits waiting to go to the card as one draw: onto one target, from
    // one source's texture (none while only fills wait).
    struct Rect {
        GLint inside[4]; // the pixels drawn
        GLint to[4];
        GLint from[4];
        GLuint word; // the fill's pixel and the rectangle's kind (kRectFill, kRectKeyed, kRectFormat555)
    };
    struct Target {
        GLuint framebuffer;
        int width;
        int height;
    };
    std::vector<Rect> rects;
    Target rectTarget{};
    Texture* rectTexture = nullptr;
    unsigned rectKinds = 0; // of those waiting: kRectKindFills, kRectKindCopies, kRectKindScaled
    // A program for each set of kinds, made when first needed (0 when the driver refuses it), and
    // the buffer the rectangles stream into as the vertices do.
    struct RectProgram {
        GLuint id = 0;
        GLint size = -1;
        bool tried = false;
    };
    RectProgram rectPrograms[8];
    bool rectBuilt = false;
    GLuint rectVertexArray = 0;
    GLuint rectBuffer = 0;
    size_t rectCapacity = 0;
    size_t rectUsed = 0;
    // A source's pixels as decoded for the card, kept for the next upload.
    std::vector<uint8_t> decoded;
    std::vector<uint8_t> decodedKeys;

    // The program that shows the display in a window (broken when refused), and the texture the
    // display's memory goes up into when the window shows it from there.
    GLuint presentProgram = 0;
    bool presentBroken = false;
    GLuint presentVertexArray = 0;
    GLint presentShown = -1, presentFrom = -1, presentOffset = -1, presentWindowHeight = -1, presentFormat555 = -1;
    GLuint shownTexture = 0;
    int shownWidth = 0;
    int shownHeight = 0;
};

Shared& TheShared()
{
    static Shared shared;
    return shared;
}

GLuint Compile(GLenum kind, const char* source)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
        OutputDebugStringA((std::string("OpenGL: shader refused: ") + log + "\n").c_str());
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// The switches of a draw as one number: the programs are kept by it.
uint32_t Switches(const DrawState& d)
{
    uint32_t key = 0;
    for (int32_t value : {d.transformed, d.throughW, d.flat, d.textured, d.perspective, d.keyed, d.filtered,
                          d.textureAlpha, d.specular, d.fog, d.blendUniform, d.format555})
        key = key << 1 | (value != 0 ? 1u : 0u);
    return key << 8 | uint32_t(d.mapBlend & 15) << 4 | uint32_t(d.fogMode & 3);
}

// The source with the named uniforms made constants of the draw's values.
std::string Specialise(const char* source, const DrawState& d)
{
    std::string text = source;
    const auto constant = [&](const char* type, const char* name, int value) {
        const std::string declared = std::string("uniform ") + type + " " + name + ";";
        const size_t at = text.find(declared);
        if (at == std::string::npos)
            return;
        const std::string number =
            std::string(type) == "bool" ? (value != 0 ? "true" : "false") : std::to_string(value);
        text.replace(at, declared.size(), std::string("const ") + type + " " + name + " = " + number + ";");
    };
    constant("bool", "uTransformed", d.transformed);
    constant("bool", "uThroughW", d.throughW);
    constant("bool", "uFlat", d.flat);
    constant("bool", "uTextured", d.textured);
    constant("bool", "uPerspective", d.perspective);
    constant("bool", "uKeyed", d.keyed);
    constant("bool", "uFiltered", d.filtered);
    constant("bool", "uTextureAlpha", d.textureAlpha);
    constant("int", "uMapBlend", d.mapBlend);
    constant("bool", "uSpecular", d.specular);
    constant("bool", "uFog", d.fog);
    constant("int", "uFogMode", d.fogMode);
    constant("bool", "uBlend", d.blendUniform);
    constant("bool", "uFormat555", d.format555);
    return text;
}

// A program of the two sources, linked; 0 (the refusal logged) when the driver refuses either
// shader or the link.
GLuint Link(const char* vertexSource, const char* fragmentSource, const char* refusal)
{
    const GLuint vertex = Compile(GL_VERTEX_SHADER, vertexSource);
    const GLuint fragment = Compile(GL_FRAGMENT_SHADER, fragmentSource);
    if (vertex == 0 || fragment == 0) {
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        return 0;
    }
    const GLuint id = glCreateProgram();
    glAttachShader(id, vertex);
    glAttachShader(id, fragment);
    glLinkProgram(id);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        OutputDebugStringA(refusal);
        glDeleteProgram(id);
        return 0;
    }
    return id;
}

// The program for the draw's switches, made the first time; null when the driver refuses it.
Shared::Program* ProgramFor(Shared& s, const DrawState& d)
{
    const uint32_t key = Switches(d);
    auto found = s.programs.find(key);
    if (found != s.programs.end())
        return found->second.id != 0 ? &found->second : nullptr;
    Shared::Program& program = s.programs[key];
    const GLuint id = Link(Specialise(kVertexShader, d).c_str(), Specialise(kFragmentShader, d).c_str(),
                           "OpenGL: shader program refused\n");
    if (id == 0)
        return nullptr;
    auto at = [&](const char* name) { return glGetUniformLocation(id, name); };
    program.u = Uniforms{at("uTransformed"),  at("uWorldViewProjection"),
                         at("uWorldView"),    at("uClip"),
                         at("uViewport"),     at("uFog"),
                         at("uFogMode"),      at("uFogRange"),
                         at("uThroughW"),     at("uFlat"),
                         at("uTextured"),     at("uPerspective"),
                         at("uKeyed"),        at("uFiltered"),
                         at("uTextureAlpha"), at("uMapBlend"),
                         at("uSpecular"),     at("uFogColor"),
                         at("uBlend"),        at("uFormat555"),
                         at("uTexture"),      at("uKey")};
    glUseProgram(id);
    glUniform1i(program.u.texture, 0);
    glUniform1i(program.u.key, 1);
    program.id = id;
    s.current = &program;
    return &program;
}

// The context's vertex layout and buffers, and a first program to learn that the driver takes the
// shaders.
bool BuildProgram(Shared& s)
{
    if (s.built || s.broken)
        return s.built;
    DrawState plain;
    std::memset(&plain, 0, sizeof plain);
    if (ProgramFor(s, plain) == nullptr) {
        s.broken = true;
        return false;
    }
    glGenVertexArrays(1, &s.vertexArray);
    glBindVertexArray(s.vertexArray);
    glGenBuffers(1, &s.vertexBuffer);
    glGenBuffers(1, &s.indexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, s.vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.indexBuffer);
    // Both vertex kinds are 32 bytes with the same layout: position and w, colour, specular, u v.
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(0));
    glVertexAttribIPointer(1, 1, GL_UNSIGNED_INT, 32, reinterpret_cast<void*>(16));
    glVertexAttribIPointer(2, 1, GL_UNSIGNED_INT, 32, reinterpret_cast<void*>(20));
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(24));
    for (GLuint i = 0; i < 4; ++i)
        glEnableVertexAttribArray(i);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glDisable(GL_DITHER);
    s.built = true;
    return true;
}

// What a queued rectangle is, beside the fill's pixel in the low bits.
constexpr GLuint kRectFill = 0x10000;
constexpr GLuint kRectKeyed = 0x20000;
constexpr GLuint kRectFormat555 = 0x40000;
constexpr GLuint kRectScaled = 0x80000;
// Fills of this many pixels or more are clears of their rectangle: the card clears faster than it
// draws, and the few large fills of a frame part few batches.
constexpr LONG kLargeFill = 4096;
// The kinds of rectangle a program draws: only those it needs are in it.
constexpr unsigned kRectKindFills = 1;
constexpr unsigned kRectKindCopies = 2;
constexpr unsigned kRectKindScaled = 4;

// The program for the kinds of rectangle, made the first time; null when the driver refuses it.
const Shared::RectProgram* RectProgramFor(Shared& s, unsigned kinds)
{
    Shared::RectProgram& program = s.rectPrograms[kinds & 7];
    if (!program.tried) {
        program.tried = true;
        std::string fragment = kRectFragmentShader;
        const std::string declared = "uniform int uKinds;";
        fragment.replace(fragment.find(declared), declared.size(), "const int uKinds = " + std::to_string(kinds) + ";");
        program.id = Link(kRectVertexShader, fragment.c_str(), "OpenGL: rectangle program refused\n");
        if (program.id != 0) {
            glUseProgram(program.id);
            glUniform1i(glGetUniformLocation(program.id, "uTexture"), 0);
            glUniform1i(glGetUniformLocation(program.id, "uKey"), 1);
            program.size = glGetUniformLocation(program.id, "uSize");
            // Other programs are bound again by the next draw.
            s.known = false;
        }
    }
    return program.id != 0 ? &program : nullptr;
}

// The rectangles' programs and buffer, made the first time; false when the driver refuses them.
bool BuildRectProgram(Shared& s)
{
    if (s.rectBuilt)
        return true;
    for (unsigned kinds = 1; kinds < 8; ++kinds)
        if (RectProgramFor(s, kinds) == nullptr)
            return false;
    glGenVertexArrays(1, &s.rectVertexArray);
    glBindVertexArray(s.rectVertexArray);
    glGenBuffers(1, &s.rectBuffer);
    // One rectangle a drawn instance.
    for (GLuint i = 0; i < 4; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribDivisor(i, 1);
    }
    glBindVertexArray(s.vertexArray);
    s.rectBuilt = true;
    // Other arrays are bound again by the next draw.
    s.known = false;
    return true;
}

// The program that shows the display, made the first time; false when the driver refuses it.
bool BuildPresentProgram(Shared& s)
{
    if (s.presentProgram != 0 || s.presentBroken)
        return s.presentProgram != 0;
    s.presentBroken = true;
    const GLuint id = Link(kCoverVertexShader, kPresentFragmentShader, "OpenGL: present program refused\n");
    if (id == 0)
        return false;
    glGenVertexArrays(1, &s.presentVertexArray);
    glUseProgram(id);
    glUniform1i(glGetUniformLocation(id, "uTexture"), 0);
    s.presentShown = glGetUniformLocation(id, "uShown");
    s.presentFrom = glGetUniformLocation(id, "uFrom");
    s.presentOffset = glGetUniformLocation(id, "uOffset");
    s.presentWindowHeight = glGetUniformLocation(id, "uWindowHeight");
    s.presentFormat555 = glGetUniformLocation(id, "uFormat555");
    s.presentProgram = id;
    s.presentBroken = false;
    s.known = false;
    return true;
}

GLenum DepthFunction(DWORD function)
{
    switch (function) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// A blend factor of one side; the target has no alpha, so its alpha reads as one.
GLenum BlendFactor(DWORD blend, bool source)
{
    switch (blend) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_ONE;
    case D3DBLEND_INVDESTALPHA: return GL_ZERO;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return source ? GL_SRC_ALPHA : GL_ONE;
    case D3DBLEND_BOTHSRCALPHA: return source ? GL_SRC_ALPHA : GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_BOTHINVSRCALPHA: return source ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    default: return GL_ONE;
    }
}

bool Filtered(DWORD filter)
{
    return filter == D3DFILTER_LINEAR || filter == D3DFILTER_MIPLINEAR || filter == D3DFILTER_LINEARMIPNEAREST ||
           filter == D3DFILTER_LINEARMIPLINEAR;
}

// A palette's entries as one number, so that a texture is sent again when its palette changes.
uint64_t PaletteHash(const display::SurfaceObject& surface)
{
    if (surface.mBitsPerPixel != 8 || surface.mPalette == nullptr)
        return 0;
    uint64_t hash = 0xCBF29CE484222325ull;
    for (const PALETTEENTRY& e : surface.mPalette->mEntries)
        for (BYTE b : {e.peRed, e.peGreen, e.peBlue}) {
            hash ^= b;
            hash *= 0x100000001B3ull;
        }
    return hash;
}

// The most mip levels a texture keeps (a 32768-texel side).
constexpr int kMipLevels = 16;

// The card's filter for minification: the mip levels are used where the game asks for them, and
// where the texture has them (else the top level alone, as without).
GLint MinFilter(DWORD filter)
{
    switch (filter) {
    case D3DFILTER_LINEAR: return GL_LINEAR;
    case D3DFILTER_MIPNEAREST: return GL_NEAREST_MIPMAP_NEAREST;
    case D3DFILTER_MIPLINEAR: return GL_LINEAR_MIPMAP_NEAREST;
    case D3DFILTER_LINEARMIPNEAREST: return GL_NEAREST_MIPMAP_LINEAR;
    case D3DFILTER_LINEARMIPLINEAR: return GL_LINEAR_MIPMAP_LINEAR;
    default: return GL_NEAREST;
    }
}

// Surfaces not drawn with for this many draws give their textures back.
constexpr uint64_t kTextureIdleDraws = 1u << 16;

void BindTexture(Shared& s, GLenum unit, GLuint texture)
{
    if (s.activeUnit != unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        s.activeUnit = unit;
    }
    if (s.bound[unit] != texture || texture == 0) {
        glBindTexture(GL_TEXTURE_2D, texture);
        s.bound[unit] = texture;
    }
}

void BindFramebuffer(Shared& s, GLuint framebuffer)
{
    if (!s.known || s.applied.framebuffer != framebuffer) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        s.applied.framebuffer = framebuffer;
    }
}

// An upload reads memory of the game's as rows packed one after another from its first byte, and
// a read-back writes it so: every parameter that shapes either is set before each, whatever the
// context held (a context that was not only the device's held a row length of its own).
void UnpackRows()
{
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_IMAGES, 0);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
}

void PackRows()
{
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_IMAGE_HEIGHT, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_PACK_SKIP_IMAGES, 0);
    glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_PACK_LSB_FIRST, GL_FALSE);
}

// Sends what differs between the draw's states and those the context holds; false when the
// driver refuses the draw's program.
bool Apply(Shared& s, const DrawState& next, Shared::Texture* texture)
{
    Shared::Program* program = ProgramFor(s, next);
    if (program == nullptr)
        return false;
    DrawState& was = s.applied;
    const bool all = !s.known;
    auto differs = [all](const auto& a, const auto& b) { return all || std::memcmp(&a, &b, sizeof a) != 0; };
    auto flag = [](GLenum capability, int32_t on) { on != 0 ? glEnable(capability) : glDisable(capability); };
    if (all)
        glBindVertexArray(s.vertexArray);
    if (all || s.current != program) {
        glUseProgram(program->id);
        s.current = program;
    }
    if (differs(next.framebuffer, was.framebuffer))
        glBindFramebuffer(GL_FRAMEBUFFER, next.framebuffer);
    if (differs(next.viewport, was.viewport))
        glViewport(next.viewport[0], next.viewport[1], next.viewport[2], next.viewport[3]);
    // The uniforms the program keeps, each sent when it differs from the program's last value.
    DrawState& held = program->values;
    const Uniforms& u = program->u;
    const bool fresh = !program->known;
    auto changed = [fresh](const auto& a, const auto& b) { return fresh || std::memcmp(&a, &b, sizeof a) != 0; };
    if (next.transformed != 0 && changed(next.viewportUniform, held.viewportUniform)) {
        glUniform4fv(u.viewport, 1, next.viewportUniform);
        std::memcpy(held.viewportUniform, next.viewportUniform, sizeof held.viewportUniform);
    }
    if (next.transformed == 0) {
        if (changed(next.clip, held.clip)) {
            glUniform4fv(u.clip, 1, next.clip);
            std::memcpy(held.clip, next.clip, sizeof held.clip);
        }
        if (changed(next.worldViewProjection, held.worldViewProjection)) {
            glUniformMatrix4fv(u.worldViewProjection, 1, GL_FALSE, next.worldViewProjection);
            std::memcpy(held.worldViewProjection, next.worldViewProjection, sizeof held.worldViewProjection);
        }
        if (changed(next.worldView, held.worldView)) {
            glUniformMatrix4fv(u.worldView, 1, GL_FALSE, next.worldView);
            std::memcpy(held.worldView, next.worldView, sizeof held.worldView);
        }
    }
    if (next.fog != 0) {
        if (changed(next.fogRange, held.fogRange)) {
            glUniform3fv(u.fogRange, 1, next.fogRange);
            std::memcpy(held.fogRange, next.fogRange, sizeof held.fogRange);
        }
        if (changed(next.fogColor, held.fogColor)) {
            glUniform3fv(u.fogColor, 1, next.fogColor);
            std::memcpy(held.fogColor, next.fogColor, sizeof held.fogColor);
        }
    }
    program->known = true;
    if (differs(next.depthNear, was.depthNear) || differs(next.depthFar, was.depthFar))
        glDepthRange(next.depthNear, next.depthFar);
    if (differs(next.depthClamp, was.depthClamp))
        flag(GL_DEPTH_CLAMP, next.depthClamp);
    if (differs(next.depthTest, was.depthTest))
        flag(GL_DEPTH_TEST, next.depthTest);
    if (differs(next.depthFunction, was.depthFunction))
        glDepthFunc(next.depthFunction);
    if (differs(next.depthMask, was.depthMask))
        glDepthMask(next.depthMask != 0 ? GL_TRUE : GL_FALSE);
    if (differs(next.blend, was.blend))
        flag(GL_BLEND, next.blend);
    if (differs(next.blendSource, was.blendSource) || differs(next.blendDestination, was.blendDestination))
        glBlendFunc(next.blendSource, next.blendDestination);
    if (differs(next.cull, was.cull))
        flag(GL_CULL_FACE, next.cull);
    if (differs(next.cullFace, was.cullFace))
        glCullFace(next.cullFace);
    if (differs(next.polygonMode, was.polygonMode))
        glPolygonMode(GL_FRONT_AND_BACK, next.polygonMode);
    if (next.textured != 0 && texture != nullptr) {
        BindTexture(s, 1, next.key);
        BindTexture(s, 0, next.color);
        // Set on the texture itself: only when another draw asked for other filters.
        Shared::Texture& t = *texture;
        if (t.minFilter != next.minFilter) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, next.minFilter);
            t.minFilter = next.minFilter;
        }
        if (t.magFilter != next.magFilter) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, next.magFilter);
            t.magFilter = next.magFilter;
        }
    }
    was = next;
    s.known = true;
    return true;
}

// Writes data at the end of a stream buffer, giving the buffer new storage (twice the size when
// it is too small) when it is full; returns the offset written at.
size_t Stream(GLenum target, size_t& capacity, size_t& used, const void* data, size_t bytes)
{
    if (used + bytes > capacity) {
        capacity = std::max({capacity, bytes, size_t(1) << 20});
        while (capacity < bytes)
            capacity *= 2;
        glBufferData(target, GLsizeiptr(capacity), nullptr, GL_STREAM_DRAW);
        used = 0;
    }
    const size_t at = used;
    glBufferSubData(target, GLintptr(at), GLsizeiptr(bytes), data);
    used += bytes;
    return at;
}

// Draws the 3-D draws waiting in the batch.
void FlushTriangles(Shared& s)
{
    if (!s.batched)
        return;
    s.batched = false;
    if (s.indices.empty())
        return;
    if (!Apply(s, s.batch, s.batchTexture)) {
        s.vertices.clear();
        s.indices.clear();
        return;
    }
    const size_t vertexAt =
        Stream(GL_ARRAY_BUFFER, s.vertexCapacity, s.vertexUsed, s.vertices.data(), s.vertices.size());
    const size_t indexAt = Stream(GL_ELEMENT_ARRAY_BUFFER, s.indexCapacity, s.indexUsed, s.indices.data(),
                                  s.indices.size() * sizeof(uint32_t));
    glDrawElementsBaseVertex(s.batch.mode, GLsizei(s.indices.size()), GL_UNSIGNED_INT, reinterpret_cast<void*>(indexAt),
                             GLint(vertexAt / 32));
    ++s.cardDraws;
    s.vertices.clear();
    s.indices.clear();
}

// Draws the fills and blits waiting, in the order they came, each rectangle an instance of a
// strip of two triangles.
void FlushRects(Shared& s)
{
    if (s.rects.empty())
        return;
    glBindVertexArray(s.rectVertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, s.rectBuffer);
    const size_t at =
        Stream(GL_ARRAY_BUFFER, s.rectCapacity, s.rectUsed, s.rects.data(), s.rects.size() * sizeof(Shared::Rect));
    constexpr GLsizei kStride = sizeof(Shared::Rect);
    glVertexAttribIPointer(0, 4, GL_INT, kStride, reinterpret_cast<void*>(at + offsetof(Shared::Rect, inside)));
    glVertexAttribIPointer(1, 4, GL_INT, kStride, reinterpret_cast<void*>(at + offsetof(Shared::Rect, to)));
    glVertexAttribIPointer(2, 4, GL_INT, kStride, reinterpret_cast<void*>(at + offsetof(Shared::Rect, from)));
    glVertexAttribIPointer(3, 1, GL_UNSIGNED_INT, kStride, reinterpret_cast<void*>(at + offsetof(Shared::Rect, word)));
    // The 3-D draws stream into their own buffer.
    glBindBuffer(GL_ARRAY_BUFFER, s.vertexBuffer);
    const Shared::RectProgram& program = *RectProgramFor(s, s.rectKinds);
    glUseProgram(program.id);
    glBindFramebuffer(GL_FRAMEBUFFER, s.rectTarget.framebuffer);
    glViewport(0, 0, s.rectTarget.width, s.rectTarget.height);
    glUniform2f(program.size, float(s.rectTarget.width), float(s.rectTarget.height));
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (s.rectTexture != nullptr) {
        BindTexture(s, 1, s.rectTexture->key);
        BindTexture(s, 0, s.rectTexture->color);
    }
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(s.rects.size()));
    ++s.cardDraws;
    s.rects.clear();
    s.rectTexture = nullptr;
    s.rectKinds = 0;
    // The next 3-D draw sends all its states again.
    s.known = false;
    s.current = nullptr;
}

// Queues a fill or blit of a target after the draws before it: in one draw with the rectangles
// before it while they are on the same target and need no other source.
void QueueRect(Shared& s, const Shared::Target& target, const RECT& inside, const RECT& to, const RECT& from,
               GLuint word, Shared::Texture* texture)
{
    FlushTriangles(s);
    if (!s.rects.empty() && (s.rectTarget.framebuffer != target.framebuffer ||
                             (texture != nullptr && s.rectTexture != nullptr && s.rectTexture != texture)))
        FlushRects(s);
    if (s.rects.empty())
        s.rectTarget = target;
    if (texture != nullptr)
        s.rectTexture = texture;
    const auto corners = [](const RECT& r, GLint* out) {
        out[0] = GLint(r.left), out[1] = GLint(r.top), out[2] = GLint(r.right), out[3] = GLint(r.bottom);
    };
    Shared::Rect& rect = s.rects.emplace_back();
    corners(inside, rect.inside);
    corners(to, rect.to);
    corners(from, rect.from);
    rect.word = word;
    s.rectKinds |= (word & kRectFill) != 0     ? kRectKindFills
                   : (word & kRectScaled) != 0 ? kRectKindScaled
                                               : kRectKindCopies;
}

// Draws whatever waits: the 3-D draws or the rectangles (never both: either kind sends the other
// before it waits).
void Flush(Shared& s)
{
    FlushTriangles(s);
    FlushRects(s);
}

// A batch holds this many vertices at most before it is drawn.
constexpr size_t kBatchVertices = 1u << 16;

// The surface's texture, sent up again when its pixels, key or palette changed.
Shared::Texture* PrepareTexture(Shared& shared, display::SurfaceObject* surface)
{
    ++shared.draws;
    if (shared.draws % 4096 == 0) {
        Flush(shared);
        shared.bound[0] = shared.bound[1] = 0;
        for (auto it = shared.textures.begin(); it != shared.textures.end();) {
            if (shared.draws - it->second.used > kTextureIdleDraws) {
                glDeleteTextures(1, &it->second.color);
                glDeleteTextures(1, &it->second.key);
                it = shared.textures.erase(it);
            } else {
                ++it;
            }
        }
    }
    Shared::Texture& t = shared.textures[surface];
    t.used = shared.draws;
    const uint64_t palette = PaletteHash(*surface);
    const bool fresh = t.color == 0;
    if (fresh) {
        glGenTextures(1, &t.color);
        glGenTextures(1, &t.key);
    }
    // The mip levels the game made below the top one, each half the size of the one above.
    const display::SurfaceObject* levels[kMipLevels] = {surface};
    int count = 1;
    uint64_t version = surface->mVersion;
    for (const display::SurfaceObject* mip = surface->mNextMip; mip != nullptr && count < kMipLevels;
         mip = mip->mNextMip) {
        if (mip->mLost || mip->mLocked || mip->mBitsPerPixel != surface->mBitsPerPixel ||
            mip->Width() != std::max(1, surface->Width() >> count) ||
            mip->Height() != std::max(1, surface->Height() >> count))
            break;
        version = std::max(version, mip->mVersion);
        levels[count++] = mip;
    }
    if (fresh || t.version != version || t.levels != count || t.palette != palette) {
        // The waiting draws that use the texture take what it holds now; the others go on waiting.
        if (shared.batched && shared.batchTexture == &t)
            FlushTriangles(shared);
        if (shared.rectTexture == &t)
            FlushRects(shared);
        // Decoded as the engine decodes a texel; keyed texels marked in a second texture.
        TextureImage image;
        image.SetChannels(surface->mDesc.ddpfPixelFormat);
        std::vector<uint8_t>& colors = shared.decoded;
        std::vector<uint8_t>& keys = shared.decodedKeys;
        for (int level = 0; level < count; ++level) {
            const display::SurfaceObject& from = *levels[level];
            const int width = from.Width(), height = from.Height();
            colors.assign(size_t(width) * size_t(height) * 4, 0);
            keys.assign(size_t(width) * size_t(height), 0);
            for (int y = 0; y < height; ++y) {
                const uint8_t* row = const_cast<display::SurfaceObject&>(from).Row(y);
                for (int x = 0; x < width; ++x) {
                    uint32_t raw;
                    uint8_t* out = &colors[(size_t(y) * size_t(width) + size_t(x)) * 4];
                    if (surface->mBitsPerPixel == 8) {
                        raw = row[x];
                        PALETTEENTRY e{};
                        if (surface->mPalette != nullptr && raw < surface->mPalette->mEntries.size())
                            e = surface->mPalette->mEntries[raw];
                        out[0] = e.peRed, out[1] = e.peGreen, out[2] = e.peBlue, out[3] = 255;
                    } else {
                        uint16_t value;
                        std::memcpy(&value, row + x * 2, sizeof(value));
                        raw = value;
                        out[0] = uint8_t(image.red.Decode(raw));
                        out[1] = uint8_t(image.green.Decode(raw));
                        out[2] = uint8_t(image.blue.Decode(raw));
                        out[3] = image.hasAlpha ? uint8_t(image.alpha.Decode(raw)) : 255;
                    }
                    keys[size_t(y) * size_t(width) + size_t(x)] = surface->mHasKey &&
                                                                          raw >= surface->mKey.dwColorSpaceLowValue &&
                                                                          raw <= surface->mKey.dwColorSpaceHighValue
                                                                      ? 255
                                                                      : 0;
                }
            }
            // The key is read at the top level only, as the engine reads it.
            if (level == 0) {
                BindTexture(shared, 1, t.key);
                UnpackRows();
                glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, keys.data());
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            }
            BindTexture(shared, 0, t.color);
            UnpackRows();
            glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, colors.data());
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, count - 1);
        t.version = version;
        t.levels = count;
        t.palette = palette;
        t.width = surface->Width();
        t.height = surface->Height();
        t.keyed = surface->mHasKey;
        t.alpha = image.hasAlpha;
    }
    return &t;
}
// Reads a rectangle of the framebuffer, 4 bytes a pixel, rows from the top.
const uint8_t* ReadFramebuffer(Shared& shared, GLuint framebuffer, int left, int top, int width, int height,
                               std::vector<uint8_t>& scratch)
{
    ++shared.readBacks;
    Flush(shared);
    BindFramebuffer(shared, framebuffer);
    scratch.resize(size_t(width) * size_t(height) * 4);
    PackRows();
    glReadPixels(left, top, width, height, GL_RGBA, GL_UNSIGNED_BYTE, scratch.data());
    return scratch.data();
}

bool Contains(const RECT& outer, const RECT& inner)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

} // namespace

// A frame copied from the device's target onto another surface on the card, at the same place of
// a texture of the frame's size: the surface is shown from there, and its memory is given the
// frame only when something reads it.
class PresentedFrame final : public display::PixelMirror {
public:
    PresentedFrame(int width, int height, bool format555) : mFormat555(format555)
    {
        glGenTextures(1, &mTexture);
        glBindTexture(GL_TEXTURE_2D, mTexture);
        UnpackRows();
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &mFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mTexture, 0);
        mComplete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        TheShared().known = false;
        TheShared().bound[0] = 0;
    }
    ~PresentedFrame()
    {
        Resolve();
        if (!gl::OnContextThread())
            return;
        glDeleteFramebuffers(1, &mFramebuffer);
        glDeleteTextures(1, &mTexture);
        TheShared().known = false;
        TheShared().bound[0] = TheShared().bound[1] = 0;
    }
    PresentedFrame(const PresentedFrame&) = delete;
    PresentedFrame& operator=(const PresentedFrame&) = delete;

    bool Complete() const { return mComplete; }
    GLuint Framebuffer() const { return mFramebuffer; }
    GLuint Texture() const { return mTexture; }
    // Where the frame is on the surface, and where that is on the texture.
    const RECT& To() const { return mTo; }
    POINT Offset() const { return POINT{mFrom.x - mTo.left, mFrom.y - mTo.top}; }
    bool Holds(const display::SurfaceObject& surface) const
    {
        return mDestination == &surface && surface.mMirror == this;
    }
    void Hold(display::SurfaceObject& destination, const RECT& to, POINT from)
    {
        mDestination = &destination;
        mTo = to;
        mFrom = from;
        destination.mMirror = this;
    }
    // Gives the surface's memory the frame, and lets the surface go.
    void Resolve()
    {
        if (mDestination != nullptr && mDestination->mMirror == this)
            Fetch(*mDestination);
        mDestination = nullptr;
    }

    void Fetch(display::SurfaceObject& surface) override
    {
        if (&surface != mDestination || surface.mMirror != this)
            return;
        surface.mMirror = nullptr;
        mDestination = nullptr;
        if (!gl::OnContextThread())
            return;
        const int width = int(mTo.right - mTo.left), height = int(mTo.bottom - mTo.top);
        const uint8_t* in =
            ReadFramebuffer(TheShared(), mFramebuffer, int(mFrom.x), int(mFrom.y), width, height, mScratch);
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<uint16_t*>(surface.Row(int(mTo.top) + y)) + mTo.left;
            for (int x = 0; x < width; ++x, in += 4)
                row[x] = Narrow(in, mFormat555);
        }
    }
    // Anything else done to the surface is done in its memory, once it holds the frame.
    bool Fill(display::SurfaceObject&, const RECT&, const RECT&, DWORD) override { return false; }
    bool Copy(display::SurfaceObject&, const RECT&, const RECT&, display::SurfaceObject&, const RECT&,
              const DDCOLORKEY*) override
    {
        return false;
    }
    void Forget(display::SurfaceObject& surface) override
    {
        if (&surface == mDestination)
            mDestination = nullptr;
    }

private:
    bool mFormat555;
    bool mComplete = false;
    GLuint mTexture = 0;
    GLuint mFramebuffer = 0;
    display::SurfaceObject* mDestination = nullptr;
    RECT mTo{};
    POINT mFrom{};
    std::vector<uint8_t> mScratch;
};

std::unique_ptr<GlDevice> GlDevice::Create(display::SurfaceObject* target)
{
    if (target == nullptr || target->mBitsPerPixel != 16 || !gl::ContextReady() || !gl::OnContextThread())
        return nullptr;
    std::unique_ptr<GlDevice> device(new GlDevice(target));
    if (!device->Build())
        return nullptr;
    return device;
}

GlDevice::GlDevice(display::SurfaceObject* target) : mTarget(target)
{
    mFormat555 = target->mDesc.ddpfPixelFormat.dwGBitMask == 0x03E0;
    mWidth = target->Width();
    mHeight = target->Height();
}

bool GlDevice::Build()
{
    Shared& shared = TheShared();
    if (!BuildProgram(shared))
        return false;
    Flush(shared);
    // What follows binds other objects: the next draw sends all its states.
    shared.known = false;
    BindTexture(shared, 0, 0);
    glGenTextures(1, &mColor);
    glBindTexture(GL_TEXTURE_2D, mColor);
    UnpackRows();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, mWidth, mHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenRenderbuffers(1, &mDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, mDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, mWidth, mHeight);
    glGenFramebuffers(1, &mFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mColor, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, mDepth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        OutputDebugStringA("OpenGL: the frame's framebuffer is refused\n");
        return false;
    }
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    if (glGetError() != GL_NO_ERROR) {
        OutputDebugStringA("OpenGL: the device could not be set up\n");
        return false;
    }
    mUploadedVersion = 0;
    mTarget->mMirror = this;
    return true;
}

GlDevice::~GlDevice()
{
    if (mTarget->mMirror == this) {
        Fetch(*mTarget);
        mTarget->mMirror = nullptr;
    }
    // A frame copied out goes into its surface's memory too.
    mPresented.reset();
    if (!gl::OnContextThread())
        return;
    Shared& shared = TheShared();
    Flush(shared);
    glDeleteFramebuffers(1, &mFramebuffer);
    glDeleteTextures(1, &mColor);
    glDeleteRenderbuffers(1, &mDepth);
    // The names may come back for other objects.
    shared.known = false;
    shared.bound[0] = shared.bound[1] = 0;
}

void GlDevice::Fetch(display::SurfaceObject& surface)
{
    if (&surface != mTarget || !mDrawnSince || !gl::OnContextThread())
        return;
    mDrawnSince = false;
    const uint8_t* in = ReadFramebuffer(TheShared(), mFramebuffer, 0, 0, mWidth, mHeight, mScratch);
    mShadow.resize(size_t(mWidth) * size_t(mHeight));
    for (int y = 0; y < mHeight; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(mTarget->Row(y));
        for (int x = 0; x < mWidth; ++x, in += 4)
            row[x] = Narrow(in, mFormat555);
        std::memcpy(&mShadow[size_t(y) * size_t(mWidth)], row, size_t(mWidth) * 2);
    }
    mShadowValid = true;
    // Memory and framebuffer agree again.
    mUploadedVersion = mTarget->mVersion;
}

bool GlDevice::Scissor(const RECT& rect, const RECT& clip, RECT& inside) const
{
    inside.left = std::max({rect.left, clip.left, LONG(0)});
    inside.top = std::max({rect.top, clip.top, LONG(0)});
    inside.right = std::min({rect.right, clip.right, LONG(mWidth)});
    inside.bottom = std::min({rect.bottom, clip.bottom, LONG(mHeight)});
    return inside.left < inside.right && inside.top < inside.bottom;
}

bool GlDevice::Fill(display::SurfaceObject& surface, const RECT& rect, const RECT& clip, DWORD pixel)
{
    // Memory holds the newest frame: filled there, as without the card.
    if (&surface != mTarget || !mDrawnSince || !gl::OnContextThread() || !BuildRectProgram(TheShared()))
        return false;
    RECT inside;
    if (!Scissor(rect, clip, inside))
        return true;
    Upload();
    Shared& shared = TheShared();
    if (LONG(inside.right - inside.left) * LONG(inside.bottom - inside.top) < kLargeFill) {
        const Shared::Target target{mFramebuffer, mWidth, mHeight};
        QueueRect(shared, target, inside, inside, inside,
                  kRectFill | (pixel & 0xFFFF) | (mFormat555 ? kRectFormat555 : 0), nullptr);
        return true;
    }
    // A large fill is a clear of the rectangle, after what waits.
    Flush(shared);
    BindFramebuffer(shared, mFramebuffer);
    glEnable(GL_SCISSOR_TEST);
    glScissor(inside.left, inside.top, inside.right - inside.left, inside.bottom - inside.top);
    ClearColor(pixel & 0xFFFF, mFormat555);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    ++shared.cardDraws;
    return true;
}

bool GlDevice::Copy(display::SurfaceObject& surface, const RECT& to, const RECT& clip, display::SurfaceObject& source,
                    const RECT& from, const DDCOLORKEY* key)
{
    if (&surface != mTarget || !mDrawnSince || !gl::OnContextThread())
        return false;
    // A copy within the frame, or from a source whose texels are not the target's pixels, is done
    // in memory.
    const DDPIXELFORMAT& mine = mTarget->mDesc.ddpfPixelFormat;
    const DDPIXELFORMAT& theirs = source.mDesc.ddpfPixelFormat;
    if (&source == mTarget || source.mPixels == mTarget->mPixels || source.mBitsPerPixel != 16 ||
        (theirs.dwFlags & DDPF_ALPHAPIXELS) != 0 || theirs.dwRBitMask != mine.dwRBitMask ||
        theirs.dwGBitMask != mine.dwGBitMask || theirs.dwBBitMask != mine.dwBBitMask || source.mLocked ||
        source.Width() <= 0 || source.Height() <= 0)
        return false;
    Shared& shared = TheShared();
    if (!BuildRectProgram(shared))
        return false;
    if (to.right <= to.left || to.bottom <= to.top || from.right <= from.left || from.bottom <= from.top)
        return true;
    RECT inside;
    if (!Scissor(to, clip, inside))
        return true;
    Upload();
    Shared::Texture* texture = PrepareTexture(shared, &source);
    const Shared::Target target{mFramebuffer, mWidth, mHeight};
    const bool scaled = to.right - to.left != from.right - from.left || to.bottom - to.top != from.bottom - from.top;
    QueueRect(shared, target, inside, to, from,
              (key != nullptr ? kRectKeyed : 0) | (scaled ? kRectScaled : 0) | (mFormat555 ? kRectFormat555 : 0),
              texture);
    return true;
}

bool GlDevice::CopyOut(display::SurfaceObject& surface, display::SurfaceObject& destination, const RECT& to,
                       const RECT& clip, const RECT& from)
{
    if (&surface != mTarget || !mDrawnSince || !gl::OnContextThread())
        return false;
    // Onto another 16-bit surface of the frame's format, which no other device draws.
    const DDPIXELFORMAT& mine = mTarget->mDesc.ddpfPixelFormat;
    const DDPIXELFORMAT& theirs = destination.mDesc.ddpfPixelFormat;
    if (&destination == mTarget || destination.mPixels == mTarget->mPixels || destination.mBitsPerPixel != 16 ||
        theirs.dwRBitMask != mine.dwRBitMask || theirs.dwGBitMask != mine.dwGBitMask ||
        theirs.dwBBitMask != mine.dwBBitMask ||
        (destination.mMirror != nullptr && destination.mMirror != mPresented.get()))
        return false;
    RECT inside;
    inside.left = std::max({to.left, clip.left, LONG(0)});
    inside.top = std::max({to.top, clip.top, LONG(0)});
    inside.right = std::min({to.right, clip.right, LONG(destination.Width())});
    inside.bottom = std::min({to.bottom, clip.bottom, LONG(destination.Height())});
    const POINT at{from.left + (inside.left - to.left), from.top + (inside.top - to.top)};
    if (inside.left >= inside.right || inside.top >= inside.bottom || at.x < 0 || at.y < 0 ||
        at.x + (inside.right - inside.left) > mWidth || at.y + (inside.bottom - inside.top) > mHeight)
        return false;
    if (mPresented == nullptr) {
        Flush(TheShared());
        mPresented = std::make_unique<PresentedFrame>(mWidth, mHeight, mFormat555);
    }
    if (!mPresented->Complete())
        return false;
    // A frame copied out before and not all covered by this one goes into memory first.
    if (mPresented->Holds(destination) && !Contains(inside, mPresented->To()))
        destination.Sync();
    Shared& shared = TheShared();
    Flush(shared);
    Upload();
    const int width = int(inside.right - inside.left), height = int(inside.bottom - inside.top);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mPresented->Framebuffer());
    glBlitFramebuffer(at.x, at.y, at.x + width, at.y + height, at.x, at.y, at.x + width, at.y + height,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    shared.applied.framebuffer = mFramebuffer;
    mPresented->Hold(destination, inside, at);
    destination.Changed();
    return true;
}

bool PresentOnCard(display::SurfaceObject& display, void* window, const RECT& from, const RECT& shown, int windowWidth,
                   int windowHeight)
{
    if (!gl::OnContextThread() || from.right <= from.left || from.bottom <= from.top || shown.right <= shown.left ||
        shown.bottom <= shown.top || windowWidth <= 0 || windowHeight <= 0)
        return false;
    auto* frame = dynamic_cast<PresentedFrame*>(display.mMirror);
    const bool onCard = frame != nullptr && frame->Holds(display) && Contains(frame->To(), from);
    Shared& shared = TheShared();
    if ((!onCard && !gl::WindowOnCard(window)) || !BuildPresentProgram(shared) || !gl::MakeWindowCurrent(window))
        return false;
    Flush(shared);
    GLuint texture = 0;
    POINT offset{};
    const bool format555 = display.mDesc.ddpfPixelFormat.dwGBitMask == 0x03E0;
    if (onCard) {
        texture = frame->Texture();
        offset = frame->Offset();
    } else {
        // The display's memory holds the picture: its shown part goes up.
        display.Sync();
        const int width = int(from.right - from.left), height = int(from.bottom - from.top);
        if (shared.shownTexture == 0)
            glGenTextures(1, &shared.shownTexture);
        BindTexture(shared, 0, shared.shownTexture);
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
        uint8_t* out = pixels.data();
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const uint16_t*>(display.Row(int(from.top) + y)) + from.left;
            for (int x = 0; x < width; ++x, out += 4)
                Widen(row[x], format555, out);
        }
        UnpackRows();
        if (shared.shownWidth != width || shared.shownHeight != height) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            shared.shownWidth = width;
            shared.shownHeight = height;
        } else {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        }
        texture = shared.shownTexture;
        offset = POINT{-from.left, -from.top};
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, windowWidth, windowHeight);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(shared.presentProgram);
    glBindVertexArray(shared.presentVertexArray);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glUniform4i(shared.presentShown, shown.left, shown.top, shown.right - shown.left, shown.bottom - shown.top);
    glUniform4i(shared.presentFrom, from.left, from.top, from.right - from.left, from.bottom - from.top);
    glUniform2i(shared.presentOffset, offset.x, offset.y);
    glUniform1i(shared.presentWindowHeight, windowHeight);
    glUniform1i(shared.presentFormat555, format555 ? 1 : 0);
    BindTexture(shared, 0, texture);
    glEnable(GL_SCISSOR_TEST);
    glScissor(shown.left, windowHeight - shown.bottom, shown.right - shown.left, shown.bottom - shown.top);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisable(GL_SCISSOR_TEST);
    gl::SwapWindow(window);
    // The next draw sends all its states again.
    shared.known = false;
    return true;
}

namespace {

// Sends the waiting draws to the card and has it start on them; with wait, until it has done them.
void SendDraws(bool wait)
{
    if (!gl::OnContextThread())
        return;
    Shared& shared = TheShared();
    if (!shared.built)
        return;
    Flush(shared);
    wait ? glFinish() : glFlush();
}

} // namespace

void gl::SubmitDraws()
{
    SendDraws(false);
}

void gl::FinishDraws()
{
    SendDraws(true);
}

int GlDevice::CardDraws()
{
    return TheShared().cardDraws;
}

int GlDevice::RowsSent()
{
    return TheShared().rowsSent;
}

int GlDevice::ReadBacks()
{
    return TheShared().readBacks;
}

void GlDevice::ResetCounters()
{
    TheShared().cardDraws = 0;
    TheShared().rowsSent = 0;
    TheShared().readBacks = 0;
}

void GlDevice::Upload(const D3DRECT* cleared)
{
    if (mUploadedVersion == mTarget->mVersion)
        return;
    Shared& shared = TheShared();
    Flush(shared);
    BindTexture(shared, 0, mColor);
    // Rows equal to the copy kept at the last read-back or upload are what the frame holds, unless
    // the frame was drawn since: then everything goes up.
    const bool compare = mShadowValid && !mDrawnSince;
    mShadow.resize(size_t(mWidth) * size_t(mHeight));
    // A rectangle the caller is about to clear is not sent: the bands around it are.
    if (cleared == nullptr) {
        UploadBand(0, 0, mWidth, mHeight, compare);
    } else {
        const int left = int(cleared->x1), top = int(cleared->y1), right = int(cleared->x2), bottom = int(cleared->y2);
        UploadBand(0, 0, mWidth, top, compare);
        UploadBand(0, bottom, mWidth, mHeight - bottom, compare);
        UploadBand(0, top, left, bottom - top, compare);
        UploadBand(right, top, mWidth - right, bottom - top, compare);
    }
    // The copy is the frame's but under a rectangle about to be cleared.
    mShadowValid = cleared == nullptr;
    BindTexture(shared, 0, 0); // never sampled while drawn into
    mUploadedVersion = mTarget->mVersion;
}
void GlDevice::UploadBand(int left, int top, int width, int height, bool compare)
{
    if (width <= 0 || height <= 0)
        return;
    // Only the runs of rows that differ from what the frame holds: the game redraws its interface
    // into the target every frame, mostly as it was.
    int from = top;
    for (int y = top; y <= top + height; ++y) {
        const bool same = y < top + height && compare &&
                          std::memcmp(mTarget->Row(y) + std::ptrdiff_t(left) * 2,
                                      &mShadow[size_t(y) * size_t(mWidth) + size_t(left)], size_t(width) * 2) == 0;
        if (y < top + height && !same)
            continue;
        if (y > from)
            SendRows(left, from, width, y - from);
        from = y + 1;
    }
}

void GlDevice::SendRows(int left, int top, int width, int height)
{
    mScratch.resize(size_t(width) * size_t(height) * 4);
    uint8_t* out = mScratch.data();
    for (int y = top; y < top + height; ++y) {
        const auto* row = reinterpret_cast<const uint16_t*>(mTarget->Row(y)) + left;
        std::memcpy(&mShadow[size_t(y) * size_t(mWidth) + size_t(left)], row, size_t(width) * 2);
        for (int x = 0; x < width; ++x, out += 4)
            Widen(row[x], mFormat555, out);
    }
    UnpackRows();
    glTexSubImage2D(GL_TEXTURE_2D, 0, left, top, width, height, GL_RGBA, GL_UNSIGNED_BYTE, mScratch.data());
    TheShared().rowsSent += height;
}

void GlDevice::Prepare(const SoftwareDevice& states, const D3DVIEWPORT2& viewport, display::SurfaceObject* texture)
{
    mStates = &states;
    mViewport = viewport;
    mTexture = texture;
}

void GlDevice::Draw(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, const void* vertices, DWORD vertexCount,
                    const WORD* indices, DWORD indexCount)
{
    if (mStates == nullptr || !gl::OnContextThread())
        return;
    Shared& shared = TheShared();
    Upload();
    // After the fills and blits before it.
    FlushRects(shared);
    const SoftwareDevice& s = *mStates;
    const bool transformed = vertexType == D3DVT_TLVERTEX;
    // Lines and points take no texel, as on the emulated device: their colour is their vertices'.
    const bool triangles = type != D3DPT_POINTLIST && type != D3DPT_LINELIST && type != D3DPT_LINESTRIP;
    display::SurfaceObject* surface = triangles ? mTexture : nullptr;
    Shared::Texture* texture = nullptr;
    if (surface != nullptr && !surface->mLost && !surface->mLocked &&
        (surface->mBitsPerPixel == 16 || surface->mBitsPerPixel == 8) && surface->Width() > 0 && surface->Height() > 0)
        texture = PrepareTexture(shared, surface);

    DrawState d;
    std::memset(&d, 0, sizeof d);
    d.framebuffer = mFramebuffer;
    d.viewport[0] = GLint(mViewport.dwX);
    d.viewport[1] = GLint(mViewport.dwY);
    d.viewport[2] = GLsizei(mViewport.dwWidth);
    d.viewport[3] = GLsizei(mViewport.dwHeight);
    d.transformed = transformed ? 1 : 0;
    bool behind = false;
    if (transformed) {
        d.viewportUniform[0] = float(mViewport.dwX);
        d.viewportUniform[1] = float(mViewport.dwY);
        d.viewportUniform[2] = float(mViewport.dwWidth);
        d.viewportUniform[3] = float(mViewport.dwHeight);
        // Screen vertices keep their z, clamped as the engine clamps it, and are not clipped by it.
        d.depthNear = 0.0f;
        d.depthFar = 1.0f;
        d.depthClamp = 1;
    } else {
        d.clip[0] = mViewport.dvClipX;
        d.clip[1] = mViewport.dvClipY;
        d.clip[2] = mViewport.dvClipWidth;
        d.clip[3] = mViewport.dvClipHeight;
        d.depthNear = mViewport.dvMinZ;
        d.depthFar = mViewport.dvMaxZ;
        const D3DMATRIX worldView =
            Multiply(s.GetTransform(D3DTRANSFORMSTATE_WORLD), s.GetTransform(D3DTRANSFORMSTATE_VIEW));
        const D3DMATRIX all = Multiply(worldView, s.GetTransform(D3DTRANSFORMSTATE_PROJECTION));
        // Rows read as columns: M * p in the shader is the engine's row vector times M.
        std::memcpy(d.worldViewProjection, &all.m[0][0], sizeof d.worldViewProjection);
        std::memcpy(d.worldView, &worldView.m[0][0], sizeof d.worldView);
        // Does any vertex lie before the near plane or behind the eye? Its polygons are then
        // shaded through w.
        const auto* in = static_cast<const D3DLVERTEX*>(vertices);
        for (DWORD i = 0; i < vertexCount && !behind; ++i) {
            const float z = in[i].x * all.m[0][2] + in[i].y * all.m[1][2] + in[i].z * all.m[2][2] + all.m[3][2];
            const float w = in[i].x * all.m[0][3] + in[i].y * all.m[1][3] + in[i].z * all.m[2][3] + all.m[3][3];
            behind = !(w > 1e-6f) || !(z >= 0.0f);
        }
    }
    d.throughW = behind ? 1 : 0;
    if (s.GetRenderState(D3DRENDERSTATE_FOGENABLE) != FALSE) {
        d.fog = 1;
        d.fogMode = int32_t(s.GetLightState(D3DLIGHTSTATE_FOGMODE));
        d.fogRange[0] = StateFloat(s.GetLightState(D3DLIGHTSTATE_FOGSTART));
        d.fogRange[1] = StateFloat(s.GetLightState(D3DLIGHTSTATE_FOGEND));
        d.fogRange[2] = StateFloat(s.GetLightState(D3DLIGHTSTATE_FOGDENSITY));
        const DWORD fogColor = s.GetRenderState(D3DRENDERSTATE_FOGCOLOR);
        d.fogColor[0] = float((fogColor >> 16) & 0xFF);
        d.fogColor[1] = float((fogColor >> 8) & 0xFF);
        d.fogColor[2] = float(fogColor & 0xFF);
    }
    d.flat = s.GetRenderState(D3DRENDERSTATE_SHADEMODE) == D3DSHADE_FLAT ? 1 : 0;
    d.mapBlend = int32_t(s.GetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND));
    d.specular = s.GetRenderState(D3DRENDERSTATE_SPECULARENABLE) != FALSE ? 1 : 0;
    d.format555 = mFormat555 ? 1 : 0;
    // The depth test needs a depth buffer on the target, as in the engine.
    d.depthFunction = GL_LESS;
    d.depthMask = 1;
    if (mTarget->DepthBuffer() != nullptr && !mTarget->DepthBuffer()->mLost &&
        s.GetRenderState(D3DRENDERSTATE_ZENABLE) != FALSE) {
        d.depthTest = 1;
        d.depthFunction = DepthFunction(s.GetRenderState(D3DRENDERSTATE_ZFUNC));
        d.depthMask = s.GetRenderState(D3DRENDERSTATE_ZWRITEENABLE) != FALSE ? 1 : 0;
    }
    d.blendSource = GL_ONE;
    d.blendDestination = GL_ZERO;
    if (s.GetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE) != FALSE) {
        const DWORD source = s.GetRenderState(D3DRENDERSTATE_SRCBLEND);
        const bool both = source == D3DBLEND_BOTHSRCALPHA || source == D3DBLEND_BOTHINVSRCALPHA;
        const DWORD destination = both ? source : s.GetRenderState(D3DRENDERSTATE_DESTBLEND);
        d.blend = d.blendUniform = 1;
        d.blendSource = BlendFactor(source, true);
        d.blendDestination = BlendFactor(destination, false);
    }
    // Clockwise on the target (y down) is counter-clockwise to OpenGL, whose rows here run the same way.
    d.cullFace = GL_BACK;
    switch (s.GetRenderState(D3DRENDERSTATE_CULLMODE)) {
    case D3DCULL_CCW: d.cull = 1; break;
    case D3DCULL_CW: d.cull = 1, d.cullFace = GL_FRONT; break;
    default: break;
    }
    switch (s.GetRenderState(D3DRENDERSTATE_FILLMODE)) {
    case D3DFILL_POINT: d.polygonMode = GL_POINT; break;
    case D3DFILL_WIREFRAME: d.polygonMode = GL_LINE; break;
    default: d.polygonMode = GL_FILL; break;
    }
    if (texture != nullptr) {
        const bool filtered = Filtered(s.GetRenderState(D3DRENDERSTATE_TEXTUREMAG));
        d.textured = 1;
        d.color = texture->color;
        d.key = texture->key;
        d.minFilter = MinFilter(s.GetRenderState(D3DRENDERSTATE_TEXTUREMIN));
        d.magFilter = filtered ? GL_LINEAR : GL_NEAREST;
        d.filtered = filtered ? 1 : 0;
        d.keyed = texture->keyed && s.GetRenderState(D3DRENDERSTATE_COLORKEYENABLE) != FALSE ? 1 : 0;
        d.textureAlpha = texture->alpha ? 1 : 0;
        d.perspective = s.GetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE) != FALSE ? 1 : 0;
    }
    d.mode = type == D3DPT_POINTLIST                             ? GL_POINTS
             : type == D3DPT_LINELIST || type == D3DPT_LINESTRIP ? GL_LINES
                                                                 : GL_TRIANGLES;

    // Draws in a row with the same states wait to go to the card together.
    if (shared.batched && (!Same(shared.batch, d) || shared.batchTexture != texture ||
                           shared.vertices.size() / 32 + vertexCount > kBatchVertices))
        Flush(shared);
    if (!shared.batched) {
        shared.batch = d;
        shared.batchTexture = texture;
        shared.batched = true;
    }
    // Every primitive becomes a list in the engine's own vertex order, so that windings and the
    // vertex that colours a flat triangle are the engine's.
    const uint32_t base = uint32_t(shared.vertices.size() / 32);
    const DWORD count = indices != nullptr ? indexCount : vertexCount;
    auto at = [&](DWORD i) -> uint32_t { return base + (indices != nullptr ? indices[i] : i); };
    std::vector<uint32_t>& out = shared.indices;
    const size_t before = out.size();
    switch (type) {
    case D3DPT_POINTLIST:
        for (DWORD i = 0; i < count; ++i)
            out.push_back(at(i));
        break;
    case D3DPT_LINELIST:
    case D3DPT_LINESTRIP:
        for (DWORD i = 0; i + 1 < count; i += type == D3DPT_LINELIST ? 2 : 1) {
            out.push_back(at(i));
            out.push_back(at(i + 1));
        }
        break;
    case D3DPT_TRIANGLELIST:
        for (DWORD i = 0; i + 2 < count; i += 3)
            out.insert(out.end(), {at(i), at(i + 1), at(i + 2)});
        break;
    case D3DPT_TRIANGLESTRIP:
        for (DWORD i = 0; i + 2 < count; ++i) {
            if ((i & 1) == 0)
                out.insert(out.end(), {at(i), at(i + 1), at(i + 2)});
            else
                out.insert(out.end(), {at(i), at(i + 2), at(i + 1)});
        }
        break;
    case D3DPT_TRIANGLEFAN:
        for (DWORD i = 1; i + 1 < count; ++i)
            out.insert(out.end(), {at(0), at(i), at(i + 1)});
        break;
    }
    if (out.size() == before)
        return;
    const auto* bytes = static_cast<const uint8_t*>(vertices);
    shared.vertices.insert(shared.vertices.end(), bytes, bytes + size_t(vertexCount) * 32);
    mDrawnSince = true;
}

void GlDevice::Clear(const D3DRECT& rect, DWORD flags, uint16_t pixel)
{
    if (!gl::OnContextThread())
        return;
    const int left = std::max<LONG>(0, rect.x1);
    const int top = std::max<LONG>(0, rect.y1);
    const int right = std::min<LONG>(mWidth, rect.x2);
    const int bottom = std::min<LONG>(mHeight, rect.y2);
    if (left >= right || top >= bottom)
        return;
    Shared& shared = TheShared();
    Flush(shared);
    // What memory held under a cleared rectangle is of no use: only the rest is sent.
    const D3DRECT inside{left, top, right, bottom};
    Upload((flags & D3DCLEAR_TARGET) != 0 ? &inside : nullptr);
    BindFramebuffer(shared, mFramebuffer);
    glEnable(GL_SCISSOR_TEST);
    glScissor(left, top, right - left, bottom - top);
    GLbitfield mask = 0;
    if ((flags & D3DCLEAR_TARGET) != 0) {
        ClearColor(pixel, mFormat555);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & D3DCLEAR_ZBUFFER) != 0 && mTarget->DepthBuffer() != nullptr) {
        glDepthMask(GL_TRUE);
        shared.applied.depthMask = 1;
        glClearDepth(1.0);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (mask != 0)
        glClear(mask);
    glDisable(GL_SCISSOR_TEST);
    mDrawnSince = true;
}

} // namespace platform
