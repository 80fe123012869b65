// Part lists into kits.
#include "tools/ModelRecipe.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "core/MathConstants.h"
#include "tools/KitFixtures.h"
#include "tools/SourceLines.h"

namespace kitwriter {

namespace {

constexpr size_t kMaxName = 31;
constexpr int kMaxSides = 32;
// Past level 0, faces narrower than this (in model units) are left out: the edges of a rotor
// blade, a wing or a tailplane, which no pixel shows from that far.
constexpr float kThinFace[kDetailLevels] = {0.0f, 0.5f, 1.0f};
// At level 2, faces smaller than this (in square model units) are left out too: a gun's muzzle
// end, a mount's cap.
constexpr float kSmallFace[kDetailLevels] = {0.0f, 0.0f, 4.0f};

Vec3 Sub(Vec3 a, Vec3 b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

float Length(Vec3 v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

Vec3 Normal(const std::vector<Vec3>& face)
{
    const Vec3 u = Sub(face[1], face[0]), v = Sub(face[2], face[0]);
    Vec3 n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length > 0.0f)
        n = {n[0] / length, n[1] / length, n[2] / length};
    return n;
}

// A convex face's area, and its width across its longest edge (a rectangle's shorter side).
void Measure(const std::vector<Vec3>& face, float& area, float& width)
{
    area = 0.0f;
    float longest = 0.0f;
    for (size_t i = 0; i < face.size(); ++i) {
        longest = std::max(longest, Length(Sub(face[(i + 1) % face.size()], face[i])));
        if (i >= 1 && i + 1 < face.size()) {
            const Vec3 u = Sub(face[i], face[0]), v = Sub(face[i + 1], face[0]);
            area += 0.5f * Length({u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]});
        }
    }
    width = longest > 0.0f ? area / longest : 0.0f;
}

// The faces a level of detail keeps. A wreck lies on the ground: past level 0 its faces that look
// straight down are left out too.
std::vector<std::vector<Vec3>> FacesAtLevel(std::vector<std::vector<Vec3>> faces, int level, bool wreck)
{
    std::erase_if(faces, [level, wreck](const std::vector<Vec3>& face) {
        float area = 0.0f, width = 0.0f;
        Measure(face, area, width);
        return width < kThinFace[level] || area < kSmallFace[level] || (wreck && level > 0 && Normal(face)[2] < -0.99f);
    });
    return faces;
}

// A cylinder's sides at a level of detail.
int SidesAtLevel(int sides, int level)
{
    return level == 0 ? sides : level == 1 ? std::max(3, sides / 2) : 3;
}

// The box: centre and size.
std::vector<std::vector<Vec3>> BoxFaces(Vec3 c, Vec3 s)
{
    const float x0 = c[0] - s[0] / 2, x1 = c[0] + s[0] / 2, y0 = c[1] - s[1] / 2, y1 = c[1] + s[1] / 2;
    const float z0 = c[2] - s[2] / 2, z1 = c[2] + s[2] / 2;
    return {
        {{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}}, // bottom
        {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}, // top
        {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}}, // back
        {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}, // front
        {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}, // right side (-y)
        {{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}}, // left side (+y)
    };
}

// The material that carries a paint colour: one for each colour of the kit, nameless, so that
// the game makes it a plain colour material.
int32_t PaintMaterial(Kit& kit, const std::array<int32_t, 3>& colour)
{
    const std::array<uint32_t, 3> diffuse{uint32_t(colour[0]), uint32_t(colour[1]), uint32_t(colour[2])};
    for (size_t i = 0; i < kit.materials.size(); ++i)
        if (kit.materials[i].diffuse == diffuse)
            return int32_t(i);
    Material paint;
    paint.name = "none";
    paint.diffuse = diffuse;
    kit.materials.push_back(paint);
    return int32_t(kit.materials.size() - 1);
}

// The wedge: a box whose top slopes from full height at -x to a quarter of it at +x.
std::vector<std::vector<Vec3>> WedgeFaces(Vec3 c, Vec3 s)
{
    const float x0 = c[0] - s[0] / 2, x1 = c[0] + s[0] / 2, y0 = c[1] - s[1] / 2, y1 = c[1] + s[1] / 2;
    const float z0 = c[2] - s[2] / 2, z1 = c[2] + s[2] / 2, zl = z0 + s[2] / 4;
    return {
        {{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}}, // bottom
        {{x0, y0, z1}, {x1, y0, zl}, {x1, y1, zl}, {x0, y1, z1}}, // sloping top
        {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}}, // back
        {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, zl}, {x1, y0, zl}}, // front
        {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, zl}, {x0, y0, z1}}, // right side (-y)
        {{x0, y1, z0}, {x0, y1, z1}, {x1, y1, zl}, {x1, y1, z0}}, // left side (+y)
    };
}

