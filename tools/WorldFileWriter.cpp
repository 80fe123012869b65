// Writes world files section by section, and reads their text source.
#include "tools/WorldFileWriter.h"

#include <bit>
#include <cctype>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "objects/ObjectKind.h"
#include "tools/QuadrantFileWriter.h"
#include "tools/SourceLines.h"

namespace {

// Writes the words back to back with no count of its own. EnvironmentRecord relies on that for its
// fixed triples, and ScriptLayers puts the counts out itself before calling.
void PutWords(std::string& out, const int32_t* words, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        WorldFileWriter::PutI32(out, words[i]);
}

} // namespace

// The float goes out as its exact bit pattern through PutU32, with no rounding and no text form,
// so it takes four bytes in the same byte order as the integers around it.
void WorldFileWriter::PutFloat(std::string& out, float value)
{
    PutU32(out, std::bit_cast<uint32_t>(value));
}

// A fixed-width field: longer text is cut at size bytes and shorter text is filled with zero
// bytes, so whatever follows keeps its offset. "abc" in a field of 8 becomes the three letters and
// five zeros. Text of size bytes or more fills the field and leaves no terminating zero.
void WorldFileWriter::PutText(std::string& out, const std::string& text, size_t size)
{
    std::string field = text.substr(0, size);
    field.resize(size, '\0');
    out += field;
}

// Lays out one object: the common part, then the visible, physical, actor and unit parts in that
// order, each present when its flag is set, then the class's own tail bytes. The flags themselves
// are not written, so a reader has to know from the class name which parts follow; a flag that
// disagrees with the class shifts everything behind it.
std::string WorldFileWriter::Record(const WorldRecord& r)
{
    std::string out;
    PutU32(out, r.mId);
    PutI32(out, r.mOwner);
    PutI32(out, r.mWorldRef);
    PutFloat(out, r.mPosition.x);
    PutFloat(out, r.mPosition.y);
    PutFloat(out, r.mPosition.z);
    PutFloat(out, r.mScale);
    PutFloat(out, r.mHeadingDegrees);
    PutI32(out, r.mUnitId);
    PutFloat(out, r.mLifetime);
    PutName(out, r.mGameName);
    if (r.mVisible) {
        PutFloat(out, r.mVisualParam);
        PutI32(out, r.mClampToGround);
        PutI32(out, r.mTiltToGround);
        PutName(out, r.mResourceName);
    }
    if (r.mPhysical) {
        PutFloat(out, r.mBody.mMass);
        PutU32(out, r.mBody.mCollisionFlags);
        for (uint32_t armour : r.mBody.mArmour)
            PutU32(out, armour);
        PutU32(out, r.mBody.mHitPoints);
        PutFloat(out, r.mBody.mFactorB);
        PutI32(out, r.mBody.mDamageState);
    }
    if (r.mActor) {
        for (const std::string& weapon : r.mVehicle.mWeapons)
            PutName(out, weapon);
        for (float value : {r.mVehicle.mSpeed, r.mVehicle.mMaxSlope, r.mVehicle.mMaxAcceleration, r.mVehicle.mAgility,
                            r.mVehicle.mFactorC, r.mVehicle.mFactorA})
            PutFloat(out, value);
        PutU32(out, r.mVehicle.mEquipment);
        PutI32(out, r.mVehicle.mWorldValue1);
        PutI32(out, r.mVehicle.mWorldValue2);
    }
    if (r.mUnit) {
        for (const std::string& member : r.mMembers)
            PutName(out, member);
        PutI32(out, r.mFormation);
        PutI32(out, r.mRulesOfEngagement);
    }
    // The tail is already in file form, built by one of the Tail functions or by PutFloat or
    // PutI32, so it is appended untouched and has to come last.
    out += r.mTail;
    return out;
}

// Writes exactly five pairs, 40 bytes, whatever the list holds: missing points are filled with a
// default RecordPoint and points past the fifth are dropped. No count is stored, so a caller that
// must not lose points checks for five beforehand, as ParseSource does.
std::string WorldFileWriter::PointPairs(const std::vector<RecordPoint>& points)
{
    std::string out;
    for (size_t i = 0; i < 5; ++i) {
        const RecordPoint point = i < points.size() ? points[i] : RecordPoint();
        PutFloat(out, point.x);
        PutFloat(out, point.y);
    }
    return out;
}

// The five-pair block has a fixed size, so the width sits at byte 40 of the tail and the material
// name at byte 44, however many points the road has.
std::string WorldFileWriter::RoadTail(const std::vector<RecordPoint>& points, float width, const std::string& material)
{
    std::string out = PointPairs(points);
    PutFloat(out, width);
    PutName(out, material);
    return out;
}

// A junction has no point list; its tail is the size and then the four material names in the order
// given, which is the order they stand in on the source line.
std::string WorldFileWriter::JunctionTail(float size, const std::array<std::string, 4>& materials)
{
    std::string out;
    PutFloat(out, size);
    for (const std::string& name : materials)
        PutName(out, name);
    return out;
}

std::string WorldFileWriter::SwampTail(const std::vector<RecordPoint>& outline, float level)
{
    std::string out = PointPairs(outline);
    PutFloat(out, level);
    return out;
}

// Also serves the radius classes: FieldReader turns a radius into a point that far along x from
// the centre and stores it with this same layout.
std::string WorldFileWriter::CornerTail(float x, float y)
{
    std::string out;
    PutFloat(out, x);
    PutFloat(out, y);
    return out;
}

// Two names first, then the two integers. FieldReader passes the words of "aircraft" as side1 and
// other, and the values of "sorties" and "cost" after them.
std::string WorldFileWriter::CASTail(const std::string& side1, const std::string& other, int32_t sorties, int32_t cost)
{
    std::string out;
    PutName(out, side1);
    PutName(out, other);
    PutI32(out, sorties);
    PutI32(out, cost);
    return out;
}

std::string WorldFileWriter::KeyPathTail(const std::vector<RecordPoint>& points, int32_t link)
{
    std::string out = PointPairs(points);
    PutI32(out, link);
    return out;
}

