// Sound lists and the name table.
#include "sound/SoundTable.h"

// Hands out a filled node, but the neighbours' links, mHead, mTail and mCount stay as they were:
// the four adding methods set those themselves. With no spare left, a block of 16 nodes is taken
// and chained first, so 16 additions pass before the next allocation.
SoundList::Node* SoundList::NewNode(Sound* sound, Node* next, Node* prev)
{
    if (mSpare == nullptr) {
        auto* block = new Block;
        block->next = mBlocks;
        mBlocks = block;
        for (Node& spare : block->nodes) {
            spare.next = mSpare;
            mSpare = &spare;
        }
    }
    Node* node = mSpare;
    // The chain must move on before the node is overwritten, since its next field is what links
    // the spare nodes.
    mSpare = node->next;
    *node = Node{sound, next, prev};
    return node;
}

void SoundList::AddHead(Sound* sound)
{
    auto* node = NewNode(sound, mHead, nullptr);
    if (mHead != nullptr)
        mHead->prev = node;
    else
        mTail = node;
    mHead = node;
    ++mCount;
}

void SoundList::AddTail(Sound* sound)
{
    auto* node = NewNode(sound, nullptr, mTail);
    if (mTail != nullptr)
        mTail->next = node;
    else
        mHead = node;
    mTail = node;
    ++mCount;
}

void SoundList::InsertBefore(Node* at, Sound* sound)
{
    // A null position means the head here and the tail in InsertAfter, which also covers the empty
    // list. Past this test at->prev is never null.
    if (at == nullptr || at == mHead) {
        AddHead(sound);
        return;
    }
    auto* node = NewNode(sound, at, at->prev);
    at->prev->next = node;
    at->prev = node;
    ++mCount;
}

void SoundList::InsertAfter(Node* at, Sound* sound)
{
    if (at == nullptr || at == mTail) {
        AddTail(sound);
        return;
    }
    auto* node = NewNode(sound, at->next, at);
    at->next->prev = node;
    at->next = node;
    ++mCount;
}

SoundList::Node* SoundList::Remove(Node* node)
{
    if (node == nullptr)
        return nullptr;
    // Saved first, because next is reused below to chain the node among the spare ones. A caller
    // walking the list goes on from the returned node.
    Node* next = node->next;
    if (node->prev != nullptr)
        node->prev->next = node->next;
    else
        mHead = node->next;
    if (node->next != nullptr)
        node->next->prev = node->prev;
    else
        mTail = node->prev;
    node->sound = nullptr;
    node->prev = nullptr;
    node->next = mSpare;
    mSpare = node;
    --mCount;
    return next;
}

bool SoundList::Remove(Sound* sound)
{
    Node* node = Find(sound);
    if (node == nullptr)
        return false;
    Remove(node);
    return true;
}

SoundList::Node* SoundList::Find(const Sound* sound) const
{
    for (Node* node = mHead; node != nullptr; node = node->next)
        if (node->sound == sound)
            return node;
    return nullptr;
}

void SoundList::Clear()
{
    mHead = nullptr;
    mTail = nullptr;
    mCount = 0;
    // Spare nodes live inside the blocks freed below, so the chain is dropped with them. The
    // sounds themselves are not deleted.
    mSpare = nullptr;
    while (mBlocks != nullptr) {
        Block* next = mBlocks->next;
        delete mBlocks;
        mBlocks = next;
    }
}

SoundTable::SoundTable(int32_t slots)
    : mSlots(slots > 0 ? slots : 1), mKeys(new String[size_t(mSlots)]), mLists(new SoundList*[size_t(mSlots)]())
{
}

SoundTable::~SoundTable()
{
    Clear();
}

// For "ab" the length is 2 and the sum 97 + 98 = 195, so with 257 slots the result is 390 % 257 =
// 133. "ba" gives the same slot, and probing separates the two.
int32_t SoundTable::Hash(const String& key) const
{
    uint32_t sum = 0;
    const int length = key.Length();
    for (int i = 0; i < length; ++i)
        sum += uint32_t(int32_t(int8_t(key[i])));
    return int32_t((uint32_t(length) * sum) % uint32_t(mSlots));
}

int32_t SoundTable::Find(const String& key) const
{
    const int32_t start = Hash(key);
    // Probing wraps round: from 255 of 257 slots it tries 255, 256, 0. An empty slot does not end
    // the search, so a miss visits every slot.
    for (int32_t i = 0; i < mSlots; ++i) {
        const int32_t slot = (start + i) % mSlots;
        if (mLists[size_t(slot)] != nullptr && mKeys[size_t(slot)] == key)
            return slot;
    }
    return -1;
}

SoundList* SoundTable::Lookup(const String& key) const
{
    const int32_t slot = Find(key);
    return slot >= 0 ? mLists[size_t(slot)] : nullptr;
}

// Does not look for the key first: a second list under the same key would take a later slot, where
// Find does not reach it.
bool SoundTable::Insert(const String& key, SoundList* list)
{
    const int32_t start = Hash(key);
    for (int32_t i = 0; i < mSlots; ++i) {
        const int32_t slot = (start + i) % mSlots;
        if (mLists[size_t(slot)] == nullptr) {
            // A copy of the text, not a share of the key's buffer: the manager passes its working
            // key, which it rewrites at the next play.
            mKeys[size_t(slot)] = key.GetText();
            mLists[size_t(slot)] = list;
            return true;
        }
    }
    return false;
}

void SoundTable::Clear()
{
    for (int32_t slot = 0; slot < mSlots; ++slot) {
        // The table owns its lists through plain pointers, which the array's own release would not
        // delete.
        delete mLists[size_t(slot)];
        mLists[size_t(slot)] = nullptr;
        mKeys[size_t(slot)] = mEmptyKey;
    }
}
