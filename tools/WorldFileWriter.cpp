// Writes world files section by section, and reads their text source.
#include "tools/WorldFileWriter.h"

#include <bit>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/QuadrantFileWriter.h"
#include "tools/SourceLines.h"

namespace {

void PutWords(std::string& out, const int32_t* words, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        WorldFileWriter::PutI32(out, words[i]);
}

} // namespace

void WorldFileWriter::PutFloat(std::string& out, float value)
{
    PutU32(out, std::bit_cast<uint32_t>(value));
}

void WorldFileWriter::PutText(std::string& out, const std::string& text, size_t size)
{
    std::string field = text.substr(0, size);
    field.resize(size, '\0');
    out += field;
}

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
    out += r.mTail;
    return out;
}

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

std::string WorldFileWriter::RoadTail(const std::vector<RecordPoint>& points, float width, const std::string& material)
{
    std::string out = PointPairs(points);
    PutFloat(out, width);
    PutName(out, material);
    return out;
}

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

std::string WorldFileWriter::CornerTail(float x, float y)
{
    std::string out;
    PutFloat(out, x);
    PutFloat(out, y);
    return out;
}

std::string WorldFileWriter::CASTail(const std::string& side1, const std::string& other, int32_t sorties,
                                     int32_t cost)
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

std::string WorldFileWriter::ForestResourceText(const std::vector<std::pair<int, std::string>>& kinds)
{
    std::string out;
    for (const auto& [index, kit] : kinds)
        out += "tree " + std::to_string(index) + " " + kit + "\n";
    return out;
}

WorldRecord WorldFileWriter::VisibleRecord(float x, float y, const std::string& resource)
{
    WorldRecord record;
    record.mPosition = Vector3(x, y, 0.0f);
    record.mVisible = true;
    record.mResourceName = resource;
    return record;
}

WorldRecord WorldFileWriter::PlainRecord(float x, float y)
{
    WorldRecord record;
    record.mPosition = Vector3(x, y, 0.0f);
    return record;
}

namespace {

WorldRecord ForClass(const std::string& className, WorldRecord record)
{
    if (className == "Unit")
        record.mUnit = true;
    return record;
}

} // namespace

void WorldFileWriter::AddTemplate(const std::string& name, const std::string& className, const WorldRecord& record)
{
    std::string entry;
    PutName(entry, name);
    PutName(entry, className);
    entry += Record(ForClass(className, record));
    mTemplates.push_back(entry);
}

void WorldFileWriter::AddInstance(const std::string& className, const WorldRecord& record)
{
    std::string entry;
    PutU32(entry, 0);
    PutName(entry, className);
    entry += Record(ForClass(className, record));
    mInstances.push_back(entry);
}

std::string WorldFileWriter::Section(const std::vector<std::string>& entries)
{
    std::string out;
    PutI32(out, int32_t(entries.size()));
    for (const std::string& entry : entries)
        out += entry;
    return out;
}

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

std::vector<int> WorldFileWriter::GameDataFieldEnds()
{
    const int sizes[] = {32, 32, 4, 4, 4, 4, 4, 32, 32, 32, 32, 4, 4, 4, 4, 4, 32, 32, 32, 32,
                         32, 4,  32, 4, 4, 4, 4, 4, 4,  4,  4};
    std::vector<int> ends;
    int at = 0;
    for (int size : sizes)
        ends.push_back(at += size);
    return ends;
}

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
    for (float value : {f.mCloudScale, f.mCloudOffsetU, f.mCloudOffsetV, f.mCloudHeight, f.mCloudSpeedU, f.mCloudSpeedV})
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

std::string WorldFileWriter::ScriptLayers(const std::vector<int32_t>& globalTypes,
                                          const std::vector<std::vector<ScriptProgramWords>>& groups)
{
    std::string out;
    PutI32(out, int32_t(globalTypes.size()));
    PutWords(out, globalTypes.data(), globalTypes.size());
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
            PutI32(out, program.mInstructionCount);
            PutWords(out, program.mWords.data(), program.mWords.size());
        }
    }
    return out;
}

std::string WorldFileWriter::MissionTemplates(bool withPlatoon)
{
    WorldFileWriter writer;
    WorldRecord record;
    if (withPlatoon)
        writer.AddTemplate("Platoon", "Unit", record);
    writer.AddTemplate("Marker", "GameObject", record);
    return writer.TemplateSection();
}

