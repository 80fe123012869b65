// The world-file text source's templates and placed objects, read back by the game's own template
// and instance readers; and the lines it refuses, each named by its line.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "app/GameApp.h"
#include "objects/Actor.h"
#include "objects/ObjectManager.h"
#include "objects/Weapon.h"
#include "units/Unit.h"
#include "vehicles/CAS.h"
#include "mapobjects/KeyRadius.h"
#include "mapobjects/KeyRect.h"
#include "vehicles/RotaryWing.h"
#include "mapobjects/TextPoint.h"
#include "world/TerrainEngine.h"
#include "tools/WorldFileWriter.h"

namespace {

// Edge of the test world in world units. Source y values are turned over against it, so a place at
// y 1950 reads back as 4096 - 1950 = 2146, and the y checks below depend on this value.
constexpr uint32_t kExtent = 4096;

// Runs source text through the parser and the game's readers, then looks the results up in the
// global game state. The manager and WorldExtent are process-wide, so these tests cannot run side
// by side on threads of one process.
class WorldSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Load and both lookups reach the manager through gGameApp, so it has to exist before a
        // test body starts. A new one for each test keeps ids and template names from carrying
        // over.
        gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        WorldExtent = kExtent;
    }
    void TearDown() override
    {
        gGameApp.mBattle.mObjectManager.reset();
        WorldExtent = 0;
    }

    // Parses the source and feeds its templates and its first layer to the game's readers.
    static void Load(const std::string& source)
    {
        WorldFileContents contents;
        std::string error;
        // A failed ASSERT leaves only this function, not the test that called it. The test goes
        // on, which is why it checks each looked-up pointer for null before using it.
        ASSERT_TRUE(WorldFileWriter::ParseSource(source, contents, error)) << error;
        ObjectManager& objects = *gGameApp.mBattle.mObjectManager;
        auto templates = WorldFileWriter::AsFile(contents.mTemplates);
        // Templates go in before the layer because placed objects refer to them by name, as the
        // platoon does with its members Tank and Chopper.
        ASSERT_TRUE(objects.ReadTemplates(templates.get()));
        ASSERT_EQ(contents.mLayers.size(), 1u);
        auto layer = WorldFileWriter::AsFile(contents.mLayers[0].second);
        ASSERT_TRUE(objects.ReadInstanceLayer(layer.get()));
    }

    // The cast gives null when the template is of another class than T, so a null check on the
    // result also tests which class the reader built. T may be a base class, as with Actor for the
    // Tracked template.
    template <typename T>
    static T* Template(const char* name)
    {
        return dynamic_cast<T*>(gGameApp.mBattle.mObjectManager->FindTemplate(name));
    }
    // Works as Template does, but by id, so it suits objects whose id the source names.
    template <typename T>
    static T* Placed(ObjectId id)
    {
        return dynamic_cast<T*>(gGameApp.mBattle.mObjectManager->FindObject(id));
    }
};

