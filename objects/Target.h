// Target: something to shoot at or drive to, a fixed point or an object named by its id, with the
// vehicles engaging it; and TargetList, a platoon's targets by id and in the order they came.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <vector>

#include "core/Vector3.h"
#include "objects/ObjectKind.h"

class Actor;
class BattleParts;
class GameObject;

// Whether the vehicle counts among a target's primary users: its weapon class bits, bits 0 and 1
// of its equipment. The one reading of those bits.
bool HasWeaponClassBits(const Actor& vehicle);

class Target {
public:
    // Each form is a target in the battle given, or in the one the program runs; the target looks
    // up its object and tells its users in that battle.
    // Empty: invalid, no object.
    Target();
    explicit Target(BattleParts& battle) : mBattle(&battle) {}
    // A target for the object; invalid (no object) when it does not exist as a physical object.
    explicit Target(ObjectId id);
    Target(BattleParts& battle, ObjectId id);
    // A position target, keyed by a fresh local id.
    explicit Target(const Vector3& position);
    Target(BattleParts& battle, const Vector3& position);
    Target(const Target&) = default;
    // Copies every field, the user lists by value, and the battle.
    Target& operator=(const Target&) = default;
    virtual ~Target() = default;

    BattleParts& GetBattle() const { return *mBattle; }

    // Stores the id and looks the object up; null (and invalid) when it is gone.
    GameObject* SetObject(ObjectId id);

    // A position target always; an object target while its object lives (a designated one also
    // when destroyed), is active and waits for no removal.
    bool IsValid() const;
    // The point, or where the object is now; a vanished object releases the users (logged).
    Vector3 GetPosition();
    // An object target whose object existed when it was bound.
    bool HoldsObject() const { return mValid && !mIsPosition && mObjectId != kNoObjectId; }
    // Symbol 40 to every user, then both lists are emptied.
    void ReleaseUsers();
    // Value, plus 1000 when designated.
    uint32_t GetPriority() const { return mValue + (mDesignated ? 1000u : 0u); }

    bool WriteBinary(std::ostream& out) const;
    // All or nothing: a short record, or a user count beyond the bytes left, leaves the target
    // as it was.
    bool ReadBinary(std::istream& in);
    bool WriteText(std::ostream& out) const;
    bool ReadText(std::istream& in);

    bool mValid = false;
    Vector3 mPosition;
    bool mIsPosition = false;
    bool mAttackable = false;
    ObjectId mObjectId = kNoObjectId;
    uint32_t mValue = 0;
    std::vector<ObjectId> mPrimaryUsers;
    std::vector<ObjectId> mSecondaryUsers;
    // Ordered by the player: engaged even as a wreck.
    bool mDesignated = false;

private:
    BattleParts* mBattle;
};

// A platoon's targets: the list owns them, keyed by object id, and keeps the ids in the order of
// their last addition.
class TargetList {
public:
    // The targets of the battle given, or of the one the program runs.
    TargetList();
    explicit TargetList(BattleParts& battle) : mBattle(&battle) {}
    TargetList(const TargetList&) = delete;
    TargetList& operator=(const TargetList&) = delete;
    virtual ~TargetList() { Clear(); }

    // Refuses (and drops) a target that is neither designated nor valid. Otherwise the id goes to
    // the end of the order; a new id is entered (true), a held one keeps its entry (false).
    bool Add(std::unique_ptr<Target> target);
    // Add of a Target(object), designated or not, made in an entry that a removal left: a platoon's
    // scan removes and adds its targets every few seconds without going to the heap.
    bool AddObject(ObjectId object, bool designated = false);
    // Makes entries ahead for AddObject, up to count entries held and kept, each target with
    // room for users of each kind: a platoon's first scans then take nothing from the heap.
    void Reserve(int count, int users);
    // Ends the entry (kept for the next AddObject); false when there was none.
    bool Remove(ObjectId id);
    Target* Find(ObjectId id) const;
    // The target of the i-th id in order; null past the end.
    Target* GetEntry(int i) const;
    int GetCount() const { return int(mOrder.size()); }
    // Releases every target's users, lowest id first, and destroys them.
    void Clear();
    // Fewest primary users (ties: lowest id); null when empty.
    Target* FindLeastUsed() const;
    // Fewest users of both kinds (ties: lowest id); null when empty.
    Target* FindLeastUsedOverall() const;
    const std::vector<ObjectId>& GetOrder() const { return mOrder; }
    // The ids of the map, ascending.
    std::vector<ObjectId> GetKeys() const;

    // Loading adds to what the list holds and is all or nothing: a key repeated or already held,
    // or an order id repeated or naming no entry, refuses the record.
    bool WriteBinary(std::ostream& out) const;
    bool ReadBinary(std::istream& in);
    bool WriteText(std::ostream& out) const;
    bool ReadText(std::istream& in);

private:
    // The record, with the visitors of objects/RecordFields.h: the flag, then the entries (a
    // count, then each key and target), then the order (a count, then the ids). A reader is
    // given the least bytes an entry and an id take.
    template <class Writer>
    static bool Write(const TargetList& list, Writer& writer);
    template <class Reader>
    bool Read(std::istream& in, Reader& reader, int64_t entryBytes, int64_t idBytes);

    using Map = std::map<ObjectId, std::unique_ptr<Target>>;

    BattleParts* mBattle;
    bool mFlag = true;
    Map mTargets;
    std::vector<ObjectId> mOrder;
    // Entries removed, each with its target, for AddObject.
    std::vector<Map::node_type> mSpare;
};
