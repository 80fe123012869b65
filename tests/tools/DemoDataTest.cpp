// The demo data set as the game sees it: made from data/ by the driver into a folder of its own,
// every file loads with the game's reader without an error line in the debug log, every name a file
// gives resolves and passes the game's name rules, and the same sources give the same bytes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "app/Cursor.h"
#include "app/GameApp.h"
#include "common/renderer/BitmapFont.h"
#include "common/renderer/FileSearchPath.h"
#include "common/renderer/FontManager.h"
#include "common/renderer/ImageCache.h"
#include "common/renderer/ImageFile.h"
#include "common/renderer/Material.h"
#include "common/renderer/ModelKit.h"
#include "common/renderer/ModelKitManager.h"
#include "common/renderer/Renderer.h"
#include "core/FileName.h"
#include "core/LanguageManager.h"
#include "core/PathManager.h"
#include "core/ResourceFileList.h"
#include "core/StringTable.h"
#include "mapobjects/R_Road.h"
#include "objects/Actor.h"
#include "objects/ObjectManager.h"
#include "objects/Weapon.h"
#include "session/Campaign.h"
#include "session/RulesEngine.h"
#include "sound/WaveFile.h"
#include "tests/renderer/TextTestSupport.h"
#include "tests/support/TestFolder.h"
#include "tests/tools/DemoDataSupport.h"
#include "tests/tools/ForceScreenView.h"
#include "tools/DemoData.h"
#include "tools/FontBitmapWriter.h"
#include "objects/CommanderProfiles.h"
#include "vehicles/Wheeled.h"
#include "world/KAZFile.h"
#include "world/MissionDescription.h"
#include "world/QuadrantFile.h"
#include "world/TerrainAtlas.h"
#include "world/TerrainEngine.h"

namespace {

namespace fs = std::filesystem;
using demodata::FileKind;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One set for the whole suite: it is the same for every test.
class DemoDataTest : public texttest::TextTest {
protected:
    static void SetUpTestSuite()
    {
        sFolder = testsupport::FreshTestFolder("demodata");
        sMade = demodatatest::WriteSet(sFolder.string(), sReport, sError);
    }
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        fs::remove_all(sFolder, ignored);
    }
    void SetUp() override
    {
        ASSERT_TRUE(sMade) << sError;
        TextTest::SetUp();
        for (const std::string& folder : demodata::PictureFolders())
            gRenderer.GetSearchPath()->AddDirectory((sFolder / folder).c_str());
        gRenderer.GetSearchPath()->AddDirectory((sFolder / "Models").c_str());
        mOldFolder = fs::current_path();
        // The game runs in its base folder: the kit index and the world file name folders below it.
        fs::current_path(sFolder);
        gGameApp.mPathManager = std::make_unique<PathManager>();
        gGameApp.mPathManager->SetFolders(sFolder.c_str());
        gGameApp.mLanguageManager = std::make_unique<LanguageManager>();
        gGameApp.mLanguageManager->Load(gGameApp.mPathManager->GetTextFolder());
    }
    void TearDown() override
    {
        gGameApp.mBattle.mTerrain.reset();
        gGameApp.mBattle.mObjectManager.reset();
        gGameApp.mLanguageManager.reset();
        gGameApp.mPathManager.reset();
        fs::current_path(mOldFolder);
        gRenderer.GetSearchPath()->Clear();
        TextTest::TearDown();
    }

    // Reads one file with the game's reader for its kind; false when the reader refuses it.
    bool Load(const demodata::WrittenFile& file, std::string& what);

    // The 4-4-4-4 format's place in a device's list, for the descriptions that ask for it.
    static constexpr int kAlphaFormat = 7;
    // Parses the set's material descriptions as a device that offers the 4-4-4-4 format does;
    // false when the file is not there.
    static bool ParseMaterials(MaterialParser& parser)
    {
        MaterialTextureHooks hooks;
        hooks.mFindTextureFormat = [](bool palettized, int red, int green, int blue, int alpha) {
            return !palettized && red == 4 && green == 4 && blue == 4 && alpha == 4 ? kAlphaFormat : -1;
        };
        parser.SetTextureHooks(hooks);
        std::ifstream descriptions(sFolder / "Quendril.CXP", std::ios::binary);
        if (!descriptions.good())
            return false;
        parser.ParseDescriptions(descriptions);
        return true;
    }

    static fs::path sFolder;
    static demodata::Report sReport;
    static bool sMade;
    static std::string sError;
    fs::path mOldFolder;
    ModelKitManager mKits;
};

fs::path DemoDataTest::sFolder;
demodata::Report DemoDataTest::sReport;
bool DemoDataTest::sMade = false;
std::string DemoDataTest::sError;

