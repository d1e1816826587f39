#pragma once
// The converter engine. One engine performs one conversion: it reads one or more input files and
// writes one or more output files, with the option set, stream records and transcoding loop of a
// command-line converter. Its state lives in the object, so several conversions run at once on
// their own threads; a failure raises FFmpegException instead of ending the process; the end, log
// lines, hooks and progress are reported through callbacks; another thread can stop it.
//
// The algorithms are carried over to the FFmpeg 5.1 API: streams carry codec parameters and the
// engine keeps a codec context of its own per stream, codecs are driven by send/receive, and
// options reach the libraries as dictionaries.
#include "convert/ffutils.h"
#include "convert/framehook.h"
#include "platform/core/thread.h"
#include "platform/vcl/sysutils.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vcl {
class TBitmap;
}

struct AVFilterContext;
struct AVFilterGraph;

namespace convert {

class FFmpegException : public vcl::Exception {
public:
    using vcl::Exception::Exception;
};

enum THookAction { haContinue, haIgnore, haStop };

// The priorities a conversion thread may take: tpIdle .. tpNormal.
using TConvertPriority = vcl::TThreadPriority;

inline constexpr int MAX_FILES = 20;
inline constexpr int MAX_STREAMS = 20;
inline constexpr int MAX_STREAM_MAPS = MAX_FILES * MAX_STREAMS;
inline constexpr int MAX_METADATA_MAPS = 20;
inline constexpr int MAX_HOOK_WORDS = 254;

struct TStreamMapRec {
    int FileIndex;
    int StreamIndex;
    int SyncFileIndex;
    int SyncStreamIndex;
};

struct TMetadataMapRec {
    int OutFile;
    int InFile;
};

struct THookRange {
    int64_t StartUS;
    int64_t EndUS;
};

// Preview flags: bit 0 the preview window, bit 1 the preview callback.
inline constexpr int pfPreview = 1;
inline constexpr int pfPreviewBitmap = 2;

class TCustomFFmpeg;

class TConvertThread : public vcl::TThread {
public:
    explicit TConvertThread(TCustomFFmpeg* AEngine);

protected:
    void Execute() override;

private:
    TCustomFFmpeg* FEngine;
};

// Polls the engine's worker until it has gone.
class TWaitThread : public vcl::TThread {
public:
    explicit TWaitThread(TCustomFFmpeg* AEngine);

protected:
    void Execute() override;

private:
    TCustomFFmpeg* FEngine;
};

// Reports the end of a task that never ran.
class TDoTerminateThread : public vcl::TThread {
public:
    explicit TDoTerminateThread(TCustomFFmpeg* AEngine);

protected:
    void Execute() override;

private:
    TCustomFFmpeg* FEngine;
};

// The settings the options change, with their values after a reset. They are named after the
// option that sets them.
struct TFFmpegSettings {
    // "f"
    const AVInputFormat* FileIFormat = nullptr;
    const AVOutputFormat* FileOFormat = nullptr;
    bool PgmyuvCompatibility = false;
    // "s", "aspect", "pix_fmt", "sample_fmt"
    int FrameWidth = 0;
    int FrameHeight = 0;
    double FrameAspectRatio = 0;
    int FramePixFmt = -1;
    int AudioSampleFmt = -1;
    // "padtop" .. "padright", "padcolor" (Y, U, V)
    int FramePadTop = 0;
    int FramePadBottom = 0;
    int FramePadLeft = 0;
    int FramePadRight = 0;
    int PaddingColor[3] = {16, 128, 128};
    // "croptop" .. "cropright"
    int FrameTopBand = 0;
    int FrameBottomBand = 0;
    int FrameLeftBand = 0;
    int FrameRightBand = 0;
    // "vframes", "aframes", "dframes" and subtitles, by media type (video, audio, data, subtitle)
    int MaxFrames[4] = {INT_MAX, INT_MAX, INT_MAX, INT_MAX};
    // "r"; a denominator of 0: none
    AVRational FrameRate = {0, 0};
    float VideoQScale = 0;
    // "intra_matrix", "inter_matrix": 64 coefficients, empty: none
    std::vector<uint16_t> IntraMatrix;
    std::vector<uint16_t> InterMatrix;
    std::string VideoRCOverride;
    bool VideoDisable = false;
    int VideoDiscard = 0;
    std::string VideoCodecName;
    unsigned VideoCodecTag = 0;
    bool SameQuality = false;
    bool DoDeinterlace = false;
    int TopFieldFirst = -1;
    int MeThreshold = 0;
    int IntraDCPrecision = 8;
    bool LoopInput = false;
    int LoopOutput = -1;
    bool QpHist = false;
    std::string VFilters;
    bool IntraOnly = false;
    int AudioSampleRate = 44100;
    int64_t ChannelLayout = 0;
    float AudioQScale = -99999.0f;
    bool AudioDisable = false;
    int AudioChannels = 2;
    std::string AudioCodecName;
    unsigned AudioCodecTag = 0;
    std::string AudioLanguage;
    bool SubtitleDisable = false;
    std::string SubtitleCodecName;
    std::string SubtitleLanguage;
    float MuxPreload = 0.5f;
    float MuxMaxDelay = 0.7f;
    // µs
    int64_t RecordingTime = INT64_MAX;
    int64_t StartTime = 0;
    int64_t InputTSOffset = 0;
    // "timestamp", seconds
    int64_t RecTimestamp = 0;
    bool DoHexDump = false;
    bool DoPktDump = false;
    bool DoPSNR = false;
    int DoPass = 0;
    std::string PassLogFileName;
    bool AudioStreamCopy = false;
    bool VideoStreamCopy = false;
    bool SubtitleStreamCopy = false;
    int VideoSyncMethod = -1;
    int AudioSyncMethod = 0;
    float AudioDriftThreshold = 0.1f;
    bool CopyTS = false;
    bool OptShortest = false;
    int VideoGlobalHeader = 0;
    std::string VStatsFileName;
    int OptProgramID = 0;
    int CopyInitialNonKeyframes = 0;
    bool RateEmu = false;
    int VideoChannel = 0;
    std::string VideoStandard;
    int AudioVolume = 256;
    bool ExitOnError = false;
    bool UsingVHook = false;
    int Verbose = 1;
    int ThreadCount = 1;
    bool InputSync = false;
    int64_t LimitFileSize = 0;
    bool ForceFPS = false;
    float DtsDeltaThreshold = 10.0f;
    int SwsFlags = SWS_BICUBIC;
};

// What the engine keeps per opened input beside the demuxer: a decoder context of its own for
// each stream it uses (at most MAX_STREAMS).
struct TInputFile {
    AVFormatContext* Context = nullptr;
    int StreamCount = 0;
    AVCodecContext* Codecs[MAX_STREAMS] = {};
};

// One stream of an output file: its codec context (the encoder, or the copied parameters), its
// private codec options, the bitstream filters named for it and, during a conversion, their
// contexts and the muxer's current time.
struct TOutputStream {
    AVCodecContext* Codec = nullptr;
    bool StreamCopy = false;
    AVDictionary* CodecOptions = nullptr;
    std::vector<std::string> BitstreamFilters;
    std::vector<AVBSFContext*> Filters;
    // The time the muxer has reached on this stream (end of the last packet), stream time base.
    int64_t CurrentPts = 0;
    int64_t LastDts = AV_NOPTS_VALUE;
    bool EncoderDrained = false;
    // Sound: what was decoded for it, s; of that, what it is to hold, as the sync left it
    // (samples dropped, silence added), s; the samples handed to its encoder; where its first
    // packet starts, stream time base, and the lengths of its packets, s. Pictures: how many were
    // repeats that kept them up with the sound.
    double SoundRead = 0;
    double SoundDue = 0;
    int64_t SamplesLaid = 0;
    int64_t SoundStart = AV_NOPTS_VALUE;
    double SoundLength = 0;
    int64_t KeptUpRepeats = 0;
};

// An output file. In join mode the same object stands in the output table once per input.
struct TOutputFile {
    AVFormatContext* Context = nullptr;
    std::string FileName;
    AVDictionary* HeaderOptions = nullptr;
    TOutputStream Streams[MAX_STREAMS];
    // The file did not exist before this conversion opened it: only then may it be deleted.
    bool CreatedFile = false;
    // What the file holds is no conversion's result (it failed): deleted with any content.
    bool Discard = false;
    // The pictures and sound blocks handed to its muxer: a file that got none holds nothing.
    int64_t MediaPackets = 0;
    // The muxer carries the sound with the pictures (it writes with each picture the sound before
    // it): the bytes of sound handed to it since its last picture wait in its queue.
    bool SoundWaitsForPictures = false;
    int64_t SoundWaiting = 0;
    // The file found at the name once it was opened (a device and an inode): what the conversion
    // writes, as long as the name still leads to it.
    bool Identified = false;
    uint64_t Device = 0;
    uint64_t Inode = 0;
};

struct TInputFileRec {
    int EndReached = 0;
    int FirstStream = 0;
    int StreamCount = 0;
};

struct TInputStreamRec {
    int FileIndex = 0;
    int StreamIndex = 0;
    AVStream* Stream = nullptr;
    AVCodecContext* Codec = nullptr;
    int Discard = 1;
    int DecodingNeeded = 0;
    int64_t Start = 0;
    int64_t NextPts = AV_NOPTS_VALUE;
    int64_t Pts = 0;
    // The offset its last time stamp was read with, µs: its file's, or the one before when
    // only another stream of the file jumped.
    int64_t ReadOffset = AV_NOPTS_VALUE;
    int AtStart = 1;
    int Flushed = 0;
    AVFilterContext* FilterOut = nullptr;
    AVFilterContext* FilterIn = nullptr;
    AVFilterGraph* FilterGraph = nullptr;
    AVFrame* PictureRef = nullptr;
    // "deinterlace": a yadif graph of the stream's own, made at its first picture.
    AVFilterGraph* Deinterlacer = nullptr;
    AVFilterContext* DeinterlaceIn = nullptr;
    AVFilterContext* DeinterlaceOut = nullptr;
    AVFrame* Deinterlaced = nullptr;
    int Quality = 0;
    // Decoded audio leaves as packed 16-bit samples at the decoder's rate and layout.
    SwrContext* Resampler = nullptr;
    int ResampleFormat = -1;
    int ResampleRate = 0;
    int ResampleChannels = 0;
    AVFrame* Frame = nullptr;
};

struct TOutputStreamRec {
    int FileIndex = 0;
    int StreamIndex = 0;
    int SourceIndex = 0;
    AVStream* Stream = nullptr;
    AVCodecContext* Codec = nullptr;
    TOutputFile* File = nullptr;
    TOutputStream* Out = nullptr;
    int EncodingNeeded = 0;
    int FrameNumber = 0;
    int SyncIndex = 0;
    int64_t SyncCount = 0;
    int VideoResample = 0;
    AVFrame* ScaledPicture = nullptr;
    SwsContext* Scaler = nullptr;
    int ResampleHeight = 0;
    int VideoCrop = 0;
    int TopBand = 0;
    int LeftBand = 0;
    int BottomBand = 0;
    int RightBand = 0;
    // The picture moved by the crop bands, as the encoder gets it.
    AVFrame* CropFrame = nullptr;
    // The picture shown last, as the encoder got it: a gap before the next is filled with it.
    AVFrame* LastPicture = nullptr;
    // The muxer lays the pictures one after another, whatever their time stamps, and plays its
    // sound beside them: while no picture comes, the last one is repeated as the sound goes on.
    // Set on the file's picture and sound streams.
    bool KeepsUpWithSound = false;
    int VideoPad = 0;
    int PadTop = 0;
    int PadBottom = 0;
    int PadLeft = 0;
    int PadRight = 0;
    int AudioResample = 0;
    // The muxer writes this stream's sound without its time stamps, beside pictures: sound that
    // starts late is preceded by silence.
    bool PadLateStart = false;
    SwrContext* Resampler = nullptr;
    int SampleFmtPair = -6;
    SwrContext* SampleFmtConverter = nullptr;
    AVAudioFifo* Fifo = nullptr;
    FILE* LogFile = nullptr;
    // The rate and channel count of the 16-bit samples the resampler was made for.
    int ResampleInRate = 0;
    int ResampleInChannels = 0;
    // Resampled samples on their way to the FIFO, and the frame handed to the encoder.
    AVFrame* ResampledFrame = nullptr;
    AVFrame* EncodeFrame = nullptr;
    // What the encoder said of its last frame (from the packets' quality side data): the
    // quality in lambda units, the picture type and the squared errors of the planes.
    int CodedQuality = 0;
    int CodedPictType = 0;
    uint64_t CodedError[4] = {};
    bool CodedErrorKnown = false;
};

using TBeforeHookEvent =
    std::function<void(vcl::TObject* Sender, int64_t APTS, THookAction& AHookAction)>;
using TCustomHookEvent =
    std::function<void(vcl::TObject* Sender, vcl::TBitmap* ABitmap, int AFrameNumber, int64_t APTS,
                       bool& AUpdate, bool& AStopHook)>;
using TFFmpegLogEvent =
    std::function<void(vcl::TObject* Sender, int ALevel, const std::string& AMsg)>;
using TPreviewBitmapEvent = std::function<void(vcl::TObject* Sender, vcl::TBitmap* ABitmap,
                                               int AFrameNumber, int64_t APTS)>;
using TFFmpegProgressEvent = std::function<void(
    vcl::TObject* Sender, int AFrameNumber, int AFPS, int ACurrentDuration, float AQuality,
    float ABitRate, int64_t ACurrentSize, int ATotalOutputDuration)>;

class TPreviewer;

// Held around the preview flags of every engine.
extern std::recursive_mutex PreviewLock;

class TCustomFFmpeg : public vcl::TObject {
public:
    TCustomFFmpeg();
    ~TCustomFFmpeg() override;

