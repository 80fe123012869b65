/*
 * Owns the objects of a battle from creation to deletion. World files supply templates and placed
 * objects, templates are cloned into new objects, and an object enters the registries through its
 * own Register. Update steps the active objects and then deletes what RemoveObject queued, so that
 * pointers stay valid while a step runs. Spatial queries use either the plain lists or the
 * collision grid, which is rebuilt on demand after a removal clears it. Saving writes the object
 * list with the id counters behind it; CheckObjects reads such a list without changing the
 * manager, while LoadObjects applies it to the objects already there.
 */
#include "objects/ObjectManager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <istream>
#include <ostream>

#include "core/BinaryStream.h"
#include "core/DebugLog.h"
#include "core/FrameSplit.h"
#include "core/Geometry.h"
#include "objects/Actor.h"
#include "objects/ClassFactory.h"
#include "objects/GameObject.h"
#include "objects/MessageHub.h"
#include "objects/MessageSymbols.h"
#include "objects/Minefield.h"
#include "objects/ObjectLookup.h"
#include "objects/ObjectStorage.h"
#include "objects/PhysicalObject.h"
#include "objects/Viewpoint.h"
#include "objects/VisibleObject.h"
#include "objects/Weapon.h"
#include "world/GameServices.h"
#include "objects/BattleRules.h"
#include "objects/PlatoonBase.h"
#include "world/TerrainEngine.h"

namespace {

// Both labels are saved with their NUL, and CheckObjects compares them exactly, so changing a
// character makes existing saved lists fail the check.
const char kCountLabel[] = "[Number Of Objects]";
const char kObjectsLabel[] = "[Objects]";
// A frame longer than this is a stalled clock, not game time; it would also make the substep
// loop run for ever once 0.75 no longer changes the float.
constexpr float kLongestFrame = 3600.0f;
// The removals one update holds from the start (2 KB): a battle's bursts of shells and effects
// that end together fit without growing it.
constexpr size_t kRemovalQueueStart = 256;

bool ReadFileBytes(std::FILE* file, void* out, size_t count)
{
    return std::fread(out, 1, count, file) == count;
}

bool ReadFileI32(std::FILE* file, int32_t& out)
{
    uint8_t bytes[4];
    if (!ReadFileBytes(file, bytes, sizeof bytes))
        return false;
    // The bytes are put together by hand, lowest first, so the result does not depend on the
    // machine's byte order: 01 02 00 00 gives 1 + 2 * 256 = 513.
    out = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
    return true;
}

// A name takes the full kNameFieldSize bytes in the file however short its text is, so the next
// field starts at a fixed distance.
bool ReadNameField(std::FILE* file, String& out)
{
    char field[GameObject::kNameFieldSize];
    if (!ReadFileBytes(file, field, sizeof field))
        return false;
    out = GameObject::NameFromField(field);
    return true;
}

// A text up to its NUL, the NUL included in the limit.
bool ReadSavedText(std::istream& in, String& out)
{
    char text[ObjectManager::kMaxSavedText];
    for (int i = 0; i < ObjectManager::kMaxSavedText; ++i) {
        const int c = in.get();
        if (c == std::char_traits<char>::eof())
            return false;
        text[i] = char(c);
        if (c == 0) {
            out = text;
            return true;
        }
    }
    // The bytes themselves were read without error, so the stream would still look good; the
    // failbit makes the overlong text count as a failed read for whoever tests the stream later.
    in.setstate(std::ios::failbit);
    return false;
}

void WriteSavedText(std::ostream& out, const char* text)
{
    // The extra 1 writes the NUL that ReadSavedText stops at. The text must not be null, since its
    // length is measured here.
    out.write(text, std::streamsize(std::char_traits<char>::length(text)) + 1);
}

template <typename T>
void RemovePointer(DynamicArray<T*>& array, const GameObject* object)
{
    // Going from the end keeps the indices still to be visited right after a removal, and repeated
    // entries are removed as well. The cast to GameObject makes both sides of the comparison the
    // same type of pointer.
    for (int i = array.GetSize() - 1; i >= 0; --i)
        if (static_cast<const GameObject*>(array.At(i)) == object)
            array.RemoveAt(i);
}

void RemovePointer(std::vector<PhysicalObject*>& list, const PhysicalObject* object)
{
    list.erase(std::remove(list.begin(), list.end(), object), list.end());
}

} // namespace

GameObject* FindObject(ObjectId id)
{
    // Goes by the battle that is current at the time of the call; code that has a battle at hand
    // should use the overload below.
    return FindObject(CurrentBattle(), id);
}

GameObject* FindObject(const BattleParts& battle, ObjectId id)
{
    const ObjectManager* objects = battle.Objects();
    return objects != nullptr ? objects->FindObject(id) : nullptr;
}

