// Model kits from kit indexes and kit files: the fixture vehicle drawn on the hardware and the
// software driver, lighting, copies, points, boxes, variants and the shared meshes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/renderer/Drawable.h"
#include "common/renderer/Light.h"
#include "common/renderer/Mesh.h"
#include "common/renderer/software/TriangleDrawer.h"
#include "tests/renderer/KitTestSupport.h"

using kittest::ExpectNear;

namespace {

using kittest::Bytes;
using kittest::LoadBytes;
using kittest::Logged;

// Loads model kits from small files written for each test and checks what reaches the renderer.
// Kits come from ModelKitManager, by index text or kit file, or are loaded straight into a
// ModelKit; they are then drawn inside a scene while SpyOnDraw, hung on the renderer's post-draw
// hook, collects vertex counts and world matrices in gSpied. The pixel tests render whole frames
// through a camera callback that finds its kit in gPlate. Renderer, hooks and these globals
// outlive a single draw, so the helpers clear them before and after use. The vehicle tests run
// once in each driver mode.
const Quat kQuarter = Quat::FromAxisAngle(Vector3(0.0f, 0.0f, 1.0f), 1.5707964f);

// What the renderer was asked to draw: vertex count and the world matrix of the call.
struct SpiedDraw {
    // 24 for a box with one cut and 54 with two, which lets a test tell from the count alone which
    // mesh was drawn.
    DWORD vertices;
    Matrix4 world;
};
std::vector<SpiedDraw> gSpied;
// The camera callbacks are lambdas without captures, so they reach their kit through this pointer.
// It must be set before a frame is rendered.
ModelKit* gPlate = nullptr;

// Runs after each draw call. In software mode the renderer's own world matrix is taken; with a
// device, the matrix is read back from it, which shows that it really arrived there.
void SpyOnDraw(void*, DWORD count)
{
    Matrix4 world = gRenderer.mWorld;
    // On the device, the matrix it holds.
    if (gRenderer.mSoftwareRasteriser == 0) {
        D3DMATRIX held;
        EXPECT_EQ(gRenderer.mDevice->GetTransform(D3DTRANSFORMSTATE_WORLD, &held), D3D_OK);
        for (int i = 0; i < 16; ++i)
            world.m[i] = held.m[i / 4][i % 4];
    }
    gSpied.push_back({count, world});
}

// Expects a matrix without scale: the rotation in the upper 3x3 part, row by row, and the position
// in elements 12 to 14. Matrix has three numbers to a row and Matrix4 four, hence the two index
// steps.
void ExpectPlaced(const SpiedDraw& draw, const Vector3& position, const Quat& rotation, const std::string& what)
{
    const Matrix turn(rotation);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_NEAR(draw.world.m[row * 4 + column], turn.m[row * 3 + column], 1e-5f) << what;
    EXPECT_NEAR(draw.world.m[12], position.x, 1e-5f) << what;
    EXPECT_NEAR(draw.world.m[13], position.y, 1e-5f) << what;
    EXPECT_NEAR(draw.world.m[14], position.z, 1e-5f) << what;
}

// Returns null if the part is missing, has no drawable in that variant or has one of another type.
// The variant is the index into mDrawables, level of detail x 3 + damage state: 2 is 0/2 and 3 is
// 1/0.
MeshTriangleList* ListOf(ModelKit& kit, const char* part, int variant = 0)
{
    ModelKitPart* found = kit.FindPart(part);
    return found != nullptr ? dynamic_cast<MeshTriangleList*>(found->mDrawables[variant].get()) : nullptr;
}

// The test parameter holds the renderer flags, 0 for the hardware driver, so every test in this
// class has to hold for both drivers unless it checks GetParam itself.
class VehicleKitTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mHarness.Start(GetParam()));
        mHarness.WriteKit("vehicle.kit", kitwriter::VehicleKit(false));
        mHarness.WriteKit("vehicle_dead.kit", kitwriter::VehicleKit(true));
        // The index text refers to the two files by name, so they have to be written before a kit
        // is loaded from it.
        mIndex = kitwriter::VehicleIndex("vehicle.kit", "vehicle_dead.kit");
        gSpied.clear();
    }
    void TearDown() override
    {
        // The hook sits on the global renderer and must not stay behind for the next test.
        gRenderer.mPostDrawHook = nullptr;
        gSpied.clear();
    }

    ModelKit* LoadVehicle(bool copy)
    {
        // Builds a new stream each time, since the text is read to its end by a load.
        std::istringstream index(mIndex);
        // With the copy flag the caller owns the kit, without it the manager does. The last part
        // of the path becomes the kit's name.
        return mManager.LoadKitIndex(index, "Objects\\Vehicles\\fixture.txt", copy);
    }

    // Draws the kit once in the opaque pass inside a scene, spying on every draw.
    void DrawOnce(ModelKit& kit, const Vector3& position, const Quat& rotation, int lod, int damage)
    {
        gSpied.clear();
        gRenderer.mPostDrawHook = SpyOnDraw;
        gRenderer.BeginScene();
        kit.Draw(position, rotation, Vector3(1.0f, 1.0f, 1.0f), lod, damage, Drawable::kOpaquePass);
        // The hook comes off only after the scene has ended, so draws that are held back until
        // then are counted too.
        gRenderer.EndScene();
        gRenderer.mPostDrawHook = nullptr;
    }

    kittest::RendererHarness mHarness;
    // Declared after mHarness and so destroyed before it: the kits are gone by the time the
    // renderer they were made for is.
    ModelKitManager mManager;
    std::string mIndex;
};

