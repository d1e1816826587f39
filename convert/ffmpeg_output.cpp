// Audio, video and subtitle output of re-encoded streams, the progress report and preview frames,
// and the frame-hook plug-ins. Re-encoding is not built yet: a conversion that would re-encode
// ends with a clear message at its first decoded frame, a filter graph cannot be set up, and no
// plug-in loads. Stream copy needs none of this.
#include "convert/ffmpeg.h"
#include "convert/hesperix_stubs.h"

namespace convert {

namespace {

[[noreturn]] void NotBuilt(const char* AWhat, const TOutputStreamRec& AOst) {
    throw FFmpegException(FormatC("Re-encoding %s is not supported yet (output stream #%d.%d)",
                                  AWhat, AOst.FileIndex, AOst.StreamIndex));
}

} // namespace

void TCustomFFmpeg::DoAudioOut(TOutputStreamRec& AOst, TInputStreamRec&, uint8_t*, int) {
    NotBuilt("audio", AOst);
}

int TCustomFFmpeg::DoVideoOut(TOutputStreamRec& AOst, TInputStreamRec&, AVFrame*) {
    NotBuilt("video", AOst);
}

void TCustomFFmpeg::DoSubtitleOut(TOutputStreamRec& AOst, TInputStreamRec&, AVSubtitle*, int64_t) {
    NotBuilt("subtitles", AOst);
}

void TCustomFFmpeg::PreProcessVideoFrame(TInputStreamRec&, AVFrame*) {
    ++HookFrameCounter;
}

int TCustomFFmpeg::ConfigureFilters(TInputStreamRec&, TOutputStreamRec&) {
    LastError = "video filter graphs are not supported yet";
    return -1;
}

void TCustomFFmpeg::PrintReport(bool) {}

void TCustomFFmpeg::DoVideoStats(TOutputStreamRec&, int) {}

bool TCustomFFmpeg::LoadFrameHooks(const std::vector<std::string>& AArguments) {
    // No plug-in loader yet: every hook fails to load.
    (void)AArguments;
    return false;
}

void TCustomFFmpeg::ReleaseFrameHooks() {
    HookArguments.clear();
}

void TCustomFFmpeg::FreePreviewState() {
    FLastPreviewTime = 0;
    FCurrentTime = 0;
}

} // namespace convert