bool NamesOtherKind(const BattleParts& battle, ObjectId id, uint32_t kind)
{
    const GameObject* object = FindObject(battle, id);
    // An unknown id answers false, just as an object of the right kind does, so false alone does
    // not prove that the object exists.
    return object != nullptr && !object->HasKind(kind);
}

ObjectManager::ObjectManager() : ObjectManager(CurrentBattle()) {}

ObjectManager::ObjectManager(BattleParts& battle)
    : mBattle(battle), mActorSlots(kActorSlotCount), mMinefields(kMinefieldBuckets), mObjects(kObjectBuckets),
      mVisibleObjects(kObjectBuckets), mPhysicalObjects(512), mActors(80), mPlacementCircles(8191),
      mUnits(kObjectBuckets), mCollisionGrid(std::make_unique<CollisionGrid>(kCollisionWorldSize)),
      mSpatialStrips(std::make_unique<SpatialStrips>())
{
    // The slots start as null because ListActor takes null to mean free; the array can still grow
    // past this count.
    mActorSlots.SetSize(kActorSlotCount);
    for (int i = 0; i < kActorSlotCount; ++i)
        mActorSlots[i] = nullptr;
    mRemovalQueue.reserve(kRemovalQueueStart);
}

ObjectManager::~ObjectManager()
{
    // The grid drops its pointers before the first object is deleted.
    mCollisionGrid->Clear();
    // Asks for the first object anew each time instead of walking the list, because DeleteObject
    // takes nodes out of it.
    while (GameObject* object = mObjects.GetFirst())
        DeleteObject(object);
    mSpatialStrips->Clear();
    // A vehicle deleted above may have queued its weapons. They were registered objects too and
    // went in the same loop, so the queue is emptied without looking at its pointers.
    mRemovalQueue.clear();
    mRemovalNext = 0;
    // Templates are held by unique_ptr in their own vector, so the loop over the registered
    // objects does not cover them.
    mTemplates.clear();
    // The mission's objects are gone: the storage kept for them goes back to the heap.
    objectstorage::ReleaseKept();
}

void ObjectManager::DeleteObject(GameObject* object)
{
    // The destructors unlink themselves too; doing it here keeps the manager sound whatever
    // a class's destructor forgets.
    mObjects.Remove(object);
    // The kind tests and casts need a whole object, so they come before the delete. Each cast
    // depends on the bit that the class's constructor sets.
    if (object->HasKind(kKindVisibleObject))
        mVisibleObjects.Remove(static_cast<VisibleObject*>(object));
    mUnits.Remove(object);
    mMinefields.Remove(object);
    if (object->HasKind(kKindPhysicalObject))
        RemovePhysicalObject(static_cast<PhysicalObject*>(object));
    if (object->HasKind(kKindActor))
        RemoveActor(static_cast<Actor*>(object));
    delete object;
}

// ---- World-file sections ----

bool ObjectManager::ReadTemplates(std::FILE* file)
{
    int32_t count = 0;
    if (file == nullptr || !ReadFileI32(file, count))
        return false;
    // Each entry is a template name, a class name and the data its class reads. There is no length
    // to skip by, so one entry that cannot be read ends the section; the templates read before it
    // stay. A count of zero or less reads nothing and succeeds.
    for (int32_t i = 0; i < count; ++i) {
        String templateName;
        String className;
        if (!ReadNameField(file, templateName)) {
            DebugLogLine("Error reading class name");
            return false;
        }
        if (!ReadNameField(file, className)) {
            DebugLogLine("Error reading parent name");
            return false;
        }
        GameObject* object = CreateObjectByClassName(className);
        if (object == nullptr) {
            gDebugLog << "Template class name : " << className << " not recognized!" << '\n';
            gDebugLog.Flush();
            return false;
        }
        if (!object->LoadFromKAZ(file)) {
            gDebugLog << "Class template failed to find parent class: " << className << ". Class: " << templateName
                      << '\n';
            gDebugLog.Flush();
            delete object;
            return false;
        }
        object->mTemplateName = templateName;
        object->mClassName = className;
        // The vector owns the object from here on; until this point a failure has to delete it by
        // hand.
        mTemplates.emplace_back(object);
    }
    return true;
}