TEST_P(VehicleKitTest, TheDeviceGetsEachPartsBatchWithItsWorldMatrix)
{
    ModelKit* kit = LoadVehicle(false);
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(kit->mName, "fixture.txt");
    // Recording has to be on before the draw, or the device calls checked further down would be
    // missing.
    platform::SetCallRecording(true);
    const Vector3 at(10.0f, 20.0f, 30.0f);
    DrawOnce(*kit, at, kQuarter, 0, 0);
    // The hull, then its children by name; a quarter turn takes (x, y) to (-y, x).
    ASSERT_EQ(gSpied.size(), 4u);
    // The left wheel hangs at (1, 1, 0.5) on the hull. The quarter turn makes that (-1, 1, 0.5),
    // so with the vehicle at (10, 20, 30) it is drawn at (9, 21, 30.5).
    const Vector3 places[4] = {at, at + Vector3(-1, 1, 0.5f), at + Vector3(1, 1, 0.5f), at + Vector3(0, 0, 1)};
    const char* names[4] = {"Hull", "LeftWheel", "RightWheel", "Turret"};
    for (int i = 0; i < 4; ++i) {
        // Six sides with four corners each; corners are not shared between sides because their
        // normals differ.
        EXPECT_EQ(gSpied[size_t(i)].vertices, 24u) << names[i];
        ExpectPlaced(gSpied[size_t(i)], places[i], kQuarter, names[i]);
    }
    if (GetParam() == 0) {
        const auto& calls = platform::RecordedCalls();
        int draws = 0;
        for (const auto& call : calls)
            if (call.name == "Device::DrawIndexedPrimitive") {
                // The 24 vertices come with 36 indices, three for each of the box's 12 triangles.
                EXPECT_EQ(call.args, "4 2 24 36 0");
                ++draws;
            }
        EXPECT_EQ(draws, 4);
    }

    // The turret turns in its part; the destroyed variant has no wheels and a lower turret.
    kit->FindPart("Turret")->mOrientation = kQuarter;
    DrawOnce(*kit, Vector3(), Quat(), 0, 2);
    ASSERT_EQ(gSpied.size(), 2u);
    ExpectPlaced(gSpied[0], Vector3(), Quat(), "destroyed hull");
    ExpectPlaced(gSpied[1], Vector3(0.0f, 0.0f, 0.8f), kQuarter, "destroyed turret");
    // The point is relative to the kit. The muzzle sits at (2, 0, 0.25) on the turret, the turn
    // takes that to (0, 2, 0.25), and the turret's own height of 1 makes it 1.25.
    ExpectNear(kit->GetPointPosition("Muzzle", 0, 0), Vector3(0.0f, 2.0f, 1.25f), "muzzle of the turned turret");
    const Quat muzzle = kit->GetPointOrientation("Muzzle", 0, 0);
    EXPECT_NEAR(muzzle.z, kQuarter.z, 1e-6f);
    // The point adds no turn of its own, so its orientation is that of the turret.
    EXPECT_NEAR(muzzle.w, kQuarter.w, 1e-6f);
}

