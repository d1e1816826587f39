#pragma once
// A download task is one item of the main window's list: its caption is the task id and its
// sixteen sub-items hold the rest as text. This unit names the fields, the status words and the
// output types, and formats the numbers the fields show.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick {

// The sub-items of a task.
enum TTaskField : int {
    tfName = 0,        // display name
    tfStatus = 1,      // status word
    tfSize = 2,        // "12.3MB"
    tfProgress = 3,    // "0%" at creation, then a whole percent without the sign
    tfSpeed = 4,       // "12.3KB"
    tfElapsed = 5,     // "hh:nn:ss"
    tfType = 6,        // output type name
    tfURL = 7,         // the watch-page address
    tfStartTime = 8,   // short date and long time
    tfReaded = 9,      // resume offset + bytes of the current request
    tfLastReaded = 10, // field 9 at the last tick of the one-second timer
    tfTarget = 11,     // ".ext", "{" + folder + ".ext", or a full path
    tfDone = 12,       // "0" or "100"
    tfControl = 13,    // "", "999" (paused), "888" (re-queued), or the conversion's index
    tfReserved = 14,   // always empty
    tfRetries = 15,    // automatic retries made so far
};
constexpr int TaskFieldCount = 16;

// The status words, exactly as stored and shown.
inline constexpr std::string_view stWaiting = "Waiting";
inline constexpr std::string_view stAnalyzeURL = "Analyze URL";
inline constexpr std::string_view stResuming = "Resume...";
inline constexpr std::string_view stDownloading = "Downloading";
inline constexpr std::string_view stRetryWait = "Failed...";
inline constexpr std::string_view stFailed = "Failed";
inline constexpr std::string_view stInvalidURL = "Invalid URL";
inline constexpr std::string_view stConverting = "Converting";
inline constexpr std::string_view stCompleted = "Completed";
inline constexpr std::string_view stPause = "Pause";
inline constexpr std::string_view stUncompleted = "Uncompleted";

// Control codes left in field 13.
inline constexpr std::string_view ccPaused = "999";
inline constexpr std::string_view ccRequeued = "888";

// The first id is FirstTaskBase + TaskIdStep; each new task adds TaskIdStep to the last one.
constexpr int64_t FirstTaskBase = 1000000000;
constexpr int64_t TaskIdStep = 1000000;

// A media body under this many bytes is the site's error answer, not the video.
constexpr int64_t MinMediaSize = 10240;

// An output type: its index is the "Type"/"SType" setting and the save dialog's filter index - 1.
struct TOutputType {
    std::string_view Name; // "FLV", "MP4(HQ)", ...
    std::string_view Ext;  // ".flv"; every extension has four characters
    std::string_view Fmt;  // the "&fmt=" number of the watch-page request, "" for none
    std::string_view Itag; // the wanted stream number
};
extern const std::array<TOutputType, 11> OutputTypes;

// The row of a type name (exact comparison), or null.
const TOutputType* OutputTypeByName(std::string_view Name);
// The row of an index, or null outside 0..10.
const TOutputType* OutputTypeByIndex(int Index);
// "flv", "mp4", "flv(hq)" and "mp4(hq)" (without regard to case) are downloaded straight to the
// target; every other type is downloaded to a temporary file and converted.
bool IsDirectType(std::string_view TypeName);

// A target whose file name comes from the video's title: ".ext" (the save folder), or "{" +
// folder + ".ext". Anything else is the full path of the file.
bool IsAutomaticTarget(std::string_view Target);

// Bytes in MiB to one decimal, halves to even, without a trailing ".0", + "MB": 12MB, 12.3MB.
std::string FormatSizeMB(int64_t Bytes);
// Bytes per second in KB (1024) likewise, + "KB".
std::string FormatSpeedKB(int64_t BytesPerSecond);
// Part * 100 / Total to the nearest whole number, halves to even; Total must be above 0.
int64_t RoundPercent(int64_t Part, int64_t Total);
// Seconds as "hh:nn:ss"; the hours count on past 24 ("27:03:09", "100:00:00").
std::string FormatElapsed(int64_t Seconds);
// A date-time (days since 1899-12-30) in the short date and long time format, and back
// (false when the text is not one).
std::string FormatStartTime(double DateTime);
bool ParseStartTime(std::string_view Text, double& DateTime);

// Characters below 32 become blanks: titles, ids and addresses from outside never carry them
// into file names, the list file or request lines.
std::string BlankControlChars(std::string_view Text);

} // namespace tarnwick