bool DemoDataTest::Load(const demodata::WrittenFile& file, std::string& what)
{
    const fs::path path = sFolder / file.path;
    const std::string name = path.filename().string();
    std::ifstream in(path, std::ios::binary);
    switch (file.kind) {
    case FileKind::Bmp: {
        BmpImage bmp;
        return bmp.Read(in) == 0 && bmp.GetBitCount() == 24;
    }
    case FileKind::Tga: {
        TgaImage tga;
        return tga.Read(in);
    }
    case FileKind::ImageCache: {
        CachedImage image;
        return image.Read(in) && image.GetWidth() > 0;
    }
    case FileKind::Font: {
        FontManager fonts;
        fonts.SetFontFolder((sFolder / "text/font/").c_str());
        const int slot = fonts.FindFont(name.c_str());
        BitmapFont* font = fonts.Get(slot);
        if (font == nullptr)
            return false;
        // A blank keeps its width; letters are wider than a column.
        const bool widths = font->GetCharWidth(' ') > 2 && font->GetCharWidth('W') > 2 && font->GetCharWidth('i') > 1;
        what = "blank " + std::to_string(font->GetCharWidth(' ')) + ", W " + std::to_string(font->GetCharWidth('W'));
        font->Release();
        delete font;
        return widths;
    }
    case FileKind::StringTable: {
        StringTable table;
        return table.Load(path.c_str()) && table.GetCount() > 0;
    }
    case FileKind::LanguageList:
        return gGameApp.mLanguageManager->GetLanguageCount() == 1 &&
               gGameApp.mLanguageManager->GetLanguageName(0) == "English";
    case FileKind::ScreenQuotes: {
        RulesEngine rules;
        rules.ReadScreenQuotes(in, name.c_str());
        return rules.mQuoteText.Length() > 0;
    }
    case FileKind::ResourceList: {
        ResourceFileList list;
        return list.Load(path.c_str()) && list.GetCount() == 4;
    }
    case FileKind::ResourceFile: {
        ModelKit* kit = mKits.LoadKitIndex(in, name.c_str(), false);
        return kit != nullptr && kit->GetBoundingBox(0, 0).mMax.x > kit->GetBoundingBox(0, 0).mMin.x;
    }
    case FileKind::Kit: {
        // By the path the game gives: "Models\\" and the folders below it.
        std::string gamePath = file.path;
        for (char& c : gamePath)
            c = c == '/' ? '\\' : c;
        return mKits.GetKit(gamePath.c_str()) != nullptr;
    }
    case FileKind::MaterialFile: {
        MaterialParser parser;
        parser.ParseDescriptions(in);
        return parser.GetDescriptionCount() > 0;
    }
    case FileKind::CommanderList: {
        SideRecord side;
        CommanderProfiles::ReadList(side, in, (sFolder / "English/Commanders/").c_str(), name.c_str());
        // Every place is named and of a kind, or is a place without a commander, "None"; place 0,
        // every platoon's first, has a commander.
        bool named = side.mProfileCount > 0 && side.mProfiles[0].mKind != 4;
        for (int i = 0; i < side.mProfileCount && i < SideRecord::kProfileCount; ++i) {
            const CommanderProfile& profile = side.mProfiles[size_t(i)];
            named = named && profile.mName.Length() > 0 && (profile.mKind != 4) == (profile.mName != "None");
        }
        return named;
    }
    case FileKind::CommanderProfile: {
        CommanderProfile profile;
        CommanderProfiles::ReadProfileFile(profile, path.c_str());
        return profile.mName.Length() > 0 && profile.mProfileText.Length() > 0;
    }
    case FileKind::ScenarioList: {
        std::vector<Scenario> scenarios;
        if (!Campaign::ParseScenarioList(in, path.c_str(), &scenarios) || scenarios.size() != 3)
            return false;
        bool complete = true;
        for (const Scenario& scenario : scenarios)
            complete = complete && scenario.GetMissionBriefText().Length() > 0 &&
                       scenario.GetMissionBriefSpeech().Length() > 0 && scenario.GetMissionFileName().Length() > 0;
        return complete;
    }
    case FileKind::BriefFile: {
        Scenario scenario;
        return scenario.ReadBriefFile(name.c_str()) && scenario.GetMissionBriefText().Length() > 0;
    }
    case FileKind::Terrain: {
        if (path.extension() == ".tgz") {
            // Named by its plain name, as the world file names it: the atlas unpacks it.
            TerrainAtlas atlas;
            return atlas.Init(("terrain\\" + path.stem().string() + ".tgf").c_str()) == 0;
        }
        QuadrantFile quadrants;
        const bool open = quadrants.Open(path.c_str());
        quadrants.Close(true);
        return open;
    }
    case FileKind::World: {
        gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        const bool read = KAZFile::ReadTerrainOnly(CurrentBattle(), path.c_str(), gGameApp.mMainCamera.get()) &&
                          KAZFile::Read(CurrentBattle(), path.c_str(), 1, 1);
        gGameApp.mBattle.mTerrain.reset();
        gGameApp.mBattle.mObjectManager.reset();
        return read;
    }
    case FileKind::Mission: {
        // A bench mission is read where the benchmarks play it, copied into the missions folder.
        std::vector<fs::path> copies;
        if (fs::path(file.path).parent_path() == demodatatest::kBenchMissionFolder)
            for (const char* extension : {".IDX", ".KAZ"}) {
                const fs::path from = (sFolder / file.path).replace_extension(extension);
                copies.push_back(sFolder / "Scenarios" / from.filename());
                fs::copy_file(from, copies.back(), fs::copy_options::overwrite_existing);
            }
        MissionDescription mission;
        const bool read = mission.ReadFile(name.c_str()) && mission.CheckIndexFile() && mission.CheckWorldFile() &&
                          mission.CheckTerrainFiles();
        for (const fs::path& copy : copies)
            fs::remove(copy);
        return read;
    }
    case FileKind::Wave: {
        WaveFile wave;
        WAVEFORMATEX format{};
        const int32_t size = wave.OpenRead(path.c_str(), &format);
        wave.Close();
        return size > 0 && format.nSamplesPerSec == 22050 && format.wBitsPerSample == 16 && format.nChannels == 1;
    }
    case FileKind::Text: return fs::file_size(path) > 0;
    case FileKind::Movie: // made only with the outside programs, which this set leaves out
        return false;
    }
    return false;
}

TEST_F(DemoDataTest, EveryFileLoadsWithTheGamesReaderWithoutAnErrorLine)
{
    std::set<FileKind> kinds;
    for (const demodata::WrittenFile& file : sReport.files) {
        mLog.clear();
        std::string what;
        EXPECT_TRUE(Load(file, what)) << demodata::KindName(file.kind) << " " << file.path << " " << what;
        for (const std::string& line : mLog)
            if (demodatatest::IsErrorLine(line))
                ADD_FAILURE() << file.path << " logged: " << line;
        kinds.insert(file.kind);
    }
    // Every writer took part (the movie needs ffmpeg, which the set made here leaves out).
    EXPECT_EQ(kinds.size(), size_t(FileKind::Text) + 1);
    EXPECT_EQ(kinds.count(FileKind::Movie), 0u);
    EXPECT_GT(mKits.GetKitCount(), 0);
}

TEST_F(DemoDataTest, EveryNameAFileGivesExistsAndPassesTheGamesNameRules)
{
    ASSERT_FALSE(sReport.references.empty());
    for (const demodata::Reference& reference : sReport.references) {
        EXPECT_TRUE(reference.dataTreeName ? FileName::IsDataTreeName(reference.name.c_str())
                                           : FileName::IsBareFileName(reference.name.c_str()))
            << reference.from << " names \"" << reference.name << "\"";
        bool found = false;
        for (const std::string& candidate : reference.candidates)
            found = found || fs::is_regular_file(sFolder / candidate) || fs::is_directory(sFolder / candidate);
        EXPECT_TRUE(found) << reference.from << " names \"" << reference.name << "\", which is not there";
    }
}

TEST_F(DemoDataTest, TheSetHoldsBothSeasonsBothSidesAndTheFontTable)
{
    std::set<std::string> written;
    for (const demodata::WrittenFile& file : sReport.files)
        written.insert(file.path);
    for (const char* side : {"us_", "cn_"}) {
        int vehicles = 0;
        for (const std::string& path : written)
            vehicles += path.rfind(side, 0) == 0 && path.find("-Fall.rsc") != std::string::npos &&
                                written.count(path.substr(0, path.size() - 9) + "-Winter.rsc") != 0
                            ? 1
                            : 0;
        EXPECT_GE(vehicles, 3) << side;
    }
    for (const fontwriter::FontBitmap& font : fontwriter::FontTable())
        EXPECT_EQ(written.count(std::string("text/font/") + font.file), 1u) << font.file;
    for (const char* file : {"terrain/ridge.tgf", "terrain/pass.tgz", "Scenarios/Demous.mis", "Scenarios/Demochina.mis",
                             "USCommanders.txt", "ChineseCommanders.txt", "ScreenQuotes.txt", "resourcefiles.txt",
                             "text/languages.dir", "Quendril.CXP"})
        EXPECT_EQ(written.count(file), 1u) << file;
    // Nothing lies in the folder that the report does not name (the driver writes nowhere else).
    for (const auto& entry : fs::recursive_directory_iterator(sFolder)) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(written.count(fs::relative(entry.path(), sFolder).generic_string()), 1u) << entry.path();
        }
    }
}

