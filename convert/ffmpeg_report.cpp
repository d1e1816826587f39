// How far a running conversion is: the progress report with its status and summary lines, the
// "vstats" lines of encoded pictures, and the preview frames.
#include "convert/avcodec_stubs.h"
#include "convert/avformat_stubs.h"
#include "convert/avutil_stubs.h"
#include "convert/ffmpeg.h"
#include "convert/hesperix_stubs.h"
#include "convert/previewer.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cmath>

namespace convert {

namespace {

// Target of the rescaling calls below, which turn stream and picture times into microseconds.
const AVRational TimeBaseUS = {1, AV_TIME_BASE};

// Takes squared error as a fraction of the largest possible squared error and returns decibels:
// 0.001 gives 30, 1 gives 0, and an error of zero gives infinity.
double Psnr(double d) {
    return -10.0 * std::log(d) / std::log(10.0);
}

// A 64-bit count as the 32-bit value the events carry: the nearest one, never wrapped.
int Saturate(int64_t AValue) {
    return int(std::clamp<int64_t>(AValue, INT_MIN, INT_MAX));
}

} // namespace

// Gathers size, time and video counters into one status line, then hands the numbers to OnProgress
// or, without a handler, logs the text. Frame number, fps and quality stay -1 when the streams
// looked at hold no video.
void TCustomFFmpeg::PrintReport(bool ALast) {
    if (OutputFileCount <= 0 || !OutputFiles[0] || FOutputStreams.empty())
        return;
    int frameNumber = -1, fps = -1;
    float quality = -1.0f;
    int64_t totalSize = 0;
    if (AVIOContext* pb = OutputFiles[0]->Context->pb) {
        totalSize = ff::avio_size(pb);
        // An output that cannot tell its size returns a negative value; seeking by 0 from the
        // current position yields the bytes reached so far instead. If that fails too, the size
        // counts as 0.
        if (totalSize < 0)
            totalSize = ff::avio_seek(pb, 0, SEEK_CUR);
        totalSize = std::max<int64_t>(totalSize, 0);
    }
    std::string text;
    // The smallest positive output time, µs; none known yet: INT64_MAX.
    int64_t t1 = INT64_MAX;
    bool videoSeen = false;
    // In join mode the group of the input being converted holds the counters that grow.
    size_t first = 0, last = FOutputStreams.size();
    if (Join && FGroupSize > 0) {
        // With groups of 2 and six streams, group 1 covers indexes 2 and 3. Both bounds are capped
        // at the stream count, so a group past the end gives an empty loop.
        first = std::min(size_t(FCurrentGroup) * size_t(FGroupSize), last);
        last = std::min(first + size_t(FGroupSize), last);
    }
    for (size_t n = first; n < last; ++n) {
        TOutputStreamRec& ost = FOutputStreams[n];
        const AVCodecContext* enc = ost.Codec;
        if (enc->codec_type == AVMEDIA_TYPE_VIDEO) {
            // CodedQuality is in lambda units, 118 per quantizer step, so 236 shows as 2.0. A
            // stream that is not encoded shows -1.
            const float q = ost.EncodingNeeded ? float(ost.CodedQuality) / FF_QP2LAMBDA : -1.0f;
            if (videoSeen) {
                text += FormatC("q=%2.1f ", q);
            } else {
                const double elapsed = double(EngineTimeUS() - FTimerStart) / 1e6;
                frameNumber = ost.FrameNumber;
                // Nothing to tell before the first picture.
                if (frameNumber < 1)
                    return;
                // Stays 0 during the first second, when the quotient would be erratic; afterwards
                // it is rounded to nearest, so 100 pictures in 4 s give 25.
                fps = elapsed > 1 ? int(frameNumber / elapsed + 0.5) : 0;
                quality = q;
                text += FormatC("frame=%5d fps=%3d q=%3.1f ", frameNumber, fps, double(quality));
                if (ALast)
                    text += "L";
                if (Settings.QpHist) {
                    // Each report adds one sample, so the histogram counts reports rather than
                    // pictures. Counts are printed as one rounded log2 figure in hex: 7 samples
                    // show as 3, none as 0.
                    const long qp = std::lrint(double(ost.CodedQuality) / FF_QP2LAMBDA);
                    if (qp >= 0 && qp < 52)
                        ++FQpHistogram[qp];
                    for (int j = 0; j < 32; ++j)
                        text += FormatC("%X", int(std::lrint(std::log2(FQpHistogram[j] + 1.0))));
                }
                if (enc->flags & AV_CODEC_FLAG_PSNR) {
                    double errorSum = 0, scaleSum = 0;
                    text += "PSNR=";
                    for (int j = 0; j < 3; ++j) {
                        // The last report uses the encoder's error summed over the whole run, so
                        // the scale is multiplied by the picture count below; earlier reports use
                        // the error of a single picture.
                        double error = ALast ? double(enc->error[j]) : double(ost.CodedError[j]);
                        double scale = double(enc->width) * enc->height * 255.0 * 255.0;
                        if (ALast)
                            scale *= frameNumber;
                        // The two chroma planes are taken as a quarter of the luma size. The scale
                        // is computed afresh for each plane, so the division does not build up.
                        if (j)
                            scale /= 4;
                        errorSum += error;
                        scaleSum += scale;
                        text += FormatC("%c:%2.2f ", "YUV"[j], Psnr(error / scale));
                    }
                    text += FormatC("*:%2.2f ", Psnr(errorSum / scaleSum));
                }
                videoSeen = true;
            }
        }
        const int64_t t = ff::av_rescale_q(ost.Out->CurrentPts, ost.Stream->time_base, TimeBaseUS);
        // The stream that is furthest behind sets the reported time: with streams at 2.0 s and 1.8
        // s, t1 is 1800000.
        if (t > 0 && t < t1)
            t1 = t;
    }
    const bool known = t1 != INT64_MAX;
    // The floor of 10 ms keeps the bitrate from exploding on a tiny first timestamp.
    const double seconds = known ? std::max(double(t1) / 1e6, 0.01) : 0.0;
    if (OnProgress || Settings.Verbose > 0 || ALast) {
        const double bitrate = known ? double(totalSize) * 8 / seconds / 1000 : 0.0;
        text += FormatC("size=%8.0fkB time=%0.2f bitrate=%6.1fkbits/s", double(totalSize) / 1024,
                        seconds, bitrate);
        if (Settings.Verbose > 1)
            text += FormatC(" dup=%" PRId64 " drop=%" PRId64, DupFrames, DropFrames);
        if (OnProgress) {
            // No output time yet: 0, rather than a time no stream has reached.
            const int64_t ms = known ? std::max<int64_t>(t1, 10000) / 1000 : 0;
            OnProgress(this, frameNumber, fps, Saturate(ms), quality, float(bitrate), totalSize,
                       Saturate(TotalDuration));
        } else if (Settings.Verbose >= 0 && OnLog) {
            Log(1, text);
        }
    }
    if (ALast && Settings.Verbose >= 0 && OnLog) {
        // Overhead is what the file holds beyond the stream data and headers, relative to them:
        // 1050 bytes for 1000 of data is 5%. With no data it is given as 0 to avoid dividing by
        // zero.
        const double raw = double(AudioSize + VideoSize + ExtraSize);
        Log(1,
            FormatC("video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %f%%\r\n",
                    double(VideoSize) / 1024, double(AudioSize) / 1024, double(ExtraSize) / 1024,
                    raw > 0 ? 100.0 * (double(totalSize) - raw) / raw : 0.0));
    }
}

void TCustomFFmpeg::DoVideoStats(TOutputStreamRec& AOst, int AFrameSize) {
    // Opened on the first call and kept in FVStatsFile for later ones; mode "w" discards an
    // earlier file of that name.
    if (!FVStatsFile) {
        FVStatsFile = ff::my_fopen(Settings.VStatsFileName.c_str(), "w");
        if (!FVStatsFile)
            throw FFmpegException("fopen fail: " + Settings.VStatsFileName);
    }
    const AVCodecContext* enc = AOst.Codec;
    if (enc->codec_type != AVMEDIA_TYPE_VIDEO)
        return;
    FILE* f = FVStatsFile;
    ff::my_fprintf(f, "frame= %5d q= %2.1f ", AOst.FrameNumber,
                   double(AOst.CodedQuality) / FF_QP2LAMBDA);
    if (enc->flags & AV_CODEC_FLAG_PSNR)
        ff::my_fprintf(
            f, "PSNR= %6.2f ",
            Psnr(double(AOst.CodedError[0]) / (double(enc->width) * enc->height * 255.0 * 255.0)));
    ff::my_fprintf(f, "f_size= %6d ", AFrameSize);
    const double tb = av_q2d(enc->time_base);
    const double t1 = std::max(double(AOst.SyncCount) * tb, 0.01);
    // The rate if every picture had this size: 5000 bytes at 25 pictures per second give 1000
    // kbit/s. The average below divides all video bytes by the elapsed stream time instead.
    const double bitrate = double(AFrameSize) * 8 / tb / 1000;
    const double average = double(VideoSize) * 8 / t1 / 1000;
    ff::my_fprintf(f, "s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ",
                   double(VideoSize) / 1024, t1, bitrate, average);
    ff::my_fprintf(f, "type= %c\n",
                   ff::av_get_picture_type_char(AVPictureType(AOst.CodedPictType)));
}

// Shows a picture through OnPreviewBitmap or in the preview window, and switches the chosen way
// off when conversion or display fails.
void TCustomFFmpeg::DoPreview(AVFrame* APicture, AVCodecContext* AEnc) {
    // The flags and the window are taken under the lock and used without it: showing a frame
    // waits for the main thread, which may at that moment be changing the flags.
    int flags;
    std::shared_ptr<TPreviewer> previewer;
    {
        std::lock_guard lock(PreviewLock);
        flags = FPreviewFlags;
        previewer = FPreviewer;
    }
    const int64_t now = EngineTimeUS();
    FCurrentTime = now;
    // The first picture at once, then at most one per interval.
    if (FLastPreviewTime != 0 && now - FLastPreviewTime <= PreviewInterval)
        return;
    // With both flags set, an assigned handler wins over the window.
    const bool toCallback = (flags & pfPreviewBitmap) && OnPreviewBitmap;
    if (!toCallback && !(flags & pfPreview))
        return;
    // Set only once there is somewhere to show the picture, so calls with preview off do not use
    // up the interval.
    FLastPreviewTime = now;
    // The "no timestamp" marker is passed on as it is, since rescaling would turn it into an
    // ordinary-looking time.
    const int64_t pts = APicture->pts == AV_NOPTS_VALUE
                            ? AV_NOPTS_VALUE
                            : ff::av_rescale_q(APicture->pts, AEnc->time_base, TimeBaseUS);
    int cleared = 0;
    if (!FrameToBitmap(FPreviewConverter, APicture->data, APicture->linesize, AEnc->pix_fmt,
                       AEnc->height, AEnc->width)) {
        Log(0, "Cannot initialize the toRGB conversion context");
        cleared = toCallback ? pfPreviewBitmap : pfPreview;
    } else if (toCallback) {
        OnPreviewBitmap(this, FPreviewConverter.Bitmap, HookFrameCounter, pts);
    } else {
        if (!previewer) {
            // Created outside the lock, so the state is checked again under it. A window that is
            // not adopted is destroyed after the lock is released, because the guard is declared
            // later.
            auto made = std::make_shared<TPreviewer>();
            std::lock_guard lock(PreviewLock);
            // Switched off meanwhile: no window.
            if ((FPreviewFlags & pfPreview) && !FPreviewer)
                FPreviewer = made;
            previewer = FPreviewer;
        }
        if (previewer && !previewer->ShowFrame(FPreviewConverter.Bitmap, HookFrameCounter, pts))
            cleared = pfPreview;
    }
    if (cleared) {
        // Declared outside the locked block so that this reference to the window is let go only
        // after unlocking.
        std::shared_ptr<TPreviewer> dropped;
        {
            std::lock_guard lock(PreviewLock);
            // Clears just the failed bit in the current flags; writing back the copy taken earlier
            // would undo changes made meanwhile.
            FPreviewFlags &= ~cleared;
            if (cleared & pfPreview)
                dropped = std::move(FPreviewer);
        }
    }
}

// Moves the window out under the lock and releases it afterwards. Zeroing the last preview time
// lets the next picture show at once; the preview flags are kept.
void TCustomFFmpeg::FreePreviewState() {
    ResetBitmapConverter(FPreviewConverter);
    std::shared_ptr<TPreviewer> previewer;
    {
        std::lock_guard lock(PreviewLock);
        previewer = std::move(FPreviewer);
    }
    previewer.reset();
    FLastPreviewTime = 0;
    FCurrentTime = 0;
}

} // namespace convert
