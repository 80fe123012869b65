// PhysicalObject: a visible object with a model kit, a rigid body that moves over the terrain,
// collision data, armour, hit points and a damage state.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "common/renderer/Vertex.h"
#include "core/MathConstants.h"
#include "core/Matrix3.h"
#include "core/RBTree.h"
#include "objects/VisibleObject.h"

class ModelKit;

class PhysicalObject : public VisibleObject {
public:
    // The PhysicalObject parts of the world-file and binary save records.
    static constexpr int kWorldRecordSize = 44;
    static constexpr int kBinaryRecordSize = 191;
    // World-file speeds, accelerations and masses are in these units per world unit.
    static constexpr float kWorldScale = 3.0f;
    static constexpr float kGravity = -29.4f;
    // The air's drag on a body off the ground: this share of its velocity, a second.
    static constexpr float kAirDrag = 0.1f;
    // The bottom of the body this far above the surface is off the ground.
    static constexpr float kGroundThreshold = 3.0f;
    // How far inside a deck's side a vehicle held on the deck stands.
    static constexpr float kDeckEdgeInset = 0.05f;
    // Collision flags.
    static constexpr uint32_t kCollidable = 0x4;
    static constexpr uint32_t kObstacle = 0x8;
    static constexpr uint32_t kGroundContact = 0x10;
    static constexpr uint32_t kMover = 0x20;
    // Damage states, also the model variant drawn.
    static constexpr int32_t kIntact = 0;
    static constexpr int32_t kDamaged = 1;
    static constexpr int32_t kDestroyed = 2;
    // A velocity component below this counts as none.
    static constexpr float kStill = 0.0001f;
    // On the ground a longer step is flown in equal pieces no longer than this, at most so many.
    static constexpr float kLongestGroundStep = 0.1f;
    static constexpr int kMostGroundSteps = 8;
    // Hit zones, indices of mArmour.
    static constexpr int kZoneFront = 0;
    static constexpr int kZoneRight = 1;
    static constexpr int kZoneLeft = 2;
    static constexpr int kZoneRear = 3;
    static constexpr int kZoneTop = 4;
    static constexpr int kZoneBottom = 5;
    static constexpr int kZoneCount = 6;
    // The largest loss one armour test sends.
    static constexpr uint32_t kMaxLoss = 65535;
    // A Structure bigger than this (box volume) keeps smoking debris when hit as a wreck.
    static constexpr float kLargeStructureVolume = 512000.0f;
    // The contact point that is the bottom centre of the face pointing down.
    static constexpr int kBottomCentre = 4;

    PhysicalObject();
    // The copy has no model until its own is bound; see the definition for what starts afresh.
    PhysicalObject(const PhysicalObject& other);
    // Leaves the physical-object array and the mover and obstacle lists.
    ~PhysicalObject() override;

