/*
 * Holds single targets, each a battle object known by id or a bare position, and the list that
 * owns them, with their binary and text records. An object target looks its object up again when
 * asked, so it can turn invalid between calls; ReleaseUsers empties its user lists and tells the
 * users to drop it. The list keeps its targets in a map by id and, beside it, an order of ids.
 * Removed entries wait in mSpare, from which AddObject takes them again. Readers and writers share
 * one field order through the visitors of ObjectRecord.
 */
#include "objects/Target.h"

#include <algorithm>
#include <array>
#include <istream>
#include <ostream>
#include <span>

#include "core/DebugLog.h"
#include "objects/Actor.h"
#include "objects/GameObject.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "objects/PhysicalObject.h"
#include "objects/RecordFields.h"
#include "world/GameServices.h"

using namespace ObjectRecord;

namespace {

bool ReadUsers(std::istream& in, std::vector<ObjectId>& out)
{
    uint32_t count = 0;
    // The count is held against the bytes left, four for an id, before the vector grows: 12 bytes
    // left allow 3 ids, and a damaged larger count is refused at once.
    if (!ReadU32(in, count) || !CountFits(in, count, 4))
        return false;
    out.clear();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        if (!ReadU32(in, id))
            return false;
        out.push_back(id);
    }
    return true;
}

void WriteUsers(std::ostream& out, const std::vector<ObjectId>& users)
{
    WriteU32(out, uint32_t(users.size()));
    for (ObjectId id : users)
        WriteU32(out, id);
}

bool ReadTextUsers(std::istream& in, std::vector<ObjectId>& out)
{
    uint32_t count = 0;
    // An id takes at least two characters in text, a digit and its line end.
    if (!(in >> count) || !CountFits(in, count, 2))
        return false;
    out.clear();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        if (!(in >> id))
            return false;
        out.push_back(id);
    }
    return true;
}

// A user list as a record field: a count, then the ids.
template <class List>
struct UserList {
    // A reference, so the temporary made in VisitTargetFields reads straight into the target's own
    // vector; List is const when the target is being written.
    List& ids;

    void WriteBinary(std::ostream& out) const { WriteUsers(out, ids); }
    bool ReadBinary(std::istream& in) { return ReadUsers(in, ids); }
    void WriteText(std::ostream& out) const
    {
        // Flushes by itself, because a nested record writes to the stream directly and does not
        // pass through TextWriter::Line.
        out << ids.size() << '\n' << std::flush;
        for (ObjectId id : ids)
            out << id << '\n' << std::flush;
    }
    bool ReadText(std::istream& in) { return ReadTextUsers(in, ids); }
};
template <class List>
UserList(List&) -> UserList<List>;

// A target's fields in record order; a target reads into a target of its own and is taken whole.
template <class Record, class Fields>
void VisitTargetFields(Record& r, Fields& f)
{
    // This order is the record format, binary and text alike, for reading and writing. With empty
    // user lists the binary form is 1 + 12 + 1 + 1 + 4 + 4 + 4 + 4 + 1 = 32 bytes, the 32 in
    // kMinBinaryEntry, so a field added here changes that constant too.
    f(r.mValid);
    f(r.mPosition);
    f(r.mIsPosition);
    f(r.mAttackable);
    f(r.mObjectId);
    f(r.mValue);
    f(UserList{r.mPrimaryUsers});
    f(UserList{r.mSecondaryUsers});
    f(r.mDesignated);
}

} // namespace

bool HasWeaponClassBits(const Actor& vehicle)
{
    // Either of the two lowest bits is enough: 6 gives true, 4 gives false.
    return (vehicle.mEquipment & 3u) != 0;
}

// The current battle is taken once, here; later lookups go through mBattle, even if another battle
// has become current.
Target::Target() : Target(CurrentBattle()) {}

Target::Target(ObjectId id) : Target(CurrentBattle(), id) {}

Target::Target(const Vector3& position) : Target(CurrentBattle(), position) {}

Target::Target(BattleParts& battle, ObjectId id) : mBattle(&battle)
{
    const ObjectManager* objects = battle.Objects();
    const PhysicalObject* object = objects != nullptr ? objects->FindPhysicalObject(id) : nullptr;
    // An unknown id is not stored: the target keeps its default members, and AddObject relies on
    // that when it keys by mObjectId.
    if (object == nullptr)
        return;
    mValid = true;
    mAttackable = true;
    mObjectId = id;
    if (object->HasKind(kKindActor))
        mValue = static_cast<const Actor*>(object)->GetScoreValue();
}

