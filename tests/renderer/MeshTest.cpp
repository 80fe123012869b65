// Meshes: smooth normals with the crease angle, the box builder, materials and the mesh compiler.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/renderer/Mesh.h"
#include "common/renderer/MeshCompiler.h"
#include "common/renderer/Renderer.h"
#include "tests/renderer/DeviceTestSupport.h"
#include "tests/renderer/KitTestSupport.h"

using kittest::ExpectNear;

namespace {

// Checks the normals, materials and geometry that meshes end up with. The normal tests build small
// meshes through MakeMesh, with face normals set by hand and three records for each face, run
// CalculateVertexNormals and compare single records with a worked sum. The compiler tests feed
// scene objects made by Triangle to MeshCompiler and look at the faces, records and groups that
// CompileAll writes into a mesh. Tests that need materials run on the renderer fixture, because
// colour materials come from the global gRenderer.
class MeshTest : public kittest::RendererTest {};
class MeshCompilerTest : public kittest::RendererTest {};

// Faces with their own three records each, so that what smoothing adds shows per face.
struct FaceSpec {
    // Position indices of the corners; the record indices follow from the face's place in the
    // list.
    int a, b, c;
    // Stored as given and not computed from the positions, so a test can choose the angle between
    // faces freely.
    Vector3 normal;
};

std::unique_ptr<Mesh> MakeMesh(const std::vector<Vector3>& positions, const std::vector<FaceSpec>& faces)
{
    // Held by pointer because the faces keep the mesh's address in mMesh, which must stay the same
    // when the result is returned.
    auto mesh = std::make_unique<Mesh>();
    for (const Vector3& p : positions)
        mesh->AddVertex(p);
    for (size_t i = 0; i < faces.size(); ++i) {
        MeshFace& face = mesh->GetFace(int(i));
        face.mMesh = mesh.get();
        face.SetPositionIndices(faces[i].a, faces[i].b, faces[i].c);
        // Face i owns records 3i to 3i + 2, so face 1 uses 3, 4 and 5, and no two faces write to
        // the same normal.
        face.SetRecordIndices(int(3 * i), int(3 * i + 1), int(3 * i + 2));
        face.mNormal = faces[i].normal;
        // Asking for the face's last record makes the mesh grow to hold all three.
        mesh->GetRecord(int(3 * i + 2));
    }
    // The bounds must be there before the vertex normals are computed; the flat and broken meshes
    // below are about just that box.
    mesh->ComputeBounds();
    return mesh;
}

// The vector must not be zero, since its length is a divisor.
Vector3 Unit(Vector3 v)
{
    const float length = std::sqrt(v.LengthSquared());
    return v * (1.0f / length);
}

TEST(MeshNormalsTest, FacesMeetingAtTheCreaseAngleOrLessAreSmoothed)
{
    // Two faces share positions 0 and 1; the second is tilted about the x axis.
    struct Case {
        const char* name;
        float degrees;
        bool smoothed;
    };
    const Case cases[] = {{"flat", 0.0f, true},
                          {"exactly 60 degrees", 60.0f, true},
                          {"61 degrees", 61.0f, false},
                          {"a cube's 90 degrees", 90.0f, false}};
    for (const Case& c : cases) {
        // Exact cosines where the angle is meant exactly: cos 60 = 0.5.
        const float cosine = c.degrees == 60.0f ? 0.5f : std::cos(c.degrees * 3.14159265f / 180.0f);
        const float sine = c.degrees == 60.0f ? 0.8660254f : std::sin(c.degrees * 3.14159265f / 180.0f);
        const Vector3 first(0.0f, 0.0f, 1.0f), second(0.0f, sine, cosine);
        auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 1}}, {{0, 1, 2, first}, {1, 0, 3, second}});
        mesh->CalculateVertexNormals();
        // A smoothed normal is the unit length sum of the face normals. At 60 degrees the sum is
        // (0, 0.866, 1.5) with length 1.732, which gives (0, 0.5, 0.866), halfway between the two.
        const Vector3 shared = c.smoothed ? Unit(first + second) : first;
        ExpectNear(mesh->GetRecord(0).normal, shared, std::string(c.name) + ": first face at position 0");
        ExpectNear(mesh->GetRecord(1).normal, shared, std::string(c.name) + ": first face at position 1");
        ExpectNear(mesh->GetRecord(2).normal, first, std::string(c.name) + ": a position of one face only");
        ExpectNear(mesh->GetRecord(3).normal, c.smoothed ? Unit(first + second) : second,
                   std::string(c.name) + ": second face");
    }
}