// The names the game looks a vehicle's model up by: its weapons' emittor point, rotator and elevator
// parts; a tracked vehicle's dirt points, a wheeled one's wheels, a helicopter's rotors.
struct LookedUp {
    std::set<std::string> parts, points;
};

LookedUp NamesLookedUp(const Actor& vehicle, const ObjectManager& objects)
{
    LookedUp names;
    for (const String& weaponName : vehicle.mWeaponNames) {
        if (weaponName.Length() == 0 || weaponName == "''") // an empty slot
            continue;
        const auto* weapon = dynamic_cast<const Weapon*>(objects.FindTemplate(weaponName));
        EXPECT_NE(weapon, nullptr) << weaponName.GetText();
        if (weapon == nullptr)
            continue;
        names.points.insert(weapon->mEmittorName.GetText());
        for (const String* part : {&weapon->mRotatorName, &weapon->mElevatorName})
            if (part->Length() > 0)
                names.parts.insert(part->GetText());
    }
    if (vehicle.HasKind(kKindTracked))
        names.points.insert({"Dirt Point Back Left", "Dirt Point Back Right", "Reverse Dirt Point Front Left",
                             "Reverse Dirt Point Front Right"});
    if (const auto* wheeled = dynamic_cast<const Wheeled*>(&vehicle); wheeled != nullptr && !wheeled->RunsOnTracks())
        for (const char* wheel : {"Front Left Wheel", "Front Right Wheel", "Back Left Wheel", "Back Right Wheel"}) {
            names.parts.insert(wheel);
            names.points.insert(wheel);
        }
    if (vehicle.HasKind(kKindRotaryWing))
        names.parts.insert({"Main Rotor Blade", "Tail Rotor Blade"});
    // The carried bridge the layer shows, hides and unfolds.
    if (vehicle.HasKind(kKindBridgelayer))
        names.parts.insert({"Bridge1", "Bridge2", "Jack", "Scoop Front", "Back Jack"});
    return names;
}

// Whether the part is drawn in that variant of the kit.
bool IsPartInVariant(const ModelKit& kit, const char* name, int variant)
{
    const ModelKitPart* part = kit.FindPart(name);
    return part != nullptr && part->mDrawables[variant] != nullptr;
}

TEST_F(DemoDataTest, EveryVehicleHasAKitForEveryDamageStateWithEveryNameTheGameLooksUp)
{
    gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
    const fs::path world = sFolder / "Scenarios/ridge.KAZ";
    ASSERT_TRUE(KAZFile::ReadTerrainOnly(CurrentBattle(), world.c_str(), gGameApp.mMainCamera.get()) &&
                KAZFile::Read(CurrentBattle(), world.c_str(), 1, 1));
    const ObjectManager& objects = *gGameApp.mBattle.mObjectManager;
    std::set<std::string> vehicles;
    for (int t = 0; t < objects.GetTemplateCount(); ++t) {
        const auto* vehicle = dynamic_cast<const Actor*>(objects.GetTemplate(t));
        if (vehicle == nullptr)
            continue;
        const std::string resource = GameObject::NameFromField(vehicle->mResourceName).GetText();
        SCOPED_TRACE(std::string(vehicle->mTemplateName.GetText()) + " (" + resource + ")");
        vehicles.insert(vehicle->mTemplateName.GetText());
        const LookedUp names = NamesLookedUp(*vehicle, objects);
        EXPECT_FALSE(names.points.empty());
        for (const char* season : {"-Fall.rsc", "-Winter.rsc"}) {
            std::ifstream index(sFolder / (resource + season));
            mLog.clear();
            const ModelKit* kit = mKits.LoadKitIndex(index, (resource + season).c_str(), false);
            ASSERT_NE(kit, nullptr) << season;
            for (const std::string& line : mLog)
                ADD_FAILURE() << line;
            for (int lod = 0; lod <= 2; ++lod)
                for (int damage = 0; damage <= 2; ++damage) {
                    SCOPED_TRACE("level of detail " + std::to_string(lod) + ", damage state " + std::to_string(damage));
                    const int variant = KitVariant(lod, damage);
                    const BoundingBox box = kit->GetBoundingBox(lod, damage);
                    EXPECT_GT(box.mMax.x, box.mMin.x) << "no kit drawn";
                    for (const std::string& point : names.points)
                        EXPECT_TRUE(kit->HasPoint(point.c_str(), lod, damage)) << "point " << point;
                    // A wreck may lose what the hit blew off (a gun, a tail rotor): nothing turns on it.
                    for (const std::string& part : names.parts)
                        EXPECT_TRUE(damage == PhysicalObject::kDestroyed ? kit->FindPart(part.c_str()) != nullptr
                                                                         : IsPartInVariant(*kit, part.c_str(), variant))
                            << "part " << part;
                }
        }
    }
    EXPECT_EQ(vehicles, (std::set<std::string>{"Bison", "Lynx", "Hawk", "Beaver", "Badger", "Longbow", "Falcon",
                                               "Dragon", "Mule", "Kite", "Ox", "Viper", "Thunder", "Swift"}));
}