Target::Target(BattleParts& battle, const Vector3& position)
    : mValid(true), mPosition(position), mIsPosition(true), mBattle(&battle)
{
    // A position has no object to lend it an id, so it takes one from the manager for a TargetList
    // to key it by.
    if (ObjectManager* objects = battle.Objects())
        mObjectId = objects->NextObjectId(true);
}

GameObject* Target::SetObject(ObjectId id)
{
    mObjectId = id;
    const ObjectManager* objects = mBattle->Objects();
    GameObject* object = objects != nullptr ? objects->FindObject(id) : nullptr;
    // The id stays even when no object has it; mValid then turns false, which keeps ReleaseUsers
    // from sending messages.
    mValid = object != nullptr;
    mAttackable = object != nullptr;
    return object;
}

bool Target::IsValid() const
{
    if (mIsPosition)
        return true;
    const ObjectManager* objects = mBattle->Objects();
    const PhysicalObject* object = objects != nullptr ? objects->FindPhysicalObject(mObjectId) : nullptr;
    // Being designated does not help here: a missing, inactive or queued object is invalid in
    // every case. It only lets a destroyed object that is still present pass the test below.
    if (object == nullptr || !object->mActive || objects->IsQueuedForRemoval(mObjectId))
        return false;
    return object->mDamageState != PhysicalObject::kDestroyed || mDesignated;
}

Vector3 Target::GetPosition()
{
    if (mIsPosition)
        return mPosition;
    const ObjectManager* objects = mBattle->Objects();
    // The object's place is read at each call, so the target follows a moving object; mPosition
    // answers only for a position target or when the object is not found.
    if (const GameObject* object = objects != nullptr ? objects->FindObject(mObjectId) : nullptr)
        return object->mPosition;
    ReleaseUsers();
    gDebugLog << "Invalid Target " << mObjectId << ", Dropping users" << '\n';
    gDebugLog.Flush();
    return mPosition;
}

void Target::ReleaseUsers()
{
    // Both lists are emptied before any user hears of it: a message may come back to this target,
    // or end it, so it is not touched after the first message. Users that fit are copied out and
    // the lists keep their storage for the next users; longer lists go out with their storage.
    constexpr size_t kCopied = 16;
    std::array<ObjectId, 2 * kCopied> copied;
    // Declared out here because the spans in users point into these vectors, or into copied, until
    // the last message is sent.
    std::vector<ObjectId> primary;
    std::vector<ObjectId> secondary;
    std::span<const ObjectId> users[2];
    if (mPrimaryUsers.size() <= kCopied && mSecondaryUsers.size() <= kCopied) {
        // The secondary users follow straight after the primary ones: with 3 and 2 users, users[0]
        // covers entries 0-2 and users[1] entries 3-4.
        const auto secondFrom = std::copy(mPrimaryUsers.begin(), mPrimaryUsers.end(), copied.begin());
        const auto end = std::copy(mSecondaryUsers.begin(), mSecondaryUsers.end(), secondFrom);
        users[0] = std::span<const ObjectId>(copied.begin(), secondFrom);
        users[1] = std::span<const ObjectId>(secondFrom, end);
        mPrimaryUsers.clear();
        mSecondaryUsers.clear();
    } else {
        primary.swap(mPrimaryUsers);
        secondary.swap(mSecondaryUsers);
        users[0] = primary;
        users[1] = secondary;
    }
    // An invalid target has its lists emptied all the same, but its users get no message.
    if (!mValid)
        return;
    // The battle is read once: a message may end this target.
    BattleParts& battle = *mBattle;
    for (const std::span<const ObjectId>& list : users)
        for (ObjectId user : list) {
            // Looked up again for each user, since an earlier message may have removed a later one
            // from the battle.
            const ObjectManager* objects = battle.Objects();
            if (objects != nullptr && objects->FindObject(user) != nullptr)
                SendObjectMessage(battle, user, VehicleSymbol::kDropTarget, MessageArg(), MessageArg());
        }
}

bool Target::WriteBinary(std::ostream& out) const
{
    BinaryWriter writer(out);
    VisitTargetFields(*this, writer);
    return writer.Done();
}

bool Target::ReadBinary(std::istream& in)
{
    // Built on this target's own battle, because the assignment below takes over mBattle along
    // with the fields.
    Target read(*mBattle);
    BinaryReader reader(in);
    VisitTargetFields(read, reader);
    if (!reader.Done())
        return false;
    *this = read;
    return true;
}

bool Target::WriteText(std::ostream& out) const
{
    TextWriter writer(out, TextWriter::kAfterEachLine);
    VisitTargetFields(*this, writer);
    return writer.Done();
}

