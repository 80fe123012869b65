// Vehicle pictures drawn from kits: a small flat-shaded projection with a depth buffer.
#include "tools/VehiclePicture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace vehiclepicture {

namespace {

using kitwriter::Vec3;

// Samples a pixel side: the edges are smoothed, and a pixel belongs to the vehicle when at least
// half of its samples do.
constexpr int kSamples = 4;
// Pixels between the vehicle and the face's edge: the outline, and one more of background.
constexpr int kMargin = 2;
constexpr float kTurn = -0.30f;     // radians about the vertical: the front turns towards the viewer
constexpr float kElevation = 0.30f; // radians above the horizon
constexpr std::array<int, 3> kOutline{12, 12, 10};
constexpr std::array<int, 3> kPressedRim{220, 210, 140};

struct Triangle {
    std::array<Vec3, 3> corners; // x right, y up, z away from the viewer
    std::array<int, 3> colour;
};

Vec3 Normalised(Vec3 v)
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return length > 0.0f ? Vec3{v[0] / length, v[1] / length, v[2] / length} : v;
}

// Where a kit point lies in the view: x right, y up, z away.
Vec3 ToView(const Vec3& p, View view)
{
    if (view == View::Top)
        return {p[0], p[1], -p[2]};
    const float c = std::cos(kTurn), s = std::sin(kTurn);
    const float x = p[0] * c - p[1] * s, y = p[0] * s + p[1] * c, z = p[2];
    const float ce = std::cos(kElevation), se = std::sin(kElevation);
    return {x, y * se + z * ce, y * ce - z * se};
}

// Every face of the kit where its part stands: a part sits on its parent at the parent's point of
// the part's name (at the parent's origin without one), and so on down from the roots.
std::vector<Triangle> Faces(const kitwriter::Kit& kit, View view)
{
    std::map<std::string, size_t> meshOf;
    for (size_t i = 0; i < kit.meshes.size(); ++i)
        meshOf.emplace(kit.meshes[i].name.text, i);
    std::map<std::string, std::string> parentOf;
    for (const auto& [name, parent] : kit.hierarchy)
        parentOf.emplace(name.text, parent.text);
    const Vec3 light = Normalised({-0.35f, -0.55f, 0.75f});
    std::vector<Triangle> triangles;
    for (const kitwriter::Mesh& mesh : kit.meshes) {
        Vec3 offset{0, 0, 0};
        std::string part = mesh.name.text;
        // A broken hierarchy (a loop) must not hold the writer: no kit is deeper than its part count.
        for (size_t depth = 0; depth <= kit.meshes.size(); ++depth) {
            const auto parent = parentOf.find(part);
            if (parent == parentOf.end() || meshOf.count(parent->second) == 0)
                break;
            for (const kitwriter::Point& point : kit.meshes[meshOf[parent->second]].points)
                if (point.name.text == part) {
                    for (size_t k = 0; k < 3; ++k)
                        offset[k] += point.position[k];
                    break;
                }
            part = parent->second;
        }
        for (const kitwriter::Face& face : mesh.faces) {
            Triangle triangle{};
            bool inside = true;
            for (size_t k = 0; k < 3; ++k) {
                if (face.positions[k] >= mesh.positions.size()) {
                    inside = false;
                    break;
                }
                Vec3 p = mesh.positions[face.positions[k]];
                for (size_t a = 0; a < 3; ++a)
                    p[a] += offset[a];
                triangle.corners[k] = ToView(p, view);
            }
            if (!inside)
                continue;
            const std::array<int32_t, 3> paint =
                face.records[0] < mesh.records.size() ? mesh.records[face.records[0]].rgb : std::array<int32_t, 3>{};
            const Vec3 n = Normalised(face.normal);
            const float lit = 0.45f + 0.65f * std::max(0.0f, n[0] * light[0] + n[1] * light[1] + n[2] * light[2]);
            for (size_t k = 0; k < 3; ++k)
                triangle.colour[k] = std::clamp(int(std::lround(float(paint[k]) * lit)), 0, 255);
            triangles.push_back(triangle);
        }
    }
    return triangles;
}

int Mix(int a, int b, int partsOfB)
{
    return (a * (8 - partsOfB) + b * partsOfB + 4) / 8;
}

} // namespace

bool ParseView(const std::string& word, View& view)
{
    if (word == "side")
        view = View::Side;
    else if (word == "top")
        view = View::Top;
    else
        return false;
    return true;
}

