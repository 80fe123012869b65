/*
 * Takes a snapshot of the owner's forces and answers the reports' questions from it.
 * FillFromForces stores the platoon rows and starting counts, RecordLiveVehicles later adds the
 * surviving counts, and the loss queries subtract the second from the first. The row getters need
 * no platoon object any more, but the team and force queries still ask the owner which force sits
 * in each slot. One field walk serves saving and loading, while SkipBinary follows the same layout
 * by hand.
 */
#include "session/ForceStructureRecord.h"

#include <istream>
#include <memory>
#include <ostream>

#include "core/BinaryStream.h"
#include "core/DebugLog.h"
#include "objects/Actor.h"
#include "objects/ObjectManager.h"
#include "objects/RecordFields.h"
#include "session/Force.h"
#include "world/BattleParts.h"
#include "session/RulesEngine.h"
#include "units/Unit.h"

ForceStructureRecord::ForceStructureRecord(const RulesEngine* owner) : mOwner(owner)
{
    Clear();
}

void ForceStructureRecord::Clear()
{
    for (Block& block : mBlocks)
        block = Block();
}

const Force* ForceStructureRecord::ForceAt(int slot) const
{
    return mOwner != nullptr ? mOwner->GetForce(slot) : nullptr;
}

// Leaves every live count at 0, so until RecordLiveVehicles runs the loss queries report all
// initial vehicles as lost: 12 - 0 = 12.
void ForceStructureRecord::FillFromForces()
{
    // Only a force of the owner's counts its vehicles: without an owner no object is read.
    ObjectManager* objects = mOwner != nullptr ? mOwner->GetBattle().Objects() : nullptr;
    for (int slot = 0; slot < kSlots; ++slot) {
        Block& block = mBlocks[size_t(slot)];
        // Reset before the force is looked up, so a slot without a force keeps nothing from an
        // earlier fill.
        block = Block();
        const Force* force = ForceAt(slot);
        if (force == nullptr)
            continue;
        // The row number is the platoon's place in the force's list: a missing platoon leaves an
        // empty row, and platoons from the 17th on get none.
        for (int i = 0; i < kRows; ++i) {
            const Unit* platoon = force->GetPlatoonAt(i);
            if (platoon == nullptr)
                continue;
            Row& row = block.mRows[size_t(i)];
            // The after-action report reads the commander's profile from it.
            row.mValue = platoon->mCommanderIndex;
            row.mPlatoonId = platoon->mId;
            for (int member = 0; member < kMembers; ++member) {
                const GameObject* vehicle = platoon->GetVehicle(member);
                if (vehicle == nullptr)
                    continue;
                const auto* actor = dynamic_cast<const Actor*>(vehicle);
                // A vehicle that is no Actor keeps its name but counts as an empty slot for
                // GetCategory and FirstOccupiedRow.
                row.mCategories[size_t(member)] = actor != nullptr ? actor->GetVehicleCategory() : kNoVehicle;
                row.mNames[size_t(member)] = vehicle->mGameName;
            }
        }
        // Counted over the registry and not over the rows, so vehicles outside the 16 rows are
        // included. Ownership is matched by slot number.
        if (objects != nullptr)
            objects->GetObjectRegistry().ForEach([&](GameObject* object) {
                if (object->mOwner == slot && object->HasKind(kKindActor))
                    ++block.mInitialVehicles;
            });
    }
}

// Changes only the live counts; the rows and the initial counts stay as FillFromForces left them.
void ForceStructureRecord::RecordLiveVehicles()
{
    for (int slot = 0; slot < kSlots; ++slot) {
        const Force* force = ForceAt(slot);
        mBlocks[size_t(slot)].mLiveVehicles = force != nullptr ? force->CountLiveVehicles() : 0;
    }
}

int32_t ForceStructureRecord::GetCell(int slot, int row) const
{
    return IsCell(slot, row) ? mBlocks[size_t(slot)].mRows[size_t(row)].mValue : 0;
}

bool ForceStructureRecord::GetText(String& out, int slot, int row, int member) const
{
    if (!IsCell(slot, row) || member < 0 || member >= kMembers)
        return false;
    out = mBlocks[size_t(slot)].mRows[size_t(row)].mNames[size_t(member)];
    return true;
}

int32_t ForceStructureRecord::GetCategory(int slot, int row, int member) const
{
    if (!IsCell(slot, row) || member < 0 || member >= kMembers)
        return kNoVehicle;
    return mBlocks[size_t(slot)].mRows[size_t(row)].mCategories[size_t(member)];
}

// Teams are read from the forces at the time of the call. For team 0, a team 1 slot with 10
// initial and 7 live vehicles adds 3, and a team 4 slot adds nothing.
int32_t ForceStructureRecord::EnemyLosses(int32_t team) const
{
    int32_t sum = 0;
    for (int slot = 0; slot < kSlots; ++slot)
        if (const Force* force = ForceAt(slot); force != nullptr && force->mTeam != team && force->mTeam != 4)
            sum += mBlocks[size_t(slot)].mInitialVehicles - mBlocks[size_t(slot)].mLiveVehicles;
    return sum;
}