bool Target::ReadText(std::istream& in)
{
    Target read(*mBattle);
    TextReader reader(in);
    VisitTargetFields(read, reader);
    if (!reader.Done())
        return false;
    *this = read;
    return true;
}

// ---- TargetList ----

namespace {

// The shortest target records: its key and a target with empty user lists.
constexpr int64_t kMinBinaryEntry = 4 + 32;
constexpr int64_t kMinTextEntry = 24;

// Returns false whatever it logs, so that a caller can log and refuse in one return statement.
bool RefuseList(const char* why, int64_t value)
{
    gDebugLog << "TargetList: " << why << " " << value << '\n';
    gDebugLog.Flush();
    return false;
}

} // namespace

TargetList::TargetList() : TargetList(CurrentBattle()) {}

bool TargetList::Add(std::unique_ptr<Target> target)
{
    if (target == nullptr || (!target->mDesignated && !target->IsValid()))
        return false;
    const ObjectId id = target->mObjectId;
    // Adding a known id again moves it to the end: 4, 7, 9 with 7 added becomes 4, 9, 7.
    std::erase(mOrder, id);
    mOrder.push_back(id);
    // When the key is already held, the stored target stays with its users, the new one is dropped
    // and the result is false.
    return mTargets.try_emplace(id, std::move(target)).second;
}

bool TargetList::AddObject(ObjectId object, bool designated)
{
    Target fresh(*mBattle, object);
    fresh.mDesignated = designated;
    if (!designated && !fresh.IsValid())
        return false;
    // Keyed as Add keys it: by the id the target took (none when the object is gone).
    const ObjectId id = fresh.mObjectId;
    std::erase(mOrder, id);
    mOrder.push_back(id);
    if (mTargets.contains(id))
        return false;
    if (mSpare.empty())
        return mTargets.try_emplace(id, std::make_unique<Target>(fresh)).second;
    // A map key may be changed only while its node is outside the map, hence the node handle. The
    // assignment from fresh also clears the users and flags left from the spare's last target.
    Map::node_type entry = std::move(mSpare.back());
    mSpare.pop_back();
    entry.key() = id;
    *entry.mapped() = fresh; // the user lists keep their storage
    mTargets.insert(std::move(entry));
    return true;
}

void TargetList::Reserve(int count, int users)
{
    if (count <= 0)
        return;
    mOrder.reserve(size_t(count));
    mSpare.reserve(size_t(count));
    // Spares count towards the total: with 3 targets, 2 spares and a count of 8, three more are
    // made.
    for (size_t held = mTargets.size() + mSpare.size(); held < size_t(count); ++held) {
        auto target = std::make_unique<Target>(*mBattle);
        // The clamp comes before the cast, as a negative number would turn into a huge size.
        target->mPrimaryUsers.reserve(size_t(std::max(users, 0)));
        target->mSecondaryUsers.reserve(size_t(std::max(users, 0)));
        // A node handle can only be had by extracting it from a map, so a map of one entry is made
        // for each spare.
        Map made;
        made.try_emplace(kNoObjectId, std::move(target));
        mSpare.push_back(made.extract(made.begin()));
    }
}

bool TargetList::Remove(ObjectId id)
{
    std::erase(mOrder, id);
    Map::node_type entry = mTargets.extract(id);
    if (!entry)
        return false;
    // The target lives on in its node for AddObject to fill again, so a pointer got from Find may
    // later show a different target. Unlike Clear, this sends the users no message.
    mSpare.push_back(std::move(entry));
    return true;
}

Target* TargetList::Find(ObjectId id) const
{
    const auto found = mTargets.find(id);
    return found != mTargets.end() ? found->second.get() : nullptr;
}

Target* TargetList::GetEntry(int i) const
{
    if (i < 0 || size_t(i) >= mOrder.size())
        return nullptr;
    // The index counts along mOrder, not the map, so adding a known id again shifts the entries
    // behind it.
    return Find(mOrder[size_t(i)]);
}

void TargetList::Clear()
{
    mOrder.clear();
    while (!mTargets.empty()) {
        // The target leaves the map before its users are told, since their messages may come back
        // to this list. For the same reason each pass takes begin() afresh instead of keeping an
        // iterator.
        std::unique_ptr<Target> target = std::move(mTargets.begin()->second);
        mTargets.erase(mTargets.begin());
        target->ReleaseUsers();
    }
}

Target* TargetList::FindLeastUsed() const
{
    Target* best = nullptr;
    for (const auto& [id, target] : mTargets)
        if (best == nullptr || target->mPrimaryUsers.size() < best->mPrimaryUsers.size())
            best = target.get();
    return best;
}