TEST_P(VehicleKitTest, LightPartsRelightsEverythingButPartsEndingInWheel)
{
    kitwriter::Kit covered = kitwriter::VehicleKit(false);
    // The new name begins with "Wheel" but does not end in it, which tells a test of the ending
    // from a search anywhere in the name. Mesh and hierarchy entry are renamed together, because
    // the hierarchy refers to the mesh by name.
    covered.meshes[2].name = "WheelCover";
    covered.hierarchy[2].first = "WheelCover";
    mHarness.WriteKit("covered.kit", covered);
    ModelKit* kit = mManager.GetKit("Models\\covered.kit");
    ASSERT_NE(kit, nullptr);
    // The second path names another folder, in which this test writes nothing: the file name alone
    // finds the kit already held.
    ASSERT_EQ(mManager.GetKit("Models\\Other\\covered.kit"), kit) << "shared by file name";

    // Light falling straight down: tops get the full share, sides none.
    kit->LightParts(DirectionalLight(Vector3(0.0f, 0.0f, -1.0f)), 0, 0);
    // Relit vertices start from black, so a side turned away from the light ends at 0. A wheel has
    // 90 on the top and on the side alike, whatever the light does.
    const Color lit(199, 199, 199, 255), dark(0, 0, 0, 255), wheel(90, 90, 90, 255);
    struct Case {
        const char* part;
        int topRecord;  // on the side facing +z
        int sideRecord; // on the side facing +x
        Color top;
        Color side;
    };
    // BoxMesh sides in order +x, -x, +y, -y, +z, -z, four records each.
    const Case cases[] = {{"Hull", 16, 0, lit, dark},
                          {"Turret", 16, 0, lit, dark},
                          {"WheelCover", 16, 0, lit, dark},
                          {"RightWheel", 16, 0, wheel, wheel}};
    for (const Case& c : cases) {
        MeshTriangleList* list = ListOf(*kit, c.part);
        ASSERT_NE(list, nullptr) << c.part;
        // One record can stand behind several vertices of the batches, and all of them must have
        // been relit.
        for (const Vertex* vertex : list->GetRecordVertices(c.topRecord))
            EXPECT_EQ(vertex->diffuse, c.top.GetValue()) << c.part;
        for (const Vertex* vertex : list->GetRecordVertices(c.sideRecord))
            EXPECT_EQ(vertex->diffuse, c.side.GetValue()) << c.part;
    }
    // Lit twice, the same: every relight starts afresh.
    kit->LightParts(DirectionalLight(Vector3(0.0f, 0.0f, -1.0f)), 0, 0);
    // Light added on top of the first result would give 199 + 199, held at 255, and not 199 again.
    EXPECT_EQ(ListOf(*kit, "Hull")->GetRecordVertices(16)[0]->diffuse, lit.GetValue());
}

TEST_P(VehicleKitTest, CopiesShareDrawablesButTurnTheirOwnParts)
{
    ModelKit* shared = LoadVehicle(false);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(LoadVehicle(false), shared) << "without the copy flag: the same kit";
    // The copy belongs to the caller, and the manager does not list it: the count below stays at
    // 1.
    std::unique_ptr<ModelKit> copy(LoadVehicle(true));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy.get(), shared);
    EXPECT_EQ(mManager.GetKitCount(), 1);
    for (const char* name : {"Hull", "Turret", "LeftWheel"}) {
        ASSERT_NE(copy->FindPart(name), shared->FindPart(name)) << name;
        EXPECT_EQ(copy->FindPart(name)->mDrawables[0], shared->FindPart(name)->mDrawables[0]) << name;
        // Index 2 is level of detail 0 with damage state 2, the destroyed variant.
        EXPECT_EQ(copy->FindPart(name)->mDrawables[2], shared->FindPart(name)->mDrawables[2]) << name;
    }
    copy->FindPart("Turret")->mOrientation = kQuarter;
    // Orientation and visibility sit in the part, of which each kit has its own, and not in the
    // drawable they share.
    copy->FindPart("LeftWheel")->mVisible = 0;
    EXPECT_EQ(shared->FindPart("Turret")->mOrientation, Quat());
    EXPECT_EQ(shared->FindPart("LeftWheel")->mVisible, 1);
    ExpectNear(copy->GetPointPosition("Muzzle", 0, 0), Vector3(0.0f, 2.0f, 1.25f), "the copy's turned muzzle");
    ExpectNear(shared->GetPointPosition("Muzzle", 0, 0), Vector3(2.0f, 0.0f, 1.25f), "the shared kit's muzzle");
    DrawOnce(*copy, Vector3(), Quat(), 0, 0);
    EXPECT_EQ(gSpied.size(), 3u) << "the hidden wheel is not drawn";
    // Destroying the copy must leave the shared drawables alive: the other kit still draws all
    // four parts.
    copy.reset();
    DrawOnce(*shared, Vector3(), Quat(), 0, 0);
    EXPECT_EQ(gSpied.size(), 4u);
}

TEST_P(VehicleKitTest, ALitTriangleColoursItsPixels)
{
    mHarness.WriteKit("plate.kit", kittest::TriangleKit());
    ModelKit* kit = mManager.GetKit("Models\\plate.kit");
    ASSERT_NE(kit, nullptr);
    // The software drawer modulates the texture by the vertex colours when it shades.
    gRenderer.GetTriangleDrawer()->SetStateBit8(true);
    struct Case {
        const char* name;
        Vector3 light;
        int least; // of the 5-bit red channel at the centre
        int most;
    };
    // The plate faces the camera (its normal is -z): light along +z falls on it.
    const Case cases[] = {{"full", {0, 0, 1}, 29, 31},
                          {"from 60 degrees", {0, 0.8660254f, 0.5f}, 14, 16},
                          {"from behind", {0, 0, -1}, 0, 0}};
    for (const Case& c : cases) {
        kit->LightParts(DirectionalLight(c.light), 0, 0);
        gPlate = kit;
        // RenderFrame calls this for the scene, so the kit is drawn at the point of the frame
        // where the game would draw its own.
        gRenderer.SetCameraCallback([](Camera*) {
            gPlate->Draw(Vector3(0.0f, 0.0f, 5.0f), Quat(), Vector3(1.0f, 1.0f, 1.0f), 0, 0, Drawable::kOpaquePass);
        });
        ASSERT_TRUE(gRenderer.RenderFrame()) << c.name;
        const DWORD centre = mHarness.BackPixel(320, 240);
        // A 5/6/5 pixel: green has 64 steps where red and blue have 32, so equal light shows as a
        // green of about twice the red.
        const int red = int(centre >> 11), green = int((centre >> 5) & 63), blue = int(centre & 31);
        EXPECT_GE(red, c.least) << c.name;
        EXPECT_LE(red, c.most) << c.name;
        EXPECT_NEAR(green, red * 2, 2) << c.name << ": white light stays grey";
        EXPECT_EQ(blue, red) << c.name;
        EXPECT_EQ(mHarness.BackPixel(20, 20), 0u) << c.name << ": nothing outside the plate";
    }
    gPlate = nullptr;
    // The bit is state of the drawer and would change how later draws are shaded.
    gRenderer.GetTriangleDrawer()->SetStateBit8(false);
}

