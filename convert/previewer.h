#pragma once
// The preview window: a small stay-on-top window that shows the frames a running conversion
// encodes, with the frame's time in its caption. Frames arrive on the conversion's thread and are
// shown on the main thread; the worker waits until each is drawn. The window is made with the
// first frame; once the user closes it, it takes no more frames.
#include "platform/vcl/graphics.h"
#include "platform/vcl/sysutils.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace vcl {
class TForm;
class TApplicationEvents;
} // namespace vcl

namespace convert {

class TPreviewer : public vcl::TObject {
public:
    TPreviewer();
    // The window goes on the main thread (the caller waits for it).
    ~TPreviewer() override;
    TPreviewer(const TPreviewer&) = delete;
    TPreviewer& operator=(const TPreviewer&) = delete;

    // Shows the bitmap with the time APTS (µs) in the caption; false once the user has closed the
    // window (then nothing is drawn). The bitmap must not change until it returns.
    bool ShowFrame(vcl::TBitmap* ABitmap, int ATaskIndex, int64_t APTS);
    bool Closed() const { return FClosed; }
    // The window (null before the first frame); main thread only.
    vcl::TForm* Window() const { return FWindow; }

    // "hh:mm:ss.zzz" for a time in µs, "N/A" for no time.
    static std::string PtsText(int64_t APTS);

private:
    void DisplayFrame();
    void CreateWindow();

    vcl::TForm* FWindow = nullptr;
    // Its own message hook, so that previewers come and go in any order.
    vcl::TApplicationEvents* FEvents = nullptr;
    std::atomic<bool> FClosed{false};
    vcl::TBitmap* FBitmap = nullptr;
    int FTaskIndex = -1;
    int64_t FPTS = 0;
    // What the window paints: a copy of the last frame, kept on the main thread.
    std::unique_ptr<vcl::TBitmap> FShown;
};

} // namespace convert
