// What the sound device played, measured through SDL's "disk" audio driver, which writes every
// buffer it is given to a file: mute, volume, the length of what was played, and the conversion
// of many channels of floating-point samples.
#include "player/ffplay.h"
#include "player/tests/player_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace corvella;
using namespace playertest;

namespace {

class Sound : public PlayerTest {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        file_ = std::string(TW_RUN_DIR) + "/" + info->name() + ".raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
        PlayerTest::SetUp();
    }

    // Plays the file to its end (the last sample handed to the device) and returns what the
    // device played, as 16-bit samples. ARate tells the driver how long a buffer of 1024
    // samples lasts; without it the driver waits 150 ms for each.
    std::vector<int16_t> Play(const std::string& AClip, int ARate) {
        setenv("SDL_DISKAUDIODELAY", std::to_string(1024 * 1000 / ARate).c_str(), 1);
        const int ends = events_.Count("end");
        EXPECT_TRUE(player_->Open(Media(AClip), nullptr)) << player_->LastErrMsg();
        EXPECT_TRUE(WaitState("end", ends + 1, 40000));
        player_->Stop(true);
        std::ifstream in(file_, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
        std::vector<int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }

    std::string file_;
};

// The samples from the first to the last that is not 0.
std::vector<int16_t> Sounding(const std::vector<int16_t>& ASamples) {
    size_t first = 0, last = ASamples.size();
    while (first < last && ASamples[first] == 0)
        ++first;
    while (last > first && ASamples[last - 1] == 0)
        --last;
    return {ASamples.begin() + ptrdiff_t(first), ASamples.begin() + ptrdiff_t(last)};
}

double Rms(const std::vector<int16_t>& ASamples) {
    double sum = 0;
    for (int16_t s : ASamples)
        sum += double(s) * s;
    return ASamples.empty() ? 0 : std::sqrt(sum / double(ASamples.size()));
}

TEST_F(Sound, MuteAndVolumeScaleWhatIsPlayed) {
    // tone1.wav: 1 s of a 1 kHz tone at 1/16 of the full scale, 44.1 kHz, one channel.
    const double full = Rms(Sounding(Play("tone1.wav", 44100)));
    EXPECT_NEAR(full, 32768.0 / 16 / std::sqrt(2.0), 20);

    player_->AudioVolume = 64;
    EXPECT_NEAR(Rms(Sounding(Play("tone1.wav", 44100))) / full, 0.5, 0.01);

    // Silence without muting, and silence whatever the volume.
    player_->AudioVolume = 0;
    EXPECT_TRUE(Sounding(Play("tone1.wav", 44100)).empty());
    player_->AudioVolume = 128;
    player_->Mute = true;
    const std::vector<int16_t> muted = Play("tone1.wav", 44100);
    EXPECT_GE(muted.size(), 44100u);
    EXPECT_TRUE(Sounding(muted).empty());
}

TEST_F(Sound, TenSecondsOfSoundPlayTenSecondsToTheEnd) {
    // Stopped as soon as the end is told: the last second is not cut.
    const std::vector<int16_t> played = Sounding(Play("tone10.wav", 44100));
    EXPECT_NEAR(double(played.size()) / 44100, 10.0, 0.05);
    EXPECT_EQ(events_.LastPosition(), 10000000);
}

TEST_F(Sound, SixChannelsOfFloatsPlayAsTwoChannelsOf16Bits) {
    // surround.mkv: 1 s, 48 kHz, 5.1 channels of 32-bit floats, the same tone in each.
    const std::vector<int16_t> played = Sounding(Play("surround.mkv", 48000));
    EXPECT_NEAR(double(played.size()) / 2 / 48000, 1.0, 0.05);
    std::vector<int16_t> left, right;
    for (size_t i = 0; i + 1 < played.size(); i += 2) {
        left.push_back(played[i]);
        right.push_back(played[i + 1]);
    }
    EXPECT_GT(Rms(left), 1000);
    EXPECT_NEAR(Rms(left), Rms(right), 1);
}

} // namespace
