// Video and subtitle decoding, the picture queue, and the display refresh that shows each picture
// when it is due, in step with the sound.
#include "convert/avcodec_stubs.h"
#include "convert/avformat_stubs.h"
#include "convert/avutil_stubs.h"
#include "convert/libsdl.h"
#include "convert/swscale_stubs.h"
#include "platform/gdi/bitmap.h"
#include "player/ffplay_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

namespace corvella {

namespace ff = convert::ff;
namespace sdl = convert::sdl;

namespace {

// Guards displayProbe, which SetDisplayProbe replaces and DisplayVideoPicture calls while holding
// this lock.
std::mutex displayProbeLock;
TDisplayProbe displayProbe;

// The largest gap between two pictures' time stamps that is taken as their distance.
constexpr double MaxFrameGap = 2.0;
// Beyond this the pictures are not kept in step with the sound.
constexpr double NoSyncThreshold = 10.0;
// Pictures that fall this far behind their own timing start it again from now.
constexpr double MaxTimingLag = 0.1;
// The longest the refresh waits for a picture without looking at the sound's clock again (which
// jumps with a seek).
constexpr double MaxRefreshWait = 0.1;

// The overlay's planes as a YUV 4:2:0 picture: YV12 keeps V before U.
void OverlayPicture(SDL_Overlay* AOverlay, uint8_t* AData[3], int ALinesize[3]) {
    AData[0] = AOverlay->pixels[0];
    AData[1] = AOverlay->pixels[2];
    AData[2] = AOverlay->pixels[1];
    ALinesize[0] = AOverlay->pitches[0];
    ALinesize[1] = AOverlay->pitches[2];
    ALinesize[2] = AOverlay->pitches[1];
}

} // namespace

// Waits while DisplayVideoPicture is inside the old probe, so that one is no longer running once
// this returns. The lock is not recursive: a probe must not call this function from within itself.
void SetDisplayProbe(TDisplayProbe AProbe) {
    std::lock_guard lock(displayProbeLock);
    displayProbe = std::move(AProbe);
}

// ---------------------------------------------------------------------------------------------
// Pure rules of the display

TRefreshStep DecideRefresh(TFrameTiming& ATiming, double APts, double ADuration, bool ARestart,
                           bool ASync, double AMasterClock, double ANow) {
    // With no sound to follow, the first picture after a start or a seek is shown at once and
    // becomes the new origin of the timing. LastDelay is kept, to serve as the distance if the
    // next time stamp gives none that can be used.
    if (ARestart && !ASync) {
        ATiming.FrameTimer = ANow;
        ATiming.LastPts = APts;
        return {raShow, 0};
    }
    // The distance to the picture before is the time that one stays on the screen. A step
    // backwards, a repeated time stamp or a jump of MaxFrameGap or more says nothing about the
    // pace, so the last good distance stands in for it.
    double delay = APts - ATiming.LastPts;
    const bool plausible = delay > 0 && delay < MaxFrameGap;
    if (!plausible)
        delay = ATiming.LastDelay;
    if (ADuration <= 0)
        ADuration = delay;
    // Called once the picture is shown or dropped, not when it has to wait: a waiting picture
    // comes through here again, and must find LastPts still naming the picture before it. An
    // implausible distance is not remembered as LastDelay.
    auto commit = [&] {
        if (plausible)
            ATiming.LastDelay = delay;
        ATiming.LastPts = APts;
    };
    const double ahead = APts - AMasterClock;
    // In step with the sound, the master clock alone decides. With a time stamp of 5.00 and a
    // duration of 0.04, a clock at 4.98 gives a wait of 0.02, one at 5.03 shows the picture, and
    // one at 5.05 drops it. A distance of NoSyncThreshold or more falls through to the pictures'
    // own timing below.
    if (ASync && std::fabs(ahead) < NoSyncThreshold) {
        if (ahead > 0)
            return {raWait, ahead};
        commit();
        // Keeps the frame timer current while the sound leads, so that the pictures' own timing
        // can carry on from here when the sound's clock stops being available.
        ATiming.FrameTimer = ANow;
        // The sound has gone past the whole time of this picture: the next one is due.
        return {-ahead > ADuration ? raDrop : raShow, 0};
    }
    // From here on the pictures keep their own pace: this one is due one distance after the moment
    // at which the one before was due.
    const double due = ATiming.FrameTimer + delay;
    if (ANow < due)
        return {raWait, due - ANow};
    commit();
    // The timer moves to the due time and not to now, so small delays do not add up. With the
    // timer at 10.00 and a distance of 0.04, a picture handled at 10.05 leaves it at 10.04 and the
    // next is due at 10.08. One handled at 10.20 is more than MaxTimingLag late and sets the timer
    // to 10.20, which avoids a burst of pictures catching up.
    ATiming.FrameTimer = ANow - due > MaxTimingLag ? ANow : due;
    return {raShow, 0};
}

// Takes 64-bit sides so that the product is formed without overflow: 50000 x 50000 would already
// exceed a 32-bit int.
bool PictureTooLarge(int64_t AWidth, int64_t AHeight) {
    return AWidth > win::MAX_PICTURE_SIDE || AHeight > win::MAX_PICTURE_SIDE ||
           AWidth * AHeight > win::MAX_PICTURE_PIXELS;
}

std::string TooLargeMessage(const std::string& AFileName, int AWidth, int AHeight) {
    return AFileName + ": the picture of " + std::to_string(AWidth) + "x" +
           std::to_string(AHeight) + " is too large (at most " +
           std::to_string(win::MAX_PICTURE_SIDE) + " a side and " +
           std::to_string(win::MAX_PICTURE_PIXELS) + " pixels).";
}

// Fits a picture of the display aspect AAspect (width over height) into the area and centres it.
// The full height is tried first, then the full width if that is too wide. For 640x480 and 16:9,
// the height of 480 asks for a width of 852, which is too much, so the result is 640x360 with 60
// lines free above and below. AAspect must be above zero, since the second step divides by it.
SDL_Rect PictureRect(int ALeft, int ATop, int AWidth, int AHeight, double AAspect) {
    int height = AHeight;
    // Clearing the lowest bit makes the side even, rounding down: 853 becomes 852.
    int width = int(std::lrint(height * AAspect)) & ~1;
    if (width > AWidth) {
        width = AWidth;
        height = int(std::lrint(width / AAspect)) & ~1;
    }
    SDL_Rect rect;
    rect.x = Sint16(ALeft + (AWidth - width) / 2);
    rect.y = Sint16(ATop + (AHeight - height) / 2);
    // The fields are unsigned, so a negative side would turn into a huge one without the lower
    // bound of 0.
    rect.w = Uint16(std::max(width, 0));
    rect.h = Uint16(std::max(height, 0));
    return rect;
}

namespace {

constexpr int ScaleBits = 10;
constexpr int OneHalf = 1 << (ScaleBits - 1);
// Turns a factor into fixed point with ScaleBits fraction bits, rounded to nearest: 0.5 becomes
// 512. Adding 0.5 before the cut rounds correctly for positive values, which is why the
// conversions below negate the result and not the argument.
constexpr int Fix(double AValue) {
    return int(AValue * (1 << ScaleBits) + 0.5);
}

// Gives luma in the limited range. The factors come to 263, 516 and 100, so black yields 16 and
// white (879 * 255 + 16896) >> 10 = 235.
int RgbToY(int r, int g, int b) {
    return (Fix(0.29900 * 219.0 / 255.0) * r + Fix(0.58700 * 219.0 / 255.0) * g +
            Fix(0.11400 * 219.0 / 255.0) * b + (OneHalf + (16 << ScaleBits))) >>
           ScaleBits;
}

// Gives chroma centred on 128. The three factors come to -152, -298 and 450 and cancel out, so a
// grey yields exactly 128 and pure blue 240. The inputs may be sums over 1 << s pixels, which the
// larger shift divides out again; s is 0 for a single colour.
int RgbToU(int r, int g, int b, int s) {
    return ((-Fix(0.16874 * 224.0 / 255.0) * r - Fix(0.33126 * 224.0 / 255.0) * g +
             Fix(0.50000 * 224.0 / 255.0) * b + (OneHalf << s) - 1) >>
            (ScaleBits + s)) +
           128;
}

int RgbToV(int r, int g, int b, int s) {
    return ((Fix(0.50000 * 224.0 / 255.0) * r - Fix(0.41869 * 224.0 / 255.0) * g -
             Fix(0.08131 * 224.0 / 255.0) * b + (OneHalf << s) - 1) >>
            (ScaleBits + s)) +
           128;
}

// Mixes newValue over oldValue with alpha a from 0 to 255. newValue is a sum of 1 << s samples, so
// oldValue is scaled up to match and the division takes both scales out. With s = 2, an old value
// of 100, a sum of 800 (four samples of 200) and a = 128, the result is (400 * 127 + 800 * 128) /
// 1020 = 150.
int Blend(int a, int oldValue, int newValue, int s) {
    return ((oldValue << s) * (255 - a) + newValue * a) / (255 << s);
}

} // namespace

// Rewrites the palette in place from ARGB to alpha, Y, U and V, from the top byte down, which is
// the layout BlendSubtitleRect unpacks. It must run once per palette, because a second pass would
// take the YUV values for colours.
void PaletteToYUVA(uint32_t* APalette, int ACount) {
    for (int i = 0; i < ACount; ++i) {
        const uint32_t c = APalette[i];
        const int a = int(c >> 24), r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF),
                  b = int(c & 0xFF);
        const int y = RgbToY(r, g, b), u = RgbToU(r, g, b, 0), v = RgbToV(r, g, b, 0);
        APalette[i] = uint32_t(a) << 24 | uint32_t(y & 0xFF) << 16 | uint32_t(u & 0xFF) << 8 |
                      uint32_t(v & 0xFF);
    }
}