bool ObjectManager::ReadInstanceLayer(std::FILE* file)
{
    int32_t count = 0;
    if (file == nullptr || !ReadFileI32(file, count))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        int32_t unused = 0;
        String className;
        GameObject* object = nullptr;
        // The leading integer is not used but has to be read, or the class name would start four
        // bytes too early. A failed read leaves object null and ends in the same error as an
        // unknown class.
        if (ReadFileI32(file, unused) && ReadNameField(file, className))
            object = CreateObjectByClassName(className);
        if (object != nullptr && !object->LoadFromKAZ(file)) {
            delete object;
            object = nullptr;
        }
        if (object == nullptr) {
            DebugLogLine("Error reading instance information. Aborting with load incomplete! ");
            // Instances registered before the bad entry stay in the manager, so a false result
            // means a partly loaded layer.
            return false;
        }
        // Moves the id counter past the ids in the file, so that NextObjectId does not give one of
        // them to a new object.
        NoteObjectId(object->mId);
        // A placed object has no template, so its class name stands in. SaveObjects writes it as
        // the entry's name, and CheckObjects passes it to the class factory when no template has
        // that name.
        object->mTemplateName = className;
        object->mClassName = className;
        // Turned over before registering: what registration copies (placement circles) sees the map's y.
        object->mPosition.y = GetWorldExtent() - object->mPosition.y;
        RegisterObject(object);
        // Not registered (no manager to take it): nobody else would delete it.
        if (!object->mRegistered)
            delete object;
    }
    return true;
}

float ObjectManager::GetWorldExtent() const
{
    return float(WorldExtent);
}

// ---- Templates and ids ----

GameObject* ObjectManager::GetTemplate(int index) const
{
    if (index < 0 || index >= int(mTemplates.size()))
        return nullptr;
    return mTemplates[size_t(index)].get();
}

GameObject* ObjectManager::FindTemplate(const String& name) const
{
    return FindTemplate(name.GetText());
}

GameObject* ObjectManager::FindTemplate(const char* name) const
{
    // Matching ignores case and needs the whole name: for a template "Tank", "TANK" matches and
    // "Tanker" does not, because the loop stops at the template's end with "er" left over. If
    // several templates match, the first one read wins.
    if (name == nullptr)
        return nullptr;
    for (const auto& candidate : mTemplates) {
        const char* a = candidate->mTemplateName.GetText();
        const char* b = name;
        if (a == nullptr)
            continue;
        while (*a != '\0' &&
               std::tolower(static_cast<unsigned char>(*a)) == std::tolower(static_cast<unsigned char>(*b))) {
            ++a;
            ++b;
        }
        if (*a == '\0' && *b == '\0')
            return candidate.get();
    }
    return nullptr;
}

void ObjectManager::AddTemplate(std::unique_ptr<GameObject> templateObject)
{
    if (templateObject != nullptr)
        mTemplates.push_back(std::move(templateObject));
}

GameObject* ObjectManager::CreateFromTemplate(GameObject* templateObject, int32_t owner, const Vector3* position,
                                              ObjectId id)
{
    if (templateObject == nullptr)
        return nullptr;
    GameObject* object = templateObject->Clone();
    if (object == nullptr)
        return nullptr;
    // Owner, position and id are set before the resources load and the object registers, since
    // both steps can read them: a minefield picks its model by side, and registration files the
    // object under its id.
    object->mOwner = owner;
    // Without a position the clone keeps the template's x and y, but its height is set to 0.
    if (position != nullptr)
        object->mPosition = *position;
    else
        object->mPosition.z = 0.0f;
    if (!object->mRegistered)
        object->mId = id;
    NoteObjectId(id);
    object->LoadResources();
    RegisterObject(object);
    // An object that no registry took would have no owner, so it is deleted here; a pointer that
    // is returned has been registered.
    if (!object->mRegistered) {
        delete object;
        return nullptr;
    }
    return object;
}

ObjectId ObjectManager::NextObjectId(bool local)
{
    // The counters hold the last id given out, not the next one: at 41 the call returns 42.
    return local ? ++mLocalIdCounter : ++mNetworkIdCounter;
}

void ObjectManager::NoteObjectId(ObjectId id)
{
    if (id == IdHashMap<GameObject>::kNone)
        return;
    // Each range has its own counter, which is raised but not lowered here. With the network
    // counter at 10, noting 25 makes the next shared id 26, and noting 7 changes nothing.
    if (id < kFirstLocalId) {
        if (id > mNetworkIdCounter)
            mNetworkIdCounter = id;
    } else if (id > mLocalIdCounter) {
        mLocalIdCounter = id;
    }
}

void ObjectManager::RegisterObject(GameObject* object)
{
    if (object != nullptr)
        object->Register();
}

// ---- Lookups ----

GameObject* ObjectManager::FindObject(ObjectId id) const
{
    return mObjects.Find(id);
}

PlatoonBase* ObjectManager::FindPlatoon(ObjectId id) const
{
    // Only Unit::Register enters this registry.
    return static_cast<PlatoonBase*>(mUnits.Find(id));
}

PhysicalObject* ObjectManager::FindPhysicalObject(ObjectId id) const
{
    GameObject* object = mObjects.Find(id);
    // The kind bit is tested before the cast, because the registry holds objects of other classes
    // under the same ids.
    return object != nullptr && object->HasKind(kKindPhysicalObject) ? static_cast<PhysicalObject*>(object) : nullptr;
}

Actor* ObjectManager::FindActor(ObjectId id) const
{
    return AsActor(mObjects.Find(id));
}

