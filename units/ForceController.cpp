/*
 * Keeps a map from each spotted object to the unit slots that see it, and speaks a report when an
 * object enters the map. HandleMessage unpacks the two ids of a contact message and passes them to
 * ContactGained or ContactLost. A gained contact adds the platoon's bit to an entry or inserts a
 * new one, and a new one goes on to Report. A lost contact clears the bit and erases an entry left
 * with none, while Update sweeps out entries that began without any. SetForce must bind a slot
 * first.
 */
#include "units/ForceController.h"

#include "core/Clock.h"
#include "core/Random.h"
#include "objects/Actor.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "objects/ForceState.h"
#include "world/GameServices.h"
#include "objects/MessageArg.h"
#include "objects/BattleRules.h"
#include "objects/CommanderProfiles.h"
#include "objects/PlatoonVoice.h"
#include "units/Unit.h"

namespace {

bool IsForceSlot(int32_t index)
{
    return index >= 0 && index < BattleRules::kForceCount;
}

} // namespace

void ForceController::SetForce(int32_t index, ForceState* owner)
{
    if (!IsForceSlot(index)) {
        // GetBoundForce hands out a set owner without looking at the index, so the owner has to be
        // cleared together with it.
        mOwner = nullptr;
        mForceIndex = -1;
        mActive = false;
        return;
    }
    mOwner = owner;
    mForceIndex = index;
    mActive = true;
}

ForceState* ForceController::GetBoundForce() const
{
    if (mOwner != nullptr)
        return mOwner;
    const BattleRules* rules = BattleRulesOf(GetBattle());
    return rules != nullptr && IsForceSlot(mForceIndex) ? rules->GetForce(mForceIndex) : nullptr;
}

uint32_t ForceController::SlotBit(const ForceState* force, ObjectId platoon)
{
    if (force == nullptr)
        return 0;
    // The bound keeps the shift inside the mask: slot 3 gives 1 << 3 = 8. A slot outside it gives
    // 0, which changes nothing when it is or-ed in or cleared.
    const uint16_t slot = force->FindUnitSlot(platoon);
    return slot < ForceState::kUnitSlots ? 1u << slot : 0u;
}

void ForceController::MakeRoomForKnownObjects()
{
    // The objects the force tracks are the ones its side can spot: the map keeps room for them
    // all, made when the battle starts and when more come, so that spotting one takes nothing
    // from the heap.
    if (const ForceState* force = IsForceSlot(mForceIndex) ? GetBoundForce() : nullptr)
        mSpotted.Reserve(force->mKnownObjects.GetCount());
}

void ForceController::Update(float)
{
    MakeRoomForKnownObjects();
    const Clock* clock = GetBattle().GetClock();
    if (clock == nullptr)
        return;
    const float now = clock->GetGameTime();
    // A clock started again (a new mission) restarts the interval.
    if (now < mLastSweepTime)
        mLastSweepTime = now;
    // Written as a negation so that a time that is not a number also skips the sweep. After a
    // sweep at 10.0 the next comes on the first update later than 13.0.
    if (!(now > mLastSweepTime + kSweepInterval))
        return;
    auto* node = mSpotted.Begin();
    while (node != nullptr) {
        // The next node first: erasing relinks the tree around this one.
        auto* next = mSpotted.Next(node);
        if (node->GetValue() == 0)
            mSpotted.EraseNode(node);
        node = next;
    }
    mLastSweepTime = now;
}

bool ForceController::HandleMessage(int32_t symbol, const MessageArg& a, const MessageArg& b)
{
    bool handled = false;
    if (symbol == ForceSymbol::kStartController)
        MakeRoomForKnownObjects();
    if (symbol == ForceSymbol::kContactGained || symbol == ForceSymbol::kContactLost) {
        handled = true;
        // Ids travel as signed or unsigned words.
        int32_t object = 0;
        int32_t platoon = 0;
        if (IsForceSlot(mForceIndex) && a.ReadInteger(object) && b.ReadInteger(platoon)) {
            if (symbol == ForceSymbol::kContactGained)
                ContactGained(ObjectId(object), ObjectId(platoon));
            else
                ContactLost(ObjectId(object), ObjectId(platoon));
        }
    }
    // The base is called first in the expression, so it sees contact messages too; handled then
    // makes them count as taken even when the base declines or the ids could not be read.
    return OrderController::HandleMessage(symbol, a, b) || handled;
}

