/*
 * Checks the task list's number, time and text helpers against tables of inputs and expected
 * results, with no window or network. Most tests loop over a local table and stream the input into
 * the failure message, so a broken row names itself. The start-time tests tie the formatter and
 * the parser together: what one writes the other must read, and near misses of that format are
 * refused. The output-type test walks the shared table itself, then pins chosen rows and the
 * lookups' misses.
 */
#include "downloader/tasks.h"

#include "platform/core/datetime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>

using namespace tarnwick;

namespace {

constexpr int64_t MiB = 1048576;
constexpr int64_t Int64Max = std::numeric_limits<int64_t>::max();

// A tie goes to the even neighbour: 12.5 gives 12 but 37.5 gives 38, so neither always rounding up
// nor always rounding down passes. Results may exceed 100, and a total of 0 gives 0 instead of a
// division by zero.
TEST(TaskNumbers, PercentRoundsHalvesToEvenWithoutOverflow) {
    struct Case {
        int64_t part, total, expected;
    } cases[] = {
        {0, 8, 0},
        {1, 8, 12},      // 12.5
        {3, 8, 38},      // 37.5
        {1, 200, 0},     // 0.5
        {3, 200, 2},     // 1.5
        {5, 200, 2},     // 2.5
        {197, 200, 98},  // 98.5
        {199, 200, 100}, // 99.5
        {1, 3, 33},
        {2, 3, 67},
        {8, 8, 100},
        {9, 8, 112}, // a server that sends more than it announced
        // Sizes past 4 GiB and past what Part * 100 holds in 64 bits.
        {5 * 1024 * MiB, 10 * 1024 * MiB, 50},
        {Int64Max / 2, Int64Max, 50},
        {Int64Max, Int64Max, 100},
        // No length known yet.
        {5, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundPercent(c.part, c.total), c.expected) << c.part << "/" << c.total;
}

// A zero decimal is dropped, so 12 MiB reads "12MB". Rounding comes before that choice: Int64Max
// is one byte short of 8796093022208 MiB and prints as that whole number.
TEST(TaskNumbers, SizesAndSpeedsToOneDecimalHalvesToEven) {
    struct Case {
        int64_t bytes;
        const char* mb;
    } sizes[] = {
        {0, "0MB"},
        {MiB / 2, "0.5MB"},
        {1572864, "1.5MB"},
        {12 * MiB, "12MB"},
        {12 * MiB + 3 * MiB / 10 + 1, "12.3MB"},
        // The halves between tenths fall on quarters of a MiB.
        {MiB / 4, "0.2MB"},
        {3 * MiB / 4, "0.8MB"},
        {5 * MiB / 4, "1.2MB"},
        {7 * MiB / 4, "1.8MB"},
        // Around 0.05 MiB (52428.8 bytes): exact arithmetic, no quotient just below a half
        // rounding up.
        {52428, "0MB"},
        {52429, "0.1MB"},
        {10 * MiB - 1, "10MB"}, // 9.99... carries into the whole part
        {5 * 1024 * 1024 * MiB, "5242880MB"},
        {Int64Max, "8796093022208MB"},
    };
    for (const Case& c : sizes)
        EXPECT_EQ(FormatSizeMB(c.bytes), c.mb) << c.bytes;

    // The same rounding with a unit of 1024 bytes: 0.05 KB is 51.2 bytes, so 51 gives "0KB" and 52
    // gives "0.1KB".
    struct SpeedCase {
        int64_t bytes;
        const char* kb;
    } speeds[] = {
        {0, "0KB"},      {256, "0.2KB"},  {768, "0.8KB"}, {1536, "1.5KB"},
        {1126, "1.1KB"}, {10240, "10KB"}, {51, "0KB"},    {52, "0.1KB"},
    };
    for (const SpeedCase& c : speeds)
        EXPECT_EQ(FormatSpeedKB(c.bytes), c.kb) << c.bytes;
}

// Hours are never folded into days and may take more than two digits: 100 days and 61 seconds give
// 2400:01:01.
TEST(TaskNumbers, ElapsedCountsHoursPastADay) {
    struct Case {
        int64_t seconds;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},
        {5, "00:00:05"},
        {59, "00:00:59"},
        {3600, "01:00:00"},
        {86399, "23:59:59"},
        {27 * 3600 + 189, "27:03:09"},
        {100 * 86400 + 61, "2400:01:01"},
        {-5, "00:00:00"}, // the clock went back
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatElapsed(c.seconds), c.text) << c.seconds;
}

TEST(TaskStartTime, ReadsBackWhatItWrites) {
    // The last entry has no time part; its text must still carry one, since the parser refuses a
    // bare date.
    const double times[] = {
        sys::EncodeDate(2013, 5, 14) + sys::EncodeTime(9, 30, 5, 0),
        sys::EncodeDate(2012, 2, 29) + sys::EncodeTime(23, 59, 59, 0),
        sys::EncodeDate(2000, 1, 1),
    };
    for (double t : times) {
        const std::string text = FormatStartTime(t);
        double back = -1;
        ASSERT_TRUE(ParseStartTime(text, back)) << text;
        EXPECT_EQ(FormatStartTime(back), text);
        // Times are fractions of a day, so the tolerance is half a second; the text holds whole
        // seconds only.
        EXPECT_NEAR(back, t, 0.5 / 86400);
    }
    // Day 4 and month 5 differ, which pins day before month, and the single digits pin the zero
    // padding.
    EXPECT_EQ(FormatStartTime(sys::EncodeDate(2013, 5, 4) + sys::EncodeTime(7, 8, 9, 0)),
              "04/05/2013 07:08:09");
}

TEST(TaskStartTime, RejectsWhatIsNotADateTime) {
    const char* bad[] = {
        "",
        "04/05/2013",
        "4/05/2013 07:08:09",
        "04/05/2013 07:08:09 ",
        "04-05-2013 07:08:09",
        "31/04/2013 07:08:09", // April has 30 days
        "29/02/2013 07:08:09",
        "00/05/2013 07:08:09",
        "04/13/2013 07:08:09",
        "04/05/2013 24:00:00",
        "04/05/2013 07:60:09",
        "04/05/2013 07:08:60",
        "04/05/20x3 07:08:09",
    };
    for (const char* text : bad) {
        // The 42 is a marker: a failed parse must leave the caller's value untouched.
        double dt = 42;
        EXPECT_FALSE(ParseStartTime(text, dt)) << text;
        EXPECT_EQ(dt, 42) << text;
    }
}

TEST(TaskOutputTypes, TableLookupsAndDirectTypes) {
    std::set<std::string_view> names;
    for (const TOutputType& t : OutputTypes) {
        EXPECT_EQ(t.Ext.size(), 4u) << t.Name;
        EXPECT_TRUE(names.insert(t.Name).second) << t.Name;
        // Compares addresses, so the lookup has to return the table's own entry; a duplicate name
        // would make a first-match search fail here.
        EXPECT_EQ(OutputTypeByName(t.Name), &t);
    }
    struct Row {
        int index;
        const char* name;
        const char* ext;
        const char* fmt;
        const char* itag;
        // Neither extension nor format decides this, so it is pinned by name.
        bool direct;
    } rows[] = {
        {0, "FLV", ".flv", "", "34", true},
        {1, "MP4", ".mp4", "18", "18", true},
        {2, "FLV(HQ)", ".flv", "35", "35", true},
        {3, "MP4(HQ)", ".mp4", "22", "22", true},
        {4, "MP3", ".mp3", "", "34", false},
        {7, "MP4(PSP)", ".mp4", "", "34", false}, // same extension as MP4, yet converted
        {8, "3GP", ".3gp", "17", "17", false},    // already 3GP, yet converted
        {10, "SWF", ".swf", "", "34", false},
    };
    for (const Row& r : rows) {
        const TOutputType* t = OutputTypeByIndex(r.index);
        // Stops the test here, as the checks below dereference the pointer.
        ASSERT_NE(t, nullptr) << r.index;
        EXPECT_EQ(t->Name, r.name);
        EXPECT_EQ(t->Ext, r.ext);
        EXPECT_EQ(t->Fmt, r.fmt);
        EXPECT_EQ(t->Itag, r.itag);
        EXPECT_EQ(IsDirectType(t->Name), r.direct) << r.name;
    }
    EXPECT_EQ(OutputTypeByIndex(-1), nullptr);
    EXPECT_EQ(OutputTypeByIndex(11), nullptr);
    // Names compare exactly; only the direct-type test ignores case.
    EXPECT_EQ(OutputTypeByName("mp4"), nullptr);
    EXPECT_EQ(OutputTypeByName("MP4 "), nullptr);
    EXPECT_TRUE(IsDirectType("mp4(hq)"));
    EXPECT_TRUE(IsDirectType("Flv"));
    EXPECT_FALSE(IsDirectType("3gp"));
    EXPECT_FALSE(IsDirectType(""));
}

TEST(TaskText, ControlCharactersBecomeBlanks) {
    // Each control byte becomes one blank, so CR LF gives two and the length stays the same; 0x7f
    // is kept.
    EXPECT_EQ(BlankControlChars(std::string("a\tb\r\nc\x1f\x01z\x7f", 10)), "a b  c  z\x7f");
    // The explicit length keeps the zero byte, where a plain literal would end at "x".
    EXPECT_EQ(BlankControlChars(std::string("x\0y", 3)), "x y");
    // UTF-8 letters are bytes above 127 and stay as they are.
    EXPECT_EQ(BlankControlChars("Grüße – 日本"), "Grüße – 日本");
}

} // namespace