bool Draw(const kitwriter::Kit& kit, const Options& options, imagewriter::Picture& picture, std::string& error)
{
    const int width = options.width, height = options.height;
    if (width < kMinSide || width > kMaxSide || height < kMinSide || height > kMaxSide) {
        error = "size " + std::to_string(kMinSide) + " to " + std::to_string(kMaxSide) + " a side";
        return false;
    }
    if (options.frames < 1 || options.frames > kMaxFrames) {
        error = "1 to " + std::to_string(kMaxFrames) + " frames";
        return false;
    }
    for (const int channel : options.back)
        if (channel < 0 || channel > 255) {
            error = "background channel past 0 to 255";
            return false;
        }
    std::vector<Triangle> triangles = Faces(kit, options.view);
    if (triangles.empty()) {
        error = "the kit has no face";
        return false;
    }
    // The vehicle's bounds fill the face but for the margin, whatever the model's size.
    float left = std::numeric_limits<float>::max(), right = -left, bottom = left, top = -left;
    for (const Triangle& triangle : triangles)
        for (const Vec3& p : triangle.corners) {
            left = std::min(left, p[0]);
            right = std::max(right, p[0]);
            bottom = std::min(bottom, p[1]);
            top = std::max(top, p[1]);
        }
    const float spanX = std::max(right - left, 1e-3f), spanY = std::max(top - bottom, 1e-3f);
    const float roomX = float(width - 2 * kMargin), roomY = float(height - 2 * kMargin);
    const float scale = std::min(roomX / spanX, roomY / spanY) * float(kSamples);
    const int sw = width * kSamples, sh = height * kSamples;
    const float originX = float(sw) / 2.0f - (left + right) / 2.0f * scale;
    const float originY = float(sh) / 2.0f + (bottom + top) / 2.0f * scale;

    // One face drawn into samples: the nearest face wins each sample.
    std::vector<float> depth(size_t(sw) * size_t(sh), std::numeric_limits<float>::max());
    std::vector<std::array<int, 3>> colour(depth.size(), std::array<int, 3>{0, 0, 0});
    std::vector<uint8_t> covered(depth.size(), 0);
    for (const Triangle& triangle : triangles) {
        std::array<std::array<float, 3>, 3> s{};
        for (size_t k = 0; k < 3; ++k)
            s[k] = {originX + triangle.corners[k][0] * scale, originY - triangle.corners[k][1] * scale,
                    triangle.corners[k][2]};
        const float area = (s[1][0] - s[0][0]) * (s[2][1] - s[0][1]) - (s[2][0] - s[0][0]) * (s[1][1] - s[0][1]);
        if (std::fabs(area) < 1e-6f)
            continue;
        const int x0 = std::max(0, int(std::floor(std::min({s[0][0], s[1][0], s[2][0]}))));
        const int x1 = std::min(sw - 1, int(std::ceil(std::max({s[0][0], s[1][0], s[2][0]}))));
        const int y0 = std::max(0, int(std::floor(std::min({s[0][1], s[1][1], s[2][1]}))));
        const int y1 = std::min(sh - 1, int(std::ceil(std::max({s[0][1], s[1][1], s[2][1]}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                float w[3];
                for (size_t k = 0; k < 3; ++k) {
                    const auto& a = s[(k + 1) % 3];
                    const auto& b = s[(k + 2) % 3];
                    w[k] = ((b[0] - a[0]) * (py - a[1]) - (px - a[0]) * (b[1] - a[1])) / area;
                }
                if (w[0] < 0.0f || w[1] < 0.0f || w[2] < 0.0f)
                    continue;
                const float z = w[0] * s[0][2] + w[1] * s[1][2] + w[2] * s[2][2];
                const size_t at = size_t(y) * size_t(sw) + size_t(x);
                if (z >= depth[at])
                    continue;
                depth[at] = z;
                colour[at] = triangle.colour;
                covered[at] = 1;
            }
    }

    // The face: a pixel is the vehicle when half its samples are, in their mean colour; a pixel of
    // background next to the vehicle is its outline.
    std::vector<std::array<int, 3>> face(size_t(width) * size_t(height));
    std::vector<uint8_t> solid(face.size(), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int count = 0;
            std::array<int, 3> sum{0, 0, 0};
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    const size_t at = size_t(y * kSamples + sy) * size_t(sw) + size_t(x * kSamples + sx);
                    if (covered[at] == 0)
                        continue;
                    ++count;
                    for (size_t k = 0; k < 3; ++k)
                        sum[k] += colour[at][k];
                }
            const size_t at = size_t(y) * size_t(width) + size_t(x);
            if (4 * count >= kSamples * kSamples) {
                solid[at] = 1;
                for (size_t k = 0; k < 3; ++k)
                    face[at][k] = (sum[k] + count / 2) / count;
            }
        }
    auto isSolid = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < width && y < height && solid[size_t(y) * size_t(width) + size_t(x)] != 0;
    };

    auto powerOfTwo = [](int side) {
        int grown = 1;
        while (grown < side)
            grown *= 2;
        return grown;
    };
    picture = imagewriter::Picture(powerOfTwo(width), powerOfTwo(height * options.frames));
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.Set(x, y, options.back[0], options.back[1], options.back[2]);
    for (int frame = 0; frame < options.frames; ++frame) {
        // Plain, highlighted (lighter), pressed (lighter still, with a rim), disabled (greyed, darker).
        std::array<int, 3> back = options.back;
        for (int& channel : back)
            channel = frame == 1 ? Mix(channel, 255, 2) : frame == 2 ? Mix(channel, 255, 3) : channel;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const size_t at = size_t(y) * size_t(width) + size_t(x);
                std::array<int, 3> out = back;
                if (solid[at] != 0) {
                    out = face[at];
                    if (frame == 3) {
                        const int grey = (out[0] * 3 + out[1] * 4 + out[2] + 4) / 8;
                        out = {grey * 3 / 4, grey * 3 / 4, grey * 3 / 4};
                    }
                } else if (isSolid(x - 1, y) || isSolid(x + 1, y) || isSolid(x, y - 1) || isSolid(x, y + 1)) {
                    out = kOutline;
                } else if (frame == 2 && (x == 0 || y == 0 || x == width - 1 || y == height - 1)) {
                    out = kPressedRim;
                }
                picture.Set(x, frame * height + y, out[0], out[1], out[2]);
            }
    }
    return true;
}

} // namespace vehiclepicture
