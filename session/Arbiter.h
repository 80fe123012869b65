// The game session: its mode, router and script machine, the sending helpers, object creation,
// the per-frame session step, the observer, line of sight and the world file's game data.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <iosfwd>
#include <memory>

#include "core/String.h"
#include "core/Vector3.h"
#include "objects/GameObject.h"
#include "objects/MessageHub.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectKind.h"
#include "session/Router.h"
#include "session/ScriptEngine.h"

class BattleParts;
class GameObject;
class MissionDescription;
class Observer;
class Unit;

class Arbiter final : public MessageHub {
public:
    static constexpr int32_t kModeNone = 0;
    static constexpr int32_t kModeSingle = 1;
    static constexpr int32_t kModeNetwork = 2;
    // The world file's game-data block.
    static constexpr int kGameDataSize = 460;
    static constexpr int kGameDataNameSize = 32;
    static constexpr int kPlatoonsPerForce = 16;
    static constexpr float kObserverStartHeight = 50.0f;
    static constexpr float kObserverStartXY = 1000.0f;
    // How long choosing the network node's address may wait for the machine's own name.
    static constexpr uint32_t kAddressWaitMs = 500;

    // The arbiter of the given battle; the first form's battle is the one the program runs.
    Arbiter();
    explicit Arbiter(BattleParts& battle);
    Arbiter(const Arbiter&) = delete;
    Arbiter& operator=(const Arbiter&) = delete;
    virtual ~Arbiter();

    // Mode 0: no router until a game starts.
    bool Init();
    // Replaces router and network node for the kind of game: 1 one machine, 2 a network game
    // (host or client), anything else none.
    void SetMode(int32_t mode, bool isServer);
    // Deletes the router in use and takes this one (null for none).
    void SetRouter(std::unique_ptr<Router> router) { mRouter = std::move(router); }
    // The session step of a game frame: collisions, scripts, forces, outcome, router.
    void Update(float dt);

    // ---- Sending ----
    // Local objects (ids from 0x80000000) are called directly, the others go through the router.
    void SendToObject(GameObject* object, int32_t symbol, const MessageArg& arg1, const MessageArg& arg2) override;
    void SendToObjectId(ObjectId id, int32_t symbol, const MessageArg& arg1, const MessageArg& arg2) override;
    // The local force's selected platoon, when it has one.
    void SendToLocalForceUnit(int32_t symbol, const MessageArg& arg1, const MessageArg& arg2);
    void SendToForce(int32_t force, int32_t symbol, const MessageArg& arg1, const MessageArg& arg2) override;
    // Every existing force on the team of the given force 0-4, itself included.
    void SendToTeam(int32_t force, int32_t symbol, const MessageArg& arg1, const MessageArg& arg2) override;
    // Symbol 118 to a force with the outcome 1 (won) or 2 (lost).
    void SendOutcomeWon(int32_t force);
    void SendOutcomeLost(int32_t force);
    // The destroyed object's force is told (34) and records the loss; the attacker's force
    // records the kill. Both ids must name live objects.
    void SendForceUnitMessage(ObjectId destroyed, ObjectId attacker) override;
    // Symbol 119 to the game: the objective's completion.
    void SendObjectiveStatus(int32_t id, uint8_t complete);

    // ---- Objects ----
    // A local object from the named template, at the position or, without one, at the template's
    // x and y on the ground. Null without such a template.
    using MessageHub::CreateObjectByTemplateName;
    GameObject* CreateObjectByTemplateName(const char* templateName, int32_t owner, const Vector3* position) override;
    // On one machine or on the host: an object with a shared id made through the router.
    // Null on a client, without a router or without the template.
    using MessageHub::CreateNetworkObject;
    GameObject* CreateNetworkObject(const String& templateName, int32_t owner, const Vector3* position) override;
    // Fills every force up to 16 platoons from the "Platoon" template.
    void InitializeForces();
    // Makes the local player's observer, hands it to the application and returns it.
    Observer* CreateObserver();