TEST(MeshNormalsTest, CoplanarNormalsAHairLongerThanOneStillSmooth)
{
    // A and B lie in one plane, but their stored normals meet at a cosine just above 1, where acos
    // has no answer; C leans 45 degrees. All three share position 0.
    const float hair = 1.0000001f;
    const Vector3 a(0.0f, 0.0f, hair), b(0.0f, 0.0f, hair), c(0.0f, 0.70710677f, 0.70710677f);
    // Guards the premise: if the product did not round to above 1, the test would pass without
    // reaching the case it is for.
    ASSERT_GT(a.Dot(b), 1.0f);
    auto mesh =
        MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {-1, 0, 0}, {0, 1, 1}}, {{0, 1, 2, a}, {0, 2, 3, b}, {0, 4, 1, c}});
    mesh->CalculateVertexNormals();
    // The sum is about (0, 0.707, 2.707), which gives (0, 0.253, 0.968). If a and b failed to
    // smooth with each other, one of them would be missing and the result would lean further
    // towards c.
    ExpectNear(mesh->GetRecord(0).normal, Unit(a + b + c), "coplanar and leaning faces all meet");
}

TEST(MeshNormalsTest, AFlatMeshAndBrokenPositionsStillFindTheirSlabs)
{
    // Every position has z = 0: no extent on z. The normals are the faces' own, tilted 30 degrees.
    const Vector3 up(0.0f, 0.0f, 1.0f), tilted(0.0f, 0.5f, 0.8660254f);
    // Faces 0 and 1 share positions 1 and 2, and 30 degrees is within the crease angle, so the
    // expected normal shows that they found each other without any height to sort them by.
    auto flat = MakeMesh({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {4, 4, 0}}, {{0, 1, 2, up}, {1, 3, 2, tilted}});
    EXPECT_EQ(flat->mBox.mMax.z - flat->mBox.mMin.z, 0.0f);
    flat->CalculateVertexNormals();
    ExpectNear(flat->GetRecord(1).normal, Unit(up + tilted), "faces on one z slab share position 1");

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Both faces meet at the infinite position 1 and point the same way, so the right answer is
    // finite although the positions are not.
    auto broken = MakeMesh({{nan, 0, 0}, {inf, 0, 0}, {0, -inf, 0}, {1, 1, nan}}, {{0, 1, 2, up}, {1, 3, 2, up}});
    broken->CalculateVertexNormals();
    ExpectNear(broken->GetRecord(1).normal, up, "every face lands in some slab");
}

TEST_F(MeshTest, MaterialsOutsideTheArrayAreNoneAndTheBoxMeshFacesOutwards)
{
    Mesh mesh;
    Material* material = gRenderer.GetColorMaterial(Color(1, 2, 3, 255));
    EXPECT_EQ(mesh.GetMaterialIndex(material), 0);
    // Asked a second time, the mesh returns the index it gave before and does not add the material
    // again.
    EXPECT_EQ(mesh.GetMaterialIndex(material), 0);
    EXPECT_EQ(mesh.GetMaterial(0), material);
    EXPECT_EQ(mesh.GetMaterial(-1), nullptr);
    EXPECT_EQ(mesh.GetMaterial(1), nullptr);

    Mesh box;
    BuildBoxMesh(2.0f, 4.0f, 6.0f, box);
    ASSERT_EQ(box.GetVertexCount(), 8);
    // One record for each side, shared by its two faces, so a side has one normal and one colour.
    ASSERT_EQ(box.GetRecordCount(), 6);
    ASSERT_EQ(box.GetFaceCount(), 12);
    // Sizes are full extents around the origin: 2, 4 and 6 give corners at 1, 2 and 3 either way.
    EXPECT_EQ(box.GetVertex(6), Vector3(-1.0f, -2.0f, 3.0f));
    EXPECT_TRUE(box.mBox.IsEmpty()); // left to the caller
    // The planes are computed from the winding of the faces, so agreement with the stored record
    // normals shows that the corners run the right way round.
    box.ComputeFacePlanes();
    for (int i = 0; i < 12; ++i) {
        const MeshFace& face = box.GetFace(i);
        EXPECT_EQ(face.mMesh, &box);
        const MeshVertex& record = box.GetRecord(face.GetRecordIndex(0));
        ExpectNear(face.mNormal, record.normal, "face " + std::to_string(i));
        EXPECT_EQ(record.color, Color(100, 100, 100, 255));
    }
}

// Makes a scene object of one triangle in the xy plane. A null material name leaves it without any
// material group; otherwise one group lists face 0 under that name, whether or not the compiler
// knows the name.
MeshCompiler::SceneObject Triangle(const char* name, const Matrix& matrix, bool withUvs, const char* material)
{
    MeshCompiler::SceneObject object;
    object.name = name;
    object.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    if (withUvs)
        object.uvs = {{0.0f, 0.5f}, {1.0f, 0.5f}, {0.0f, 1.0f}};
    object.faces = {{0, 1, 2, 0}};
    object.matrix = matrix;
    if (material != nullptr)
        object.materialGroups.push_back({String(material), {0}});
    return object;
}