bool ObjectManager::IsQueuedForRemoval(ObjectId id) const
{
    // Starts at mRemovalNext, because Update has already handed the entries before it to
    // DeleteObject; reading their ids would touch freed memory.
    for (size_t i = mRemovalNext; i < mRemovalQueue.size(); ++i)
        if (mRemovalQueue[i]->mId == id)
            return true;
    return false;
}

// ---- Spatial queries ----

void ObjectManager::CollectActorsInRadius(DynamicArray<Actor*>& out, const Vector2& point, float radius) const
{
    // The caller's array is emptied first, so results do not add up over calls. Distance is
    // measured on the ground, so height does not count, and it is compared squared to avoid a
    // square root; an actor exactly at the radius is included.
    out.RemoveAll();
    const float limit = radius * radius;
    for (int i = mActors.GetSize() - 1; i >= 0; --i) {
        Actor* actor = mActors.At(i);
        if (actor != nullptr && GroundDistanceSquared(actor->mPosition, point) <= limit)
            out.Append(actor);
    }
}

Minefield* ObjectManager::FindMinefieldAt(const Vector3& point)
{
    Minefield* found = nullptr;
    mMinefields.ForEach([&](GameObject* object) {
        // The walk has no early stop, so once a field is found the rest are passed over. Neither
        // arming nor clearing is tested here: a caller that cares has to ask the field.
        if (found == nullptr && object->HasKind(kKindMinefield)) {
            auto* minefield = static_cast<Minefield*>(object);
            if (minefield->ContainsPoint(point))
                found = minefield;
        }
    });
    return found;
}

bool ObjectManager::TestCollision(DynamicArray<PhysicalObject*>& out, const Vector3& point, float radius)
{
    // RemovePhysicalObject clears the grid, so a query can come at a time when it is not built; it
    // is then rebuilt from the registered objects first.
    if (!mCollisionGrid->IsBuilt())
        mCollisionGrid->Rebuild(mObjects);
    return mCollisionGrid->CollectInRadius(out, point, radius);
}

PhysicalObject* ObjectManager::FirstObstacleAlong(const PhysicalObject& mover, const Vector3& from, const Vector3& to,
                                                  const Vector3& velocity, float fromAgo, float toAgo, ObjectId skip,
                                                  float& share)
{
    // The same rebuild on demand as in TestCollision, needed before the path is followed through
    // the grid.
    if (!mCollisionGrid->IsBuilt())
        mCollisionGrid->Rebuild(mObjects);
    return mCollisionGrid->FirstAlong(mover, from, to, velocity, fromAgo, toAgo, skip, share);
}

uint32_t ObjectManager::PlacementMaskAt(const Vector2& point) const
{
    const BattleRules* rules = BattleRulesOf(GetBattle());
    uint32_t mask = 0;
    for (int i = mPlacementCircles.GetSize() - 1; i >= 0; --i) {
        const PlacementCircle& circle = mPlacementCircles.At(i);
        // Four bits per force 1-4; any other owner has no place in the mask.
        if (circle.mOwner < 1 || circle.mOwner > 4)
            continue;
        const float dx = circle.mX - point.x;
        const float dy = circle.mY - point.y;
        // A radius from the world file that is no number covers nothing.
        if (!(dx * dx + dy * dy <= circle.mRadiusSquared))
            continue;
        const int32_t side = rules != nullptr ? rules->GetForceTeam(circle.mOwner) : 0;
        // The four bits hold the team plus 1, so 0 can mean that no circle covers the point. A
        // circle of force 3 in team 2 gives 3 << 8 = 0x300. Overlapping circles of one force set
        // the same bits again.
        mask |= (uint32_t(side + 1) & 0xFu) << (4 * (circle.mOwner - 1));
    }
    return mask;
}

GameObject* ObjectManager::PickObject(const Vector3& origin, const Vector3& direction, float* distance, int mode,
                                      const GameObject* excluded, bool skipActors) const
{
    float best = kNoPick;
    GameObject* chosen = nullptr;
    const BattleRules* rules = BattleRulesOf(GetBattle());
    // Without battle rules the local force is -1.
    const int32_t localForce = rules != nullptr ? rules->mLocalForce : -1;
    for (int i = mPhysicalObjects.GetSize() - 1; i >= 0; --i) {
        PhysicalObject* object = mPhysicalObjects.At(i);
        if (object == nullptr || !object->mActive || object->HasKind(kKindObserver))
            continue;
        // Mode 0 leaves out the excluded object, bridges and, on request, actors. Mode 1 leaves
        // out the local force's own objects marked unpickable and whatever lies beyond the cull
        // distance. Another mode filters by neither, so the excluded object counts there.
        if (mode == 0) {
            if (object == excluded || object->HasKind(kKindBridge) || (skipActors && object->HasKind(kKindActor)))
                continue;
        } else if (mode == 1) {
            if (object->mUnpickableByOwner && object->mOwner == localForce)
                continue;
            if ((object->mPosition - origin).LengthSquared() >= kCullDistanceSquared)
                continue;
        }
        float hit = 0.0f;
        if (!object->IntersectRay(origin, direction, hit))
            continue;
        // The first hit is taken at any distance, later ones only when strictly nearer, so of two
        // equal hits the one found first stays.
        if (chosen == nullptr || hit < best) {
            best = hit;
            chosen = object;
        }
    }
    // Written on a miss too: the caller then gets kNoPick along with the null result.
    if (distance != nullptr)
        *distance = best;
    return chosen;
}

