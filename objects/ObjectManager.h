// Every live object of the loaded mission: registries, templates, update in substeps, removal,
// queries, drawing, and the saved object list.
#pragma once

#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <memory>
#include <vector>

#include "core/DynamicArray.h"
#include "core/String.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "objects/Collision.h"
#include "objects/IdHashMap.h"
#include "world/BattleParts.h"

class Actor;
class GameObject;
class Minefield;
class PhysicalObject;
class PlatoonBase;
class Unit;
class VisibleObject;

// A multiplayer placement circle: where the force that owns it may set up.
struct PlacementCircle {
    float mX = 0.0f;
    float mY = 0.0f;
    float mRadiusSquared = 0.0f;
    int32_t mOwner = 0;
};

class ObjectManager {
public:
    static constexpr uint32_t kObjectBuckets = 8191;
    static constexpr uint32_t kMinefieldBuckets = 256;
    static constexpr int kActorSlotCount = 512;
    static constexpr float kSubstep = 0.75f;
    static constexpr float kRebinInterval = 3.0f;
    // The side of the world the collision strips cover.
    static constexpr float kCollisionWorldSize = 65536.0f;
    // Objects this far (squared) from the camera are neither drawn nor hover-picked.
    static constexpr float kCullDistanceSquared = 1048576.0f;
    static constexpr float kNoPick = 1.0e11f;
    static constexpr uint32_t kFirstLocalId = 0x80000000u;
    // Longest template name or label the saved object list may hold, its NUL included.
    static constexpr int kMaxSavedText = 40;

    // The manager of the battle the program runs now, or of the one given.
    ObjectManager();
    explicit ObjectManager(BattleParts& battle);
    ObjectManager(const ObjectManager&) = delete;
    ObjectManager& operator=(const ObjectManager&) = delete;
    virtual ~ObjectManager();

    // The battle whose objects these are.
    BattleParts& GetBattle() const { return mBattle; }

    // World-file sections.
    bool ReadTemplates(std::FILE* file);
    bool ReadInstanceLayer(std::FILE* file);

    // Templates.
    GameObject* GetTemplate(int index) const;
    // Names match whatever their case; null finds nothing.
    GameObject* FindTemplate(const String& name) const;
    GameObject* FindTemplate(const char* name) const;
    int GetTemplateCount() const { return int(mTemplates.size()); }
    // Takes ownership; the template is never registered or updated.
    void AddTemplate(std::unique_ptr<GameObject> templateObject);
    GameObject* CreateFromTemplate(GameObject* templateObject, int32_t owner, const Vector3* position, ObjectId id);

    // Ids.
    ObjectId NextObjectId(bool local);
    void NoteObjectId(ObjectId id);
    uint32_t GetNetworkIdCounter() const { return mNetworkIdCounter; }
    uint32_t GetLocalIdCounter() const { return mLocalIdCounter; }

    // Registration: the objects enter themselves through these.
    void RegisterObject(GameObject* object);
    IdHashMap<GameObject>& GetObjectRegistry() { return mObjects; }
    IdHashMap<VisibleObject>& GetVisibleRegistry() { return mVisibleObjects; }
    IdHashMap<GameObject>& GetUnitRegistry() { return mUnits; }
    IdHashMap<GameObject>& GetMinefieldRegistry() { return mMinefields; }
    void AddPhysicalObject(PhysicalObject* object) { mPhysicalObjects.Append(object); }
    void AddMover(PhysicalObject* object) { mMovers.push_back(object); }
    void AddObstacle(PhysicalObject* object) { mObstacles.push_back(object); }
    // Takes the object out of the physical-object array, the mover and obstacle lists and the
    // collision strips (which are rebuilt before their next use).
    void RemovePhysicalObject(PhysicalObject* object);
    void AddActor(Actor* actor) { mActors.Append(actor); }
    void RemoveActor(Actor* actor);
    void AddPlacementCircle(const PlacementCircle& circle) { mPlacementCircles.Append(circle); }
    const DynamicArray<PlacementCircle>& GetPlacementCircles() const { return mPlacementCircles; }
    // The vehicles with a radar dish listed by their own messages: a new entry takes the first
    // empty slot, else it is appended.
    DynamicArray<Actor*>& GetActorSlots() { return mActorSlots; }
    void ListActor(Actor* actor);
    // Empties every slot that holds the actor.
    void UnlistActor(const Actor* actor);
    const DynamicArray<PhysicalObject*>& GetPhysicalObjects() const { return mPhysicalObjects; }
    const DynamicArray<Actor*>& GetActors() const { return mActors; }
    const std::vector<PhysicalObject*>& GetMovers() const { return mMovers; }
    const std::vector<PhysicalObject*>& GetObstacles() const { return mObstacles; }
    int GetObjectCount() const { return mObjects.GetCount(); }

