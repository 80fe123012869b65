// Material descriptions (".cxp") and the named and solid-colour materials made on the in-memory device.
#include <gtest/gtest.h>

#include <sstream>

#include "common/renderer/FileSearchPath.h"
#include "common/renderer/Material.h"
#include "common/renderer/Texture.h"
#include "tests/support/AllocationCount.h"
#include "tests/support/CallRecorder.h"
#include "platform/Direct3D.h"
#include "tests/renderer/ImageTestSupport.h"

namespace {

// Drives MaterialParser against an in-memory DirectDraw and Direct3D device. The fixture builds
// the chain of interfaces, hands the device to the parser and, at the end, empties the parser
// before releasing them, so that the count of live objects shows a leak. Description text goes in
// through Parse and is read back by key with Describe, while GetMaterial and GetColorMaterial make
// materials and return the held one when asked again. Textures come from hooks that a test
// installs; hooks and the hardware flag must be set before the call they are meant to affect.
class MaterialTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Starts from a fresh display, so that the live object count in TearDown covers this test
        // alone.
        platform::ResetDisplayDevice();
        ASSERT_EQ(DirectDrawCreate(nullptr, &mDirectDraw, nullptr), DD_OK);
        // QueryInterface hands out a counted reference, so mDraw, m3D and mDirectDraw each need a
        // Release of their own although they stem from one object.
        ASSERT_EQ(mDirectDraw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&mDraw)), DD_OK);
        ASSERT_EQ(mDirectDraw->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&m3D)), DD_OK);
        DDSURFACEDESC target;
        target.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        target.dwWidth = target.dwHeight = 16;
        // The surface is what the device renders into, hence the 3-D capability; the RGB device is
        // a software rasteriser and needs its target in system memory.
        target.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY;
        ASSERT_EQ(mDraw->CreateSurface(&target, &mTarget, nullptr), DD_OK);
        ASSERT_EQ(m3D->CreateDevice(IID_IDirect3DRGBDevice, mTarget, &mDevice), DD_OK);
        mParser.SetDevice(m3D, mDevice);
    }

    void TearDown() override
    {
        // The materials hold Direct3D materials made through m3D, so they go first; the interfaces
        // follow in the reverse order of their creation.
        mParser.Clear();
        mDevice->Release();
        mTarget->Release();
        m3D->Release();
        mDraw->Release();
        mDirectDraw->Release();
        // Injected failures are global state and would otherwise reach into the next test.
        platform::ClearInjectedFailures();
        EXPECT_EQ(platform::LiveDisplayObjects(), 0) << "materials released with their parser";
    }

    void Parse(const char* text)
    {
        // Each call adds its blocks to those the parser already holds, so a test can parse in
        // several steps.
        std::istringstream stream(text);
        mParser.ParseDescriptions(stream);
    }

    MaterialDescription Describe(const char* key)
    {
        MaterialDescription description;
        // EXPECT is used because ASSERT cannot return from a function with a result; a missing key
        // yields a default description and a failed test.
        EXPECT_TRUE(mParser.FindDescription(key, description)) << key;
        return description;
    }

    IDirectDraw* mDirectDraw = nullptr;
    IDirectDraw2* mDraw = nullptr;
    IDirect3D2* m3D = nullptr;
    IDirectDrawSurface* mTarget = nullptr;
    IDirect3DDevice2* mDevice = nullptr;
    MaterialParser mParser;
};

} // namespace

