// The snapshot of every force's platoons and vehicles that the after-action reports read: per force
// slot 16 platoon rows of up to five vehicles, the vehicles at the start and those alive at the end.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>

#include "core/String.h"

class Force;
class RulesEngine;

class ForceStructureRecord {
public:
    static constexpr int kSlots = 5;
    static constexpr int kRows = 16;
    static constexpr int kMembers = 5;
    static constexpr int32_t kNoVehicle = -1;

    struct Row {
        // The platoon's commander profile index; 0 for an empty row.
        int32_t mValue = 0;
        uint32_t mPlatoonId = 0;
        // Per member slot the vehicle's category 0-7; -1 for an empty slot.
        std::array<int32_t, kMembers> mCategories{kNoVehicle, kNoVehicle, kNoVehicle, kNoVehicle, kNoVehicle};
        std::array<String, kMembers> mNames{"", "", "", "", ""};
    };
    struct Block {
        std::array<Row, kRows> mRows;
        int32_t mInitialVehicles = 0;
        int32_t mLiveVehicles = 0;
    };

    // The forces are the owner's; null reads no force at all.
    explicit ForceStructureRecord(const RulesEngine* owner = nullptr);
    virtual ~ForceStructureRecord() = default;

    void Clear();
    // Rows from each force's platoon list; initial vehicles counted in the object registry.
    void FillFromForces();
    // The live vehicles of each force, 0 for an empty slot.
    void RecordLiveVehicles();

    // The row's commander profile index; 0 outside the record.
    int32_t GetCell(int slot, int row) const;
    // The vehicle name of a member slot; false (out unchanged) outside the record.
    bool GetText(String& out, int slot, int row, int member) const;
    int32_t GetCategory(int slot, int row, int member) const;
    // Initial minus live vehicles of the slots whose force exists and plays on neither this team
    // nor team 4; and the same sum of initial vehicles.
    int32_t EnemyLosses(int32_t team) const;
    int32_t EnemyInitial(int32_t team) const;
    // Initial minus live vehicles of the slot that holds that very force; its initial vehicles.
    int32_t ForceLosses(const Force* force) const;
    int32_t ForceInitial(const Force* force) const;
    // The first row with a vehicle; 0 when no row has one (or the slot is outside).
    int FirstOccupiedRow(int slot) const;

    bool WriteBinary(std::ostream& out) const;
    // All or nothing: a short or bad record leaves this one as it was.
    bool ReadBinary(std::istream& in);
    // Passes over a saved record quietly; false where it does not fit the bytes.
    static bool SkipBinary(std::istream& in);

    const Block& GetBlock(int slot) const { return mBlocks[size_t(slot)]; }
    Block& GetBlock(int slot) { return mBlocks[size_t(slot)]; }
    bool operator==(const ForceStructureRecord& other) const;

private:
    // The record's fields in order: per slot its rows (value, platoon id, then each member's
    // category and name), then its initial and live vehicles.
    template <class Blocks, class Fields>
    static void VisitFields(Blocks& blocks, Fields& f);
    static bool IsCell(int slot, int row) { return slot >= 0 && slot < kSlots && row >= 0 && row < kRows; }
    const Force* ForceAt(int slot) const;

    const RulesEngine* mOwner;
    std::array<Block, kSlots> mBlocks;
};