    // Engine life (ffmpeg.cpp).
    void Reset();
    void ResetOptions();
    void Cleanup();
    TConvertThread* Start(bool AThreaded, TConvertPriority APriority = vcl::tpNormal);
    void Convert();
    void Stop();
    // Marks every output file this engine created for deletion when it is closed.
    void DiscardOutputFiles();
    void TerminateAndWait();
    void DoTerminate();

    // Options (ffmpeg_options.cpp).
    void ParseOption(const std::string& AName, const std::string& AValue);
    bool SetOption(const std::string& AName, const std::string& AValue);
    bool SetIntOption(const std::string& AName, int AValue);
    void SetLogLevel(int ALevel);
    void SetFormat(const std::string& AValue);
    void SetInputFormat(const std::string& AValue);
    void SetOutputFormat(const std::string& AValue);
    void AddStreamMap(const std::string& AValue);
    void AddMetadataMap(const std::string& AValue);
    void SetRecordingTime(int64_t AValueUS);
    void SetRecordingTimeMS(int AValueMS);
    int64_t ParseTimeOrDuration(const std::string& AOption, const std::string& AText,
                                bool ADuration);
    void SetInputTSScale(const std::string& AValue);
    void AddMetadataPair(const std::string& AValue);
    void AddMetadata(const std::string& AKey, const std::string& AValue);
    void SetBitrate(const std::string& AName, const std::string& AValue);
    void SetFrameRate(const std::string& AValue);
    void SetFrameSize(const std::string& AValue);
    void SetAspectRatio(const std::string& AValue);
    void SetPixelFormat(const std::string& AValue);
    void SetSampleFormat(const std::string& AValue);
    void SetCropTop(int AValue);
    void SetCropBottom(int AValue);
    void SetCropLeft(int AValue);
    void SetCropRight(int AValue);
    void SetPadTop(int AValue);
    void SetPadBottom(int AValue);
    void SetPadLeft(int AValue);
    void SetPadRight(int AValue);
    void SetPadColor(int AValue);
    void SetQScale(float AValue);
    void SetPass(int AValue);
    void SetVideoCodec(const std::string& AValue);
    void SetAudioCodec(const std::string& AValue);
    void SetSubtitleCodec(const std::string& AValue);
    void SetVideoTag(const std::string& AValue);
    void SetAudioTag(const std::string& AValue);
    void ParseMatrix(std::vector<uint16_t>& AMatrix, const std::string& AValue);
    void EnableVStats();
    void AddVideoHook(const std::string& AValue);
    void AddBitstreamFilter(std::vector<std::string>& AChain, const std::string& AValue);
    void SetStartTime(int64_t AValueUS);
    void SetProgramID(int AValue);
    void SetAudioVolume(int AValue);
    void SetAudioSyncMethod(int AValue);
    void SetVideoSyncMethod(int AValue);
    void SetMuxMaxDelay(float AValue);
    void SetMuxPreload(float AValue);
    void SetHookRanges(const std::vector<THookRange>& ARanges);
    void SetPreviewFlags(int AFlags);
    int GetPreviewFlags();
    // Target presets.
    void SetTarget(const std::string& ATarget, const std::string& ANorm,
                   const std::string& ADefaultNorm);
    void SetTargetText(const std::string& AValue);
    void ApplyTarget(int ATarget, int ATargetNorm, int ADefaultNorm);