// ---- Per frame ----

void ObjectManager::Update(float dt)
{
    // The negated test catches NaN as well as negative times; both become a step of 0, so queued
    // removals still happen in that frame.
    if (!(dt >= 0.0f)) {
        dt = 0.0f;
    } else if (dt > kLongestFrame) {
        gDebugLog << "ObjectManager::Update: frame of " << dt << " s cut to " << kLongestFrame << " s" << '\n';
        gDebugLog.Flush();
        dt = kLongestFrame;
    }
    if (!mCollisionGrid->IsBuilt())
        mCollisionGrid->Rebuild(mObjects);
    auto step = [this](float stepTime) {
        mCollisionGrid->AddStepped(stepTime);
        mObjects.ForEach([stepTime](GameObject* object) {
            // An object that RemoveObject has queued is inactive, so the remaining steps of this
            // frame skip it although it is still registered.
            if (object->mActive)
                object->Update(stepTime);
        });
    };
    // Long frames are cut into equal steps with the rest run last: with a substep of 0.75, a frame
    // of 2.0 runs 0.75, 0.75 and 0.5. A frame of exactly 0.75 skips the loop and runs as one step.
    while (dt > kSubstep) {
        step(kSubstep);
        dt -= kSubstep;
    }
    step(dt);
    // A deletion may queue more (a vehicle its weapons): they are deleted in this pass too.
    while (mRemovalNext < mRemovalQueue.size())
        DeleteObject(mRemovalQueue[mRemovalNext++]);
    // Every entry has been deleted by now, so the pointers must go. Clearing a vector keeps its
    // capacity, and the next frame can queue again without allocating.
    mRemovalQueue.clear();
    mRemovalNext = 0;
    mRebinAccumulator += dt;
    if (mRebinAccumulator > kRebinInterval) {
        mSpatialStrips->Rebuild(mObjects, GetAtlasWidth(mBattle));
        ++mStripRebins;
        mRebinAccumulator = 0.0f;
    }
}

void ObjectManager::CollisionPass(float dt)
{
    // The objects may have moved since the grid was built, so it is marked stale and built again
    // before the movers are tested.
    mCollisionGrid->MarkStale();
    mCollisionGrid->Rebuild(mObjects);
    mCollisionGrid->TestMovers(dt, mMovers);
}

int ObjectManager::GetAtlasWidth(const BattleParts& battle)
{
    float width = 0.0f;
    float height = 0.0f;
    const TerrainEngine* terrain = battle.Terrain();
    // The negated comparison also turns away a width that is NaN; a map narrower than one cell
    // gives 0, as does a missing terrain.
    if (terrain == nullptr || !terrain->GetMapExtent(width, height) || !(width >= SpatialStrips::kCellSize))
        return 0;
    const float cells = width / SpatialStrips::kCellSize;
    // The limit is applied while the value is still a float, because converting a float too large
    // for int is undefined. The fraction is cut off: 3.5 cells give 3.
    return cells < float(SpatialStrips::kSide) ? int(cells) : SpatialStrips::kSide;
}

void ObjectManager::RemovePhysicalObject(PhysicalObject* object)
{
    // The object may stand in several lists at once, and a pointer left in one of them would
    // outlive the object.
    RemovePointer(mPhysicalObjects, object);
    RemovePointer(mMovers, object);
    RemovePointer(mObstacles, object);
    // The strips hold the object until they are rebuilt: drop them now.
    mCollisionGrid->Clear();
}

void ObjectManager::RemoveActor(Actor* actor)
{
    RemovePointer(mActors, actor);
    UnlistActor(actor);
}

void ObjectManager::ListActor(Actor* actor)
{
    // A wreck jams nothing: its destruction took it out, and a restored one (its record still
    // says listed) is not put back.
    if (actor == nullptr || actor->mDamageState == PhysicalObject::kDestroyed)
        return;
    for (int i = 0; i < mActorSlots.GetSize(); ++i)
        if (mActorSlots.At(i) == nullptr) {
            // The first free slot is used again before the array grows, so its length stays near
            // the largest number listed at one time.
            mActorSlots[i] = actor;
            return;
        }
    mActorSlots.Append(actor);
}

