// The sound manager's lists of instances and its fixed-size table from file name to list.
#pragma once

#include <cstdint>
#include <memory>

#include "core/String.h"

class Sound;

// A doubly linked list of sounds it does not own. Nodes are taken from the heap in blocks and
// removed nodes are kept for the next additions: the active lists change every frame of a battle,
// and grow in bursts, without going to the heap each time.
class SoundList {
public:
    struct Node {
        Sound* sound = nullptr;
        Node* next = nullptr;
        Node* prev = nullptr;
    };

    SoundList() = default;
    ~SoundList() { Clear(); }
    SoundList(const SoundList&) = delete;
    SoundList& operator=(const SoundList&) = delete;

    void AddHead(Sound* sound);
    void AddTail(Sound* sound);
    void InsertBefore(Node* node, Sound* sound);
    void InsertAfter(Node* node, Sound* sound);
    // Unlinks and frees the node; returns the one after it.
    Node* Remove(Node* node);
    bool Remove(Sound* sound);
    Node* Find(const Sound* sound) const;
    // Empties the list and frees its blocks of nodes.
    void Clear();

    int32_t mCount = 0;
    Node* mHead = nullptr;
    Node* mTail = nullptr;

private:
    static constexpr int kNodesPerBlock = 16;
    struct Block {
        Node nodes[kNodesPerBlock];
        Block* next = nullptr;
    };

    Node* NewNode(Sound* sound, Node* next, Node* prev);

    Node* mSpare = nullptr;   // removed and unused nodes, chained by next
    Block* mBlocks = nullptr; // every block taken, chained by next
};

// Open addressing over a fixed number of slots, keyed by lower-cased file name; it never grows.
class SoundTable {
public:
    explicit SoundTable(int32_t slots);
    ~SoundTable();
    SoundTable(const SoundTable&) = delete;
    SoundTable& operator=(const SoundTable&) = delete;

    // (length x the sum of the bytes as signed 8-bit values) modulo the slot count, in unsigned
    // arithmetic so that every key lands on a slot.
    int32_t Hash(const String& key) const;
    // The slot holding the key, or -1.
    int32_t Find(const String& key) const;
    SoundList* Lookup(const String& key) const;
    // Takes the list; false (and the list is not taken) when every slot is in use.
    bool Insert(const String& key, SoundList* list);
    // Deletes every list and empties every slot.
    void Clear();

    int32_t GetSlotCount() const { return mSlots; }
    const String& GetKey(int32_t slot) const { return mKeys[size_t(slot)]; }
    SoundList* GetList(int32_t slot) const { return mLists[size_t(slot)]; }

private:
    int32_t mSlots = 0;
    std::unique_ptr<String[]> mKeys;
    std::unique_ptr<SoundList*[]> mLists;
    String mEmptyKey;
};
