// The force-level controller: binds to its force slot, keeps the force's commander ids and what
// its platoons have spotted. So far the least the force needs of it.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "objects/ObjectKind.h"
#include "session/MessageArg.h"

class ForceController {
public:
    ForceController() = default;
    virtual ~ForceController() = default;

    // Takes the force slot once and starts working.
    void SetForce(int32_t index)
    {
        mForce = index;
        mActive = true;
    }
    bool IsActive() const { return mActive; }
    int32_t GetForce() const { return mForce; }

    virtual void Update(float dt) { mUpdatedTime += dt; }
    // Symbols 15, 30 and 31 of the force; the reports and orders come with the platoon code.
    virtual int HandleMessage(int32_t, const MessageArg&, const MessageArg&) { return 0; }

    bool HasCommanderId(ObjectId id) const { return mCommanderIds.count(id) != 0; }
    // Bit s: the force's platoon in unit slot s sees the object; false when none does.
    bool GetSpottedMask(ObjectId id, uint32_t& mask) const
    {
        const auto found = mSpotted.find(id);
        if (found == mSpotted.end())
            return false;
        mask = found->second;
        return true;
    }

    std::set<ObjectId> mCommanderIds;
    std::map<ObjectId, uint32_t> mSpotted;
    float mUpdatedTime = 0.0f;

private:
    int32_t mForce = -1;
    bool mActive = false;
};