std::vector<std::vector<Vec3>> CylinderFaces(Vec3 c, float radius, float length, int axis, int sides)
{
    // Axis a, and the two others in right-handed order.
    const int a = axis, u = (axis + 1) % 3, v = (axis + 2) % 3;
    auto point = [&](float along, int i) {
        const float angle = kTwoPi * float(i) / float(sides);
        Vec3 p = c;
        p[size_t(a)] += along;
        p[size_t(u)] += radius * std::cos(angle);
        p[size_t(v)] += radius * std::sin(angle);
        return p;
    };
    std::vector<std::vector<Vec3>> faces;
    std::vector<Vec3> top, bottom;
    for (int i = 0; i < sides; ++i) {
        top.push_back(point(length / 2, i));
        bottom.push_back(point(-length / 2, sides - 1 - i));
        faces.push_back(
            {point(-length / 2, i), point(-length / 2, i + 1), point(length / 2, i + 1), point(length / 2, i)});
    }
    faces.push_back(top);
    faces.push_back(bottom);
    return faces;
}

bool Colour(std::istream& in, std::array<int32_t, 3>& colour)
{
    for (int32_t& channel : colour)
        if (!(in >> channel) || channel < 0 || channel > 255)
            return false;
    return true;
}

bool IsName(const std::string& name)
{
    return !name.empty() && name.size() <= kMaxName && name != "*";
}

} // namespace

Mesh SolidMesh(const std::string& name, const std::vector<std::vector<Vec3>>& faces, std::array<int32_t, 3> colour)
{
    Mesh mesh;
    mesh.name = name;
    mesh.version = 1;
    Group group;
    group.name = name;
    for (const std::vector<Vec3>& face : faces) {
        if (face.size() < 3)
            continue;
        const Vec3 normal = Normal(face);
        const uint32_t first = uint32_t(mesh.positions.size());
        for (const Vec3& corner : face) {
            mesh.positions.push_back(corner);
            mesh.records.push_back(Record{normal, {0, 0, 0}, colour});
        }
        for (uint32_t i = 1; i + 1 < face.size(); ++i) {
            const std::array<uint32_t, 3> corners = OutwardFace(first, first + i, first + i + 1);
            group.indices.push_back(uint32_t(mesh.faces.size()));
            mesh.faces.push_back(Face{corners, corners, normal, 0, 0});
        }
    }
    mesh.groups.push_back(group);
    return mesh;
}