TEST_F(WorldSourceTest, TemplatesAndPlacedObjectsReachTheGamesReadersFieldByField)
{
    // Each record is one line ending in \n. Neighbouring literals join, so the Gun and Tank
    // records each run over two of them and need the blank at the end of the first.
    Load(
        "template Gun Weapon emittor Muzzle rotator Turret elevator Gun_Barrel turret -90 90 45 range 10 1400 "
        "rounds 2 reload 4 kind 3 damage 1 240 sound gun.wav flash '' speedlimit 30\n"
        "template Tank Tracked name \"Big Cat\" resource us_tank mass 60 armour 70 30 35 36 20 10 hp 420 "
        "weapon Gun speed 9 slope 0.6 equipment 1 cost 300 faction 2\n"
        "template Chopper RotaryWing resource us_heli weapon Gun lift 2.5\n"
        "template Platoon Unit\n"
        "layer Objects\n"
        "place Unit id 11 owner 1 at 1700 1950 heading 90 member Tank member Chopper member Nothing formation 2 roe 3\n"
        "place KeyRect id 3 at 100 200 corner 300 50\n"
        "place KeyRadius id 4 at 1000 1000 radius 250\n"
        "place MultiplayerPlacementRadius id 5 owner 2 at 2000 3000 radius 400\n"
        "place TextPoint id 6 at 10 20 text Crossing\n"
        "place CAS id 7 owner 1 at 200 4000 aircraft Falcon Swift sorties 2 cost 150\n");

    const auto* gun = Template<Weapon>("Gun");
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->mEmittorName, "Muzzle");
    EXPECT_EQ(gun->mRotatorName, "Turret");
    EXPECT_EQ(gun->mElevatorName, "Gun Barrel"); // '_' stands for a blank
    // The source gives turret limits in degrees and the weapon holds radians: 90 becomes pi / 2.
    EXPECT_NEAR(gun->mTurretMax, 3.14159265f / 2.0f, 1e-5f);
    EXPECT_EQ(gun->mMinRange, 10u);
    EXPECT_EQ(gun->mMaxRange, 1400u);
    EXPECT_EQ(gun->mRoundsPerShot, 2u);
    EXPECT_EQ(gun->mKind, Weapon::kDirectFire);
    // The second number of "damage 1 240" lands here.
    EXPECT_EQ(gun->mRoundDamage, 240u);
    EXPECT_EQ(gun->mFiringSoundName, "gun.wav");
    // The two quote characters are kept as text; they do not turn into an empty string. An
    // unfilled weapon slot of the tank below reads back the same way.
    EXPECT_EQ(gun->mMuzzleFlashTemplate, "''");

    const auto* tank = Template<Actor>("Tank");
    ASSERT_NE(tank, nullptr);
    EXPECT_TRUE(tank->HasKind(kKindTracked));
    EXPECT_EQ(tank->mGameName, "Big Cat");
    EXPECT_EQ(std::string(GameObject::NameFromField(tank->mResourceName).GetText()), "us_tank");
    // Armour values keep their source order from index 0, so index 3 of 70 30 35 36 20 10 is 36.
    EXPECT_EQ(tank->mArmour[3], 36u);
    EXPECT_EQ(tank->mMaxHitPoints, 420u);
    EXPECT_EQ(tank->mWeaponNames[0], "Gun");
    EXPECT_EQ(tank->mWeaponNames[1], "''");
    // Speed 9 in the source comes back as 27, a factor of 3.
    EXPECT_FLOAT_EQ(tank->mBaseMaxSpeed, 27.0f); // the reader's world scale
    EXPECT_EQ(tank->mEquipment, 1u);
    EXPECT_EQ(tank->GetVehicleCategory(), 0);
    EXPECT_EQ(tank->GetCost(), 300);
    EXPECT_EQ(tank->GetFaction(), 2);
    const auto* chopper = Template<RotaryWing>("Chopper");
    ASSERT_NE(chopper, nullptr);
    EXPECT_EQ(chopper->mLiftPower, 2.5f);

    // Placed objects: the map's y turned over, headings in degrees, unknown members dropped.
    const auto* platoon = Placed<Unit>(11);
    // The record names a member, Nothing, that has no template. The unit is still built and Load
    // still succeeds.
    ASSERT_NE(platoon, nullptr);
    EXPECT_EQ(platoon->mOwner, 1);
    EXPECT_FLOAT_EQ(platoon->mPosition.y, float(kExtent) - 1950.0f);
    EXPECT_NEAR(platoon->mHeading, 3.14159265f / 2.0f, 1e-5f);
    EXPECT_EQ(platoon->mFormation, 2);
    EXPECT_EQ(platoon->mRulesOfEngagement, 3);
    const auto* rect = Placed<KeyRect>(3);
    ASSERT_NE(rect, nullptr);
    // The corners (100, 200) and (300, 50) turn over to y 3896 and 4046. Source point (200, 100)
    // becomes y 3996 and lies inside, while the same point left unturned at y 100 lies outside, so
    // the pair shows that the turning took place.
    EXPECT_TRUE(rect->Contains(Vector2(200.0f, float(kExtent) - 100.0f)));
    EXPECT_FALSE(rect->Contains(Vector2(200.0f, 100.0f)));
    const auto* key = Placed<KeyRadius>(4);
    ASSERT_NE(key, nullptr);
    EXPECT_NEAR(key->mRadius, 250.0f, 0.5f);
    const auto& circles = gGameApp.mBattle.mObjectManager->GetPlacementCircles();
    // Placement circles are read from a list of their own. A size of 1 also shows that the
    // KeyRadius record did not end up in it.
    ASSERT_EQ(circles.GetSize(), 1);
    EXPECT_EQ(circles.At(0).mOwner, 2);
    // The square is 160000. Half a unit of error in the radius shifts it by about 2 * 400 * 0.5 =
    // 400, so this tolerance matches the 0.5 allowed for the key radius above.
    EXPECT_NEAR(circles.At(0).mRadiusSquared, 400.0f * 400.0f, 400.0f);
    const auto* text = Placed<TextPoint>(6);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->mText, "Crossing");
    // An air strike's cost is its own field, not a vehicle's.
    const auto* strike = Placed<CAS>(7);
    ASSERT_NE(strike, nullptr);
    EXPECT_EQ(strike->GetSortiesLeft(), 2);
    EXPECT_EQ(strike->GetSortieCost(), 150);
    EXPECT_EQ(strike->GetAircraftName(), "Swift"); // no rules engine: not the US side
}

