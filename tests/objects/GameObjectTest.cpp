/*
 * Drives game objects through their ways in: fixed-size world records, binary and text saves,
 * property messages, cloning, lifetimes and resource files. Tests typically build an object inside
 * the fixture's ObjectWorld, feed it a record or a message, and then compare single fields or the
 * bytes that RecordBytes returns. Those bytes double as a snapshot, so equal bytes before and
 * after mean that no recorded field changed. The manager, the battle and the path manager are
 * reached through mWorld and the global gTestGame, so state set there must be in place before the
 * call that reads it. Refused input is checked twice: by the result, and by the line it leaves in
 * a CapturedLog.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/MathConstants.h"
#include "objects/GameObject.h"
#include "session/Arbiter.h"
#include "tests/objects/CapturedLog.h"
#include "tests/objects/ObjectWorld.h"
#include "tests/support/AllocationCount.h"
#include "tests/support/TestFolder.h"
#include "tools/WorldFileWriter.h"

namespace {

WorldRecord HillRecord()
{
    WorldRecord r;
    r.mId = 500;
    r.mOwner = 2;
    r.mWorldRef = 7;
    r.mPosition = Vector3(10, 20, 30);
    // The stored scale is not the loaded one: this 2 comes back from LoadFromKAZ as 3 on all three
    // axes.
    r.mScale = 2.0f;
    r.mHeadingDegrees = 90.0f;
    r.mUnitId = 31;
    r.mLifetime = 12.5f;
    // The dollar sign stands in the record where the loaded name has a space, so "Hill$203" is
    // expected back as "Hill 203".
    r.mGameName = "Hill$203";
    return r;
}

// Records which resource file reached it: the file's first word, or "none".
class ResourceProbe : public GameObject {
public:
    // A null file is a valid call and is counted like the others. mRead is set to "none" first, so
    // a text left by an earlier call cannot pass for a new result.
    void ReadResources(std::istream* file) override
    {
        ++mCalls;
        mRead = "none";
        if (file != nullptr)
            *file >> mRead;
    }
    int mCalls = 0;
    std::string mRead;
};

class GameObjectTest : public ::testing::Test {
protected:
    ObjectWorld mWorld;
};

} // namespace

TEST_F(GameObjectTest, WorldRecordConvertsAngleScaleAndName)
{
    std::istringstream in(WorldFileWriter::Record(HillRecord()));
    GameObject object;
    ASSERT_TRUE(object.LoadFromKAZ(in));
    EXPECT_EQ(object.mId, 500u);
    EXPECT_EQ(object.mOwner, 2);
    EXPECT_EQ(object.mWorldRef, 7);
    EXPECT_EQ(object.mPosition, Vector3(10, 20, 30));
    // The record holds degrees and the object radians: 90 becomes pi / 2. The orientation must
    // agree, which the next lines check by turning the X axis a quarter turn onto Y.
    EXPECT_FLOAT_EQ(object.mHeading, kPi / 2);
    const Vector3 turned = object.mOrientation.Rotate(Vector3::UnitX);
    EXPECT_NEAR(turned.x, 0.0f, 1e-5f);
    EXPECT_NEAR(turned.y, 1.0f, 1e-5f);
    EXPECT_EQ(object.mScale, Vector3(3, 3, 3));
    EXPECT_EQ(object.mUnitId, 31u);
    EXPECT_EQ(object.mLifetime, 12.5f);
    EXPECT_EQ(object.mGameName, "Hill 203");
    // The reader must consume exactly one record, because whatever follows in the stream belongs
    // to the next read.
    EXPECT_EQ(in.tellg(), std::streampos(GameObject::kWorldRecordSize));
    // The manager's counters now cover the id.
    EXPECT_EQ(mWorld.Manager().NextObjectId(false), 501u);
}

TEST_F(GameObjectTest, WorldRecordNameMayFillAllBytes)
{
    WorldRecord r = HillRecord();
    // 32 letters leave no room for a terminator inside the name field. With "tail" following
    // directly, a reader that searched for a terminator would return more than 32 letters.
    r.mGameName = std::string(32, 'N');
    std::istringstream in(WorldFileWriter::Record(r) + "tail");
    GameObject object;
    ASSERT_TRUE(object.LoadFromKAZ(in));
    EXPECT_EQ(object.mGameName, std::string(32, 'N').c_str());
}

TEST_F(GameObjectTest, ShortWorldRecordFailsAndKeepsTheObject)
{
    const std::string record = WorldFileWriter::Record(HillRecord());
    // Cuts the record at each length from empty to one byte short. A fresh object per length shows
    // that a failed load leaves the id and name at their defaults.
    for (size_t length = 0; length < record.size(); ++length) {
        CapturedLog log;
        std::istringstream in(record.substr(0, length));
        GameObject object;
        EXPECT_FALSE(object.LoadFromKAZ(in)) << length;
        EXPECT_EQ(object.mId, kNoObjectId) << length;
        // The name field begins at byte 40. A cut to 39 bytes fails in an earlier field without
        // the name message, while a cut to 40 leaves no byte of the name and logs it.
        EXPECT_EQ(object.mGameName.Length(), 0) << length;
        // Only a cut inside the name says so.
        EXPECT_EQ(log.Contains("Error reading game name"), length >= 40) << length;
    }
}

TEST_F(GameObjectTest, WorldRecordFromFileStopsAtItsEnd)
{
    auto file = WorldFileWriter::AsFile(WorldFileWriter::Record(HillRecord()) + "NEXT");
    ASSERT_NE(file, nullptr);
    GameObject object;
    GameObject* base = &object;
    // This is the overload for a C file. The four bytes after the record must still be unread
    // afterwards, so the loader may not leave the file position beyond its own record.
    ASSERT_TRUE(base->LoadFromKAZ(file.get()));
    // The fifth zero byte stays as the terminator, which EXPECT_STREQ needs after fread has filled
    // four.
    char next[5] = {};
    EXPECT_EQ(std::fread(next, 1, 4, file.get()), 4u);
    EXPECT_STREQ(next, "NEXT");
}

TEST_F(GameObjectTest, BinaryRecordRoundTrips)
{
    GameObject source;
    source.mPosition = Vector3(1, 2, 3);
    source.mHeading = 1.25f;
    // This is already a unit quaternion (0.36 + 0.64 = 1). It turns by about 1.287 radians, not
    // the 1.25 of mHeading, so the round trip also shows that both are stored independently.
    source.mOrientation = Quat(0, 0, 0.6f, 0.8f);
    source.mScale = Vector3(4, 5, 6);
    // The top bit is set, so an id squeezed through a signed or narrower type would not come back
    // the same.
    source.mId = 0x80000007u;
    source.mUnitId = 9;
    source.mActive = false;
    source.mIsClone = true;
    source.mLifetime = 3.5f;
    source.mTag = 77;
    source.mOwner = 3;
    const std::string bytes = RecordBytes(source);
    ASSERT_EQ(bytes.size(), size_t(GameObject::kBinaryRecordSize));
    // The record opens with a magic of four 0xF1 bytes. ReadBinary expects it too, since it is
    // handed the stream from its first byte.
    EXPECT_EQ(bytes.substr(0, 4), std::string(4, char(0xF1)));

    std::istringstream in(bytes);
    GameObject copy;
    ASSERT_TRUE(copy.ReadBinary(in));
    // Writing the copy again and comparing bytes covers every field in the record without naming
    // them one by one.
    EXPECT_EQ(RecordBytes(copy), bytes);
}

TEST_F(GameObjectTest, BinaryRecordRefusesWrongMagicAndShortRecords)
{
    GameObject source;
    source.mId = 12;
    const std::string bytes = RecordBytes(source);
    std::string wrong = bytes;
    // One wrong byte out of four is enough to refuse the record.
    wrong[0] = 0;
    std::istringstream in(wrong);
    GameObject object;
    EXPECT_FALSE(ReadObject(in, object).good());
    EXPECT_EQ(object.mId, kNoObjectId);

    std::istringstream afterMagic(wrong);
    EXPECT_FALSE(object.ReadBinary(afterMagic));
    // A wrong magic stops the read straight after its four bytes; the body is not consumed.
    EXPECT_EQ(afterMagic.tellg(), std::streampos(4));

    // Starting at 4 keeps the magic whole, so these cuts fail in the body. The same object can be
    // reused for all lengths because a refused record leaves its id at kNoObjectId, which is
    // checked each time.
    for (size_t length = 4; length < bytes.size(); ++length) {
        std::istringstream shortIn(bytes.substr(0, length));
        EXPECT_FALSE(ReadObject(shortIn, object).good()) << length;
        EXPECT_EQ(object.mId, kNoObjectId) << length;
    }
}

TEST_F(GameObjectTest, BinaryRecordRefusesValuesThatAreNotFinite)
{
    const float nan = std::nanf("");
    const float inf = INFINITY;
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas capture nothing. Each spoils one
        // component and leaves the others finite, so a check that skipped that field would let the
        // record through.
        void (*spoil)(GameObject&, float);
    } cases[] = {
        {"position", [](GameObject& o, float v) { o.mPosition.y = v; }},
        {"heading", [](GameObject& o, float v) { o.mHeading = v; }},
        {"orientation", [](GameObject& o, float v) { o.mOrientation.w = v; }},
        {"scale", [](GameObject& o, float v) { o.mScale.z = v; }},
        {"lifetime", [](GameObject& o, float v) { o.mLifetime = v; }},
    };
    for (const Case& c : cases)
        for (float value : {nan, inf, -inf}) {
            GameObject source;
            source.mId = 21;
            c.spoil(source, value);
            // Writing does not reject such values; the refusal happens on reading, before anything
            // reaches the object.
            std::istringstream in(RecordBytes(source));
            GameObject object;
            CapturedLog log;
            EXPECT_FALSE(object.ReadBinary(in)) << c.name << " " << value;
            // The message names id 21 although the object still holds kNoObjectId: the id is taken
            // from the record, not from the object being filled.
            EXPECT_TRUE(log.Contains("GameObject 21: saved record with a value that is not finite refused"))
                << c.name << " " << value;
            EXPECT_EQ(object.mId, kNoObjectId) << c.name << " " << value;
        }
}

TEST_F(GameObjectTest, TextRecordRoundTrips)
{
    GameObject source;
    source.mPosition = Vector3(1.5f, -2, 3);
    source.mHeading = 0.5f;
    source.mScale = Vector3(2, 2, 2);
    // The largest 32-bit value has to survive as unsigned text.
    source.mId = 0xFFFFFFFFu;
    source.mUnitId = 4;
    source.mIsClone = true;
    source.mLifetime = -1.0f;
    source.mTag = 5;
    source.mOwner = 4;
    std::stringstream text;
    ASSERT_TRUE(source.WriteText(text));
    // The position takes 12 characters and its line break one, which leaves "0." as the start of
    // the heading. The remaining digits of the heading are left open here.
    EXPECT_EQ(text.str().substr(0, 15), "<1.5, -2, 3>\n0.");
    GameObject copy;
    ASSERT_TRUE(copy.ReadText(text));
    // Comparing binary records demands bit-exact floats, so the text form may not lose precision
    // for these values.
    EXPECT_EQ(RecordBytes(copy), RecordBytes(source));

    // Flags read any non-zero integer as set.
    std::istringstream flags("<0, 0, 0>\n0\n<0, 0, 0, 1>\n<1, 1, 1>\n1\n2\n5\n-3\n-1\n0\n0\n");
    GameObject flagged;
    // Cleared first, so that a true afterwards can only have come from the text.
    flagged.mActive = false;
    ASSERT_TRUE(flagged.ReadText(flags));
    EXPECT_TRUE(flagged.mActive);
    EXPECT_TRUE(flagged.mIsClone);

    // The position is complete in this text, yet it must not reach the object: fields are taken
    // over only when the whole record has been read.
    std::istringstream cut("<1, 2, 3>\n0.5\n");
    GameObject untouched;
    EXPECT_FALSE(untouched.ReadText(cut));
    EXPECT_EQ(untouched.mPosition, Vector3());
}

TEST_F(GameObjectTest, MessagesWithTheirArgumentTypes)
{
    GameObject object;
    MessageArg none;
    MessageArg position;
    position.SetVector3(Vector3(4, 5, 6));
    EXPECT_EQ(object.SetProperty(ObjectSymbol::kPosition, position, none), 1);
    EXPECT_EQ(object.mPosition, Vector3(4, 5, 6));
    position.SetVector3(Vector3(7, 8, 9));
    // A second symbol with the same effect as kPosition.
    EXPECT_EQ(object.SetProperty(ObjectSymbol::kPositionAlt, position, none), 1);
    EXPECT_EQ(object.mPosition, Vector3(7, 8, 9));
    EXPECT_EQ(object.SetProperty(ObjectSymbol::kScale, position, none), 1);
    EXPECT_EQ(object.mScale, Vector3(7, 8, 9));

    MessageArg turn;
    // Setting the orientation also updates the heading, wrapped to a positive angle: -pi / 2
    // becomes 3 pi / 2.
    turn.SetQuat(Quat::FromAxisAngle(Vector3::UnitZ, -kPi / 2));
    EXPECT_EQ(object.SetProperty(ObjectSymbol::kOrientation, turn, none), 1);
    EXPECT_NEAR(object.mHeading, 3 * kPi / 2, 1e-5f);

    // Headings wrap by whole turns: -pi / 2 gains one turn, and 5 pi loses two to give pi. Exactly
    // 2 pi stays 2 pi, so the upper end is inclusive. An infinite heading becomes 0 and still
    // counts as handled.
    struct HeadingCase {
        float in;
        float out;
    } headings[] = {{-kPi / 2, 3 * kPi / 2}, {2 * kPi, 2 * kPi}, {5 * kPi, kPi}, {0.0f, 0.0f}, {INFINITY, 0.0f}};
    for (const HeadingCase& c : headings) {
        MessageArg heading;
        heading.SetFloat(c.in);
        EXPECT_EQ(object.SetProperty(ObjectSymbol::kHeading, heading, none), 1);
        EXPECT_NEAR(object.mHeading, c.out, 1e-5f) << c.in;
    }
    // A huge heading ends inside one turn rather than looping for ever.
    MessageArg huge;
    // Neighbouring floats near 1e30 are about 7.6e22 apart, so subtracting one turn at a time
    // would never change the value.
    huge.SetFloat(1.0e30f);
    object.SetProperty(ObjectSymbol::kHeading, huge, none);
    EXPECT_GE(object.mHeading, 0.0f);
    EXPECT_LE(object.mHeading, 2 * kPi);

    EXPECT_EQ(object.SetProperty(ObjectSymbol::kUnitId, MessageArg(uint32_t(55)), none), 1);
    EXPECT_EQ(object.mUnitId, 55u);
    // kActive answers 0 even when it takes effect, so the return value alone does not tell a
    // handled message from an ignored one. Signed and unsigned integers are both accepted, and
    // non-zero means active.
    EXPECT_EQ(object.SetProperty(ObjectSymbol::kActive, MessageArg(int32_t(0)), none), 0);
    EXPECT_FALSE(object.mActive);
    EXPECT_EQ(object.SetProperty(ObjectSymbol::kActive, MessageArg(uint32_t(3)), none), 0);
    EXPECT_TRUE(object.mActive);

    // Symbols that a plain object does not handle, including numbers such as -1 and 1000, answer 0
    // without failing.
    for (int symbol : {3, 28, 29, 125, 1000, -1})
        EXPECT_EQ(object.SetProperty(symbol, position, none), 0) << symbol;
}

TEST_F(GameObjectTest, MessagesWithWrongArgumentsAreIgnoredWithALogLine)
{
    GameObject object;
    object.mPosition = Vector3(1, 1, 1);
    MessageArg none;
    MessageArg nullVector;
    // The tag says vector but there is no payload, so a receiver that checked only the tag would
    // dereference null.
    nullVector.SetVector3Ref(nullptr);
    MessageArg text;
    text.SetString("x");
    struct Case {
        int32_t symbol;
        // The rows point at the arguments above, which therefore have to outlive the table.
        const MessageArg* arg;
    } cases[] = {{ObjectSymbol::kPosition, &none},    {ObjectSymbol::kPosition, &nullVector},
                 {ObjectSymbol::kPositionAlt, &text}, {ObjectSymbol::kOrientation, &nullVector},
                 {ObjectSymbol::kScale, &text},       {ObjectSymbol::kHeading, &text},
                 {ObjectSymbol::kUnitId, &text},      {ObjectSymbol::kActive, &none},
                 {ObjectSymbol::kUpdate, &nullVector}};
    const std::string before = RecordBytes(object);
    for (const Case& c : cases) {
        CapturedLog log;
        EXPECT_EQ(object.SetProperty(c.symbol, *c.arg, none), 0) << c.symbol;
        // Since 0 can also come from a handled or an unknown symbol, the log line is what proves
        // the refusal.
        EXPECT_TRUE(log.Contains("ignored symbol " + std::to_string(c.symbol))) << c.symbol;
    }
    EXPECT_EQ(RecordBytes(object), before);
}

TEST_F(GameObjectTest, LifetimeRunsOutIntoTheRemovalQueue)
{
    auto* object = new GameObject;
    object->mId = 0x80000005u;
    // Two steps of 2 leave 1 second, so nothing is queued yet; the third step overruns it. That
    // step goes through kUpdate, which must do the same as calling Update directly.
    object->mLifetime = 5.0f;
    object->Register();
    object->Update(2.0f);
    object->Update(2.0f);
    EXPECT_FALSE(mWorld.Manager().IsQueuedForRemoval(object->mId));
    MessageArg dt;
    dt.SetFloat(2.0f);
    EXPECT_EQ(object->SetProperty(ObjectSymbol::kUpdate, dt, MessageArg()), 1);
    EXPECT_TRUE(mWorld.Manager().IsQueuedForRemoval(object->mId));
    // The object becomes inactive at once, while it is still waiting in the queue.
    EXPECT_FALSE(object->mActive);

    GameObject forever;
    forever.mId = 0x80000006u;
    for (int i = 0; i < 5; ++i)
        forever.Update(100.0f);
    // -1 is the default and means no limit: it is not counted down, however much time passes.
    EXPECT_EQ(forever.mLifetime, -1.0f);
}

TEST_F(GameObjectTest, NetworkObjectsRunOutThroughTheRouter)
{
    gTestGame.mBattle.mArbiter = std::make_unique<Arbiter>();
    gTestGame.mBattle.mArbiter->SetMode(Arbiter::kModeSingle, false);
    auto* object = new GameObject;
    // This id has its top bit clear, unlike those in the previous test, and the battle is given an
    // arbiter before the object runs out.
    object->mId = 12;
    object->mLifetime = 1.0f;
    object->Register();
    // 0.0005 seconds remain, yet the object is queued: a lifetime counts as run out slightly
    // before it reaches zero.
    object->Update(0.9995f);
    EXPECT_TRUE(mWorld.Manager().IsQueuedForRemoval(12));
    // gTestGame is global, so an arbiter left here would still be set for later code.
    gTestGame.mBattle.mArbiter.reset();
}

TEST_F(GameObjectTest, RegisterEntersOnceAndTheDestructorLeaves)
{
    auto* object = new GameObject;
    object->mId = 0x80000001u;
    object->Register();
    // Registering again must not add a second entry, or the destructor would leave a dangling one
    // behind.
    object->Register();
    auto& registry = mWorld.Manager().GetObjectRegistry();
    EXPECT_EQ(registry.GetCount(), 1);
    EXPECT_EQ(mWorld.Manager().FindObject(0x80000001u), object);
    delete object;
    EXPECT_EQ(registry.GetCount(), 0);
    EXPECT_EQ(mWorld.Manager().FindObject(0x80000001u), nullptr);
}

TEST_F(GameObjectTest, ClonesStartAfresh)
{
    GameObject source;
    source.mId = 3;
    source.mUnitId = 8;
    source.mWorldRef = 4;
    source.mTag = 6;
    source.mGameName = "name";
    // The script table has to be set up before entries can be stored; without this call
    // SetScriptEntry has no effect.
    source.ClearScriptEntries();
    source.SetScriptEntry(7, 70);
    source.Register();
    // The clone is not registered, so the caller owns it and has to delete it.
    std::unique_ptr<GameObject> clone(source.Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->mIsClone);
    EXPECT_FALSE(clone->mRegistered);
    EXPECT_EQ(clone->mUnitId, kNoObjectId);
    EXPECT_EQ(clone->mWorldRef, 4);
    EXPECT_EQ(clone->mTag, 6u);
    EXPECT_EQ(clone->mGameName, "name");
    EXPECT_EQ(clone->GetScriptEntry(7), 70);
    // Changed after cloning: the clone must keep 70, so the two may not share one table.
    source.SetScriptEntry(7, 1);
    EXPECT_EQ(clone->GetScriptEntry(7), 70);
    // The clone is no entry of the registry: deleting it leaves the source's entry.
    clone.reset();
    EXPECT_EQ(mWorld.Manager().FindObject(3), &source);
}

// Effects and rounds are made from their templates and deleted all through a battle. Once one
// has been deleted, the next one made from the template takes nothing from the heap: its storage
// is the deleted one's, its names share the template's buffers and its script table is part of
// it. The clone is still the template's copy in every field.
TEST_F(GameObjectTest, ACloneAfterADeletedOneTakesNothingFromTheHeap)
{
    if (!AllocationCount::Available())
        GTEST_SKIP() << "no allocation hooks in this build";
    GameObject source;
    source.mTemplateName = "MuzzleFlash";
    source.mClassName = "MuzzleFlash";
    source.mGameName = "Flash$1";
    source.ClearScriptEntries();
    source.SetScriptEntry(2, 20);
    ObjectManager& manager = mWorld.Manager();
    // The warm-up: this first clone may use the heap. Deleting it leaves behind the storage that
    // the counted clones reuse.
    delete manager.CreateFromTemplate(&source, 1, nullptr, 700);
    for (ObjectId id = 701; id < 704; ++id) {
        GameObject* clone = nullptr;
        {
            // The inner block limits the count to the creation, so the checks that follow cannot
            // add to it.
            const AllocationCount allocations;
            clone = manager.CreateFromTemplate(&source, 2, nullptr, id);
            EXPECT_EQ(allocations.Count(), 0) << "clone " << id;
        }
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(manager.FindObject(id), clone);
        EXPECT_EQ(clone->mOwner, 2);
        EXPECT_EQ(clone->mTemplateName, "MuzzleFlash");
        // The dollar sign stays here, because only loading a world record turns it into a space.
        EXPECT_EQ(clone->mGameName, "Flash$1");
        // Seven characters and a terminator make 8, so the clone's buffer has no spare room.
        EXPECT_EQ(clone->mGameName.GetCapacity(), 8u);
        EXPECT_EQ(clone->GetScriptEntry(2), 20);
        EXPECT_EQ(clone->GetScriptEntry(3), -1);
        EXPECT_EQ(RecordBytes(*clone).size(), RecordBytes(source).size());
        // Deleting is counted as well: handing the storage back for reuse may not allocate either.
        const AllocationCount allocations;
        delete clone;
        EXPECT_EQ(allocations.Count(), 0);
    }
    EXPECT_EQ(manager.FindObject(703), nullptr);
}

TEST_F(GameObjectTest, ScriptEntries)
{
    GameObject object;
    EXPECT_EQ(object.GetScriptEntry(0), -1);
    // No table exists yet, so the write is dropped and the read still answers -1.
    object.SetScriptEntry(0, 5);
    EXPECT_EQ(object.GetScriptEntry(0), -1);
    object.ClearScriptEntries();
    for (int i = 0; i < GameObject::kScriptEventCount; ++i)
        EXPECT_EQ(object.GetScriptEntry(i), -1);
    object.SetScriptEntry(11, 9);
    // 11 is the last valid index. 12 and -1 fall just outside on either side and are ignored, not
    // written past the table.
    object.SetScriptEntry(12, 9);
    object.SetScriptEntry(-1, 9);
    EXPECT_EQ(object.GetScriptEntry(11), 9);
    EXPECT_EQ(object.GetScriptEntry(12), -1);
}

TEST_F(GameObjectTest, SidesAndHostility)
{
    RulesEngine& rules = *gTestGame.mBattle.mRulesEngine;
    rules.mLocalForce = 1;
    for (int i = 1; i <= 3; ++i)
        rules.mForces[size_t(i)] = std::make_unique<Force>("Force", i, false);
    // Forces 1 and 3 share team 1, and force 1 is local. Hostility follows the team, not the
    // force: owner 2 is hostile, while owner 3 is not, although it is another force.
    rules.SetForceTeam(1, 1);
    rules.SetForceTeam(2, 2);
    rules.SetForceTeam(3, 1);
    GameObject object;
    EXPECT_TRUE(object.HasNoOwner());
    EXPECT_FALSE(object.IsHostile());
    object.mOwner = 2;
    EXPECT_EQ(object.GetSide(), 2);
    EXPECT_TRUE(object.IsHostile());
    object.mOwner = 3;
    EXPECT_FALSE(object.IsHostile());
}

TEST_F(GameObjectTest, AlignUpAxisTurnsUpAndKeepsHeading)
{
    GameObject object;
    object.mHeading = 1.0f;
    object.AlignUpAxis(Vector3(1, 0, 0));
    const Vector3 up = object.mOrientation.Rotate(Vector3::UnitZ);
    EXPECT_NEAR(up.x, 1.0f, 1e-4f);
    EXPECT_NEAR(up.z, 0.0f, 1e-4f);
    // Only the orientation changes. This differs from the kOrientation message, which derives the
    // heading anew.
    EXPECT_EQ(object.mHeading, 1.0f);
}

class ResourceFileTest : public GameObjectTest {
protected:
    void SetUp() override
    {
        mFolder = testsupport::FreshTestFolder("resources");
        gTestGame.mPathManager = std::make_unique<PathManager>();
        gTestGame.mPathManager->SetFolders(String(mFolder.c_str()));
    }
    void TearDown() override { std::filesystem::remove_all(mFolder); }
    // Writes the file's own name as its content, so the first word read by a ResourceProbe tells
    // which file was opened. This works only for names without spaces.
    void Put(const std::string& name) { std::ofstream(mFolder / name) << name << '\n'; }

    std::filesystem::path mFolder;
};

TEST_F(ResourceFileTest, CandidatesInOrder)
{
    // The expected order is the season's variant, then the name with ".rsc", then the bare name.
    // In these rows season 1 picks Winter, while 0 and 2 pick Fall. A name that already ends in
    // ".rsc" is opened as it stands, even if a season variant of it exists.
    struct Case {
        int season;
        const char* resource;
        std::vector<std::string> files;
        const char* read;
    } cases[] = {
        {0, "tank", {"tank-Fall.rsc", "tank.rsc", "tank"}, "tank-Fall.rsc"},
        {2, "tank", {"tank-Fall.rsc", "tank-Winter.rsc"}, "tank-Fall.rsc"},
        {1, "tank", {"tank-Fall.rsc", "tank-Winter.rsc"}, "tank-Winter.rsc"},
        {0, "tank", {"tank.rsc", "tank"}, "tank.rsc"},
        {0, "tank", {"tank"}, "tank"},
        {0, "tank.rsc", {"tank.rsc", "tank.rsc-Fall.rsc"}, "tank.rsc"},
    };
    for (const Case& c : cases) {
        // Files from the previous row would otherwise be found first and hide a wrong order.
        std::filesystem::remove_all(mFolder);
        std::filesystem::create_directories(mFolder);
        for (const std::string& file : c.files)
            Put(file);
        gTestGame.mBattle.mTerrain->SetSeason(c.season);
        ResourceProbe probe;
        GameObject::NameToField(c.resource, probe.mResourceName);
        probe.LoadResources();
        // One call per load: the search ends at the first file found.
        EXPECT_EQ(probe.mCalls, 1) << c.read;
        EXPECT_EQ(probe.mRead, c.read);
    }
}

TEST_F(ResourceFileTest, MissingAndRefusedNames)
{
    ResourceProbe probe;
    probe.mTemplateName = "T72";
    {
        CapturedLog log;
        GameObject::NameToField("absent", probe.mResourceName);
        probe.LoadResources();
        // The message names the template, not the resource, and ReadResources is not called at all
        // for a missing file.
        EXPECT_TRUE(log.Contains("Could not open resource file(s) for T72"));
        EXPECT_EQ(probe.mCalls, 0);
    }
    Put("secret");
    // Path separators, a drive colon and a control character each refuse the name before any file
    // is read.
    for (const char* bad : {"..\\secret", "../secret", "x/secret", "c:secret", "sec\nret"}) {
        CapturedLog log;
        GameObject::NameToField(bad, probe.mResourceName);
        probe.LoadResources();
        EXPECT_EQ(probe.mCalls, 0) << bad;
        EXPECT_TRUE(log.Contains("refused resource file name")) << bad;
    }
    // A full 32-byte field without terminator is a name of 32 letters, not an overrun.
    std::memset(probe.mResourceName, 'r', sizeof probe.mResourceName);
    Put(std::string(32, 'r'));
    probe.LoadResources();
    EXPECT_EQ(probe.mRead, std::string(32, 'r'));

    // These names mean that no file is wanted. ReadResources still runs once, without a file to
    // read from, unlike the missing and refused names, which end in no call.
    for (const char* none : {"", "failhere"}) {
        ResourceProbe empty;
        GameObject::NameToField(none, empty.mResourceName);
        empty.LoadResources();
        EXPECT_EQ(empty.mCalls, 1);
        EXPECT_EQ(empty.mRead, "none");
    }
}
