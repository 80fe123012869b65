// Target: something to shoot at or drive to, a fixed point or an object named by its id, with the
// vehicles engaging it; so far what a vehicle keeps and saves of its current target.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "core/Vector3.h"
#include "objects/ObjectKind.h"

class GameObject;

class Target {
public:
    // Symbol sent to the users of a target that goes away.
    static constexpr int32_t kSymbolDropTarget = 40;

    // Empty: invalid, no object.
    Target() = default;
    Target(const Target&) = default;
    Target& operator=(const Target&) = default;
    virtual ~Target() = default;

    // A target for the object; invalid (no object) when it does not exist as a physical object.
    static Target TargetObject(ObjectId id);
    // A position target, keyed by a fresh local id.
    static Target TargetAtPosition(const Vector3& position);
    void Assign(const Target& other) { *this = other; }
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

    bool WriteBinary(std::ostream& out) const;
    // All or nothing: a short record leaves the target as it was.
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
};
