#pragma once
// Pages of memory mapped in ahead of their first use. The first touch of a new page costs a fault,
// and on a virtual machine that maps guest pages lazily it costs several microseconds more: a
// thread writing fresh memory stops at every new page. Another thread can take that cost over
// while the first one does other work.

#include <cstddef>

// Maps the pages of [begin, begin + length) in for writing and reads one byte of each. Nothing is
// written and nothing read is used, so the range may be in use by other threads meanwhile; it must
// stay mapped until this returns. Pages the system cannot map in are left as they are.
void PrefaultPages(const void* begin, size_t length);

// For a program's start, before it allocates much: makes the main heap `bytes` larger at once and
// maps the new pages in on a thread of its own, so that the start's many small allocations find
// their pages ready. From then on the heap keeps `bytes` free at its top when it grows or gives
// memory back, and blocks up to 32 MiB come from it (where the allocator's own adaptive limit
// would take them once it had seen such a block). Does nothing under a sanitizer's allocator.
void ReserveHeapAhead(size_t bytes);