int32_t ForceStructureRecord::EnemyInitial(int32_t team) const
{
    int32_t sum = 0;
    for (int slot = 0; slot < kSlots; ++slot)
        if (const Force* force = ForceAt(slot); force != nullptr && force->mTeam != team && force->mTeam != 4)
            sum += mBlocks[size_t(slot)].mInitialVehicles;
    return sum;
}

// Matches by address, so an equal copy of a force gives 0. The null test keeps a null argument
// from matching an empty slot.
int32_t ForceStructureRecord::ForceLosses(const Force* force) const
{
    for (int slot = 0; slot < kSlots; ++slot)
        if (force != nullptr && ForceAt(slot) == force)
            return mBlocks[size_t(slot)].mInitialVehicles - mBlocks[size_t(slot)].mLiveVehicles;
    return 0;
}

int32_t ForceStructureRecord::ForceInitial(const Force* force) const
{
    for (int slot = 0; slot < kSlots; ++slot)
        if (force != nullptr && ForceAt(slot) == force)
            return mBlocks[size_t(slot)].mInitialVehicles;
    return 0;
}

// A result of 0 can mean row 0 or no vehicle at all; GetCategory on that row tells them apart.
int ForceStructureRecord::FirstOccupiedRow(int slot) const
{
    if (slot < 0 || slot >= kSlots)
        return 0;
    for (int row = 0; row < kRows; ++row)
        for (int32_t category : mBlocks[size_t(slot)].mRows[size_t(row)].mCategories)
            if (category != kNoVehicle)
                return row;
    return 0;
}

// Blocks is const for the writer and mutable for the reader, so both use one field order. No
// counts are stored: 5 slots of 16 rows of 12 fields, plus 2 totals each, make 970 fields, and
// changing a dimension changes the saved format.
template <class Blocks, class Fields>
void ForceStructureRecord::VisitFields(Blocks& blocks, Fields& f)
{
    for (auto& block : blocks) {
        for (auto& row : block.mRows) {
            f(row.mValue);
            f(row.mPlatoonId);
            for (int member = 0; member < kMembers; ++member) {
                f(row.mCategories[size_t(member)]);
                f(row.mNames[size_t(member)]);
            }
        }
        f(block.mInitialVehicles);
        f(block.mLiveVehicles);
    }
}

bool ForceStructureRecord::WriteBinary(std::ostream& out) const
{
    ObjectRecord::BinaryWriter writer(out);
    VisitFields(mBlocks, writer);
    return writer.Done();
}

bool ForceStructureRecord::ReadBinary(std::istream& in)
{
    // Read aside: the record is large and a short one must not leave half of it changed.
    auto read = std::make_unique<std::array<Block, kSlots>>();
    ObjectRecord::BinaryReader reader(in);
    VisitFields(*read, reader);
    if (!reader.Done()) {
        gDebugLog << "ForceStructureRecord::ReadBinary: the record is cut short" << '\n';
        gDebugLog.Flush();
        return false;
    }
    // Reached only after a complete read; the owner is not part of the record and stays.
    mBlocks = *read;
    return true;
}

// Must be changed together with VisitFields, or whatever follows the record is read from the wrong
// place.
bool ForceStructureRecord::SkipBinary(std::istream& in)
{
    int32_t value = 0;
    uint32_t id = 0;
    for (int slot = 0; slot < kSlots; ++slot) {
        for (int row = 0; row < kRows; ++row) {
            if (!BinaryStream::ReadInt32(in, value) || !BinaryStream::ReadU32(in, id))
                return false;
            for (int member = 0; member < kMembers; ++member)
                if (!BinaryStream::ReadInt32(in, value) || !String::SkipBinary(in))
                    return false;
        }
        // The initial and live counts, which close each slot's block.
        if (!BinaryStream::ReadInt32(in, value) || !BinaryStream::ReadInt32(in, value))
            return false;
    }
    return true;
}

// Compares the recorded data only; two records with different owners can be equal.
bool ForceStructureRecord::operator==(const ForceStructureRecord& other) const
{
    for (int slot = 0; slot < kSlots; ++slot) {
        const Block& a = mBlocks[size_t(slot)];
        const Block& b = other.mBlocks[size_t(slot)];
        if (a.mInitialVehicles != b.mInitialVehicles || a.mLiveVehicles != b.mLiveVehicles)
            return false;
        for (int row = 0; row < kRows; ++row) {
            const Row& x = a.mRows[size_t(row)];
            const Row& y = b.mRows[size_t(row)];
            if (x.mValue != y.mValue || x.mPlatoonId != y.mPlatoonId || x.mCategories != y.mCategories)
                return false;
            for (int member = 0; member < kMembers; ++member)
                if (x.mNames[size_t(member)] != y.mNames[size_t(member)])
                    return false;
        }
    }
    return true;
}