// Every vehicle's picture, as either side's player sees it, is drawn from its own model: the
// plain, highlighted and pressed faces of the force screens' 44 x 20 vehicle buttons in a picture
// the 3-D device keeps as it is (powers of two), the vehicle opaque in the middle of each face on
// the background its corners show, and no vehicle's picture the same as another's.
TEST_F(DemoDataTest, EveryVehiclePictureShowsItsOwnModelOnTheButtonsFaces)
{
    gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
    const fs::path world = sFolder / "Scenarios/ridge.KAZ";
    ASSERT_TRUE(KAZFile::ReadTerrainOnly(CurrentBattle(), world.c_str(), gGameApp.mMainCamera.get()) &&
                KAZFile::Read(CurrentBattle(), world.c_str(), 1, 1));
    const ObjectManager& objects = *gGameApp.mBattle.mObjectManager;
    constexpr int kSide = 64, kFaceWidth = 44, kFaceHeight = 20, kFaces = 3;
    for (const char* side : {"US-", "China-"}) {
        std::map<std::string, std::vector<uint16_t>> faces; // the plain face of each vehicle's picture
        for (int t = 0; t < objects.GetTemplateCount(); ++t) {
            const auto* vehicle = dynamic_cast<const Actor*>(objects.GetTemplate(t));
            if (vehicle == nullptr)
                continue;
            const std::string name = side + std::string(vehicle->mGameName.GetText()) + ".bmp";
            SCOPED_TRACE(name);
            CachedImage image;
            ASSERT_TRUE(LoadImageFile((sFolder / "Bitmaps/VehicleIcons" / name).c_str(), false, image));
            ASSERT_EQ(image.GetWidth(), kSide);
            ASSERT_EQ(image.GetHeight(), kSide);
            const std::vector<uint16_t>& pixels = image.GetPixels16();
            auto at = [&](int x, int y) { return pixels[size_t(y) * size_t(kSide) + size_t(x)]; };
            std::vector<uint16_t> plain;
            for (int face = 0; face < kFaces; ++face) {
                const int top = face * kFaceHeight, bottom = top + kFaceHeight - 1;
                const uint16_t back = at(0, top);
                EXPECT_EQ(at(kFaceWidth - 1, top), back) << "face " << face;
                EXPECT_EQ(at(0, bottom), back) << "face " << face;
                EXPECT_EQ(at(kFaceWidth - 1, bottom), back) << "face " << face;
                int solid = 0; // of the middle half of the face
                for (int y = top + kFaceHeight / 4; y < top + kFaceHeight * 3 / 4; ++y)
                    for (int x = kFaceWidth / 4; x < kFaceWidth * 3 / 4; ++x)
                        solid += at(x, y) != back;
                EXPECT_GT(solid, kFaceWidth * kFaceHeight / 4 * 3 / 4)
                    << "face " << face << ": no vehicle in the middle";
                for (int y = top; face == 0 && y <= bottom; ++y)
                    for (int x = 0; x < kFaceWidth; ++x)
                        plain.push_back(at(x, y));
            }
            faces[name] = plain;
        }
        EXPECT_EQ(faces.size(), 14u);
        for (auto a = faces.begin(); a != faces.end(); ++a)
            for (auto b = std::next(a); b != faces.end(); ++b)
                EXPECT_NE(a->second, b->second) << a->first << " looks as " << b->first;
    }
}

// Every vehicle is the size the game's cameras and scales are made for. The force configuration
// shows a platoon vehicle's kit turning at 0.4 of its size (a helicopter at 0.2) before a fixed
// camera: the kit spans between a quarter of the view's width and the whole of it, not a speck and
// not cut off. In battle the world has three units a metre (gravity 3 x 9.8, speeds three times
// metres a second), and a vehicle stands at its kit's size times its world-file scale times 1.5: a
// tank is 6 to 10 metres long, another ground vehicle 4 to 10, an aircraft 10 to 20, and none is
// as long or as wide as the 50 units between the places of a formation (an aircraft's: 100). A
// ground vehicle fits the valley's roads and the bridge a bridge layer lays.
TEST_F(DemoDataTest, EveryVehicleIsTheSizeTheCamerasAndScalesAreMadeFor)
{
    gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
    const fs::path world = sFolder / "Scenarios/valley.KAZ";
    ASSERT_TRUE(KAZFile::ReadTerrainOnly(CurrentBattle(), world.c_str(), gGameApp.mMainCamera.get()) &&
                KAZFile::Read(CurrentBattle(), world.c_str(), 1, 1));
    const ObjectManager& objects = *gGameApp.mBattle.mObjectManager;
    constexpr float kUnitsPerMetre = 3.0f;
    float road = 1e9f;
    gGameApp.mBattle.mObjectManager->GetVisibleRegistry().ForEach([&road](VisibleObject* object) {
        if (const auto* part = dynamic_cast<const R_Road*>(object))
            road = std::min(road, part->GetWidth());
    });
    ASSERT_LT(road, 1e9f) << "no road";
    const GameObject* bridge = objects.FindTemplate("WolverineBridge");
    ASSERT_NE(bridge, nullptr);
    std::ifstream bridgeIndex(sFolder / "bridge_span-Fall.rsc");
    const ModelKit* span = mKits.LoadKitIndex(bridgeIndex, "bridge_span-Fall.rsc", false);
    ASSERT_NE(span, nullptr);
    const float deck = (span->GetBoundingBox(0, 0).mMax.y - span->GetBoundingBox(0, 0).mMin.y) * bridge->mScale.y;
    int vehicles = 0;
    for (int t = 0; t < objects.GetTemplateCount(); ++t) {
        const auto* vehicle = dynamic_cast<const Actor*>(objects.GetTemplate(t));
        if (vehicle == nullptr)
            continue;
        ++vehicles;
        const std::string resource = GameObject::NameFromField(vehicle->mResourceName).GetText();
        SCOPED_TRACE(std::string(vehicle->mTemplateName.GetText()) + " (" + resource + ")");
        std::ifstream index(sFolder / (resource + "-Fall.rsc"));
        const ModelKit* kit = mKits.LoadKitIndex(index, (resource + "-Fall.rsc").c_str(), false);
        ASSERT_NE(kit, nullptr);
        const BoundingBox box = kit->GetBoundingBox(0, 0);
        const bool helicopter = vehicle->HasKind(kKindRotaryWing), aircraft = vehicle->HasKind(kKindFixedWing);
        if (!aircraft) {
            const float widest =
                forcescreen::WidestInView(box, helicopter ? forcescreen::kHelicopterScale : forcescreen::kGroundScale);
            EXPECT_GE(widest, float(ForceConfig::kViewWidth) / 4.0f) << "a speck in the force configuration's view";
            EXPECT_LE(widest, float(ForceConfig::kViewWidth)) << "wider than the force configuration's view";
        }
        const float metres = (box.mMax.x - box.mMin.x) * vehicle->mScale.x / kUnitsPerMetre;
        const bool tank = vehicle->HasKind(kKindTracked) && (vehicle->mEquipment & 1u) != 0;
        const float shortest = helicopter || aircraft ? 10.0f : tank ? 6.0f : 4.0f;
        const float longest = helicopter || aircraft ? 20.0f : 10.0f;
        EXPECT_GE(metres, shortest) << "long in battle";
        EXPECT_LE(metres, longest) << "long in battle";
        const float spacing = helicopter || aircraft ? 100.0f : 50.0f;
        const float width = (box.mMax.y - box.mMin.y) * vehicle->mScale.y;
        EXPECT_LT(metres * kUnitsPerMetre, spacing) << "longer than a formation's places are apart";
        EXPECT_LT(width, spacing) << "wider than a formation's places are apart";
        if (!helicopter && !aircraft) {
            EXPECT_LT(width, road) << "wider than a road";
            EXPECT_LT(width, deck) << "wider than a laid bridge";
        }
    }
    EXPECT_EQ(vehicles, 14);
}

