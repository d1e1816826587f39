#pragma once
// The player's own library utilities: the size, time and metadata texts of the probe's
// information text, the comparison of rationals and the special-folder lookup.
extern "C" {
#include <libavutil/dict.h>
#include <libavutil/rational.h>
}

#include <cstdint>
#include <string>

namespace corvella {

// "1.50 GB", "2.00 MB", "1024.00 KB", "1024 Byte".
std::string FormatFileSize(int64_t ASize);
// The file's size, or -1 when it is missing or a folder.
int64_t WideFileSize(const std::string& AFileName);
// Unix seconds as a local date-time (days since 1899-12-30).
double UnixTimeToDateTime(int64_t ASeconds);
// The local time's offset from UTC at that moment, in minutes east.
int GetLocalTimeBias(int64_t ASeconds);
std::string FormatDateTimeText(const std::string& AFormat, double ADateTime);
// "hh:nn:ss.zzz" of a time in microseconds.
std::string FormatMicroseconds(int64_t AMicroseconds);
// The value of AKey, or ADefault when the dictionary has none.
std::string GetMetadataText(const AVDictionary* AMetadata, const char* AKey,
                            const std::string& ADefault);
// The sign of A - B.
int CompareRational(AVRational A, AVRational B);
// The folder that the index of the special-folder table selects; empty when this system has no
// such folder. Index 25 is the application-data folder.
std::string GetSpecialFolderPath(int AIndex);

} // namespace corvella