    // Inputs and outputs (ffmpeg_files.cpp).
    bool OpenInputFile(const std::string& AFileName);
    bool FindCodec(const std::string& AName, int AMediaType, bool AEncoder, AVCodecID& ACodecID);
    void ResetInputFileOptions();
    void CheckAudioVideoSubInputs(bool& AHasVideo, bool& AHasAudio, bool& AHasSubtitle,
                                  bool AFirstOnly);
    int OpenOutputFile(const std::string& AFileName, bool AJoin = false);
    void AddVideoStream();
    void AddAudioStream();
    void AddSubtitleStream();
    static bool FiltersKeepFrameSize(const std::string& AFilters);

    // The state that the conversion's callers read.
    bool Join = false;
    std::atomic<bool> Running{false};
    std::atomic<bool> StopRequested{false};
    std::atomic<bool> Finished{false};
    std::atomic<bool> Ended{false};
    bool ExceptionRaised = false;
    std::string ErrorMessage;
    // ms, -1 unknown
    int64_t TotalDuration = -1;
    std::string LastError;
    TBeforeHookEvent OnBeforeHook;
    TCustomHookEvent OnCustomHook;
    TFFmpegLogEvent OnLog;
    TPreviewBitmapEvent OnPreviewBitmap;
    TFFmpegProgressEvent OnProgress;
    vcl::TNotifyEvent OnTerminate;
    int64_t ProgressInterval = 500000;
    int64_t PreviewInterval = 100000;

