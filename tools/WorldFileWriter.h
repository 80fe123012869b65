// Writes world files (".KAZ") section by section, well formed or damaged on purpose, for the tests,
// the fuzzers, the benchmarks and the demo data set.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Vector3.h"

// The PhysicalObject part of a world-file record (world units: the reader scales the mass).
struct PhysicalRecord {
    float mMass = 50.0f;
    uint32_t mCollisionFlags = 12;
    uint32_t mArmour[6] = {};
    uint32_t mHitPoints = 300;
    float mFactorB = 1.0f;
    int32_t mDamageState = 0;
};

// The Actor part behind it.
struct ActorRecord {
    std::string mWeapons[4] = {"''", "''", "''", "''"};
    float mSpeed = 10.0f;
    float mMaxSlope = 0.5f;
    float mMaxAcceleration = 10.0f;
    float mAgility = 1.0f;
    float mFactorC = 1.0f;
    float mFactorA = 1.0f;
    uint32_t mEquipment = 0;
    int32_t mWorldValue1 = 0;
    int32_t mWorldValue2 = 0;
};

// One object's world-file record: the GameObject part and, when mVisible is set, the
// VisibleObject part behind it, then the PhysicalObject and Actor parts when set.
struct WorldRecord {
    uint32_t mId = 0xFFFFFFFFu;
    int32_t mOwner = 0;
    int32_t mWorldRef = -1;
    Vector3 mPosition;
    float mScale = 1.0f;
    float mHeadingDegrees = 0.0f;
    int32_t mUnitId = -1;
    float mLifetime = -1.0f;
    std::string mGameName;
    bool mVisible = false;
    float mVisualParam = 0.0f;
    int32_t mClampToGround = 1;
    int32_t mTiltToGround = 1;
    std::string mResourceName = "failhere";
    bool mPhysical = false;
    PhysicalRecord mBody;
    bool mActor = false;
    ActorRecord mVehicle;
    // A platoon's part: five vehicle template names, formation and rules of engagement. Every
    // "Unit" record carries it.
    bool mUnit = false;
    std::string mMembers[5];
    int32_t mFormation = 3;
    int32_t mRulesOfEngagement = 1;
    // The class's own fields behind all the parts above (see the map-object tails below).
    std::string mTail;
};

// A weapon template's own fields behind its GameObject part (angles in degrees; names as the
// world file stores them: '_' for a blank, "''" for none).
struct WeaponFields {
    std::string mEmittor = "Muzzle";
    std::string mRotator = "''";
    float mTurret[3] = {-180.0f, 180.0f, 45.0f};
    std::string mElevator = "''";
    float mBarrel[3] = {-10.0f, 30.0f, 20.0f};
    uint32_t mMinRange = 0;
    uint32_t mMaxRange = 1000;
    uint32_t mRounds = 1;
    float mReload = 3.0f;
    uint32_t mSpare = 0;
    uint32_t mTurretLocked = 0;
    uint32_t mDependsOnMain = 0;
    uint32_t mFollowsMain = 0;
    uint32_t mValues[2] = {0, 0};
    std::string mSound;
    uint32_t mKind = 0;
    std::string mFlash = "''";
    float mFlashScale = 1.0f;
    uint32_t mNumbered = 0;
    float mSpeedLimit = 10.0f;
};

// A point of a record's point list; (-1, -1) marks an absent pair.
struct RecordPoint {
    float x = -1.0f;
    float y = -1.0f;
};

// A map object as its source line places it, for the map picture writer: the position first, then
// the outline or centre-line points, in file coordinates (y turned over, as the world file keeps
// them).
struct MapFeature {
    enum Kind { kRoad, kJunction, kForest, kSwamp, kStructure, kBridge };
    Kind mKind = kRoad;
    std::vector<RecordPoint> mPoints;
    // A road's width; a junction's size.
    float mWidth = 0.0f;
};

// The fields of the 460-byte game-data block that tests vary.
struct GameDataFields {
    int32_t mForceCount = 2;
    std::array<int32_t, 4> mFactions{1, 2, 1, 2};
    std::array<int32_t, 4> mReinforcements{0, 0, 0, 0};
    int32_t mRulesValue = 0;
    // Raw field bytes: cut at 32, NUL-padded, so a 32-byte text has no terminator.
    std::array<std::string, 4> mTeams{"1", "2", "", ""};
};

