// Timers: intervals, enabling, restarts, a handler that frees its own timer, ownership.
#include "platform/vcl/timers.h"

#include "platform/core/clock.h"

#include <gtest/gtest.h>

using namespace vcl;

TEST(Timer, IntervalZeroOrDisabledGivesNoTicksAndChangesRestartThePeriod) {
    sys::TestClock clock;
    sys::ScopedClock guard(clock);
    int fired = 0;
    TTimer timer;
    timer.OnTimer = [&](TObject*) { ++fired; };
    timer.SetInterval(0);
    sys::Delay(5000);
    EXPECT_EQ(fired, 0);
    timer.SetInterval(300);
    timer.SetEnabled(false);
    sys::Delay(1000);
    EXPECT_EQ(fired, 0);
    timer.SetEnabled(true);
    sys::Delay(200);
    timer.SetInterval(250); // restarts: next tick 250 ms from here, not at 300
    sys::Delay(200);
    EXPECT_EQ(fired, 0);
    sys::Delay(50);
    EXPECT_EQ(fired, 1);
    // Moved by hand, the clock makes the next tick due at once.
    clock.Advance(250);
    sys::ProcessMessages();
    EXPECT_EQ(fired, 2);
}

TEST(Timer, AHandlerMayFreeItsOwnTimer) {
    sys::TestClock clock;
    sys::ScopedClock guard(clock);
    int fired = 0;
    auto* timer = new TTimer;
    timer->SetInterval(100);
    timer->OnTimer = [&](TObject* sender) {
        ++fired;
        delete static_cast<TTimer*>(sender);
    };
    sys::Delay(1000);
    EXPECT_EQ(fired, 1);
}

TEST(Timer, AFormsTimerIsFreedWithItsOwner) {
    sys::TestClock clock;
    sys::ScopedClock guard(clock);
    int fired = 0;
    auto* owner = new TComponent(nullptr);
    auto* timer = new TTimer(owner);
    timer->SetInterval(100);
    timer->OnTimer = [&](TObject*) { ++fired; };
    sys::Delay(250);
    EXPECT_EQ(fired, 2);
    delete owner;
    sys::Delay(250);
    EXPECT_EQ(fired, 2);
}