    // Settings and tables; read by tests and by the component.
    TFFmpegSettings Settings;
    TInputFile* InputFiles[MAX_FILES] = {};
    int64_t InputTSOffset[MAX_FILES] = {};
    double InputTSScale[MAX_FILES][MAX_STREAMS] = {};
    const AVCodec* InputCodecs[MAX_STREAM_MAPS] = {};
    int InputFileCount = 0;
    int InputCodecCount = 0;
    TOutputFile* OutputFiles[MAX_FILES] = {};
    const AVCodec* OutputCodecs[MAX_STREAM_MAPS] = {};
    int OutputFileCount = 0;
    int OutputCodecCount = 0;
    TStreamMapRec StreamMaps[MAX_STREAM_MAPS] = {};
    int StreamMapCount = 0;
    TMetadataMapRec MetadataMaps[MAX_METADATA_MAPS] = {};
    int MetadataMapCount = 0;
    bool UsingFilters = false;
    std::vector<std::pair<std::string, std::string>> Metadata;
    // Statistics.
    int64_t VideoSize = 0;
    int64_t AudioSize = 0;
    int64_t ExtraSize = 0;
    int64_t DupFrames = 0;
    int64_t DropFrames = 0;
    TOptionContexts OptionContexts;
    // Options the 5.1 libraries take as private options: the MPEG muxers' "muxrate" and
    // "preload" for the next output's header, the mpeg2 encoder's "scan_offset" for the next
    // video stream.
    AVDictionary* PendingHeaderOptions = nullptr;
    AVDictionary* PendingVideoCodecOptions = nullptr;
    // The bitstream filter chains for the next stream of each type.
    std::vector<std::string> VideoBitstreamFilters;
    std::vector<std::string> AudioBitstreamFilters;
    std::vector<std::string> SubtitleBitstreamFilters;
    // Hooks.
    std::vector<std::string> HookArguments;
    int HookFrameCounter = 0;
    THookAction HookAction = haContinue;
    std::vector<THookRange> HookRanges;
    int HookRangeIndex = 0;
    int HookRangeCount = 0;

protected:
    // Conversion (ffmpeg_setup.cpp, ffmpeg_loop.cpp).
    void Transcode();
    void BuildInputStreams();
    void BuildOutputStreams();
    void MapOutputStreams();
    void ApplyStreamMap(TOutputStreamRec& AOst, int AMap);
    int MatchInputStream(TOutputStreamRec& AOst, int AFile);
    int FindProgramStream(int AMediaType, int AProgramID, int AFile);
    void SetupOutputCodecs();
    void SetupStreamCopy(TOutputStreamRec& AOst);
    void SetupEncoding(TOutputStreamRec& AOst, int AIndex);
    void OpenPassLogFile(TOutputStreamRec& AOst, int AIndex);
    void InitBitstreamFilters();
    void DumpStreamMapping();
    void OpenEncoders();
    void OpenDecoders();
    void InitInputPts();
    void ApplyMetadataMaps();
    void WriteHeaders();
    void CloseEncoders();
    void CloseDecoders();
    void FreeStreamTables();
    // Decodes a packet and hands on what it holds; without one, drains the decoder.
    int OutputPacket(TInputStreamRec& AIst, int AIstIndex, AVPacket* APacket);
    void HandOnFrame(TInputStreamRec& AIst, int AIstIndex, AVPacket* APacket, uint8_t* AData,
                     int ASize, AVFrame* APicture, AVSubtitle* ASubtitle);
    // Drains the encoders of the output streams of a type, once each.
    void DrainEncoders(AVMediaType AType);
    void WriteFrame(TOutputFile* AFile, AVPacket* APacket, AVCodecContext* ACodec,
                    TOutputStream& AStream);
    double GetSyncIpts(const TOutputStreamRec& AOst);
    // The length an input file's header tells, µs; 0 when it tells none.
    int64_t InputLengthUS(int AFile);
    // The longest jump of an input file's time stamps that an intact file of a format without
    // discontinuities can make: its whole length, at least the threshold; µs.
    double LongestGapUS(int AFile);
    double OutputStreamTime(const TOutputStreamRec& AOst);
    void JoinNextInput(int& ACurrentFile, bool& ALeave);
    // Raises when an output of the first ACount holds less of its sound than was decoded for it
    // (a muxer that writes its sound with its pictures drops what comes after the last picture).
    void CheckSoundHeld(int ACount);