void ObjectManager::UnlistActor(const Actor* actor)
{
    if (actor == nullptr)
        return;
    for (int i = 0; i < mActorSlots.GetSize(); ++i)
        if (mActorSlots.At(i) == actor)
            mActorSlots[i] = nullptr;
}

void ObjectManager::Draw()
{
    const Viewpoint* viewpoint = ViewpointOf(GetBattle());
    if (viewpoint == nullptr)
        return;
    const Vector3 camera = viewpoint->GetPosition();
    const bool drawForests = (GameFlags() & kGameFlagDebug32) != 0;
    // The clock is read only where drawing turns from objects to effects or back.
    FrameSplit::Turns turns(gFrameSplit, FrameSplit::kObjects);
    // The whole registry is drawn for pass 2 before pass 1 begins; an object gets the pass number
    // and decides itself what to draw in it.
    for (int pass : {2, 1}) {
        mVisibleObjects.ForEach([&](VisibleObject* object) {
            if (!drawForests && object->HasKind(kKindForest | kKindFoliage))
                return;
            if (!object->mActive)
                return;
            // These kinds are not culled by the distance to their centre. A minefield, for one,
            // makes its own visibility test in Draw.
            if (!object->HasKind(kKindBridge | kKindForest | kKindRoad | kKindMinefield) &&
                (object->mPosition - camera).LengthSquared() >= kCullDistanceSquared)
                return;
            turns.TurnTo(object->HasKind(kKindSpecialFX) ? FrameSplit::kEffects : FrameSplit::kObjects);
            object->Draw(pass);
        });
    }
}

void ObjectManager::RemoveObject(GameObject* object)
{
    // The active flag doubles as the mark for queued: a second call for the same object returns
    // here, which keeps it from being deleted twice. The deletion itself waits for the end of
    // Update, so the pointer holds until then.
    if (object == nullptr || !object->mActive)
        return;
    object->mActive = false;
    mRemovalQueue.push_back(object);
}

// ---- Saved object list ----

bool ObjectManager::SaveObjects(std::ostream& out) const
{
    WriteSavedText(out, kCountLabel);
    ObjectRecord::WriteI32(out, mObjects.GetCount());
    WriteSavedText(out, kObjectsLabel);
    bool written = true;
    for (const auto* node = mObjects.GetFirstNode(); node != nullptr; node = node->mNext) {
        const GameObject* object = node->mValue;
        const char* name = object->mTemplateName.GetText() != nullptr ? object->mTemplateName.GetText() : "";
        // A name of kMaxSavedText characters leaves no room for the NUL within the reader's limit.
        // The entry is still written so that the rest keeps its layout, but the save reports
        // failure.
        if (std::char_traits<char>::length(name) >= size_t(kMaxSavedText)) {
            gDebugLog << "ObjectManager::SaveObjects: template name too long: " << name << '\n';
            gDebugLog.Flush();
            written = false;
        }
        WriteSavedText(out, name);
        ObjectRecord::WriteU32(out, object->mId);
        ObjectRecord::WriteI32(out, object->mOwner);
        WriteObject(out, *object);
    }
    // The counters follow the entries, and both readers expect them there, the network counter
    // first.
    ObjectRecord::WriteU32(out, mNetworkIdCounter);
    ObjectRecord::WriteU32(out, mLocalIdCounter);
    return written && out.good();
}

