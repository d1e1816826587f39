/*
 * Turns raw numbers and dictionary entries into readable texts and wraps a few platform calls.
 * UnixTimeToDateTime relies on GetLocalTimeBias for its shift to local time, and its result is the
 * kind of value FormatDateTimeText takes. The functions keep no state between calls.
 */
#include "player/ffutils.h"

#include "convert/avutil_stubs.h"
#include "convert/hesperix_utils.h"
#include "platform/core/datetime.h"
#include "platform/core/paths.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>

namespace corvella {

namespace ff = convert::ff;

namespace {

std::string Printf(const char* AFormat, double AValue) {
    char buf[64];
    std::snprintf(buf, sizeof buf, AFormat, AValue);
    return buf;
}

// The folder identifiers the special-folder table selects.
constexpr int CSIDL_PERSONAL = 0x05;
constexpr int CSIDL_APPDATA = 0x1A;

// Closes the gaps between the runs of identifiers: index 25 lies in the second run and gives 0x10
// + 25 - 15 = 0x1A, the application-data folder. An index outside 0 to 56 gives -1, which ends as
// an empty path.
int FolderIdOfIndex(int AIndex) {
    if (AIndex >= 0 && AIndex <= 14)
        return AIndex;
    if (AIndex >= 15 && AIndex <= 48)
        return 0x10 + AIndex - 15;
    if (AIndex >= 49 && AIndex <= 55)
        return 0x35 + AIndex - 49;
    if (AIndex == 56)
        return 0x3D;
    return -1;
}

} // namespace

std::string FormatFileSize(int64_t ASize) {
    if (ASize > 1073741824)
        return Printf("%.2f GB", double(ASize) / 1073741824.0);
    if (ASize > 1048576)
        return Printf("%.2f MB", double(ASize) / 1048576.0);
    if (ASize > 1024)
        return Printf("%.2f KB", double(ASize) / 1024.0);
    return std::to_string(ASize) + " Byte";
}

int64_t WideFileSize(const std::string& AFileName) {
    return convert::WideFileSize(AFileName);
}

int GetLocalTimeBias(int64_t ASeconds) {
    const time_t t = time_t(ASeconds);
    struct tm local {};
    if (!localtime_r(&t, &local))
        return 0;
    return int(local.tm_gmtoff / 60);
}

// 25569 is the day number of 1970-01-01. With a bias of 60 minutes, second 86400 becomes 1 + 25569
// + 60/1440, which is 01:00 on 2 January 1970.
double UnixTimeToDateTime(int64_t ASeconds) {
    return double(ASeconds) / 86400.0 + 25569.0 + GetLocalTimeBias(ASeconds) / 1440.0;
}

std::string FormatDateTimeText(const std::string& AFormat, double ADateTime) {
    return sys::FormatDateTime(AFormat, ADateTime);
}

// Hours are not wrapped at a day. 3723004005 gives 01:02:03.004; the last 5 microseconds are cut
// off, not rounded.
std::string FormatMicroseconds(int64_t AMicroseconds) {
    const int64_t seconds = AMicroseconds / 1000000;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2" PRId64 ":%.2" PRId64 ":%.2" PRId64 ".%.3" PRId64,
                  seconds / 3600, (seconds / 60) % 60, seconds % 60,
                  (AMicroseconds % 1000000) * 1000 / 1000000);
    return buf;
}

std::string GetMetadataText(const AVDictionary* AMetadata, const char* AKey,
                            const std::string& ADefault) {
    const AVDictionaryEntry* e = ff::av_dict_get(AMetadata, AKey, nullptr, 0);
    return e && e->value ? e->value : ADefault;
}

// The 64-bit cross products avoid rounding and overflow; the sign holds for positive denominators.
// 1/2 against 2/4 gives 4 - 4 = 0.
int CompareRational(AVRational A, AVRational B) {
    const int64_t d = int64_t(A.num) * B.den - int64_t(B.num) * A.den;
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

std::string GetSpecialFolderPath(int AIndex) {
    switch (FolderIdOfIndex(AIndex)) {
    case CSIDL_APPDATA:
        return sys::GetAppDataFolder();
    case CSIDL_PERSONAL:
        return sys::GetDocumentsFolder();
    default:
        return {};
    }
}

} // namespace corvella