void ForceController::ContactGained(ObjectId objectId, ObjectId platoonId)
{
    const ObjectManager* objects = GetBattle().Objects();
    if (objects == nullptr || !IsForceSlot(mForceIndex))
        return;
    // Only objects that exist are kept: a peer's made-up ids do not grow the map.
    const GameObject* object = objects->FindObject(objectId);
    if (object == nullptr)
        return;
    // 0xFFFFFFFF is an unnamed spotter; any other id must name an object.
    const GameObject* platoon = platoonId != kNoObjectId ? objects->FindObject(platoonId) : nullptr;
    if (platoonId != kNoObjectId && platoon == nullptr)
        return;
    const bool own = platoon != nullptr && platoon->mOwner == mForceIndex;
    const uint32_t bit = own ? SlotBit(GetBoundForce(), platoonId) : 0u;
    // A known object gains a bit and is not reported again: seen from slots 0 and 2 its mask is 1
    // | 4 = 5. It can be reported anew once its entry is erased.
    if (auto* found = mSpotted.Find(objectId)) {
        found->GetValue() |= bit;
        return;
    }
    mSpotted.Insert(objectId, bit);
    Report(*object, platoon != nullptr ? objects->FindUnit(platoonId) : nullptr);
}

void ForceController::ContactLost(ObjectId objectId, ObjectId platoonId)
{
    const ObjectManager* objects = GetBattle().Objects();
    const ForceState* force = GetBoundForce();
    if (objects == nullptr || force == nullptr)
        return;
    const GameObject* platoon = objects->FindObject(platoonId);
    if (platoon == nullptr || !platoon->HasKind(kKindUnit) || platoon->mOwner != mForceIndex)
        return;
    // The lost object itself is not looked up, so its entry can still be cleared after the object
    // is gone.
    auto* found = mSpotted.Find(objectId);
    if (found == nullptr)
        return;
    // With mask 5, losing slot 2 leaves 1 and the entry stays; losing slot 0 as well leaves 0 and
    // erases it.
    found->GetValue() &= ~SlotBit(force, platoonId);
    if (found->GetValue() == 0)
        mSpotted.EraseNode(found);
}

bool ForceController::HasReconCommander(const ForceState& force, const Unit* platoon) const
{
    const BattleRules* rules = BattleRulesOf(GetBattle());
    if (platoon == nullptr || rules == nullptr || force.mFaction < 1 || force.mFaction > BattleRules::kSideCount)
        return false;
    const SideRecord* side = rules->GetSideRecord(force.mFaction);
    return side != nullptr && CommanderProfiles::GetProfile(*side, platoon->mCommanderIndex).mKind == kRecon;
}

void ForceController::Report(const GameObject& object, const Unit* platoon)
{
    const BattleRules* rules = BattleRulesOf(GetBattle());
    const ForceState* force = GetBoundForce();
    if (rules == nullptr || force == nullptr || force->mTeam != rules->GetLocalTeam())
        return;
    if (!object.HasKind(kKindPhysicalObject))
        return;
    const ForceState* theirs = rules->GetForce(object.mOwner);
    if (theirs == nullptr || theirs->mFaction == 0)
        return;
    const std::string name = ReportName(object, HasReconCommander(*force, platoon));
    if (!name.empty())
        PlatoonVoice::Play(name);
}

std::string ForceController::ReportName(const GameObject& object, bool always) const
{
    std::string name = PlatoonVoice::Name(GetBattle(), "es#.wav");
    PlatoonVoice::Fill(name, PlatoonVoice::Digit(1, 3));
    if (object.HasKind(kKindFixedWing))
        name = PlatoonVoice::Name(GetBattle(), "esp1.wav");
    // The draw is skipped when always is set. A helicopter that loses it keeps the numbered es#
    // name.
    if (object.HasKind(kKindRotaryWing) && (always || GetBattle().Random().RangeInt(1, 2) == 1))
        name = PlatoonVoice::Name(GetBattle(), "esh1.wav");
    const auto* actor = AsActor(&object);
    if (actor == nullptr)
        return std::string();
    if (!always && GetBattle().Random().RangeInt(1, 3) != 1)
        return std::string();
    if ((actor->mEquipment & Actor::kEquipRadar) != 0)
        name = PlatoonVoice::Name(GetBattle(), "esew1.wav");
    if ((actor->mEquipment & Actor::kEquipArtillery) != 0)
        name = PlatoonVoice::Name(GetBattle(), "esa1.wav");
    // Each later test overwrites the name, so the last match wins: a category 0 vehicle that
    // carries radar is announced as est1.
    if (actor->GetVehicleCategory() == 0)
        name = PlatoonVoice::Name(GetBattle(), "est1.wav");
    return name;
}
