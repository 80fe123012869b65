/*
 * Checks a visible object from its defaults through loading, saving, registering and cloning to
 * the questions asked of it in play: where it may stand, whether a ray hits it, whether its cell
 * is visible and how much detail it gets. The tests run inside an ObjectWorld, and those on
 * culling and detail set up the terrain, observer or renderer through globals before asking the
 * object. The record tests also cut the input at each length within this class's own fields, to
 * show that a refused read leaves no half-read values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

#include "objects/VisibleObject.h"
#include "tests/objects/ObjectWorld.h"
#include "tools/WorldFileWriter.h"

namespace {

// The clamp flag is 5 rather than 1 to show that a nonzero value reads as true, and 0.25 is exact
// in binary, so the test can compare it for equality.
WorldRecord TreeRecord()
{
    WorldRecord r;
    r.mId = 40;
    r.mVisible = true;
    r.mVisualParam = 0.25f;
    r.mClampToGround = 5;
    r.mTiltToGround = 0;
    r.mResourceName = "oak";
    return r;
}

class VisibleObjectTest : public ::testing::Test {
protected:
    // The framework builds a new fixture for each test, so the registries start empty and the
    // counts below can be exact.
    ObjectWorld mWorld;
};

} // namespace

TEST_F(VisibleObjectTest, DefaultsAndKindBits)
{
    VisibleObject object;
    EXPECT_EQ(object.mKindBits, uint32_t(kKindGameObject | kKindVisibleObject));
    EXPECT_TRUE(object.mInitialized);
    // The sphere is smaller than the box's reach: a corner lies about 0.87 from the centre, so a
    // ray can pass through a corner of the box and still miss the sphere.
    EXPECT_EQ(object.mRadius, 0.7f);
    EXPECT_EQ(object.mBounds.mMin, Vector3(-0.5f, -0.5f, -0.5f));
    EXPECT_EQ(object.mBounds.mMax, Vector3(0.5f, 0.5f, 0.5f));
}

TEST_F(VisibleObjectTest, WorldRecordReadsFlagsAndResourceName)
{
    std::istringstream in(WorldFileWriter::Record(TreeRecord()));
    VisibleObject object;
    ASSERT_TRUE(object.LoadFromKAZ(in));
    EXPECT_EQ(object.mVisualParam, 0.25f);
    EXPECT_TRUE(object.mClampToGround);
    EXPECT_FALSE(object.mTiltToGround);
    EXPECT_EQ(GameObject::NameFromField(object.mResourceName), "oak");
    // The reader must stop exactly at the end of its record, since whatever follows in the stream
    // starts there.
    EXPECT_EQ(in.tellg(), std::streampos(VisibleObject::kWorldRecordSize));

    const std::string record = WorldFileWriter::Record(TreeRecord());
    // Starting at the base class's record size leaves the base part whole, so each cut falls
    // within the fields this class adds.
    for (size_t length = GameObject::kWorldRecordSize; length < record.size(); ++length) {
        std::istringstream cut(record.substr(0, length));
        VisibleObject partial;
        EXPECT_FALSE(partial.LoadFromKAZ(cut)) << length;
        // The name is the same fixed text wherever the cut falls, never part of "oak".
        EXPECT_EQ(GameObject::NameFromField(partial.mResourceName), "failhere") << length;
    }
}

TEST_F(VisibleObjectTest, RecordsRoundTrip)
{
    VisibleObject source;
    source.mId = 9;
    source.mVisualParam = 1.75f;
    source.mClampToGround = false;
    source.mVisible = false;
    source.mShowBounds = true;
    const std::string bytes = RecordBytes(source);
    ASSERT_EQ(bytes.size(), size_t(VisibleObject::kBinaryRecordSize));
    std::istringstream in(bytes);
    VisibleObject copy;
    ASSERT_TRUE(copy.ReadBinary(in));
    EXPECT_EQ(RecordBytes(copy), bytes);
    for (size_t length = GameObject::kBinaryRecordSize; length < bytes.size(); ++length) {
        std::istringstream cut(bytes.substr(0, length));
        VisibleObject partial;
        EXPECT_FALSE(partial.ReadBinary(cut)) << length;
        // The source was saved with the flag false, so true shows that the failed read did not
        // apply it, even where the cut comes after that field.
        EXPECT_TRUE(partial.mVisible) << length;
    }

    std::stringstream text;
    ASSERT_TRUE(source.WriteText(text));
    VisibleObject fromText;
    ASSERT_TRUE(fromText.ReadText(text));
    // Comparing through the binary form checks the fields of both classes at once; 1.75 is short
    // enough to survive the text exactly.
    EXPECT_EQ(RecordBytes(fromText), bytes);
}

TEST_F(VisibleObjectTest, UpdateKeepsTheObjectOnTheMap)
{
    VisibleObject object;
    object.mPosition = Vector3(-5, -3, -2);
    object.Update(0.1f);
    // The position is held at the map's lower edges in x and y, while the height of -2 is left
    // alone.
    EXPECT_EQ(object.mPosition, Vector3(0, 0, -2));
    // An inactive object is not moved back, so x stays at -5 after the next update.
    object.mActive = false;
    object.mPosition = Vector3(-5, 4, 0);
    object.Update(0.1f);
    EXPECT_EQ(object.mPosition.x, -5.0f);
}

TEST_F(VisibleObjectTest, RegistersInBothRegistriesOnce)
{
    auto* object = new VisibleObject;
    object->mId = 0x80000002u;
    object->Register();
    // Registering again must not add a second entry to either registry.
    object->Register();
    EXPECT_EQ(mWorld.Manager().GetObjectRegistry().GetCount(), 1);
    EXPECT_EQ(mWorld.Manager().GetVisibleRegistry().GetCount(), 1);
    EXPECT_EQ(mWorld.Manager().GetVisibleRegistry().Find(0x80000002u), object);
    // Deleting the object takes it out of both registries, so neither keeps a dangling pointer.
    delete object;
    EXPECT_EQ(mWorld.Manager().GetObjectRegistry().GetCount(), 0);
    EXPECT_EQ(mWorld.Manager().GetVisibleRegistry().GetCount(), 0);
}

TEST_F(VisibleObjectTest, ClonesLeaveAttachmentsBehind)
{
    VisibleObject source;
    source.mRadius = 3.0f;
    // The map owns its attachments through unique pointers, which cannot be copied, so the clone
    // starts with an empty map while plain fields such as the radius carry over.
    source.mAttachments[String("smoke")] = std::make_unique<VisibleAttachment>();
    std::unique_ptr<GameObject> clone(source.Clone());
    auto* visible = dynamic_cast<VisibleObject*>(clone.get());
    ASSERT_NE(visible, nullptr);
    EXPECT_EQ(visible->mRadius, 3.0f);
    EXPECT_TRUE(visible->mAttachments.empty());
    EXPECT_TRUE(visible->mIsClone);
}

TEST_F(VisibleObjectTest, RayNeedsBothSphereAndBox)
{
    VisibleObject object;
    object.mPosition = Vector3(10, 0, 0);
    const Vector3 origin(0, 0, 0);
    float distance = -1.0f;
    ASSERT_TRUE(object.IntersectRay(origin, Vector3(1, 0, 0), distance));
    // The distance is to the box's near face, 10 - 0.5; the sphere would have been entered
    // earlier, at 9.3.
    EXPECT_NEAR(distance, 9.5f, 1e-4f);

    // Within the radius of 0.7, outside the box's half width of 0.5.
    distance = -1.0f;
    EXPECT_FALSE(object.IntersectRay(Vector3(0, 0.6f, 0), Vector3(1, 0, 0), distance));
    // A miss leaves the caller's distance untouched.
    EXPECT_EQ(distance, -1.0f);

    // The box alone would be hit, but the sphere is smaller.
    object.mRadius = 0.1f;
    EXPECT_FALSE(object.IntersectRay(Vector3(0, 0.4f, 0), Vector3(1, 0, 0), distance));
}

TEST_F(VisibleObjectTest, VisibleCellTestsFivePoints)
{
    TerrainEngine& terrain = *gTestGame.mBattle.mTerrain;
    // One world unit per culling-image cell.
    const size_t side = TerrainEngine::kImageSide;
    std::vector<uint8_t> image(terrain.GetCullingImage().size(), 0);
    terrain.SetCullingImage(terrain.GetImageOrigin(), 1.0f, image);
    VisibleObject object;
    object.mRadius = 1.0f;
    object.mPosition = Vector3(1.5f, 1.5f, 0);
    EXPECT_FALSE(object.IsInVisibleCell());
    // (x - r, y - r) is the last point asked.
    image[0 * side + 0] = 1;
    terrain.SetCullingImage(terrain.GetImageOrigin(), 1.0f, image);
    EXPECT_TRUE(object.IsInVisibleCell());
    std::fill(image.begin(), image.end(), 0);
    // Row 2, column 0 holds the point (x - r, y + r), here (0.5, 2.5); the index is the row times
    // the side plus the column.
    image[2 * side + 0] = 1;
    terrain.SetCullingImage(terrain.GetImageOrigin(), 1.0f, image);
    EXPECT_TRUE(object.IsInVisibleCell());
    // Points off the grid are never visible.
    object.mPosition = Vector3(-100, 1.0e30f, 0);
    // 1.0e30 is far beyond the range of an int, so this covers more than a negative cell index.
    EXPECT_FALSE(object.IsInVisibleCell());
}

TEST_F(VisibleObjectTest, DetailLevelByDistanceZoomAndDevice)
{
    // Unzoomed, level 0 still holds at 340 and has ended by 350, and level 2 has begun by 750.
    // Zoomed, the steps come at 300 and 900, with the boundary itself belonging to the coarser
    // level. A device that does not allow the nearest detail gets level 1 even at a distance of
    // 10.
    struct Case {
        bool zoomed;
        bool deviceAllowsNearest;
        float distance;
        int level;
    } cases[] = {
        {false, true, 340, 0}, {false, true, 700, 1}, {false, true, 800, 2}, {false, true, 350, 1},
        {false, true, 750, 2}, {false, false, 10, 1}, {true, true, 290, 0},  {true, true, 300, 1},
        {true, true, 310, 1},  {true, true, 800, 1},  {true, true, 899, 1},  {true, true, 900, 2},
        {true, false, 100, 1},
    };
    for (const Case& c : cases) {
        gTestGame.mBattle.mObserver->mZoomed = c.zoomed;
        gRenderer.mAllowsNearestDetail = c.deviceAllowsNearest;
        gTestGame.mBattle.mObserver->mPosition = Vector3(100, 100, 0);
        VisibleObject object;
        // The offset is along y alone, so the distance to the observer is the case's number.
        object.mPosition = Vector3(100, 100 + c.distance, 0);
        object.UpdateDetailLevel();
        EXPECT_EQ(object.mDetailLevel, c.level) << c.distance << (c.zoomed ? " zoomed" : "");
    }
}
