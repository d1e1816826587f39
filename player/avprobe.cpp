/*
 * Answers stream-type questions about the attached input and turns its container data into a
 * record and a readable report. The methods share FormatContext, which is null while detached. The
 * type queries, GetFileInfo and GetInfoText test it first and then log a line instead of failing.
 * GetInfoText prints the record that GetFileInfo fills, then appends DescribeStream's line for the
 * streams, grouped by program where the container has programs.
 */
#include "player/avprobe.h"

#include "convert/avcodec_stubs.h"
#include "convert/avformat_stubs.h"
#include "convert/avutil_stubs.h"
#include "convert/hesperix_utils.h"
#include "convert/unicode_protocol.h"
#include "player/ffutils.h"

#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace corvella {

namespace ff = convert::ff;

namespace {

void NotLoaded() {
    ff::av_log(nullptr, AV_LOG_INFO, "file not loaded.\n");
}

std::string Format(const char* AFormat, ...) __attribute__((format(printf, 1, 2)));
// The result is cut at 511 characters, as vsnprintf keeps the last byte of the buffer for the
// terminator.
std::string Format(const char* AFormat, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, AFormat);
    std::vsnprintf(buf, sizeof buf, AFormat, ap);
    va_end(ap);
    return buf;
}

// ", 25 tbr", ", 29.97 tbr", ", 90k tbn".
std::string RateText(double AValue, const char* ASuffix) {
    // Working in whole hundredths avoids comparing doubles: 29.97 gives 2997, whose remainder by
    // 100 keeps the decimals; 25 gives 2500 and prints whole; 90000 gives 9000000, a multiple of
    // 100000, and prints as 90k.
    const int64_t r = std::llround(AValue * 100);
    if (r % 100 != 0)
        return Format(", %3.2f %s", AValue, ASuffix);
    if (r % 100000 != 0)
        return Format(", %1.0f %s", AValue, ASuffix);
    return Format(", %1.0fk %s", AValue / 1000, ASuffix);
}

// "S.uuuuuu" of a time in microseconds.
std::string SecondsText(int64_t AMicroseconds) {
    // The precision pads the fraction with zeros: 1050000 becomes "1.050000", not "1.50000".
    return Format("%" PRId64 ".%.6" PRId64, AMicroseconds / 1000000,
                  ff::av_rescale(AMicroseconds % 1000000, 1000000, 1000000));
}

// atoi stops at the first character that is no digit, so a date "2008-05-01" yields 2008 and a
// track "3/12" yields 3. Text without a leading number yields 0, which GetInfoText leaves out just
// like -1.
int NumberOf(const std::string& AText) {
    return AText.empty() ? -1 : std::atoi(AText.c_str());
}

} // namespace

bool TAVProbe::IsStreamType(int AStreamIndex, int AType) {
    if (!FormatContext) {
        NotLoaded();
        return false;
    }
    // The negative test must come before the cast, and both before the array access below.
    if (AStreamIndex < 0 || unsigned(AStreamIndex) >= FormatContext->nb_streams) {
        ff::av_log(nullptr, AV_LOG_ERROR, "stream index #%d is invalid.\n", AStreamIndex);
        return false;
    }
    return FormatContext->streams[AStreamIndex]->codecpar->codec_type == AType;
}

bool TAVProbe::IsAudioStream(int AStreamIndex) {
    return IsStreamType(AStreamIndex, AVMEDIA_TYPE_AUDIO);
}

bool TAVProbe::IsVideoStream(int AStreamIndex) {
    return IsStreamType(AStreamIndex, AVMEDIA_TYPE_VIDEO);
}

bool TAVProbe::IsSubtitleStream(int AStreamIndex) {
    return IsStreamType(AStreamIndex, AVMEDIA_TYPE_SUBTITLE);
}

