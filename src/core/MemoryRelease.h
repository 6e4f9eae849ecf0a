#pragma once

namespace quindle {

// Hands the memory the allocator keeps from freed blocks back to the system. Building a large answer
// leaves the heap full of freed pieces that glibc would otherwise hold on to for the life of the
// process; elsewhere the allocator decides for itself and this does nothing.
void releaseFreedMemory();

} // namespace quindle