TEST_F(MeshCompilerTest, WindingFollowsTheMatrixAndEachObjectBecomesAGroup)
{
    const Matrix plain;
    // Negates x, so the matrix itself reverses the winding and the compiler must not swap the
    // corners as well.
    const Matrix mirrored(-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0);
    struct Case {
        const char* name;
        const Matrix& matrix;
        int positions[3];
        int records[3];
    };
    const Case cases[] = {{"plain: corners 0 and 1 swap", plain, {1, 0, 2}, {1, 0, 2}},
                          {"mirrored: winding kept", mirrored, {0, 1, 2}, {0, 1, 2}}};
    for (const Case& c : cases) {
        Mesh mesh;
        MeshCompiler compiler;
        // The blue of 300 is clamped to 255, as the material lookup further down expects; wrapping
        // would give 44.
        compiler.AddMaterial({String("paint"), "", 10, 20, 300});
        compiler.AddObject(std::make_unique<MeshCompiler::SceneObject>(Triangle("hull", c.matrix, true, "paint")));
        ASSERT_TRUE(compiler.CompileAll(mesh)) << c.name;
        const MeshFace& face = mesh.GetFace(0);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(face.GetPositionIndex(k), c.positions[k]) << c.name;
            EXPECT_EQ(face.GetRecordIndex(k), c.records[k]) << c.name;
        }
        // Records follow the object's corners a, b, c in order.
        EXPECT_EQ(mesh.GetRecord(1).u, 1.0f) << c.name;
        EXPECT_EQ(face.GetMaterial(), gRenderer.GetColorMaterial(Color(10, 20, 255, 255))) << c.name;
    }

    Mesh mesh;
    MeshCompiler compiler;
    compiler.AddMaterial({String("paint"), "", 1, 1, 1});
    compiler.AddObject(std::make_unique<MeshCompiler::SceneObject>(Triangle("hull", plain, true, "paint")));
    compiler.AddObject(std::make_unique<MeshCompiler::SceneObject>(Triangle("turret", plain, false, "missing")));
    ASSERT_TRUE(compiler.CompileAll(mesh));
    ASSERT_EQ(mesh.GetGroupCount(), 2);
    EXPECT_EQ(mesh.GetGroup(1).mName, "turret");
    // Group entries are face numbers: the turret's only face is the second in the mesh.
    EXPECT_EQ(mesh.GetGroup(1).mIndices[0], 1);
    // The middle of the bounding box; the mean of the three corners would be a third and not a
    // half.
    ExpectNear(mesh.GetGroup(1).mCentre, Vector3(0.5f, 0.5f, 0.0f), "group centre");
    EXPECT_EQ(mesh.GetFace(1).mValue, 1);
    EXPECT_EQ(mesh.GetFace(1).mMaterial, -1); // no entry of that name
    for (int r = 3; r < 6; ++r)
        EXPECT_EQ(mesh.GetRecord(r).u + mesh.GetRecord(r).v, 0.0f) << "no texture coordinates";
}

TEST_F(MeshCompilerTest, ObjectsWithoutMaterialsOrWithBadIndicesAndTexturesOutsideTheTreeAreRefused)
{
    // Must exist before the compile, so that it sees the lines written there.
    devicetest::LogCapture log;
    Mesh mesh;
    MeshCompiler compiler;
    compiler.AddMaterial({String("secret"), "..\\..\\etc\\passwd", 0, 0, 0});
    compiler.AddObject(std::make_unique<MeshCompiler::SceneObject>(Triangle("bare", Matrix(), false, nullptr)));
    auto broken = std::make_unique<MeshCompiler::SceneObject>(Triangle("broken", Matrix(), false, "secret"));
    // The object has positions 0 to 2, so 3 is the first index out of range.
    broken->faces[0].c = 3;
    compiler.AddObject(std::move(broken));
    compiler.AddObject(std::make_unique<MeshCompiler::SceneObject>(Triangle("sneaky", Matrix(), false, "secret")));
    // One refused object makes the whole result false, yet the others are still compiled.
    EXPECT_FALSE(compiler.CompileAll(mesh));
    EXPECT_EQ(mesh.GetGroupCount(), 1); // only the sneaky one made geometry
    // A refused texture costs the face its material but not its geometry.
    EXPECT_EQ(mesh.GetFace(0).mMaterial, -1);
    auto logged = [&](const char* text) {
        for (const std::string& line : log.mLines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(logged("**** WARNING!  Object bare has no materials!"));
    EXPECT_TRUE(logged("object broken refused"));
    EXPECT_TRUE(logged("texture name refused [../../etc/passwd]"));
}

} // namespace