    // Audio, video and subtitle output and the encoders (ffmpeg_output.cpp).
    void DoAudioOut(TOutputStreamRec& AOst, TInputStreamRec& AIst, uint8_t* ABuffer, int ASize);
    int DoVideoOut(TOutputStreamRec& AOst, TInputStreamRec& AIst, AVFrame* APicture);
    // Encodes and writes APicture at the stream's next frame time; the bytes written.
    int64_t WritePicture(TOutputStreamRec& AOst, AVFrame* APicture);
    // Repeats the last picture of the streams that keep up with the sound of ASound until they
    // are within ALag s of the sound laid down, no more often than the sound read lasts.
    void KeepUpWithSound(const TOutputStreamRec& ASound, double ALag);
    void DoSubtitleOut(TOutputStreamRec& AOst, TInputStreamRec& AIst, AVSubtitle* ASubtitle,
                       int64_t APts);
    // Encodes a frame (null: drains the encoder) and writes what comes out; the bytes written.
    int64_t EncodeAndWrite(TOutputStreamRec& AOst, AVFrame* AFrame, const char* AFailure);
    // Encodes the FIFO's samples in whole encoder frames, and with AWholeFramesOnly false the
    // rest as a last, shorter frame where the encoder takes one.
    void EncodeAudioFifo(TOutputStreamRec& AOst, bool AWholeFramesOnly);
    // Join mode: the samples short of a frame at the end of one input begin the next one's.
    void MoveAudioFifo(TOutputStreamRec& AFrom, TOutputStreamRec& ATo);

