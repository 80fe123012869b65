// The force-level order controller: binds to its force slot, keeps the force's commander ids and
// what its platoons have spotted. So far the least the force needs of it: the order queue,
// its records and its cancel are the base's; the contact reports (30, 31) come later.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "objects/ObjectKind.h"
#include "units/OrderController.h"

class ForceController : public OrderController {
public:
    ForceController() = default;

    // Takes the force slot once and starts working.
    void SetForce(int32_t index)
    {
        mForce = index;
        mActive = true;
    }
    int32_t GetForce() const { return mForce; }

    bool HasCommanderId(ObjectId id) const { return mCommanderIds.count(id) != 0; }
    // Bit s: the force's platoon in unit slot s sees the object; false, with mask 0, when none
    // does.
    bool GetSpottedMask(ObjectId id, uint32_t& mask) const
    {
        mask = 0;
        const auto found = mSpotted.find(id);
        if (found == mSpotted.end())
            return false;
        mask = found->second;
        return true;
    }

    std::set<ObjectId> mCommanderIds;
    std::map<ObjectId, uint32_t> mSpotted;

private:
    int32_t mForce = -1;
};
