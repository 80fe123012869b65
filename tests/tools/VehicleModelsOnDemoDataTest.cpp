// The vehicles of the demo data set, loaded as the game loads them (resource file, kit index, kit
// files) and drawn by the same camera on the 3-D device and in software mode: both pictures show
// the same colours, the paint of the hull and the dark tracks, wheels and blades. And a tank of the
// set's part list, each face painted by the way it faces, seen in every display mode: the camera
// sees the faces turned to it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "common/renderer/Drawable.h"
#include "common/renderer/ModelKit.h"
#include "common/renderer/ModelKitManager.h"
#include "core/BoundingBox.h"
#include "platform/GlContext.h"
#include "tests/renderer/KitTestSupport.h"
#include "tests/support/TestFolder.h"
#include "tests/tools/DemoDataSupport.h"
#include "tools/ModelRecipe.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct Rgb {
    double red = 0, green = 0, blue = 0;
};

// What one mode drew of a vehicle: its pixels' mean colour and how many of them are dark, and the
// triangles the frame drew.
struct Picture {
    int pixels = 0;
    int dark = 0;
    Rgb mean;
    uint32_t triangles = 0;
};

ModelKit* gVehicle = nullptr;
// The level of detail and the damage state the vehicle is drawn in.
int gLevel = 0;
int gDamage = 0;

// Where the camera stands, looking at the vehicle standing at the origin.
struct View {
    const char* name;
    Vector3 eye, target, up;
};
// Above and to the front left of the vehicle, looking at its middle.
const View kFrontLeft{"front left", Vector3(9.0f, 11.0f, 7.0f), Vector3(0.0f, 0.0f, 1.0f), Vector3::UnitZ};
const View* gView = &kFrontLeft;

// The cameras below are framed on a vehicle 7.5 units long: each kit is drawn at the scale that
// makes it that long (the demo's kits are made at ten units a metre, a tank 75 long).
constexpr float kFramedLength = 7.5f;
float gKitScale = 0.1f;

void DrawVehicle(Camera*)
{
    gRenderer.LookAt(gView->eye, gView->target, gView->up);
    if (gVehicle != nullptr)
        gVehicle->Draw(Vector3(), Quat(), Vector3(gKitScale, gKitScale, gKitScale), gLevel, gDamage,
                       Drawable::kOpaquePass | Drawable::kTranslucentPass);
}

// The way a face turns, by its normal's largest axis: +z, -z, +x, -x, +y, -y.
enum Facing { kUp, kDown, kFront, kBack, kLeft, kRight, kFacings };
constexpr std::array<std::array<int32_t, 3>, kFacings> kFacingColours = {
    {{248, 32, 32}, {32, 32, 248}, {32, 248, 32}, {248, 248, 32}, {32, 248, 248}, {248, 32, 248}}};

Facing FacingOf(const kitwriter::Vec3& n)
{
    const float ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
    if (az >= ax && az >= ay)
        return n[2] > 0 ? kUp : kDown;
    if (ax >= ay)
        return n[0] > 0 ? kFront : kBack;
    return n[1] > 0 ? kLeft : kRight;
}

class VehicleModelsOnDemoDataTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sFolder = testsupport::TestFolderPath("vehicles");
        demodata::Report report;
        sMade = demodatatest::MakeSet(sFolder.string(), report, sError);
    }
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        fs::remove_all(sFolder, ignored);
    }
    void TearDown() override
    {
        gVehicle = nullptr;
        gLevel = 0;
        gDamage = 0;
        gView = &kFrontLeft;
        platform::SetHardwareDevice(platform::HardwareDevice::Automatic);
    }

    // The pixels of each facing's colour in the kit's picture from the view (a black background).
    static std::array<int, kFacings> DrawFacings(const kitwriter::Kit& kit, int flags, const View& view,
                                                 const std::string& keep)
    {
        std::array<int, kFacings> counts{};
        kittest::RendererHarness harness;
        if (!harness.Start(flags)) {
            ADD_FAILURE() << "the renderer did not start";
            return counts;
        }
        harness.WriteKit("facings.kit", kit);
        gKitScale = 0.1f; // the set's tank, 75 units long
        gRenderer.SetAspectRatio(4.0f / 3.0f);
        gRenderer.SetFieldOfView(60.0f * 3.14159265f / 180.0f);
        ModelKitManager kits;
        gVehicle = kits.GetKit("facings.kit");
        if (gVehicle == nullptr) {
            ADD_FAILURE() << "no kit";
            return counts;
        }
        gView = &view;
        gRenderer.SetCameraCallback(DrawVehicle);
        EXPECT_TRUE(gRenderer.RenderFrame());
        gRenderer.SetCameraCallback(nullptr);
        gVehicle = nullptr;
        fs::create_directories(QUENDRIL_ARTEFACTS);
        SaveSurfaceToBitmap(gRenderer.mBackBuffer.mSurface, (std::string(QUENDRIL_ARTEFACTS) + "/" + keep).c_str());
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const DWORD value = harness.BackPixel(x, y);
                if (value == 0)
                    continue;
                const int rgb[3] = {int((value >> 11) & 31) * 255 / 31, int((value >> 5) & 63) * 255 / 63,
                                    int(value & 31) * 255 / 31};
                for (int f = 0; f < kFacings; ++f) {
                    int apart = 0;
                    for (int c = 0; c < 3; ++c)
                        apart = std::max(apart, std::abs(rgb[c] - kFacingColours[size_t(f)][size_t(c)]));
                    counts[size_t(f)] += apart < 48 ? 1 : 0;
                }
            }
        return counts;
    }

    // The vehicle's picture on a black background, drawn once in the mode the flags choose, at
    // the level of detail and damage state of gLevel and gDamage, framed at its length (or that
    // part of it: smaller, as from farther off).
    static Picture Draw(const std::string& resource, int flags, const std::string& keep, float framing = 1.0f)
    {
        Picture picture;
        kittest::RendererHarness harness;
        if (!harness.Start(flags)) {
            ADD_FAILURE() << "the renderer did not start";
            return picture;
        }
        EXPECT_TRUE(gRenderer.GetSearchPath()->AddDirectory((sFolder / "Models").c_str()));
        gRenderer.SetAspectRatio(4.0f / 3.0f);
        gRenderer.SetFieldOfView(60.0f * 3.14159265f / 180.0f);
        ModelKitManager kits;
        std::ifstream index(sFolder / (resource + "-Fall.rsc"));
        gVehicle = kits.LoadKitIndex(index, resource.c_str(), false);
        if (gVehicle == nullptr) {
            ADD_FAILURE() << resource << ": no kit";
            return picture;
        }
        const BoundingBox box = gVehicle->GetBoundingBox(0, 0);
        gKitScale = box.mMax.x > box.mMin.x ? framing * kFramedLength / (box.mMax.x - box.mMin.x) : 1.0f;
        gRenderer.SetCameraCallback(DrawVehicle);
        EXPECT_TRUE(gRenderer.RenderFrame());
        picture.triangles = gRenderer.mTrianglesDrawn;
        gRenderer.SetCameraCallback(nullptr);
        gVehicle = nullptr;
        if (!keep.empty()) {
            fs::create_directories(QUENDRIL_ARTEFACTS);
            SaveSurfaceToBitmap(gRenderer.mBackBuffer.mSurface, (std::string(QUENDRIL_ARTEFACTS) + "/" + keep).c_str());
        }
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const DWORD value = harness.BackPixel(x, y);
                if (value == 0)
                    continue;
                const double red = double((value >> 11) & 31) * 255.0 / 31.0;
                const double green = double((value >> 5) & 63) * 255.0 / 63.0;
                const double blue = double(value & 31) * 255.0 / 31.0;
                ++picture.pixels;
                picture.mean.red += red;
                picture.mean.green += green;
                picture.mean.blue += blue;
                if (red < 64.0 && green < 64.0 && blue < 64.0)
                    ++picture.dark;
            }
        if (picture.pixels > 0) {
            picture.mean.red /= picture.pixels;
            picture.mean.green /= picture.pixels;
            picture.mean.blue /= picture.pixels;
        }
        return picture;
    }

    static fs::path sFolder;
    static bool sMade;
    static std::string sError;
};

fs::path VehicleModelsOnDemoDataTest::sFolder;
bool VehicleModelsOnDemoDataTest::sMade = false;
std::string VehicleModelsOnDemoDataTest::sError;

// Light grey: bright and without a hue, the colour of the solid texture of the kits' material.
bool IsLightGrey(const Rgb& colour)
{
    const double least = std::min({colour.red, colour.green, colour.blue});
    const double most = std::max({colour.red, colour.green, colour.blue});
    return least > 150.0 && most - least < 16.0;
}