bool ParseModelRecipe(const std::string& text, Damage damage, Kit& kit, std::string& error, int level)
{
    if (level < 0 || level >= kDetailLevels) {
        error = "no level of detail " + std::to_string(level);
        return false;
    }
    const bool destroyed = damage == Damage::Wreck;
    kit = Kit();
    std::map<std::string, size_t> meshOf;
    std::map<std::string, int> depthOf;
    std::map<std::string, std::string> parentOf;
    // Every point by (part, name): a part's place on its parent is the parent's point of its name.
    std::map<std::pair<std::string, std::string>, Vec3> pointAt;
    struct Carried {
        std::string part, name;
        Vec3 position;
    };
    std::vector<Carried> carried;
    SourceLines lines(text);
    std::string line;
    while (lines.Next(line)) {
        const std::string where = "line " + std::to_string(lines.Number()) + ": ";
        std::vector<std::string> words;
        if (!SourceLines::SplitWords(line, words)) {
            error = where + "a quote is not closed";
            return false;
        }
        if (words.empty())
            continue;
        // Names (which may hold blanks, in quotes) come first; the numbers follow.
        const std::string& key = words[0];
        const size_t names = key == "part" ? 4 : 3;
        std::string numbers;
        for (size_t i = names; i < words.size(); ++i)
            numbers += words[i] + " ";
        std::istringstream in(numbers);
        auto word = [&](size_t i) { return i < words.size() && i < names ? words[i] : std::string(); };
        if (key == "part") {
            const std::string name = word(1), parent = word(2), shape = word(3);
            Vec3 c{};
            if (!(in >> c[0] >> c[1] >> c[2]) || !IsName(name) || (parent != "*" && !IsName(parent))) {
                error = where + "part needs a name, a parent, a shape and a centre";
                return false;
            }
            if (depthOf.count(name) != 0 || (parent != "*" && depthOf.count(parent) == 0)) {
                error = where + "part named twice, or its parent not yet given: " + name;
                return false;
            }
            std::vector<std::vector<Vec3>> faces;
            std::array<int32_t, 3> colour{};
            bool ok = true;
            bool box = false;
            if (shape == "box" || shape == "wedge") {
                Vec3 s{};
                ok = bool(in >> s[0] >> s[1] >> s[2]) && s[0] > 0 && s[1] > 0 && s[2] > 0 && Colour(in, colour);
                box = shape == "box";
                if (ok && !box)
                    faces = WedgeFaces(c, s);
                // Level 0's box: centre and size, made by the box maker below.
                if (ok && box)
                    faces = level == 0 ? std::vector<std::vector<Vec3>>{{c, s}} : BoxFaces(c, s);
                box = box && level == 0;
            } else if (shape == "cylinder") {
                float radius = 0, length = 0;
                std::string axis;
                int sides = 0;
                ok = bool(in >> radius >> length >> axis >> sides) && radius > 0 && length > 0 &&
                     (axis == "x" || axis == "y" || axis == "z") && sides >= 3 && sides <= kMaxSides &&
                     Colour(in, colour);
                if (ok)
                    faces = CylinderFaces(c, radius, length, axis[0] - 'x', SidesAtLevel(sides, level));
            } else {
                ok = false;
            }
            if (!ok) {
                error = where + "bad " + shape + " part " + name;
                return false;
            }
            const int depth = parent == "*" ? 0 : depthOf[parent] + 1;
            depthOf[name] = depth;
            parentOf[name] = parent;
            if (destroyed && depth > 1)
                continue;
            for (int32_t& channel : colour)
                channel = destroyed ? channel / 3 : damage == Damage::Damaged ? channel * 2 / 3 : channel;
            meshOf[name] = kit.meshes.size();
            kit.meshes.push_back(box ? BoxMesh(name, faces[0][0], faces[0][1], 1, 1, colour)
                                     : SolidMesh(name, FacesAtLevel(faces, level, destroyed), colour));
            const int32_t material = PaintMaterial(kit, colour);
            for (Face& face : kit.meshes.back().faces)
                face.material = material;
            kit.hierarchy.emplace_back(name, parent);
        } else if (key == "point") {
            const std::string part = word(1), name = word(2);
            Vec3 p{};
            if (!(in >> p[0] >> p[1] >> p[2]) || !IsName(name)) {
                error = where + "point needs a part, a name and a position";
                return false;
            }
            if (!pointAt.emplace(std::make_pair(part, name), p).second) {
                error = where + "point named twice on " + part + ": " + name;
                return false;
            }
            const auto found = meshOf.find(part);
            if (found == meshOf.end()) {
                if (destroyed && depthOf.count(part) != 0) {
                    carried.push_back(Carried{part, name, p}); // the part is gone in the wreck
                    continue;
                }
                error = where + "point on an unknown part: " + part;
                return false;
            }
            kit.meshes[found->second].points.push_back(Point{0, name, p, kIdentity});
        } else {
            error = where + "unknown word " + key;
            return false;
        }
    }
    if (kit.meshes.empty()) {
        error = "no part";
        return false;
    }
    // A wreck's dropped parts leave their points (the muzzle the game still asks for) on the
    // nearest part it keeps, through each dropped part's place on its parent.
    for (Carried& point : carried) {
        while (meshOf.count(point.part) == 0) {
            const std::string parent = parentOf[point.part];
            if (const auto place = pointAt.find({parent, point.part}); place != pointAt.end())
                for (size_t i = 0; i < 3; ++i)
                    point.position[i] += place->second[i];
            point.part = parent;
        }
        std::vector<Point>& points = kit.meshes[meshOf[point.part]].points;
        bool held = false;
        for (const Point& existing : points)
            held = held || existing.name.text == point.name;
        if (!held)
            points.push_back(Point{0, point.name, point.position, kIdentity});
    }
    return true;
}

} // namespace kitwriter