Target* TargetList::FindLeastUsedOverall() const
{
    Target* best = nullptr;
    size_t fewest = 0;
    for (const auto& [id, target] : mTargets) {
        // Secondary users weigh as much here: a target with 0 primary and 5 secondary users loses
        // to one with 1 and 1, while FindLeastUsed would pick it.
        const size_t users = target->mPrimaryUsers.size() + target->mSecondaryUsers.size();
        if (best == nullptr || users < fewest) {
            best = target.get();
            fewest = users;
        }
    }
    return best;
}

std::vector<ObjectId> TargetList::GetKeys() const
{
    // A copy in map order, not in mOrder's, so the caller can change the list while going through
    // it.
    std::vector<ObjectId> keys;
    keys.reserve(mTargets.size());
    for (const auto& entry : mTargets)
        keys.push_back(entry.first);
    return keys;
}

namespace {

// A target entry as a record field; in text an empty line ends it.
struct TargetEntry {
    const Target& target;

    void WriteBinary(std::ostream& out) const { target.WriteBinary(out); }
    void WriteText(std::ostream& out) const
    {
        // Reading needs no counterpart for the empty line, as the next number read skips white
        // space.
        target.WriteText(out);
        out << '\n' << std::flush;
    }
};

} // namespace

template <class Writer>
bool TargetList::Write(const TargetList& list, Writer& writer)
{
    writer(list.mFlag);
    // The cast picks the visitor's four-byte form, the one Read expects for a count.
    writer(uint32_t(list.mTargets.size()));
    for (const auto& [id, target] : list.mTargets) {
        writer(id);
        writer(TargetEntry{*target});
    }
    writer(uint32_t(list.mOrder.size()));
    for (ObjectId id : list.mOrder)
        writer(id);
    return writer.Done();
}

// Adds the record to what the list already holds rather than replacing it. Everything is gathered
// in locals first, so a refused record leaves the list as it was.
template <class Reader>
bool TargetList::Read(std::istream& in, Reader& reader, int64_t entryBytes, int64_t idBytes)
{
    bool flag = false;
    uint32_t count = 0;
    reader(flag);
    reader(count);
    if (!reader.Done())
        return RefuseList("no flag or entry count", 0);
    // In binary an entry takes at least 36 bytes, so 100 bytes left allow a count of 2 at most.
    if (!CountFits(in, count, entryBytes))
        return RefuseList("entry count beyond the record", count);
    std::map<ObjectId, std::unique_ptr<Target>> entries;
    for (uint32_t i = 0; i < count; ++i) {
        ObjectId key = 0;
        auto target = std::make_unique<Target>(*mBattle);
        reader(key);
        reader(*target);
        if (!reader.Done())
            return RefuseList("bad entry", i);
        // A key must be new both to the record and to this list: merge below would silently leave
        // a repeated one behind in entries.
        if (mTargets.count(key) != 0 || !entries.try_emplace(key, std::move(target)).second)
            return RefuseList("repeated key", key);
    }
    uint32_t orderCount = 0;
    reader(orderCount);
    if (!reader.Done() || !CountFits(in, orderCount, idBytes))
        return RefuseList("bad order count", orderCount);
    // Starts from the present order, so the record's ids come after those already held.
    std::vector<ObjectId> order = mOrder;
    for (uint32_t i = 0; i < orderCount; ++i) {
        ObjectId id = 0;
        reader(id);
        if (!reader.Done())
            return RefuseList("order ends at", i);
        // An order id may name an entry of this record or one held before, but the search below
        // refuses it if it is already in the order.
        const bool known = entries.count(id) != 0 || mTargets.count(id) != 0;
        if (!known || std::find(order.begin(), order.end(), id) != order.end())
            return RefuseList("order id repeated or without entry", id);
        order.push_back(id);
    }
    // The list changes only from here on, after the last point at which the record can be refused.
    mFlag = flag;
    mTargets.merge(entries);
    mOrder = std::move(order);
    return true;
}

bool TargetList::WriteBinary(std::ostream& out) const
{
    BinaryWriter writer(out);
    return Write(*this, writer);
}

bool TargetList::ReadBinary(std::istream& in)
{
    BinaryReader reader(in);
    return Read(in, reader, kMinBinaryEntry, 4);
}

bool TargetList::WriteText(std::ostream& out) const
{
    TextWriter writer(out, TextWriter::kAfterEachLine);
    return Write(*this, writer);
}

bool TargetList::ReadText(std::istream& in)
{
    TextReader reader(in);
    return Read(in, reader, kMinTextEntry, 2);
}