bool ObjectManager::CheckObjects(std::istream& in) const
{
    // Sets the failbit with each message, so the stream itself shows the failure even to a caller
    // that drops the result.
    auto fail = [&in](const char* what, const String& name) {
        gDebugLog << "ObjectManager::CheckObjects: " << what << name << '\n';
        gDebugLog.Flush();
        in.setstate(std::ios::failbit);
        return false;
    };
    String label;
    int32_t count = 0;
    if (!ReadSavedText(in, label) || label != kCountLabel || !ObjectRecord::ReadI32(in, count) ||
        !ReadSavedText(in, label) || label != kObjectsLabel || count < 0)
        return fail("bad object list header", String(""));
    // An entry takes its name's NUL, the id, the owner and the smallest record at least.
    const long long left = BinaryStream::BytesLeft(in);
    // Stops a false count before any entry is read. The product is formed in 64 bits, since a
    // large count times the entry size would overflow 32. A negative number of bytes left skips
    // this test.
    if (left >= 0 && int64_t(count) * (1 + 4 + 4 + GameObject::kBinaryRecordSize) > left)
        return fail("more objects than the bytes hold", String(""));
    for (int32_t i = 0; i < count; ++i) {
        String name;
        uint32_t id = 0;
        int32_t owner = 0;
        if (!ReadSavedText(in, name) || !ObjectRecord::ReadU32(in, id) || !ObjectRecord::ReadI32(in, owner))
            return fail("short object entry after ", name);
        if (id == IdHashMap<GameObject>::kNone)
            return fail("object without id: ", name);
        // Read the way the load reads it, into an object of the class the load will read it into
        // (a template's copy, a world-file object of that class, or the camera), held apart.
        std::unique_ptr<GameObject> scratch;
        // The entry's name decides the class: first a template of that name, then the camera, then
        // a class of the factory. The scratch object is not registered and is freed at the end of
        // each round, so the battle stays as it is.
        if (const GameObject* parent = FindTemplate(name)) {
            scratch.reset(parent->Clone());
        } else if (name == String("Observer")) {
            scratch = MakeViewpoint();
        } else {
            scratch.reset(CreateObjectByClassName(name));
            // A world-file object's hit points come with the mission, which the check does not
            // read: the load holds the record to them, in the object it reads it into.
            if (auto* body = dynamic_cast<PhysicalObject*>(scratch.get()))
                body->mMaxHitPoints = UINT32_MAX;
        }
        if (scratch == nullptr)
            return fail("Unknown parent name: ", name);
        // The id stands both in the entry and in the object's own record; if the two differ, the
        // list is refused.
        if (!ReadObject(in, *scratch) || scratch->mId != id)
            return fail("bad record for ", name);
    }
    uint32_t networkCounter = 0;
    uint32_t localCounter = 0;
    if (!ReadIdCounters(in, networkCounter, localCounter))
        return false;
    if (in.peek() != std::char_traits<char>::eof())
        return fail("bytes after the object list", String(""));
    // Looking past the last byte set the eofbit. Just that bit is cleared, so the caller can go on
    // using the stream while other error bits remain.
    in.clear(in.rdstate() & ~std::ios::eofbit);
    return true;
}

bool ObjectManager::ReadIdCounters(std::istream& in, uint32_t& network, uint32_t& local)
{
    if (!ObjectRecord::ReadU32(in, network) || !ObjectRecord::ReadU32(in, local)) {
        DebugLogLine("ObjectManager::LoadObjects: id counters missing");
        in.setstate(std::ios::failbit);
        return false;
    }
    // The two counters must lie in their own ranges; a network counter that reached the local
    // range would make NextObjectId give out shared ids that count as local.
    if (network >= kFirstLocalId || local < kFirstLocalId) {
        DebugLogLine("ObjectManager::LoadObjects: id counters out of range");
        in.setstate(std::ios::failbit);
        return false;
    }
    return true;
}