    // Lookups: null for 0xFFFFFFFF and unknown ids.
    GameObject* FindObject(ObjectId id) const;
    // A platoon through the unit registry (defined with Unit, in units/Unit.cpp).
    Unit* FindUnit(ObjectId id) const;
    // The same platoon as the objects below the platoons see it.
    PlatoonBase* FindPlatoon(ObjectId id) const;
    // The object when it carries the physical-object kind bit, else null (only the class's
    // constructors set the kind bits).
    PhysicalObject* FindPhysicalObject(ObjectId id) const;
    // The object when it carries the actor kind bit, else null.
    Actor* FindActor(ObjectId id) const;
    bool IsQueuedForRemoval(ObjectId id) const;
    // The first registered minefield whose square holds the ground point, or null.
    Minefield* FindMinefieldAt(const Vector3& point);

    // Spatial queries.
    void CollectActorsInRadius(DynamicArray<Actor*>& out, const Vector2& point, float radius) const;
    // The active obstacles within the ground radius of the point; true when any.
    bool TestCollision(DynamicArray<PhysicalObject*>& out, const Vector3& point, float radius);
    // The first obstacle the mover would collide with along the stretch (CollisionGrid::FirstAlong).
    PhysicalObject* FirstObstacleAlong(const PhysicalObject& mover, const Vector3& from, const Vector3& to,
                                       const Vector3& velocity, float fromAgo, float toAgo, ObjectId skip,
                                       float& share);
    uint32_t PlacementMaskAt(const Vector2& point) const;
    // Mode 0 plain pick, 1 pointer hover.
    GameObject* PickObject(const Vector3& origin, const Vector3& direction, float* distance, int mode,
                           const GameObject* excluded, bool skipActors) const;

    // Per frame.
    void Update(float dt);
    void CollisionPass(float dt);
    void Draw();
    // Queues an active object for deletion at the end of the update; an inactive one is left.
    void RemoveObject(GameObject* object);

    // The "[Objects]" part of a save game.
    bool SaveObjects(std::ostream& out) const;
    bool LoadObjects(std::istream& in);
    // The saved list read through as LoadObjects reads it, each record into an object of its own
    // made from this manager's templates and never registered; nothing here changes. The list
    // must end the stream.
    bool CheckObjects(std::istream& in) const;

    // The side length of the world in units; instance y values are stored from the far edge.
    float GetWorldExtent() const;

    // How often the coarse bins were rebuilt.
    int GetStripRebinCount() const { return mStripRebins; }
    const SpatialStrips& GetSpatialStrips() const { return *mSpatialStrips; }
    CollisionGrid& GetCollisionGrid() { return *mCollisionGrid; }
    // The map's width in cells of the coarse bins; 0 without terrain. The terrain is the given
    // battle's.
    static int GetAtlasWidth(const BattleParts& battle);
    // Seconds since the bins were last rebuilt.
    float GetRebinAccumulator() const { return mRebinAccumulator; }

private:
    void DeleteObject(GameObject* object);
    // After a saved object list: every weapon on the vehicle its saved record names.
    void ReturnSavedWeapons();
    // The two id counters that end a saved list, each in its own range.
    static bool ReadIdCounters(std::istream& in, uint32_t& network, uint32_t& local);

    BattleParts& mBattle;
    DynamicArray<Actor*> mActorSlots;
    IdHashMap<GameObject> mMinefields;
    uint32_t mNetworkIdCounter = 0;
    uint32_t mLocalIdCounter = kFirstLocalId;
    std::vector<std::unique_ptr<GameObject>> mTemplates;
    IdHashMap<GameObject> mObjects;
    IdHashMap<VisibleObject> mVisibleObjects;
    DynamicArray<PhysicalObject*> mPhysicalObjects;
    DynamicArray<Actor*> mActors;
    DynamicArray<PlacementCircle> mPlacementCircles;
    IdHashMap<GameObject> mUnits;
    std::vector<PhysicalObject*> mMovers;
    std::vector<PhysicalObject*> mObstacles;
    // The objects to delete at the end of the update, from mRemovalNext on: one vector drained in
    // place, so that a battle's removals reuse its storage (a double-ended queue took a block
    // from the heap every 64).
    std::vector<GameObject*> mRemovalQueue;
    size_t mRemovalNext = 0;
    std::unique_ptr<CollisionGrid> mCollisionGrid;
    std::unique_ptr<SpatialStrips> mSpatialStrips;
    float mRebinAccumulator = 1.0e7f;
    int mStripRebins = 0;
};
