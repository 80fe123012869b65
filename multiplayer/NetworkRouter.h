// The base of the network game's routers: the schedule of platoon state updates over the
// router's timed queue, the time of each platoon's last full update, and the filters both share.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>

#include "net/NetMessage.h"
#include "objects/ObjectKind.h"
#include "session/Router.h"

class BattleParts;
class GameObject;
class NetEndpoint;

class NetworkRouter : public Router {
public:
    // Full platoon states at most this often; partial ones in between.
    static constexpr float kFullUpdateInterval = 3.0f;
    // Platoon states go out in rounds, 30 at most in a second of game time: a platoon whose
    // vehicles change on every frame costs as much at any frame rate above that.
    static constexpr float kStateRoundInterval = 1.0f / 30.0f;
    // A frame this close before a round's time takes it: frames of whole milliseconds fall on
    // either side of the beat.
    static constexpr float kStateRoundSlack = 0.001f;
    // Seconds of game time between two looks for platoons whose full state is due again.
    static constexpr float kStaleStateLook = 1.0f;

    // The router of the battle the program runs, or of the one given.
    NetworkRouter();
    explicit NetworkRouter(BattleParts& battle) : Router(battle) {}

    // A mission load (121) drops every scheduled update.
    void HandleGameMessage(int32_t symbol, const MessageArg& arg1, const MessageArg& arg2) override;
    // Unschedules the object, then removes it as the plain router does.
    void PurgeObject(GameObject* object);

    // The object a target names: its pointer, or looked up by id in the battle; null for other
    // tags.
    static GameObject* TargetObject(const BattleParts& battle, const MessageArg& target);
    // The id a target names; false for a target of another type.
    static bool TargetId(const MessageArg& target, ObjectId& id);
    // A network id target (tag 1, or an integer).
    static int32_t TargetMachine(const MessageArg& target);
    // The network id of the machine that plays an object's side (250 as -6 for none).
    static int32_t SideOwner(const BattleParts& battle, int32_t side);
    // Symbol 40 travels only for a vehicle that holds a target and is not told to keep it.
    static bool MayDropTarget(const BattleParts& battle, const MessageArg& target);
    // A client that has entered the game (state 5) on the battle's host.
    static bool IsConnectedClient(const BattleParts& battle, int32_t sender);

protected:
    struct SymbolRange {
        int32_t first;
        int32_t last;
    };
    // Whether the symbol lies in one of the ranges (a single symbol is a range of one).
    static bool InRanges(int32_t symbol, std::initializer_list<SymbolRange> ranges)
    {
        for (const SymbolRange& range : ranges)
            if (symbol >= range.first && symbol <= range.last)
                return true;
        return false;
    }

    // An object named by id becomes its pointer; a missing one is logged (with the sender when
    // given) and the message is dropped.
    bool ResolveTarget(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                       const MessageArg& arg2, const int8_t* sender, MessageArg& resolved) const;

    // The owner's update is due after the delay, unless one is already pending.
    void ScheduleUpdate(ObjectId owner, uint32_t delay);
    void Unschedule(ObjectId id);
    // Full when the last full update is 3 s or more ago, or the clock went back; records it.
    bool TakeFullUpdate(ObjectId id);
    // Once a kStaleStateLook of game time: every platoon with a live vehicle that this machine
    // reports and whose last full state is kFullUpdateInterval old (or that never had one) is
    // scheduled at once. A platoon whose vehicles keep their goals (hovering, firing where they
    // stand) is sent all the same, so that a copy gone its own way is set right within that time.
    void ScheduleStaleStates();
    // Whether this machine sends the platoon's states to the others.
    virtual bool ReportsPlatoon(const GameObject&) const { return false; }
    // Whether this frame may take due platoon states: while a round goes on, or from the next
    // round's time on (at once when the clock went back: a new mission). The first state taken
    // begins a round and sets the next one's time on the rounds' beat; the round goes on, frame
    // after frame, until EndStateRound.
    bool StateRoundDue() const;
    void BeginStateRound();
    void EndStateRound() { mStateRoundOpen = false; }
    // The phase handler when the node may send: active and not closing.
    NetEndpoint* SendingHandler() const;
    // The log line of a message no network kind carries.
    static void LogNoKind(const MessageArg& target, int32_t symbol, const MessageArg& arg1, const MessageArg& arg2);

    std::map<ObjectId, float> mLastFullUpdate;

private:
    float mNextStateRound = 0.0f;
    float mNextStaleLook = 0.0f;
    bool mStateRoundOpen = false;
};