// The statement order is the field order in the file. Floats and integers are both four bytes
// wide, so swapping two of them would keep the size right and still have each read as the other's
// bits; a new or moved field has to match the reader exactly.
std::string WorldFileWriter::WeaponTail(const WeaponFields& f)
{
    std::string out;
    PutName(out, f.mEmittor);
    PutName(out, f.mRotator);
    for (float value : f.mTurret)
        PutFloat(out, value);
    PutName(out, f.mElevator);
    for (float value : f.mBarrel)
        PutFloat(out, value);
    for (uint32_t value : {f.mMinRange, f.mMaxRange, f.mRounds})
        PutU32(out, value);
    PutFloat(out, f.mReload);
    for (uint32_t value : {f.mSpare, f.mTurretLocked, f.mDependsOnMain, f.mFollowsMain, f.mValues[0], f.mValues[1]})
        PutU32(out, value);
    PutName(out, f.mSound);
    PutU32(out, f.mKind);
    PutName(out, f.mFlash);
    PutFloat(out, f.mFlashScale);
    PutU32(out, f.mNumbered);
    PutFloat(out, f.mSpeedLimit);
    return out;
}

// Produces text, not record bytes: one line for each pair, such as "tree 3 pine" for index 3 and
// kit "pine". The pairs keep their order, and repeated indices are not merged.
std::string WorldFileWriter::ForestResourceText(const std::vector<std::pair<int, std::string>>& kinds)
{
    std::string out;
    for (const auto& [index, kit] : kinds)
        out += "tree " + std::to_string(index) + " " + kit + "\n";
    return out;
}

// Setting mVisible is what makes Record write the visual fields and the resource name; without it
// the resource would be set and left out of the file.
WorldRecord WorldFileWriter::VisibleRecord(float x, float y, const std::string& resource)
{
    WorldRecord record;
    record.mPosition = Vector3(x, y, 0.0f);
    record.mVisible = true;
    record.mResourceName = resource;
    return record;
}

// Leaves the part flags at their defaults, so just the position is filled in. ParseSource uses it
// for swamps, which take no resource name.
WorldRecord WorldFileWriter::PlainRecord(float x, float y)
{
    WorldRecord record;
    record.mPosition = Vector3(x, y, 0.0f);
    return record;
}

namespace {

// Takes the record by value so the caller's copy stays as it was. It makes sure a "Unit" carries
// its member, formation and rules fields even when the caller passed a bare record, as
// MissionTemplates does for its platoon. The comparison is exact, capital letter included.
WorldRecord ForClass(const std::string& className, WorldRecord record)
{
    if (className == "Unit")
        record.mUnit = true;
    return record;
}

} // namespace

// A template entry is its name, its class name and then the record. The bytes are fixed at this
// moment, so changing the record afterwards has no effect on the entry.
void WorldFileWriter::AddTemplate(const std::string& name, const std::string& className, const WorldRecord& record)
{
    std::string entry;
    PutName(entry, name);
    PutName(entry, className);
    entry += Record(ForClass(className, record));
    mTemplates.push_back(entry);
}

// An instance entry starts with a zero word and the class name where a template has its two names.
// The id must already be in the record, which is why ParseSource holds its instances back until
// the ids are settled.
void WorldFileWriter::AddInstance(const std::string& className, const WorldRecord& record)
{
    std::string entry;
    PutU32(entry, 0);
    PutName(entry, className);
    entry += Record(ForClass(className, record));
    mInstances.push_back(entry);
}

// The count comes first and the entries follow with nothing between them. An empty list gives just
// a zero count, the same four bytes Write puts out when it has no templates.
std::string WorldFileWriter::Section(const std::vector<std::string>& entries)
{
    std::string out;
    PutI32(out, int32_t(entries.size()));
    for (const std::string& entry : entries)
        out += entry;
    return out;
}

// Mixes fixed texts and numbers with the caller's fields. The sequence of fields here is mirrored
// by the size table in GameDataFieldEnds, so adding, removing or moving one means changing both.
std::string WorldFileWriter::GameDataBlock(const GameDataFields& f)
{
    std::string out;
    PutName(out, "Mission");
    PutName(out, "Author");
    PutI32(out, f.mForceCount);
    for (int32_t faction : f.mFactions)
        PutI32(out, faction);
    for (const char* name : {"Blue", "Red", "Green", "Grey"})
        PutName(out, name);
    for (int32_t value : f.mReinforcements)
        PutI32(out, value);
    PutI32(out, f.mRulesValue);
    for (const std::string& team : f.mTeams)
        PutName(out, team);
    PutName(out, "Briefing");
    PutI32(out, 7);
    PutName(out, "Debriefing");
    for (int i = 0; i < 8; ++i)
        PutI32(out, 100 + i);
    return out;
}

// Gives the offset just past each field of GameDataBlock, counted from the start of the block: 32,
// 64, 68, 72 and so on to 460. The table has 31 entries, twelve names of 32 bytes and nineteen
// integers of 4, in the order GameDataBlock writes them.
std::vector<int> WorldFileWriter::GameDataFieldEnds()
{
    const int sizes[] = {32, 32, 4,  4,  4,  4, 4,  32, 32, 32, 32, 4, 4, 4, 4, 4,
                         32, 32, 32, 32, 32, 4, 32, 4,  4,  4,  4,  4, 4, 4, 4};
    std::vector<int> ends;
    int at = 0;
    // Adds the size before storing, so each entry is the end of its field and not the start.
    for (int size : sizes)
        ends.push_back(at += size);
    return ends;
}

// Fields are found by position, so the runs of zero bytes matter as much as the values: they hold
// the places of fields that are not set here. The first run is 36 bytes after two integers, which
// puts the directional values at byte 44, the ambient ones at 68 and the background at 92.
std::string WorldFileWriter::EnvironmentRecord(const EnvironmentFields& f)
{
    std::string out;
    PutI32(out, f.mTimeOfDay);
    PutI32(out, f.mDayLength);
    out.append(36, '\0');
    PutWords(out, f.mDirectional.data(), 3);
    out.append(12, '\0');
    PutWords(out, f.mAmbient.data(), 3);
    out.append(12, '\0');
    for (uint32_t value : f.mBackground)
        PutU32(out, value);
    out.append(36, '\0');
    PutName(out, f.mCloudName);
    PutFloat(out, 0.0f);
    for (float value :
         {f.mCloudScale, f.mCloudOffsetU, f.mCloudOffsetV, f.mCloudHeight, f.mCloudSpeedU, f.mCloudSpeedV})
        PutFloat(out, value);
    for (const std::string& name : f.mWaterNames)
        PutName(out, name);
    out.append(24, '\0');
    for (float value : {f.mWaterScale, f.mWaterSpeedU, f.mWaterSpeedV, f.mFogStart, f.mFogEnd})
        PutFloat(out, value);
    out.append(64, '\0');
    PutU32(out, f.mSeason);
    PutName(out, f.mAmbientSound);
    PutFloat(out, f.mAmbientVolume);
    PutName(out, f.mSoundA);
    PutFloat(out, f.mSoundAVolume);
    PutName(out, f.mSoundB);
    PutFloat(out, f.mSoundBVolume);
    PutFloat(out, f.mInterval);
    PutFloat(out, f.mSpread);
    return out;
}

