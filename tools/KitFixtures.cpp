// The fixture kits.
#include "tools/KitFixtures.h"

namespace kitwriter {

namespace {

// Builds kits in memory: a box becomes six separate vertex grids, one per side, and a vehicle is
// put together from such boxes through named points and a list of part and parent names. Each mesh
// must have its points before it is copied into the kit, as later changes to the local mesh would
// not reach it. The index function only returns text and writes no file.
Vec3 Scale(Vec3 a, float s)
{
    return {a[0] * s, a[1] * s, a[2] * s};
}

} // namespace

Mesh BoxMesh(const std::string& name, Vec3 centre, Vec3 size, int cuts, uint32_t version, std::array<int32_t, 3> colour)
{
    // At least one cut, because cuts is a divisor below and zero would leave the box without
    // faces.
    if (cuts < 1)
        cuts = 1;
    Mesh mesh;
    mesh.name = name;
    mesh.version = version;
    const Vec3 half = Scale(size, 0.5f);
    // Outward normal axis, then two side axes whose cross product is that normal (with its sign).
    const int sides[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
    Group group;
    group.name = name;
    for (int s = 0; s < 6; ++s) {
        const float sign = s % 2 == 0 ? 1.0f : -1.0f;
        const int n = sides[s][0], u = sides[s][1], v = sides[s][2];
        Vec3 normal{0, 0, 0};
        normal[size_t(n)] = sign;
        // Sides share no vertices, since a box corner needs a different normal on each of the
        // three sides it touches. With cuts = 1 this makes 6 x 4 = 24 positions for 12 faces.
        const uint32_t first = uint32_t(mesh.positions.size());
        for (int j = 0; j <= cuts; ++j) {
            for (int i = 0; i <= cuts; ++i) {
                Vec3 p = centre;
                p[size_t(n)] += sign * half[size_t(n)];
                // Spans the side from edge to edge: with cuts = 2, i = 0, 1, 2 gives -1, 0 and 1
                // times the half size.
                p[size_t(u)] += (2.0f * float(i) / float(cuts) - 1.0f) * half[size_t(u)];
                p[size_t(v)] += (2.0f * float(j) / float(cuts) - 1.0f) * half[size_t(v)];
                mesh.positions.push_back(p);
                mesh.records.push_back(Record{normal, {float(i) / float(cuts), float(j) / float(cuts), 0.0f}, colour});
            }
        }
        const auto at = [&](int i, int j) { return first + uint32_t(j * (cuts + 1) + i); };
        for (int j = 0; j < cuts; ++j) {
            for (int i = 0; i < cuts; ++i) {
                const uint32_t a = at(i, j), b = at(i + 1, j), c = at(i, j + 1), d = at(i + 1, j + 1);
                for (const std::array<uint32_t, 3>& corners : {OutwardFace(a, b, c), OutwardFace(b, d, c)}) {
                    group.indices.push_back(uint32_t(mesh.faces.size()));
                    // One set of corners serves positions and records alike, because the two are
                    // pushed in pairs and so share their indices.
                    mesh.faces.push_back(Face{corners, corners, normal, 0, 0});
                }
            }
        }
    }
    mesh.groups.push_back(group);
    return mesh;
}

Kit VehicleKit(bool destroyed, int cuts)
{
    Kit kit;
    Material paint;
    paint.name = "none";
    paint.diffuse = destroyed ? std::array<uint32_t, 3>{60, 60, 60} : std::array<uint32_t, 3>{200, 200, 200};
    kit.materials.push_back(paint);
    const uint32_t version = destroyed ? 0 : 1;
    Mesh hull = BoxMesh("Hull", {0, 0, 0.5f}, {4, 2, 1}, cuts, version);
    Mesh turret = BoxMesh("Turret", {0, 0, 0.25f}, {1.5f, 1, 0.5f}, cuts, version);
    turret.points.push_back(Point{0, "Muzzle", {2, 0, 0.25f}, kIdentity});
    if (destroyed) {
        // A quarter turn about z: x goes to y.
        hull.points.push_back(Point{0, "Turret", {0, 0, 0.8f}, {0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0}});
        kit.meshes = {hull, turret};
        kit.hierarchy = {{"Hull", "*"}, {"Turret", "Hull"}};
        return kit;
    }
    // The hull's top is at z = 1 and the turret's underside at its own z = 0, so here the turret
    // rests on the hull; the destroyed variant's 0.8 sinks it in by 0.2.
    hull.points.push_back(Point{0, "Turret", {0, 0, 1}, kIdentity});
    hull.points.push_back(Point{0, "LeftWheel", {1, 1, 0.5f}, kIdentity});
    hull.points.push_back(Point{0, "RightWheel", {1, -1, 0.5f}, kIdentity});
    Mesh left = BoxMesh("LeftWheel", {0, 0, 0}, {1, 0.2f, 1}, cuts, version, {90, 90, 90});
    Mesh right = BoxMesh("RightWheel", {0, 0, 0}, {1, 0.2f, 1}, cuts, version, {90, 90, 90});
    kit.meshes = {hull, turret, left, right};
    kit.hierarchy = {{"Hull", "*"}, {"Turret", "Hull"}, {"LeftWheel", "Hull"}, {"RightWheel", "Hull"}};
    return kit;
}

std::string VehicleIndex(const std::string& intactFile, const std::string& destroyedFile)
{
    return WriteIndex({{0, 0, intactFile}, {0, 2, destroyedFile}}, "// fixture vehicle\r\nname fixture\r\n");
}

} // namespace kitwriter