bool ObjectManager::LoadObjects(std::istream& in)
{
    String label;
    int32_t count = 0;
    // A failure at any point below leaves what has been loaded so far in place, since nothing is
    // rolled back. Running CheckObjects on the list first finds a malformed one while the battle
    // is still unchanged.
    if (!ReadSavedText(in, label) || !ObjectRecord::ReadI32(in, count) || !ReadSavedText(in, label) || count < 0) {
        DebugLogLine("ObjectManager::LoadObjects: bad object list header");
        in.setstate(std::ios::failbit);
        return false;
    }
    auto fail = [&in](const String& what, const String& name) {
        gDebugLog << what << name << '\n';
        gDebugLog.Flush();
        in.setstate(std::ios::failbit);
        return false;
    };
    ObjectId highestNetwork = 0;
    ObjectId highestLocal = kFirstLocalId;
    // The objects there before the list is read (the reloaded mission's), and the ids the list
    // holds (not reserved from the count: the file may claim any number).
    std::vector<ObjectId> before;
    before.reserve(size_t(mObjects.GetCount()));
    for (const auto* node = mObjects.GetFirstNode(); node != nullptr; node = node->mNext)
        before.push_back(node->mValue->mId);
    std::vector<ObjectId> saved;
    for (int32_t i = 0; i < count; ++i) {
        String name;
        uint32_t id = 0;
        int32_t owner = 0;
        if (!ReadSavedText(in, name) || !ObjectRecord::ReadU32(in, id) || !ObjectRecord::ReadI32(in, owner))
            return fail("ObjectManager::LoadObjects: short object entry after ", String("") + name);
        if (id == IdHashMap<GameObject>::kNone)
            return fail("ObjectManager::LoadObjects: object without id: ", name);
        if (GameObject* existing = mObjects.Find(id)) {
            // An object that is already there takes the record in place, so pointers held to it
            // stay good and it need not register again.
            if (!ReadObject(in, *existing))
                return fail("ObjectManager::LoadObjects: bad record for ", name);
            if (existing->mId != id) {
                // The registries file it under the saved id; keep them in step.
                existing->mId = id;
                return fail("ObjectManager::LoadObjects: record id differs for ", name);
            }
        } else {
            GameObject* parent = FindTemplate(name);
            if (parent == nullptr)
                return fail("Unknown parent name: ", name);
            GameObject* object = parent->Clone();
            if (object == nullptr)
                return fail("Can't create object ", name);
            object->mOwner = owner;
            // Resources come before the record, so that the saved values overwrite whatever
            // loading them sets.
            object->LoadResources();
            if (!ReadObject(in, *object) || object->mId != id) {
                delete object;
                return fail("ObjectManager::LoadObjects: bad record for ", name);
            }
            RegisterObject(object);
            if (!object->mRegistered) {
                delete object;
                return fail("ObjectManager::LoadObjects: cannot register ", name);
            }
            // A bridge is told to take its place after it has registered; without a hub the same
            // message goes straight to the object.
            if (object->HasKind(kKindBridge)) {
                const MessageArg none;
                if (MessageHub* hub = MessageHubOf(GetBattle()))
                    hub->SendToObject(object, BridgeSymbol::kPlace, none, none);
                else
                    object->SetProperty(BridgeSymbol::kPlace, none, none);
            }
        }
        // Noted for existing and new objects alike, because the clean-up after the loop deletes
        // the earlier objects whose ids are missing here.
        saved.push_back(id);
        if (id < kFirstLocalId)
            highestNetwork = std::max(highestNetwork, id);
        else
            highestLocal = std::max(highestLocal, id);
    }
    uint32_t networkCounter = 0;
    uint32_t localCounter = 0;
    if (!ReadIdCounters(in, networkCounter, localCounter))
        return false;
    // Never hand out an id that a loaded object already has.
    mNetworkIdCounter = std::max(networkCounter, highestNetwork);
    // With a saved counter of local base + 5 and a loaded object at local base + 9, the counter
    // becomes base + 9 and the next local id is base + 10.
    mLocalIdCounter = std::max(localCounter, highestLocal);
    // The list holds every object of the saved battle. An object of the reloaded mission that it
    // does not hold had gone before the save (a vehicle removed, an object whose time ran out or
    // that the script took away): it goes again now, or the loaded battle would not be the saved
    // one. What the restored objects made while they were read stays.
    std::sort(saved.begin(), saved.end());
    for (const ObjectId id : before) {
        if (std::binary_search(saved.begin(), saved.end(), id))
            continue;
        // Looked up by id rather than kept by pointer; a vehicle's destructor queues its weapons,
        // which are taken out of the queue when their turn comes.
        GameObject* object = mObjects.Find(id);
        // The camera belongs to the application, whatever the file says.
        if (object == nullptr || object == ViewpointOf(GetBattle()))
            continue;
        // A queued pointer to this object would be deleted a second time by the next Update. The
        // search starts at mRemovalNext, where the waiting entries begin.
        mRemovalQueue.erase(
            std::remove(mRemovalQueue.begin() + std::ptrdiff_t(mRemovalNext), mRemovalQueue.end(), object),
            mRemovalQueue.end());
        // The hub has to drop the object from the selection while the pointer is still valid.
        if (MessageHub* hub = MessageHubOf(GetBattle()))
            hub->ForgetSelection(object);
        DeleteObject(object);
    }
    // Comes after the clean-up, so that vehicles and weapons missing from the saved battle no
    // longer take part in the matching.
    ReturnSavedWeapons();
    return true;
}

void ObjectManager::ReturnSavedWeapons()
{
    // The reloaded mission made its weapons anew, matched to the saved records by the order they
    // were made in, and a vehicle the saved game adds made none. A weapon's tag names the vehicle
    // that held it: each vehicle takes its own back, in list order (the order they were attached).
    std::vector<std::pair<Actor*, std::vector<ObjectId>>> owners;
    for (const auto* node = mObjects.GetFirstNode(); node != nullptr; node = node->mNext) {
        const GameObject* weapon = node->mValue;
        // A weapon whose tag names no existing vehicle is left as it is.
        Actor* owner = weapon->HasKind(kKindWeapon) ? FindActor(weapon->mTag) : nullptr;
        if (owner == nullptr)
            continue;
        // A vector searched by hand keeps the vehicles in list order; a map keyed by pointer would
        // order them by address, which differs from run to run.
        auto entry = std::find_if(owners.begin(), owners.end(), [owner](const auto& e) { return e.first == owner; });
        if (entry == owners.end())
            entry = owners.insert(owners.end(), {owner, {}});
        entry->second.push_back(weapon->mId);
    }
    for (const auto& [owner, ids] : owners) {
        // A vehicle is left alone when its count and each slot already agree. Saved ids 12 and 15
        // with slots holding 15 and 12 have the right count but the wrong order, so the vehicle
        // takes its weapons again.
        bool held = owner->mWeaponCount == ids.size();
        for (size_t slot = 0; held && slot < ids.size(); ++slot)
            held = owner->GetWeapon(int(slot)) != nullptr && owner->GetWeapon(int(slot))->mId == ids[slot];
        if (!held)
            owner->TakeSavedWeapons(ids);
    }
}