TEST_F(VehicleModelsOnDemoDataTest, BothModesDrawThePaintAndTheDarkParts)
{
    ASSERT_TRUE(sMade) << sError;
    struct Case {
        const char* resource;
        const char* darkParts;
    };
    const Case cases[] = {{"us_tank", "tracks"},    {"cn_tank", "tracks"},       {"us_jeep", "wheels"},
                          {"cn_truck", "wheels"},   {"us_heli", "rotor blades"}, {"cn_heli", "rotor blades"},
                          {"us_bridger", "tracks"}, {"cn_bridger", "tracks"},    {"us_miner", "tracks"},
                          {"cn_miner", "wheels"},   {"us_arty", "tracks"},       {"cn_arty", "tracks"},
                          {"us_jet", "canopy"},     {"cn_jet", "canopy"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resource);
        const std::string name = c.resource;
        const Picture device = Draw(name, 0, name + "-device.bmp");
        const Picture software = Draw(name, Renderer::kSoftwareFlags, name + "-software.bmp");
        ASSERT_GT(device.pixels, 2000);
        EXPECT_NEAR(software.pixels, device.pixels, device.pixels / 50) << "the same shape";
        EXPECT_FALSE(IsLightGrey(device.mean));
        EXPECT_FALSE(IsLightGrey(software.mean))
            << software.mean.red << " " << software.mean.green << " " << software.mean.blue;
        EXPECT_NEAR(software.mean.red, device.mean.red, 8.0);
        EXPECT_NEAR(software.mean.green, device.mean.green, 8.0);
        EXPECT_NEAR(software.mean.blue, device.mean.blue, 8.0);
        EXPECT_GT(device.dark, device.pixels / 25) << "the " << c.darkParts << " on the device";
        EXPECT_NEAR(software.dark, device.dark, device.dark / 10 + 20) << "the " << c.darkParts << " in software";
    }
}

// Every part of a variant (the parts below those present), with their points.
void CollectParts(const ModelKitPart& part, int variant, std::set<std::string>& parts, std::set<std::string>& points)
{
    parts.insert(part.GetName().GetText());
    for (const auto& [name, point] : part.mPoints[size_t(variant)])
        points.insert(name.GetText());
    for (int i = 0; i < part.GetChildCount(); ++i)
        if (part.IsChildPresent(i, variant))
            CollectParts(*part.GetChild(i), variant, parts, points);
}

void CollectParts(const ModelKit& kit, int level, int damage, std::set<std::string>& parts,
                  std::set<std::string>& points)
{
    const int variant = KitVariant(level, damage);
    for (int i = 0; i < kit.GetPartCount(); ++i)
        if (kit.IsPartPresent(i, variant))
            CollectParts(*kit.GetPart(i), variant, parts, points);
}