TEST_F(MaterialTest, CapitalsFirstBlockWinsAndUnknownTokensAreSkipped)
{
    Parse("// terrain\n"
          "junk MATERIAL \"Models\\Tank.BMP\" LIGHT 10 20 30 Illuminate 0.5 wobble END\n"
          "material tank.tga light 1 2 3 end\n"
          "material gate colorkey 0 255 0 noflip noblow transparent 300 scroll 2 0.25 -1 end\n");
    // Both tank blocks are counted along with gate, so a repeated key is stored but the lookup
    // answers with the first. The key drops folder, extension and capitals: "Models\Tank.BMP" and
    // "tank.tga" both become "tank".
    ASSERT_EQ(mParser.GetDescriptionCount(), 3);
    const MaterialDescription tank = Describe("tank");
    EXPECT_EQ(tank.mLightColor[0], 10);
    EXPECT_EQ(tank.mLightColor[2], 30);
    EXPECT_FLOAT_EQ(tank.mIlluminate, 0.5f);
    const MaterialDescription gate = Describe("gate");
    EXPECT_TRUE(gate.mHasColorKey);
    EXPECT_EQ(gate.mColorKey[1], 255);
    EXPECT_FALSE(gate.mFlip);
    EXPECT_FALSE(gate.mBlow);
    EXPECT_TRUE(gate.mTransparent);
    // Values above a byte wrap and are not clamped: 300 becomes 44.
    EXPECT_EQ(gate.mTransparency, 300 & 0xFF);
    EXPECT_TRUE(gate.mScrolls);
    EXPECT_FLOAT_EQ(gate.mScrollV, -1.0f);
    MaterialDescription none;
    EXPECT_FALSE(mParser.FindDescription("Tank", none)) << "keys are lower case";
}

TEST_F(MaterialTest, TextureFormatAndMipMapsFollowTheDevice)
{
    int asked[5] = {};
    MaterialTextureHooks hooks;
    // Plays a device that knows one format, 5/6/5 without alpha, at index 2, and notes the last
    // request. The parser asks while it reads a block, so the hook has to be in place before
    // Parse.
    hooks.mFindTextureFormat = [&](bool palettized, int r, int g, int b, int a) {
        asked[0] = palettized, asked[1] = r, asked[2] = g, asked[3] = b, asked[4] = a;
        return (r == 5 && g == 6 && b == 5 && a == 0) ? 2 : -1;
    };
    mParser.SetTextureHooks(hooks);
    Parse("material a textureformat 0 5 6 5 0 mipmap 3 end\n"
          "material b textureformat 0 4 4 4 4 end\n");
    EXPECT_EQ(asked[4], 4);
    EXPECT_EQ(Describe("a").mTextureFormat, 2);
    EXPECT_EQ(Describe("a").mMipMapCount, 0) << "software device ignores mip maps";
    // The format is not found, yet its 4 alpha bits still mark the material as transparent and end
    // up as its transparency.
    const MaterialDescription b = Describe("b");
    EXPECT_EQ(b.mTextureFormat, -1);
    EXPECT_TRUE(b.mTransparent);
    EXPECT_EQ(b.mTransparency, 4);

    // The flag counts when a block is read: only blocks parsed from here on keep their mip map
    // count.
    mParser.SetHardware(true);
    Parse("material c mipmap 3 end");
    EXPECT_EQ(Describe("c").mMipMapCount, 3);
}

TEST_F(MaterialTest, AnimationFramesAreCheckedAndTruncatedFilesKeepEarlierBlocks)
{
    // The last block promises 4 frames but the text ends after one, so it is dropped and the four
    // complete blocks before it stay. A block with no frames or with a frame time of 0 is kept,
    // though not as animated.
    Parse("material anim animated 1 0.25 3 f1.bmp Sub\\F2.BMP f3.bmp end\n"
          "material none animated 0 0.5 0 end\n"
          "material escape animated 0 0.5 3 ..\\..\\x.bmp \\etc\\y.bmp ok.bmp end\n"
          "material still animated 0 0 1 f.bmp end\n"
          "material cut animated 0 0.5 4 a.bmp");
    const MaterialDescription anim = Describe("anim");
    EXPECT_TRUE(anim.mAnimated);
    EXPECT_EQ(anim.mAnimationMode, 1);
    ASSERT_EQ(anim.mFrameNames.size(), 3u);
    EXPECT_EQ(String(anim.mFrameNames[1]), String("Sub\\F2.BMP")) << "frame names as written";
    EXPECT_FALSE(Describe("none").mAnimated);
    const MaterialDescription escape = Describe("escape");
    ASSERT_EQ(escape.mFrameNames.size(), 1u) << "names leaving the data tree are dropped";
    EXPECT_EQ(String(escape.mFrameNames[0]), String("ok.bmp"));
    EXPECT_FALSE(Describe("still").mAnimated) << "a frame time of 0 never moves on";
    EXPECT_EQ(mParser.GetDescriptionCount(), 4);
}