// Every TEST_P above runs twice, once with flags of 0 for the device and once with the software
// flags.
INSTANTIATE_TEST_SUITE_P(HardwareAndSoftware, VehicleKitTest, ::testing::Values(0, Renderer::kSoftwareFlags));

// The centre pixel of the plate kit drawn with a textured material whose vertices are dimmed, as
// lighting dims them, in the mode the flags choose, the software drawer's shading bit set before the
// frame or not (the strategic map sets it while it draws in software); 5/6/5 channels, and whether
// the bit was set while the plate was drawn.
struct Channels {
    // No pixel channel can be -1, so a run that gives up early fails the comparisons and does not
    // pass as black.
    int red = -1, green = -1, blue = -1;
    bool shaded = false;
};

// Written by the hook below during a draw and read after the frame.
bool gShadedWhileDrawn = false;

// Runs just before a draw and notes the drawer's state at that moment. The value is overwritten by
// each draw, which is enough here as the plate is a single one.
void NoteShading(void*, DWORD)
{
    const TriangleDrawer* drawer = gRenderer.GetTriangleDrawer();
    gShadedWhileDrawn = drawer != nullptr && (drawer->GetStateMask() & kDrawGouraud) != 0;
}

Channels DrawDimmedTexturedPlate(int flags, bool shadingBefore)
{
    // Each call starts a renderer of its own, so the three modes compared by the test do not share
    // one.
    kittest::RendererHarness harness;
    if (!harness.Start(flags)) {
        ADD_FAILURE() << "the renderer did not start";
        return {};
    }
    const imagetest::Rgba paint{200, 160, 120, 255};
    // The picture has to be in place before the kit is loaded, because the kit's material names
    // it.
    harness.mFolder.Write("Models/paint.bmp", imagetest::MakeBmp(8, 8, std::vector<imagetest::Rgba>(64, paint)).Text());
    kitwriter::Kit plate = kittest::TriangleKit();
    plate.materials[0].name = "paint.bmp";
    for (kitwriter::Record& record : plate.meshes[0].records)
        record.rgb = {128, 128, 128};
    harness.WriteKit("textured.kit", plate);
    ModelKitManager manager;
    gPlate = manager.GetKit("Models\\textured.kit");
    if (gPlate == nullptr) {
        ADD_FAILURE() << "no kit";
        return {};
    }
    TriangleDrawer* drawer = gRenderer.GetTriangleDrawer();
    if (drawer == nullptr) {
        ADD_FAILURE() << "no triangle drawer";
        return {};
    }
    drawer->SetStateBit8(shadingBefore);
    gShadedWhileDrawn = false;
    // The hook before the draw is used because the bit may be changed for the draw only, and the
    // check after the frame wants it back as it was.
    gRenderer.mPreDrawHook = NoteShading;
    gRenderer.SetCameraCallback([](Camera*) {
        gPlate->Draw(Vector3(0.0f, 0.0f, 5.0f), Quat(), Vector3(1.0f, 1.0f, 1.0f), 0, 0, Drawable::kOpaquePass);
    });
    EXPECT_TRUE(gRenderer.RenderFrame());
    // The callback goes before gPlate is cleared, so that it cannot run with a null kit.
    gRenderer.SetCameraCallback(nullptr);
    gRenderer.mPreDrawHook = nullptr;
    gPlate = nullptr;
    EXPECT_EQ((drawer->GetStateMask() & kDrawGouraud) != 0, shadingBefore) << "the bit is left as it was found";
    drawer->SetStateBit8(false);
    const DWORD centre = harness.BackPixel(320, 240);
    return {int(centre >> 11), int((centre >> 5) & 63), int(centre & 31), gShadedWhileDrawn};
}