void TAVProbe::GetFileInfo(TAVFileInfo& AInfo) {
    // Clears what an earlier call left in the caller's record, so tags missing here don't show old
    // values.
    AInfo = TAVFileInfo{};
    if (!FormatContext) {
        // The default is 0, meaning no creation time; -1 marks the detached case.
        AInfo.TimeStamp = -1;
        NotLoaded();
        return;
    }
    const AVFormatContext* ic = FormatContext;
    AInfo.StartTime = ic->start_time == AV_NOPTS_VALUE ? -1 : ic->start_time;
    AInfo.Duration = ic->duration == AV_NOPTS_VALUE ? -1 : ic->duration;
    AInfo.BitRate = ic->bit_rate;
    const AVDictionary* m = ic->metadata;
    const std::string created = GetMetadataText(m, "creation_time", "");
    int64_t us = 0;
    // The parsed time is in microseconds since 1970, hence the division. A text that doesn't parse
    // leaves the default 0.
    if (!created.empty() && ff::av_parse_time(&us, created.c_str(), 0) >= 0)
        AInfo.TimeStamp = us / 1000000;
    // The libraries of today name some keys anew.
    AInfo.Year = NumberOf(GetMetadataText(m, "year", GetMetadataText(m, "date", "")));
    AInfo.Track = NumberOf(GetMetadataText(m, "track", ""));
    AInfo.Title = GetMetadataText(m, "title", "");
    AInfo.Author = GetMetadataText(m, "author", GetMetadataText(m, "artist", ""));
    AInfo.Copyright = GetMetadataText(m, "copyright", "");
    AInfo.Comment = GetMetadataText(m, "comment", "");
    AInfo.Album = GetMetadataText(m, "album", "");
    AInfo.Genre = GetMetadataText(m, "genre", "");
}

std::string TAVProbe::DescribeStream(int AStreamIndex) {
    // The context and the index are used unchecked: the caller must be attached and pass an index
    // below nb_streams, as GetInfoText does.
    const AVFormatContext* ic = FormatContext;
    const AVStream* st = ic->streams[AStreamIndex];
    const AVCodecParameters* par = st->codecpar;
    std::string line = Format("Stream #%d", AStreamIndex);
    if (ic->iformat->flags & AVFMT_SHOW_IDS)
        line += Format("[0x%x]", st->id);
    const std::string language = GetMetadataText(st->metadata, "language", "");
    if (!language.empty())
        line += "(" + language + ")";
    // The gcd is 0 only when both terms are 0, so the test also prevents a division by zero. A
    // time base of 2/50 prints as 1/25.
    const int g = ff::av_gcd(st->time_base.num, st->time_base.den);
    if (g)
        line += Format(", %d/%d", int(st->time_base.num / g), int(st->time_base.den / g));
    char codec[256] = "";
    // avcodec_string wants a codec context while the stream holds only parameters, so a temporary
    // one is filled. If that fails, the codec text stays empty and the line goes on.
    AVCodecContext* ctx = ff::avcodec_alloc_context3(nullptr);
    if (ctx && ff::avcodec_parameters_to_context(ctx, par) >= 0)
        ff::avcodec_string(codec, sizeof codec, ctx, 0);
    line += std::string(": ") + codec;
    if (st->sample_aspect_ratio.num &&
        CompareRational(st->sample_aspect_ratio, par->sample_aspect_ratio) != 0) {
        int num = 0, den = 0;
        // Display ratio is the frame size times the pixel ratio: 720x576 with 64:45 gives
        // 46080:25920, reduced to 16:9. The widening to 64 bits keeps the products from
        // overflowing.
        ff::av_reduce(&num, &den, int64_t(par->width) * st->sample_aspect_ratio.num,
                      int64_t(par->height) * st->sample_aspect_ratio.den, 1024 * 1024);
        line = Format("%s, PAR %d:%d DAR %d:%d", line.c_str(), st->sample_aspect_ratio.num,
                      st->sample_aspect_ratio.den, num, den);
    }
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
        if (st->r_frame_rate.num && st->r_frame_rate.den)
            line += RateText(av_q2d(st->r_frame_rate), "tbr");
        if (st->time_base.num && st->time_base.den)
            line += RateText(1 / av_q2d(st->time_base), "tbn");
        if (ctx && ctx->time_base.num && ctx->time_base.den)
            line += RateText(1 / av_q2d(ctx->time_base), "tbc");
    }
    // Freed only here because the tbc text above still reads it; a null context is accepted.
    ff::avcodec_free_context(&ctx);
    if (st->start_time != AV_NOPTS_VALUE)
        line += ", StartTime: " +
                SecondsText(ff::av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q));
    if (st->duration != AV_NOPTS_VALUE)
        line += ", Duration: " +
                FormatMicroseconds(ff::av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q));
    else
        line += ", Duration: N/A";
    return line;
}

