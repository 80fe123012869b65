// A growable array that grows when an index beyond its capacity is touched.
#pragma once

#include <algorithm>
#include <new>
#include <utility>

template <typename T>
class DynamicArray {
public:
    DynamicArray() : mData(new T[1]), mCapacity(1), mSize(0), mGrowBy(1) {}

    explicit DynamicArray(int growBy) : DynamicArray() { SetGrowBy(growBy); }

    DynamicArray(const DynamicArray& other) : DynamicArray()
    {
        mGrowBy = other.mGrowBy;
        CopyFrom(other);
    }

    DynamicArray& operator=(const DynamicArray& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }

    virtual ~DynamicArray() { delete[] mData; }

    // Touching index i makes the size at least i + 1; past the capacity the storage grows by
    // whole steps. Elements between the old size and i are not cleared.
    T& operator[](int index)
    {
        if (index >= mCapacity)
            Grow(mCapacity + ((index - mCapacity) / mGrowBy + 1) * mGrowBy);
        if (index + 1 > mSize)
            mSize = index + 1;
        return mData[index];
    }

    // Reads an element in use without touching the size.
    const T& operator[](int index) const { return mData[index]; }

    // Read access that never grows or touches the size; the index must be below the size.
    const T& At(int index) const { return mData[index]; }

    // The value may be one of this array's own elements: when the storage must grow, it is
    // copied into the new storage before the old one is freed.
    void Append(const T& value)
    {
        if (mSize < mCapacity) {
            mData[mSize] = value;
            ++mSize;
            return;
        }
        T* storage = new T[mCapacity + mGrowBy];
        for (int i = 0; i < mSize; ++i)
            storage[i] = mData[i];
        storage[mSize] = value;
        delete[] mData;
        mData = storage;
        mCapacity += mGrowBy;
        ++mSize;
    }

    // Resizes the storage to whole growth steps for n elements; false (nothing changed) when
    // the storage cannot be had.
    bool SetSize(int count)
    {
        if (count < 0)
            count = 0;
        const int steps = std::max(1, (count + mGrowBy - 1) / mGrowBy);
        const long long wanted = static_cast<long long>(steps) * mGrowBy;
        if (wanted > 0x7FFFFFFF)
            return false;
        const int capacity = static_cast<int>(wanted);
        if (capacity != mCapacity) {
            T* storage = new (std::nothrow) T[capacity];
            if (storage == nullptr)
                return false;
            const int keep = std::min(mSize, count);
            for (int i = 0; i < keep; ++i)
                storage[i] = mData[i];
            delete[] mData;
            mData = storage;
            mCapacity = capacity;
        }
        mSize = count;
        return true;
    }

    void RemoveAll()
    {
        if (mCapacity != mGrowBy) {
            T* storage = new (std::nothrow) T[mGrowBy];
            if (storage != nullptr) {
                delete[] mData;
                mData = storage;
                mCapacity = mGrowBy;
            }
        }
        mSize = 0;
    }

    // Removes the element at index, moving later elements down.
    void RemoveAt(int index)
    {
        if (index < 0 || index >= mSize)
            return;
        for (int i = index; i + 1 < mSize; ++i)
            mData[i] = mData[i + 1];
        --mSize;
    }

    // Makes room for count elements without changing the size.
    void Reserve(int count)
    {
        if (count > mCapacity)
            Grow(count);
    }

    // Empties the array and keeps its storage for the elements that come next.
    void ClearKeepingStorage() { mSize = 0; }

    // Exchanges storage, size and growth step with the other array; nothing is copied.
    void Swap(DynamicArray& other) noexcept
    {
        std::swap(mData, other.mData);
        std::swap(mCapacity, other.mCapacity);
        std::swap(mSize, other.mSize);
        std::swap(mGrowBy, other.mGrowBy);
    }

    void SetGrowBy(int growBy) { mGrowBy = growBy < 1 ? 1 : growBy; }

    int GetSize() const { return mSize; }
    int GetCapacity() const { return mCapacity; }
    int GetGrowBy() const { return mGrowBy; }
    T* GetData() { return mData; }
    const T* GetData() const { return mData; }

private:
    void Grow(int capacity)
    {
        T* storage = new T[capacity];
        for (int i = 0; i < mSize; ++i)
            storage[i] = mData[i];
        delete[] mData;
        mData = storage;
        mCapacity = capacity;
    }

    void CopyFrom(const DynamicArray& other)
    {
        if (!SetSize(other.mSize))
            return;
        for (int i = 0; i < other.mSize; ++i)
            mData[i] = other.mData[i];
    }

    T* mData;
    int mCapacity;
    int mSize;
    int mGrowBy;
};
