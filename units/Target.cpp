#include "units/Target.h"

#include <istream>
#include <ostream>

#include "app/GameApp.h"
#include "core/DebugLog.h"
#include "objects/Actor.h"
#include "objects/GameObject.h"
#include "objects/ObjectManager.h"
#include "objects/PhysicalObject.h"

using namespace ObjectRecord;

namespace {

// A user list longer than this in a record is refused.
constexpr uint32_t kMaxUsers = 1024;

ObjectManager* Objects()
{
    return gGameApp.mObjectManager.get();
}

bool ReadUsers(std::istream& in, std::vector<ObjectId>& out)
{
    uint32_t count = 0;
    if (!ReadU32(in, count) || count > kMaxUsers)
        return false;
    out.clear();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        if (!ReadU32(in, id))
            return false;
        out.push_back(id);
    }
    return true;
}

void WriteUsers(std::ostream& out, const std::vector<ObjectId>& users)
{
    WriteU32(out, uint32_t(users.size()));
    for (ObjectId id : users)
        WriteU32(out, id);
}

bool ReadTextUsers(std::istream& in, std::vector<ObjectId>& out)
{
    uint32_t count = 0;
    if (!(in >> count) || count > kMaxUsers)
        return false;
    out.clear();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        if (!(in >> id))
            return false;
        out.push_back(id);
    }
    return true;
}

} // namespace

Target Target::TargetObject(ObjectId id)
{
    Target target;
    const ObjectManager* objects = Objects();
    const PhysicalObject* object = objects != nullptr ? objects->FindPhysicalObject(id) : nullptr;
    if (object == nullptr)
        return target;
    target.mValid = true;
    target.mAttackable = true;
    target.mObjectId = id;
    if (object->HasKind(kKindActor))
        target.mValue = static_cast<const Actor*>(object)->GetScoreValue();
    return target;
}

Target Target::TargetAtPosition(const Vector3& position)
{
    Target target;
    target.mValid = true;
    target.mIsPosition = true;
    target.mPosition = position;
    if (ObjectManager* objects = Objects())
        target.mObjectId = objects->NextObjectId(true);
    return target;
}

GameObject* Target::SetObject(ObjectId id)
{
    mObjectId = id;
    const ObjectManager* objects = Objects();
    GameObject* object = objects != nullptr ? objects->FindObject(id) : nullptr;
    mValid = object != nullptr;
    mAttackable = object != nullptr;
    return object;
}

bool Target::IsValid() const
{
    if (mIsPosition)
        return true;
    const ObjectManager* objects = Objects();
    const PhysicalObject* object = objects != nullptr ? objects->FindPhysicalObject(mObjectId) : nullptr;
    if (object == nullptr || !object->mActive || objects->IsQueuedForRemoval(mObjectId))
        return false;
    return object->mDamageState != PhysicalObject::kDestroyed || mDesignated;
}

Vector3 Target::GetPosition()
{
    if (mIsPosition)
        return mPosition;
    const ObjectManager* objects = Objects();
    if (const GameObject* object = objects != nullptr ? objects->FindObject(mObjectId) : nullptr)
        return object->mPosition;
    ReleaseUsers();
    gDebugLog << "Invalid Target " << mObjectId << ", Dropping users" << '\n';
    gDebugLog.Flush();
    return mPosition;
}

void Target::ReleaseUsers()
{
    if (mValid) {
        const ObjectManager* objects = Objects();
        for (const std::vector<ObjectId>* users : {&mPrimaryUsers, &mSecondaryUsers})
            for (ObjectId user : *users)
                if (objects != nullptr && objects->FindObject(user) != nullptr)
                    SendObjectMessage(user, kSymbolDropTarget, MessageArg(), MessageArg());
    }
    mPrimaryUsers.clear();
    mSecondaryUsers.clear();
}

bool Target::WriteBinary(std::ostream& out) const
{
    WriteU8(out, mValid ? 1 : 0);
    WriteFloat(out, mPosition.x);
    WriteFloat(out, mPosition.y);
    WriteFloat(out, mPosition.z);
    WriteU8(out, mIsPosition ? 1 : 0);
    WriteU8(out, mAttackable ? 1 : 0);
    WriteU32(out, mObjectId);
    WriteU32(out, mValue);
    WriteUsers(out, mPrimaryUsers);
    WriteUsers(out, mSecondaryUsers);
    WriteU8(out, mDesignated ? 1 : 0);
    return bool(out);
}

bool Target::ReadBinary(std::istream& in)
{
    Target read;
    uint8_t valid = 0;
    uint8_t isPosition = 0;
    uint8_t attackable = 0;
    uint8_t designated = 0;
    if (!ReadU8(in, valid) || !ReadFloat(in, read.mPosition.x) || !ReadFloat(in, read.mPosition.y) ||
        !ReadFloat(in, read.mPosition.z) || !ReadU8(in, isPosition) || !ReadU8(in, attackable) ||
        !ReadU32(in, read.mObjectId) || !ReadU32(in, read.mValue) || !ReadUsers(in, read.mPrimaryUsers) ||
        !ReadUsers(in, read.mSecondaryUsers) || !ReadU8(in, designated))
        return false;
    read.mValid = valid != 0;
    read.mIsPosition = isPosition != 0;
    read.mAttackable = attackable != 0;
    read.mDesignated = designated != 0;
    *this = read;
    return true;
}

bool Target::WriteText(std::ostream& out) const
{
    out << (mValid ? 1 : 0) << '\n' << std::flush;
    out << mPosition << '\n' << std::flush;
    out << (mIsPosition ? 1 : 0) << '\n' << std::flush;
    out << (mAttackable ? 1 : 0) << '\n' << std::flush;
    out << mObjectId << '\n' << std::flush;
    out << mValue << '\n' << std::flush;
    for (const std::vector<ObjectId>* users : {&mPrimaryUsers, &mSecondaryUsers}) {
        out << users->size() << '\n' << std::flush;
        for (ObjectId id : *users)
            out << id << '\n' << std::flush;
    }
    out << (mDesignated ? 1 : 0) << '\n' << std::flush;
    return bool(out);
}

bool Target::ReadText(std::istream& in)
{
    Target read;
    int valid = 0;
    int isPosition = 0;
    int attackable = 0;
    int designated = 0;
    in >> valid >> read.mPosition >> isPosition >> attackable >> read.mObjectId >> read.mValue;
    if (!in || !ReadTextUsers(in, read.mPrimaryUsers) || !ReadTextUsers(in, read.mSecondaryUsers) ||
        !(in >> designated))
        return false;
    read.mValid = valid != 0;
    read.mIsPosition = isPosition != 0;
    read.mAttackable = attackable != 0;
    read.mDesignated = designated != 0;
    *this = read;
    return true;
}