    // Deinterlacing, frame hooks and the filter graph (ffmpeg_filters.cpp).
    // A decoded picture (null: the stream's end) through deinterlacing, the hooks and the filter
    // graph to the output streams.
    void HandOnPicture(TInputStreamRec& AIst, int AIstIndex, AVPacket* APacket, AVFrame* APicture);
    void FilterPicture(TInputStreamRec& AIst, int AIstIndex, AVPacket* APacket, AVFrame* APicture);
    // The picture the frame hooks leave: APicture itself, or the hook buffer over a copy.
    AVFrame* PreProcessVideoFrame(TInputStreamRec& AIst, AVFrame* APicture);
    bool CustomHook(AVFrame* APicture, int64_t APts);
    void StopHooking();
    int ConfigureFilters(TInputStreamRec& AIst, TOutputStreamRec& AOst);
    bool LoadFrameHooks(const std::vector<std::string>& AArguments);
    void ReleaseFrameHooks();

    // Progress report, statistics file and preview frames (ffmpeg_report.cpp).
    void PrintReport(bool ALast);
    void DoVideoStats(TOutputStreamRec& AOst, int AFrameSize);
    void DoPreview(AVFrame* APicture, AVCodecContext* AEnc);
    void FreePreviewState();

    // Helpers.
    void Log(int ALevel, const std::string& AMsg);
    void NewVideoStream(TOutputFile* AFile);
    void NewAudioStream(TOutputFile* AFile);
    void NewSubtitleStream(TOutputFile* AFile);
    // AEncoder: the encoder the stream will have, whose own defaults its context starts from.
    TOutputStream& NewOutputStream(TOutputFile* AFile, AVMediaType AType, AVStream*& AStream,
                                   const AVCodec* AEncoder = nullptr);
    // The encoder named for a new stream (null when none is named: AID is then the codec the
    // format chooses for the name); raises when the name is unknown or of another type.
    const AVCodec* FindOutputEncoder(TOutputFile* AFile, AVMediaType AType,
                                     const std::string& AName, AVCodecID& AID);
    void AbortOutputFile(TOutputFile* AFile, bool ARegistered);
    void JoinInputs();
    void CloseOutputFile(TOutputFile* AFile);
    // Raises when an output file no longer is at its name (removed with its folder, moved away,
    // or another file put there): what the conversion wrote there is nowhere to be found.
    void CheckOutputsAtTheirNames(int ACount);
    void CloseInputFile(TInputFile* AFile);
    void AddOpenedCodec(std::list<AVCodecContext*>& AList, AVCodecContext* ACodec);
    void RemoveOpenedCodec(std::list<AVCodecContext*>& AList, AVCodecContext* ACodec);
    void CheckNorm(int& ANorm, const std::string& ANormText, const std::string& ADefaultNorm);

