// Unit: a platoon of up to five vehicles that a player selects and orders: its members and their
// formation, the contacts they see, its controller, its records and its messages.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "core/PoolAllocator.h"
#include "core/String.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "objects/PlatoonBase.h"
#include "units/PlatoonController.h"

class Sound;

class Unit : public PlatoonBase {
public:
    // Contacts come and go all battle: their nodes come from a pool.
    using ContactMap =
        std::map<ObjectId, uint16_t, std::less<ObjectId>, PoolAllocator<std::pair<const ObjectId, uint16_t>>>;

    static constexpr int kFormationCount = 5;
    // The formation whose vehicles follow one another.
    static constexpr int32_t kColumnFormation = 2;
    // Commander profiles of a side: the wipe-out marks one of these.
    static constexpr int32_t kCommanderCount = 22;
    // Sight, and sight with a long-range member.
    static constexpr float kSightRange = 880.0f;
    static constexpr float kLongSightRange = 1500.0f;
    // Contact bit of a spotter outside the platoon.
    static constexpr uint16_t kOutsideSpotterBit = 0x8000;
    static constexpr uint16_t kMemberBits = 0x1F;

    Unit() { mKindBits |= kKindUnit; }
    // The clone's controller, queues, contacts, sounds and set-ups start empty.
    Unit(const Unit& other);
    // Leaves the unit registry before the object registry; the controller goes with it.
    ~Unit() override;

    GameObject* Clone() const override;
    void Update(float dt) override;
    bool ReadText(std::istream& in) override;
    bool WriteText(std::ostream& out) const override;
    bool ReadBinary(std::istream& in) override;
    bool WriteBinary(std::ostream& out) const override;
    // The platoon's messages; the GameObject handler runs last for every symbol.
    int SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b) override;
    bool LoadFromKAZ(std::istream& in) override;
    // GameObject::Register, then once into the object manager's unit registry; a controller
    // read before is bound here.
    void Register() override;

    using GameObject::GetPosition;

    // ---- Members ----
    uint32_t GetVehicleCount() const { return mVehicleCount; }
    // Slots holding an id, live or not.
    int CountVehicles() const;
    // False for an unknown vehicle, a member already, a mix of air and ground, or a full platoon.
    bool AddVehicle(ObjectId id);
    bool RemoveVehicle(ObjectId id);
    bool SwapVehicleSlots(int i, int j);
    // Message 14: the pending templates become vehicles in formation.
    void CreateVehicles();

    // ---- Queries ----
    // The first live member's place, or the platoon's own when none lives or the rules ask for
    // the centre of mass.
    void GetPosition(Vector3& out) const;
    // Whether a live member takes the order symbol.
    virtual bool AnyVehicleCan(int32_t symbol) const;
    // A member that takes the jamming toggle (symbol 66) has jamming on: the electronic-warfare
    // button's state and the platoon's voice.
    bool HasJammingVehicle() const;
    bool AnyVehicleInRange(const Vector3& point) const;
    bool GetContactMask(ObjectId id, uint16_t& mask) const;
    // The front order's type code; 0 without controller or orders.
    virtual int32_t GetCurrentOrderType() const;
    // The front order's type code from 13 on, else 0; -1 without controller.
    int32_t GetCurrentMovementOrderType() const;
    // Whether the front order is still to run.
    virtual bool HasLiveOrder() const;
    int32_t GetBehaviour() const;
    // The least top speed of the members (times the console's speed scale); 0 without members.
    float GetSpeedLimit() const;
    // Where the member in the slot stands in the formation at the heading (cos, sin).
    void GetFormationPosition(int slot, float cosHeading, float sinHeading, int32_t formation, Vector2& out) const;
    // How far the platoon sees: farther with a radar that is not jamming.
    virtual float GetSightRange() const;
    // Whether the point lies within the sight range of the platoon's position, in the plane.
    bool IsWithinSightRange(const Vector3& point) const;
    virtual bool CanSeePoint(const Vector3& point, bool leadOnly) const;
    // Whether an order of that symbol may go to the point or object.
    virtual bool CanIssueOrder(int32_t symbol, bool hasPoint, const Vector3& point, bool hasTarget,
                               const GameObject* target) const;
    // The platoon controller's target list; none without a controller.
    TargetList* GetTargetList() override;
    bool CopyFrontMovePath(Polygon& out) const override;

    // ---- Selection and sound ----
    // Brings the platoon's engine sound up to date from its members' motion states: one sound for
    // the platoon, or the vehicle's own when one member is left.
    void UpdateEngineSound() override;
    // 1, 2, 3 or 0 for the first count of at least 3, else the first equal to 2, else to 1.
    static int32_t Majority(int32_t ones, int32_t twos, int32_t threes, int32_t zeros);
    void SetSelected(bool selected);
    void SetVehiclesSelected(bool selected) { mVehiclesSelected = selected; }

    PlatoonController* GetController() const { return mController.get(); }
    // The controller when it is bound and working.
    PlatoonController* GetActiveController() const;
    // Every contact is forgotten; the platoon's force is told of each.
    void ForgetAllContacts();
    // Once a saved game's objects are read, every platoon of the battle
    // tells its team of its contacts again, as when it gained them: a saved game keeps the
    // platoons' contacts but not the forces' spotted maps.
    static void ReportRestoredContacts(const BattleParts& battle);

    // Fields, in the order of the design; the force, the vehicles and the screens read them.
    std::deque<String> mPendingTemplates;
    // Object id -> bit per member slot that sees it, bit 15 for a spotter outside.
    ContactMap mContacts;
    // Index in its force's platoon list; -1 before a force collects it.
    int32_t mListIndex = -1;
    int32_t mRulesOfEngagement = 1;
    Sound* mRampSound = nullptr;
    Sound* mLoopSound = nullptr;
    float mRampTimer = 0.0f;
    float mEngineVolumeScale = 100.0f;
    bool mWipedOut = false;
    bool mHeightReached = true;
    uint8_t mFortified = 0;
    uint8_t mCamouflaged = 0;
    std::array<std::deque<String>, 2> mSetupTemplates;
    std::array<Vector3, 2> mSetupPosition;
    std::array<float, 2> mSetupHeading{};

    // Copied into the force-structure rows.
    int32_t mType = 0;
    uint8_t mDestroyed = 0;
    // The local player may see it.
    uint8_t mVisible = 1;
    uint8_t mSelected = 0;
    uint8_t mVehiclesSelected = 0;
    uint8_t mEngineSoundOn = 0;
    // Where the set-up puts the platoon back when the purchases are reset.
    Vector3 mPlacement;