// Every effect picture the game draws shows no rectangle: a picture with alpha is described to keep
// it in its texture (4-4-4-4) where a device blends it, and to be keyed on black where the software
// mode draws it in the display's layout; its clear texels are black and no texel that shows is,
// in the four bits a texture keeps of each channel, and it holds no alpha at its edges. A track
// mark's picture is keyed, black between its bars.
TEST_F(DemoDataTest, EveryEffectPictureIsDescribedToBlendByItsAlphaAndKeyedOnItsClearColour)
{
    MaterialParser parser;
    ASSERT_TRUE(ParseMaterials(parser));
    // The pictures of the effects, the shadows and the track marks (effects/, vehicles/).
    const char* const kAlphaPictures[] = {
        "explosion",     "smoke1-group",  "fire1",         "light_star",   "light_star_rot", "explodeflash1",
        "explodeflash2", "explodeflash3", "explodeflash4", "explodering1", "explodering2",   "explodering3",
        "explodering4",  "mgflash1",      "mgflash2",      "mgflash3",     "mgimpactgroup1", "tankmuzzleflash-group1",
        "scorchmark",    "scorchmark2",   "scorchmark3",   "scorchmark4",  "scorchmark5",    "tankshadow"};
    for (const char* name : kAlphaPictures) {
        SCOPED_TRACE(name);
        MaterialDescription description;
        ASSERT_TRUE(parser.FindDescription(name, description));
        EXPECT_EQ(description.mTextureFormat, kAlphaFormat);
        EXPECT_TRUE(description.mHasColorKey);
        EXPECT_EQ(description.mColorKey[0] + description.mColorKey[1] + description.mColorKey[2], 0);
        CachedImage image;
        ASSERT_TRUE(
            LoadImageFile((sFolder / "Bitmaps/SpecialFX" / (std::string(name) + ".tga")).c_str(), false, image));
        ASSERT_FALSE(image.Is565());
        const int width = image.GetWidth(), height = image.GetHeight();
        const std::vector<uint16_t>& pixels = image.GetPixels16();
        int edgeAlpha = 0, mostAlpha = 0, clear = 0, clearNotKey = 0, shownKey = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint16_t texel = pixels[size_t(y) * size_t(width) + size_t(x)];
                const int alpha = texel >> 12;
                mostAlpha = std::max(mostAlpha, alpha);
                if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
                    edgeAlpha = std::max(edgeAlpha, alpha);
                clear += alpha == 0;
                clearNotKey += alpha == 0 && (texel & 0x0FFF) != 0;
                shownKey += alpha != 0 && (texel & 0x0FFF) == 0;
            }
        EXPECT_EQ(edgeAlpha, 0) << "the picture's edge is seen";
        EXPECT_GE(mostAlpha, 8) << "the picture is hardly seen";
        EXPECT_GT(clear, width * height / 10) << "hardly keyed";
        EXPECT_EQ(clearNotKey, 0) << "clear texels the software mode draws";
        EXPECT_EQ(shownKey, 0) << "texels that show are keyed in the software mode";
    }
    for (const char* name : {"tread-summer", "tread-winter"}) {
        SCOPED_TRACE(name);
        MaterialDescription description;
        ASSERT_TRUE(parser.FindDescription(name, description));
        EXPECT_TRUE(description.mHasColorKey);
        EXPECT_EQ(description.mColorKey[0] + description.mColorKey[1] + description.mColorKey[2], 0);
        CachedImage image;
        ASSERT_TRUE(
            LoadImageFile((sFolder / "Bitmaps/SpecialFX" / (std::string(name) + ".bmp")).c_str(), false, image));
        const size_t keyed = size_t(std::count(image.GetPixels16().begin(), image.GetPixels16().end(), uint16_t(0)));
        EXPECT_GT(keyed, image.GetPixels16().size() / 4);
        EXPECT_LT(keyed, image.GetPixels16().size() * 3 / 4);
    }
}

// Every pointer the game draws: a shape with a dark edge on the colour key (magenta), each frame of
// an animated one alike, the pixel the game puts at the pointer's place on the shape, and no two
// pointers the same picture.
TEST_F(DemoDataTest, EveryPointerIsAShapeOnItsColourKeyWithItsHotSpotOnTheShape)
{
    std::set<std::vector<uint8_t>> pictures;
    for (int shape = 0; shape < Cursor::kShapeCount; ++shape) {
        const Cursor::ShapeInfo* info = Cursor::GetShapeInfo(shape);
        ASSERT_NE(info, nullptr);
        SCOPED_TRACE(info->mFileName);
        std::ifstream in(sFolder / "Bitmaps/Interface" / info->mFileName, std::ios::binary);
        BmpImage bmp;
        ASSERT_EQ(bmp.Read(in), 0);
        ASSERT_EQ(bmp.GetBitCount(), 24);
        const int width = bmp.GetWidth();
        const int frames = Cursor::IsAnimatedShape(shape) ? Cursor::kFrameCount : 1;
        ASSERT_EQ(bmp.GetHeight() % frames, 0);
        const int height = bmp.GetHeight() / frames;
        ASSERT_GE(std::min(width, height), 16) << "a frame too small to show a shape";
        ASSERT_LT(info->mHotSpotX, width);
        ASSERT_LT(info->mHotSpotY, height);
        const std::vector<uint8_t>& pixels = bmp.GetPixels();
        pictures.insert(pixels);
        for (int frame = 0; frame < frames; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            auto at = [&](int x, int y) {
                return &pixels[(size_t(frame * height + y) * size_t(width) + size_t(x)) * 3];
            };
            auto clear = [&](int x, int y) {
                return x < 0 || y < 0 || x >= width || y >= height ||
                       (at(x, y)[0] == 255 && at(x, y)[1] == 0 && at(x, y)[2] == 255);
            };
            int border = 0, clearBorder = 0, shown = 0, edge = 0, darkEdge = 0, light = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    if (x == 0 || y == 0 || x == width - 1 || y == height - 1) {
                        ++border;
                        clearBorder += clear(x, y);
                    }
                    if (clear(x, y))
                        continue;
                    ++shown;
                    const uint8_t* p = at(x, y);
                    light += std::max({p[0], p[1], p[2]}) >= 150;
                    if (clear(x - 1, y) || clear(x + 1, y) || clear(x, y - 1) || clear(x, y + 1)) {
                        ++edge;
                        darkEdge += std::max({p[0], p[1], p[2]}) < 64;
                    }
                }
            EXPECT_GE(clearBorder * 3, border * 2) << "the ground round the shape is covered";
            EXPECT_GE(shown * 20, width * height) << "hardly a shape";
            EXPECT_LE(shown * 3, width * height * 2) << "more a box than a shape";
            EXPECT_GE(darkEdge * 10, edge * 9) << "the shape's edge is not dark";
            EXPECT_GT(light, 0) << "nothing light inside the edge";
            EXPECT_FALSE(clear(info->mHotSpotX, info->mHotSpotY)) << "the hot spot is off the shape";
        }
    }
    EXPECT_EQ(pictures.size(), size_t(Cursor::kShapeCount)) << "two pointers look the same";
}