    GameObject* Clone() const override;
    void ReadResources(std::istream* file) override;
    void Update(float dt) override;
    bool ReadText(std::istream& in) override;
    bool WriteText(std::ostream& out) const override;
    bool ReadBinary(std::istream& in) override;
    bool WriteBinary(std::ostream& out) const override;
    int SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b) override;
    float GetVisibilityValue() const override { return mFactorB; }
    bool LoadFromKAZ(std::istream& in) override;
    void Register() override;
    void DrawModelPart(int value) override;
    void Draw(int pass) override;
    // Fills mAcceleration and mTorque for this step from the body-frame gravity; the base clears
    // both. The vehicle and munition classes give their own.
    virtual int UpdateMotion(const Vector3& gravity);
    // Whether a collision with the other body passes without effect: a munition passes through
    // what released it and through the munitions released with it.
    virtual bool PassesThrough(const PhysicalObject&) const { return false; }

    // ---- Body ----
    // Takes the box, radius and inertia from the bound kit's variant and settles on the ground.
    void BindModel(int lod, int variant);
    // One motion step: the forces of UpdateMotion and ApplyForces, integration, the ground.
    void Step(float dt);
    void ApplyForces(const Vector3& gravity);
    void Integrate(float dt);
    void FollowGround();
    // The step's torque changes the spin by a thousandth of a radian a second in a second or more.
    bool SpinDriven() const;
    // A ground vehicle that left the bridge deck it was on across one of its sides, where the
    // ground beyond lies lower than a step, or off a high edge (offEdge), is put back on the deck
    // there, standing on it; h becomes the ground there. False, and nothing changed, anywhere else.
    bool KeepOnDeck(float& h, bool offEdge);
    void UpdateContactPoints();
    // Up, or on the ground with tilting the average surface normal under the four bottom corners.
    Vector3 GroundNormal() const;
    // The bottom centre in the world and how far it is sunk in; false when it is clear of the
    // ground by kGroundThreshold or more.
    bool GroundContact(Vector3& point, float& depth) const;
    bool IsOnGround() const { return !mAirborne; }
    // Whether the body may fall and its bottom stands clear of the ground here by more than
    // kGroundThreshold.
    bool StandsClearOfGround() const;
    Vector3 ToWorld(const Vector3& body) const { return mOrientation.Rotate(body); }
    Vector3 ToBody(const Vector3& world) const { return mInverseOrientation.Rotate(world); }
    // The kit box extents times the scale, per axis.
    Vector3 GetScaledExtent() const;

    // ---- Damage ----
    // 2 at no hit points, 1 below the maximum, else 0.
    int32_t ComputeDamageState() const;
    // The armour of the zone against the scaled damage; the loss is sent as symbol 9.
    void ApplyZoneDamage(int zone, uint32_t damage);
    void SetDamageState(int32_t state);
    // Zone 0-5 of an attacker at that world point.
    int HitZone(const Vector3& attackerPosition) const;
    void PlayHitSound(const GameObject* attacker, int variant);
    void PlayDestructionSound();
    // Empty when the attacker makes no sound.
    String HitSoundName(const GameObject* attacker) const;
    String DestructionSoundName() const { return String(DestructionSoundText()); }
    // The same name as text of the program's own: played without a copy.
    const char* DestructionSoundText() const;
    // Known objects of a force: the id keeps the object first entered under it.
    static void AddToForceList(RBTree<ObjectId, GameObject*>& map, ObjectId id, GameObject* object);
    // The force's vehicles look for enemies on this machine, so it keeps track of the other
    // sides' objects: every force where the rules run (the computer's forces too, or they would
    // see nothing), elsewhere the local force.
    bool TracksObjectsHere(int32_t force) const;

    // Fields, in the order of the design.
    bool mAtRest = true;
    bool mCanFall = true;
    bool mAirborne = false;
    float mMass = 50.0f;
    Vector3 mVelocity;
    Vector3 mMaxVelocity{1000.0f, 1000.0f, 1000.0f};
    Vector3 mAcceleration;
    float mMaxAcceleration = 10.0f;
    Quat mInverseOrientation;
    Vector3 mAngularVelocity;
    Vector3 mMaxAngularVelocity{kTwoPi, kTwoPi, kTwoPi};
    Vector3 mAngularMomentum;
    Vector3 mTorque;
    Matrix3 mInertia;
    Matrix3 mInverseInertia;
    bool mWasAirborne = false;
    float mBoundingRadius = 1.0f;
    float mHeight = 1.0f;
    uint32_t mCollisionFlags = kCollidable | kObstacle;
    std::array<Vector3, 5> mContactPoints{};
    int32_t mDownAxis = 3;
    float mFactorB = 1.0f;
    // Bound by ReadResources; shared unless mOwnedModel holds it.
    ModelKit* mModel = nullptr;
    int32_t mDamageState = kIntact;
    std::array<uint32_t, kZoneCount> mArmour{};
    uint32_t mMaxHitPoints = 300;
    uint32_t mHitPoints = 300;
    std::array<uint32_t, 4> mPartSlots{};
    std::array<bool, 4> mPartFlags{true, true, true, true};
    std::array<Vertex, 8> mBoxVertices{};
    std::array<uint16_t, 36> mBoxIndices{};
    Vector3 mLastPosition;
    // Network state: send the full position even on the ground; send the heading, not the
    // orientation. Neither is saved.
    uint8_t mFullPositionOverride = 0;
    uint8_t mHeadingOnly = 0;

protected:
    // Hit by symbol 10: a = attacker id or -1, b = none or a packed repeat count.
    void TakeHit(const MessageArg& a, const MessageArg& b);
    // Symbol 24: deactivates and scatters debris by kind.
    void RunDestructionEffect();
    // A "Gibs" effect placed on the object and started with the arguments.
    void StartDebris(int kind, const Vector3& direction, float scale, int a, int b, float lifetime);
    // A "SmokeStack" on the ground under the object.
    void StartSmoke(bool large);

private:
    // A kit this object owns (kits that must not be shared).
    std::unique_ptr<ModelKit> mOwnedModel;
};

// A physical object in its destroyed state; false for any other object.
inline bool IsDestroyed(const GameObject& object)
{
    return object.HasKind(kKindPhysicalObject) &&
           static_cast<const PhysicalObject&>(object).mDamageState == PhysicalObject::kDestroyed;
}
