#pragma once
// Date-times as the system keeps them: days since 1899-12-30 (the fraction is the time of day).
// Now() of the clock unit gives the current one.
#include <string>
#include <string_view>

namespace sys {

double EncodeDate(int year, int month, int day);
double EncodeTime(int hour, int min, int sec, int msec);
void DecodeDate(double dt, int& year, int& month, int& day);
void DecodeTime(double dt, int& hour, int& min, int& sec, int& msec);

// Formats with the system's pattern letters: yyyy yy (year), m mm mmm mmmm (month; after an h
// they mean minutes), d dd ddd dddd (day, weekday), h hh, n nn, s ss, z zzz; text in '...' or
// "..." is copied; any other character is copied as it is. Names are English.
std::string FormatDateTime(std::string_view format, double dt);

} // namespace sys
