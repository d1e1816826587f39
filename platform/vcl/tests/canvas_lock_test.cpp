// A canvas shared by threads: Lock keeps one drawer at a time, TryLock does not wait.
#include "platform/vcl/graphics.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vcl;

TEST(CanvasLock, ExcludesOtherThreadsAndTryLockDoesNotWait) {
    TBitmap bmp(8, 8);
    TCanvas* c = bmp.Canvas();

    // Two threads each paint the bitmap in their colour and read it back under the lock: the
    // other never paints in between.
    auto paint = [c](TColor color, int& wrong) {
        for (int i = 0; i < 200; ++i) {
            c->Lock();
            c->Brush()->SetColor(color);
            c->FillRect(Rect(0, 0, 8, 8));
            wrong += c->Pixels(3, 3) != color;
            c->Unlock();
        }
    };
    int wrongRed = 0, wrongBlue = 0;
    std::thread red(paint, clRed, std::ref(wrongRed));
    std::thread blue(paint, clBlue, std::ref(wrongBlue));
    red.join();
    blue.join();
    EXPECT_EQ(wrongRed, 0);
    EXPECT_EQ(wrongBlue, 0);
    EXPECT_EQ(c->LockCount(), 0);

    // Held here (twice: the lock is recursive), it cannot be taken over there.
    c->Lock();
    c->Lock();
    EXPECT_EQ(c->LockCount(), 2);
    bool took = true;
    std::thread([&] { took = c->TryLock(); }).join();
    EXPECT_FALSE(took);
    c->Unlock();
    c->Unlock();
    std::thread([&] {
        took = c->TryLock();
        if (took)
            c->Unlock();
    }).join();
    EXPECT_TRUE(took);
}