// Writes the global types with their count, then the number of groups, the number of programs over
// all groups, and then each group as its own count followed by its programs. Groups of two and one
// programs give 2, 3, then 2 with its programs and 1 with its program.
std::string WorldFileWriter::ScriptLayers(const std::vector<int32_t>& globalTypes,
                                          const std::vector<std::vector<ScriptProgramWords>>& groups)
{
    std::string out;
    PutI32(out, int32_t(globalTypes.size()));
    PutWords(out, globalTypes.data(), globalTypes.size());
    // The total stands ahead of the first group in the file, so it has to be summed before any
    // group is written.
    size_t programs = 0;
    for (const auto& group : groups)
        programs += group.size();
    PutI32(out, int32_t(groups.size()));
    PutI32(out, int32_t(programs));
    for (const auto& group : groups) {
        PutI32(out, int32_t(group.size()));
        for (const ScriptProgramWords& program : group) {
            PutI32(out, program.mEventType);
            PutI32(out, int32_t(program.mLocalTypes.size()));
            PutWords(out, program.mLocalTypes.data(), program.mLocalTypes.size());
            // The instruction count is taken from the program as given and is not worked out from
            // mWords, so whoever fills ScriptProgramWords keeps the two in step.
            PutI32(out, program.mInstructionCount);
            PutWords(out, program.mWords.data(), program.mWords.size());
        }
    }
    return out;
}

// Builds the section through a throwaway writer. Both templates share one default record;
// AddTemplate turns the platoon's copy into a unit record because its class is "Unit". The platoon
// comes first when it is asked for, so the marker's place in the list depends on the flag.
std::string WorldFileWriter::MissionTemplates(bool withPlatoon)
{
    WorldFileWriter writer;
    WorldRecord record;
    if (withPlatoon)
        writer.AddTemplate("Platoon", "Unit", record);
    writer.AddTemplate("Marker", "GameObject", record);
    return writer.TemplateSection();
}

// Builds the whole file in memory in the order the steps are numbered through here: signature,
// header values, environment, game data, terrain, templates, scripts and layers, with marker words
// between sections. If ends is given, it receives the offset just past each step, which lets a
// caller tell which section a byte belongs to or pick a place to cut.
std::string WorldFileWriter::Write(const WorldFileContents& c, std::array<size_t, kStepCount>* ends)
{
    std::string out;
    std::array<size_t, kStepCount> at{};
    // Each marker is the same word except at the step named by mWrongMarkerAt, where a different
    // word goes out in its place. The size does not change, so all later offsets stay as they
    // were. For kStepLayers the change applies after every layer, as they share that step.
    auto marker = [&](int step) { PutU32(out, c.mWrongMarkerAt == step ? 0x20464647u : kMarker); };
    auto end = [&](int step) { at[size_t(step)] = out.size(); };

    marker(kStepSignature);
    end(kStepSignature);
    PutU32(out, c.mVersion);
    end(kStepVersion);
    PutU32(out, c.mTimeStamp);
    end(kStepTimeStamp);
    PutName(out, c.mEnvironmentName);
    PutI32(out, c.mScriptParameter);
    out += EnvironmentRecord(c.mEnvironment);
    end(kStepEnvironment);
    out += GameDataBlock(c.mGameData);
    end(kStepGameData);
    marker(kStepGameDataMarker);
    end(kStepGameDataMarker);

    // The terrain name field and the two sides are written even when there is no terrain; an empty
    // name then stands for "no elevation data" and the material, transition and ground blocks are
    // left out.
    PutText(out, c.mTerrainName, 256);
    PutU32(out, c.mWidth);
    PutU32(out, c.mHeight);
    if (!c.mTerrainName.empty()) {
        PutU32(out, uint32_t(c.mGroundMaterials.size()));
        for (const GroundMaterialEntry& entry : c.mGroundMaterials)
            PutName(out, entry.mLabel);
        // A second pass over the same materials: all labels come first, then a zero word and the
        // base name for each. The two lists are matched by index, so they must run in the same
        // order.
        for (const GroundMaterialEntry& entry : c.mGroundMaterials) {
            PutU32(out, 0);
            PutName(out, entry.mBase);
        }
        PutU32(out, uint32_t(c.mTransitions.size()));
        for (const TransitionEntry& entry : c.mTransitions)
            PutU32(out, entry.mCode);
        // Transition names are the one kind of text here without padding, so their lengths all go
        // out ahead, and the names then follow end to end. Codes, lengths and names are three
        // parallel lists in the same order.
        for (const TransitionEntry& entry : c.mTransitions)
            PutU32(out, uint32_t(entry.mName.size()));
        for (const TransitionEntry& entry : c.mTransitions)
            out += entry.mName;
        // One ground-type byte covers four cells of the width by height product: 64 by 64 gives
        // 1024 bytes. The product is taken in 64 bits so that large sides do not wrap. A short
        // list is filled up with type 1 and a long one is cut, which keeps the block at the size
        // the sides imply.
        std::vector<uint8_t> types = c.mGroundTypes;
        types.resize(size_t(uint64_t(c.mWidth) * c.mHeight / 4), 1);
        out.append(types.begin(), types.end());
    }
    end(kStepElevationLayer);
    // Without a terrain there is no marker either, but the end is still recorded, so
    // kStepElevationMarker then equals kStepElevationLayer.
    if (!c.mTerrainName.empty())
        marker(kStepElevationMarker);
    end(kStepElevationMarker);

    if (c.mTemplates.empty())
        PutI32(out, 0);
    else
        out += c.mTemplates;
    end(kStepTemplates);
    marker(kStepTemplatesMarker);
    end(kStepTemplatesMarker);
    // A ready-made script layer takes precedence; the global types and groups are used when none
    // is given. With those empty as well, ScriptLayers still writes its three zero counts.
    out += c.mScriptLayer.empty() ? ScriptLayers(c.mGlobalTypes, c.mScriptGroups) : c.mScriptLayer;
    end(kStepScripts);
    PutU32(out, uint32_t(c.mLayers.size()));
    end(kStepLayerCount);
    // Each layer is a 256-byte name, its finished instance section and its own marker. With no
    // layers this step adds nothing and its end equals that of the layer count.
    for (const auto& [name, instances] : c.mLayers) {
        PutText(out, name, 256);
        out += instances;
        marker(kStepLayers);
    }
    end(kStepLayers);

    // The cut is made last, after all ends are known, so the offsets handed back describe the full
    // file even when the returned bytes stop short of them. A cut at or past the end changes
    // nothing.
    if (c.mCutAt.has_value() && *c.mCutAt < out.size())
        out.resize(*c.mCutAt);
    if (ends != nullptr)
        *ends = at;
    return out;
}

