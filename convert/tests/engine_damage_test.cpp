// Damaged and unusual downloads through the output types Tarnwick converts to: a time stamp that
// runs away, 5.1 sound, sound at 96 kHz, sound that starts after the picture, pictures larger than
// the program reads, a file cut inside its index, inputs a type cannot be written from, and a disk
// that fills.
#include "convert/avprobe.h"
#include "convert/tests/engine_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace convert;
using namespace engine_testing;
using convert_testing::RunTool;
using convert_testing::TempFolder;

// A copy of an FLV file in which AChange gives each video tag from number ATag (from 1) on its
// time stamp, from its number and its own stamp (ms).
std::string ChangeVideoTags(const std::string& AFrom, const std::string& ATo, int ATag,
                            const std::function<uint32_t(int, uint32_t)>& AChange) {
    std::ifstream in(AFrom, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t pos = 9 + 4;
    int count = 0;
    while (pos + 11 <= data.size()) {
        const auto byte = [&](size_t i) { return uint32_t(uint8_t(data[pos + i])); };
        const uint32_t size = byte(1) << 16 | byte(2) << 8 | byte(3);
        if ((byte(0) & 0x1f) == 9 && ++count >= ATag) {
            const uint32_t ms =
                AChange(count, byte(4) << 16 | byte(5) << 8 | byte(6) | byte(7) << 24);
            data[pos + 4] = char(ms >> 16);
            data[pos + 5] = char(ms >> 8);
            data[pos + 6] = char(ms);
            data[pos + 7] = char(ms >> 24);
        }
        pos += 11 + size + 4;
    }
    if (count < ATag)
        ADD_FAILURE() << AFrom << " has no video tag " << ATag;
    std::ofstream(ATo, std::ios::binary) << data;
    return ATo;
}

// A copy of an FLV file whose video tag number ATag (from 1) says AMilliseconds.
std::string StampVideoTag(const std::string& AFrom, const std::string& ATo, int ATag,
                          uint32_t AMilliseconds) {
    return ChangeVideoTags(AFrom, ATo, ATag, [&](int AIndex, uint32_t AMs) {
        return AIndex == ATag ? AMilliseconds : AMs;
    });
}

// A copy of an FLV file whose video tags from number ATag (from 1) on are AMilliseconds later.
std::string MoveVideoTags(const std::string& AFrom, const std::string& ATo, int ATag,
                          uint32_t AMilliseconds) {
    return ChangeVideoTags(AFrom, ATo, ATag,
                           [&](int, uint32_t AMs) { return AMs + AMilliseconds; });
}

// A copy of an FLV file whose header says it lasts ASeconds.
std::string StampLength(const std::string& AFrom, const std::string& ATo, double ASeconds) {
    std::ifstream in(AFrom, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The metadata's "duration": its name, then a number (type 0) of 8 bytes, big-endian.
    const size_t at = data.find("duration");
    if (at == std::string::npos || at + 8 + 9 > data.size() || data[at + 8] != 0) {
        ADD_FAILURE() << AFrom << " tells no length";
        return ATo;
    }
    uint64_t bits;
    std::memcpy(&bits, &ASeconds, sizeof bits);
    for (int i = 0; i < 8; ++i)
        data[at + 9 + i] = char(bits >> (56 - 8 * i));
    std::ofstream(ATo, std::ios::binary) << data;
    return ATo;
}

std::string ReadFile(const std::string& APath) {
    std::ifstream in(APath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Where each track of an MP4 whose index comes first ends, in file order: the index up to there
// tells that track and those before it.
std::vector<size_t> TrackEnds(const std::string& AData) {
    const auto box = [&](size_t APos, uint32_t& ASize, std::string& AType) {
        if (APos + 8 > AData.size())
            return false;
        ASize = 0;
        for (int i = 0; i < 4; ++i)
            ASize = ASize << 8 | uint8_t(AData[APos + i]);
        AType = AData.substr(APos + 4, 4);
        return ASize >= 8;
    };
    std::vector<size_t> ends;
    uint32_t size;
    std::string type;
    for (size_t pos = 0; box(pos, size, type); pos += size) {
        if (type != "moov")
            continue;
        uint32_t child;
        for (size_t at = pos + 8; at < pos + size && box(at, child, type); at += child)
            if (type == "trak")
                ends.push_back(at + child);
        break;
    }
    return ends;
}

// The sound's loudness over the file (or the part AWindow selects, as the tool's input options),
// dB RMS.
double SoundLevel(const std::string& APath, const std::vector<std::string>& AWindow = {}) {
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-nostdin"};
    args.insert(args.end(), AWindow.begin(), AWindow.end());
    args.insert(args.end(), {"-i", APath, "-map", "0:a", "-af", "astats", "-f", "null", "-"});
    std::string text;
    RunTool(args, &text, true);
    const size_t at = text.rfind("RMS level dB: ");
    if (at == std::string::npos) {
        ADD_FAILURE() << APath << " has no sound to measure";
        return -1e9;
    }
    return std::stod(text.substr(at + 14));
}

// What a conversion reported of its progress: the furthest time it wrote and the total it
// measured that against, ms. A conversion that writes beyond 12 s, or sets out to repeat a
// picture for longer, is stopped there.
struct Progress {
    int64_t furthest = 0;
    int64_t total = 0;
    bool overrun = false;
};

RunResult ConvertWatched(Options ALines, Progress& AProgress) {
    // At this verbosity each repeat is logged before it is written.
    ALines.insert(ALines.begin(), {"v", "3"});
    return Convert(ALines, [&](TCustomFFmpeg& AEngine) {
        AEngine.ProgressInterval = 0;
        AEngine.OnProgress = [&AProgress, &AEngine](vcl::TObject*, int, int, int ACurrent, float,
                                                    float, int64_t, int ATotal) {
            AProgress.furthest = std::max<int64_t>(AProgress.furthest, ACurrent);
            AProgress.total = ATotal;
            if (ACurrent > 12000) {
                AProgress.overrun = true;
                AEngine.StopRequested = true;
            }
        };
        AEngine.OnLog = [&AProgress, &AEngine](vcl::TObject*, int, const std::string& AMsg) {
            int repeats = 0;
            if (std::sscanf(AMsg.c_str(), "*** %d dup!", &repeats) == 1 && repeats > 12 * 30) {
                AProgress.overrun = true;
                AEngine.StopRequested = true;
            }
        };
    });
}

using EngineDamageTest = EngineTest;

// The 100th picture (4 s) of a 10 s clip says 10 hours, or every picture from it on is 10 hours
// late: the output lasts as long as the clip, its pictures too, for every type, and so does the
// work; the progress stays within the clip's length.
TEST_F(EngineDamageTest, ARunawayTimeStampIsADiscontinuity) {
    TempFolder dir;
    const uint32_t hours = 10 * 3600 * 1000;
    const std::string inputs[] = {
        StampVideoTag(In("engine_clip.flv"), dir / "jump.flv", 100, hours),
        MoveVideoTags(In("engine_clip.flv"), dir / "jump_stays.flv", 100, hours),
    };
    for (const std::string& input : inputs) {
        for (const OutputType& t : OutputTypes) {
            SCOPED_TRACE(input + " to " + t.name);
            const std::string out = dir / ("out" + t.extension);
            Progress progress;
            const RunResult run = ConvertWatched(TypeLines(t, input, out), progress);
            ASSERT_FALSE(progress.overrun);
            ASSERT_TRUE(run.finished) << run.error;
            EXPECT_NEAR(progress.total, 10000, 100);
            EXPECT_LE(progress.furthest, progress.total + 100);
            EXPECT_GT(progress.furthest, 9800);
            if (!t.video.empty()) {
                const std::vector<double> video = PacketTimes(out, "v");
                ASSERT_FALSE(video.empty());
                EXPECT_NEAR(video.back(), 10.0, 0.3);
            }
            if (t.name == "SWF")
                continue; // the muxer writes no length
            const MediaInfo info = Inspect(out);
            EXPECT_NEAR(info.duration, 10.0, 0.3);
            if (!t.video.empty()) {
                EXPECT_LT(double(info.streams.at("video").packets), 10.3 * 25);
            }
        }
    }
}

// A jump that stays within the clip's length is a gap, but no picture fills more of it than the
// threshold: beyond that the output's clock moves on with the input's.
TEST_F(EngineDamageTest, NoPictureIsRepeatedBeyondTheThreshold) {
    TempFolder dir;
    // The 100th picture (4 s) says 9 s.
    const std::string input = StampVideoTag(In("engine_clip.flv"), dir / "gap.flv", 100, 9000);
    const std::string out = dir / "out.avi";
    Options lines = TypeLines(TypeNamed("AVI"), input, out);
    lines.insert(lines.begin(), {"dts_delta_threshold", "1"});
    Progress progress;
    const RunResult run = ConvertWatched(lines, progress);
    ASSERT_FALSE(progress.overrun);
    ASSERT_TRUE(run.finished) << run.error;
    EXPECT_LE(run.dupFrames, 25);
    EXPECT_NEAR(Inspect(out).duration, 10.0, 0.3);
}

// A header's length may be as damaged as a time stamp: a picture is not repeated for as long as
// it says, only up to the threshold, or in SWF for as long as the sound read.
TEST_F(EngineDamageTest, ADamagedLengthLetsNoPictureFillAGap) {
    TempFolder dir;
    // The header says 49 days; the 100th picture (4 s) says 60 s.
    const std::string input =
        StampVideoTag(StampLength(In("engine_clip.flv"), dir / "long.flv", 49 * 86400.0),
                      dir / "gap.flv", 100, 60000);
    for (const std::string type : {"AVI", "SWF"}) {
        SCOPED_TRACE(type);
        const OutputType& t = TypeNamed(type);
        const RunResult run = Convert(TypeLines(t, input, dir / ("out" + t.extension)));
        ASSERT_TRUE(run.finished) << run.error;
        EXPECT_LE(run.dupFrames, 10 * 25);
    }
}

// Sound of six channels goes to the types whose encoders take two in the nearest layout they
// take, resampled; the others keep it.
TEST_F(EngineDamageTest, FivePointOneSoundConvertsToEveryType) {
    TempFolder dir;
    for (const OutputType& t : OutputTypes) {
        SCOPED_TRACE(t.name);
        const std::string out = dir / ("out" + t.extension);
        const RunResult run = Convert(TypeLines(t, In("engine_51.mp4"), out));
        ASSERT_TRUE(run.finished) << run.error;
        const MediaInfo info = Inspect(out);
        ASSERT_TRUE(info.streams.count("audio"));
        const StreamInfo& a = info.streams.at("audio");
        EXPECT_EQ(a.codec, t.audio);
        EXPECT_EQ(a.sampleRate, t.sampleRate);
        const int expected = t.name == "3GP" ? 1 : t.name == "MOV" || t.name == "MP4(PSP)" ? 6 : 2;
        EXPECT_EQ(a.channels, expected);
        EXPECT_EQ(DecodeErrors(out), "");
        // The sound is there, at its level: the downmix does not lose it.
        EXPECT_GT(SoundLevel(out), -40);
    }
}

// Two 5.1 inputs joined through one WMV encoder, which takes two channels: each input's sound is
// resampled to the stereo the encoder was opened with, and the file has sound throughout.
TEST_F(EngineDamageTest, JoinedFivePointOneSoundIsStereoThroughout) {
    TempFolder dir;
    const std::string out = dir / "joined.wmv";
    Options lines = TypeLines(TypeNamed("WMV"), In("engine_51.mp4"), out);
    lines.insert(lines.begin(), {"i", In("engine_51.mp4")});
    lines.back().first = "join";
    const RunResult run = Convert(lines);
    ASSERT_TRUE(run.finished) << run.error;
    const MediaInfo info = Inspect(out);
    ASSERT_TRUE(info.streams.count("audio"));
    EXPECT_EQ(info.streams.at("audio").channels, 2);
    const std::vector<double> audio = PacketTimes(out, "a");
    ASSERT_FALSE(audio.empty());
    EXPECT_NEAR(audio.back(), 4.0, 0.2);
    EXPECT_EQ(DecodeErrors(out), "");
    // The second input's sound is there, at its level.
    EXPECT_GT(SoundLevel(out, {"-ss", "2.2", "-t", "1.5"}), -40);
}

// Sound at 96 kHz, which the encoders of MP3, AVI and WMV do not take, goes to each type at the
// nearest rate its encoder takes (48 kHz for WMV's, which lists none but takes none above),
// resampled: as long as the input, at its level.
TEST_F(EngineDamageTest, SoundAtARateTheEncoderRefusesIsResampled) {
    TempFolder dir;
    const std::map<std::string, int> rates = {{"MP3", 48000},      {"WMV", 48000}, {"MOV", 96000},
                                              {"MP4(PSP)", 24000}, {"3GP", 8000},  {"AVI", 48000},
                                              {"SWF", 22050}};
    for (const OutputType& t : OutputTypes) {
        SCOPED_TRACE(t.name);
        const std::string out = dir / ("out" + t.extension);
        const RunResult run = Convert(TypeLines(t, In("engine_96k.mkv"), out));
        ASSERT_TRUE(run.finished) << run.error;
        const MediaInfo info = Inspect(out);
        ASSERT_TRUE(info.streams.count("audio"));
        EXPECT_EQ(info.streams.at("audio").codec, t.audio);
        EXPECT_EQ(info.streams.at("audio").sampleRate, rates.at(t.name));
        EXPECT_EQ(DecodeErrors(out), "");
        const std::vector<double> audio = PacketTimes(out, "a");
        ASSERT_FALSE(audio.empty());
        EXPECT_NEAR(audio.back(), 2.0, 0.15);
        EXPECT_GT(SoundLevel(out), -40);
    }
}

// An MP4 whose index comes before its media data, broken off within that index: the tracks it
// tells are there, their pictures and sound are not. Cut after the picture's track or after the
// sound's too, it converts to no type: each fails, saying that nothing came to the output, and
// leaves no file.
TEST_F(EngineDamageTest, AFileCutInsideItsIndexConvertsToNothing) {
    TempFolder dir;
    const std::string data = ReadFile(In("engine_faststart.mp4"));
    const std::vector<size_t> ends = TrackEnds(data);
    ASSERT_EQ(ends.size(), 2u);
    for (size_t tracks = 1; tracks <= ends.size(); ++tracks) {
        const std::string input = dir / ("cut" + std::to_string(tracks) + ".mp4");
        std::ofstream(input, std::ios::binary) << data.substr(0, ends[tracks - 1]);
        for (const OutputType& t : OutputTypes) {
            SCOPED_TRACE(std::to_string(tracks) + " tracks to " + t.name);
            const std::string out = dir / ("out" + t.extension);
            const RunResult run = Convert(TypeLines(t, input, out));
            EXPECT_FALSE(run.finished);
            // Without the sound's track, MP3 has no stream to make and the PSP muxer takes no
            // file without sound: those fail before they convert.
            if (tracks == 2 || (t.name != "MP3" && t.name != "MP4(PSP)")) {
                EXPECT_EQ(run.error, "Output file #0 received no picture and no sound");
            }
            EXPECT_FALSE(fs::exists(out));
        }
    }
}

// A disk that fills while the output is written (here the size a process may give a file, which
// needs no privilege): the conversion fails with the step that failed and the system's own
// reason, and leaves no file. Each conversion runs in a process of its own, whose limit goes with
// it.
TEST_F(EngineDamageTest, AFullDiskIsReportedAsSuch) {
    TempFolder dir;
    for (const OutputType& t : OutputTypes) {
        SCOPED_TRACE(t.name);
        const std::string out = dir / ("out" + t.extension);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            // Writing beyond the limit fails with EFBIG instead of ending the process.
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 16384;
            setrlimit(RLIMIT_FSIZE, &limit);
            const RunResult run = Convert(TypeLines(t, In("engine_clip.mp4"), out));
            const std::string report = (run.finished ? "finished: " : "failed: ") + run.error;
            [[maybe_unused]] const ssize_t n = write(fds[1], report.data(), report.size());
            _exit(0);
        }
        close(fds[1]);
        std::string report;
        char buffer[1024];
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
            report.append(buffer, size_t(n));
        close(fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        // Some muxers hold their packets until the end.
        EXPECT_TRUE(report == "failed: av_interleaved_write_frame(): File too large" ||
                    report == "failed: av_write_trailer() for output file #0: File too large")
            << report;
        EXPECT_FALSE(fs::exists(out));
    }
}

// The times at which the file's picture turns white, and at which its sound starts to beep.
struct Onsets {
    std::vector<double> flashes, beeps;
};

Onsets ReadOnsets(const std::string& APath) {
    std::string text;
    RunTool({"ffmpeg", "-hide_banner", "-nostdin", "-i", APath, "-vf",
             "signalstats,metadata=print:key=lavfi.signalstats.YAVG", "-af",
             "silencedetect=noise=-30dB:d=0.2", "-f", "null", "-"},
            &text, true);
    Onsets onsets;
    std::istringstream in(text);
    std::string line;
    double time = 0;
    bool white = false;
    // A silence that ends counts as a beep once the beep ends: the last one ends with the file.
    double pending = -1;
    while (std::getline(in, line)) {
        if (const size_t at = line.find("pts_time:"); at != std::string::npos) {
            time = std::stod(line.substr(at + 9));
        } else if (const size_t at = line.find("YAVG="); at != std::string::npos) {
            const bool now = std::stod(line.substr(at + 5)) > 128;
            if (now && !white)
                onsets.flashes.push_back(time);
            white = now;
        } else if (const size_t at = line.find("silence_end: "); at != std::string::npos) {
            pending = std::stod(line.substr(at + 13));
        } else if (line.find("silence_start: ") != std::string::npos && pending >= 0) {
            onsets.beeps.push_back(pending);
            pending = -1;
        }
    }
    return onsets;
}

// Each beep of an output comes within 0.1 s of a flash.
void ExpectEachBeepWithAFlash(const Onsets& AOnsets) {
    for (const double beep : AOnsets.beeps) {
        double nearest = 1e9;
        for (const double flash : AOnsets.flashes)
            nearest = std::min(nearest, std::fabs(flash - beep));
        EXPECT_LE(nearest, 0.1) << "beep at " << beep;
    }
}

// Converts AInput to AType in ADir; the onsets of what it wrote.
Onsets ConvertAndReadOnsets(const OutputType& AType, const std::string& AInput,
                            const TempFolder& ADir) {
    const std::string out = ADir / ("out" + AType.extension);
    const RunResult run = Convert(TypeLines(AType, AInput, out));
    EXPECT_TRUE(run.finished) << run.error;
    return ReadOnsets(out);
}

// Sound that starts 2.5 s after the picture keeps its start in every type: the beeps come with
// the flashes they came with.
TEST_F(EngineDamageTest, LateSoundKeepsItsStart) {
    TempFolder dir;
    for (const OutputType& t : OutputTypes) {
        if (t.video.empty())
            continue;
        SCOPED_TRACE(t.name);
        const Onsets onsets = ConvertAndReadOnsets(t, In("engine_late_beeps.mkv"), dir);
        ASSERT_GE(onsets.flashes.size(), 8u);
        ASSERT_GE(onsets.beeps.size(), 4u);
        EXPECT_NEAR(onsets.beeps.front(), 3.0, 0.1);
        ExpectEachBeepWithAFlash(onsets);
    }
}

// A picture held 15 s (30 s), then white pictures that beep then and a second later: the gap is
// the file's own, not a jump, so the beeps come with the flashes they came with, whether or not
// the file tells its length. SWF, which lays its pictures one after another, repeats the held
// picture as its sound goes on.
TEST_F(EngineDamageTest, AStillHeldLongKeepsItsSound) {
    TempFolder dir;
    struct Case {
        std::string input;
        // What the engine reads of the input's length, ms (-1 for none); how long the still is
        // held, s.
        int64_t length;
        double hold;
    } cases[] = {
        {"engine_still.mkv", 17000, 15},
        {"engine_still_live.mkv", -1, 15},
        {"engine_still_long.mkv", 32000, 30},
    };
    for (const Case& c : cases) {
        for (const OutputType& t : OutputTypes) {
            if (t.video.empty())
                continue;
            SCOPED_TRACE(c.input + " to " + t.name);
            const std::string out = dir / ("out" + t.extension);
            int64_t length = 0;
            const RunResult run =
                Convert(TypeLines(t, In(c.input), out), nullptr,
                        [&](TCustomFFmpeg& AEngine) { length = AEngine.TotalDuration; });
            ASSERT_TRUE(run.finished) << run.error;
            if (c.length < 0)
                EXPECT_EQ(length, -1);
            else
                EXPECT_NEAR(double(length), double(c.length), 100);
            const Onsets onsets = ReadOnsets(out);
            ASSERT_EQ(onsets.beeps.size(), 2u);
            EXPECT_NEAR(onsets.beeps[0], c.hold, 0.1);
            EXPECT_NEAR(onsets.beeps[1], c.hold + 1, 0.1);
            EXPECT_EQ(onsets.flashes.size(), 2u);
            ExpectEachBeepWithAFlash(onsets);
        }
    }
}

// One picture, then 20 s of sound: SWF repeats the picture for as long as the sound lasts.
TEST_F(EngineDamageTest, ASwfPictureHeldToTheEndLastsAsLongAsItsSound) {
    TempFolder dir;
    const std::string out = dir / "out.swf";
    const RunResult run = Convert(TypeLines(TypeNamed("SWF"), In("engine_cover.mkv"), out));
    ASSERT_TRUE(run.finished) << run.error;
    const std::vector<double> video = PacketTimes(out, "v");
    const std::vector<double> audio = PacketTimes(out, "a");
    ASSERT_FALSE(video.empty());
    ASSERT_FALSE(audio.empty());
    EXPECT_NEAR(audio.back(), 20.0, 0.2);
    EXPECT_NEAR(video.back(), audio.back(), 0.2);
}

// Where the sound of a file ends, s: the end of its last packet, as ffprobe reads it.
double SoundEnd(const std::string& APath) {
    std::string text;
    RunTool({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
             "packet=pts_time,duration_time", "-of", "csv=p=0", APath},
            &text);
    double end = -1;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        double pts = 0, duration = 0;
        if (std::sscanf(line.c_str(), "%lf,%lf", &pts, &duration) == 2)
            end = std::max(end, pts + duration);
    }
    return end;
}

// Pictures that the decoder gives out only when it is drained at the end of the input, beside
// sound that goes on, and a single FLV picture whose rate the demuxer guesses at 1000/1: every
// type holds all the sound, and in SWF, which lays its pictures one after another, the last
// picture lasts as long as the sound beside it.
TEST_F(EngineDamageTest, PicturesGivenOutAtTheDrainKeepAllTheSound) {
    TempFolder dir;
    for (const std::string input :
         {"engine_drained_h264.mp4", "engine_drained_h264_two.mp4",
          "engine_drained_h264_stereo.mp4", "engine_drained_mpeg4.mp4", "engine_drained_flv.flv"}) {
        const double sound = SoundEnd(In(input));
        ASSERT_GT(sound, 7.9) << input;
        for (const OutputType& t : OutputTypes) {
            SCOPED_TRACE(input + " to " + t.name);
            const std::string out = dir / ("out" + t.extension);
            const RunResult run = Convert(TypeLines(t, In(input), out));
            EXPECT_TRUE(run.finished) << run.error;
            if (!run.finished)
                continue;
            EXPECT_NEAR(SoundEnd(out), sound, 0.1);
            if (t.name == "SWF") {
                const std::vector<double> video = PacketTimes(out, "v");
                ASSERT_FALSE(video.empty());
                EXPECT_NEAR(video.back(), sound, 0.2);
            }
        }
    }
}

// A copy of a file whose video packets are bytes of 0xff, which no decoder takes for a picture.
std::string SpoilVideoPackets(const std::string& AFrom, const std::string& ATo) {
    std::string text;
    RunTool({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "packet=pos,size",
             "-of", "csv=p=0", AFrom},
            &text);
    std::string data = ReadFile(AFrom);
    std::istringstream in(text);
    std::string line;
    int spoilt = 0;
    while (std::getline(in, line)) {
        size_t pos = 0, size = 0;
        if (std::sscanf(line.c_str(), "%zu,%zu", &pos, &size) == 2 && pos + size <= data.size()) {
            data.replace(pos, size, size, '\xff');
            ++spoilt;
        }
    }
    if (spoilt == 0)
        ADD_FAILURE() << AFrom << " has no video packet";
    std::ofstream(ATo, std::ios::binary) << data;
    return ATo;
}

// A picture stream of which no picture decodes, beside 8 s of sound: the types that write their
// sound by its own time stamps hold all of it; SWF, which writes its sound with its pictures,
// holds none, and so fails, saying so, and leaves no file.
TEST_F(EngineDamageTest, NoConversionFinishesWithoutItsSound) {
    TempFolder dir;
    const std::string input =
        SpoilVideoPackets(In("engine_drained_h264.mp4"), dir / "no_picture.mp4");
    const double sound = SoundEnd(input);
    for (const OutputType& t : OutputTypes) {
        SCOPED_TRACE(t.name);
        const std::string out = dir / ("out" + t.extension);
        const RunResult run = Convert(TypeLines(t, input, out));
        if (t.name == "SWF") {
            EXPECT_FALSE(run.finished);
            EXPECT_TRUE(run.exception);
            EXPECT_EQ(run.error,
                      "Output file #0 holds 0.00 s of the 8.01 s of sound decoded for it");
            EXPECT_FALSE(fs::exists(out));
            continue;
        }
        EXPECT_TRUE(run.finished) << run.error;
        EXPECT_NEAR(SoundEnd(out), sound, 0.1);
    }
}

// The rate a demuxer gives a stream may be one an output type cannot take: guessed from a single
// picture's time base (FLV's 1000/1) or read from a damaged header, far above or below any real
// one. Each type takes its usual 25 pictures a second instead of one it cannot write, and
// converts with all the sound.
TEST_F(EngineDamageTest, ARateATypeCannotTakeGivesWayToTheUsualOne) {
    TempFolder dir;
    const double sound = SoundEnd(In("engine_drained_flv.flv"));
    for (const std::string rate : {"1000/1", "1/1000", "1000000/1", "1/1000000"}) {
        for (const OutputType& t : OutputTypes) {
            if (t.video.empty())
                continue;
            SCOPED_TRACE(rate + " to " + t.name);
            const std::string out = dir / ("out" + t.extension);
            Options lines = TypeLines(t, In("engine_drained_flv.flv"), out);
            // What opening the input sets.
            lines.insert(lines.begin() + 1, {"r", rate});
            const RunResult run = Convert(lines);
            EXPECT_TRUE(run.finished) << run.error;
            if (!run.finished)
                continue;
            EXPECT_NEAR(SoundEnd(out), sound, 0.1);
            if (t.name == "SWF") {
                EXPECT_EQ(Inspect(out).streams.at("video").rate, "25/1");
            }
        }
    }
}

// Pictures with none for 5 s, then white pictures with a beep: the gap is filled with the picture
// shown before it, so the white comes at its own time, with its beep, in every type, where the
// ffmpeg tool writes it.
TEST_F(EngineDamageTest, AGapIsFilledWithThePictureBeforeIt) {
    TempFolder dir;
    for (const OutputType& t : OutputTypes) {
        if (t.video.empty())
            continue;
        SCOPED_TRACE(t.name);
        const Onsets onsets = ConvertAndReadOnsets(t, In("engine_gap.mkv"), dir);
        ASSERT_EQ(onsets.beeps.size(), 1u);
        EXPECT_NEAR(onsets.beeps[0], 7.04, 0.1);
        // Within the frame before its own: a picture is written when it is no more than one
        // frame behind the output's clock.
        ASSERT_EQ(onsets.flashes.size(), 1u);
        const double frame = std::stod(t.rate.substr(t.rate.find('/') + 1)) / std::stod(t.rate);
        EXPECT_NEAR(onsets.flashes[0], 7.04, frame + 0.04);
        if (t.name == "MOV") {
            const std::string tool = dir / "tool.mov";
            ASSERT_TRUE(Reference({"-i", In("engine_gap.mkv"), tool}));
            const Onsets reference = ReadOnsets(tool);
            ASSERT_EQ(reference.flashes.size(), 1u);
            EXPECT_NEAR(onsets.flashes[0], reference.flashes[0], 0.001);
        }
    }
}

// Streams of pictures larger than the program's own picture readers take are refused at once,
// with a message that says why, and leave no file.
TEST_F(EngineDamageTest, PicturesBeyondTheLimitAreRefused) {
    TempFolder dir;
    struct Case {
        std::string input, size;
    } cases[] = {
        {"engine_wide_picture.mkv", "16400x16"},
        {"engine_huge_picture.mkv", "6000x6000"},
        {"engine_h264_huge.mp4", "8192x8192"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const std::string out = dir / "out.mov";
        const RunResult run = Convert(TypeLines(TypeNamed("MOV"), In(c.input), out));
        EXPECT_FALSE(run.finished);
        EXPECT_EQ(run.error, "Input stream #0.0 has pictures of " + c.size +
                                 ": larger than 16384 a side or 33554432 pixels");
        EXPECT_FALSE(fs::exists(out));
    }
}

// Finding a file's streams decodes a few of their pictures: those beyond the limit are not made
// there either, by the probe or by the conversion. One picture of the file is 96 MB.
TEST_F(EngineDamageTest, FindingTheStreamsMakesNoPictureBeyondTheLimit) {
    TempFolder dir;
    TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(In("engine_clip.mp4"))) << probe.LastErrMsg;
    Convert(TypeLines(TypeNamed("MOV"), In("engine_clip.mp4"), dir / "warm.mov"));
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    probe.LoadFile(In("engine_h264_huge.mp4"));
    Convert(TypeLines(TypeNamed("MOV"), In("engine_h264_huge.mp4"), dir / "out.mov"));
    getrusage(RUSAGE_SELF, &after);
    // The largest resident size (KiB) grew by less than a third of a picture. Under a sanitizer
    // its own memory (shadow, freed blocks held back) fills the resident size.
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32 * 1024);
#endif
}

} // namespace
