// BVStartupHeap: the memory a start allocates (models, rows, images, the database's page cache,
// some 8 MB at 100,000 tasks) comes from a heap backed by the kernel's 2 MB pages where the
// system offers them, so a start takes a few faults in place of one per 4 KB page (each one
// costly, in a virtual machine most of all). Only the start's heap room; later growth is as usual.
#pragma once

namespace BVStartupHeap {

// Before the first large allocations (before the application object). Does nothing where the
// system has no large pages for programs that ask.
void begin();
// Once the first picture is up: the kernel no longer gathers the heap's pages into large ones.
void end();

} // namespace BVStartupHeap