// The battle's markers: the arrow over a platoon's goal, the corners round each target the platoon
// sees and the reticle round what its vehicles aim at. Each is a shape with a dark edge on its
// colour key (magenta), described to be keyed, drawn as the game places it: the corner as the
// top-left one of the four round a target, the reticle's piece as the top one of four round the
// aim point below it, the arrow pointing down at the goal.
TEST_F(DemoDataTest, EveryBattleMarkerIsAShapeOnItsColourKey)
{
    MaterialParser parser;
    ASSERT_TRUE(ParseMaterials(parser));
    for (const char* marker : {"driveto", "selectioncorner", "targetacquired"}) {
        SCOPED_TRACE(marker);
        MaterialDescription description;
        ASSERT_TRUE(parser.FindDescription(marker, description));
        EXPECT_TRUE(description.mHasColorKey);
        EXPECT_EQ((std::vector<int>{description.mColorKey[0], description.mColorKey[1], description.mColorKey[2]}),
                  (std::vector<int>{255, 0, 255}));
        std::ifstream in(sFolder / "Bitmaps/Interface" / (std::string(marker) + ".bmp"), std::ios::binary);
        BmpImage bmp;
        ASSERT_EQ(bmp.Read(in), 0);
        ASSERT_EQ(bmp.GetBitCount(), 24);
        const int w = bmp.GetWidth(), h = bmp.GetHeight();
        ASSERT_GE(std::min(w, h), 16) << "too small to show a shape";
        auto at = [&](int x, int y) { return &bmp.GetPixels()[(size_t(y) * size_t(w) + size_t(x)) * 3]; };
        auto clear = [&](int x, int y) {
            return x < 0 || y < 0 || x >= w || y >= h || (at(x, y)[0] == 255 && at(x, y)[1] == 0 && at(x, y)[2] == 255);
        };
        int shown = 0, edge = 0, darkEdge = 0, light = 0;
        int top = h, bottom = -1, left = w, right = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (clear(x, y))
                    continue;
                ++shown;
                top = std::min(top, y), bottom = std::max(bottom, y);
                left = std::min(left, x), right = std::max(right, x);
                light += std::max({at(x, y)[0], at(x, y)[1], at(x, y)[2]}) >= 150;
                if (clear(x - 1, y) || clear(x + 1, y) || clear(x, y - 1) || clear(x, y + 1)) {
                    ++edge;
                    darkEdge += std::max({at(x, y)[0], at(x, y)[1], at(x, y)[2]}) < 64;
                }
            }
        EXPECT_GE(shown * 20, w * h) << "hardly a shape";
        EXPECT_LE(shown * 3, w * h * 2) << "more a box than a shape";
        EXPECT_GE(darkEdge * 10, edge * 9) << "the shape's edge is not dark";
        EXPECT_GT(light, 0) << "nothing light inside the edge";
        auto rowWidth = [&](int y) {
            int count = 0;
            for (int x = 0; x < w; ++x)
                count += !clear(x, y);
            return count;
        };
        const std::string name = marker;
        if (name == "selectioncorner") {
            // An L along the top and the left, open towards the bottom right where the target is.
            EXPECT_FALSE(clear(1, 1)) << "no corner at the top left";
            EXPECT_GE(right + 1, w * 3 / 4) << "the top arm is short";
            EXPECT_GE(bottom + 1, h * 3 / 4) << "the left arm is short";
            int inside = 0;
            for (int y = h / 4; y < h; ++y)
                for (int x = w / 4; x < w; ++x)
                    inside += !clear(x, y);
            EXPECT_EQ(inside, 0) << "the bracket is filled in";
        } else {
            // Clear round its border but for a little.
            int border = 0, clearBorder = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
                        ++border;
                        clearBorder += clear(x, y);
                    }
            EXPECT_GE(clearBorder * 3, border * 2) << "the ground round the shape is covered";
            // Either side alike, and narrow at its bottom, which points down at its place.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w / 2; ++x)
                    EXPECT_EQ(clear(x, y), clear(w - 1 - x, y)) << x << "," << y << ": not the same either side";
            EXPECT_LE(rowWidth(bottom), 4) << "no point at the bottom";
            int widest = top;
            for (int y = top; y <= bottom; ++y)
                widest = rowWidth(y) > rowWidth(widest) ? y : widest;
            EXPECT_LE(widest, bottom - h / 4) << "widest at its bottom";
            if (name == "targetacquired")
                EXPECT_LT(bottom - top, h * 3 / 4) << "the reticle's piece reaches to the top of its picture";
        }
    }
}