// A small complete starting point that callers can alter before Write. It names the terrain file
// that WriteTinyTerrain creates, so the name and the sides have to stay in agreement with what
// that function writes.
WorldFileContents WorldFileWriter::PlainContents(uint32_t stamp)
{
    WorldFileContents contents;
    contents.mTimeStamp = stamp;
    contents.mTemplates = MissionTemplates();
    contents.mTerrainName = kTinyTerrain;
    contents.mWidth = kTinySide;
    contents.mHeight = kTinySide;
    return contents;
}

std::string WorldFileWriter::PlainWorldFile(uint32_t stamp)
{
    return Write(PlainContents(stamp));
}

// The error code keeps create_directories from throwing, and an existing folder is fine. Its value
// is not examined: the result comes from writing the file itself, which needs the folder.
bool WorldFileWriter::WriteTinyTerrain(const std::string& folder)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder) / "terrain", error);
    return quadrantwriter::WriteFile((std::filesystem::path(folder) / "terrain" / kTinyTerrain).string(),
                                     quadrantwriter::Write(quadrantwriter::Options()));
}

// Replaces any existing file and does not create folders. Binary mode keeps the bytes free of
// newline translation on Windows. A failed open leaves the stream in a failed state, so the one
// test at the end reports that case too.
bool WorldFileWriter::WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(file);
}

// Puts the bytes in a temporary file for code that reads through a FILE pointer. The result is
// null when no temporary file can be made, so callers test it. The rewind matters: without it the
// position would be at the end and the first read would find nothing.
WorldFileWriter::FilePtr WorldFileWriter::AsFile(const std::string& bytes)
{
    FilePtr file(std::tmpfile());
    if (file != nullptr) {
        std::fwrite(bytes.data(), 1, bytes.size(), file.get());
        std::rewind(file.get());
    }
    return file;
}

namespace {

// A name in the source: "-" stands for an empty one.
std::string SourceName(const std::string& word)
{
    return word == "-" ? std::string() : word;
}

// What a class's world-file record holds after its GameObject part, as the game's record readers
// read it.
struct RecordParts {
    // The tail says which class-specific bytes close the record and which extra fields its source
    // line may use. kCorner and kRadius differ in the source but end up in the same layout.
    enum Tail { kNone, kCorner, kRadius, kPoints, kPath, kText, kLift, kInt, kWeapon, kCAS };
    bool visible = false;
    bool physical = false;
    bool actor = false;
    bool unit = false;
    Tail tail = kNone;
};

// Looks the class up without regard to case and fills in which parts its record holds. An unknown
// class returns false and leaves parts as it was.
bool PartsOf(const std::string& className, RecordParts& parts)
{
    std::string name;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold.
    for (char c : className)
        name += char(std::tolower(static_cast<unsigned char>(c)));
    using T = RecordParts::Tail;
    struct Row {
        const char* name;
        int level; // 0 GameObject, 1 VisibleObject, 2 PhysicalObject, 3 Actor
        T tail;
    };
    // The levels build on one another, so one number gives three flags. "bridge" at level 2 is
    // visible and physical but not an actor, and ends with an integer tail. "unit" is level 0, and
    // its member fields are switched on by name below.
    static const Row kRows[] = {
        {"gameobject", 0, T::kNone},
        {"projectile", 0, T::kNone},
        {"keypoint", 0, T::kNone},
        {"textpoint", 0, T::kText},
        {"keyrect", 0, T::kCorner},
        {"keyradius", 0, T::kRadius},
        {"multiplayerplacementradius", 0, T::kRadius},
        {"keyregion", 0, T::kPoints},
        {"keypath", 0, T::kPath},
        {"weapon", 0, T::kWeapon},
        {"cas", 0, T::kCAS},
        {"unit", 0, T::kNone},
        {"visibleobject", 1, T::kNone},
        {"specialfx", 1, T::kNone},
        {"explosion", 1, T::kNone},
        {"gibs", 1, T::kNone},
        {"impacteffect", 1, T::kNone},
        {"smokestack", 1, T::kNone},
        {"snow", 1, T::kNone},
        {"muzzleflash", 1, T::kNone},
        {"machinegunmuzzleflash", 1, T::kNone},
        {"missiletrail", 1, T::kNone},
        {"treadmark", 1, T::kNone},
        {"minefield", 1, T::kInt},
        {"physicalobject", 2, T::kNone},
        {"bomb", 2, T::kNone},
        {"missile", 2, T::kNone},
        {"structure", 2, T::kNone},
        {"foliage", 2, T::kNone},
        {"bridge", 2, T::kInt},
        {"actor", 3, T::kNone},
        {"tracked", 3, T::kNone},
        {"wheeled", 3, T::kNone},
        {"fixedwing", 3, T::kNone},
        {"rotarywing", 3, T::kLift},
        {"bridgelayer", 3, T::kInt},
    };
    for (const Row& row : kRows) {
        if (name != row.name)
            continue;
        parts.visible = row.level >= 1;
        parts.physical = row.level >= 2;
        parts.actor = row.level >= 3;
        parts.unit = name == "unit";
        parts.tail = row.tail;
        return true;
    }
    return false;
}

// Reads "field value..." pairs of a template or place line into the record; false at a field the
// class's record does not hold or a value that does not read.
class FieldReader {
public:
    FieldReader(const std::vector<std::string>& words, size_t at) : mWords(words), mAt(at) {}