// The 3-D device modulates a texture by the vertex colours. The software drawer draws it as it is,
// and modulates it only while the strategic map, drawn in software, sets its shading bit.
TEST(TexturedKitTest, SoftwareModeShadesATextureOnlyWhileTheMapSetsTheBit)
{
    // The paint of 200, 160, 120 becomes 200 >> 3 = 25, 160 >> 2 = 40 and 120 >> 3 = 15 in 5/6/5.
    // Half of that is 12.5, 20 and 7.5, hence the tolerance of 1 on the device.
    const Channels device = DrawDimmedTexturedPlate(0, false);
    const Channels software = DrawDimmedTexturedPlate(Renderer::kSoftwareFlags, false);
    const Channels underTheMap = DrawDimmedTexturedPlate(Renderer::kSoftwareFlags, true);
    // The texture is 25, 40, 15; vertices at half light halve it.
    EXPECT_NEAR(device.red, 12, 1);
    EXPECT_NEAR(device.green, 20, 1);
    EXPECT_NEAR(device.blue, 7, 1);
    EXPECT_FALSE(software.shaded);
    // Exact, unlike the device's values: without shading the texture's own channels are written
    // unchanged.
    EXPECT_EQ(software.red, 25);
    EXPECT_EQ(software.green, 40);
    EXPECT_EQ(software.blue, 15);
    EXPECT_TRUE(underTheMap.shaded);
    // Compared with the device and not with fixed numbers: with the bit set, both drivers should
    // show the same picture but for rounding.
    EXPECT_NEAR(underTheMap.red, device.red, 1);
    EXPECT_NEAR(underTheMap.green, device.green, 2);
    EXPECT_NEAR(underTheMap.blue, device.blue, 1);
}

// Loads kits built in memory, so that each test can choose part names, variants and materials
// itself. It runs on one driver only, as structure does not depend on it.
class KitStructureTest : public kittest::RendererTest {
protected:
    // Draws one variant in one pass and returns the vertex count of each draw call, in drawing
    // order. An empty list means that nothing was drawn.
    std::vector<DWORD> DrawnVertexCounts(ModelKit& kit, int lod, int damage, uint32_t pass = Drawable::kOpaquePass)
    {
        gSpied.clear();
        gRenderer.mPostDrawHook = SpyOnDraw;
        gRenderer.BeginScene();
        kit.Draw(Vector3(), Quat(), Vector3(1.0f, 1.0f, 1.0f), lod, damage, pass);
        gRenderer.EndScene();
        gRenderer.mPostDrawHook = nullptr;
        std::vector<DWORD> counts;
        for (const SpiedDraw& draw : gSpied)
            counts.push_back(draw.vertices);
        return counts;
    }

    // A root "Base" with no geometry of its own and one child of that name and box cuts.
    static kitwriter::Kit BaseWithChild(const char* child, int cuts)
    {
        // Taken for its material; meshes and hierarchy are replaced below.
        kitwriter::Kit kit = kittest::TriangleKit();
        kitwriter::Mesh base;
        base.name = "Base";
        // A child hangs at the point of its parent that has its name, so the child stands 2 above
        // the base.
        base.points = {{0, child, {0, 0, 2}, kitwriter::kIdentity}};
        // A side with n cuts has (n + 1) x (n + 1) corners: 6 x 4 = 24 vertices for one cut, 6 x 9
        // = 54 for two.
        kit.meshes = {base, kitwriter::BoxMesh(child, {0, 0, 0}, {1, 1, 1}, cuts, 1)};
        kit.hierarchy = {{"Base", "*"}, {child, "Base"}};
        return kit;
    }

    // A root part of that name: the triangle, in a material of that name and opacity.
    static kitwriter::Kit PlateKit(const char* part, const char* material, float opacity)
    {
        kitwriter::Kit kit = kittest::TriangleKit();
        kit.materials[0].name = material;
        // An opacity below 1 puts the triangle into the translucent pass; 1 keeps it in the opaque
        // one.
        kit.materials[0].opacity = opacity;
        kit.meshes[0].name = part;
        // The hierarchy finds the mesh by its name, so both must be changed to the same one.
        kit.hierarchy = {{part, "*"}};
        return kit;
    }

    ModelKitManager mManager;
};

TEST_F(KitStructureTest, ARootWithoutADrawableStillDrawsTheChildrenPresentInTheVariant)
{
    ModelKit kit;
    ASSERT_TRUE(LoadBytes(mManager, kit, Bytes(BaseWithChild("Arm", 1)), "Models\\arm.kit", 0, 0));
    ASSERT_TRUE(LoadBytes(mManager, kit, Bytes(BaseWithChild("Leg", 2)), "Models\\leg.kit", 1, 0));
    // Both files have a root called "Base", and the second load joins the part that is there and
    // does not add another.
    ASSERT_EQ(kit.GetPartCount(), 1);
    EXPECT_EQ(kit.GetPart(0)->mDrawables[0], nullptr);
    // The base has no drawable, which must not stop the walk down to its child. The count shows
    // which child belongs to the variant.
    EXPECT_EQ(DrawnVertexCounts(kit, 0, 0), std::vector<DWORD>{24}) << "the arm only";
    EXPECT_EQ(DrawnVertexCounts(kit, 1, 0), std::vector<DWORD>{54}) << "the leg only";
    EXPECT_TRUE(DrawnVertexCounts(kit, 2, 0).empty());
    ExpectNear(kit.GetPointPosition("Arm", 0, 0), Vector3(0.0f, 0.0f, 2.0f), "the base's point");
}