TEST_F(MaterialTest, DescriptionFilesAreFoundThroughTheSearchPath)
{
    imagetest::TempFolder folder;
    folder.Write("Textures/terrain.cxp", "material grass light 1 2 3 end\n");
    FileSearchPath path;
    ASSERT_TRUE(path.AddDirectory((folder.Path() + "/Textures").c_str()));
    mParser.SetSearchPath(&path);
    // The file on disk is in small letters, so the search must ignore case.
    EXPECT_TRUE(mParser.LoadMaterialFile("TERRAIN.CXP"));
    EXPECT_EQ(Describe("grass").mLightColor[1], 2);
    EXPECT_FALSE(mParser.LoadMaterialFile("missing.cxp"));
    EXPECT_EQ(mParser.GetDescriptionCount(), 1);
}

TEST_F(MaterialTest, ColourNamesGiveOneSolidMaterial)
{
    struct Case {
        const char* name;
        const char* materialName;
        uint32_t diffuse;
    };
    // Numbers left out of a name count as 0: "color10_20" is red 0x0A, green 0x14 and blue 0, with
    // alpha 255. The material's own name spells out all three.
    const Case cases[] = {
        {"color0_0_255", "Color0_0_255", 0xFF0000FF},
        {"color10_20", "Color10_20_0", 0xFF0A1400},
        {"color255", "Color255_0_0", 0xFFFF0000},
        {"color", "Color0_0_0", 0xFF000000},
    };
    for (const Case& c : cases) {
        Material* material = mParser.GetMaterial(c.name, true);
        ASSERT_NE(material, nullptr) << c.name;
        EXPECT_EQ(String(material->mName), String(c.materialName));
        Color diffuse;
        material->GetDiffuseColor(diffuse);
        EXPECT_EQ(diffuse.GetValue(), c.diffuse) << c.name;
        EXPECT_NE(material->GetHandle(), 0u);
        EXPECT_EQ(mParser.GetMaterial(c.name, true), material) << "asked again";
        EXPECT_EQ(mParser.GetColorMaterial(Color::FromValue(c.diffuse)), material);
    }
    EXPECT_EQ(mParser.GetMaterialCount(), 4);
    D3DMATERIAL record;
    // A borrowed pointer: the parser's material keeps the reference, so it is not released here.
    IDirect3DMaterial2* device = mParser.GetColorMaterial(Color(0, 0, 255, 255))->mMaterial;
    ASSERT_EQ(device->GetMaterial(&record), DD_OK);
    EXPECT_FLOAT_EQ(record.diffuse.b, 1.0f);
    // Only "color" in small letters reads as a colour; other spellings name an image.
    Material* image = mParser.GetMaterial("Color0_0_255", false);
    EXPECT_NE(image, mParser.GetColorMaterial(Color(0, 0, 255, 255)));
    EXPECT_EQ(String(image->mName), String("color0_0_255"));
}

TEST_F(MaterialTest, SoftwareColourMaterialsGetAColourTexture)
{
    Texture texture;
    std::string madeFor;
    MaterialTextureHooks hooks;
    hooks.mCreateColorTexture = [&](const char* name, Color color) {
        madeFor = std::string(name) + " " + std::to_string(color.GetValue());
        return &texture;
    };
    mParser.SetTextureHooks(hooks);
    Material* material = mParser.GetColorMaterial(Color(1, 2, 3, 9));
    // The alpha asked for is 9, but the texture is made for 255: solid colour materials are
    // opaque.
    EXPECT_EQ(madeFor, "Color1_2_3 " + std::to_string(Color(1, 2, 3, 255).GetValue()));
    EXPECT_EQ(material->mTexture, &texture);
    EXPECT_EQ(texture.mMaterial, material);

    // In hardware mode the hook is not called at all, which the cleared string shows.
    mParser.SetHardware(true);
    madeFor.clear();
    EXPECT_EQ(mParser.GetColorMaterial(Color(4, 5, 6, 255))->mTexture, nullptr);
    EXPECT_TRUE(madeFor.empty());
}

