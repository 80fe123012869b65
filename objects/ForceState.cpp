/*
 * Answers two questions about a side's force: which of the first platoon entries holds an id, and
 * which known objects lie near a point. Known objects are kept as id and raw pointer, so a search
 * confirms each entry with the battle's object manager before reading it. Both CollectObjectsNear
 * forms share that walk and differ only in how they store what it finds.
 */
#include "objects/ForceState.h"

#include <algorithm>

#include "objects/GameObject.h"
#include "objects/ObjectManager.h"
#include "world/GameServices.h"

ForceState::ForceState(int32_t index, bool computerControlled) : ForceState(CurrentBattle(), index, computerControlled)
{
}

uint16_t ForceState::FindUnitSlot(ObjectId id) const
{
    const int count = std::min(kUnitSlots, mPlatoons.GetSize());
    for (int slot = 0; slot < count; ++slot)
        if (mPlatoons.At(slot) == id)
            return uint16_t(slot);
    return kNoSlot;
}

template <typename Add>
void ForceState::VisitObjectsNear(const Vector3& point, float radiusSquared, Add add) const
{
    const ObjectManager* objects = mBattle->Objects();
    if (objects == nullptr)
        return;
    for (const auto& entry : mKnownObjects) {
        // The map holds no ownership: an object that has gone is skipped.
        const GameObject* object = objects->FindObject(entry.GetKey());
        // The stored pointer is compared, not read, until the manager returns the same one: the id
        // may by now belong to another object.
        if (object == nullptr || object != entry.GetValue())
            continue;
        if (!object->IsActive() && !object->HasKind(kKindBridge))
            continue;
        // With radiusSquared 100, an object exactly 10 units away is left out.
        if ((object->mPosition - point).LengthSquared() >= radiusSquared)
            continue;
        add(entry.GetKey());
    }
}

void ForceState::CollectObjectsNear(RBTree<ObjectId, float>& out, const Vector3& point, float radiusSquared) const
{
    const float now = mBattle->Time();
    VisitObjectsNear(point, radiusSquared, [&](ObjectId id) {
        // An id found by an earlier search only gets its time renewed, so one tree can gather
        // several searches.
        if (auto* found = out.Find(id))
            found->GetValue() = now;
        else
            out.Insert(id, now);
    });
}

void ForceState::CollectObjectsNear(std::vector<std::pair<ObjectId, float>>& out, const Vector3& point,
                                    float radiusSquared) const
{
    const float now = mBattle->Time();
    VisitObjectsNear(point, radiusSquared, [&](ObjectId id) { out.emplace_back(id, now); });
}

void ForceState::AddKnownObject(GameObject* object)
{
    if (object != nullptr && object->mId != kNoObjectId)
        mKnownObjects.InsertUnique(object->mId, object);
}

void ForceState::RemoveKnownObject(ObjectId id)
{
    mKnownObjects.Erase(id);
}
