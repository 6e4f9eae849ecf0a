#pragma once

#include <chrono>

namespace quindle {

// Hands the memory the allocator keeps from freed blocks back to the system. Building a large answer
// leaves the heap full of freed pieces that glibc would otherwise hold on to for the life of the
// process; elsewhere the allocator decides for itself and this does nothing.
void releaseFreedMemory();

// The same once nothing has asked for it for `quiet`: for work that comes in bursts, such as
// painting what scrolls into view, whose leftovers are given back once the burst is over rather
// than after every piece of it. Needs the application's event loop; later requests move it on.
void releaseFreedMemorySoon(std::chrono::milliseconds quiet = std::chrono::milliseconds(250));

} // namespace quindle
