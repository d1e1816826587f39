#include "downloader/tasks.h"

#include "platform/core/datetime.h"
#include "platform/core/sysutils.h"

#include <cstdio>

namespace tarnwick {

const std::array<TOutputType, 11> OutputTypes = {{
    {"FLV", ".flv", "", "34"},
    {"MP4", ".mp4", "18", "18"},
    {"FLV(HQ)", ".flv", "35", "35"},
    {"MP4(HQ)", ".mp4", "22", "22"},
    {"MP3", ".mp3", "", "34"},
    {"WMV", ".wmv", "", "34"},
    {"MOV", ".mov", "", "34"},
    {"MP4(PSP)", ".mp4", "", "34"},
    {"3GP", ".3gp", "17", "17"},
    {"AVI", ".avi", "", "34"},
    {"SWF", ".swf", "", "34"},
}};

const TOutputType* OutputTypeByName(std::string_view Name) {
    for (const TOutputType& t : OutputTypes)
        if (t.Name == Name)
            return &t;
    return nullptr;
}

const TOutputType* OutputTypeByIndex(int Index) {
    if (Index < 0 || Index >= int(OutputTypes.size()))
        return nullptr;
    return &OutputTypes[size_t(Index)];
}

bool IsDirectType(std::string_view TypeName) {
    std::string t = sys::LowerCase(TypeName);
    return t == "flv" || t == "mp4" || t == "flv(hq)" || t == "mp4(hq)";
}

namespace {

// Num / Den (Den > 0) to the nearest whole number, halves to even. Exact integer arithmetic, so
// a value just under a half never rounds up the way a double quotient can.
__int128 DivRoundHalfEven(__int128 Num, __int128 Den) {
    const bool negative = Num < 0;
    if (negative)
        Num = -Num;
    __int128 q = Num / Den;
    const __int128 r2 = (Num % Den) * 2;
    if (r2 > Den || (r2 == Den && q % 2 != 0))
        ++q;
    return negative ? -q : q;
}

// Value / Unit to one decimal, without a trailing ".0".
std::string OneDecimal(int64_t Value, int64_t Unit) {
    const __int128 tenths = DivRoundHalfEven(__int128(Value) * 10, Unit);
    const __int128 mag = tenths < 0 ? -tenths : tenths;
    std::string s = tenths < 0 ? "-" : "";
    s += sys::IntToStr(int64_t(mag / 10));
    if (const int frac = int(mag % 10); frac != 0)
        s += "." + std::to_string(frac);
    return s;
}

// Fixed digits of a date-time text; false unless exactly Count digits stand at Pos.
bool Digits(std::string_view Text, size_t Pos, size_t Count, int& Value) {
    if (Pos + Count > Text.size())
        return false;
    Value = 0;
    for (size_t i = Pos; i < Pos + Count; ++i) {
        if (Text[i] < '0' || Text[i] > '9')
            return false;
        Value = Value * 10 + (Text[i] - '0');
    }
    return true;
}

// One fixed format for the start time, so that what is saved reads back the same in any locale.
constexpr std::string_view StartTimeFormat = "dd/mm/yyyy hh:nn:ss";

} // namespace

bool IsAutomaticTarget(std::string_view Target) {
    return Target.size() == 4 || (Target.size() >= 5 && Target.front() == '{');
}

std::string FormatSizeMB(int64_t Bytes) {
    return OneDecimal(Bytes, 1048576) + "MB";
}

std::string FormatSpeedKB(int64_t BytesPerSecond) {
    return OneDecimal(BytesPerSecond, 1024) + "KB";
}

int64_t RoundPercent(int64_t Part, int64_t Total) {
    if (Total <= 0)
        return 0; // no length known yet: nothing to divide by
    return int64_t(DivRoundHalfEven(__int128(Part) * 100, Total));
}

std::string FormatElapsed(int64_t Seconds) {
    if (Seconds < 0)
        Seconds = 0; // the clock went back since the start
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02lld:%02d:%02d", static_cast<long long>(Seconds / 3600),
                  int(Seconds / 60 % 60), int(Seconds % 60));
    return buf;
}

std::string FormatStartTime(double DateTime) {
    return sys::FormatDateTime(StartTimeFormat, DateTime);
}

bool ParseStartTime(std::string_view Text, double& DateTime) {
    int day, month, year, hour, min, sec;
    if (Text.size() != StartTimeFormat.size() || Text[2] != '/' || Text[5] != '/' ||
        Text[10] != ' ' || Text[13] != ':' || Text[16] != ':' || !Digits(Text, 0, 2, day) ||
        !Digits(Text, 3, 2, month) || !Digits(Text, 6, 4, year) || !Digits(Text, 11, 2, hour) ||
        !Digits(Text, 14, 2, min) || !Digits(Text, 17, 2, sec))
        return false;
    if (month < 1 || month > 12 || day < 1 || hour > 23 || min > 59 || sec > 59)
        return false;
    const double date = sys::EncodeDate(year, month, day);
    // A day past the month's end (31/04) would roll over into the next month.
    int y, m, d;
    sys::DecodeDate(date, y, m, d);
    if (y != year || m != month || d != day)
        return false;
    DateTime = date + sys::EncodeTime(hour, min, sec, 0);
    return true;
}

std::string BlankControlChars(std::string_view Text) {
    std::string s(Text);
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 32)
            c = ' ';
    return s;
}

} // namespace tarnwick