    // Works through the words as key and values, in any order, writing common fields straight into
    // r. Values for the tail are kept in locals, because the tail has a fixed layout and can be
    // built only once the whole line is read. On failure r may be partly filled, and the caller is
    // expected to drop it.
    bool Read(const RecordParts& parts, WorldRecord& r, std::string& problem)
    {
        WeaponFields weapon;
        std::vector<RecordPoint> points;
        RecordPoint corner;
        float radius = 0.0f;
        // Values left out of the line keep these starting values, so a "rotarywing" without a
        // "lift" field is written with 1.0.
        float lift = 1.0f;
        int32_t tailValue = 0;
        int32_t link = 0;
        std::string text;
        std::string cas[2];
        int32_t casValues[2] = {0, 0};
        int weapons = 0;
        int members = 0;
        while (mAt < mWords.size()) {
            const std::string key = mWords[mAt++];
            bool ok = false;
            // Tests whether the class has the part and, if not, sets the message and yields false
            // through the comma operator. The message set here is kept; the general "cannot read
            // the value" text below is used when problem is still empty.
            const auto has = [&](bool part) { return part || (problem = "no field " + key + " here", false); };
            if (key == "id") {
                ok = U32(r.mId);
            } else if (key == "owner") {
                ok = I32(r.mOwner);
            } else if (key == "group") {
                ok = I32(r.mWorldRef);
            } else if (key == "at") {
                ok = Float(r.mPosition.x) && Float(r.mPosition.y);
            } else if (key == "height") {
                ok = Float(r.mPosition.z);
            } else if (key == "scale") {
                ok = Float(r.mScale);
            } else if (key == "heading") {
                ok = Float(r.mHeadingDegrees);
            } else if (key == "unit") {
                ok = I32(r.mUnitId);
            } else if (key == "lifetime") {
                ok = Float(r.mLifetime);
            } else if (key == "name") {
                // The game reads '$' as a blank.
                ok = Name(r.mGameName);
                // Done after Name has checked the length. Each blank is replaced by a single
                // character, so "Alpha One" becomes "Alpha$One" and still fits its field.
                for (char& c : r.mGameName)
                    c = c == ' ' ? '$' : c;
            } else if (key == "resource" || key == "visual" || key == "clamp" || key == "tilt") {
                ok = has(parts.visible) && (key == "resource" ? Name(r.mResourceName)
                                            : key == "visual" ? Float(r.mVisualParam)
                                            : key == "clamp"  ? I32(r.mClampToGround)
                                                              : I32(r.mTiltToGround));
            } else if (key == "mass" || key == "collision" || key == "armour" || key == "hp" || key == "factor" ||
                       key == "state") {
                ok = has(parts.physical);
                // Armour takes one number for each element of the array. Once one fails to read,
                // the && stops the rest from using up more words.
                if (ok && key == "armour")
                    for (uint32_t& value : r.mBody.mArmour)
                        ok = ok && U32(value);
                else if (ok)
                    ok = key == "mass"        ? Float(r.mBody.mMass)
                         : key == "collision" ? U32(r.mBody.mCollisionFlags)
                         : key == "hp"        ? U32(r.mBody.mHitPoints)
                         : key == "factor"    ? Float(r.mBody.mFactorB)
                                              : I32(r.mBody.mDamageState);
            } else if (parts.tail == RecordParts::kCAS && (key == "sorties" || key == "cost")) {
                // An air strike's cost is the price of a wave of sorties, not a vehicle's.
                ok = I32(casValues[key == "sorties" ? 0 : 1]);
            } else if (key == "weapon") {
                // The checks run left to right, so the counter is tested before it is used as an
                // index and goes up only when a slot is really being filled. A fifth weapon is
                // refused with its own message; members further down work the same way with five.
                ok = has(parts.actor) && (weapons < 4 || (problem = "more than four weapons", false)) &&
                     Name(r.mVehicle.mWeapons[weapons++]);
            } else if (key == "speed" || key == "slope" || key == "accel" || key == "agility" || key == "factorc" ||
                       key == "factora" || key == "equipment" || key == "values" || key == "cost" || key == "faction") {
                ok = has(parts.actor) &&
                     (key == "speed"       ? Float(r.mVehicle.mSpeed)
                      : key == "slope"     ? Float(r.mVehicle.mMaxSlope)
                      : key == "accel"     ? Float(r.mVehicle.mMaxAcceleration)
                      : key == "agility"   ? Float(r.mVehicle.mAgility)
                      : key == "factorc"   ? Float(r.mVehicle.mFactorC)
                      : key == "factora"   ? Float(r.mVehicle.mFactorA)
                      : key == "equipment" ? U32(r.mVehicle.mEquipment)
                      // The two world values: what the network force set-up charges, and the side.
                      : key == "cost"    ? I32(r.mVehicle.mWorldValue1)
                      : key == "faction" ? I32(r.mVehicle.mWorldValue2)
                                         : I32(r.mVehicle.mWorldValue1) && I32(r.mVehicle.mWorldValue2));
            } else if (key == "member") {
                ok = has(parts.unit) && (members < 5 || (problem = "more than five members", false)) &&
                     Name(r.mMembers[members++]);
            } else if (key == "formation" || key == "roe") {
                ok = has(parts.unit) && I32(key == "formation" ? r.mFormation : r.mRulesOfEngagement);
            } else if (key == "lift") {
                ok = has(parts.tail == RecordParts::kLift) && Float(lift);
            } else if (key == "value") {
                ok = has(parts.tail == RecordParts::kInt) && I32(tailValue);
            } else if (key == "corner") {
                ok = has(parts.tail == RecordParts::kCorner) && Float(corner.x) && Float(corner.y);
            } else if (key == "radius") {
                // A negative radius is a readable number but is still refused, with the general
                // message.
                ok = has(parts.tail == RecordParts::kRadius) && Float(radius) && radius >= 0.0f;
            } else if (key == "point") {
                RecordPoint point;
                ok = has(parts.tail == RecordParts::kPoints || parts.tail == RecordParts::kPath) &&
                     (points.size() < 5 || (problem = "more than five points", false)) && Float(point.x) &&
                     Float(point.y);
                // The point is added even when it failed to read; the return a few lines down ends
                // the reading before the list is used.
                points.push_back(point);
            } else if (key == "link") {
                ok = has(parts.tail == RecordParts::kPath) && I32(link);
            } else if (key == "text") {
                ok = has(parts.tail == RecordParts::kText) && Name(text);
            } else if (key == "aircraft") {
                ok = has(parts.tail == RecordParts::kCAS) && Name(cas[0]) && Name(cas[1]);
            } else if (key == "sorties") {
                ok = has(parts.tail == RecordParts::kCAS);
            } else if (parts.tail == RecordParts::kWeapon) {
                // Reached only after the common keys have been tried, so a weapon line can mix
                // "at" or "name" with its own fields. A new common key with the same word as one
                // in WeaponField would take it over.
                ok = WeaponField(key, weapon);
            } else {
                problem = "no field " + key + " here";
            }
            if (!ok) {
                if (problem.empty())
                    problem = "cannot read the value of " + key;
                return false;
            }
        }
        // The flags come from the class and not from the fields seen, so a record has all the
        // parts its class calls for, with defaults where the line was silent.
        r.mVisible = parts.visible;
        r.mPhysical = parts.physical;
        r.mActor = parts.actor;
        r.mUnit = parts.unit;
        switch (parts.tail) {
        case RecordParts::kNone: break;
        case RecordParts::kCorner: r.mTail = WorldFileWriter::CornerTail(corner.x, corner.y); break;
        // Built after the loop because it needs the final position, so "radius" may stand before
        // "at" on the line. Centre 100 50 with radius 20 gives the corner point 120 50.
        case RecordParts::kRadius: r.mTail = WorldFileWriter::CornerTail(r.mPosition.x + radius, r.mPosition.y); break;
        case RecordParts::kPoints: r.mTail = WorldFileWriter::KeyRegionTail(points); break;
        case RecordParts::kPath: r.mTail = WorldFileWriter::KeyPathTail(points, link); break;
        case RecordParts::kText: r.mTail = WorldFileWriter::TextPointTail(text); break;
        // This case and kInt append to r.mTail where the others assign it, so they count on a
        // record that arrives with an empty tail.
        case RecordParts::kLift: WorldFileWriter::PutFloat(r.mTail, lift); break;
        case RecordParts::kInt: WorldFileWriter::PutI32(r.mTail, tailValue); break;
        case RecordParts::kWeapon: r.mTail = WorldFileWriter::WeaponTail(weapon); break;
        case RecordParts::kCAS: r.mTail = WorldFileWriter::CASTail(cas[0], cas[1], casValues[0], casValues[1]); break;
        }
        return true;
    }

private:
    // Reads the fields that only a weapon line has. Keys with several values, such as "range" or
    // "damage", take them in order and stop at the first that fails. False covers both an unknown
    // key and a bad value, so Read reports the two alike.
    bool WeaponField(const std::string& key, WeaponFields& w)
    {
        if (key == "emittor")
            return Name(w.mEmittor);
        if (key == "rotator")
            return Name(w.mRotator);
        if (key == "elevator")
            return Name(w.mElevator);
        if (key == "turret")
            return Float(w.mTurret[0]) && Float(w.mTurret[1]) && Float(w.mTurret[2]);
        if (key == "barrel")
            return Float(w.mBarrel[0]) && Float(w.mBarrel[1]) && Float(w.mBarrel[2]);
        if (key == "range")
            return U32(w.mMinRange) && U32(w.mMaxRange);
        if (key == "rounds")
            return U32(w.mRounds);
        if (key == "reload")
            return Float(w.mReload);
        if (key == "spare")
            return U32(w.mSpare);
        if (key == "locked")
            return U32(w.mTurretLocked);
        if (key == "dependent")
            return U32(w.mDependsOnMain);
        if (key == "follows")
            return U32(w.mFollowsMain);
        if (key == "damage")
            return U32(w.mValues[0]) && U32(w.mValues[1]);
        if (key == "sound")
            return Name(w.mSound);
        // The kind is stored before its range is tested; values above 3 make the field fail and
        // the whole line is refused.
        if (key == "kind")
            return U32(w.mKind) && w.mKind <= 3;
        if (key == "flash")
            return Name(w.mFlash);
        if (key == "flashscale")
            return Float(w.mFlashScale);
        if (key == "numbered")
            return U32(w.mNumbered);
        if (key == "speedlimit")
            return Float(w.mSpeedLimit);
        return false;
    }

