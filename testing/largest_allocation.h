#pragma once
// The largest single allocation a test program made since the test last set `largestAllocation`
// to 0: a reader must not make a picture its bytes cannot fill. This header replaces the program's
// operator new and delete, so exactly one source of a test program includes it.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> largestAllocation{0};
}

void* operator new(std::size_t n) {
    for (std::size_t seen = largestAllocation.load(); n > seen && !largestAllocation.compare_exchange_weak(seen, n);) {
    }
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