std::string WorldFileWriter::Write(const WorldFileContents& c, std::array<size_t, kStepCount>* ends)
{
    std::string out;
    std::array<size_t, kStepCount> at{};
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

    PutText(out, c.mTerrainName, 256);
    PutU32(out, c.mWidth);
    PutU32(out, c.mHeight);
    if (!c.mTerrainName.empty()) {
        PutU32(out, uint32_t(c.mGroundMaterials.size()));
        for (const GroundMaterialEntry& entry : c.mGroundMaterials)
            PutName(out, entry.mLabel);
        for (const GroundMaterialEntry& entry : c.mGroundMaterials) {
            PutU32(out, 0);
            PutName(out, entry.mBase);
        }
        PutU32(out, uint32_t(c.mTransitions.size()));
        for (const TransitionEntry& entry : c.mTransitions)
            PutU32(out, entry.mCode);
        for (const TransitionEntry& entry : c.mTransitions)
            PutU32(out, uint32_t(entry.mName.size()));
        for (const TransitionEntry& entry : c.mTransitions)
            out += entry.mName;
        std::vector<uint8_t> types = c.mGroundTypes;
        types.resize(size_t(uint64_t(c.mWidth) * c.mHeight / 4), 1);
        out.append(types.begin(), types.end());
    }
    end(kStepElevationLayer);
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
    out += c.mScriptLayer.empty() ? ScriptLayers(c.mGlobalTypes, c.mScriptGroups) : c.mScriptLayer;
    end(kStepScripts);
    PutU32(out, uint32_t(c.mLayers.size()));
    end(kStepLayerCount);
    for (const auto& [name, instances] : c.mLayers) {
        PutText(out, name, 256);
        out += instances;
        marker(kStepLayers);
    }
    end(kStepLayers);

    if (c.mCutAt.has_value() && *c.mCutAt < out.size())
        out.resize(*c.mCutAt);
    if (ends != nullptr)
        *ends = at;
    return out;
}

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

bool WorldFileWriter::WriteTinyTerrain(const std::string& folder)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder) / "terrain", error);
    return quadrantwriter::WriteFile((std::filesystem::path(folder) / "terrain" / kTinyTerrain).string(),
                                     quadrantwriter::Write(quadrantwriter::Options()));
}

bool WorldFileWriter::WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(file);
}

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

} // namespace

bool WorldFileWriter::ParseSource(const std::string& text, WorldFileContents& c, std::string& error)
{
    SourceLines lines(text);
    std::string line;
    WorldFileWriter templates;
    std::vector<std::pair<std::string, WorldFileWriter>> layers;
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
            ok = bool(in >> names[0] >> e.mAmbientVolume >> names[1] >> e.mSoundAVolume >> names[2] >> e.mSoundBVolume >>
                      e.mInterval >> e.mSpread);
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
            in.clear(std::ios::eofbit);
        } else if (key == "template") {
            std::string name;
            std::string className;
            ok = bool(in >> name >> className);
            templates.AddTemplate(name, className, WorldRecord());
            anyTemplate = true;
        } else if (key == "layer") {
            std::string name;
            ok = bool(in >> name);
            layers.emplace_back(name, WorldFileWriter());
        } else if (key == "instance") {
            std::string className;
            WorldRecord record;
            ok = !layers.empty() && bool(in >> className >> record.mPosition.x >> record.mPosition.y >> record.mPosition.z);
            if (ok)
                layers.back().second.AddInstance(className, record);
        } else if (key == "forest" || key == "road" || key == "junction" || key == "swamp") {
            // Map objects: forest res x y [px py]...; road res x y width material [px py]...;
            // junction res x y heading size m1 m2 m3 m4; swamp x y level [px py]...
            // "-": no resource file (the resource step reads nothing).
            std::string resource;
            if (key != "swamp")
                ok = bool(in >> resource);
            resource = SourceName(resource);
            float x = 0.0f, y = 0.0f;
            ok = ok && !layers.empty() && bool(in >> x >> y);
            WorldRecord record = key == "swamp" ? PlainRecord(x, y) : VisibleRecord(x, y, resource);
            float width = 0.0f, level = 0.0f;
            std::string material;
            std::array<std::string, 4> materials;
            if (key == "road")
                ok = ok && bool(in >> width >> material);
            else if (key == "junction")
                ok = ok && bool(in >> record.mHeadingDegrees >> width >> materials[0] >> materials[1] >> materials[2] >>
                                materials[3]);
            else if (key == "swamp")
                ok = ok && bool(in >> level);
            std::vector<RecordPoint> points;
            RecordPoint point;
            while (key != "junction" && in >> point.x >> point.y)
                points.push_back(point);
            if (key != "junction")
                in.clear(std::ios::eofbit);
            ok = ok && points.size() <= 5;
            if (key == "forest")
                record.mTail = ForestTail(points);
            else if (key == "road")
                record.mTail = RoadTail(points, width, material);
            else if (key == "junction")
                record.mTail = JunctionTail(width, materials);
            else
                record.mTail = SwampTail(points, level);
            const char* className = key == "forest" ? "Forest" : key == "road" ? "R_Road" : key == "junction" ? "RoadJunction" : "Swamp";
            if (ok)
                layers.back().second.AddInstance(className, record);
        } else {
            ok = false;
        }
        std::string rest;
        if (!ok || (in >> rest)) {
            error = "line " + std::to_string(lines.Number()) + ": cannot read \"" + line + "\"";
            return false;
        }
    }
    if (anyTemplate)
        c.mTemplates = templates.TemplateSection();
    for (auto& [name, writer] : layers)
        c.mLayers.emplace_back(name, writer.InstanceLayer());
    return true;
}