    // Hands out the next word and moves past it, or gives null at the end of the line. The pointer
    // refers into the caller's word list.
    const std::string* Next() { return mAt < mWords.size() ? &mWords[mAt++] : nullptr; }
    // A name field holds at most 31 bytes and its terminator.
    bool Name(std::string& out)
    {
        const std::string* word = Next();
        // Refuses a long name instead of letting the fixed-width field cut it, since a shortened
        // name would no longer match the one it refers to.
        if (word == nullptr || word->empty() || word->size() > 31)
            return false;
        out = *word;
        return true;
    }
    bool Float(float& out)
    {
        const std::string* word = Next();
        if (word == nullptr)
            return false;
        std::istringstream in(*word);
        float value = 0.0f;
        std::string rest;
        // The word must be one number and nothing else: the second read catches leftovers, so
        // "12x" fails instead of passing as 12. Infinite and not-a-number values are refused as
        // well. The output is changed only on success.
        if (!(in >> value) || (in >> rest) || !std::isfinite(value))
            return false;
        out = value;
        return true;
    }
    // Reads in 64 bits and then applies the limits, so one function serves signed and unsigned
    // fields. Reading "-1" straight into an unsigned type would wrap to a huge value; here it
    // falls below the low limit of 0 and fails.
    bool Integer(int64_t& out, int64_t low, int64_t high)
    {
        const std::string* word = Next();
        if (word == nullptr)
            return false;
        std::istringstream in(*word);
        long long value = 0;
        std::string rest;
        if (!(in >> value) || (in >> rest) || value < low || value > high)
            return false;
        out = value;
        return true;
    }
    bool I32(int32_t& out)
    {
        int64_t value = 0;
        const bool ok = Integer(value, INT32_MIN, INT32_MAX);
        // On failure the field keeps its earlier value, so a default is not overwritten by zero.
        out = ok ? int32_t(value) : out;
        return ok;
    }
    bool U32(uint32_t& out)
    {
        int64_t value = 0;
        const bool ok = Integer(value, 0, UINT32_MAX);
        out = ok ? uint32_t(value) : out;
        return ok;
    }

    // A reference, not a copy: the word list has to outlive the reader. ReadRecordLine keeps it in
    // a local for the length of the call.
    const std::vector<std::string>& mWords;
    size_t mAt;
};

// "template <name> <class> [fields]" (first = 3) or "place <class> [fields]" (first = 2).
bool ReadRecordLine(const std::string& line, size_t first, std::string& name, std::string& className,
                    WorldRecord& record, std::string& problem)
{
    std::vector<std::string> words;
    if (!SourceLines::SplitWords(line, words) || words.size() < first) {
        problem = "a quote is not closed, or words are missing";
        return false;
    }
    className = words[first - 1];
    name = first == 3 ? words[1] : std::string();
    RecordParts parts;
    if (!PartsOf(className, parts)) {
        problem = "no class " + className;
        return false;
    }
    // A template's name goes into a name field too, so it has the same limit of 31 bytes as names
    // read by FieldReader, whose check it does not pass through.
    if (name.size() > 31) {
        problem = "the name is longer than 31 bytes";
        return false;
    }
    return FieldReader(words, first).Read(parts, record, problem);
}

} // namespace

