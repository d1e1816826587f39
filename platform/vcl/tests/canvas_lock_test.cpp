// The canvas lock alone, under ThreadSanitizer: Lock keeps one thread at a time, TryLock does
// not wait. (No device context here: the font machinery that a context brings up starts threads
// of its own that the sanitizer cannot see into. Drawing from two threads is in canvas_test.)
#include "platform/vcl/graphics.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vcl;

TEST(CanvasLock, ExcludesOtherThreadsAndTryLockDoesNotWait) {
    TCanvas c;
    // A plain counter changed only under the lock: a lock that let both in would be a race.
    int counter = 0;
    auto count = [&] {
        for (int i = 0; i < 10000; ++i) {
            c.Lock();
            ++counter;
            c.Unlock();
        }
    };
    std::thread a(count), b(count);
    a.join();
    b.join();
    EXPECT_EQ(counter, 20000);
    EXPECT_EQ(c.LockCount(), 0);

    // Held here (twice: the lock is recursive), it cannot be taken over there.
    c.Lock();
    c.Lock();
    EXPECT_EQ(c.LockCount(), 2);
    bool took = true;
    std::thread([&] { took = c.TryLock(); }).join();
    EXPECT_FALSE(took);
    c.Unlock();
    c.Unlock();
    std::thread([&] {
        took = c.TryLock();
        if (took)
            c.Unlock();
    }).join();
    EXPECT_TRUE(took);
}
