#pragma once
// What the calling thread holds through new at most at once while a counter lives: the test
// binary that links allocation_peak.cpp counts every operator new and delete (they allocate as
// malloc does), so a test can bound what a piece of code makes without timing or RSS.
#include <cstddef>
#include <cstdint>

namespace skintest {

class AllocationPeak {
public:
    // Counts from now on, on this thread.
    AllocationPeak();
    ~AllocationPeak();
    AllocationPeak(const AllocationPeak&) = delete;
    AllocationPeak& operator=(const AllocationPeak&) = delete;

    // The most bytes held at once since the counter was made, over what was held then.
    size_t Peak() const;
};

} // namespace skintest
