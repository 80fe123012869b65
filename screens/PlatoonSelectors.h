// A bank of platoon selector buttons, one per place of the local force's sixteen platoons; each
// button is named by its letter, "A" for place 0.
#pragma once

#include <cstdint>

#include "screens/ProcessContainer.h"

class PlatoonSelectorBtn;

class PlatoonSelectors : public ProcessContainer {
public:
    static constexpr int kPlaces = 16;

    const String& GetClassName() const override;
    // A press on a selector selects its platoon.
    bool HandleEvent(const ui::Event& event) override;
    // A damaged vehicle of a local platoon calls for attention on its selector.
    void OnGameMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                       const MessageArg& arg2) override;

    void SetAll(bool pressed);
    void SetOne(int place, bool pressed);
    // The control panel's marks: one place pressed (outside 0-15 marks nothing).
    virtual void ClearMarks();
    virtual void Mark(int place);
    int GetMarked() const { return mMarked; }
    // The selector of that place, or null.
    PlatoonSelectorBtn* FindSelector(int place) const;

private:
    int mMarked = -1;
};