TEST_F(KitStructureTest, UnknownPointsAndVariantsOutOfRangeAnswerAsMissing)
{
    ModelKit kit;
    ASSERT_TRUE(LoadBytes(mManager, kit, Bytes(kitwriter::VehicleKit(false)), "Models\\vehicle.kit", 0, 0));
    EXPECT_EQ(kit.GetPointPosition("Nowhere", 0, 0), Vector3());
    EXPECT_EQ(kit.GetPointOrientation("Nowhere", 0, 0), Quat());
    EXPECT_FALSE(kit.HasPoint("Nowhere", 0, 0));
    const struct {
        int lod;
        int damage;
        bool present;
    } cases[] = {{0, 0, true}, {3, 0, false}, {0, 3, false}, {-1, 0, false}, {0, 70000, false}, {65536, 0, true}};
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.lod) + "/" + std::to_string(c.damage);
        EXPECT_EQ(kit.HasPoint("Muzzle", c.lod, c.damage), c.present) << what;
        // The real muzzle is away from the origin, so a zero vector can only mean that the variant
        // is missing.
        EXPECT_EQ(kit.GetPointPosition("Muzzle", c.lod, c.damage) == Vector3(), !c.present) << what;
        EXPECT_EQ(kit.GetBoundingBox(c.lod, c.damage).IsEmpty(), !c.present) << what;
        EXPECT_EQ(DrawnVertexCounts(kit, c.lod, c.damage).size(), c.present ? 4u : 0u) << what;
        ModelKitPart* hull = kit.FindPart("Hull");
        EXPECT_EQ(hull->GetBoundingBox(c.lod, c.damage).IsEmpty(), !c.present) << what;
        Vector3 unused;
        EXPECT_EQ(hull->GetPointPosition("Turret", c.lod, c.damage, unused), c.present) << what;
        if (!c.present) {
            EXPECT_EQ(kit.GetPointOrientation("Muzzle", c.lod, c.damage), Quat()) << what;
            // A child cannot be hung into a variant that does not exist; null reports that.
            EXPECT_EQ(hull->AddChild(kit.FindPart("Turret"), c.lod, c.damage), nullptr) << what;
        }
    }
}

TEST_F(KitStructureTest, FlatChildrenAndEmptyRootsDoNotWidenTheBox)
{
    kitwriter::Kit source = kittest::TriangleKit();
    kitwriter::Mesh base = kitwriter::BoxMesh("Base", {0, 0, 0}, {2, 2, 2}, 1, 0);
    // The flat child is placed 10 along x, where its half width would push the box to 10.5 if it
    // counted. The tall one is placed 10 along y and does count: 10 + 0.5 = 10.5.
    base.points = {{0, "Flat", {10, 0, 0}, kitwriter::kIdentity}, {0, "Tall", {0, 10, 0}, kitwriter::kIdentity}};
    kitwriter::Mesh empty;
    empty.name = "Empty";
    source.meshes = {base, kitwriter::BoxMesh("Flat", {0, 0, 0}, {1, 1, 0.25f}, 1, 0),
                     kitwriter::BoxMesh("Tall", {0, 0, 0}, {1, 1, 1}, 1, 0), empty};
    source.hierarchy = {{"Base", "*"}, {"Flat", "Base"}, {"Tall", "Base"}, {"Empty", "*"}};
    ModelKit kit;
    ASSERT_TRUE(LoadBytes(mManager, kit, Bytes(source), "Models\\boxes.kit"));
    const BoundingBox box = kit.GetBoundingBox(0, 0);
    ExpectNear(box.mMin, Vector3(-1.0f, -1.0f, -1.0f), "min");
    ExpectNear(box.mMax, Vector3(1.0f, 10.5f, 1.0f), "max: the tall child, moved to its point");
}

