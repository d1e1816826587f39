/*
 * Replaces the global new and delete operators so that each one passes through Allocate or
 * Release, which keep a per-thread tally of bytes held and its peak. The tally moves only while
 * tCounting is set, between the constructor and destructor of an AllocationPeak. The state belongs
 * to the thread and not to the object, so a second counter on the same thread would restart the
 * first one's figures.
 */
#include "allocation_peak.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

thread_local bool tCounting = false;
thread_local int64_t tHeld = 0;
thread_local int64_t tPeak = 0;

void* Allocate(size_t Size) {
    // malloc may answer a size of 0 with null, which would look like a failure.
    void* p = std::malloc(Size > 0 ? Size : 1);
    if (!p)
        throw std::bad_alloc();
    if (tCounting) {
        // The usable size is counted because Release can ask for the same figure from the pointer
        // alone.
        tHeld += static_cast<int64_t>(malloc_usable_size(p));
        tPeak = std::max(tPeak, tHeld);
    }
    return p;
}

void Release(void* P) noexcept {
    // Freeing a block made before counting takes tHeld below zero; tPeak starts at 0 and only
    // rises.
    if (P && tCounting)
        tHeld -= static_cast<int64_t>(malloc_usable_size(P));
    std::free(P);
}

} // namespace

void* operator new(size_t Size) {
    return Allocate(Size);
}
void* operator new[](size_t Size) {
    return Allocate(Size);
}
// The library's own (a stable sort's buffer) ask without throwing, and free through the plain
// delete: all of them are ours, so each block is freed as it was made.
void* operator new(size_t Size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(Size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t Size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(Size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* P, const std::nothrow_t&) noexcept {
    Release(P);
}
void operator delete[](void* P, const std::nothrow_t&) noexcept {
    Release(P);
}
void operator delete(void* P) noexcept {
    Release(P);
}
void operator delete[](void* P) noexcept {
    Release(P);
}
void operator delete(void* P, size_t) noexcept {
    Release(P);
}
void operator delete[](void* P, size_t) noexcept {
    Release(P);
}

namespace skintest {

AllocationPeak::AllocationPeak() {
    tHeld = 0;
    tPeak = 0;
    tCounting = true;
}

AllocationPeak::~AllocationPeak() {
    tCounting = false;
}

size_t AllocationPeak::Peak() const {
    return static_cast<size_t>(tPeak);
}

} // namespace skintest