// The 524-byte environment record, field by field.
struct EnvironmentFields {
    int32_t mTimeOfDay = 43200;
    int32_t mDayLength = 86400;
    std::array<int32_t, 3> mDirectional{300, 300, 300};
    std::array<int32_t, 3> mAmbient{180, 180, 180};
    std::array<uint32_t, 3> mBackground{128, 160, 255};
    std::string mCloudName;
    float mCloudScale = 1.0f;
    float mCloudOffsetU = 0.0f;
    float mCloudOffsetV = 0.0f;
    float mCloudHeight = -1.0f;
    float mCloudSpeedU = 0.0f;
    float mCloudSpeedV = 0.0f;
    std::array<std::string, 3> mWaterNames;
    float mWaterScale = 1.0f;
    float mWaterSpeedU = 0.0f;
    float mWaterSpeedV = 0.0f;
    float mFogStart = 400.0f;
    float mFogEnd = 900.0f;
    uint32_t mSeason = 0;
    // Raw 32-byte fields, as mTeams.
    std::string mAmbientSound;
    float mAmbientVolume = 0.0f;
    std::string mSoundA;
    float mSoundAVolume = 0.0f;
    std::string mSoundB;
    float mSoundBVolume = 0.0f;
    float mInterval = 0.0f;
    float mSpread = 0.0f;
};

struct GroundMaterialEntry {
    std::string mLabel;
    std::string mBase;
};

struct TransitionEntry {
    // Four characters in file order, each a 1-based ground type in its low four bits.
    uint32_t mCode = 0;
    std::string mName;
};

// One compiled script program: its event type, local types and instruction words as stored.
struct ScriptProgramWords {
    int32_t mEventType = 0;
    std::vector<int32_t> mLocalTypes;
    int32_t mInstructionCount = 0;
    std::vector<int32_t> mWords;
};

// Everything a world file holds, and the damage to do to it.
struct WorldFileContents {
    uint32_t mVersion = 9;
    uint32_t mTimeStamp = 0;
    std::string mEnvironmentName = "Environment";
    int32_t mScriptParameter = -1;
    EnvironmentFields mEnvironment;
    GameDataFields mGameData;
    // Empty: the map has no terrain, the layer ends with its two sizes.
    std::string mTerrainName;
    uint32_t mWidth = 192;
    uint32_t mHeight = 192;
    std::vector<GroundMaterialEntry> mGroundMaterials;
    std::vector<TransitionEntry> mTransitions;
    // width x height / 4 bytes; when shorter it is padded with 1 (the first ground material).
    std::vector<uint8_t> mGroundTypes;
    // The template section (count, entries); empty writes a count of 0.
    std::string mTemplates;
    // The script layers: global types and the programs of each group.
    std::vector<int32_t> mGlobalTypes;
    std::vector<std::vector<ScriptProgramWords>> mScriptGroups;
    // When not empty: the script layers as the script assembler wrote them, in place of the two above.
    std::string mScriptLayer;
    // The mission script's source file ("script" line of a text source), relative to the source's
    // folder; empty when the map has none. The caller assembles it into mScriptLayer.
    std::string mScriptSource;
    // Instance layers: name and instance section (count, entries).
    std::vector<std::pair<std::string, std::string>> mLayers;
    // The roads, junctions, forests, swamps, structures and bridges of the instance layers.
    std::vector<MapFeature> mMapFeatures;

    // Damage: the marker ending this step holds another value; the file ends after this many bytes.
    std::optional<int> mWrongMarkerAt;
    std::optional<size_t> mCutAt;
};

class WorldFileWriter {
public:
    static constexpr uint32_t kMarker = 0x20464648u;
    static constexpr int kGameDataSize = 460;
    static constexpr int kEnvironmentSize = 524;

    // The steps of a world file in order, each ending where its reader's failure is logged.
    enum Step {
        kStepSignature,
        kStepVersion,
        kStepTimeStamp,
        kStepEnvironment,
        kStepGameData,
        kStepGameDataMarker,
        kStepElevationLayer,
        kStepElevationMarker, // only with a terrain name
        kStepTemplates,
        kStepTemplatesMarker,
        kStepScripts,
        kStepLayerCount,
        kStepLayers,
        kStepCount
    };

    static void PutU32(std::string& out, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(char(value >> (8 * i) & 0xFF));
    }
    static void PutI32(std::string& out, int32_t value) { PutU32(out, uint32_t(value)); }
    static void PutFloat(std::string& out, float value);
    // A field of size bytes: the text cut there, NUL-padded; a text that fills it has no terminator.
    static void PutText(std::string& out, const std::string& text, size_t size);
    static void PutName(std::string& out, const std::string& name) { PutText(out, name, 32); }

    static std::string Record(const WorldRecord& r);