TEST_F(KitStructureTest, KitIndexesThatCannotBeLoadedAreRefusedWithTheirLine)
{
    std::filesystem::create_directories(mHarness.mFolder.File("Models"));
    mHarness.WriteKit("good.kit", kitwriter::VehicleKit(false));
    kitwriter::Kit broken = kitwriter::VehicleKit(false);
    // A wrong tag makes the file readable but not a kit, which is another failure than a missing
    // file.
    broken.tag = "XX";
    mHarness.WriteKit("broken.kit", broken);
    devicetest::LogCapture log;
    // A null in the second field means that only the refusal is checked and not what was logged.
    const struct {
        const char* index;
        const char* logged;
    } cases[] = {
        {"model 3 0 good.kit", "names level of detail 3 and damage state 0"},
        {"model 0 -1 good.kit", "names level of detail 0 and damage state -1"},
        {"model 0 0 good.kit\nmodel 0 9 good.kit", "Could not load ModelKit file - Models/good.kit"},
        {"model 0 0 ..\\..\\good.kit", "kit file name refused [Models/../../good.kit]"},
        {"model 0 0 missing.kit", "Could not find ModelKit file - Models/missing.kit"},
        {"model 0 0 broken.kit", "Could not load ModelKit file - Models/broken.kit"},
        {"only words, no kit", nullptr},
        {"model zero 0 good.kit", nullptr},
    };
    int i = 0;
    for (const auto& c : cases) {
        // Emptied for each case, so that a line left by an earlier one cannot satisfy the check.
        log.mLines.clear();
        std::istringstream index(c.index);
        // Each case gets a name of its own, so that no answer can come from a kit asked for
        // before.
        EXPECT_EQ(mManager.LoadKitIndex(index, ("Objects\\refused" + std::to_string(i++) + ".txt").c_str(), false),
                  nullptr)
            << c.index;
        if (c.logged != nullptr) {
            EXPECT_TRUE(Logged(log, c.logged)) << c.index;
        }
    }
    // Nothing half loaded stays in the list after a refusal.
    EXPECT_EQ(mManager.GetKitCount(), 0);
    EXPECT_EQ(mManager.GetKit("Models\\missing.kit"), nullptr);
    // The log was last emptied before the final case, which names only good.kit, so this line
    // comes from the GetKit call above.
    EXPECT_TRUE(Logged(log, "Could not find ModelKit file - Models/missing.kit"));
    EXPECT_EQ(mManager.GetKit("Models\\broken.kit"), nullptr);
    EXPECT_TRUE(Logged(log, "\"Models/broken.kit\" is NOT a valid .KIT file!"));
    EXPECT_TRUE(Logged(log, "Could not load ModelKit file - Models/broken.kit"));
}

TEST_F(KitStructureTest, MeshesAreSharedByFileAndNameAndALaterLineReplacesTheVariant)
{
    mHarness.WriteKit("good.kit", kitwriter::VehicleKit(false));
    mHarness.WriteKit("fine.kit", kitwriter::VehicleKit(false, 2));
    std::istringstream first("model 0 0 good.kit");
    ModelKit* one = mManager.LoadKitIndex(first, "Objects\\one.txt", false);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(mManager.GetMeshCount(), 4);
    // Carriage returns and a leading space are there on purpose: both lines must still be read.
    std::istringstream second("model 0 0 good.kit\r\n model 1 1 good.kit\r\n");
    ModelKit* two = mManager.LoadKitIndex(second, "Objects\\two.txt", false);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(mManager.GetMeshCount(), 4) << "the same file's meshes are read once";
    // Every kit builds its own drawables, but the mesh below them is one object for all.
    EXPECT_NE(one->FindPart("Hull")->mDrawables[0], two->FindPart("Hull")->mDrawables[0]);
    EXPECT_EQ(one->FindPart("Hull")->mDrawables[0]->mMesh, two->FindPart("Hull")->mDrawables[0]->mMesh);
    // Index 4 is 1 x 3 + 1, the variant of the second line, which uses the same file and so the
    // same mesh.
    EXPECT_EQ(two->FindPart("Hull")->mDrawables[4]->mMesh, two->FindPart("Hull")->mDrawables[0]->mMesh);

    std::istringstream replaced("model 0 0 good.kit\nmodel 0 0 fine.kit\n");
    ModelKit* three = mManager.LoadKitIndex(replaced, "Objects\\three.txt", false);
    ASSERT_NE(three, nullptr);
    // With two cuts each of the four boxes has 54 vertices, so no part of the replaced file is
    // drawn any more.
    EXPECT_EQ(DrawnVertexCounts(*three, 0, 0), (std::vector<DWORD>{54, 54, 54, 54}));
    // Four meshes of each file: those of the replaced line stay with the manager.
    EXPECT_EQ(mManager.GetMeshCount(), 8);
}