TEST_F(WorldSourceTest, ARecordLineTheClassCannotHoldIsRefusedWithItsLine)
{
    // One character over the limit of 31, used both as a resource and as a template name.
    const std::string longName(32, 'x');
    // The second field is a fragment that the error must contain, not the whole message, so the
    // wording around it can change freely.
    struct Case {
        std::string source;
        const char* says;
    } cases[] = {
        {"template Ghost Phantom\n", "no class Phantom"},
        {"template Gun Weapon speed 3\n", "no field speed"},
        {"template Box GameObject resource box\n", "no field resource"},
        {"template Tank Tracked lift 1\n", "no field lift"},
        {"template Tank Tracked weapon A weapon B weapon C weapon D weapon E\n", "more than four weapons"},
        {"template P Unit member A member B member C member D member E member F\n", "more than five members"},
        {"template Tank Tracked hp -1\n", "hp"},
        {"template Tank Tracked speed nan\n", "speed"},
        {"template Tank Tracked resource " + longName + "\n", "resource"},
        {"template " + longName + " GameObject\n", "longer than 31"},
        {"template Gun Weapon kind 4\n", "kind"},
        {"template Tank Tracked mass\n", "mass"},
        {"place Unit at 1 2\n", "before any layer"},
        {"layer Objects\nplace KeyRegion point 1 2 point 1 2 point 1 2 point 1 2 point 1 2 point 1 2\n",
         "more than five points"},
        {"factions 1 3\n", "factions"},
        {"teams 1 2 3 4 5\n", "teams"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // Declared inside the loop so that a message from one case cannot satisfy the checks of
        // the next.
        WorldFileContents contents;
        std::string error;
        EXPECT_FALSE(WorldFileWriter::ParseSource("version 9\n" + c.source, contents, error));
        EXPECT_NE(error.find("line "), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

TEST_F(WorldSourceTest, IncludedFilesStandInForTheirLineAndIncludeNothingThemselves)
{
    // The text of forces.txt has no newline at its end, to show that expansion supplies one before
    // the line that follows. The other file holds an include of its own and exists to be refused.
    const std::map<std::string, std::string> files = {
        {"forces.txt", "template Platoon Unit\ntemplate Marker GameObject"},
        {"nested.txt", "include forces.txt\n"},
    };
    // Stands in for the disk: it fills the text and returns true for a known name, and returns
    // false for any other, which ExpandIncludes must turn into an error.
    const auto read = [&](const std::string& name, std::string& text) {
        const auto found = files.find(name);
        if (found == files.end())
            return false;
        text = found->second;
        return true;
    };
    std::string out, error;
    ASSERT_TRUE(WorldFileWriter::ExpandIncludes("version 9\ninclude forces.txt # shared\nforces 2\n", read, out, error))
        << error;
    // The whole include line is replaced, its trailing # comment with it, and the lines before and
    // after keep their places.
    EXPECT_EQ(out, "version 9\ntemplate Platoon Unit\ntemplate Marker GameObject\nforces 2\n");
    EXPECT_FALSE(WorldFileWriter::ExpandIncludes("include nested.txt\n", read, out, error));
    EXPECT_NE(error.find("includes nothing"), std::string::npos) << error;
    EXPECT_FALSE(WorldFileWriter::ExpandIncludes("version 9\ninclude missing.txt\n", read, out, error));
    // A search from position 0 that must match at 0 means the message starts with the line number.
    // The include is on the second line, after the version.
    EXPECT_EQ(error.rfind("line 2:", 0), 0u) << error;
    EXPECT_FALSE(WorldFileWriter::ExpandIncludes("include a.txt b.txt\n", read, out, error));
}

// A saved game finds each object again by its id: every object of the layer has one, those the
// source names keep theirs and the others (map objects, a placed object without one) get free ids.
TEST_F(WorldSourceTest, EveryObjectOfALayerHasAnIdOfItsOwn)
{
    // Five objects in the layer, of which one names its id. The junction comes before that record,
    // so its free id has to respect an id that appears only later in the source.
    Load("template Platoon Unit\n"
         "layer Objects\n"
         "junction - 2200 4096 0 64 road.bmp road.bmp road.bmp road.bmp\n"
         "place KeyRadius id 40 at 1000 1000 radius 250\n"
         "road - 600 4096 12 road.bmp 2140 4096\n"
         "swamp 2400 5992 41 2800 5992 2800 5592 2400 5592\n"
         "place KeyRadius at 3000 3000 radius 100\n");
    ObjectManager& objects = *gGameApp.mBattle.mObjectManager;
    std::map<ObjectId, int> ids;
    // Walks the registry's linked list and counts how often each id occurs, so a shared id shows
    // up as a count above 1.
    for (const auto* node = objects.GetObjectRegistry().GetFirstNode(); node != nullptr; node = node->mNext)
        ++ids[node->mValue->mId];
    // The junction, the road, the swamp and the two key radii. Two objects sharing an id would
    // leave fewer than five keys.
    EXPECT_EQ(ids.size(), 5u);
    EXPECT_EQ(ids.count(kNoObjectId), 0u);
    EXPECT_EQ(ids.count(40), 1u);
    for (const auto& [id, count] : ids) {
        EXPECT_EQ(count, 1) << id;
        // The highest id named here is 40, so the four others must come out above it; 40 itself
        // passes as the named one.
        EXPECT_GE(id, 40u) << "a free id lies above those the source names";
        EXPECT_FALSE(IsLocalObjectId(id)) << id;
    }
}

} // namespace
