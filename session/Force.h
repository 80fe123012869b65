// A side's force and a network player: the least the router and the object model need of them.
#pragma once

#include <cstdint>
#include <vector>

#include "core/DynamicArray.h"
#include "core/String.h"
#include "objects/ObjectKind.h"
#include "session/MessageArg.h"

class Force {
public:
    // Only the first slots of the platoon list are ever looked at.
    static constexpr int kUnitSlots = 16;

    explicit Force(int32_t index = 0) : mIndex(index), mUnits(16) {}
    virtual ~Force() = default;

    // Keeps the symbols it was sent; the force's own handling comes with its controller.
    virtual int HandleMessage(int32_t symbol, const MessageArg&, const MessageArg&)
    {
        mReceivedSymbols.push_back(symbol);
        return 0;
    }

    // The platoon id in a slot of the list; none for a slot past the list, which stays as it is.
    ObjectId GetUnitAt(int slot) const
    {
        return slot >= 0 && slot < mUnits.GetSize() ? mUnits.At(slot) : kNoObjectId;
    }
    void AddUnit(ObjectId id) { mUnits.Append(id); }
    int GetUnitCount() const { return mUnits.GetSize(); }

    // The platoon the player commands: the one set, else the first of the first slots.
    ObjectId GetPlayerUnit() const
    {
        if (mPlayerUnit != kNoObjectId)
            return mPlayerUnit;
        for (int slot = 0; slot < kUnitSlots; ++slot)
            if (GetUnitAt(slot) != kNoObjectId)
                return GetUnitAt(slot);
        return kNoObjectId;
    }
    void SetPlayerUnit(ObjectId id) { mPlayerUnit = id; }

    int32_t mIndex = 0;
    int32_t mFaction = 0;
    bool mComputerControlled = false;
    ObjectId mPlayerUnit = kNoObjectId;
    std::vector<int32_t> mReceivedSymbols;

private:
    DynamicArray<ObjectId> mUnits;
};

class Player {
public:
    Player(int8_t networkId, const String& name) : mNetworkId(networkId), mName(name) {}
    virtual ~Player() = default;

    int8_t mNetworkId = 0;
    String mName;
    bool mFlag = false;
    // 0 mission missing, 1 present but different, 2 the same mission.
    int32_t mStatus = 0;
};
