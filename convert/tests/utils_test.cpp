// The helpers beneath the conversion library: the option-line splitter, file sizes, the helper
// library's C functions, error texts and the option contexts.
#include "convert/avcodec_stubs.h"
#include "convert/avformat_stubs.h"
#include "convert/avutil_stubs.h"
#include "convert/ffmpeg_loader.h"
#include "convert/ffutils.h"
#include "convert/hesperix_stubs.h"
#include "convert/hesperix_utils.h"
#include "convert/tests/convert_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

namespace {

using namespace convert;
using convert_testing::LineRecorder;
using convert_testing::TempFolder;

// With remove set, the source loses the head and the separator; without it, the source stays
// whole. When there is no separator the head is the whole text, and removing leaves an empty
// source.
TEST(HesperixUtils, CutTokenSplitsAtTheFirstSeparator) {
    struct Case {
        std::string source, sep;
        bool remove;
        std::string head, rest;
    } cases[] = {
        {"-ar 22050", " ", true, "-ar", "22050"}, {"-ar 22050", " ", false, "-ar", "-ar 22050"},
        {"a::b::c", "::", true, "a", "b::c"},     {"whole", " ", true, "whole", ""},
        {"whole", " ", false, "whole", "whole"},  {" lead", " ", true, "", "lead"},
    };
    // Taken by value because CutToken changes its source in place.
    for (Case c : cases) {
        // The old content shows that the head is overwritten even by an empty token, as for "
        // lead".
        std::string head = "old";
        CutToken(c.source, c.sep, c.remove, head);
        EXPECT_EQ(head, c.head) << c.source;
        EXPECT_EQ(c.source, c.rest) << c.source;
    }
}

TEST(HesperixUtils, FileSizesAreSixtyFourBit) {
    TempFolder folder;
    const std::string big = folder / "big.bin";
    const int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // 5 GiB is 5368709120 bytes, past the 4294967296 that 32 bits can count; a size cut to 32 bits
    // would read 1073741824.
    ASSERT_EQ(ftruncate(fd, 5LL << 30), 0); // sparse: takes no room
    close(fd);
    EXPECT_EQ(WideFileSize(big), 5LL << 30);
    EXPECT_EQ(WideFileSize(folder / "missing"), -1);
    // A folder counts as no file: its size is -1 like that of a missing name, and WideFileExists
    // is false for it.
    EXPECT_EQ(WideFileSize(folder.path), -1);
    EXPECT_TRUE(WideFileExists(big));
    EXPECT_FALSE(WideFileExists(folder.path));
}

// For the tests that call the helper library's functions. The splitter and file-size tests above
// do without it.
class HesperixTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FFLoader().LoadLibraries({liHesperix})) << FFLoader().GetLastErrMsg();
    }
};

TEST_F(HesperixTest, NumbersAreWrittenAndReadInTheCLocale) {
    // glibc looks for locales in LOCPATH, so it has to be set before newlocale is called.
    setenv("LOCPATH", TW_TEST_LOCALES, 1);
    locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", locale_t(0));
    ASSERT_NE(german, locale_t(0)) << "the test locale was not built";
    // uselocale switches the calling thread only, and returns the locale to go back to.
    locale_t old = uselocale(german);
    char check[16];
    snprintf(check, sizeof check, "%.1f", 1.5);
    EXPECT_STREQ(check, "1,5"); // the locale is in force for plain C calls

    char buffer[32];
    // The return value leaves out the terminating zero: "2.25|7" is 6 characters. A decimal comma
    // would show in the text compared next.
    EXPECT_EQ(ff::my_snprintf(buffer, sizeof buffer, "%.2f|%d", 2.25, 7), 6);
    EXPECT_STREQ(buffer, "2.25|7");
    EXPECT_EQ(ff::my_strtod("1.5", nullptr), 1.5);
    char* end = nullptr;
    // Leading blanks are skipped and reading stops at the first character that is no digit, where
    // end is left pointing.
    EXPECT_EQ(ff::my_strtol(" -42x", &end, 10), -42);
    EXPECT_STREQ(end, "x");
    EXPECT_EQ(FormatC("%.1f", 0.5), "0.5");
    // The thread must leave the German locale before it is freed; freeing one still in use is
    // undefined.
    uselocale(old);
    freelocale(german);
}

TEST_F(HesperixTest, FormattingIntoABufferStaysInsideIt) {
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    // A size of 5 leaves room for "over" and the terminating zero at index 4. The result is still
    // 8, the length of the whole text, which tells a caller that it was cut; index 5 keeps its
    // "#".
    EXPECT_EQ(ff::my_snprintf(buffer, 5, "%s", "overlong"), 8);
    EXPECT_STREQ(buffer, "over");
    EXPECT_EQ(buffer[5], '#');
    const std::string long_text(5000, 'y');
    // FormatC has no such limit for its caller: all 5002 characters come back.
    EXPECT_EQ(FormatC("<%s>", long_text.c_str()), "<" + long_text + ">");
}