private:
    // The record after the GameObject part, both forms; the controller and contacts readers are
    // the forms' own.
    bool ApplyRecord(int32_t formation, const std::array<ObjectId, kMaxVehicles>& members, int32_t listIndex,
                     int32_t commander, int32_t rules, ContactMap&& contacts, const std::array<bool, 4>& flags,
                     uint32_t vehicleCount);
    // A controller record is read into the platoon's controller, made for it when it has none.
    PlatoonController& ControllerForRecord();
    bool SetCommander(int32_t commander, const char* from);
    // Sets the fire orders and formation, and tells the interface when either changed.
    void SetStandingOrders(int32_t formation, int32_t rules);

    // ---- Messages ----
    int ForwardToController(int32_t symbol, const MessageArg& a, const MessageArg& b);
    void SendToMembers(int32_t symbol, const MessageArg& a, const MessageArg& b, bool activeOnly);
    void SendFormationGoals();
    // This machine commands the platoon through a controller: the local player's platoon, or a
    // computer force's where the rules run.
    bool IsControlledHere() const;
    void CreateController();
    int ContactGained(const MessageArg& a, const MessageArg& b);
    void TellTeamOfContact(ObjectId seen) const;
    void ReportContacts() const;
    void ContactLost(const MessageArg& a, const MessageArg& b);
    void CamouflageOrFortify(int32_t symbol, const MessageArg& a);
    int TransferVehicle(const MessageArg& a, const MessageArg& b);
    void SwapSetup(int32_t which);
    void ClearContactBitOf(int slot);

    // ---- Update ----
    // The last member is lost: runs once.
    void WipeOut();
    // Only the local player's platoons mark their commanders lost.
    void MarkCommanderLost() const;
    void CheckHeightReached();
    // The loop's share of its volume while the ramp plays.
    float RampFactor() const;
    void StopEngineSounds();

    std::unique_ptr<PlatoonController> mController;
};

// The battle's platoon of that id (or the running battle's); null without an object manager or
// for an id that names none.
Unit* FindPlatoon(const BattleParts& battle, ObjectId id);
Unit* FindPlatoon(ObjectId id);