// The heading dial: a face that is clear outside its ring, the ground showing through its middle,
// and the arrows keyed on magenta, pointing up from the middle; described so that the face keeps
// its alpha, and in the software mode is keyed on its clear colour, black, and the arrows keep
// their key.
TEST_F(DemoDataTest, TheHeadingDialIsARingOnAClearGroundAndItsArrowsPointFromTheMiddle)
{
    MaterialParser parser;
    ASSERT_TRUE(ParseMaterials(parser));
    MaterialDescription description;
    ASSERT_TRUE(parser.FindDescription("dial", description));
    EXPECT_EQ(description.mTextureFormat, kAlphaFormat);
    EXPECT_TRUE(description.mHasColorKey);
    EXPECT_EQ(description.mColorKey[0] + description.mColorKey[1] + description.mColorKey[2], 0);

    CachedImage face;
    ASSERT_TRUE(LoadImageFile((sFolder / "Bitmaps/Interface/Dial.tga").c_str(), false, face));
    ASSERT_FALSE(face.Is565());
    const int size = face.GetWidth();
    ASSERT_EQ(face.GetHeight(), size);
    ASSERT_GE(size, 48);
    auto alpha = [&](double x, double y) {
        return face.GetPixels16()[size_t(int(y)) * size_t(size) + size_t(int(x))] >> 12;
    };
    const double middle = double(size) / 2.0;
    int clearOutside = 0, outside = 0, clearNotKey = 0, shownKey = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const uint16_t texel = face.GetPixels16()[size_t(y) * size_t(size) + size_t(x)];
            clearNotKey += (texel >> 12) == 0 && (texel & 0x0FFF) != 0;
            shownKey += (texel >> 12) != 0 && (texel & 0x0FFF) == 0;
            if (std::hypot(double(x) + 0.5 - middle, double(y) + 0.5 - middle) > middle) {
                ++outside;
                clearOutside += alpha(x, y) == 0;
            }
        }
    EXPECT_EQ(clearOutside, outside) << "the face's corners are seen";
    EXPECT_EQ(clearNotKey, 0) << "clear texels the software mode draws";
    EXPECT_EQ(shownKey, 0) << "texels that show are keyed in the software mode";
    // Round the ring, a little inside the picture's edge: opaque all the way.
    for (int step = 0; step < 72; ++step) {
        const double angle = double(step) * 3.14159265 / 36.0;
        const double r = middle * 0.88;
        EXPECT_EQ(alpha(middle + r * std::cos(angle), middle + r * std::sin(angle)), 15) << "ring at " << step * 5;
    }
    EXPECT_GT(alpha(middle, middle), 0) << "the face's middle is not drawn";
    EXPECT_LT(alpha(middle, middle), 15) << "the face's middle hides the ground";

    std::set<std::vector<uint8_t>> colours;
    for (const char* arrow : {"HeadingArrow", "Arrow-US-Hilite", "Arrow-CH-Hilite"}) {
        SCOPED_TRACE(arrow);
        // The descriptions are filed under lower-case names.
        std::string key = arrow;
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        ASSERT_TRUE(parser.FindDescription(key.c_str(), description));
        EXPECT_TRUE(description.mHasColorKey);
        EXPECT_EQ((std::vector<int>{description.mColorKey[0], description.mColorKey[1], description.mColorKey[2]}),
                  (std::vector<int>{255, 0, 255}));
        std::ifstream in(sFolder / "Bitmaps/Interface" / (std::string(arrow) + ".bmp"), std::ios::binary);
        BmpImage bmp;
        ASSERT_EQ(bmp.Read(in), 0);
        const int w = bmp.GetWidth(), h = bmp.GetHeight();
        int top = h, bottom = -1, left = w, right = -1;
        std::vector<uint8_t> colour;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = &bmp.GetPixels()[(size_t(y) * size_t(w) + size_t(x)) * 3];
                if (p[0] == 255 && p[1] == 0 && p[2] == 255)
                    continue;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
                if (colour.empty() && std::max({p[0], p[1], p[2]}) >= 150)
                    colour.assign(p, p + 3);
            }
        ASSERT_GE(bottom, 0) << "no arrow";
        EXPECT_GT(top, 0);
        EXPECT_GT(left, 0);
        EXPECT_LT(right, w - 1);
        EXPECT_LT(bottom, h - 1);
        EXPECT_LT(top, h / 2 - h / 4) << "the arrow does not reach out from the middle to the top";
        EXPECT_LT(bottom - h / 2, h / 2 - top) << "the arrow does not point up";
        EXPECT_LT(right - left, (bottom - top) / 2) << "the arrow is not long and narrow";
        colours.insert(colour);
    }
    EXPECT_EQ(colours.size(), 3u) << "the highlighted arrows do not show their sides";
}

// A picture of the set as the game's reader gives it: rows top-down, red, green, blue.
struct SetPicture {
    int width = 0, height = 0;
    std::vector<std::array<int, 3>> rgb;
    const std::array<int, 3>& At(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};

bool ReadPixels(const fs::path& path, SetPicture& pixels)
{
    std::ifstream in(path, std::ios::binary);
    BmpImage bmp;
    if (bmp.Read(in) != 0 || bmp.GetBitCount() != 24)
        return false;
    pixels.width = bmp.GetWidth();
    pixels.height = bmp.GetHeight();
    const std::vector<uint8_t>& bgr = bmp.GetPixels();
    for (size_t i = 0; i + 2 < bgr.size(); i += 3)
        pixels.rgb.push_back({bgr[i + 2], bgr[i + 1], bgr[i]});
    return pixels.rgb.size() == size_t(pixels.width) * size_t(pixels.height);
}

// A picture by bare name in the display's folders, regardless of case, as the game finds it.
fs::path FindPicture(const fs::path& base, const std::string& name)
{
    std::string wanted = name;
    std::transform(wanted.begin(), wanted.end(), wanted.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const std::string& folder : demodata::PictureFolders()) {
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(base / folder, error)) {
            std::string file = entry.path().filename().string();
            std::transform(file.begin(), file.end(), file.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
            if (file == wanted)
                return entry.path();
        }
    }
    return {};
}

// Why a picture looks like a stand-in for one (empty when it does not): a single colour, a colour
// a row or a column (a plain gradient), or so few colours that it is a flat field with a border.
std::string PlaceholderLook(const SetPicture& p)
{
    std::set<std::array<int, 3>> colours(p.rgb.begin(), p.rgb.end());
    if (colours.size() < 24)
        return "only " + std::to_string(colours.size()) + " colours";
    bool rowsPlain = true, columnsPlain = true;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            rowsPlain = rowsPlain && p.At(x, y) == p.At(0, y);
            columnsPlain = columnsPlain && p.At(x, y) == p.At(x, 0);
        }
    return rowsPlain ? "a colour a row" : columnsPlain ? "a colour a column" : "";
}

// The share of the lower half's pixels within a small distance of a colour.
double ShareNear(const SetPicture& p, const std::array<int, 3>& colour)
{
    int near = 0, all = 0;
    for (int y = p.height / 2; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x, ++all) {
            const std::array<int, 3>& c = p.At(x, y);
            const int d2 = (c[0] - colour[0]) * (c[0] - colour[0]) + (c[1] - colour[1]) * (c[1] - colour[1]) +
                           (c[2] - colour[2]) * (c[2] - colour[2]);
            near += d2 <= 8 * 8 ? 1 : 0;
        }
    return all > 0 ? double(near) / double(all) : 0.0;
}

// The pictures the game names in its code rather than in the screen descriptions: the loading
// picture, the mission-end pictures and the after-action report's enemy faces.
const char* const kPicturesNamedByTheGame[] = {"QuendrilLoading-D.Bmp", "QuendrilLoading.Bmp", "demoend.BMP",
                                               "demoend2.BMP",          "usguy22.BMP",         "chinaguy22.bmp"};

TEST_F(DemoDataTest, NoPictureAScreenShowsIsAFlatFieldOrAPlainGradient)
{
    // Every picture a screen description puts on a widget, every commander's face and the pictures
    // the game asks for by name.
    std::set<std::string> names(std::begin(kPicturesNamedByTheGame), std::end(kPicturesNamedByTheGame));
    for (const demodata::WrittenFile& file : sReport.files) {
        if (file.kind != FileKind::Text || fs::path(file.path).has_parent_path())
            continue;
        std::istringstream lines(ReadAll(sFolder / file.path));
        std::string line, word, name;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            if (words >> word >> name && (word == ".set_surface" || word == ".wallpaper"))
                names.insert(name);
        }
    }
    for (const char* list : {"USCommanders.txt", "ChineseCommanders.txt"}) {
        SideRecord side;
        std::ifstream in(sFolder / list);
        CommanderProfiles::ReadList(
            side, in, [](const String&, CommanderProfile&) {}, list);
        for (int i = 0; i < side.mProfileCount; ++i)
            names.insert(side.mProfiles[size_t(i)].mListText.GetText());
    }
    ASSERT_GT(names.size(), size_t(10));
    for (const std::string& name : names) {
        SetPicture pixels;
        ASSERT_TRUE(ReadPixels(FindPicture(sFolder, name), pixels)) << name;
        EXPECT_EQ(PlaceholderLook(pixels), "") << name;
    }
}

