// Delivers game messages by target kind: one object, all objects, a force, or the game itself;
// handles the game-level messages (mission load, battle start and end, players and rules).
#pragma once

#include <cstdint>
#include <queue>
#include <set>
#include <vector>

#include "core/String.h"
#include "core/Vector3.h"
#include "objects/ObjectKind.h"
#include "objects/MessageArg.h"
#include "objects/MessageHub.h"

class BattleParts;
class GameObject;

class Router : public SharedObjects {
public:
    static constexpr int32_t kTargetObject = 0;
    static constexpr int32_t kTargetAllObjects = 1;
    static constexpr int32_t kTargetForce = 2;
    static constexpr int32_t kTargetNetworkId = 3;
    static constexpr int32_t kTargetNone = 4;
    static constexpr int32_t kTargetTeam = 5;
    // Force target meaning every force.
    static constexpr int32_t kAllForces = -2;
    static constexpr int32_t kNoTimedMessage = -1;

    // The router of the given battle; the first form's battle is the one the program runs.
    Router();
    explicit Router(BattleParts& battle);
    Router(const Router&) = delete;
    Router& operator=(const Router&) = delete;
    virtual ~Router();

    // Once a game tick: reports and forgets objects created here and never marked initialised.
    virtual void Update(float elapsed);
    // The one entry for every sender; true when the message was delivered here.
    virtual bool SendMessage(int32_t targetKind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                             const MessageArg& arg2);
    virtual void DeliverMessage(int32_t targetKind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                                const MessageArg& arg2);
    // The network routers route incoming network messages here.
    virtual void ReceiveMessage(int8_t sender, int32_t targetKind, const MessageArg& target, int32_t symbol,
                                const MessageArg& arg1, const MessageArg& arg2);
    virtual GameObject* CreateObject(const String& templateName, int32_t owner, const Vector3* position, ObjectId id);
    // Removes a network object; local objects are their owners' to remove.
    void DestroyObject(GameObject* object) override;
    // The object's creator has sent it its first messages.
    void ForgetObject(GameObject* object) override;
    virtual void HandleGameMessage(int32_t symbol, const MessageArg& arg1, const MessageArg& arg2);
    virtual bool IsInterfaceMessage(int32_t targetKind, const MessageArg& target, int32_t symbol);

    bool IsPending(ObjectId id) const { return mPending.count(id) != 0; }
    size_t GetPendingCount() const { return mPending.size(); }
    uint8_t GetLoggingLevel() const { return mLoggingLevel; }
    // The battle whose objects, forces and rules the messages reach.
    BattleParts& GetBattle() const { return mBattle; }

    // The timed queue of the network routers: keys due at a time of the millisecond clock.
    void QueueTimedMessage(int32_t key, uint32_t dueTime);
    // The heap is emptied with the last key.
    void CancelTimedMessage(int32_t key);
    void ClearTimedMessages();
    bool IsTimedMessagePending(int32_t key) const { return mTimedKeys.count(key) != 0; }
    size_t GetTimedMessageCount() const { return mTimedKeys.size(); }
    // The key of the earliest entry that is due, or kNoTimedMessage.
    int32_t PopTimedMessage();

    // A world-file or mission name from a message: a bare file name of the local mission list,
    // resolved in the missions folder. Empty when refused, and while the battle has no rules.
    static String ResolveMissionName(const BattleParts& battle, const MessageArg& name);

protected:
    std::set<ObjectId> mPending;

private:
    struct TimedEntry {
        int32_t mKey;
        uint32_t mDue;
    };
    // Earliest due first; compared by signed difference so the clock may wrap.
    struct LaterDue {
        bool operator()(const TimedEntry& a, const TimedEntry& b) const { return int32_t(a.mDue - b.mDue) > 0; }
    };

    void DeliverToObject(const MessageArg& target, int32_t symbol, const MessageArg& arg1, const MessageArg& arg2);
    void DeliverToForces(const MessageArg& target, int32_t symbol, const MessageArg& arg1, const MessageArg& arg2);
    // Mission load steps 121-124.
    void StartMissionLoad(const MessageArg& name);
    // The shared start of the two load steps: false when no load is under way; otherwise the
    // network output is flushed and the resolved path given (empty when the name is refused).
    bool BeginLoadStep(const MessageArg& name, String& path);
    void LoadMissionObjects(const MessageArg& name);
    void LoadMissionTerrain(const MessageArg& name);
    void StartBattle();
    void EndBattle();
    void FailMissionLoad(bool filesPresent);
    void ShowFatalError(const MessageArg& text);
    void LoadMissionForPlayers(const MessageArg& name);

protected:
    // The battle the router was made for.
    BattleParts& mBattle;

private:
    uint8_t mLoggingLevel = 0;
    std::set<int32_t> mTimedKeys;
    std::priority_queue<TimedEntry, std::vector<TimedEntry>, LaterDue> mTimedHeap;
};
