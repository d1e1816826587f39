#pragma once
// The one process-wide clock. Tick counts, the date-time and every timer of the thread queues read
// it, so a test can put a TestClock in its place and run long waits in no real time.
#include <atomic>
#include <cstdint>

namespace sys {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds, monotonic, from an arbitrary origin.
    virtual int64_t Ticks() = 0;
    // Local date-time: days since 1899-12-30, the fraction is the time of day.
    virtual double Now() = 0;
};

// Milliseconds of the installed clock.
int64_t TickCount64();
// The 32-bit tick count (wraps after 49.7 days).
uint32_t GetTickCount();
// Local date-time of the installed clock.
double Now();

// A clock that moves only when told to, or when a thread queue would otherwise sit idle (the queue
// then jumps it to the next due timer or deadline).
class TestClock : public Clock {
public:
    // start: the date-time at tick startTicks.
    explicit TestClock(double start = 45658.5, int64_t startTicks = 1000000);
    int64_t Ticks() override;
    double Now() override;
    // Moves the clock forward and wakes every thread queue so due timers run.
    void Advance(int64_t ms);
    // Moves the clock to tick t unless it is already past it.
    void AdvanceTo(int64_t t);

private:
    const double start_;
    const int64_t startTicks_;
    std::atomic<int64_t> ticks_;
};

// Installs a clock for the lifetime of the guard (tests only; not nested across threads).
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

// The installed clock when it is a TestClock, else null.
TestClock* InstalledTestClock();

} // namespace sys