// The game draws a vehicle at level 1 past 350 units and at level 2 past 750: each lower level of
// each damage state draws fewer triangles than level 0 (and level 2 no more than level 1), with
// every part the game turns and every point it asks for, and looks the same from that far (a tank is then some 26 and
// 12 pixels long: here a sixth and a fourteenth of the framed length).
TEST_F(VehicleModelsOnDemoDataTest, LowerLevelsOfDetailDrawFewerTrianglesAndLookTheSameFromAfar)
{
    ASSERT_TRUE(sMade) << sError;
    const char* const vehicles[] = {"us_tank", "cn_tank",    "us_jeep",    "cn_truck", "us_heli",
                                    "cn_heli", "us_bridger", "cn_bridger", "us_miner", "cn_miner",
                                    "us_arty", "cn_arty",    "us_jet",     "cn_jet"};
    const float framing[] = {1.0f, 1.0f / 6.0f, 1.0f / 14.0f};
    for (const char* vehicle : vehicles)
        for (int damage = 0; damage < 3; ++damage) {
            SCOPED_TRACE(std::string(vehicle) + " in damage state " + std::to_string(damage));
            gDamage = damage;
            uint32_t triangles[3] = {};
            for (int level = 0; level < 3; ++level) {
                gLevel = level;
                triangles[level] = Draw(vehicle, Renderer::kSoftwareFlags, "").triangles;
                if (level == 0)
                    continue;
                EXPECT_LT(triangles[level], triangles[0]) << "level " << level;
                EXPECT_LE(triangles[level], triangles[level - 1]) << "level " << level;
                // Seen from as far as the game draws this level, and the level before it there.
                const Picture low = Draw(vehicle, Renderer::kSoftwareFlags, "", framing[level]);
                gLevel = level - 1;
                const Picture high = Draw(vehicle, Renderer::kSoftwareFlags, "", framing[level]);
                gLevel = level;
                ASSERT_GT(high.pixels, 20);
                EXPECT_NEAR(low.pixels, high.pixels, high.pixels / 8 + 2) << "level " << level << "'s outline";
                EXPECT_NEAR(low.mean.red, high.mean.red, 8.0) << "level " << level << "'s colours";
                EXPECT_NEAR(low.mean.green, high.mean.green, 8.0) << "level " << level << "'s colours";
                EXPECT_NEAR(low.mean.blue, high.mean.blue, 8.0) << "level " << level << "'s colours";
            }
            // Its own kits, with every part and point of level 0.
            std::ifstream index(sFolder / (std::string(vehicle) + "-Fall.rsc"));
            std::set<std::string> files;
            std::string word, file;
            long lod = 0, state = 0;
            while (index >> word)
                if (word == "model" && index >> lod >> state >> file && state == damage)
                    files.insert(file);
            EXPECT_EQ(files.size(), 3u) << "a kit file for each level";
            kittest::RendererHarness harness;
            ASSERT_TRUE(harness.Start(Renderer::kSoftwareFlags));
            ASSERT_TRUE(gRenderer.GetSearchPath()->AddDirectory((sFolder / "Models").c_str()));
            ModelKitManager kits;
            std::ifstream again(sFolder / (std::string(vehicle) + "-Fall.rsc"));
            const ModelKit* kit = kits.LoadKitIndex(again, vehicle, false);
            ASSERT_NE(kit, nullptr);
            std::set<std::string> parts, points;
            CollectParts(*kit, 0, damage, parts, points);
            for (int level = 1; level < 3; ++level) {
                std::set<std::string> partsThere, pointsThere;
                CollectParts(*kit, level, damage, partsThere, pointsThere);
                EXPECT_EQ(partsThere, parts) << "level " << level;
                EXPECT_EQ(pointsThere, points) << "level " << level;
            }
        }
}

// The set's tank, every face painted by the way it faces: from above each mode shows its tops, from
// beside it the side turned to the camera, and no mode draws a face turned away where the near one
// stands in front of it.
TEST_F(VehicleModelsOnDemoDataTest, EveryModeShowsTheFacesTurnedToTheCamera)
{
    std::ifstream in(fs::path(QUENDRIL_FIXTURES) / ".." / ".." / "data" / "models" / "us_tank.txt", std::ios::binary);
    const std::string recipe((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    kitwriter::Kit kit;
    std::string error;
    ASSERT_TRUE(kitwriter::ParseModelRecipe(recipe, kitwriter::Damage::Intact, kit, error)) << error;
    for (kitwriter::Mesh& mesh : kit.meshes)
        for (kitwriter::Record& record : mesh.records)
            record.rgb = kFacingColours[size_t(FacingOf(record.normal))];

    struct Mode {
        const char* name;
        int flags;
        platform::HardwareDevice device;
    };
    const Mode modes[] = {{"software", Renderer::kSoftwareFlags, platform::HardwareDevice::Emulated},
                          {"device", 0, platform::HardwareDevice::Emulated},
                          {"opengl", 0, platform::HardwareDevice::OpenGl}};
    struct Case {
        View view;
        Facing near, far;
    };
    const Case cases[] = {{{"above", Vector3(0, 0, 30), Vector3(0, 0, 0), Vector3::UnitX}, kUp, kDown},
                          {{"side", Vector3(0, -30, 1), Vector3(0, 0, 1), Vector3::UnitZ}, kRight, kLeft}};
    for (const Mode& mode : modes) {
        if (!demodatatest::UseDevice(mode.device))
            continue;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(mode.name) + " from " + c.view.name);
            const std::array<int, kFacings> counts =
                DrawFacings(kit, mode.flags, c.view, std::string("Facings-") + c.view.name + "-" + mode.name + ".bmp");
            int drawn = 0;
            for (const int count : counts)
                drawn += count;
            ASSERT_GT(drawn, 1500) << "the tank in view";
            EXPECT_GT(counts[size_t(c.near)], drawn * 3 / 4) << "the faces turned to the camera";
            EXPECT_LT(counts[size_t(c.far)], drawn / 50) << "the faces turned away";
        }
    }
}

} // namespace