TEST_F(DemoDataTest, EveryCommanderHasAFaceOfHisOwnInHisSidesUniform)
{
    // And the place of a platoon without one a picture of its own.
    // The sides' uniforms are their vehicles' paint (camo_us.bmp, camo_cn.bmp).
    const std::array<int, 3> usUniform{96, 110, 70}, chinaUniform{70, 88, 62};
    struct Face {
        std::string name;
        bool us, briefing;
        SetPicture pixels;
    };
    std::vector<Face> faces = {{"face_us.bmp", true, true, {}},
                               {"face_cn.bmp", false, true, {}},
                               {"usguy22.BMP", true, false, {}},
                               {"chinaguy22.bmp", false, false, {}}};
    for (const char* list : {"USCommanders.txt", "ChineseCommanders.txt"}) {
        SideRecord side;
        std::ifstream in(sFolder / list);
        CommanderProfiles::ReadList(
            side, in, [](const String&, CommanderProfile&) {}, list);
        ASSERT_GE(side.mProfileCount, 4) << list;
        // The places without a commander (kind 4) share one picture of their own.
        std::set<std::string> empty;
        for (int i = 0; i < side.mProfileCount; ++i) {
            const CommanderProfile& profile = side.mProfiles[size_t(i)];
            if (profile.mKind != 4 || empty.insert(profile.mListText.GetText()).second)
                faces.push_back({profile.mListText.GetText(), list[0] == 'U', false, {}});
        }
        EXPECT_EQ(empty.size(), 1u) << list;
    }
    for (Face& face : faces) {
        ASSERT_TRUE(ReadPixels(FindPicture(sFolder, face.name), face.pixels)) << face.name;
        // The briefing's officers fill the briefing screens' 64 x 80 buttons, a frame for each of
        // the button's four states down the picture (the normal one first); the others are drawn
        // for the commander panels' 40 x 40 boxes, the head and shoulders in the upper 40 rows.
        EXPECT_EQ(face.pixels.width, face.briefing ? 64 : 40) << face.name;
        EXPECT_EQ(face.pixels.height, face.briefing ? 80 * 4 : 48) << face.name;
        if (face.briefing) {
            face.pixels.height = 80;
            face.pixels.rgb.resize(64 * 80);
        }
        // A drawn face: many colours, the uniform across the shoulders in the lower half.
        const std::set<std::array<int, 3>> colours(face.pixels.rgb.begin(), face.pixels.rgb.end());
        EXPECT_GE(colours.size(), size_t(48)) << face.name;
        const double own = ShareNear(face.pixels, face.us ? usUniform : chinaUniform);
        const double other = ShareNear(face.pixels, face.us ? chinaUniform : usUniform);
        EXPECT_GT(own, 0.03) << face.name;
        EXPECT_GT(own, other * 4.0) << face.name;
    }
    // Each face differs from every other of its size by a clear step in more than a fortieth of its
    // pixels: a face, a headgear or a moustache of its own, not a shade.
    for (size_t i = 0; i < faces.size(); ++i)
        for (size_t j = i + 1; j < faces.size(); ++j) {
            const SetPicture& a = faces[i].pixels;
            const SetPicture& b = faces[j].pixels;
            EXPECT_NE(faces[i].name, faces[j].name);
            if (a.width != b.width || a.height != b.height)
                continue;
            size_t differing = 0;
            for (size_t k = 0; k < a.rgb.size(); ++k)
                differing += std::abs(a.rgb[k][0] - b.rgb[k][0]) + std::abs(a.rgb[k][1] - b.rgb[k][1]) +
                                         std::abs(a.rgb[k][2] - b.rgb[k][2]) >
                                     48
                                 ? 1
                                 : 0;
            EXPECT_GT(differing, a.rgb.size() / 40) << faces[i].name << " and " << faces[j].name;
        }
}

TEST_F(DemoDataTest, TheSameSourcesGiveTheSameBytes)
{
    const fs::path again = testsupport::FreshTestFolder("demodata-again");
    demodata::Report report;
    std::string error;
    ASSERT_TRUE(demodatatest::WriteSet(again.string(), report, error)) << error;
    ASSERT_EQ(report.files.size(), sReport.files.size());
    for (const demodata::WrittenFile& file : sReport.files)
        EXPECT_EQ(ReadAll(again / file.path), ReadAll(sFolder / file.path)) << file.path;
    fs::remove_all(again);
}

// The platoons' reports in the set's speech: each says what the game plays it for (a route much
// longer than the straight way, a vehicle of ours lost, a vehicle of ours hit...), on both sides.
TEST(DemoVoices, EachReportSaysWhatTheGamePlaysItFor)
{
    std::ifstream manifest(std::string(QUENDRIL_FIXTURES) + "/../../data/manifest.txt");
    ASSERT_TRUE(manifest.good());
    std::map<std::string, std::string> said; // "va_dr" -> its words
    for (std::string line; std::getline(manifest, line);) {
        std::istringstream words(line);
        std::string kind, file;
        words >> kind >> file;
        const size_t slash = file.rfind('/');
        if (kind != "speech" || slash == std::string::npos || file.size() < slash + 8)
            continue;
        std::string rest;
        std::getline(words >> std::ws, rest);
        said[file.substr(slash + 1, file.size() - slash - 5)] = rest;
    }
    const struct {
        const char* report; // without the side's letter
        const char* words;  // the gist it must hold
        const char* never;  // what it must not say
    } cases[] = {
        {"a_dr", "long way", "down"},         // the route is a detour
        {"a_fg1", "lost", "Friendly fire"},   // a vehicle of ours destroyed
        {"a_fg6", "lost", "Friendly fire"},   //
        {"a_fuf1", "fire", "Awaiting"},       // a vehicle of ours hit: the panel calls for attention
        {"a_fuf5", "fire", "Awaiting"},       //
        {"a_gq1", "Where", "again"},          // an order mode asks for its point
        {"a_gq2", "Where", "again"},          //
        {"a_pd", "destroyed", "!"},           // the platoon wiped out
        {"a_ekt1", "Enemy tank", "We "},      // an enemy tank destroyed
        {"a_esa1", "artillery", "destroyed"}, // enemy artillery sighted
    };
    for (const auto& c : cases)
        for (const char side : {'v', 'c'}) {
            const std::string name = std::string(1, side) + c.report;
            SCOPED_TRACE(name);
            ASSERT_EQ(said.count(name), 1u);
            EXPECT_NE(said[name].find(c.words), std::string::npos) << said[name];
            EXPECT_EQ(said[name].find(c.never), std::string::npos) << said[name];
        }
}

} // namespace