void BlendSubtitleRect(uint8_t* const AData[3], const int ALinesize[3], const AVSubtitleRect& ARect,
                       int AImageWidth, int AImageHeight) {
    if (!ARect.data[0] || !ARect.data[1] || AImageWidth <= 0 || AImageHeight <= 0)
        return;
    // The size is cut to the image first, and then the position is moved until the rectangle fits.
    // In an image 720 wide, a rectangle of width 100 at x = 700 is drawn whole at x = 620. A
    // rectangle larger than the image loses its right and bottom parts, since reading starts at
    // its first pixel.
    const int w = std::clamp(ARect.w, 0, AImageWidth);
    const int h = std::clamp(ARect.h, 0, AImageHeight);
    const int x = std::clamp(ARect.x, 0, AImageWidth - w);
    const int y = std::clamp(ARect.y, 0, AImageHeight - h);
    if (w == 0 || h == 0)
        return;
    const auto* palette = reinterpret_cast<const uint32_t*>(ARect.data[1]);
    // The palette entry of the rectangle's pixel (i, j), in the clipped rectangle's coordinates.
    auto entry = [&](int i, int j) { return palette[ARect.data[0][j * ARect.linesize[0] + i]]; };
    for (int j = 0; j < h; ++j) {
        uint8_t* row = AData[0] + (y + j) * ALinesize[0] + x;
        for (int i = 0; i < w; ++i) {
            const uint32_t e = entry(i, j);
            row[i] = uint8_t(Blend(int(e >> 24), row[i], int((e >> 16) & 0xFF), 0));
        }
    }
    // Each chroma sample covers the rectangle's pixels of its 2 x 2 block: 1, 2 or 4 of them.
    for (int cy = y >> 1; cy <= (y + h - 1) >> 1; ++cy) {
        for (int cx = x >> 1; cx <= (x + w - 1) >> 1; ++cx) {
            int count = 0, sumA = 0, sumU = 0, sumV = 0;
            for (int py = 2 * cy; py < 2 * cy + 2; ++py)
                for (int px = 2 * cx; px < 2 * cx + 2; ++px) {
                    // A rectangle that starts or ends on an odd coordinate covers part of a block.
                    // With x = 3 the first chroma column is 1, which spans pixels 2 and 3, and
                    // pixel 2 is left out.
                    if (px < x || px >= x + w || py < y || py >= y + h)
                        continue;
                    const uint32_t e = entry(px - x, py - y);
                    sumA += int(e >> 24);
                    sumU += int((e >> 8) & 0xFF);
                    sumV += int(e & 0xFF);
                    ++count;
                }
            // The covered part of a block is 1x1, 1x2, 2x1 or 2x2, so a count of 3 cannot occur
            // and the count is a power of two that Blend can shift by. The colours are averaged
            // over the covered pixels, while the alpha is divided by 4 throughout, so uncovered
            // pixels count as transparent. One opaque pixel out of four gives an alpha of 255 >> 2
            // = 63, which softens the edge.
            const int s = count == 4 ? 2 : count == 2 ? 1 : 0;
            uint8_t* u = AData[1] + cy * ALinesize[1] + cx;
            uint8_t* v = AData[2] + cy * ALinesize[2] + cx;
            *u = uint8_t(Blend(sumA >> 2, *u, sumU, s));
            *v = uint8_t(Blend(sumA >> 2, *v, sumV, s));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Video decode thread

int TEngine::TakePacket(TStreamState* AState, TPacketQueue& AQueue, AVPacket* APacket,
                        TPacketKind& AKind, int& ASerial, bool APictures) {
    // Paused, the decoders stop before their next packet until the pause ends; the video
    // decoder first goes on to the picture the last seek landed on, which the display shows.
    for (;;) {
        // The generation is read before the conditions and then handed to the wait, so that a wake
        // arriving between the two can be told from an older one. Keep this order.
        const uint64_t generation = AState->PauseWake.Generation();
        if (!AState->Paused || AQueue.Abort ||
            (APictures && AState->LandingQueuedSerial != AState->SeekSerial))
            break;
        AState->PauseWake.Wait(generation, IdleWaitUs);
    }
    return PacketQueueGet(AQueue, APacket, AKind, ASerial, -1);
}

// Offers the picture to the player's hook as a bitmap and converts the result into ADst. False
// means that nothing was written there, and QueuePicture then converts the frame itself. It runs
// on the video decode thread, with the overlay locked but without PictQMutex, so a slow handler
// holds up decoding and not the queue's lock.
bool TEngine::DoHook(TStreamState* AState, AVFrame* AFrame, uint8_t* const ADst[3],
                     const int ADstLinesize[3], double APts) {
    TCustomPlayer* player = AState->Player;
    if (!player->Hook || !player->OnHook || player->FDestroying)
        return false;
    if (!player->FHookConverter)
        player->FHookConverter = std::make_unique<convert::TBitmapConverter>();
    convert::TBitmapConverter& c = *player->FHookConverter;
    auto report = [&](const std::string& AMsg) {
        if (player->OnLog)
            player->OnLog(player, ltError, AMsg);
    };
    if (!convert::FrameToBitmap(c, AFrame->data, AFrame->linesize, AFrame->format, AFrame->height,
                                AFrame->width)) {
        report("Cannot initialize the toRGB conversion context");
        return false;
    }
    vcl::TCanvas* canvas = c.Bitmap->Canvas();
    // The handler gets microseconds counted from the start of the stream, while APts is in seconds
    // on the stream's own scale.
    const int64_t pts = std::llround(APts * 1000000) - AState->StartTime;
    std::string error;
    bool raised = false;
    canvas->Lock();
    try {
        // An exception derived from std::exception is held until the canvas is unlocked. Leaving
        // from inside the try block would keep the canvas locked.
        player->OnHook(player, c.Bitmap, pts);
    } catch (const std::exception& e) {
        raised = true;
        error = e.what();
    }
    canvas->Unlock();
    // Without a log handler the error is swallowed and the hook's picture used.
    if (raised && player->OnLog) {
        report("Error occurs OnHook: " + error);
        return false;
    }
    // The picture comes back from the bitmap, which the handler may have drawn on, through the
    // converter's buffer (which a picture passed through unconverted has not used yet).
    if (!convert::FillConverterPicture(c, AFrame->width, AFrame->height))
        return false;
    vcl::TBitmap* bitmap = c.Bitmap;
    // The handler has had the bitmap in its hands, so rows and row length are limited to what both
    // sides hold. Rows are copied one at a time because the bitmap and the converter's buffer may
    // be laid out with different pitches.
    const int rows = std::min(AFrame->height, bitmap->Height());
    const size_t rowBytes = std::min(size_t(c.PictureLinesize[0]), size_t(bitmap->Width()) * 3);
    for (int r = 0; r < rows; ++r)
        std::memcpy(c.PictureData[0] + size_t(r) * size_t(c.PictureLinesize[0]),
                    bitmap->ScanLine(r), rowBytes);
    c.SecondScaler = ff::sws_getCachedContext(
        c.SecondScaler, AFrame->width, AFrame->height, AVPixelFormat(c.PictureFormat),
        AFrame->width, AFrame->height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!c.SecondScaler) {
        report("Cannot initialize the fromRGB conversion context");
        return false;
    }
    ff::sws_scale(c.SecondScaler, c.PictureData, c.PictureLinesize, 0, AFrame->height, ADst,
                  ADstLinesize);
    return true;
}

// Waits for a free slot, fills it and makes it visible to the display. Returns 0 when decoding may
// go on, even if the picture was too large and got skipped, and -1 on abort or when the conversion
// cannot be set up, which ends the decode thread.
int TEngine::QueuePicture(TStreamState* AState, AVFrame* AFrame, double APts, double ADuration,
                          bool ARestart, int ASerial) {
    // A stream that grows beyond the largest picture mid-way is not shown from there on.
    if (PictureTooLarge(AFrame->width, AFrame->height)) {
        if (!AState->TooLargeLogged) {
            AState->TooLargeLogged = true;
            AState->Player->Log(ltError,
                                TooLargeMessage(AState->FileName, AFrame->width, AFrame->height));
        }
        return 0;
    }
    sdl::SDL_mutexP(AState->PictQMutex);
    // The wait has no time limit, so whoever sets VideoQ.Abort must also signal PictQCond or this
    // thread may sleep on. The flag is tested again after the loop because a free slot and an
    // abort both end it.
    while (AState->PictQSize >= PictureQueueSize && !AState->VideoQ.Abort)
        sdl::SDL_CondWait(AState->PictQCond, AState->PictQMutex);
    sdl::SDL_mutexV(AState->PictQMutex);
    if (AState->VideoQ.Abort)
        return -1;
    // The slot at the write index is filled without the mutex: the display does not read it until
    // PictQSize counts it.
    TQueuedPicture& vp = AState->PictQ[AState->PictQWIndex];
    const bool sizeChanged = vp.Width != AFrame->width || vp.Height != AFrame->height;
    // A slot keeps its overlay from picture to picture, and a new one is asked for when there is
    // none or the size changed. A slot whose overlay could not be made is not tried again at the
    // same size, which spares a round trip through the event thread for each picture.
    if ((!vp.Overlay && !vp.Failed) || sizeChanged) {
        // The overlay belongs to the screen surface: the event thread makes it.
        sdl::SDL_mutexP(AState->PictQMutex);
        vp.Allocated = 0;
        AState->WantedWidth = AFrame->width;
        AState->WantedHeight = AFrame->height;
        sdl::SDL_mutexV(AState->PictQMutex);
        SDL_Event event{};
        event.type = FF_ALLOC_EVENT;
        event.user.code = AState->Serial;
        event.user.data1 = AState;
        PushEvent(event);
        sdl::SDL_mutexP(AState->PictQMutex);
        // Sleeps until AllocPicture has answered for this slot. Allocated was cleared before the
        // event was pushed, so an answer that comes before this loop starts is seen and not lost.
        while (!vp.Allocated && !AState->VideoQ.Abort)
            sdl::SDL_CondWait(AState->PictQCond, AState->PictQMutex);
        sdl::SDL_mutexV(AState->PictQMutex);
        if (AState->VideoQ.Abort)
            return -1;
    }
    // A picture without an overlay skips the conversion but still takes its place in the queue, so
    // the video's position moves on and the end can be reached.
    if (SDL_Overlay* overlay = vp.Overlay) {
        sdl::SDL_LockYUVOverlay(overlay);
        uint8_t* data[3];
        int linesize[3];
        OverlayPicture(overlay, data, linesize);
        if (!DoHook(AState, AFrame, data, linesize, APts)) {
            // Source and target have the same size, so this changes the pixel format and does not
            // resize. The cached context is made anew when the frame's size or format changes.
            AState->ImgConvertCtx = ff::sws_getCachedContext(
                AState->ImgConvertCtx, AFrame->width, AFrame->height, AVPixelFormat(AFrame->format),
                AFrame->width, AFrame->height, AV_PIX_FMT_YUV420P, AState->Player->FScalerFlags,
                nullptr, nullptr, nullptr);
            if (!AState->ImgConvertCtx) {
                sdl::SDL_UnlockYUVOverlay(overlay);
                AState->Player->Log(ltError, "Cannot initialize the conversion context.");
                return -1;
            }
            ff::sws_scale(AState->ImgConvertCtx, AFrame->data, AFrame->linesize, 0, AFrame->height,
                          data, linesize);
        }
        sdl::SDL_UnlockYUVOverlay(overlay);
    }
    vp.Pts = APts;
    vp.Duration = ADuration;
    vp.Restart = ARestart;
    vp.Serial = ASerial;
    AState->PictQWIndex = (AState->PictQWIndex + 1) % PictureQueueSize;
    sdl::SDL_mutexP(AState->PictQMutex);
    // Counting the slot publishes it, so this has to come after the fields and the overlay are
    // complete. The refresh is asked for after that, or it might still find the queue empty.
    ++AState->PictQSize;
    sdl::SDL_mutexV(AState->PictQMutex);
    RequestRefresh(AState);
    return 0;
}

// The picture's time stamp, and the clock of the pictures to come.
int TEngine::OutputPicture(TStreamState* AState, AVFrame* AFrame, double APts, bool ARestart,
                           int ASerial) {
    // A picture without a time stamp (NaN) follows the one before; 0 is a time stamp like any
    // other (the first picture after a seek back to the start would else take the time of the
    // picture before the seek).
    if (!std::isnan(APts))
        AState->VideoClock = APts;
    else
        APts = AState->VideoClock;
    const AVRational rate = ff::av_guess_frame_rate(AState->IC, AState->VideoSt, AFrame);
    // The duration is the inverse of the frame rate, or the decoder's time base where the rate is
    // unknown. repeat_pict adds half a duration per unit: at 25 pictures a second, 0.04 becomes
    // 0.06 for a value of 1. VideoClock then holds the time that a following picture without a
    // time stamp will take.
    double frameDelay =
        rate.num && rate.den ? av_q2d(av_inv_q(rate)) : av_q2d(AState->VideoDec->time_base);
    frameDelay += AFrame->repeat_pict * (frameDelay * 0.5);
    AState->VideoClock += frameDelay;
    return QueuePicture(AState, AFrame, APts, frameDelay, ARestart, ASerial);
}

// Runs until the queue is aborted or a picture cannot be queued. Each packet is sent to the
// decoder, and then its pictures are taken out until it has no more to give, since one packet may
// yield none or several. Pictures carry the serial of the seek they belong to, by which
// VideoRefreshTimer recognises those from before a newer seek.
int TEngine::VideoDecodeThread(void* AArg) {
    auto* is = static_cast<TStreamState*>(AArg);
    AVCodecContext* dec = is->VideoDec;
    AVPacket* pkt = ff::av_packet_alloc();
    AVFrame* frame = ff::av_frame_alloc();
    int endSerial = 0;
    // The first picture, and the first after each seek, is shown as soon as it comes.
    bool restart = true;
    // A stream selected after a seek starts at that seek: pictures stamped before it go unseen.
    int seekSerial = is->VideoStartSerial;
    for (bool running = pkt && frame; running;) {
        TPacketKind kind;
        int serial = 0;
        if (TakePacket(is, is->VideoQ, pkt, kind, serial, true) < 0)
            break;
        if (kind == pkFlush) {
            // The decoder still holds reference pictures from the old position; without the flush
            // they would mix into the new one. Clearing endSerial forgets an end marker that the
            // seek has overtaken.
            ff::avcodec_flush_buffers(dec);
            endSerial = 0;
            restart = true;
            seekSerial = serial;
            continue;
        }
        // The end marker drains the decoder: it gives out the pictures it holds back.
        int ret = ff::avcodec_send_packet(dec, kind == pkEnd ? nullptr : pkt);
        if (kind == pkEnd)
            endSerial = serial;
        ff::av_packet_unref(pkt);
        if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF)
            continue;
        while ((ret = ff::avcodec_receive_frame(dec, frame)) >= 0) {
            const int64_t ts = frame->best_effort_timestamp;
            const double pts =
                ts == AV_NOPTS_VALUE ? NAN : double(ts) * av_q2d(is->VideoSt->time_base);
            const int queued = OutputPicture(is, frame, pts, restart, seekSerial);
            // Tells TakePacket that the seek's first picture has been dealt with, so a paused
            // decoder may now stop. It is set even if QueuePicture skipped the picture as too
            // large; otherwise the decoder would run on through the pause.
            if (restart)
                is->LandingQueuedSerial = seekSerial;
            restart = false;
            ff::av_frame_unref(frame);
            if (queued < 0) {
                running = false;
                break;
            }
        }
        if (ret == AVERROR_EOF) {
            // Drained: ready for more input after a seek.
            ff::avcodec_flush_buffers(dec);
            // EndToReport compares this serial with that of the input's end, and the refresh gives
            // it an occasion to be looked at once no more pictures arrive.
            is->VideoDrainedSerial = endSerial;
            RequestRefresh(is);
        }
    }
    ff::av_frame_free(&frame);
    ff::av_packet_free(&pkt);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Subtitle decode thread

void TEngine::FreeQueuedSubtitles(TStreamState* AState) {
    // Only queued entries are freed, and the write index stays put, so a subtitle being decoded
    // into the slot behind them is left alone. When the loop ends the read index has caught up
    // with the write index.
    while (AState->SubPQSize > 0) {
        ff::avsubtitle_free(&AState->SubPQ[AState->SubPQRIndex].Sub);
        AState->SubPQRIndex = (AState->SubPQRIndex + 1) % SubtitleQueueSize;
        --AState->SubPQSize;
    }
}

// Fills ASub and returns true only for a bitmap subtitle, whose rectangles the caller then owns
// through the queue. On false nothing is left to free, and the same slot can be used for the next
// packet. A packet without a time stamp counts as time 0.
bool TEngine::DecodeSubtitle(AVCodecContext* ADec, AVRational ATimeBase, AVPacket* APacket,
                             TQueuedSubtitle& ASub) {
    const double pts =
        APacket->pts == AV_NOPTS_VALUE ? 0 : double(APacket->pts) * av_q2d(ATimeBase);
    int got = 0;
    const int ret = ff::avcodec_decode_subtitle2(ADec, &ASub.Sub, &got, APacket);
    if (ret < 0 || !got)
        return false;
    // Text subtitles are not drawn.
    if (ASub.Sub.format != 0) {
        ff::avsubtitle_free(&ASub.Sub);
        return false;
    }
    ASub.Pts = pts;
    for (unsigned i = 0; i < ASub.Sub.num_rects; ++i) {
        AVSubtitleRect* rect = ASub.Sub.rects[i];
        // Converting the palette once here, on the decode thread, spares the display the work for
        // every picture the subtitle is drawn on. The count is kept to the 256 entries that 8-bit
        // pixels can address.
        if (rect->data[1])
            PaletteToYUVA(reinterpret_cast<uint32_t*>(rect->data[1]),
                          std::clamp(rect->nb_colors, 0, 256));
    }
    return true;
}

int TEngine::SubtitleDecodeThread(void* AArg) {
    auto* is = static_cast<TStreamState*>(AArg);
    AVPacket* pkt = ff::av_packet_alloc();
    for (bool running = pkt != nullptr; running;) {
        TPacketKind kind;
        int serial = 0;
        if (TakePacket(is, is->SubtitleQ, pkt, kind, serial, false) < 0)
            break;
        if (kind == pkFlush) {
            ff::avcodec_flush_buffers(is->SubtitleDec);
            continue;
        }
        if (kind != pkData)
            continue;
        sdl::SDL_mutexP(is->SubPQMutex);
        while (is->SubPQSize >= SubtitleQueueSize && !is->SubtitleQ.Abort)
            sdl::SDL_CondWait(is->SubPQCond, is->SubPQMutex);
        sdl::SDL_mutexV(is->SubPQMutex);
        if (is->SubtitleQ.Abort) {
            ff::av_packet_unref(pkt);
            break;
        }
        // Decodes straight into the slot at the write index, outside the mutex, so the display is
        // not held up. The slot belongs to this thread until SubPQSize counts it, and the index
        // moves on only after a success.
        if (DecodeSubtitle(is->SubtitleDec, is->SubtitleSt->time_base, pkt,
                           is->SubPQ[is->SubPQWIndex])) {
            is->SubPQWIndex = (is->SubPQWIndex + 1) % SubtitleQueueSize;
            sdl::SDL_mutexP(is->SubPQMutex);
            ++is->SubPQSize;
            sdl::SDL_mutexV(is->SubPQMutex);
        }
        ff::av_packet_unref(pkt);
    }
    ff::av_packet_free(&pkt);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Event thread

void TEngine::ScheduleRefresh(TStreamState* AState, int64_t ADelayUs) {
    // There is a single due time, so a new call replaces the one before. The delay is relative and
    // is stored as an absolute time in microseconds; NoRefresh switches the timer off.
    AState->RefreshDue = ADelayUs == NoRefresh ? NoRefresh : ff::av_gettime() + ADelayUs;
}

bool TEngine::RefreshScheduled(TCustomPlayer& APlayer) {
    std::lock_guard lock(APlayer.FStateLock);
    const TStreamState* is = APlayer.FStreamState;
    return is && (is->RefreshDue != NoRefresh || is->RefreshRequested);
}

void TEngine::RequestRefresh(TStreamState* AState) {
    // The flag is set before the wake, so the woken thread finds it. Both the decoder, for a new
    // picture or the end, and the timer's NoRefresh state rely on this to get a refresh going.
    AState->RefreshRequested = true;
    EventWaker().Wake();
}

int TEngine::OpenVideoSurface(TStreamState* AState) {
    TCustomPlayer* player = AState->Player;
    int w, h;
    // The player's own screen size wins, then the size of the video, then 640x480 where neither is
    // known, as for sound alone.
    if (player->ScreenWidth > 0) {
        w = player->ScreenWidth;
        h = player->ScreenHeight;
    } else if (AState->VideoDec && AState->VideoDec->width > 0) {
        w = AState->VideoDec->width;
        h = AState->VideoDec->height;
    } else {
        w = 640;
        h = 480;
    }
    SDL_Surface* screen =
        sdl::SDL_SetVideoMode(w, h, 0, SDL_HWSURFACE | SDL_ASYNCBLIT | SDL_HWACCEL | SDL_RESIZABLE);
    player->FScreen = screen;
    if (!screen) {
        player->Log(ltError, "SDL: could not set video mode.");
        return -1;
    }
    ClearSurface(screen);
    // SDL may give a surface of another size than was asked for, and the pictures are laid out by
    // the real one.
    AState->Width = screen->w;
    AState->Height = screen->h;
    return 0;
}

void TEngine::ClearSurface(SDL_Surface* AScreen) {
    if (!AScreen)
        return;
    sdl::SDL_FillRect(AScreen, nullptr, sdl::SDL_MapRGB(AScreen->format, 0, 0, 0));
    // Four zeros make SDL update the whole screen.
    sdl::SDL_UpdateRect(AScreen, 0, 0, 0, 0);
}

// The event thread's answer to FF_ALLOC_EVENT. It works on the slot at the write index, which
// stays the right one because the decoder waits in QueuePicture until Allocated is set.
void TEngine::AllocPicture(TStreamState* AState) {
    TCustomPlayer* player = AState->Player;
    sdl::SDL_mutexP(AState->PictQMutex);
    TQueuedPicture& vp = AState->PictQ[AState->PictQWIndex];
    const int w = AState->WantedWidth, h = AState->WantedHeight;
    if (vp.Overlay)
        sdl::SDL_FreeYUVOverlay(vp.Overlay);
    vp.Overlay = player->FScreen && w > 0 && h > 0
                     ? sdl::SDL_CreateYUVOverlay(w, h, SDL_YV12_OVERLAY, player->FScreen)
                     : nullptr;
    vp.Failed = vp.Overlay == nullptr;
    vp.Width = w;
    vp.Height = h;
    // Set on failure as well, since the decoder would otherwise wait for an overlay that is not
    // coming.
    vp.Allocated = 1;
    sdl::SDL_CondSignal(AState->PictQCond);
    sdl::SDL_mutexV(AState->PictQMutex);
    // Pictures are then queued without one and not shown.
    if (vp.Failed)
        player->Log(ltError, "SDL: could not create the picture overlay.");
}

void TEngine::DisplayVideoPicture(TStreamState* AState) {
    TQueuedPicture& vp = AState->PictQ[AState->PictQRIndex];
    SDL_Overlay* overlay = vp.Overlay;
    if (!overlay || !AState->VideoDec)
        return;
    const AVCodecContext* dec = AState->VideoDec;
    // Starts with the shape of a single pixel, from the stream if it states one, else from the
    // decoder, else square, and multiplies it by the picture's sides. For 720x576 with pixels of
    // 16:15 this gives 1.0667 * 1.25 = 1.333, a 4:3 display.
    double aspect = 0;
    if (AState->VideoSt->sample_aspect_ratio.num)
        aspect = av_q2d(AState->VideoSt->sample_aspect_ratio);
    else if (dec->sample_aspect_ratio.num)
        aspect = av_q2d(dec->sample_aspect_ratio);
    if (aspect <= 0)
        aspect = 1;
    aspect *= double(vp.Width) / double(vp.Height);
    const double pts = vp.Pts;
    if (AState->SubtitleSt) {
        sdl::SDL_mutexP(AState->SubPQMutex);
        if (AState->SubPQSize > 0) {
            TQueuedSubtitle& sp = AState->SubPQ[AState->SubPQRIndex];
            // start_display_time is in milliseconds after the subtitle's time stamp. The end is
            // not tested here: VideoRefreshTimer has ExpireSubtitles remove outdated entries
            // before it displays a picture.
            if (sp.Pts + double(sp.Sub.start_display_time) / 1000 <= pts) {
                sdl::SDL_LockYUVOverlay(overlay);
                uint8_t* data[3];
                int linesize[3];
                OverlayPicture(overlay, data, linesize);
                for (unsigned i = 0; i < sp.Sub.num_rects; ++i)
                    BlendSubtitleRect(data, linesize, *sp.Sub.rects[i], overlay->w, overlay->h);
                sdl::SDL_UnlockYUVOverlay(overlay);
            }
        }
        sdl::SDL_mutexV(AState->SubPQMutex);
    }
    SDL_Rect rect = PictureRect(AState->XLeft, AState->YTop, AState->Width, AState->Height, aspect);
    sdl::SDL_DisplayYUVOverlay(overlay, &rect);
    std::lock_guard lock(displayProbeLock);
    if (displayProbe) {
        // The probe gets the overlay locked so that it can read the pixels, subtitles included.
        sdl::SDL_LockYUVOverlay(overlay);
        displayProbe(pts, GetAudioClock(AState), overlay);
        sdl::SDL_UnlockYUVOverlay(overlay);
    }
}

void TEngine::DisplayAudioWave(TStreamState* AState) {
    TCustomPlayer* player = AState->Player;
    SDL_Surface* screen = player->FScreen;
    const int channels = AState->AudioDeviceChannels;
    if (!screen || channels <= 0 || AState->Width <= 0)
        return;
    std::vector<int16_t> ring;
    int start;
    {
        std::lock_guard lock(AState->SampleLock);
        // Works on a copy, so the lock on the samples is held for the search below but not for the
        // slower drawing.
        ring.assign(AState->SampleArray, AState->SampleArray + SampleArraySize);
        if (!AState->Paused) {
            const int bytesLeft = AState->AudioBufSize - AState->AudioBufIndex;
            int delay = bytesLeft / (2 * channels);
            const int64_t callbackTime = player->FAudioCallbackTime;
            if (callbackTime) {
                const auto elapsed = int16_t(ff::av_gettime() - callbackTime);
                delay += int(int64_t(elapsed) * AState->AudioDeviceRate / 1000000);
            }
            delay -= AState->Width / 2;
            // Going back at least Width sample frames leaves enough sound behind the starting
            // point to fill the whole width.
            if (delay < AState->Width)
                delay = AState->Width;
            // Brings an index into the ring, also from below zero, where % alone would give a
            // negative result: -1 becomes SampleArraySize - 1.
            auto wrap = [](int64_t i) {
                return int(((i % SampleArraySize) + SampleArraySize) % SampleArraySize);
            };
            const int s0 = wrap(int64_t(AState->SampleArrayIndex) - int64_t(delay) * channels);
            start = s0;
            int best = INT32_MIN;
            // Looks back over up to 1000 values of the first channel for the steepest fall through
            // zero: b and c must differ in sign, and a - d measures the drop around them. Starting
            // at such a point keeps a steady tone in place from one redraw to the next. If no
            // crossing is found, the start stays at s0.
            for (int k = 0; k < 1000; k += channels) {
                const int i = wrap(int64_t(s0) - k);
                const int a = ring[size_t(i)];
                const int b = ring[size_t(wrap(i + 4 * channels))];
                const int c = ring[size_t(wrap(i + 5 * channels))];
                const int d = ring[size_t(wrap(i + 9 * channels))];
                const int score = a - d;
                if (score > best && (b ^ c) < 0) {
                    best = score;
                    start = i;
                }
            }
            AState->LastWaveStart = start;
        } else {
            // Paused, the last starting point is used again, so a redraw shows the same wave.
            start = AState->LastWaveStart;
        }
    }
    const int left = AState->XLeft, top = AState->YTop;
    const int width = AState->Width, height = AState->Height;
    SDL_Rect area{Sint16(left), Sint16(top), Uint16(width), Uint16(height)};
    sdl::SDL_FillRect(screen, &area, sdl::SDL_MapRGB(screen->format, 0, 0, 0));
    const Uint32 white = sdl::SDL_MapRGB(screen->format, 255, 255, 255);
    const int h = height / channels;
    // Lets a full-scale sample reach 45% of the channel's band to either side of its middle, so
    // neighbouring channels do not touch. With h = 200 the scale is 90, and -32768 gives a bar of
    // 90 out of the 100 lines available.
    const int scale = h * 9 / 20;
    for (int ch = 0; ch < channels; ++ch) {
        int i = start + ch;
        const int y1 = top + ch * h + h / 2;
        for (int x = 0; x < width; ++x) {
            const int v = (ring[size_t(i)] * scale) >> 15;
            const int len = std::abs(v);
            SDL_Rect bar{Sint16(left + x), Sint16(v >= 0 ? y1 : y1 - len), 1, Uint16(len)};
            if (len > 0)
                sdl::SDL_FillRect(screen, &bar, white);
            i = (i + channels) % SampleArraySize;
        }
    }
    for (int ch = 1; ch < channels; ++ch) {
        SDL_Rect line{Sint16(left), Sint16(top + ch * h), Uint16(width), 1};
        sdl::SDL_FillRect(screen, &line, white);
    }
    sdl::SDL_UpdateRect(screen, left, top, Uint32(width), Uint32(height));
}

void TEngine::DisplayFrame(TStreamState* AState) {
    // The window is opened on first need. If that fails FScreen stays null, and the next call
    // tries again.
    if (!AState->Player->FScreen)
        OpenVideoSurface(AState);
    // The waveform, where it is switched on and there is sound, takes the place of the video
    // picture.
    if (AState->AudioSt && AState->ShowWaveform)
        DisplayAudioWave(AState);
    else if (AState->VideoSt)
        DisplayVideoPicture(AState);
}

namespace {

// Removes at most one subtitle per call, unless the subtitle stream changed, which empties the
// queue. Signalling SubPQCond wakes the decoder if it waits for a free slot.
void ExpireSubtitles(TStreamState* AState) {
    sdl::SDL_mutexP(AState->SubPQMutex);
    if (AState->SubtitleStreamChanged) {
        TEngine::FreeQueuedSubtitles(AState);
        AState->SubtitleStreamChanged = 0;
        sdl::SDL_CondSignal(AState->SubPQCond);
    } else if (AState->SubPQSize > 0) {
        const double now = AState->VideoCurrentPts;
        TQueuedSubtitle& sp = AState->SubPQ[AState->SubPQRIndex];
        const TQueuedSubtitle* next =
            AState->SubPQSize > 1 ? &AState->SubPQ[(AState->SubPQRIndex + 1) % SubtitleQueueSize]
                                  : nullptr;
        // A subtitle ends at its own end time or when the next one starts, whichever comes first.
        // One stamped 12.0 with an end_display_time of 3000 goes once the video is past 15.0, or
        // past 13.5 if the next one starts there.
        if (now > sp.Pts + double(sp.Sub.end_display_time) / 1000 ||
            (next && now > next->Pts + double(next->Sub.start_display_time) / 1000)) {
            ff::avsubtitle_free(&sp.Sub);
            AState->SubPQRIndex = (AState->SubPQRIndex + 1) % SubtitleQueueSize;
            --AState->SubPQSize;
            sdl::SDL_CondSignal(AState->SubPQCond);
        }
    }
    sdl::SDL_mutexV(AState->SubPQMutex);
}

// The refresh while nothing waits to be shown: now and then, so that the position goes on (a
// video that ends before its sound, a cover picture, the waveform), but not while paused or
// once the end was told.
int64_t IdleRefreshDelay(TStreamState* AState) {
    // A serial of 0 means the input has not ended, so it must not be taken as equal to an
    // EndReportedSerial that is still 0.
    const int end = AState->InputEndSerial;
    const bool still = AState->Paused || (end && AState->EndReportedSerial == end);
    return still ? NoRefresh : 40000;
}

} // namespace

// One turn of the display: looks at the oldest queued picture and shows it, drops it or leaves it
// waiting, then sets the time of the next turn. ComponentLock is held throughout, so the streams
// tested here stay as they are, and is released before DoPosition reports to the player.
void TEngine::VideoRefreshTimer(TStreamState* AState) {
    {
        std::lock_guard lock(AState->ComponentLock);
        if (AState->VideoSt) {
            sdl::SDL_mutexP(AState->PictQMutex);
            const int queued = AState->PictQSize;
            sdl::SDL_mutexV(AState->PictQMutex);
            // Without a picture the decoder asks for the refresh when it has queued one;
            // meanwhile the position is told now and then.
            if (queued == 0) {
                ScheduleRefresh(AState, IdleRefreshDelay(AState));
            } else {
                // Read without PictQMutex: the decoder does not write to a slot that PictQSize
                // still counts, and the read index is moved by this function.
                TQueuedPicture& vp = AState->PictQ[AState->PictQRIndex];
                const double pts = vp.Pts;
                TRefreshStep step{raDrop, 0};
                // A picture from before the last seek goes unseen.
                if (vp.Serial == AState->SeekSerial) {
                    std::lock_guard clock(AState->ClockLock);
                    const int64_t now = ff::av_gettime();
                    if (AState->Paused) {
                        // Paused, the picture on the screen stays, unless a seek landed since:
                        // its picture is shown at once. The pictures after it follow it when the
                        // pause ends, which adds the whole time paused to the frame timer.
                        step = {raWait, 0};
                        if (vp.Restart) {
                            step = {raShow, 0};
                            AState->Timing.FrameTimer = double(AState->PausedAt) / 1e6;
                            AState->Timing.LastPts = pts;
                        }
                    } else {
                        // Until sound plays (after the start or a seek, or where the sound has
                        // ended), the pictures follow their own time stamps.
                        double master = 0;
                        const bool sync = AState->AudioSt && GetSyncClock(AState, now, master);
                        step = DecideRefresh(AState->Timing, pts, vp.Duration, vp.Restart, sync,
                                             master, double(now) / 1e6);
                    }
                    if (step.Action != raWait) {
                        vp.Restart = false;
                        // Recorded for a late picture that is dropped as well, so that the
                        // position and the subtitles keep up with the sound. Pictures from before
                        // a seek do not get here and leave the position alone.
                        AState->VideoCurrentPts = pts;
                        AState->VideoCurrentPtsTime = now;
                        AState->VideoClockHeld = false;
                    }
                }
                if (step.Action == raWait) {
                    // The sound's clock is read again at least this often: a seek moves it. Paused,
                    // the refresh waits to be asked.
                    ScheduleRefresh(AState,
                                    AState->Paused
                                        ? NoRefresh
                                        : std::llround(std::min(step.Wait, MaxRefreshWait) * 1e6));
                } else {
                    // Comes after VideoCurrentPts is set, which it compares with, and before the
                    // picture is drawn, so that an outdated subtitle is not blended in.
                    if (AState->SubtitleSt)
                        ExpireSubtitles(AState);
                    if (step.Action == raShow)
                        DisplayFrame(AState);
                    AState->PictQRIndex = (AState->PictQRIndex + 1) % PictureQueueSize;
                    sdl::SDL_mutexP(AState->PictQMutex);
                    // The slot is given back after the picture has been displayed. Earlier, the
                    // decoder could fill or replace the overlay while it was still being shown.
                    const int left = --AState->PictQSize;
                    sdl::SDL_CondSignal(AState->PictQCond);
                    sdl::SDL_mutexV(AState->PictQMutex);
                    ScheduleRefresh(AState, left ? NoRefresh : IdleRefreshDelay(AState));
                }
            }
        } else if (AState->AudioSt) {
            // The waveform stands still while paused and once the end was told.
            ScheduleRefresh(AState, IdleRefreshDelay(AState));
            DisplayFrame(AState);
        } else {
            ScheduleRefresh(AState, NoRefresh);
            return;
        }
    }
    AState->Player->DoPosition();
}

// Returns the serial of an end that has been played out and not yet reported, or 0. It does not
// mark the end as reported; the caller has to set EndReportedSerial, or the same end comes back on
// the next call.
int TEngine::EndToReport(TStreamState* AState) {
    const int end = AState->InputEndSerial;
    if (!end || AState->EndReportedSerial == end)
        return 0;
    std::lock_guard lock(AState->ComponentLock);
    if (AState->VideoStream < 0 && AState->AudioStream < 0)
        return 0;
    if (AState->VideoStream >= 0) {
        // Comparing serials, not flags, keeps an end reached before a seek from counting for the
        // input that follows. The decoder being drained is not enough, since its last pictures may
        // still wait in the queue, which is checked next.
        if (AState->VideoDrainedSerial != end)
            return 0;
        sdl::SDL_mutexP(AState->PictQMutex);
        const int queued = AState->PictQSize;
        sdl::SDL_mutexV(AState->PictQMutex);
        if (queued)
            return 0;
    }
    // With both streams present, the longer one decides: the end is reported when the sound has
    // been played as well.
    if (AState->AudioStream >= 0 && AState->AudioPlayedSerial != end)
        return 0;
    return end;
}

} // namespace corvella
