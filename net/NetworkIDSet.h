// A set of network ids held as one bit for each of the 256 ids a NetworkID can name. It never
// takes the heap, so the host builds its recipient lists each frame for free, and it gives its
// ids in ascending order: the order in which a message sent to the set reaches its machines.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "net/NetMessage.h"

class NetworkIDSet {
    static constexpr int kBits = 256;
    // The lowest id, -128, is bit 0: ascending bits are ascending ids.
    static constexpr int kOffset = 128;

public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = NetworkID;
        using difference_type = std::ptrdiff_t;
        using pointer = const NetworkID*;
        using reference = NetworkID;

        const_iterator() = default;
        NetworkID operator*() const { return NetworkID(mBit - kOffset); }
        const_iterator& operator++()
        {
            mBit = mSet->NextFrom(mBit + 1);
            return *this;
        }
        const_iterator operator++(int)
        {
            const const_iterator was = *this;
            ++*this;
            return was;
        }
        bool operator==(const const_iterator& other) const { return mBit == other.mBit; }

    private:
        friend class NetworkIDSet;
        const_iterator(const NetworkIDSet* set, int bit) : mSet(set), mBit(bit) {}

        const NetworkIDSet* mSet = nullptr;
        int mBit = kBits;
    };
    using iterator = const_iterator;
    using value_type = NetworkID;
    using size_type = std::size_t;

    NetworkIDSet() = default;
    NetworkIDSet(std::initializer_list<NetworkID> ids)
    {
        for (NetworkID id : ids)
            insert(id);
    }
    template <class Iterator>
    NetworkIDSet(Iterator first, Iterator last)
    {
        insert(first, last);
    }

    // True when the id was not in the set before.
    bool insert(NetworkID id)
    {
        const bool added = !contains(id);
        Word(id) |= Mask(id);
        return added;
    }
    template <class Iterator>
    void insert(Iterator first, Iterator last)
    {
        for (; first != last; ++first)
            insert(NetworkID(*first));
    }
    // How many ids were taken out: 0 or 1.
    size_type erase(NetworkID id)
    {
        const size_type was = count(id);
        Word(id) &= ~Mask(id);
        return was;
    }
    void clear() { mWords = {}; }

    bool contains(NetworkID id) const { return (mWords[size_t(Index(id) >> 6)] & Mask(id)) != 0; }
    size_type count(NetworkID id) const { return contains(id) ? 1 : 0; }
    bool empty() const { return mWords == Words{}; }
    size_type size() const
    {
        size_type total = 0;
        for (uint64_t word : mWords)
            total += size_type(std::popcount(word));
        return total;
    }

    const_iterator begin() const { return {this, NextFrom(0)}; }
    const_iterator end() const { return {this, kBits}; }

    bool operator==(const NetworkIDSet& other) const = default;

private:
    using Words = std::array<uint64_t, kBits / 64>;

    static int Index(NetworkID id) { return int(id) + kOffset; }
    static uint64_t Mask(NetworkID id) { return uint64_t(1) << (Index(id) & 63); }
    uint64_t& Word(NetworkID id) { return mWords[size_t(Index(id) >> 6)]; }

    // The first bit at or after `bit` that is set, or kBits.
    int NextFrom(int bit) const
    {
        while (bit < kBits) {
            const uint64_t rest = mWords[size_t(bit >> 6)] >> (bit & 63);
            if (rest != 0)
                return bit + std::countr_zero(rest);
            bit = (bit | 63) + 1;
        }
        return kBits;
    }

    Words mWords{};
};
