#pragma once
// The media probe: opens a media file, reads its stream information and tells how many streams of
// each media type it holds and where the first of each lies. It can also take over an input that
// someone else opened (the converter's, the player's) without taking ownership of it.
#include "platform/core/object.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <string>

namespace convert {

class TCustomAVProbe : public vcl::TObject {
public:
    TCustomAVProbe();
    ~TCustomAVProbe() override;

    // Takes over an open input that stays its owner's (null detaches).
    virtual void AttachContext(AVFormatContext* AContext);
    virtual void Close();

    void Init() {}
    // Opens the file (AFormat: the demuxer's name, "" to detect it) and reads its stream
    // information. False with LastErrMsg set when that fails; the probe is closed then.
    bool LoadFile(const std::string& AFileName, const std::string& AFormat = "");
    // The open input's file name; empty, with LastErrMsg "file not loaded.", while closed.
    std::string GetFileName();
    void CountStreams();
    // Raises vcl::Exception unless avcodec, avformat, avutil and swscale are loaded.
    void CheckLibraries();

    AVFormatContext* FormatContext = nullptr;
    bool OwnsContext = false;
    std::string LastErrMsg;
    std::string ForceFormat;
    // All -1 while no input is open.
    int StreamCount = -1;
    int ProgramCount = -1;
    int AudioStreamCount = -1;
    int VideoStreamCount = -1;
    int SubtitleStreamCount = -1;
    int FirstAudioStream = -1;
    int FirstVideoStream = -1;
    int FirstSubtitleStream = -1;
};

// Adds a frame grabber's state, which the player's build keeps. Nothing fills it yet; Close
// releases whatever it holds.
class TAVProbe : public TCustomAVProbe {
public:
    TAVProbe();
    ~TAVProbe() override;
    void Close() override;

    AVCodecContext* FDecoder = nullptr;
    SwsContext* FScaler = nullptr;
    uint8_t* FBuffer = nullptr;
    int FBufferSize = 0;
    bool FFlags[2] = {false, false};
    int FIndices[5] = {-1, -1, -1, -1, -1};
    int FLastCounter = 0;
};

} // namespace convert
