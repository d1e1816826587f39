// The engine's options: the option table with its checks and messages, the setters, and the
// target presets.
#include "convert/avcodec_stubs.h"
#include "convert/avformat_stubs.h"
#include "convert/avutil_stubs.h"
#include "convert/ffmpeg.h"
#include "convert/ffmpeg_logger.h"
#include "convert/hesperix_stubs.h"
#include "platform/core/clock.h"
#include "platform/core/datetime.h"
#include "platform/core/paths.h"
#include "platform/core/sysutils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace convert {

namespace {

// Numbers in option values are read in the C locale, whatever locale the program runs in.
int ToInt(const std::string& AValue) {
    int32_t v;
    if (!sys::TryStrToInt(AValue, v))
        throw vcl::EConvertError("'" + AValue + "' is not a valid integer value");
    return v;
}

// Takes the full 64-bit range because the "fs" row stores a file size limit, which can exceed
// 2147483647.
int64_t ToInt64(const std::string& AValue) {
    int64_t v;
    if (!sys::TryStrToInt64(AValue, v))
        throw vcl::EConvertError("'" + AValue + "' is not a valid integer value");
    return v;
}

// Parses at double precision and narrows at the end, so the stored setting carries only float
// precision.
float ToFloat(const std::string& AValue) {
    double v;
    if (!sys::TryStrToFloat(AValue, v))
        throw vcl::EConvertError("'" + AValue + "' is not a valid floating point value");
    return float(v);
}

// Only the exact text "0" means off. Empty text, "00" and "false" all count as on.
bool ToFlag(const std::string& AValue) {
    return AValue != "0";
}

// A C-style integer at the start of the text (base prefixes allowed); its end in AEnd.
long ReadCInt(const char* AText, const char** AEnd) {
    char* end = nullptr;
    // Base 0 lets the prefix choose the base, so "0x10" reads as 16 and "010" as 8.
    long v = ff::my_strtol(AText, &end, 0);
    *AEnd = end;
    return v;
}

// The integer at the start of the text, the way atoi reads it (0 when there is none), without
// overflowing.
int AtoI(const char* AText) {
    while (*AText == ' ' || (*AText >= '\t' && *AText <= '\r'))
        ++AText;
    bool negative = false;
    if (*AText == '+' || *AText == '-')
        negative = *AText++ == '-';
    // The running value is pinned one above INT_MAX after each digit, so the next multiplication
    // by ten cannot overflow 64 bits however long the digit run is. The extra one lets a negative
    // number still reach INT_MIN: "99999999999" ends as 2147483647 and "-99999999999" as
    // -2147483648.
    int64_t v = 0;
    while (*AText >= '0' && *AText <= '9') {
        v = v * 10 + (*AText++ - '0');
        if (v > int64_t(INT_MAX) + 1)
            v = int64_t(INT_MAX) + 1;
    }
    v = negative ? -v : v;
    return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

// Options that are private options of the MPEG muxers in the 5.1 libraries.
const char* MuxerPrivateOptions[] = {"muxrate", "preload"};

// The option table, in the order names are tested.
struct TOptionRow {
    const char* Name;
    // The name is passed along with the value because several rows share one handler, which needs
    // the name to tell them apart or to put it in a message.
    void (*Apply)(TCustomFFmpeg& E, const std::string& AName, const std::string& AValue);
};

// Gives a name a row of its own, so that it is logged and accepted instead of falling through to
// SetOption and the codec defaults.
void IgnoreOption(TCustomFFmpeg& E, const std::string& AName, const std::string&) {
    if (E.OnLog)
        E.OnLog(&E, 1, "Do nothing: option - " + AName);
}

// Wraps a statement in a lambda without captures, which converts to the plain function pointer in
// TOptionRow. The void casts keep bodies that use only some of the parameters free of
// unused-parameter warnings. A comma in the body must sit inside parentheses, or the preprocessor
// takes it as a second macro argument.
#define TW_OPTION(body)                                                                            \
    [](TCustomFFmpeg& E, const std::string& AName, const std::string& AValue) {                    \
        (void)E;                                                                                   \
        (void)AName;                                                                               \
        (void)AValue;                                                                              \
        body;                                                                                      \
    }

// Names match exactly, including case, and the first matching row wins. Many rows write Settings
// directly and so skip the range checks of the setter of similar name: "ss" can store a zero or
// negative start time, which SetStartTime ignores. Rows that read no value, such as "copyts" and
// "xerror", switch on by name alone. "timestamp" parses a date in microseconds and keeps whole
// seconds.
const TOptionRow OptionTable[] = {
    {"L", IgnoreOption},
    {"h", IgnoreOption},
    {"version", IgnoreOption},
    {"formats", IgnoreOption},
    {"f", TW_OPTION(E.SetFormat(AValue))},
    {"i", IgnoreOption},
    {"y", IgnoreOption},
    {"map", TW_OPTION(E.AddStreamMap(AValue))},
    {"map_meta_data", TW_OPTION(E.AddMetadataMap(AValue))},
    {"t", TW_OPTION(E.SetRecordingTime(E.ParseTimeOrDuration(AName, AValue, true)))},
    {"fs", TW_OPTION(E.Settings.LimitFileSize = ToInt64(AValue))},
    {"ss", TW_OPTION(E.Settings.StartTime = E.ParseTimeOrDuration(AName, AValue, true))},
    {"itsoffset", TW_OPTION(E.Settings.InputTSOffset = E.ParseTimeOrDuration(AName, AValue, true))},
    {"itsscale", TW_OPTION(E.SetInputTSScale(AValue))},
    {"timestamp", TW_OPTION(E.Settings.RecTimestamp = int64_t(std::nearbyint(
                                double(E.ParseTimeOrDuration(AName, AValue, false)) / 1e6)))},
    {"metadata", TW_OPTION(E.AddMetadataPair(AValue))},
    {"dframes", TW_OPTION(E.Settings.MaxFrames[AVMEDIA_TYPE_DATA] = ToInt(AValue))},
    {"benchmark", IgnoreOption},
    {"dump", TW_OPTION(E.Settings.DoPktDump = ToFlag(AValue))},
    {"hex", TW_OPTION(E.Settings.DoHexDump = ToFlag(AValue))},
    {"re", TW_OPTION(E.Settings.RateEmu = ToFlag(AValue))},
    {"loop_input", TW_OPTION(E.Settings.LoopInput = ToFlag(AValue))},
    {"loop_output", TW_OPTION(E.Settings.LoopOutput = ToInt(AValue))},
    {"v", TW_OPTION(E.SetLogLevel(ToInt(AValue)))},
    {"target", TW_OPTION(E.SetTargetText(AValue))},
    {"threads", TW_OPTION(throw FFmpegException("TODO: option - " + AName))},
    {"vsync", TW_OPTION(E.Settings.VideoSyncMethod = ToInt(AValue))},
    {"async", TW_OPTION(E.Settings.AudioSyncMethod = ToInt(AValue))},
    {"adrift_threshold", TW_OPTION(E.Settings.AudioDriftThreshold = ToFloat(AValue))},
    {"vglobal", TW_OPTION(E.Settings.VideoGlobalHeader = ToInt(AValue))},
    {"copyts", TW_OPTION(E.Settings.CopyTS = true)},
    {"shortest", TW_OPTION(E.Settings.OptShortest = ToFlag(AValue))},
    {"dts_delta_threshold", TW_OPTION(E.Settings.DtsDeltaThreshold = ToFloat(AValue))},
    {"programid", TW_OPTION(E.Settings.OptProgramID = ToInt(AValue))},
    {"xerror", TW_OPTION(E.Settings.ExitOnError = true)},
    {"copyinkf", TW_OPTION(E.Settings.CopyInitialNonKeyframes = ToInt(AValue))},
    {"b", TW_OPTION(E.SetBitrate(AName, AValue))},
    {"vb", TW_OPTION(E.SetBitrate(AName, AValue))},
    {"vframes", TW_OPTION(E.Settings.MaxFrames[AVMEDIA_TYPE_VIDEO] = ToInt(AValue))},
    {"r", TW_OPTION(E.SetFrameRate(AValue))},
    {"s", TW_OPTION(E.SetFrameSize(AValue))},
    {"aspect", TW_OPTION(E.SetAspectRatio(AValue))},
    {"pix_fmt", TW_OPTION(E.SetPixelFormat(AValue))},
    {"croptop", TW_OPTION(E.SetCropTop(ToInt(AValue)))},
    {"cropbottom", TW_OPTION(E.SetCropBottom(ToInt(AValue)))},
    {"cropleft", TW_OPTION(E.SetCropLeft(ToInt(AValue)))},
    {"cropright", TW_OPTION(E.SetCropRight(ToInt(AValue)))},
    {"padtop", TW_OPTION(E.SetPadTop(ToInt(AValue)))},
    {"padbottom", TW_OPTION(E.SetPadBottom(ToInt(AValue)))},
    {"padleft", TW_OPTION(E.SetPadLeft(ToInt(AValue)))},
    {"padright", TW_OPTION(E.SetPadRight(ToInt(AValue)))},
    {"padcolor", TW_OPTION(E.SetPadColor(ToInt(AValue)))},
    {"intra", TW_OPTION(E.Settings.IntraOnly = ToFlag(AValue))},
    {"vn", TW_OPTION(E.Settings.VideoDisable = ToFlag(AValue))},
    {"vdt", TW_OPTION(E.Settings.VideoDiscard = ToInt(AValue))},
    {"qscale", TW_OPTION(E.SetQScale(ToFloat(AValue)))},
    {"rc_override", TW_OPTION(E.Settings.VideoRCOverride = AValue)},
    {"vcodec", TW_OPTION(E.SetVideoCodec(AValue))},
    {"me_threshold", TW_OPTION(E.Settings.MeThreshold = ToInt(AValue))},
    {"sameq", TW_OPTION(E.Settings.SameQuality = ToFlag(AValue))},
    {"pass", TW_OPTION(E.SetPass(ToInt(AValue)))},
    {"passlogfile", TW_OPTION(E.Settings.PassLogFileName = AValue)},
    {"deinterlace", TW_OPTION(E.Settings.DoDeinterlace = ToFlag(AValue))},
    {"psnr", TW_OPTION(E.Settings.DoPSNR = ToFlag(AValue))},
    {"vstats", TW_OPTION(E.EnableVStats())},
    {"vstats_file", TW_OPTION(E.Settings.VStatsFileName = AValue)},
    {"vhook", TW_OPTION(E.AddVideoHook(AValue))},
    {"vfilters", TW_OPTION(if (!AValue.empty()) E.Settings.VFilters = AValue)},
    {"intra_matrix", TW_OPTION(E.ParseMatrix(E.Settings.IntraMatrix, AValue))},
    {"inter_matrix", TW_OPTION(E.ParseMatrix(E.Settings.InterMatrix, AValue))},
    {"top", TW_OPTION(E.Settings.TopFieldFirst = ToInt(AValue))},
    {"dc", TW_OPTION(E.Settings.IntraDCPrecision = ToInt(AValue))},
    {"vtag", TW_OPTION(E.SetVideoTag(AValue))},
    {"newvideo", TW_OPTION(E.AddVideoStream())},
    {"qphist", TW_OPTION(E.Settings.QpHist = ToFlag(AValue))},
    {"force_fps", TW_OPTION(E.Settings.ForceFPS = ToFlag(AValue))},
    {"ab", TW_OPTION(E.SetBitrate(AName, AValue))},
    {"aframes", TW_OPTION(E.Settings.MaxFrames[AVMEDIA_TYPE_AUDIO] = ToInt(AValue))},
    {"aq", TW_OPTION(E.Settings.AudioQScale = ToFloat(AValue))},
    {"ar", TW_OPTION(if (int v = ToInt(AValue); v > 0) E.Settings.AudioSampleRate = v)},
    {"ac", TW_OPTION(if (int v = ToInt(AValue); v > 0) E.Settings.AudioChannels = v)},
    {"an", TW_OPTION(E.Settings.AudioDisable = ToFlag(AValue))},
    {"acodec", TW_OPTION(E.SetAudioCodec(AValue))},
    {"atag", TW_OPTION(E.SetAudioTag(AValue))},
    {"vol", TW_OPTION(E.Settings.AudioVolume = ToInt(AValue))},
    {"newaudio", TW_OPTION(E.AddAudioStream())},
    {"alang", TW_OPTION(E.Settings.AudioLanguage = AValue)},
    {"sample_fmt", TW_OPTION(E.SetSampleFormat(AValue))},
    {"sn", TW_OPTION(E.Settings.SubtitleDisable = ToFlag(AValue))},
    {"scodec", TW_OPTION(E.SetSubtitleCodec(AValue))},
    {"newsubtitle", TW_OPTION(E.AddSubtitleStream())},
    {"slang", TW_OPTION(E.Settings.SubtitleLanguage = AValue)},
    {"vc", TW_OPTION(E.Settings.VideoChannel = ToInt(AValue))},
    {"tvstd", TW_OPTION(E.Settings.VideoStandard = AValue)},
    {"isync", TW_OPTION(E.Settings.InputSync = ToFlag(AValue))},
    {"muxdelay", TW_OPTION(E.Settings.MuxMaxDelay = ToFloat(AValue))},
    {"muxpreload", TW_OPTION(E.Settings.MuxPreload = ToFloat(AValue))},
    {"absf", TW_OPTION(E.AddBitstreamFilter(E.AudioBitstreamFilters, AValue))},
    {"vbsf", TW_OPTION(E.AddBitstreamFilter(E.VideoBitstreamFilters, AValue))},
    {"sbsf", TW_OPTION(E.AddBitstreamFilter(E.SubtitleBitstreamFilters, AValue))},
    {"apre", IgnoreOption},
    {"vpre", IgnoreOption},
    {"spre", IgnoreOption},
};

#undef TW_OPTION

// Adding or removing a row means changing this count too, which catches a row lost by accident at
// build time.
static_assert(std::size(OptionTable) == 103);

} // namespace

// Looks the name up in the table first and hands anything else to SetOption. Exceptions from a
// row's conversion or setter pass straight to the caller, while the bool from SetOption is not
// passed on.
void TCustomFFmpeg::ParseOption(const std::string& AName, const std::string& AValue) {
    for (const TOptionRow& row : OptionTable) {
        if (AName == row.Name) {
            row.Apply(*this, AName, AValue);
            return;
        }
    }
    SetOption(AName, AValue);
}

// Routes one option by name to the muxer header dictionary, the video codec dictionary or the
// codec and format defaults. Returns whether the option was taken; the target presets and
// SetBitrate come through here as well.
bool TCustomFFmpeg::SetOption(const std::string& AName, const std::string& AValue) {
    // Trimming is only for this test. A name or value with surrounding blanks is passed on as it
    // was given.
    if (sys::Trim(AName).empty() || sys::Trim(AValue).empty())
        return false;
    for (const char* name : MuxerPrivateOptions) {
        if (AName == name) {
            // Private options of the MPEG muxers: handed to the header of the outputs opened
            // from here on.
            ff::av_dict_set(&PendingHeaderOptions, name, AValue.c_str(), 0);
            return true;
        }
    }
    // The libraries know the GOP size as "g", so the longer name is translated before the lookup.
    if (AName == "gop")
        return SetDefaultOption(OptionContexts, "g", AValue.c_str());
    if (AName == "flags") {
        // "scan_offset" is an option of the mpeg2 encoder now, no longer a codec flag.
        std::string rest;
        // The flag text is cut into signed items so that scan_offset can be taken out and the
        // others kept in order. The search begins at start + 1, so an item's own sign does not end
        // it. With "+scan_offset+ilme" the first item ends at 12 and is removed, and "+ilme"
        // remains in rest.
        bool scanOffset = false;
        size_t start = 0;
        while (start < AValue.size()) {
            size_t end = AValue.find_first_of("+-", start + 1);
            if (end == std::string::npos)
                end = AValue.size();
            std::string item = AValue.substr(start, end - start);
            if (item == "+scan_offset" || item == "scan_offset")
                scanOffset = true;
            else
                rest += item;
            start = end;
        }
        if (scanOffset)
            ff::av_dict_set(&PendingVideoCodecOptions, "scan_offset", "1", 0);
        // When scan_offset was the only item there is nothing left for the codec flags, so the
        // defaults are not touched.
        if (rest.empty())
            return scanOffset;
        // The call stands on the left of the || so that the remaining flags are applied even when
        // scan_offset has already made the result true.
        return SetDefaultOption(OptionContexts, "flags", rest.c_str()) || scanOffset;
    }
    return SetDefaultOption(OptionContexts, AName.c_str(), AValue.c_str());
}

// Goes through the text form, so integer options get the same routing and renaming as those given
// as text.
bool TCustomFFmpeg::SetIntOption(const std::string& AName, int AValue) {
    return SetOption(AName, std::to_string(AValue));
}

void TCustomFFmpeg::SetLogLevel(int ALevel) {
    Settings.Verbose = ALevel;
    SetLibLogLevel(ALevel);
}

// One name selects both the demuxer and the muxer. A format that exists on one side only leaves
// the other pointer null, and the call fails only when neither side knows the name. Empty text
// keeps the current choice.
void TCustomFFmpeg::SetFormat(const std::string& AValue) {
    if (AValue.empty())
        return;
    std::string name = AValue;
    if (name == "pgmyuv") {
        Settings.PgmyuvCompatibility = true;
        name = "image2";
        Log(1, "pgmyuv format is deprecated, use image2");
    }
    Settings.FileIFormat = ff::av_find_input_format(name.c_str());
    // With no file name or MIME type given, the guess can rest only on the short format name.
    Settings.FileOFormat = ff::av_guess_format(name.c_str(), nullptr, nullptr);
    if (!Settings.FileIFormat && !Settings.FileOFormat)
        throw FFmpegException("Unknown input or output format: " + name);
}

// Sets the demuxer alone, so reading and writing can use different formats; SetFormat would
// replace both.
void TCustomFFmpeg::SetInputFormat(const std::string& AValue) {
    if (AValue.empty())
        return;
    Settings.FileIFormat = ff::av_find_input_format(AValue.c_str());
    if (!Settings.FileIFormat)
        throw FFmpegException("Unknown input format: " + AValue);
}

void TCustomFFmpeg::SetOutputFormat(const std::string& AValue) {
    if (AValue.empty())
        return;
    Settings.FileOFormat = ff::av_guess_format(AValue.c_str(), nullptr, nullptr);
    if (!Settings.FileOFormat)
        throw FFmpegException("Unknown output format: " + AValue);
}

// Reads "file:stream", optionally followed by ":syncfile:syncstream". Each separator is a single
// character of any kind. "0:1:0:2" maps stream 1 of file 0 and synchronises it to stream 2 of the
// same file, while "0:1" synchronises the stream to itself.
void TCustomFFmpeg::AddStreamMap(const std::string& AValue) {
    if (StreamMapCount >= MAX_STREAM_MAPS)
        throw FFmpegException(FormatC("Too many stream maps (at most %d)", MAX_STREAM_MAPS));
    TStreamMapRec m{};
    const char* p = AValue.c_str();
    const char* end;
    m.FileIndex = int(ReadCInt(p, &end));
    // Steps over the separator only if there is one. At the terminator the pointer stays put, so a
    // short text is never read past its end.
    p = *end ? end + 1 : end;
    m.StreamIndex = int(ReadCInt(p, &end));
    if (*end) {
        p = end + 1;
        m.SyncFileIndex = int(ReadCInt(p, &end));
        p = *end ? end + 1 : end;
        m.SyncStreamIndex = int(ReadCInt(p, &end));
    } else {
        m.SyncFileIndex = m.FileIndex;
        m.SyncStreamIndex = m.StreamIndex;
    }
    StreamMaps[StreamMapCount++] = m;
}

// Reads "out:in", the output file index first. The limit is checked before parsing, so a full
// table is left as it was.
void TCustomFFmpeg::AddMetadataMap(const std::string& AValue) {
    if (MetadataMapCount >= MAX_METADATA_MAPS)
        throw FFmpegException(FormatC("Too many metadata maps (at most %d)", MAX_METADATA_MAPS));
    TMetadataMapRec m{};
    const char* end;
    m.OutFile = int(ReadCInt(AValue.c_str(), &end));
    m.InFile = int(ReadCInt(*end ? end + 1 : end, &end));
    MetadataMaps[MetadataMapCount++] = m;
}

// Keeps two fields in step that use different units: RecordingTime in microseconds and
// TotalDuration in milliseconds. A value of 90000000 gives a TotalDuration of 90000. Zero and
// negative values change neither.
void TCustomFFmpeg::SetRecordingTime(int64_t AValueUS) {
    if (AValueUS > 0) {
        Settings.RecordingTime = AValueUS;
        TotalDuration = AValueUS / 1000;
    }
}

void TCustomFFmpeg::SetRecordingTimeMS(int AValueMS) {
    if (AValueMS > 0) {
        // Widened before the multiplication, because 3000000 ms (50 minutes) already makes
        // 3000000000 µs, more than a 32-bit int holds.
        Settings.RecordingTime = int64_t(AValueMS) * 1000;
        TotalDuration = AValueMS;
    }
}

// Returns microseconds, either an interval or, with ADuration false, a point in time counted from
// 1970. The duration "00:01:30" gives 90000000. AOption serves only to name the option in the
// error message.
int64_t TCustomFFmpeg::ParseTimeOrDuration(const std::string& AOption, const std::string& AText,
                                           bool ADuration) {
    int64_t us = 0;
    if (ff::av_parse_time(&us, AText.c_str(), ADuration ? 1 : 0) < 0)
        throw FFmpegException("Invalid " + std::string(ADuration ? "duration" : "date") +
                              " value for " + AOption + ": " + AText);
    return us;
}

// Reads "stream:scale", so "1:0.5" sets a scale of 0.5 for stream 1.
void TCustomFFmpeg::SetInputTSScale(const std::string& AValue) {
    const char* end;
    long index = ReadCInt(AValue.c_str(), &end);
    const char* p = *end ? end + 1 : end;
    const double scale = ff::my_strtod(p, nullptr);
    if (index < 0 || index >= MAX_STREAMS)
        throw FFmpegException(FormatC("stream index over MAX_STREAMS(%d)", MAX_STREAMS));
    if (InputFileCount >= MAX_FILES)
        throw FFmpegException(FormatC("Too many input files (at most %d)", MAX_FILES));
    // Input files occupy the indexes below InputFileCount, so this row belongs to the next file to
    // be added. The option therefore has to come before the input it is meant for.
    InputTSScale[InputFileCount][index] = scale;
}

void TCustomFFmpeg::AddMetadataPair(const std::string& AValue) {
    // Only the first equals sign separates, so the value may contain more of them: "title=a=b"
    // gives the key "title" and the value "a=b".
    const size_t eq = AValue.find('=');
    if (eq == std::string::npos)
        throw FFmpegException("Missing =");
    AddMetadata(AValue.substr(0, eq), AValue.substr(eq + 1));
}

// Pairs are appended in call order, and a repeated key adds a second entry instead of replacing
// the first.
void TCustomFFmpeg::AddMetadata(const std::string& AKey, const std::string& AValue) {
    Metadata.emplace_back(AKey, AValue);
}

// Stores the rate first and then reads the number back from the codec defaults, because the text
// may carry a suffix: "800k" becomes 800000 and passes quietly, while "800" draws the warning.
// Without a log listener the check is skipped, as it has no other effect.
void TCustomFFmpeg::SetBitrate(const std::string& AName, const std::string& AValue) {
    if (!SetOption(AName, AValue) || !OnLog)
        return;
    // The first letter is enough to pick the context, since the option table sends only "b", "vb"
    // and "ab" here.
    AVCodecContext* ctx =
        OptionContexts.codecDefaults[AName[0] == 'a' ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO];
    int64_t rate = 0;
    if (ctx && ff::av_opt_get_int(ctx, "b", 0, &rate) >= 0 && rate < 1000)
        Log(1, "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not "
               "kbits/s");
}

void TCustomFFmpeg::SetFrameRate(const std::string& AValue) {
    if (AValue.empty())
        return;
    // Parsed into a local, so a text that fails leaves the previous frame rate in place. Fractions
    // such as "30000/1001" are accepted.
    AVRational rate;
    if (ff::av_parse_video_rate(&rate, AValue.c_str()) < 0)
        throw FFmpegException("Incorrect frame rate");
    Settings.FrameRate = rate;
}

// Both dimensions must parse and be even before either is stored, so a failure never leaves a new
// width beside an old height. Call this before the crop setters: they reduce the stored size, and
// a new size replaces their result.
void TCustomFFmpeg::SetFrameSize(const std::string& AValue) {
    if (AValue.empty())
        return;
    int w, h;
    if (ff::av_parse_video_size(&w, &h, AValue.c_str()) < 0)
        throw FFmpegException("Incorrect frame size");
    if (w % 2 || h % 2)
        throw FFmpegException("Frame size must be a multiple of 2");
    Settings.FrameWidth = w;
    Settings.FrameHeight = h;
}

void TCustomFFmpeg::SetAspectRatio(const std::string& AValue) {
    if (AValue.empty())
        return;
    // Zero stands for "no usable ratio" throughout: unreadable numbers and a denominator of zero
    // or less leave it at zero and end in the exception. SetTarget likewise takes a stored zero to
    // mean that no ratio was chosen. "16:9" gives about 1.778, and a plain "1.85" is taken as it
    // is.
    double ratio = 0;
    const size_t colon = AValue.find(':');
    if (colon != std::string::npos) {
        const int x = sys::StrToIntDef(AValue.substr(0, colon), 0);
        const int y = sys::StrToIntDef(AValue.substr(colon + 1), 0);
        if (y > 0)
            ratio = double(x) / y;
    } else {
        ratio = sys::StrToFloatDef(AValue, 0);
    }
    if (ratio == 0)
        throw FFmpegException("Incorrect aspect ratio value.");
    Settings.FrameAspectRatio = ratio;
}

// The word "list" logs the known formats and leaves the setting alone.
void TCustomFFmpeg::SetPixelFormat(const std::string& AValue) {
    if (AValue == "list") {
        if (!OnLog)
            return;
        char line[512];
        // A negative format makes the library write the column headings instead of a format.
        ff::av_get_pix_fmt_string(line, sizeof line, AV_PIX_FMT_NONE);
        Log(1, sys::Trim(line));
        for (int f = 0; f < AV_PIX_FMT_NB; ++f) {
            // The enumeration can hold values that have no descriptor, and those are left out of
            // the list.
            if (!ff::av_get_pix_fmt_name(AVPixelFormat(f)))
                continue;
            ff::av_get_pix_fmt_string(line, sizeof line, AVPixelFormat(f));
            Log(1, sys::Trim(line));
        }
        return;
    }
    // An unknown name yields AV_PIX_FMT_NONE, which is stored without an exception.
    Settings.FramePixFmt = ff::av_get_pix_fmt(AValue.c_str());
}

// Works like SetPixelFormat, including the "list" word and the heading line. Here too an unknown
// name is stored as the library's NONE value.
void TCustomFFmpeg::SetSampleFormat(const std::string& AValue) {
    if (AValue == "list") {
        if (!OnLog)
            return;
        char line[512];
        ff::av_get_sample_fmt_string(line, sizeof line, AV_SAMPLE_FMT_NONE);
        Log(1, sys::Trim(line));
        for (int f = 0; f < AV_SAMPLE_FMT_NB; ++f) {
            ff::av_get_sample_fmt_string(line, sizeof line, AVSampleFormat(f));
            Log(1, sys::Trim(line));
        }
        return;
    }
    Settings.AudioSampleFmt = ff::av_get_sample_fmt(AValue.c_str());
}

namespace {

const char* VerticalCropMessage = "Vertical crop dimensions are outside the range of the original "
                                  "image.\nRemember to crop first and scale second.";
const char* HorizontalCropMessage = "Horizontal crop dimensions are outside the range of the "
                                    "original image.\nRemember to crop first and scale second.";

} // namespace

// Takes the crop off FrameHeight at once, so the frame size must already be set and holds the size
// after cropping from then on. A negative value means no change.
void TCustomFFmpeg::SetCropTop(int AValue) {
    if (AValue < 0)
        return;
    if (AValue % 2)
        throw FFmpegException("Top crop size must be a multiple of 2");
    // At least one row has to remain, so a crop equal to the height is refused as well.
    if (AValue >= Settings.FrameHeight)
        throw FFmpegException(VerticalCropMessage);
    Settings.FrameTopBand = AValue;
    Settings.FrameHeight -= AValue;
}

void TCustomFFmpeg::SetCropBottom(int AValue) {
    if (AValue < 0)
        return;
    if (AValue % 2)
        throw FFmpegException("Bottom crop size must be a multiple of 2");
    // FrameHeight already lacks the top crop if that was set first, so the two are checked
    // together. With a height of 480 and a top crop of 8, the bottom crop must be below 472.
    if (AValue >= Settings.FrameHeight)
        throw FFmpegException(VerticalCropMessage);
    Settings.FrameBottomBand = AValue;
    Settings.FrameHeight -= AValue;
}

// Follows the rules of SetCropTop, applied to FrameWidth.
void TCustomFFmpeg::SetCropLeft(int AValue) {
    if (AValue < 0)
        return;
    if (AValue % 2)
        throw FFmpegException("Left crop size must be a multiple of 2");
    if (AValue >= Settings.FrameWidth)
        throw FFmpegException(HorizontalCropMessage);
    Settings.FrameLeftBand = AValue;
    Settings.FrameWidth -= AValue;
}

void TCustomFFmpeg::SetCropRight(int AValue) {
    if (AValue < 0)
        return;
    if (AValue % 2)
        throw FFmpegException("Right crop size must be a multiple of 2");
    // Compared with the width left after any earlier left crop, so both side crops together cannot
    // use up the whole picture.
    if (AValue >= Settings.FrameWidth)
        throw FFmpegException(HorizontalCropMessage);
    Settings.FrameRightBand = AValue;
    Settings.FrameWidth -= AValue;
}

// Unlike the crop setters, the pad setters only record the band: FrameWidth and FrameHeight stay
// as they are and there is no upper limit. Negative values are ignored and odd ones throw.
void TCustomFFmpeg::SetPadTop(int AValue) {
    if (AValue < 0)
        return;
    if (AValue % 2)
        throw FFmpegException("Top pad size must be a multiple of 2");
    Settings.FramePadTop = AValue;
}

void TCustomFFmpeg::SetPadBottom(int AValue) {
    if (AValue < 0)
        return;
    if (AValue % 2)
        throw FFmpegException("Bottom pad size must be a multiple of 2");
    Settings.FramePadBottom = AValue;
}

void TCustomFFmpeg::SetPadLeft(int AValue) {
    if (AValue < 0)
        return;
    if (AValue % 2)
        throw FFmpegException("Left pad size must be a multiple of 2");
    Settings.FramePadLeft = AValue;
}

void TCustomFFmpeg::SetPadRight(int AValue) {
    if (AValue < 0)
        return;
    if (AValue % 2)
        throw FFmpegException("Right pad size must be a multiple of 2");
    Settings.FramePadRight = AValue;
}

void TCustomFFmpeg::SetPadColor(int AValue) {
    // Red in the low byte, then green and blue. The sums are unsigned and shifted logically;
    // the padding uses their low bytes.
    const uint32_t r = AValue & 0xFF;
    const uint32_t g = (AValue >> 8) & 0xFF;
    const uint32_t b = (AValue >> 16) & 0xFF;
    // Fixed-point conversion to luma and two chroma values, with weights in 1/1024 and the sum
    // shifted right by 10. Pure red (255, 0, 0) gives 78797 >> 10 = 76 here, then 85 and 255
    // below. White gives 255, 128, 128.
    Settings.PaddingColor[0] = int(((307 * r + 602 * g + 117 * b + 512) >> 10) & 0xFF);
    // A negative sum wraps around as unsigned, and the mask brings it back. For pure red the sum
    // is -43604; after the shift and the added 128 its low byte is 85. Masking to a byte is what
    // makes the logical shift give the right result.
    Settings.PaddingColor[1] = int((((0u - 173 * r - 340 * g + 512 * b + 511) >> 10) + 128) & 0xFF);
    Settings.PaddingColor[2] = int((((512 * r - 429 * g - 84 * b + 511) >> 10) + 128) & 0xFF);
}

void TCustomFFmpeg::SetQScale(float AValue) {
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    if (!(AValue > 0 && AValue <= 255))
        throw FFmpegException("qscale must be > 0.0 and <= 255");
    Settings.VideoQScale = AValue;
}

void TCustomFFmpeg::SetPass(int AValue) {
    if (AValue != 1 && AValue != 2)
        throw FFmpegException("pass number can be only 1 or 2");
    Settings.DoPass = AValue;
}

// "copy" is a keyword and not a codec name: it turns on stream copy and leaves the name empty. Any
// other name is stored without a lookup, so a misspelled one passes this method unnoticed.
void TCustomFFmpeg::SetVideoCodec(const std::string& AValue) {
    if (AValue.empty())
        return;
    Settings.VideoCodecName.clear();
    if (AValue == "copy")
        Settings.VideoStreamCopy = true;
    else
        Settings.VideoCodecName = AValue;
}

void TCustomFFmpeg::SetAudioCodec(const std::string& AValue) {
    if (AValue.empty())
        return;
    Settings.AudioCodecName.clear();
    if (AValue == "copy")
        Settings.AudioStreamCopy = true;
    else
        Settings.AudioCodecName = AValue;
}

// Empty text returns before the name is cleared, so it keeps the earlier choice.
void TCustomFFmpeg::SetSubtitleCodec(const std::string& AValue) {
    if (AValue.empty())
        return;
    Settings.SubtitleCodecName.clear();
    if (AValue == "copy")
        Settings.SubtitleStreamCopy = true;
    else
        Settings.SubtitleCodecName = AValue;
}

namespace {

// Needs at least four characters; both callers check the length first. The first character lands
// in the lowest byte, so "XVID" becomes 0x44495658. The casts to uint8_t stop a character above
// 127 from being sign-extended over the higher bytes.
unsigned FourCC(const std::string& AValue) {
    return unsigned(uint8_t(AValue[0])) | unsigned(uint8_t(AValue[1])) << 8 |
           unsigned(uint8_t(AValue[2])) << 16 | unsigned(uint8_t(AValue[3])) << 24;
}

} // namespace

// Tags must be exactly four characters long, and a wrong length throws EAssertionFailed instead of
// the FFmpegException used by most setters.
void TCustomFFmpeg::SetVideoTag(const std::string& AValue) {
    if (AValue.empty())
        return;
    if (AValue.size() != 4)
        throw vcl::EAssertionFailed("video tag parameter must be 4 chars");
    Settings.VideoCodecTag = FourCC(AValue);
}

void TCustomFFmpeg::SetAudioTag(const std::string& AValue) {
    if (AValue.empty())
        return;
    if (AValue.size() != 4)
        throw vcl::EAssertionFailed("audio tag parameter must be 4 chars");
    Settings.AudioCodecTag = FourCC(AValue);
}

// Reads 64 coefficients separated by commas. The old matrix is cleared first, so after a syntax
// error it holds the values read so far followed by zeros.
void TCustomFFmpeg::ParseMatrix(std::vector<uint16_t>& AMatrix, const std::string& AValue) {
    AMatrix.assign(64, 0);
    const char* p = AValue.c_str();
    for (int i = 0; i < 64; ++i) {
        AMatrix[i] = uint16_t(AtoI(p));
        // The last coefficient needs no comma after it, and whatever follows it is ignored.
        if (i == 63)
            break;
        // A missing comma is reported with the index of the last coefficient read: "8,16" fails at
        // coeff 1. An empty entry between two commas is no error and counts as 0.
        p = std::strchr(p, ',');
        if (!p)
            throw FFmpegException(
                FormatC("Syntax error in matrix \"%s\" at coeff %d", AValue.c_str(), i));
        ++p;
    }
}

// Builds a log name in the program folder from the time of day, such as "vstats_142530.log" for
// 14:25:30. The date is not part of it, so a run at the same second on another day gets the same
// name.
void TCustomFFmpeg::EnableVStats() {
    Settings.VStatsFileName = sys::GetProgramFolder();
    if (Settings.VStatsFileName.empty() || Settings.VStatsFileName.back() != '/')
        Settings.VStatsFileName += '/';
    Settings.VStatsFileName += "vstats_" + sys::FormatDateTime("hhnnss", sys::Now()) + ".log";
}

void TCustomFFmpeg::AddVideoHook(const std::string& AValue) {
    // If a bar occurs anywhere, it is the only separator, which lets words contain spaces:
    // "hook|-f|my file" gives three words. Otherwise blanks and tabs separate.
    const char* separators = AValue.find('|') != std::string::npos ? "|" : " \t";
    std::vector<std::string> words;
    size_t start = AValue.find_first_not_of(separators);
    // Runs of separators count as one, so no empty words arise. Words beyond MAX_HOOK_WORDS are
    // dropped without a message.
    while (start != std::string::npos && int(words.size()) < MAX_HOOK_WORDS) {
        size_t end = AValue.find_first_of(separators, start);
        // For the last word end is npos, and the difference is still larger than what is left, so
        // substr takes the rest of the text.
        words.push_back(AValue.substr(start, end - start));
        start = end == std::string::npos ? end : AValue.find_first_not_of(separators, end);
    }
    if (!LoadFrameHooks(words))
        throw FFmpegException("Failed to add video hook function: " + AValue);
    // Set only once the hooks have loaded; a failed load throws before reaching this.
    Settings.UsingVHook = true;
}

void TCustomFFmpeg::AddBitstreamFilter(std::vector<std::string>& AChain,
                                       const std::string& AValue) {
    // Text that is empty or starts with an equals sign names no filter and is skipped.
    if (AValue.empty() || AValue[0] == '=')
        return;
    const size_t eq = AValue.find('=');
    const std::string name = eq == std::string::npos ? AValue : AValue.substr(0, eq);
    if (!ff::av_bsf_get_by_name(name.c_str()))
        throw FFmpegException("Unknown bitstream filter " + sys::Trim(AValue));
    // Only the part before the equals sign was checked against the library. The chain keeps the
    // whole text, arguments included, in call order.
    AChain.push_back(AValue);
}

// Zero and negative values keep the earlier start time, so this setter cannot reset it.
void TCustomFFmpeg::SetStartTime(int64_t AValueUS) {
    if (AValueUS > 0)
        Settings.StartTime = AValueUS;
}

void TCustomFFmpeg::SetProgramID(int AValue) {
    if (AValue >= 0)
        Settings.OptProgramID = AValue;
}

// Zero is a valid volume and is stored; only negative values are ignored.
void TCustomFFmpeg::SetAudioVolume(int AValue) {
    if (AValue >= 0)
        Settings.AudioVolume = AValue;
}

void TCustomFFmpeg::SetAudioSyncMethod(int AValue) {
    Settings.AudioSyncMethod = AValue;
}

void TCustomFFmpeg::SetVideoSyncMethod(int AValue) {
    Settings.VideoSyncMethod = AValue;
}

// Zero is ignored here, whereas the "muxdelay" row in the option table stores any number it can
// read.
void TCustomFFmpeg::SetMuxMaxDelay(float AValue) {
    if (AValue > 0)
        Settings.MuxMaxDelay = AValue;
}

void TCustomFFmpeg::SetMuxPreload(float AValue) {
    if (AValue > 0)
        Settings.MuxPreload = AValue;
}

// Replaces the whole list, orders it by end time and starts again at the range that ends first.
// The count and index must change together with the list, or they would refer to the old one.
void TCustomFFmpeg::SetHookRanges(const std::vector<THookRange>& ARanges) {
    HookRanges = ARanges;
    std::sort(HookRanges.begin(), HookRanges.end(),
              [](const THookRange& a, const THookRange& b) { return a.EndUS < b.EndUS; });
    HookRangeCount = int(HookRanges.size());
    HookRangeIndex = 0;
}

void TCustomFFmpeg::SetPreviewFlags(int AFlags) {
    // The window is let go outside the lock: a preview step on its way may still show a frame in
    // it, and the last owner frees it.
    std::shared_ptr<TPreviewer> dropped;
    // Declared after the pointer on purpose: locals are destroyed in reverse order, so the lock is
    // released before the previewer reference goes.
    std::lock_guard lock(PreviewLock);
    // The previewer is given up only when the preview bit goes from set to clear. Changes to other
    // bits leave it in place.
    if (AFlags != FPreviewFlags && (FPreviewFlags & pfPreview) && !(AFlags & pfPreview))
        dropped = std::move(FPreviewer);
    FPreviewFlags = AFlags;
}

int TCustomFFmpeg::GetPreviewFlags() {
    // Takes the same lock as SetPreviewFlags, so a reader on another thread sees either the old
    // flags or the new ones.
    std::lock_guard lock(PreviewLock);
    return FPreviewFlags;
}

// Target presets.

void TCustomFFmpeg::CheckNorm(int& ANorm, const std::string& ANormText,
                              const std::string& ADefaultNorm) {
    // The resulting number (0 PAL, 1 NTSC, 2 film) is used by SetTarget as an index into its rate
    // table. Any text other than these three, such as "auto", leads to detection: first the frame
    // rate setting, then the input streams, then the default.
    if (ANormText == "pal") {
        ANorm = 0;
        return;
    }
    if (ANormText == "ntsc") {
        ANorm = 1;
        return;
    }
    if (ANormText == "film") {
        ANorm = 2;
        return;
    }
    // Keeps the division below from dividing by zero. An explicitly named norm has returned by now
    // and does not depend on the frame rate.
    if (Settings.FrameRate.den == 0)
        throw FFmpegException("frame_rate is invalid.");
    // Expects frames per second times 1000, rounded. 30000/1001 becomes 29970 and 24000/1001
    // becomes 23976, both taken as NTSC. An exact 30 gives 30000, which matches nothing and
    // returns -1.
    auto normOf = [](int64_t fr) {
        if (fr == 25000)
            return 0;
        if (fr == 29970 || fr == 23976)
            return 1;
        return -1;
    };
    ANorm = normOf(
        int64_t(std::nearbyint(double(Settings.FrameRate.num) * 1000 / Settings.FrameRate.den)));
    // Both loop conditions test ANorm, so the search ends at the first video stream with a
    // recognised rate, in file and stream order.
    for (int f = 0; ANorm < 0 && f < InputFileCount; ++f) {
        for (int s = 0; ANorm < 0 && s < InputFiles[f]->StreamCount; ++s) {
            const AVCodecContext* c = InputFiles[f]->Codecs[s];
            // The numerator becomes the divisor below, so a time base without one must be skipped.
            if (!c || c->codec_type != AVMEDIA_TYPE_VIDEO || c->time_base.num == 0)
                continue;
            // The time base is the inverse of a rate, so 1/25 gives 25000 and counts as PAL.
            ANorm =
                normOf(int64_t(std::nearbyint(double(c->time_base.den) * 1000 / c->time_base.num)));
        }
    }
    if (ANorm < 0) {
        if (ADefaultNorm == "film")
            ANorm = 2;
        else if (ADefaultNorm == "ntsc")
            ANorm = 1;
        else
            ANorm = 0;
    }
    if (Settings.Verbose > 0)
        Log(1, FormatC("Assuming %s for target.", ANorm == 0 ? "PAL" : "NTSC"));
}

// Applies a preset through the same setters as single options. Whatever was set before is
// overwritten, apart from the aspect ratio and some channel counts, and options given afterwards
// change the preset.
void TCustomFFmpeg::SetTarget(const std::string& ATarget, const std::string& ANorm,
                              const std::string& ADefaultNorm) {
    int norm;
    // Has to come first, because detection reads the frame rate that the presets replace.
    CheckNorm(norm, ANorm, ADefaultNorm);
    static const char* const rates[3] = {"25", "30000/1001", "24000/1001"};
    // Film shares the picture sizes and GOP length of NTSC and differs only in its rate.
    const bool pal = norm == 0;
    std::string aspect;
    if (ATarget == "vcd") {
        SetVideoCodec("mpeg1video");
        SetAudioCodec("mp2");
        SetOutputFormat("vcd");
        SetFrameSize(pal ? "352x288" : "352x240");
        SetFrameRate(rates[norm]);
        // Both lengths cover about 0.6 seconds: 15 frames at 25 per second, 18 at 29.97.
        SetOption("gop", pal ? "15" : "18");
        SetOption("b", "1150000");
        SetOption("maxrate", "1150000");
        // The minimum and maximum equal the target rate, which asks for a constant bitrate.
        SetOption("minrate", "1150000");
        SetOption("bufsize", "327680");
        SetOption("ab", "224000");
        Settings.AudioSampleRate = 44100;
        Settings.AudioChannels = 2;
        SetOption("packetsize", "2324");
        // SetOption places this in the header dictionary instead of the codec defaults.
        SetOption("muxrate", "1411200");
        Settings.MuxPreload = 0.44f;
        aspect = "4:3";
    } else if (ATarget == "svcd") {
        SetVideoCodec("mpeg2video");
        SetAudioCodec("mp2");
        SetOutputFormat("svcd");
        SetFrameSize(pal ? "480x576" : "480x480");
        SetFrameRate(rates[norm]);
        SetOption("gop", pal ? "15" : "18");
        SetOption("b", "2040000");
        SetOption("maxrate", "2516000");
        SetOption("minrate", "0");
        SetOption("bufsize", "1835008");
        // SetOption recognises this flag and turns it into an encoder option, so the codec flags
        // stay unchanged.
        SetOption("flags", "+scan_offset");
        SetOption("ab", "224000");
        Settings.AudioSampleRate = 44100;
        // Only mono is raised to stereo; other channel counts are kept, unlike the vcd preset,
        // which forces two.
        if (Settings.AudioChannels == 1)
            Settings.AudioChannels = 2;
        SetOption("packetsize", "2324");
        aspect = "4:3";
    } else if (ATarget == "dvd") {
        SetVideoCodec("mpeg2video");
        SetAudioCodec("ac3");
        SetOutputFormat("dvd");
        SetFrameSize(pal ? "720x576" : "720x480");
        SetFrameRate(rates[norm]);
        SetOption("gop", pal ? "15" : "18");
        SetOption("b", "6000000");
        SetOption("maxrate", "9000000");
        SetOption("minrate", "0");
        SetOption("bufsize", "1835008");
        SetOption("ab", "448000");
        Settings.AudioSampleRate = 48000;
        if (Settings.AudioChannels == 1)
            Settings.AudioChannels = 2;
        SetOption("packetsize", "2048");
        SetOption("muxrate", "10080000");
        aspect = "16:9";
    } else if (ATarget == "dv" || ATarget == "dv50") {
        SetOutputFormat("dv");
        SetFrameSize(pal ? "720x576" : "720x480");
        // The dv50 target uses 4:2:2 for either norm; plain dv uses 4:2:0 for PAL and 4:1:1
        // otherwise.
        SetPixelFormat(ATarget == "dv50" ? "yuv422p" : pal ? "yuv420p" : "yuv411p");
        SetFrameRate(rates[norm]);
        Settings.AudioSampleRate = 48000;
        Settings.AudioChannels = 2;
    } else {
        throw FFmpegException("Unknown target type");
    }
    // A ratio chosen earlier takes precedence over the preset's. The dv presets leave the text
    // empty and so never set one.
    if (!aspect.empty() && Settings.FrameAspectRatio == 0) {
        SetAspectRatio(aspect);
        Log(1, "Assuming " + aspect + " for aspect ratio");
    }
}

// Splits an optional norm prefix from the target name: "pal-dvd" selects dvd with PAL. A plain
// "dvd" leaves the norm to detection, with NTSC when nothing matches.
void TCustomFFmpeg::SetTargetText(const std::string& AValue) {
    const std::string value = sys::Trim(AValue);
    for (const char* norm : {"pal", "ntsc", "film"}) {
        const std::string prefix = std::string(norm) + "-";
        if (value.compare(0, prefix.size(), prefix) == 0) {
            SetTarget(value.substr(prefix.size()), norm, "ntsc");
            return;
        }
    }
    SetTarget(value, "auto", "ntsc");
}

// Number-based entry to the presets: 1 to 3 select vcd, svcd and dvd, and any other target does
// nothing. A norm other than 1 or 2 means detection, so (3, 0, 1) asks for dvd with a detected
// norm and PAL as the fallback.
void TCustomFFmpeg::ApplyTarget(int ATarget, int ATargetNorm, int ADefaultNorm) {
    static const char* const targets[] = {"vcd", "svcd", "dvd"};
    if (ATarget < 1 || ATarget > 3)
        return;
    SetTarget(targets[ATarget - 1],
              ATargetNorm == 1   ? "pal"
              : ATargetNorm == 2 ? "ntsc"
                                 : "auto",
              ADefaultNorm == 1 ? "pal" : "ntsc");
}

} // namespace convert
