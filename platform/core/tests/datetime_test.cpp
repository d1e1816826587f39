/*
 * Checks date encoding and decoding, pattern formatting and the real clock, mostly against values
 * worked out beforehand. A moment is one double: whole days since 30 December 1899 plus the
 * elapsed fraction of the day, so the tests add an encoded date and an encoded time to get both.
 */
#include "platform/core/clock.h"
#include "platform/core/datetime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

TEST(DateTime, EncodesDaysSince18991230) {
    EXPECT_EQ(sys::EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(sys::EncodeDate(1900, 1, 1), 2);
    EXPECT_EQ(sys::EncodeDate(1970, 1, 1), 25569);
    EXPECT_EQ(sys::EncodeDate(2000, 3, 1), 36586);
    EXPECT_EQ(sys::EncodeDate(1899, 12, 29), -1);
    int y, m, d;
    // The fraction 0.999 is still 23:58:33.6 on the same day, so the date part must be cut down,
    // not rounded up to 36586 (1 March).
    sys::DecodeDate(36585.999, y, m, d); // 2000-02-29, a leap day
    EXPECT_EQ(y * 10000 + m * 100 + d, 20000229);
    int h, n, s, ms;
    // 23:59:59.9996 rounds to the next day, never to 24:00:00.
    double late = sys::EncodeDate(2024, 12, 31) + 0.999999999;
    // The missing 0.000000001 of a day is about 0.09 ms, less than half a millisecond. Both
    // decoders must round alike, or the time would show zero while the date stayed on the 31st.
    sys::DecodeTime(late, h, n, s, ms);
    sys::DecodeDate(late, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20250101);
    EXPECT_EQ(h + n + s + ms, 0);
}

TEST(DateTime, FormatsTheSystemsPatterns) {
    double dt = sys::EncodeDate(2024, 3, 5) + sys::EncodeTime(7, 8, 9, 45);
    struct Case {
        const char *format, *expected;
    } cases[] = {
        {"yyyymmdd-hhmmss", "20240305-070809"},
        {"hh:nn:ss", "07:08:09"},
        {"yyyy-mm-dd hh:nn:ss", "2024-03-05 07:08:09"},
        {"hhnnss", "070809"},
        {"hh:mm", "07:08"}, // m after h is minutes
        {"d/m/yy h:n:s.zzz", "5/3/24 7:8:9.045"},
        {"ddd dd mmm mmmm dddd", "Tue 05 Mar March Tuesday"},
        {"'at' hh \"o'clock\" x", "at 07 o'clock x"},
        {"YYYY-MM-DD", "2024-03-05"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sys::FormatDateTime(c.format, dt), c.expected) << c.format;
}

TEST(DateTime, RealClockNowIsLocalTime) {
    time_t t = time(nullptr);
    tm local;
    localtime_r(&t, &local);
    double now = sys::Now();
    int y, m, d;
    sys::DecodeDate(now, y, m, d);
    // Compared to the day only: the test must not depend on the moment it runs at.
    double expected = sys::EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    // One day of tolerance covers midnight passing between time() and Now().
    EXPECT_NEAR(std::floor(now), expected, 1);
    EXPECT_GT(sys::TickCount64(), 0);
}
