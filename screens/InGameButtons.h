// The buttons of the in-game panels: platoon selectors, vehicle buttons (dragged to swap or to
// transfer a vehicle), the display-only health button and the view and special action buttons.
#pragma once

#include <cstdint>

#include "ui/VButton.h"

class Unit;

// A flash of 2400 ms whose phase toggles at most every 200 ms. Times are the system's
// milliseconds and compare by unsigned difference: the clock wraps.
struct ButtonFlash {
    static constexpr uint32_t kToggleInterval = 200;
    static constexpr uint32_t kDuration = 2400;

    void Start(uint32_t now);
    void Stop();
    // Moves the phase on; ends the flash once its time is up.
    void Step(uint32_t now);

    uint32_t mLastToggle = 0;
    uint32_t mStart = 0;
    uint8_t mOn = 1;
    uint8_t mFlashing = 0;
};

class PlatoonSelectorBtn : public VButton {
public:
    static constexpr int32_t kPlatoonSlots = 16;
    // Nearest a platoon may stand to take a vehicle.
    static constexpr float kTransferRange = 500.0f;
    static constexpr int kMostVehicles = 5;

    const String& GetClassName() const override;
    void OnDrop(VComponent* what) override;
    bool OnMouseButton(const ui::Event& event) override;
    bool OnMouseButtonUp(const ui::Event& event) override;
    bool OnMouseEnter(const ui::Event& event) override;
    bool OnMouseLeave(const ui::Event& event) override;
    void DrawSurface(Surface* target) override;
    // While the flash is on, the caption is white.
    void DrawContent(Surface* target) override;
    bool ParseProperty(const char* line, int index, int extra) override;

    // Flashes the caption; the attention voice plays at most once in 4-6 seconds.
    void SetAttention(bool on);

    int32_t GetPlatoonIndex() const { return mPlatoonIndex; }
    const ButtonFlash& GetFlash() const { return mFlash; }
    // The local force's platoon at this button's index, or null.
    Unit* GetPlatoon() const;
    // Whether the platoon would take a vehicle of the source platoon: another platoon with fewer
    // than five live vehicles, either none or within range of the source.
    static bool TakesVehicleFrom(const Unit* target, const Unit* source);

private:
    int32_t mPlatoonIndex = 0;
    ButtonFlash mFlash;
};

class VehicleBtn : public VButton {
public:
    VehicleBtn();
    const String& GetClassName() const override;
    void OnDrop(VComponent* what) override;
    void OnDropped(VComponent* where) override;
    bool OnMouseButton(const ui::Event& event) override;
    bool OnMouseButtonUp(const ui::Event& event) override;
    void OnDragMove(const ui::Event& event) override;
    VComponent* HitTest(int x, int y) override;
    void Draw(Surface* target) override;
    void DrawSurface(Surface* target) override;
    bool ParseProperty(const char* line, int index, int extra) override;

    void SetFlash(bool on);

    int32_t GetFormationIndex() const { return mFormationIndex; }
    bool IsDrawn() const { return mDrawn != 0; }
    const ButtonFlash& GetFlash() const { return mFlash; }

private:
    int32_t mFormationIndex = 0;
    int32_t mDrawn = 1;
    ButtonFlash mFlash;
};

// Shows a state; the mouse passes it by.
class HealthBtn : public VButton {
public:
    HealthBtn();
    const String& GetClassName() const override;
    bool OnMouseButton(const ui::Event&) override { return false; }
    bool OnMouseButtonUp(const ui::Event&) override { return false; }
    bool OnDoubleClick(const ui::Event&) override { return false; }
    bool OnMouseEnter(const ui::Event&) override { return false; }
    bool OnMouseLeave(const ui::Event&) override { return false; }
};

// No hover look while something is dragged.
class StratTacBtn : public VButton {
public:
    const String& GetClassName() const override;
    bool OnMouseEnter(const ui::Event& event) override;
};

class SpecialActionBtn : public StratTacBtn {
public:
    const String& GetClassName() const override;
    // The caption at the bottom-left.
    void DrawContent(Surface* target) override;
};
