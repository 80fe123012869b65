// The platoon panel and the selector banks, as far as the control panel drives them: the panel
// shows one platoon, a bank marks one place of the force's sixteen. Their drawing and buttons come
// with the panels themselves.
#pragma once

#include "objects/GameObject.h"
#include "screens/ProcessContainer.h"
#include "units/Unit.h"

class PlatoonPanel : public ProcessContainer {
public:
    const String& GetClassName() const override
    {
        static const String kName("PlatoonPanel");
        return kName;
    }
    // Null shows none.
    virtual void ShowPlatoon(const Unit* platoon) { mPlatoonId = platoon != nullptr ? platoon->mId : kNoObjectId; }
    // The vehicles' pictures and states again.
    virtual void RefreshVehicles() {}
    ObjectId GetPlatoonId() const { return mPlatoonId; }

private:
    ObjectId mPlatoonId = kNoObjectId;
};

class PlatoonSelectors : public ProcessContainer {
public:
    static constexpr int kPlaces = 16;

    const String& GetClassName() const override
    {
        static const String kName("PlatoonSelectors");
        return kName;
    }
    virtual void ClearMarks() { mMarked = -1; }
    // A place outside 0-15 marks nothing.
    virtual void Mark(int place)
    {
        if (place >= 0 && place < kPlaces)
            mMarked = place;
    }
    int GetMarked() const { return mMarked; }

private:
    int mMarked = -1;
};
