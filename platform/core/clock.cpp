/*
 * Sends the free time functions through an atomic pointer that starts at the system-backed clock.
 * A ScopedClock swaps that pointer and later puts the old one back, while a second pointer
 * remembers whether the installed clock is a test one. A test clock derives its date-time from its
 * ticks, so the two move together.
 */
#include "platform/core/clock.h"

#include "platform/core/threadqueue.h"

#include <ctime>

namespace sys {

namespace {

class RealClock : public Clock {
public:
    int64_t Ticks() override {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }
    double Now() override {
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        tm local;
        time_t secs = ts.tv_sec;
        localtime_r(&secs, &local);
        // Unix day 0 is day 25569 of the 1899-12-30 calendar.
        double seconds = double(secs + local.tm_gmtoff) + ts.tv_nsec / 1e9;
        return 25569.0 + seconds / 86400.0;
    }
};

RealClock realClock;
std::atomic<Clock*> installed{&realClock};
std::atomic<TestClock*> installedTest{nullptr};

} // namespace

int64_t TickCount64() {
    return installed.load()->Ticks();
}
uint32_t GetTickCount() {
    return uint32_t(TickCount64());
}
double Now() {
    return installed.load()->Now();
}

TestClock::TestClock(double start, int64_t startTicks)
    : start_(start), startTicks_(startTicks), ticks_(startTicks) {}

int64_t TestClock::Ticks() {
    return ticks_.load();
}

double TestClock::Now() {
    // A tick count 43200000 ms past startTicks_ gives start_ plus 0.5, half a day.
    return start_ + double(ticks_.load() - startTicks_) / 86400000.0;
}

void TestClock::Advance(int64_t ms) {
    if (ms <= 0)
        return;
    ticks_ += ms;
    ThreadQueue::WakeAll();
}

void TestClock::AdvanceTo(int64_t t) {
    int64_t cur = ticks_.load();
    // A failed exchange reloads cur, so the loop ends once another thread has reached t, and the
    // clock never steps back.
    while (cur < t && !ticks_.compare_exchange_weak(cur, t)) {
    }
    ThreadQueue::WakeAll();
}

// Only the address is kept, so the clock must outlive the guard.
ScopedClock::ScopedClock(Clock& clock) : previous_(installed.exchange(&clock)) {
    installedTest.store(dynamic_cast<TestClock*>(&clock));
}

ScopedClock::~ScopedClock() {
    installed.store(previous_);
    installedTest.store(dynamic_cast<TestClock*>(previous_));
}

TestClock* InstalledTestClock() {
    return installedTest.load();
}

} // namespace sys