bool WorldFileWriter::ExpandIncludes(const std::string& text, const SourceReader& read, std::string& out,
                                     std::string& error)
{
    SourceLines lines(text);
    std::string line;
    out.clear();
    std::istringstream raw(text);
    std::string rawLine;
    // Two readers walk the same text: one gives the line to examine, the other the raw line to
    // copy. This depends on SourceLines::Next handing out exactly one line for each raw line; if
    // it skipped any, the wrong raw lines would be copied.
    while (lines.Next(line) && std::getline(raw, rawLine)) {
        std::istringstream in(line);
        std::string key, name, rest;
        if (!(in >> key) || key != "include") {
            out += rawLine + "\n";
            continue;
        }
        std::string included;
        // Exactly one name may follow the key, and the callback must succeed; a missing name, a
        // second word or an unreadable source all give the same error.
        if (!(in >> name) || (in >> rest) || !read(name, included)) {
            error = "line " + std::to_string(lines.Number()) + ": cannot include \"" + line + "\"";
            return false;
        }
        SourceLines inner(included);
        std::string innerLine;
        // Included text is checked for includes before it is added. Allowing one level only means
        // files cannot include each other in a circle, so no record of open files is needed.
        while (inner.Next(innerLine)) {
            std::istringstream words(innerLine);
            if (words >> key && key == "include") {
                error = name + " line " + std::to_string(inner.Number()) + ": an included file includes nothing";
                return false;
            }
        }
        out += included;
        // Without the added newline, the next line of the outer text would be joined to the last
        // included one.
        if (!included.empty() && included.back() != '\n')
            out += '\n';
    }
    return true;
}