    // The map objects' own fields, written behind their base parts. Point lists hold five pairs:
    // the given points, then absent pairs (-1, -1); more than five are cut.
    static std::string PointPairs(const std::vector<RecordPoint>& points);
    static std::string ForestTail(const std::vector<RecordPoint>& outline) { return PointPairs(outline); }
    static std::string RoadTail(const std::vector<RecordPoint>& points, float width, const std::string& material);
    // Materials for one to four connected roads.
    static std::string JunctionTail(float size, const std::array<std::string, 4>& materials);
    static std::string SwampTail(const std::vector<RecordPoint>& outline, float level);
    static std::string TextPointTail(const std::string& text) { return Text32(text); }
    // KeyRect's second corner; KeyRadius's and MultiplayerPlacementRadius's point on the circle.
    static std::string CornerTail(float x, float y);
    static std::string KeyPathTail(const std::vector<RecordPoint>& points, int32_t link);
    // An air strike's aircraft templates (raw 32-byte fields), sorties and the cost of a wave.
    static std::string CASTail(const std::string& side1, const std::string& other, int32_t sorties, int32_t cost);
    static std::string KeyRegionTail(const std::vector<RecordPoint>& points) { return PointPairs(points); }
    static std::string WeaponTail(const WeaponFields& fields);
    // A forest template's resource text: one "tree index kit" line each.
    static std::string ForestResourceText(const std::vector<std::pair<int, std::string>>& kinds);
    // Records of each map-object class as the tests and the demo data place them.
    static WorldRecord VisibleRecord(float x, float y, const std::string& resource = "failhere");
    static WorldRecord PlainRecord(float x, float y);
    void AddTemplate(const std::string& name, const std::string& className, const WorldRecord& record);
    void AddInstance(const std::string& className, const WorldRecord& record);
    // i32 count, then each template: name, class name, record.
    std::string TemplateSection() const { return Section(mTemplates); }
    // i32 count, then each instance: an unused u32, class name, record.
    std::string InstanceLayer() const { return Section(mInstances); }

    static std::string GameDataBlock(const GameDataFields& fields);
    // Where each field of the block ends: a block cut anywhere before the last one is short.
    static std::vector<int> GameDataFieldEnds();
    static std::string EnvironmentRecord(const EnvironmentFields& fields);
    static std::string ScriptLayers(const std::vector<int32_t>& globalTypes,
                                    const std::vector<std::vector<ScriptProgramWords>>& groups);
    // A template section holding "Platoon" (a Unit) unless told otherwise, and "Marker".
    static std::string MissionTemplates(bool withPlatoon = true);

    // The file's bytes; ends (when given) receives the offset where each step ends.
    static std::string Write(const WorldFileContents& contents, std::array<size_t, kStepCount>* ends = nullptr);
    // Two forces, a "Platoon" template and the tiny map: what a single-player mission needs.
    static std::string PlainWorldFile(uint32_t stamp = 0);
    static WorldFileContents PlainContents(uint32_t stamp = 0);
    // The tiny map the plain world file names: folder/terrain/tiny.tgf, 3 x 3 flat quadrants.
    static constexpr const char* kTinyTerrain = "tiny.tgf";
    static constexpr uint32_t kTinySide = 192;
    static bool WriteTinyTerrain(const std::string& folder);
    static bool WriteFile(const std::string& path, const std::string& bytes);

    // Reads a text source (see data/tiny_world.txt and data/maps/) into contents; false with a
    // message naming the line otherwise. Besides the sections' own lines it reads
    //   factions f1 f2 [f3 f4]            the sides of forces 1-4 (1 or 2)
    //   teams t1 t2 [t3 t4]               the team texts ("1,3": forces 1 and 3 in one team)
    //   script <file>                     the mission script's source (see mScriptSource)
    //   template <name> <class> [field value...]   a template with its record fields
    //   place <class> [field value...]             an instance in the last layer
    // The fields a class's record has (see RecordFields below) and nothing else may be given.
    // A class the game does not make is refused.
    static bool ParseSource(const std::string& text, WorldFileContents& contents, std::string& error);

    // Replaces each "include <file>" line of a text source with the file's text, as read by
    // read(name, text); an included file includes nothing itself. False with a message naming the
    // line when a file cannot be read or an included file includes another.
    using SourceReader = std::function<bool(const std::string& name, std::string& text)>;
    static bool ExpandIncludes(const std::string& text, const SourceReader& read, std::string& out, std::string& error);

    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    using FilePtr = std::unique_ptr<std::FILE, FileCloser>;
    // The bytes in an anonymous temporary file, positioned at its start.
    static FilePtr AsFile(const std::string& bytes);

private:
    static std::string Text32(const std::string& text)
    {
        std::string out;
        PutName(out, text);
        return out;
    }
    static std::string Section(const std::vector<std::string>& entries);

    std::vector<std::string> mTemplates;
    std::vector<std::string> mInstances;
};
