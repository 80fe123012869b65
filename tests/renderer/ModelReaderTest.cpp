// Kit files: the header, materials by name, version 0 and 1 mesh bodies and groups, points, and
// every kind of broken file refused with its line in the log.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "common/renderer/Material.h"
#include "common/renderer/Mesh.h"
#include "common/renderer/ModelReader.h"
#include "tests/renderer/KitTestSupport.h"

namespace {

// Kits are built in memory as kitwriter::Kit values, changed field by field, turned into file
// bytes and read back. The materials test calls the KitReader stages one after another on a single
// stream; the others load whole files through a ModelKitManager and look at the meshes, points,
// parts and log lines that result. Materials are compared with what the shared gRenderer hands
// out, so the checks rest on pointer identity as well as on values. Tests that expect a log line
// create the LogCapture before the load that writes it.
class ModelReaderTest : public kittest::RendererTest {};

using kittest::Bytes;
using kittest::LoadBytes;
using kittest::Logged;

// Small, but with every section: a named and a nameless material, a version-1 and a version-0
// mesh with groups and points, and a two-level hierarchy.
kitwriter::Kit CompactKit()
{
    kitwriter::Kit kit = kittest::TriangleKit();
    kitwriter::Material named;
    named.name = "reader\\compact.bmp";
    kit.materials.push_back(named);
    // This reference is good only until the push_back into kit.meshes below, which may move the
    // meshes. The knob is therefore copied from it first and pushed last.
    kitwriter::Mesh& plate = kit.meshes[0];
    plate.version = 1;
    plate.groups = {{0, "g", {}, {0}, 1, "", 0}};
    plate.points = {{0, "Knob", {0, 0, 1}, kitwriter::kIdentity}};
    kitwriter::Mesh knob = plate;
    knob.name = "Knob";
    knob.version = 0;
    // The third field is the list that the version-1 group above leaves empty. Filling it here
    // gives the version-0 body extra bytes of its own to be cut through in the truncation test.
    knob.groups = {{0, "k", {4}, {0}, 1, "", 0}};
    // Index 1 is the named material pushed above, so the two meshes between them use both kinds of
    // material.
    knob.faces[0].material = 1;
    kit.meshes.push_back(knob);
    // A pair is the part first and its parent second: Knob hangs from Plate, which also has a
    // point called Knob.
    kit.hierarchy.push_back({"Knob", "Plate"});
    return kit;
}

TEST_F(ModelReaderTest, MaterialsAreSharedByNameAndNamelessOnesAreTheirDiffuseColour)
{
    kitwriter::Kit kit = kitwriter::VehicleKit(false);
    kitwriter::Material none, null, empty, camo, nonesuch;
    none.name = "none";
    none.diffuse = {10, 20, 300};
    null.name = "NULL";
    null.diffuse = {1, 2, 3};
    empty.name = "";
    empty.diffuse = {4, 5, 6};
    camo.name = "Reader\\Camo.BMP";
    camo.opacity = 0.5f;
    camo.illumination = 0.7f;
    camo.ambient = {256, 1, 2};
    camo.diffuse = {255, 128, 0};
    camo.power = 12.0f;
    camo.twoSided = 1;
    nonesuch.name = "reader\\nonesuch.bmp";
    nonesuch.illumination = 0.9f;
    // The whole list is replaced, so the indices checked below are simply the order written here.
    kit.materials = {none, null, empty, camo, nonesuch};

    std::istringstream stream(Bytes(kit));
    ModelInput in(stream, "Models\\materials.kit");
    KitReader reader;
    // The three reads share one stream and each goes on from where the last one stopped, so their
    // order is the order of the file. They are asserted because a failed stage leaves nothing
    // meaningful for the next.
    ASSERT_TRUE(reader.TestHeader(in));
    ASSERT_NE(reader.ReadModelChunk(in), 0u);
    ASSERT_TRUE(reader.ReadMaterials(in));
    const DynamicArray<Material*>& materials = reader.GetMaterials();
    ASSERT_EQ(materials.GetSize(), 5);
    // Nameless entries are the solid material of the diffuse colour, held to 0..255.
    EXPECT_EQ(materials.At(0), gRenderer.GetColorMaterial(Color(10, 20, 255, 255)));
    EXPECT_EQ(materials.At(1), gRenderer.GetColorMaterial(Color(1, 2, 3, 255)));
    EXPECT_EQ(materials.At(2), gRenderer.GetColorMaterial(Color(4, 5, 6, 255)));

    Material* camoMaterial = materials.At(3);
    // The file spells the name in mixed case, yet the lookup in lower case gives the same pointer:
    // names are folded before materials are shared.
    EXPECT_EQ(camoMaterial, gRenderer.GetMaterial("reader\\camo.bmp", true));
    EXPECT_EQ(camoMaterial->mName, "reader\\camo.bmp");
    EXPECT_EQ(camoMaterial->mAlpha, 127);
    EXPECT_FLOAT_EQ(camoMaterial->mIllumination, 0.7f);
    EXPECT_TRUE(camoMaterial->mTwoSided);
    EXPECT_EQ(camoMaterial->GetRecord().ambient.r, 0.0f); // 256 keeps its low byte
    EXPECT_GT(camoMaterial->GetRecord().ambient.g, 0.0f);
    // Opacity 0.5 becomes 127.5 of 255 and is cut to 127, and the record's alpha follows that
    // byte. 127 / 255 is about 0.498, so the tolerance is tight enough to tell it from a plain
    // 0.5.
    EXPECT_NEAR(camoMaterial->GetRecord().diffuse.a, 127.0f / 255.0f, 1e-3f);
    EXPECT_EQ(camoMaterial->GetRecord().power, 12.0f);
    // Consecutive serial numbers show that the two named materials were made one directly after
    // the other, in file order.
    EXPECT_EQ(materials.At(4)->mSerialNumber, camoMaterial->mSerialNumber + 1);
    // A name holding "none" takes no illumination level.
    EXPECT_EQ(materials.At(4)->mIllumination, 0.0f);
}

TEST_F(ModelReaderTest, VersionZeroAndOneBodiesGroupsAndPointsReadAsWritten)
{
    kitwriter::Kit kit;
    kitwriter::Material paint;
    paint.diffuse = {10, 20, 30};
    kit.materials = {paint};
    kitwriter::Mesh body;
    body.name = "Body";
    body.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    body.records = {{{0, 0, 1}, {0.25f, 0.5f, 9.0f}, {-5, 300, 128}}, {}, {}};
    body.faces = {{{0, 1, 2}, {2, 1, 0}, {0, 0, 1}, 7, 0},
                  {{0, 1, 2}, {0, 1, 2}, {0, 0, 1}, 1, 5},
                  {{0, 1, 2}, {0, 1, 2}, {0, 0, 1}, 1, -3}};
    // The list of nines stands apart from the real indices {0, 70000}. If it were read as indices,
    // or not stepped over, the count of 2 and the value 33 checked below would come out wrong.
    body.groups = {{1, "left", {9, 9, 9}, {0, 70000}, 33, "x", 4}};
    body.points = {{0, "Gun", {1, 2, 3}, kitwriter::kIdentity}};
    kitwriter::Mesh gun = body;
    gun.name = "Gun";
    gun.version = 1;
    gun.leading = {5, 6};
    gun.groups = {{0, "g1", {}, {1}, 2, "", 0}};
    // The copy brought Body's point along. Clearing it leaves Body as the only mesh with a point
    // named Gun, which the last check of this test depends on.
    gun.points = {};
    kitwriter::Mesh track = body;
    track.name = "Track";
    track.groups = {{0, "t", {1, 2}, {2}, 3, "", 0}};
    track.points = {};
    // Version 0 written the long way.
    kitwriter::Mesh longForm = track;
    longForm.name = "Spare";
    kit.meshes = {body, gun, track, longForm};
    kit.meshList.versionForm = true;
    kit.hierarchy = {{"Body", "*"}, {"Gun", "Body"}, {"Track", "Body"}, {"Spare", "Body"}};

    ModelKitManager manager;
    ModelKit modelKit;
    ASSERT_TRUE(LoadBytes(manager, modelKit, Bytes(kit), "Models\\read.kit"));
    ASSERT_EQ(manager.GetMeshCount(), 4);
    // The first mesh is found by file and name alone, with no place character after it.
    Mesh* mesh = manager.FindMesh("Models\\read.kit:Body");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->mName, "Body");
    ASSERT_EQ(mesh->GetVertexCount(), 3);
    EXPECT_EQ(mesh->GetVertex(1), Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(mesh->mBox.mMax, Vector3(1.0f, 1.0f, 0.0f));
    const MeshVertex& record = mesh->GetRecord(0);
    EXPECT_EQ(record.u, 0.25f);
    EXPECT_EQ(record.v, 0.5f);
    // Colour parts are held to 0..255, so -5 gives 0 and 300 gives 255. This differs from a
    // material's ambient colour, where 256 wraps to 0.
    EXPECT_EQ(record.color, Color(0, 255, 128, 255));
    ASSERT_EQ(mesh->GetFaceCount(), 3);
    const MeshFace& face = mesh->GetFace(0);
    // The face's positions run 0, 1, 2 and its records 2, 1, 0, so a 2 in the first corner can
    // only have come from the record list.
    EXPECT_EQ(face.GetRecordIndex(0), 2);
    EXPECT_EQ(face.mValue, 7);
    EXPECT_EQ(face.mMesh, mesh);
    // All three corners lie in z = 0 and the normal is (0, 0, 1), so the normal times any corner
    // gives 0.
    EXPECT_EQ(face.mDistance, 0.0f);
    EXPECT_EQ(mesh->GetMaterial(face.mMaterial), gRenderer.GetColorMaterial(Color(10, 20, 30, 255)));
    // The file has a single material, so 0 is the only index that holds. A bad one does not refuse
    // the file as a bad position or record index does; the face just ends up with -1.
    EXPECT_EQ(mesh->GetFace(1).mMaterial, -1) << "an index past the file's materials";
    EXPECT_EQ(mesh->GetFace(2).mMaterial, -1) << "a negative index";
    ASSERT_EQ(mesh->GetGroupCount(), 1);
    const MeshGroup& group = mesh->GetGroup(0);
    EXPECT_EQ(group.mName, "left");
    ASSERT_EQ(group.GetCount(), 2);
    // Indices are kept in 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(group.mIndices.At(1), uint16_t(70000));
    EXPECT_EQ(group.mGroupValue, 33u);
    EXPECT_EQ(group.mSet, 1);
    EXPECT_EQ(group.mMesh, mesh);

    // Each later mesh's key ends in one character that is its place in the file.
    const struct {
        const char* key;
        const char* group;
        uint16_t index;
        uint32_t value;
    } later[] = {{"Models\\read.kit:Gun\x01", "g1", 1, 2},
                 {"Models\\read.kit:Track\x02", "t", 2, 3},
                 {"Models\\read.kit:Spare\x03", "t", 2, 3}};
    for (const auto& expected : later) {
        Mesh* other = manager.FindMesh(expected.key);
        ASSERT_NE(other, nullptr) << expected.key;
        ASSERT_EQ(other->GetGroupCount(), 1) << expected.key;
        EXPECT_EQ(other->GetGroup(0).mName, expected.group);
        EXPECT_EQ(other->GetGroup(0).mIndices.At(0), expected.index);
        EXPECT_EQ(other->GetGroup(0).mGroupValue, expected.value);
    }
    // Gun has no points of its own, so this position must come from the point named Gun on its
    // parent, Body.
    EXPECT_EQ(modelKit.GetPointPosition("Gun", 0, 0), Vector3(1.0f, 2.0f, 3.0f));
}

TEST_F(ModelReaderTest, EveryTruncationAndEveryBrokenFieldRefusesTheFile)
{
    devicetest::LogCapture log;
    const std::string good = Bytes(CompactKit());
    ModelKitManager manager;
    // Every length from nothing to one byte short is tried, so no trailing part of the file may be
    // treated as optional.
    for (size_t size = 0; size < good.size(); ++size) {
        ModelKit kit;
        ASSERT_FALSE(LoadBytes(manager, kit, good.substr(0, size), "Models\\cut.kit")) << "cut at " << size;
    }

    using Breaker = std::function<void(kitwriter::Kit&)>;
    // The count cases change only the written number and leave the lists alone, so the refusal has
    // to come from weighing the count against the data present. Some counts are big enough to wrap
    // a 32-bit size: 0x40000000 times any multiple of 4 bytes comes to 0. The index cases use
    // exactly the list's size, the first value that is out of range.
    const struct {
        const char* name;
        Breaker breaker;
        const char* logged;
    } cases[] = {
        {"tag", [](kitwriter::Kit& k) { k.tag = "KX"; }, "\" is NOT a valid .KIT file!"},
        {"format version", [](kitwriter::Kit& k) { k.formatVersion = 1.5f; }, "\" is NOT a valid .KIT file!"},
        {"begin", [](kitwriter::Kit& k) { k.begin = "BeginModels"; }, "\" is NOT a valid .KIT file!"},
        {"model chunk", [](kitwriter::Kit& k) { k.model.value = 0; }, "no model chunk"},
        {"hierarchy kind", [](kitwriter::Kit& k) { k.hierarchyKind = 26; }, "no part hierarchy"},
        {"mesh list", [](kitwriter::Kit& k) { k.meshList.value = 0; }, "no mesh list"},
        {"material count", [](kitwriter::Kit& k) { k.materialCount = 1000000; }, "materials cannot fit"},
        {"hierarchy count", [](kitwriter::Kit& k) { k.hierarchyCount = 0x7FFFFFFF; }, "cannot fit"},
        {"mesh count", [](kitwriter::Kit& k) { k.meshCount = 1000; }, "meshes cannot fit"},
        {"position count", [](kitwriter::Kit& k) { k.meshes[0].positionCount = 100000; }, "positions cannot fit"},
        {"record count", [](kitwriter::Kit& k) { k.meshes[1].recordCount = 0xFFFFFFFF; }, "cannot fit"},
        {"face count", [](kitwriter::Kit& k) { k.meshes[2].faceCount = 0x40000000; }, "faces cannot fit"},
        {"group count", [](kitwriter::Kit& k) { k.meshes[3].groupCount = 7000; }, "groups cannot fit"},
        {"point count", [](kitwriter::Kit& k) { k.meshes[0].pointCount = 1000; }, "points cannot fit"},
        {"position index at its count",
         [](kitwriter::Kit& k) { k.meshes[0].faces[3].positions[1] = uint32_t(k.meshes[0].positions.size()); },
         "past their count"},
        {"record index at its count",
         [](kitwriter::Kit& k) { k.meshes[1].faces[0].records[2] = uint32_t(k.meshes[1].records.size()); },
         "past their count"},
        {"mesh name without its end", [](kitwriter::Kit& k) { k.meshes[1].name.terminated = false; },
         "no end within its length"},
        {"point name without its end", [](kitwriter::Kit& k) { k.meshes[0].points[0].name.terminated = false; },
         "no end within its length"},
        {"material up and out", [](kitwriter::Kit& k) { k.materials[0].name = "..\\..\\secret.bmp"; },
         "material name refused [../../secret.bmp]"},
        {"material on a drive", [](kitwriter::Kit& k) { k.materials[0].name = "C:\\paint.bmp"; },
         "material name refused"},
        {"material from the root", [](kitwriter::Kit& k) { k.materials[0].name = "\\paint.bmp"; },
         "material name refused"},
        {"hierarchy loop",
         [](kitwriter::Kit& k) {
             // Hull, Turret and LeftWheel each lead to the next and back to Hull, so no walk up
             // the parents ever ends. RightWheel is outside the ring but hangs from it.
             k.hierarchy = {{"Hull", "Turret"}, {"Turret", "LeftWheel"}, {"LeftWheel", "Hull"}, {"RightWheel", "Hull"}};
         },
         "its part hierarchy loops"},
        {"own parent", [](kitwriter::Kit& k) { k.hierarchy[1].second = "Turret"; }, "its part hierarchy loops"},
        {"too many meshes",
         [](kitwriter::Kit& k) {
             // These meshes are really written, unlike in the mesh count case, so the number
             // itself is refused and not a lack of bytes. A mesh key holds the place in one
             // character, and the 257th mesh would be place 256, one more than a byte can hold.
             kitwriter::Mesh empty;
             empty.name = "Bit";
             k.meshes.assign(257, empty);
         },
         "more meshes than a kit file may hold"},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh kit, so exactly one thing is broken in each file.
        kitwriter::Kit broken = kitwriter::VehicleKit(false);
        c.breaker(broken);
        // Several cases expect the same words, so a line left from an earlier case could pass for
        // this one's.
        log.mLines.clear();
        ModelKit kit;
        EXPECT_FALSE(LoadBytes(manager, kit, Bytes(broken), "Models\\broken.kit")) << c.name;
        EXPECT_TRUE(Logged(log, c.logged)) << c.name;
    }
    ModelKit kit;
    // The manager has already refused every cut of this file under the same name, so this also
    // shows that a refusal leaves nothing behind to block the whole file.
    EXPECT_TRUE(LoadBytes(manager, kit, good, "Models\\cut.kit"));
    EXPECT_FALSE(LoadBytes(manager, kit, good, "Models\\cut.kit", 3, 0)) << "no variant for lod 3";
}

TEST_F(ModelReaderTest, APartWhoseParentIsMissingIsLeftOutAndTheRestLoads)
{
    devicetest::LogCapture log;
    kitwriter::Kit source = kitwriter::VehicleKit(false);
    // LeftWheel's parent is a mesh in the file, but Turret itself is dropped for want of Gone, so
    // the loss passes down the chain and is logged for each part. RightWheel hangs from Hull and
    // is untouched.
    source.hierarchy = {{"Hull", "*"}, {"Turret", "Gone"}, {"LeftWheel", "Turret"}, {"RightWheel", "Hull"}};
    ModelKitManager manager;
    ModelKit kit;
    ASSERT_TRUE(LoadBytes(manager, kit, Bytes(source)));
    EXPECT_NE(kit.FindPart("RightWheel"), nullptr);
    EXPECT_EQ(kit.FindPart("Turret"), nullptr);
    EXPECT_EQ(kit.FindPart("LeftWheel"), nullptr);
    EXPECT_TRUE(Logged(log, "part Turret is left out: its parent Gone is not in the file"));
    EXPECT_TRUE(Logged(log, "part LeftWheel is left out: its parent Turret is not in the file"));

    // Only RightWheel's pair goes; its mesh is still in the file. A part with no pair at all gets
    // a different message from one whose parent is missing, and the load still succeeds.
    source.hierarchy.pop_back();
    ModelKit second;
    ASSERT_TRUE(LoadBytes(manager, second, Bytes(source), "Models\\other.kit"));
    EXPECT_TRUE(Logged(log, "part RightWheel has no place in the hierarchy and is left out"));
}

} // namespace