    // ---- Mission ----
    // Directly without a router, else through the router (symbol 110) on every machine.
    bool LoadMission(const char* worldFileName);
    // Takes the mission set up in the network screens and loads it here (symbol 110).
    void StartMission(const MissionDescription& mission);
    // The steps of the mission-start sequence that the loading screen shows, in sending order.
    static constexpr int32_t kLoadingSteps[] = {GameSymbol::kStartLoad,           GameSymbol::kLoadObjects,
                                                GameSymbol::kLoadTerrain,         GameSymbol::kLoadInterface,
                                                PlatoonSymbol::kCreateController, GameSymbol::kPreparePathfinding,
                                                PlatoonSymbol::kCreateVehicles,   VehicleSymbol::kCreateWeapons};
    // The mission-start sequence through the router: the rules' world file is loaded (121 to 123,
    // stopping at the first failure), then `afterLoad` runs (a saved game restores its state
    // there; false stops), then the game is set up: the interface (120), the objects' resources and
    // the platoons' controllers (12), path finding (13), the platoons' vehicles (14), the weapons
    // (16) and the forces' controllers (15). The battle start (124) is the caller's. Without a
    // router nothing is sent. `afterStep` runs after each set-up step with its symbol (a host
    // flushes its node there). False when the load failed or `afterLoad` said so.
    bool SendMissionStart(const std::function<bool()>& afterLoad = nullptr,
                          const std::function<void(int32_t symbol)>& afterStep = nullptr);
    void SetLocalNetworkId(int8_t id);
    // Moves the network node to a session phase; false without a node.
    bool NetworkNodeRequest(int32_t phase);
    void RecordForceStructure();
    void RecordForceStatus();
    bool AddObjective(const String& textKey, int32_t force, int32_t id);

    // ---- Scripts: only on one machine or on the host ----
    // The queue takes the task; elsewhere it is dropped at once.
    void QueueScriptEvent(std::unique_ptr<ScriptTask> task) override;
    void FireScriptEvent0();
    void FireScriptEvent10();
    void FireScriptEvent11();
    ScriptEngine& GetScriptEngine() { return mScriptEngine; }
    // The battle this arbiter runs.
    BattleParts& GetBattle() const { return mBattle; }

    // ---- Sight ----
    // Whether the viewer sees the physical object over the ground and past every other object.
    bool HasLineOfSight(const GameObject* viewer, ObjectId target) const override;
    // Whether the object sees the point; an object standing on the point does not block.
    bool HasLineOfSightToPoint(const GameObject* object, const Vector3& point) const override;

    // ---- The world file's game-data block ----
    // Reads the whole block, then sets up the forces and teams from it. A short block or a force
    // count outside 0-4 is refused and changes nothing.
    bool ReadGameData(std::FILE* file);
    bool ReadGameData(std::istream& in);
    // Reads past the same fields.
    static bool SkipGameData(std::FILE* file);
    // Reads past them too, giving the number of forces they make.
    static bool SkipGameData(std::FILE* file, int32_t& forceCount);
    static bool SkipGameData(std::istream& in);

    // ---- The "[Arbiter]" section of a saved game ----
    bool WriteBinary(std::ostream& out) const;
    bool ReadBinary(std::istream& in);
    // The section into the given script engine and fire flag (a saved game checked aside).
    static bool ReadBinary(std::istream& in, ScriptEngine& scripts, uint8_t& fireEnabled);

    Router* GetRouter() override { return mRouter.get(); }
    void ForgetSelection(const GameObject* object) override;
    // The platoon the interface shows; none by default.
    void SetViewedPlatoon(const GameObject* platoon)
    {
        mViewedPlatoon = platoon != nullptr ? platoon->mId : kNoObjectId;
    }
    ObjectId GetViewedPlatoon() const { return mViewedPlatoon; }
    bool IsInitialized() const { return mInitialized; }
    // The node's local address by the settings: the first local address, or the preferred one
    // when it is one of ours. The multiplayer screen browses from it too.
    static String ChooseNodeAddress();

    // The local player's selected platoon; not owned.
    Unit* mSelectedPlatoon = nullptr;

private:
    // Whether this battle's rules run on this machine: one machine, or the host.
    bool RulesRunHere() const;

    BattleParts& mBattle;
    ObjectId mViewedPlatoon = kNoObjectId;

    bool mInitialized = false;
    ScriptEngine mScriptEngine;
    std::unique_ptr<Router> mRouter;
};

// The battle's arbiter's router; null before a session.
Router* RouterOf(const BattleParts& battle);
