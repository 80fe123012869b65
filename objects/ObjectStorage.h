// The storage of game objects: effects, rounds and marks are made and deleted all through a
// battle, so the storage of a deleted object is kept, by its size, for the next object of that
// size instead of going back to the heap, and new storage is cut from chunks that grow as the
// number of objects of a size reaches new highs.
#pragma once

#include <cstddef>

namespace objectstorage {

// Storage for an object of size bytes: kept storage of that size when there is some, else a block
// of a new chunk of that size (the heap is taken each time the blocks of a size double); null when
// the heap has none.
void* Take(std::size_t size) noexcept;
// Keeps the storage of a deleted object of size bytes for the next Take of that size.
void Give(void* p, std::size_t size) noexcept;
// Hands the chunks all of whose blocks are kept back to the heap (when a mission ends); the blocks
// of a chunk with an object still alive stay kept.
void ReleaseKept() noexcept;
// Names a function that gives back what a class keeps for its next objects outside these blocks
// (a fire's puffs, a mark's points), so that ReleaseKept gives that back too. A function named
// again is kept once; up to eight are kept.
void AlsoReleaseKept(void (*release)() noexcept) noexcept;

} // namespace objectstorage