TEST_F(MaterialTest, NamedMaterialsTakeTheirTextureAndDescription)
{
    Texture texture;
    std::vector<std::string> asked;
    MaterialTextureHooks hooks;
    hooks.mGetTexture = [&](const char* name) {
        asked.emplace_back(name);
        return std::string(name) == "missing" ? nullptr : &texture;
    };
    mParser.SetTextureHooks(hooks);
    Parse("material tank light 10 20 30 illuminate 2 end");
    Material* tank = mParser.GetMaterial("Tank", true);
    EXPECT_EQ(String(tank->mName), String("tank"));
    EXPECT_EQ(tank->mTexture, &texture);
    EXPECT_EQ(texture.mMaterial, tank);
    EXPECT_EQ(tank->mColor.GetValue(), 0xFF0A141Eu);
    EXPECT_FLOAT_EQ(tank->mIllumination, 2.0f);
    // An illuminate value of 2 comes out as a power of 40 in the device record.
    EXPECT_FLOAT_EQ(tank->GetRecord().power, 40.0f);
    EXPECT_EQ(tank->GetRecord().dwRampSize, 8u);
    EXPECT_EQ(mParser.GetMaterial("TANK", true), tank);

    EXPECT_EQ(mParser.GetMaterial("missing", true)->mTexture, nullptr);
    mParser.SetTexturesEnabled(false);
    EXPECT_EQ(mParser.GetMaterial("plain", true)->mTexture, nullptr);
    // The hook sees the name as the caller wrote it. "TANK" is missing from the list because the
    // held material answered, and "plain" because textures were switched off by then.
    EXPECT_EQ(asked, (std::vector<std::string>{"Tank", "missing"}));
    EXPECT_EQ(String(mParser.GetMaterial("color1_2_3", true)->mName), String("color1_2_3"));
}

// Effects cloned every frame look their material up by name: a held one is found without a copy
// of the name.
TEST_F(MaterialTest, FindingAHeldMaterialAllocatesNothing)
{
    if (!AllocationCount::Available())
        GTEST_SKIP() << "no allocation hooks in this build";
    Material* flash = mParser.GetMaterial("Flash.bmp", false);
    ASSERT_NE(flash, nullptr);
    for (const char* name : {"Flash.bmp", "flash.bmp", "FLASH.BMP"}) {
        // A new count for each spelling, so that it covers one lookup only and leaves out the
        // first one, which makes the material.
        const AllocationCount allocations;
        EXPECT_EQ(mParser.GetMaterial(name, false), flash) << name;
        EXPECT_EQ(allocations.Count(), 0) << name;
    }
    // One name is a letter shorter and one a letter longer than the held name, so a comparison of
    // the common part alone would wrongly return flash. Both become materials, which makes 3.
    EXPECT_NE(mParser.GetMaterial("flash.bm", false), flash);
    EXPECT_NE(mParser.GetMaterial("flash.bmp2", false), flash);
    EXPECT_EQ(mParser.GetMaterialCount(), 3);
}

TEST_F(MaterialTest, ReleaseRemovesOnlyListedMaterials)
{
    Material* first = mParser.GetMaterial("one", false);
    mParser.GetMaterial("two", false);
    EXPECT_TRUE(mParser.ReleaseMaterial(first));
    EXPECT_EQ(mParser.GetMaterialCount(), 1);
    // Lives on the stack and was never listed, so the parser must refuse it and must not delete
    // it.
    Material stray;
    EXPECT_FALSE(mParser.ReleaseMaterial(&stray));
    EXPECT_FALSE(mParser.ReleaseMaterial(nullptr));
}

TEST_F(MaterialTest, DeviceFailuresLeaveAMaterialWithoutDeviceMaterial)
{
    platform::InjectFailure("Direct3D::CreateMaterial", DDERR_GENERIC);
    Material* material = mParser.GetMaterial("broken", false);
    // The caller still gets a material, just without its device part, and Update reports that with
    // false.
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->mMaterial, nullptr);
    EXPECT_FALSE(material->Update());
}
