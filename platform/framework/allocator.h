#pragma once
// The C library's allocator as every program of the suite runs it. By default it gives each block
// of 128 KB or more its own mapping and hands freed memory at the heap's top back to the system at
// once, so a list of 10^5 rows read again (or a map picture drawn again) maps, faults in and unmaps
// the same memory at every refresh: twice the time of a heap that keeps it. The programs set the
// allocator once, first thing in their start (the shared start-up, programkit/program_home.h),
// and the benchmarks run with the same settings, so their figures are what a program does.
#include "torvekframework_export.h"

#include <cstddef>

namespace framework {

// Blocks below this size come from the heap, not from mappings of their own.
inline constexpr std::size_t kAllocatorMapThreshold = std::size_t{32} << 20;
// Free memory at the heap's top up to this much stays for the next allocations.
inline constexpr std::size_t kAllocatorKeepThreshold = std::size_t{256} << 20;

// Sets the two thresholds (the values the environment's GLIBC_TUNABLES would give glibc.malloc's
// mmap_threshold and trim_threshold). True when the allocator took both. Calling it again is harmless.
TORVEKFRAMEWORK_EXPORT bool tuneAllocator();

}  // namespace framework
