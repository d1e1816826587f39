/*
 * Converts between calendar fields and a double that counts days, with the time of day as its
 * fraction, and formats such a value by a pattern. Decoding and formatting first round to whole
 * milliseconds and split off the day number, so date and time fields come from the same rounded
 * instant. The day number then goes through integer calendar arithmetic that works in 400-year
 * eras. Encoding does no range checks.
 */
#include "platform/core/datetime.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace sys {

namespace {

// Days from 1899-12-30 to the civil date (proleptic Gregorian), by the days-from-civil method.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, which puts the leap day last: 1 March is doy 0 and 1 January
    // is doy 306 of the year before.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468 + 25569; // 1970-01-01 is day 25569
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
    z -= 25569;
    z += 719468;
    // Subtracting 146096 first makes the division round down for negative days, so doe stays
    // within 0 to 146096.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // The corrections keep leap days in their own year: doe 1460 gives 1459 / 365 = 3, then doy
    // 365, which is 29 February.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(int64_t(yoe) + era * 400 + (month <= 2));
}

// The date-time rounded to the millisecond, as whole days and milliseconds of the day.
void Split(double dt, int64_t& days, int64_t& ms) {
    // Rounding before the split lets a value just under midnight carry into the next day instead
    // of showing 1000 ms.
    int64_t total = std::llround(dt * 86400000.0);
    // Days round down, so ms is never negative: -0.25 becomes day -1 and 64800000 ms, which is
    // 18:00.
    days = total >= 0 ? total / 86400000 : -((-total + 86399999) / 86400000);
    ms = total - days * 86400000;
}

const char* const kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
const char* const kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonths[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};

std::string Num(int v, int width) {
    char buf[16];
    // The width is a minimum, so 12 at width 1 still prints both digits.
    std::snprintf(buf, sizeof buf, "%0*d", width, v);
    return buf;
}

} // namespace

double EncodeDate(int year, int month, int day) {
    return double(DaysFromCivil(year, unsigned(month), unsigned(day)));
}

double EncodeTime(int hour, int min, int sec, int msec) {
    return (((hour * 60.0 + min) * 60.0 + sec) * 1000.0 + msec) / 86400000.0;
}

void DecodeDate(double dt, int& year, int& month, int& day) {
    int64_t days, ms;
    Split(dt, days, ms);
    CivilFromDays(days, year, month, day);
}

void DecodeTime(double dt, int& hour, int& min, int& sec, int& msec) {
    int64_t days, ms;
    Split(dt, days, ms);
    hour = int(ms / 3600000);
    min = int(ms / 60000 % 60);
    sec = int(ms / 1000 % 60);
    msec = int(ms % 1000);
}

std::string FormatDateTime(std::string_view format, double dt) {
    int64_t days, ms;
    Split(dt, days, ms);
    int year, month, day;
    CivilFromDays(days, year, month, day);
    int hour = int(ms / 3600000), min = int(ms / 60000 % 60), sec = int(ms / 1000 % 60),
        msec = int(ms % 1000);
    // Day 1 gives 0, Sunday; adding 7 keeps the index in range for days before the epoch.
    int weekday = int(((days - 1) % 7 + 7) % 7); // 1899-12-30 was a Saturday

    std::string out;
    bool afterHour = false;
    size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        char lc = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (c == '"' || c == '\'') {
            // Quoted text is copied without its quotes; with no closing quote it runs to the end
            // of the format.
            size_t end = format.find(c, i + 1);
            if (end == std::string_view::npos)
                end = format.size();
            out.append(format.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        if (lc != 'y' && lc != 'm' && lc != 'd' && lc != 'h' && lc != 'n' && lc != 's' &&
            lc != 'z') {
            if (lc >= 'a' && lc <= 'z')
                afterHour = false;
            out += c;
            ++i;
            continue;
        }
        // A token is a run of one letter in either case, and its length picks the form.
        size_t n = 1;
        while (i + n < format.size() &&
               char(format[i + n] >= 'A' && format[i + n] <= 'Z' ? format[i + n] + 32
                                                                 : format[i + n]) == lc)
            ++n;
        i += n;
        switch (lc) {
        case 'y':
            out += n <= 2 ? Num(year % 100, 2) : Num(year, 4);
            break;
        case 'm':
            // Minutes only when the last letter token was an hour: in "mm hh:mm" the first mm is
            // the month, the second the minutes.
            if (afterHour)
                out += Num(min, n >= 2 ? 2 : 1);
            else if (n <= 2)
                out += Num(month, int(n));
            else
                out += n == 3 ? kShortMonths[month - 1] : kLongMonths[month - 1];
            break;
        case 'd':
            if (n <= 2)
                out += Num(day, int(n));
            else
                out += n == 3 ? kShortDays[weekday] : kLongDays[weekday];
            break;
        case 'h':
            out += Num(hour, n >= 2 ? 2 : 1);
            break;
        case 'n':
            out += Num(min, n >= 2 ? 2 : 1);
            break;
        case 's':
            out += Num(sec, n >= 2 ? 2 : 1);
            break;
        case 'z':
            // Both "zz" and "zzz" pad to three digits, so 7 ms prints as 007; a single z prints 7.
            out += Num(msec, n != 1 ? 3 : 1);
            break;
        }
        // Only letters count as the previous token: "hh:mm" gives minutes as well.
        afterHour = lc == 'h';
    }
    return out;
}

} // namespace sys