    // Per-conversion tables.
    std::vector<TInputFileRec> FFiles;
    std::vector<TInputStreamRec> FInputStreams;
    std::vector<TOutputStreamRec> FOutputStreams;
    int FGroupSize = 0;
    // Join mode: the group of the input being converted.
    int FCurrentGroup = 0;
    int64_t FTimerStart = 0;
    // The packet a copied packet is written through.
    AVPacket* FOutPacket = nullptr;
    // Buffers.
    std::vector<uint8_t> FDecodeBuffer;
    std::vector<uint8_t> FEncodeBuffer;
    int FEncodeBufferSize = 262144;
    // Every codec opened by the conversion and not yet closed, newest first.
    std::list<AVCodecContext*> FOpenedEncoders;
    std::list<AVCodecContext*> FOpenedDecoders;
    std::atomic<TConvertThread*> FWorkerThread{nullptr};
    std::mutex FWorkerLock;
    // Preview state: flags and the window under PreviewLock, times in µs.
    int FPreviewFlags = 0;
    int64_t FLastPreviewTime = 0;
    int64_t FCurrentTime = 0;
    TBitmapConverter FPreviewConverter;
    // Shared with a preview step on its way, so that a flag change on another thread never frees
    // the window under it.
    std::shared_ptr<TPreviewer> FPreviewer;
    // Hook state: the plug-ins, the hook picture buffer, the custom hook's converter.
    std::vector<TFrameHookEntry> FHooks;
    AVFrame* FHookFrame = nullptr;
    TBitmapConverter FHookConverter;
    // Audio padding, the subtitle encode buffer, the packet encoders give.
    std::vector<uint8_t> FSilence;
    std::vector<uint8_t> FSubtitleBuffer;
    AVPacket* FEncodedPacket = nullptr;
    // Quantiser histogram of "qphist", kept over the engine's conversions; "vstats" file.
    int FQpHistogram[52] = {};
    FILE* FVStatsFile = nullptr;

    friend class TConvertThread;
    friend class TWaitThread;
    friend class TDoTerminateThread;
};

// The engine's clock, µs.
int64_t EngineTimeUS();
// A metadata key of the old conventions ("author", "year") as the muxers read it now.
std::string MetadataKey(const std::string& AKey);
// The ticks per frame of an input stream's codec.
int InputTicksPerFrame(const TInputStreamRec& AIst);
// Scales packed signed 16-bit samples by AVolume / 256, rounded, limited to the sample range.
void ScaleVolume(int16_t* ASamples, int ACount, int AVolume);

} // namespace convert