TEST_F(KitStructureTest, EachVariantSaysWhetherItsDrawHasBatchesOfAPass)
{
    ModelKit kit;
    // Opaque at 0/0, translucent at 1/0, translucent only below a root without geometry at 0/1,
    // both at 0/2 (one triangle of each), nothing at detail 2.
    ASSERT_TRUE(LoadBytes(mManager, kit, Bytes(PlateKit("Plate", "paint", 1.0f)), "Models\\paint.kit", 0, 0));
    ASSERT_TRUE(LoadBytes(mManager, kit, Bytes(PlateKit("Plate", "glass", 0.5f)), "Models\\glass.kit", 1, 0));
    // The root has no batches itself, so the answer for 0/1 has to come from its child.
    kitwriter::Kit under = BaseWithChild("Arm", 1);
    under.materials[0].name = "glass";
    under.materials[0].opacity = 0.5f;
    ASSERT_TRUE(LoadBytes(mManager, kit, Bytes(under), "Models\\under.kit", 0, 1));
    kitwriter::Kit both = PlateKit("Plate", "paint", 1.0f);
    kitwriter::Material glass = both.materials[0];
    glass.name = "glass";
    glass.opacity = 0.5f;
    both.materials.push_back(glass);
    // The added triangle has the reverse winding and uses material 1, the glass appended just
    // above.
    both.meshes[0].faces.push_back(kitwriter::Face{{0, 2, 1}, {0, 2, 1}, {0, 0, 1}, 0, 1});
    ASSERT_TRUE(LoadBytes(mManager, kit, Bytes(both), "Models\\both.kit", 0, 2));

    const struct {
        int lod;
        int damage;
        bool opaque;
        bool translucent;
    } cases[] = {{0, 0, true, false},  {1, 0, false, true},  {0, 1, false, true}, {0, 2, true, true},
                 {2, 0, false, false}, {2, 2, false, false}, {3, 0, false, false}};
    // Both answers are held against a real draw, since a caller that skips a pass on the strength
    // of DrawsInPass would lose parts if the two disagreed.
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.lod) + "/" + std::to_string(c.damage);
        EXPECT_EQ(kit.DrawsInPass(c.lod, c.damage, Drawable::kOpaquePass), c.opaque) << what;
        EXPECT_EQ(kit.DrawsInPass(c.lod, c.damage, Drawable::kTranslucentPass), c.translucent) << what;
        // What Draw does in the pass agrees.
        EXPECT_EQ(DrawnVertexCounts(kit, c.lod, c.damage, Drawable::kOpaquePass).empty(), !c.opaque) << what;
        EXPECT_EQ(DrawnVertexCounts(kit, c.lod, c.damage, Drawable::kTranslucentPass).empty(), !c.translucent) << what;
    }

    // A copy answers for its own parts, and a part joining a variant later counts.
    ModelKit copy(kit);
    EXPECT_FALSE(copy.DrawsInPass(0, 0, Drawable::kTranslucentPass));
    // Loaded into the copy only. The kit it was copied from must go on answering for its own
    // parts, which is checked two lines down.
    ASSERT_TRUE(LoadBytes(mManager, copy, Bytes(PlateKit("Window", "glass", 0.5f)), "Models\\window.kit", 0, 0));
    EXPECT_TRUE(copy.DrawsInPass(0, 0, Drawable::kTranslucentPass));
    EXPECT_FALSE(kit.DrawsInPass(0, 0, Drawable::kTranslucentPass));
    EXPECT_FALSE(DrawnVertexCounts(copy, 0, 0, Drawable::kTranslucentPass).empty());
    EXPECT_FALSE(copy.DrawsInPass(2, 0, Drawable::kTranslucentPass));
    // Adopt hands the part to the kit, which owns it from then on, and returns a plain pointer for
    // further use.
    ModelKitPart* pane = copy.Adopt(std::make_unique<ModelKitPart>("Pane"));
    // The pane borrows the glass plate of 1/0, so level 2, empty until now, gets something
    // translucent.
    pane->mDrawables[KitVariant(2, 0)] = copy.FindPart("Plate")->mDrawables[KitVariant(1, 0)];
    ASSERT_EQ(copy.AddPart(pane, 2, 0), pane);
    EXPECT_TRUE(copy.DrawsInPass(2, 0, Drawable::kTranslucentPass));

    // So does a drawable built again in another material, in every kit that shares it.
    MeshTriangleList* plate = ListOf(kit, "Plate", 0);
    ASSERT_NE(plate, nullptr);
    // Index 3 is 1 x 3 + 0, the plate loaded with glass, whose only batch is a translucent one.
    Material* glassMaterial = ListOf(kit, "Plate", 3)->GetTranslucentBatches().front()->material;
    plate->SetMaterial(glassMaterial);
    // The batches are sorted into passes when they are built, so the new material has its effect
    // after the rebuild.
    ASSERT_TRUE(plate->Rebuild());
    EXPECT_TRUE(kit.DrawsInPass(0, 0, Drawable::kTranslucentPass));
    EXPECT_FALSE(kit.DrawsInPass(0, 0, Drawable::kOpaquePass));
    // No call was made on the copy, so an answer remembered from before the rebuild would be wrong
    // here.
    EXPECT_FALSE(copy.DrawsInPass(0, 0, Drawable::kOpaquePass)) << "the copy shares the plate";
    EXPECT_EQ(DrawnVertexCounts(kit, 0, 0, Drawable::kOpaquePass), std::vector<DWORD>{});
    // The plate is one triangle, and it has moved from the opaque to the translucent pass as a
    // whole.
    EXPECT_EQ(DrawnVertexCounts(kit, 0, 0, Drawable::kTranslucentPass), std::vector<DWORD>{3});
}

} // namespace
