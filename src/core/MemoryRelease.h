#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace quindle {

// Hands the memory the allocator keeps from freed blocks back to the system. Building a large answer
// leaves the heap full of freed pieces that glibc would otherwise hold on to for the life of the
// process; elsewhere the allocator decides for itself and this does nothing but what alsoOnRelease
// added.
void releaseFreedMemory();

// Also runs `release` from now on whenever freed memory is handed back, for what holds memory that
// the allocator does not know of (see dropFilePages).
void alsoOnRelease(std::function<void()> release);

// Lets the system take back the resident pages of read-only data mapped from a file (data compiled
// into the executable) that lie wholly inside [begin, begin + size). They stay in the system's file
// cache and come back by themselves when the data is read again. For large data of which a piece is
// read now and then (compiled-in pictures), which would otherwise stay resident once every piece has
// been read. Never for data that is written.
void dropFilePages(const void* begin, std::size_t size);

// The same once nothing has asked for it for `quiet`: for work that comes in bursts, such as
// painting what scrolls into view, whose leftovers are given back once the burst is over rather
// than after every piece of it. Needs the application's event loop; later requests move it on.
void releaseFreedMemorySoon(std::chrono::milliseconds quiet = std::chrono::milliseconds(250));

} // namespace quindle
