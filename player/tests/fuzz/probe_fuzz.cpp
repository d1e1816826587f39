// Media from anywhere, as the player opens it: the bytes are a file that the libraries read
// through our own I/O context (the "unicode:" names). The player's probe describes it; each
// subtitle stream is decoded with the player's decoder settings, and the subtitle pictures are
// blended into a picture of the video's size, as the display does.
#include "convert/avcodec_stubs.h"
#include "convert/avformat_stubs.h"
#include "convert/avutil_stubs.h"
#include "convert/ffmpeg_loader.h"
#include "convert/unicode_protocol.h"
#include "platform/core/tests/fuzz/scratch_file.h"
#include "player/avprobe.h"
#include "player/ffmpeg_loader.h"
#include "player/ffplay_engine.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

using namespace corvella;
namespace ff = convert::ff;

namespace {

// The picture subtitles are drawn on: YUV 4:2:0.
struct TPicture {
    int Width, Height;
    std::vector<uint8_t> Planes[3];
    uint8_t* Data[3];
    int Linesize[3];
    TPicture(int AWidth, int AHeight) : Width(AWidth), Height(AHeight) {
        // Chroma sides round up, so an odd size still has a sample for its last column and row: 63
        // x 47 gives chroma planes of 32 x 24. Luma 16 with chroma 128 is black in limited range.
        const int cw = (AWidth + 1) / 2, ch = (AHeight + 1) / 2;
        Planes[0].assign(size_t(AWidth) * size_t(AHeight), 16);
        Planes[1].assign(size_t(cw) * size_t(ch), 128);
        Planes[2].assign(size_t(cw) * size_t(ch), 128);
        // These point into this object's own vectors, so a copy of the picture would still draw on
        // the original's planes.
        for (int i = 0; i < 3; ++i) {
            Data[i] = Planes[i].data();
            Linesize[i] = i == 0 ? AWidth : cw;
        }
    }
};

// Gives an opened decoder that the caller must free, or null when the codec has no decoder, or
// allocating, taking the parameters or opening fails.
AVCodecContext* OpenDecoder(const AVStream* AStream) {
    const AVCodec* codec = ff::avcodec_find_decoder(AStream->codecpar->codec_id);
    AVCodecContext* dec = codec ? ff::avcodec_alloc_context3(codec) : nullptr;
    if (!dec)
        return nullptr;
    bool opened = false;
    if (ff::avcodec_parameters_to_context(dec, AStream->codecpar) >= 0) {
        dec->pkt_timebase = AStream->time_base;
        ApplyDecoderSettings(dec);
        // Opening runs under the lock that also covers the stream search and the freeing of
        // decoders below.
        std::lock_guard lock(convert::CodecLock);
        opened = ff::avcodec_open2(dec, codec, nullptr) >= 0;
    }
    // Freeing also sets dec to null, so the return below reports the failure.
    if (!opened)
        ff::avcodec_free_context(&dec);
    return dec;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Runs once, at the first input. Without the libraries nothing would be tested, so the run
    // aborts instead of passing.
    static const bool loaded = [] {
        if (!PlayerLoader().LoadLibraries(PlayerLibraries)) {
            std::fprintf(stderr, "%s\n", PlayerLoader().GetLastErrMsg().c_str());
            std::abort();
        }
        ff::av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)loaded;
    static const std::string file = fuzztest::ScratchFolder() + "/clip";
    static const std::string path = std::string(convert::UnicodeUrlPrefix) + file;
    fuzztest::PutFile(file, data, size);

    AVFormatContext* ic = nullptr;
    if (convert::OpenInputContext(&ic, path.c_str(), nullptr, nullptr) < 0)
        return 0;
    int found;
    {
        // The stream search may open decoders itself, hence the codec lock.
        std::lock_guard lock(convert::CodecLock);
        found = ff::avformat_find_stream_info(ic, nullptr);
    }
    if (found < 0) {
        convert::CloseInputContext(&ic);
        return 0;
    }

    TAVProbe probe;
    probe.AttachContext(ic);
    std::string text;
    probe.GetInfoText(text);
    TAVFileInfo info;
    probe.GetFileInfo(info);
    // The subtitles land on the video's picture when the player would show it (and when the
    // fuzzer can afford it); else on a small one.
    int width = 64, height = 48;
    std::vector<AVCodecContext*> decoders(ic->nb_streams, nullptr);
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        // A stream may be of one kind or of none; two kinds at once contradict each other, and the
        // abort makes the fuzzer report the input.
        const int kinds = probe.IsAudioStream(int(i)) + probe.IsVideoStream(int(i)) +
                          probe.IsSubtitleStream(int(i));
        if (kinds > 1)
            std::abort();
        const AVCodecParameters* par = ic->streams[i]->codecpar;
        // The product is taken in 64 bits because two large int sides could overflow. 1280 x 720
        // is 921600 and passes; 1920 x 1080 is 2073600 and leaves the size as it was. The last
        // video stream that passes decides.
        if (probe.IsVideoStream(int(i)) && par->width > 0 && par->height > 0 &&
            !PictureTooLarge(par->width, par->height) &&
            int64_t(par->width) * par->height <= 2000000) {
            width = par->width;
            height = par->height;
        }
        if (probe.IsSubtitleStream(int(i)))
            decoders[i] = OpenDecoder(ic->streams[i]);
    }
    TPicture picture(width, height);
    AVPacket* pkt = ff::av_packet_alloc();
    for (int n = 0; pkt && n < 2000 && ff::av_read_frame(ic, pkt) >= 0; ++n) {
        const int index = pkt->stream_index;
        // Some formats add streams while packets are read, so an index can lie past the decoders
        // counted beforehand.
        if (index >= 0 && unsigned(index) < decoders.size() && decoders[size_t(index)]) {
            TQueuedSubtitle sub;
            if (TEngine::DecodeSubtitle(decoders[size_t(index)], ic->streams[index]->time_base, pkt,
                                        sub)) {
                for (unsigned r = 0; r < sub.Sub.num_rects; ++r)
                    BlendSubtitleRect(picture.Data, picture.Linesize, *sub.Sub.rects[r],
                                      picture.Width, picture.Height);
                ff::avsubtitle_free(&sub.Sub);
            }
        }
        // The same packet is filled again by the next read, so its data is released whether or not
        // it was decoded.
        ff::av_packet_unref(pkt);
    }
    ff::av_packet_free(&pkt);
    for (AVCodecContext*& dec : decoders)
        if (dec) {
            std::lock_guard lock(convert::CodecLock);
            ff::avcodec_free_context(&dec);
        }
    // The probe lives until the return, so it lets go of the context before that is closed.
    probe.AttachContext(nullptr);
    convert::CloseInputContext(&ic);
    return 0;
}
