/*
 * Checks the class factory against a list of names and kind bits kept here, first directly and
 * then through ObjectManager. The direct tests compare the table's order, create and clone an
 * object for each name, and try names that must yield nothing. The loading tests build template
 * and instance sections with WorldFileWriter, hand them to the manager as files and look up the
 * resulting objects. Broken input must make a read return false, and the tests also pin down what
 * the manager holds afterwards.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <typeinfo>
#include <memory>
#include <string>

#include "objects/ClassFactory.h"
#include "objects/ObjectManager.h"
#include "objects/VisibleObject.h"
#include "tests/objects/CapturedLog.h"
#include "tests/objects/ObjectWorld.h"
#include "tools/WorldFileWriter.h"
#include "units/Unit.h"

namespace {

// Each constant includes the bits of its base, so kAC carries the game object, visible, physical
// and actor bits together.
constexpr uint32_t kGO = kKindGameObject;
constexpr uint32_t kVO = kGO | kKindVisibleObject;
constexpr uint32_t kPO = kVO | kKindPhysicalObject;
constexpr uint32_t kAC = kPO | kKindActor;
constexpr uint32_t kFX = kVO | kKindSpecialFX;

struct Row {
    const char* name;
    uint32_t bits;
};

// Every class with the bits of itself and all its bases.
const Row kRows[] = {
    {"GameObject", kGO},
    {"VisibleObject", kVO},
    {"Unit", kGO | kKindUnit},
    {"PhysicalObject", kPO},
    {"Actor", kAC},
    {"SpecialFX", kFX},
    {"Tracked", kAC | kKindTracked},
    {"Bridgelayer", kAC | kKindTracked | kKindBridgelayer},
    {"Wheeled", kAC | kKindWheeled},
    {"RotaryWing", kAC | kKindRotaryWing},
    {"FixedWing", kAC | kKindFixedWing},
    {"Projectile", kGO | kKindProjectile},
    {"Missile", kPO | kKindBomb | kKindMissile},
    {"Bomb", kPO | kKindBomb},
    {"MuzzleFlash", kFX},
    {"MachineGunMuzzleFlash", kFX},
    {"Explosion", kFX},
    {"MissileTrail", kFX},
    {"Weapon", kGO | kKindWeapon},
    {"Forest", kVO | kKindForest},
    {"Bridge", kPO | kKindBridge},
    {"Foliage", kPO | kKindFoliage},
    {"Structure", kPO | kKindStructure},
    {"R_Road", kVO | kKindRoad},
    {"RoadJunction", kVO},
    {"Swamp", kGO | kKindSwamp},
    {"KeyPoint", kGO | kKindKeyPoint},
    {"TextPoint", kGO | kKindKeyPoint | kKindTextPoint},
    {"KeyRect", kGO | kKindKeyRect},
    {"KeyRadius", kGO | kKindKeyRadius},
    {"KeyPath", kGO | kKindKeyPath},
    {"KeyRegion", kGO | kKindKeyRegion},
    {"CAS", kGO | kKindCAS},
    {"Minefield", kVO | kKindMinefield},
    {"Gibs", kFX},
    {"MultiplayerPlacementRadius", kGO | kKindKeyRadius | kKindMultiplayerPlacementRadius},
    {"SmokeStack", kFX},
    {"Snow", kFX},
    {"TreadMark", kVO},
    {"ImpactEffect", kFX},
};

// Upper-cases even positions and lower-cases odd ones, so "GameObject" becomes "GaMeObJeCt". The
// casts to unsigned char matter because toupper and tolower are undefined for negative char
// values.
std::string Mixed(const char* name)
{
    std::string out(name);
    for (size_t i = 0; i < out.size(); i += 2)
        out[i] = char(std::toupper(static_cast<unsigned char>(out[i])));
    for (size_t i = 1; i < out.size(); i += 2)
        out[i] = char(std::tolower(static_cast<unsigned char>(out[i])));
    return out;
}

class ClassFactoryTest : public ::testing::Test {
protected:
    ObjectWorld mWorld;
};

} // namespace

TEST_F(ClassFactoryTest, TableRowsInOrder)
{
    // The extra row is the terminator. This has to be an ASSERT, because the loop below indexes
    // the factory table by the size of kRows.
    ASSERT_EQ(std::size(kRows) + 1, size_t(kClassFactoryRowCount));
    for (size_t i = 0; i < std::size(kRows); ++i)
        EXPECT_STREQ(kClassFactoryTable[i].mClassName, kRows[i].name);
    EXPECT_EQ(kClassFactoryTable[kClassFactoryRowCount - 1].mCreator, nullptr);
    EXPECT_STREQ(kClassFactoryTable[kClassFactoryRowCount - 1].mClassName, "TERMINATOR");
}

TEST_F(ClassFactoryTest, EveryClassWithItsKindBitsInAnyCase)
{
    for (const Row& row : kRows) {
        for (const std::string& name : {std::string(row.name), Mixed(row.name)}) {
            std::unique_ptr<GameObject> object(CreateObjectByClassName(name.c_str()));
            ASSERT_NE(object, nullptr) << name;
            // Compares the whole mask, so a stray extra bit fails just as a missing base bit does.
            EXPECT_EQ(object->mKindBits, row.bits) << name;
            // Clones are of the same class.
            std::unique_ptr<GameObject> clone(object->Clone());
            ASSERT_NE(clone, nullptr) << name;
            EXPECT_EQ(clone->mKindBits, row.bits) << name;
            const GameObject& cloned = *clone;
            const GameObject& original = *object;
            // Through references to a polymorphic type, typeid gives the dynamic class. The bits
            // alone could not tell a Snow from a Gibs, as both are kFX.
            EXPECT_EQ(typeid(cloned), typeid(original)) << name;
        }
    }
    // Observer's bit belongs to no row.
    for (const ClassFactoryEntry& row : kClassFactoryTable)
        if (row.mCreator != nullptr) {
            std::unique_ptr<GameObject> object(row.mCreator());
            EXPECT_FALSE(object->HasKind(kKindObserver)) << row.mClassName;
        }
}

TEST_F(ClassFactoryTest, UnknownNamesCreateNothing)
{
    // "TERMINATOR" is in the table but has no creator. "GameObjectX" and "Game" make sure that a
    // whole name has to match, not a prefix in either direction.
    for (const char* name : {"TERMINATOR", "terminator", "", "Tank", "GameObjectX", "Game"})
        EXPECT_EQ(CreateObjectByClassName(name), nullptr) << name;
    EXPECT_EQ(CreateObjectByClassName(nullptr), nullptr);
}

TEST_F(ClassFactoryTest, UnitsEnterTheUnitRegistry)
{
    Unit* unit = static_cast<Unit*>(CreateObjectByClassName("Unit"));
    // The id is set before registering, as the lookups below go by it.
    unit->mId = 17;
    RegisterObject(unit);
    // Registering the same unit twice must leave one entry, hence the count of 1 below.
    RegisterObject(unit);
    EXPECT_EQ(mWorld.Manager().FindUnit(17), unit);
    EXPECT_EQ(mWorld.Manager().GetUnitRegistry().GetCount(), 1);
    // Deleting the unit is enough to take it out of both lookups; no separate unregister call is
    // made.
    delete unit;
    EXPECT_EQ(mWorld.Manager().FindUnit(17), nullptr);
    EXPECT_EQ(mWorld.Manager().FindObject(17), nullptr);
}

TEST_F(ClassFactoryTest, TemplatesAndInstancesLoad)
{
    // Needed for the expected position below: y is mirrored within the extent, so 1000 in the file
    // becomes 16384 - 1000 = 15384.
    WorldExtent = 16384;
    WorldFileWriter writer;
    WorldRecord tank;
    tank.mId = 3;
    tank.mVisible = tank.mPhysical = tank.mActor = true;
    writer.AddTemplate("T72", "tracked", tank);
    WorldRecord hill;
    hill.mId = 500;
    hill.mOwner = 2;
    hill.mPosition = Vector3(100, 1000, 5);
    hill.mScale = 2.0f;
    hill.mHeadingDegrees = 180.0f;
    hill.mGameName = "Hill$203";
    writer.AddInstance("KeyPoint", hill);
    WorldRecord marker;
    // An id with the top bit set, for a visible object. The two kinds of id are counted apart, as
    // the NextObjectId checks at the end show.
    marker.mId = 0x80000010u;
    marker.mVisible = true;
    marker.mResourceName = "oak";
    // A forest's own part: five absent outline pairs.
    marker.mTail = WorldFileWriter::ForestTail({});
    writer.AddInstance("Forest", marker);

    ObjectManager& manager = mWorld.Manager();
    auto templates = WorldFileWriter::AsFile(writer.TemplateSection());
    ASSERT_TRUE(manager.ReadTemplates(templates.get()));
    // Found in lower case although it was written as "T72"; the stored names keep the spelling of
    // the file.
    GameObject* t72 = manager.FindTemplate(String("t72"));
    ASSERT_NE(t72, nullptr);
    EXPECT_EQ(t72->mTemplateName, "T72");
    EXPECT_EQ(t72->mClassName, "tracked");
    EXPECT_TRUE(t72->HasKind(kKindTracked));
    // A template is reachable by name only and does not enter the registries as an instance does.
    EXPECT_FALSE(t72->mRegistered);

    auto layer = WorldFileWriter::AsFile(writer.InstanceLayer());
    ASSERT_TRUE(manager.ReadInstanceLayer(layer.get()));
    GameObject* point = manager.FindObject(500);
    ASSERT_NE(point, nullptr);
    EXPECT_TRUE(point->HasKind(kKindKeyPoint));
    EXPECT_EQ(point->mOwner, 2);
    EXPECT_EQ(point->mPosition, Vector3(100, 15384, 5));
    // The file holds degrees and the object radians: 180 becomes pi.
    EXPECT_FLOAT_EQ(point->mHeading, 3.14159265f);
    // A scale of 2 in the record is expected as 3 on each axis.
    EXPECT_EQ(point->mScale, Vector3(3, 3, 3));
    // The "$" of the written name comes back as a space.
    EXPECT_EQ(point->mGameName, "Hill 203");
    // The instance was added under a class name with no template, so both names are that class.
    EXPECT_EQ(point->mTemplateName, "KeyPoint");
    EXPECT_EQ(point->mClassName, "KeyPoint");
    // The cast gives null for a missing object and for one that is not visible, so the next
    // assertion covers both.
    auto* forest = dynamic_cast<VisibleObject*>(manager.FindObject(0x80000010u));
    ASSERT_NE(forest, nullptr);
    EXPECT_EQ(manager.GetVisibleRegistry().Find(0x80000010u), forest);
    EXPECT_EQ(GameObject::NameFromField(forest->mResourceName), "oak");
    // One past the highest loaded id of each kind: 500 gives 501, and 0x80000010 gives 0x80000011.
    EXPECT_EQ(manager.NextObjectId(false), 501u);
    EXPECT_EQ(manager.NextObjectId(true), 0x80000011u);
}

TEST_F(ClassFactoryTest, UnknownClassesFailWithTheirLogLines)
{
    {
        WorldFileWriter writer;
        writer.AddTemplate("Ghost", "Phantom", WorldRecord());
        auto file = WorldFileWriter::AsFile(writer.TemplateSection());
        // The enclosing block ends this log before the next one starts. If they overlapped, the
        // first destructor would clear the callback of the second.
        CapturedLog log;
        EXPECT_FALSE(mWorld.Manager().ReadTemplates(file.get()));
        EXPECT_TRUE(log.Contains("Template class name : Phantom not recognized!"));
        EXPECT_EQ(mWorld.Manager().GetTemplateCount(), 0);
    }
    {
        WorldFileWriter writer;
        WorldRecord first;
        first.mId = 1;
        // A good record goes first, so that the failure comes after one object has already been
        // read.
        writer.AddInstance("GameObject", first);
        writer.AddInstance("Phantom", WorldRecord());
        auto file = WorldFileWriter::AsFile(writer.InstanceLayer());
        CapturedLog log;
        EXPECT_FALSE(mWorld.Manager().ReadInstanceLayer(file.get()));
        EXPECT_TRUE(log.Contains("Error reading instance information. Aborting with load incomplete! "));
        // What was read before stays.
        EXPECT_NE(mWorld.Manager().FindObject(1), nullptr);
    }
}

TEST_F(ClassFactoryTest, CutSectionsFailAtEveryLength)
{
    WorldFileWriter writer;
    WorldRecord record;
    record.mId = 0x80000001u;
    record.mVisible = true;
    // The forest's own part is included so that some cuts fall inside it too.
    record.mTail = WorldFileWriter::ForestTail({});
    writer.AddTemplate("Tree", "Forest", record);
    writer.AddInstance("Forest", record);
    const std::string templates = writer.TemplateSection();
    const std::string layer = writer.InstanceLayer();
    ObjectManager& manager = mWorld.Manager();
    // Tries each proper prefix, from the empty file to one byte short. The manager is shared by
    // all rounds, so anything left behind by one cut would show up in the counts.
    for (size_t length = 0; length < templates.size(); ++length) {
        auto file = WorldFileWriter::AsFile(templates.substr(0, length));
        EXPECT_FALSE(manager.ReadTemplates(file.get())) << length;
        EXPECT_EQ(manager.GetTemplateCount(), 0) << length;
    }
    for (size_t length = 0; length < layer.size(); ++length) {
        auto file = WorldFileWriter::AsFile(layer.substr(0, length));
        EXPECT_FALSE(manager.ReadInstanceLayer(file.get())) << length;
        // The layer has a single instance, so unlike in the test above there is no earlier object
        // that may stay.
        EXPECT_EQ(manager.GetObjectCount(), 0) << length;
    }
}