void TAVProbe::GetInfoText(std::string& AText) {
    AText.clear();
    if (!FormatContext) {
        NotLoaded();
        return;
    }
    const AVFormatContext* ic = FormatContext;
    auto add = [&](const std::string& ALine) { AText += ALine + "\r\n"; };
    const std::string fileName = convert::FromFFmpegFileName(ic->url ? ic->url : "");
    add("File Name: " + fileName);
    add(std::string("Format Name: ") + ic->iformat->name);
    add(std::string("Format Long Name: ") + (ic->iformat->long_name ? ic->iformat->long_name : ""));
    // Inputs without an I/O context or a known size fall through to the size of the file on disk,
    // if there is one.
    int64_t size = ic->pb ? ff::avio_size(ic->pb) : -1;
    if (size <= 0 && convert::WideFileExists(fileName))
        size = WideFileSize(fileName);
    add("File Size: " + FormatFileSize(size));
    TAVFileInfo info;
    GetFileInfo(info);
    if (info.StartTime != -1)
        add("StartTime: " + SecondsText(info.StartTime));
    add(info.Duration != -1 ? "Duration: " + FormatMicroseconds(info.Duration) : "Duration: N/A");
    add(info.BitRate >= 1 ? Format("Bit Rate: %" PRId64 " Kbps", info.BitRate / 1000)
                          : "Bit Rate: N/A");
    if (info.TimeStamp > 0)
        add("Time Stamp: " +
            FormatDateTimeText("yyyy-mm-dd hh:nn:ss", UnixTimeToDateTime(info.TimeStamp)));
    // The entries point into info, so it must outlive the loop; their order is the order of the
    // printed lines.
    const std::pair<const char*, const std::string*> texts[] = {
        {"Title", &info.Title},     {"Author", &info.Author}, {"Copyright", &info.Copyright},
        {"Comment", &info.Comment}, {"Album", &info.Album},   {"Genre", &info.Genre}};
    for (const auto& [name, value] : texts)
        if (!value->empty())
            add(std::string(name) + ": " + *value);
    if (info.Year > 0)
        add(Format("Year: %d", info.Year));
    if (info.Track > 0)
        add(Format("Track: #%d", info.Track));
    if (ic->nb_programs == 0) {
        for (unsigned i = 0; i < ic->nb_streams; ++i)
            add(DescribeStream(int(i)));
        return;
    }
    // A stream shared by two programs is listed under both, and one that belongs to no program
    // isn't listed.
    for (unsigned p = 0; p < ic->nb_programs; ++p) {
        const AVProgram* program = ic->programs[p];
        const AVDictionary* m = program->metadata;
        const std::string provider =
            GetMetadataText(m, "provider_name", GetMetadataText(m, "service_provider", "N/A"));
        const std::string name =
            GetMetadataText(m, "name", GetMetadataText(m, "service_name", "N/A"));
        add(Format("Program %d %s", program->id, (provider + "@" + name).c_str()));
        // DescribeStream doesn't check its index, so entries beyond the stream array are skipped
        // here.
        for (unsigned k = 0; k < program->nb_stream_indexes; ++k)
            if (program->stream_index[k] < ic->nb_streams)
                add(DescribeStream(int(program->stream_index[k])));
    }
}

} // namespace corvella
