// The platoon panel: the selected platoon's commander face and up to five vehicles, each with a
// vehicle button and a damage indicator.
#pragma once

#include <array>
#include <cstdint>

#include "objects/ObjectKind.h"
#include "screens/PlatoonSelectors.h"
#include "screens/ProcessContainer.h"

class GameObject;
class Unit;
class VButton;
class VehicleBtn;

class PlatoonPanel : public ProcessContainer {
public:
    static constexpr int kSlots = 5;
    static constexpr int kVehicleGraphics = 8;
    // The commander profile shown for an enemy platoon.
    static constexpr int32_t kEnemyFace = 21;

    const String& GetClassName() const override;
    // Binds the children by name, then clears.
    void ApplyColorKey() override;
    // Clicks on the children stop here.
    bool HandleEvent(const ui::Event& event) override;
    void OnGameMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                       const MessageArg& arg2) override;
    bool ParseProperty(const char* line, int index, int extra) override;

    void Clear();
    // Null shows none.
    virtual void ShowPlatoon(const Unit* platoon);
    // The shown platoon's vehicles again.
    virtual void RefreshVehicles();
    // Slot 0-4's indicator from the arbiter's selected platoon.
    void RefreshDamage(int slot);
    ObjectId GetPlatoonId() const { return mPlatoonId; }

    // The vehicle a routed message is about (its target: the object, or an id) when it belongs to
    // the local force's platoon at that platoon's place, with the platoon; null otherwise.
    static const GameObject* FindLocalVehicle(const MessageArg& target, Unit*& platoon);

    // The picture of the platoon's commander, or of the enemy face for a hostile platoon in a game
    // on one machine; empty when the forces or the side are missing.
    static String GetFaceName(const Unit& platoon);

    const String& GetVehicleGraphic(int index) const;
    VComponent* GetFace() const { return mFace; }
    VehicleBtn* GetVehicleButton(int slot) const;
    VButton* GetDamageIndicator(int slot) const;

private:
    void ShowVehicle(int slot, const GameObject& vehicle);
    void ShowFace(const Unit& platoon);

    std::array<String, kVehicleGraphics> mVehicleGraphics;
    VComponent* mFace = nullptr; // children
    std::array<VehicleBtn*, kSlots> mVehicles{};
    std::array<VButton*, kSlots> mDamage{};
    ObjectId mPlatoonId = kNoObjectId;
};
