// The storage of game objects: effects, rounds and marks are made and deleted all through a
// battle, so the storage of a deleted object is kept, by its size, for the next object of that
// size instead of going back to the heap.
#pragma once

#include <cstddef>

namespace objectstorage {

// Storage for an object of size bytes: kept storage of that size when there is some, else new
// storage from the heap; null when the heap has none.
void* Take(std::size_t size) noexcept;
// Keeps the storage of a deleted object of size bytes for the next Take of that size.
void Give(void* p, std::size_t size) noexcept;
// Hands the kept storage back to the heap (when a mission ends).
void ReleaseKept() noexcept;

} // namespace objectstorage