// Reads one statement a line, with the first word choosing the branch, and stops at the first line
// it cannot read. Contents are not reset: settings no line mentions keep what the caller put in c,
// and lists such as materials, layers and map features are added to. Templates are encoded as they
// are read, instances after the last line. On failure c may be partly changed.
bool WorldFileWriter::ParseSource(const std::string& text, WorldFileContents& c, std::string& error)
{
    SourceLines lines(text);
    std::string line;
    WorldFileWriter templates;
    std::vector<std::pair<std::string, WorldFileWriter>> layers;
    // Instances are written once every line is read: one without an id gets a free one then, as a
    // saved game finds each object again by its id.
    struct Instance {
        // An index and not a pointer, because the layers vector moves its elements as it grows.
        size_t layer;
        std::string className;
        WorldRecord record;
    };
    std::vector<Instance> instances;
    // Puts the instance in the most recent layer. With no layer the index would wrap around, so
    // each branch that calls this checks for a layer first.
    const auto addInstance = [&](const std::string& className, const WorldRecord& record) {
        instances.push_back({layers.size() - 1, className, record});
    };
    bool anyTemplate = false;
    while (lines.Next(line)) {
        std::istringstream in(line);
        std::string key;
        if (!(in >> key))
            continue;
        EnvironmentFields& e = c.mEnvironment;
        bool ok = true;
        if (key == "version") {
            ok = bool(in >> c.mVersion);
        } else if (key == "timestamp") {
            ok = bool(in >> c.mTimeStamp);
        } else if (key == "environment") {
            ok = bool(in >> c.mEnvironmentName >> c.mScriptParameter);
        } else if (key == "time") {
            ok = bool(in >> e.mTimeOfDay >> e.mDayLength);
        } else if (key == "directional") {
            ok = bool(in >> e.mDirectional[0] >> e.mDirectional[1] >> e.mDirectional[2]);
        } else if (key == "ambient") {
            ok = bool(in >> e.mAmbient[0] >> e.mAmbient[1] >> e.mAmbient[2]);
        } else if (key == "background") {
            ok = bool(in >> e.mBackground[0] >> e.mBackground[1] >> e.mBackground[2]);
        } else if (key == "clouds") {
            std::string name;
            ok = bool(in >> name >> e.mCloudScale >> e.mCloudOffsetU >> e.mCloudOffsetV >> e.mCloudHeight >>
                      e.mCloudSpeedU >> e.mCloudSpeedV);
            e.mCloudName = SourceName(name);
        } else if (key == "water") {
            std::string names[3];
            ok = bool(in >> names[0] >> names[1] >> names[2] >> e.mWaterScale >> e.mWaterSpeedU >> e.mWaterSpeedV);
            for (int i = 0; i < 3; ++i)
                e.mWaterNames[size_t(i)] = SourceName(names[i]);
        } else if (key == "fog") {
            ok = bool(in >> e.mFogStart >> e.mFogEnd);
        } else if (key == "season") {
            ok = bool(in >> e.mSeason);
        } else if (key == "sounds") {
            std::string names[3];
            ok = bool(in >> names[0] >> e.mAmbientVolume >> names[1] >> e.mSoundAVolume >> names[2] >>
                      e.mSoundBVolume >> e.mInterval >> e.mSpread);
            e.mAmbientSound = SourceName(names[0]);
            e.mSoundA = SourceName(names[1]);
            e.mSoundB = SourceName(names[2]);
        } else if (key == "forces") {
            ok = bool(in >> c.mGameData.mForceCount);
        } else if (key == "terrain") {
            std::string name;
            ok = bool(in >> name >> c.mWidth >> c.mHeight);
            c.mTerrainName = SourceName(name);
        } else if (key == "material") {
            GroundMaterialEntry entry;
            ok = bool(in >> entry.mLabel >> entry.mBase);
            c.mGroundMaterials.push_back(entry);
        } else if (key == "transition") {
            std::string code;
            TransitionEntry entry;
            ok = bool(in >> code >> entry.mName) && code.size() == 4;
            // Packs the four characters with the first in the lowest byte: "abcd" becomes
            // 0x64636261. The step through uint8_t stops characters above 127 from spreading their
            // sign over the higher bytes.
            for (size_t i = 0; ok && i < 4; ++i)
                entry.mCode |= uint32_t(uint8_t(code[i])) << (8 * i);
            c.mTransitions.push_back(entry);
        } else if (key == "ground") {
            // Ground-type bytes in file order; the rest of the map takes the first material.
            int value = 0;
            while (in >> value) {
                ok = ok && value >= 0 && value <= 255;
                c.mGroundTypes.push_back(uint8_t(value));
            }
            // Reading until no number is left puts the stream in a failed state. Setting just the
            // end flag leaves nothing for the leftover check at the bottom of the loop.
            in.clear(std::ios::eofbit);
        } else if (key == "template" || key == "place") {
            std::string name;
            std::string className;
            std::string problem;
            WorldRecord record;
            // The whole line is passed on, not the rest of the stream, because record lines are
            // split with quotes respected, which the stream's own word reading does not do.
            ok = ReadRecordLine(line, key == "template" ? 3 : 2, name, className, record, problem);
            if (!ok) {
                error = "line " + std::to_string(lines.Number()) + ": " + problem + " in \"" + line + "\"";
                return false;
            }
            if (key == "template") {
                templates.AddTemplate(name, className, record);
                anyTemplate = true;
            } else if (layers.empty()) {
                error = "line " + std::to_string(lines.Number()) + ": an instance before any layer";
                return false;
            } else {
                addInstance(className, record);
                // Structures and bridges are also noted as map features, each as a single point at
                // its position with no width.
                if (className == "Structure" || className == "Bridge")
                    c.mMapFeatures.push_back({className == "Bridge" ? MapFeature::kBridge : MapFeature::kStructure,
                                              {RecordPoint{record.mPosition.x, record.mPosition.y}},
                                              0.0f});
            }
            // ReadRecordLine worked on its own copy of the words, so the stream still stands just
            // after the key. Marking it as ended keeps the leftover check below from refusing
            // every such line.
            in.clear(std::ios::eofbit);
        } else if (key == "factions" || key == "teams") {
            std::string word;
            int count = 0;
            // Takes one to four words; a fifth makes the line fail. Slots the line does not reach
            // keep their earlier values, and a faction must be written as 1 or 2.
            while (ok && in >> word) {
                if (count >= 4) {
                    ok = false;
                } else if (key == "teams") {
                    c.mGameData.mTeams[size_t(count)] = SourceName(word);
                } else {
                    ok = (word == "1" || word == "2");
                    c.mGameData.mFactions[size_t(count)] = word == "1" ? 1 : 2;
                }
                ++count;
            }
            in.clear(std::ios::eofbit);
            ok = ok && count > 0;
        } else if (key == "script") {
            ok = bool(in >> c.mScriptSource);
        } else if (key == "layer") {
            std::string name;
            ok = bool(in >> name);
            // Opens a new layer that takes the instances from the following lines, up to the next
            // "layer" line.
            layers.emplace_back(name, WorldFileWriter());
        } else if (key == "instance") {
            std::string className;
            WorldRecord record;
            // The short form: class and position with no field list. It does not consult the class
            // table, so no part flags or tail are set from the class.
            ok = !layers.empty() &&
                 bool(in >> className >> record.mPosition.x >> record.mPosition.y >> record.mPosition.z);
            if (ok)
                addInstance(className, record);
        } else if (key == "forest" || key == "road" || key == "junction" || key == "swamp") {
            // Map objects: forest res x y [px py]...; road res x y width material [px py]...;
            // junction res x y heading size m1 m2 m3 m4; swamp x y level [px py]...
            // "-": no resource file (the resource step reads nothing).
            std::string resource;
            if (key != "swamp")
                ok = bool(in >> resource);
            resource = SourceName(resource);
            float x = 0.0f, y = 0.0f;
            // A map object needs an open layer as well, and a line without one is reported as
            // unreadable.
            ok = ok && !layers.empty() && bool(in >> x >> y);
            WorldRecord record = key == "swamp" ? PlainRecord(x, y) : VisibleRecord(x, y, resource);
            float width = 0.0f, level = 0.0f;
            std::string material;
            std::array<std::string, 4> materials;
            // The value shared as width is a road's width or a junction's size; forests and swamps
            // leave it at 0, and that is what their map feature gets.
            if (key == "road")
                ok = ok && bool(in >> width >> material);
            else if (key == "junction")
                ok = ok && bool(in >> record.mHeadingDegrees >> width >> materials[0] >> materials[1] >> materials[2] >>
                                materials[3]);
            else if (key == "swamp")
                ok = ok && bool(in >> level);
            std::vector<RecordPoint> points;
            RecordPoint point;
            // Reads as many point pairs as the line holds. A junction has no points, so it skips
            // the loop and leaves the stream as it is, and extra words after its materials are
            // caught below.
            while (key != "junction" && in >> point.x >> point.y)
                points.push_back(point);
            if (key != "junction")
                in.clear(std::ios::eofbit);
            // PointPairs would drop a sixth point without a word, so a longer list is refused
            // here.
            ok = ok && points.size() <= 5;
            if (key == "forest")
                record.mTail = ForestTail(points);
            else if (key == "road")
                record.mTail = RoadTail(points, width, material);
            else if (key == "junction")
                record.mTail = JunctionTail(width, materials);
            else
                record.mTail = SwampTail(points, level);
            const char* className = key == "forest"     ? "Forest"
                                    : key == "road"     ? "R_Road"
                                    : key == "junction" ? "RoadJunction"
                                                        : "Swamp";
            if (ok) {
                addInstance(className, record);
                MapFeature feature{key == "forest"     ? MapFeature::kForest
                                   : key == "road"     ? MapFeature::kRoad
                                   : key == "junction" ? MapFeature::kJunction
                                                       : MapFeature::kSwamp,
                                   {RecordPoint{x, y}},
                                   width};
                // The feature's first point is the object's own position and the listed points
                // follow as read, so a road with two points gives three entries.
                feature.mPoints.insert(feature.mPoints.end(), points.begin(), points.end());
                c.mMapFeatures.push_back(std::move(feature));
            }
        } else {
            ok = false;
        }
        std::string rest;
        // The shared end of the branches: a value that failed to read or a word left over refuses
        // the line, so a misspelt or surplus value is reported and not ignored.
        if (!ok || (in >> rest)) {
            error = "line " + std::to_string(lines.Number()) + ": cannot read \"" + line + "\"";
            return false;
        }
    }
    // Ids are settled in two passes, as an id given on a later line must be known before a free
    // one is handed out. Ids 5, none, 9, none become 5, 10, 9, 11. Local ids are left out so that
    // they do not push the numbering into their range. With no ids given, numbering starts at 1.
    uint32_t highest = 0;
    for (const Instance& instance : instances)
        if (instance.record.mId != kNoObjectId && !IsLocalObjectId(instance.record.mId))
            highest = std::max(highest, instance.record.mId);
    for (Instance& instance : instances) {
        if (instance.record.mId == kNoObjectId)
            instance.record.mId = ++highest;
        // Encoding happens here, once the id is in the record. Instances are added in source
        // order, so each layer keeps the order of its lines.
        layers[instance.layer].second.AddInstance(instance.className, instance.record);
    }
    // With no template line, c.mTemplates stays as the caller set it, so templates prepared
    // beforehand survive; if it is empty, Write puts out a zero count.
    if (anyTemplate)
        c.mTemplates = templates.TemplateSection();
    for (auto& [name, writer] : layers)
        c.mLayers.emplace_back(name, writer.InstanceLayer());
    return true;
}
