// Writes the object records of a world file (templates and instance layers) for tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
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
};

class WorldFileWriter {
public:
    static void PutU32(std::string& out, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(char(value >> (8 * i) & 0xFF));
    }
    static void PutI32(std::string& out, int32_t value) { PutU32(out, uint32_t(value)); }
    static void PutFloat(std::string& out, float value)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        PutU32(out, bits);
    }
    // A 32-byte field: the text cut at 32 bytes, NUL-padded; a 32-byte text has no terminator.
    static void PutName(std::string& out, const std::string& name)
    {
        std::string field = name.substr(0, 32);
        field.resize(32, '\0');
        out += field;
    }

    static std::string Record(const WorldRecord& r)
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
            for (float value : {r.mVehicle.mSpeed, r.mVehicle.mMaxSlope, r.mVehicle.mMaxAcceleration,
                                r.mVehicle.mAgility, r.mVehicle.mFactorC, r.mVehicle.mFactorA})
                PutFloat(out, value);
            PutU32(out, r.mVehicle.mEquipment);
            PutI32(out, r.mVehicle.mWorldValue1);
            PutI32(out, r.mVehicle.mWorldValue2);
        }
        return out;
    }

    void AddTemplate(const std::string& name, const std::string& className, const WorldRecord& record)
    {
        mTemplates.push_back(name.substr(0, 32));
        mTemplates.back().resize(32, '\0');
        std::string& entry = mTemplates.back();
        PutName(entry, className);
        entry += Record(record);
    }
    void AddInstance(const std::string& className, const WorldRecord& record)
    {
        std::string entry;
        PutU32(entry, 0);
        PutName(entry, className);
        entry += Record(record);
        mInstances.push_back(entry);
    }

    // i32 count, then each template: name, class name, record.
    std::string TemplateSection() const { return Section(mTemplates); }
    // i32 count, then each instance: an unused u32, class name, record.
    std::string InstanceLayer() const { return Section(mInstances); }

    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    using FilePtr = std::unique_ptr<std::FILE, FileCloser>;
    // The bytes in an anonymous temporary file, positioned at its start.
    static FilePtr AsFile(const std::string& bytes)
    {
        FilePtr file(std::tmpfile());
        if (file != nullptr) {
            std::fwrite(bytes.data(), 1, bytes.size(), file.get());
            std::rewind(file.get());
        }
        return file;
    }

private:
    static std::string Section(const std::vector<std::string>& entries)
    {
        std::string out;
        PutI32(out, int32_t(entries.size()));
        for (const std::string& entry : entries)
            out += entry;
        return out;
    }

    std::vector<std::string> mTemplates;
    std::vector<std::string> mInstances;
};