TEST_F(HesperixTest, TokensKeepTheirPositionWithTheCaller) {
    // Arrays rather than literals, because splitting writes zeros into the text.
    char first[] = "a,b";
    char second[] = "x y";
    char *saveFirst = nullptr, *saveSecond = nullptr;
    EXPECT_STREQ(ff::my_strtok(first, ",", &saveFirst), "a");
    // Another tokenisation in between does not disturb the first.
    EXPECT_STREQ(ff::my_strtok(second, " ", &saveSecond), "x");
    EXPECT_STREQ(ff::my_strtok(nullptr, ",", &saveFirst), "b");
    EXPECT_STREQ(ff::my_strtok(nullptr, " ", &saveSecond), "y");
    // Past the last token the result is null, not an empty string.
    EXPECT_EQ(ff::my_strtok(nullptr, ",", &saveFirst), nullptr);
}

TEST_F(HesperixTest, FilesWriteReadAndSeekPastFourGigabytes) {
    TempFolder folder;
    const std::string name = folder / "pass-0.log";
    FILE* f = ff::my_fopen(name.c_str(), "w");
    ASSERT_NE(f, nullptr);
    EXPECT_GT(ff::my_fprintf(f, "frame=%d q=%.1f\n", 1, 2.5), 0);
    EXPECT_EQ(ff::my_fwrite("end", 1, 3, f), 3u);
    // Seeking past the end leaves a hole, and the one byte written there makes the size 5 GiB + 1,
    // which is the position found after reopening.
    EXPECT_EQ(ff::my_fseek(f, 5LL << 30, SEEK_SET), 0);
    EXPECT_EQ(ff::my_ftell(f), 5LL << 30);
    EXPECT_EQ(ff::my_fwrite("!", 1, 1, f), 1u); // the file is sparse: it takes no room
    EXPECT_EQ(ff::my_fclose(f), 0);

    f = ff::my_fopen(name.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char text[20] = {};
    // 17 is the 14 characters of "frame=1 q=2.5" with its newline plus the 3 of "end". The array
    // was cleared, so the text is terminated without further work.
    EXPECT_EQ(ff::my_fread(text, 1, 17, f), 17u);
    EXPECT_STREQ(text, "frame=1 q=2.5\nend");
    EXPECT_EQ(ff::my_fseek(f, 0, SEEK_END), 0);
    EXPECT_EQ(ff::my_ftell(f), (5LL << 30) + 1);
    ff::my_fclose(f);
}

// Several codes share a text: EINVAL and invalid data both read as a header error. Codes without a
// text of their own, here -7 and the end of file, get the general "Error while opening file".
TEST(FFUtils, ErrorCodesHaveTheirTexts) {
    const std::pair<int, std::string> cases[] = {
        {AVERROR(ENOENT), "in.flv: no such file or directory"},
        {AVERROR(EIO), "in.flv: I/O error occurred\r\nUsually that means that input file is "
                       "truncated and/or corrupted."},
        {AVERROR(ENOMEM), "in.flv: memory allocation error occurred"},
        {AVERROR(EINVAL), "in.flv: Error while parsing header"},
        {AVERROR_INVALIDDATA, "in.flv: Error while parsing header"},
        {AVERROR(EDOM), "in.flv: Incorrect image filename syntax.\r\nUse '%d' to specify the "
                        "image number:\r\n  for img1.jpg, img2.jpg, ..., use 'img%d.jpg';\r\n  "
                        "for img001.jpg, img002.jpg, ..., use 'img%03d.jpg'."},
        {AVERROR(EILSEQ), "in.flv: Unknown format"},
        {AVERROR_DEMUXER_NOT_FOUND, "in.flv: Unknown format"},
        {-7, "in.flv: Error while opening file"},
        {AVERROR_EOF, "in.flv: Error while opening file"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(FormatFFmpegError("in.flv", code), text) << code;
}

TEST(FFUtils, MediaTypeNames) {
    // The order is that of FFmpeg's AVMediaType, where video is 0 and attachment 4; numbers on
    // either side of that range give "Unknown".
    const char* names[] = {"Video", "Audio", "Data", "Subtitle", "Attachment"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(MediaTypeName(i), names[i]);
    EXPECT_EQ(MediaTypeName(-1), "Unknown");
    EXPECT_EQ(MediaTypeName(5), "Unknown");
}

// The limits of the program's picture readers: 16384 a side, 32 Mi pixels.
TEST(FFUtils, PictureSizesWithinTheLimits) {
    // Both limits include their own value: 16384x2048 and 8192x4096 are exactly 33554432 pixels
    // and pass, and one more row, 8192x4097, does not. 6000x6000 has sides within the limit but
    // 36000000 pixels. Zero sizes pass, negative ones do not.
    struct Case {
        int64_t width, height;
        bool allowed;
    } cases[] = {
        {16384, 2048, true}, {16385, 16, false},  {16, 16385, false}, {8192, 4096, true},
        {8192, 4097, false}, {6000, 6000, false}, {0, 0, true},       {-1, 16, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictureSizeAllowed(c.width, c.height), c.allowed) << c.width << "x" << c.height;
    // Only the pixel limit is broken here, yet the text names both.
    EXPECT_EQ(PictureSizeRefusal("Input stream #0.1", 8192, 8192),
              "Input stream #0.1 has pictures of 8192x8192: larger than 16384 a side or 33554432 "
              "pixels");
}

class OptionContextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FFLoader().LoadLibraries({liAVUtil, liAVCodec, liAVFormat, liSwScale}))
            << FFLoader().GetLastErrMsg();
        SetLibLogLevel(1);
        // The contexts come from the libraries, so they are made after loading. Each test starts
        // with fresh ones, and TearDown frees them.
        AllocOptionContexts(contexts, SWS_BICUBIC);
    }
    void TearDown() override { FreeOptionContexts(contexts); }
    TOptionContexts contexts;
};

TEST_F(OptionContextsTest, AnOptionIsKeptWhereItBelongsAndAppliedByFlags) {
    EXPECT_TRUE(SetDefaultOption(contexts, "vg", "25")); // "g" of the video defaults
    EXPECT_TRUE(SetDefaultOption(contexts, "ab", "64000"));
    EXPECT_TRUE(SetDefaultOption(contexts, "probesize", "5000000"));
    EXPECT_TRUE(SetDefaultOption(contexts, "sws_flags", "bilinear"));
    // The names are recorded in the order of setting and as the option was found: "vg" loses its
    // "v", while "ab" stays whole.
    EXPECT_EQ(contexts.names, (std::vector<std::string>{"g", "ab", "probesize", "sws_flags"}));
    EXPECT_EQ(contexts.codecDefaults[AVMEDIA_TYPE_VIDEO]->gop_size, 25);
    EXPECT_EQ(contexts.codecDefaults[AVMEDIA_TYPE_AUDIO]->bit_rate, 64000);
    EXPECT_NE(contexts.codecDefaults[AVMEDIA_TYPE_VIDEO]->bit_rate, 64000);
    EXPECT_EQ(contexts.formatDefaults->probesize, 5000000);

    AVCodecContext* encoder = ff::avcodec_alloc_context3(nullptr);
    AVCodecContext* audio = ff::avcodec_alloc_context3(nullptr);
    // The defaults do not reach a codec context by themselves: SetContextOptions copies them, and
    // the flags choose which options apply to this kind of context.
    SetContextOptions(contexts, encoder, contexts.codecDefaults[AVMEDIA_TYPE_VIDEO],
                      AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_VIDEO_PARAM);
    SetContextOptions(contexts, audio, contexts.codecDefaults[AVMEDIA_TYPE_AUDIO],
                      AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_AUDIO_PARAM);
    EXPECT_EQ(encoder->gop_size, 25);
    EXPECT_EQ(audio->bit_rate, 64000);
    EXPECT_NE(audio->gop_size, 25); // "g" is no audio option
    ff::avcodec_free_context(&encoder);
    ff::avcodec_free_context(&audio);
}

TEST_F(OptionContextsTest, ARefusedValueIsLoggedAndAnUnknownNameIsNot) {
    LineRecorder recorder;
    EXPECT_FALSE(SetDefaultOption(contexts, "b", "lots"));
    // The texts are searched for the line instead of compared whole, so other lines logged along
    // with it do no harm.
    const auto texts = recorder.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Invalid value \"lots\" for option \"b\""),
              texts.end());
    const size_t before = recorder.Texts().size();
    EXPECT_FALSE(SetDefaultOption(contexts, "zzz_no_such_option", "1"));
    // A blank value is refused without a log line although "b" is a known option, unlike "lots"
    // above; the empty name is treated the same way.
    EXPECT_FALSE(SetDefaultOption(contexts, "b", "  "));
    EXPECT_FALSE(SetDefaultOption(contexts, "", "1"));
    EXPECT_EQ(recorder.Texts().size(), before);
    // A refused option leaves no name behind, the one with the logged value included.
    EXPECT_TRUE(contexts.names.empty());
}

TEST_F(OptionContextsTest, ADebugOptionAsksForTheDebugLevel) {
    std::vector<int> levels;
    contexts.logLevelHandler = [&](int level) { levels.push_back(level); };
    EXPECT_TRUE(SetDefaultOption(contexts, "g", "10"));
    EXPECT_TRUE(levels.empty());
    // The option is still accepted as usual; the handler's call comes on top of that. An ordinary
    // option such as "g" does not call it.
    EXPECT_TRUE(SetDefaultOption(contexts, "debug", "pict"));
    EXPECT_EQ(levels, std::vector<int>{2});
    // Without a handler the libraries' level itself goes to debug.
    contexts.logLevelHandler = nullptr;
    EXPECT_TRUE(SetDefaultOption(contexts, "fdebug", "ts"));
    EXPECT_EQ(ff::av_log_get_level(), AV_LOG_DEBUG);
}

} // namespace
