// Decodes files made by lame from sox signals and compares them sample by sample with mpg123's float
// output: MPEG-1 and the lower rates, mono, stereo, joint, forced mid/side, dual channel, CRC, VBR,
// short blocks from transients, no reservoir, and the mix-down to one output channel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "io_fixture.h"
#include "mp3.h"
#include "mp3_fixture.h"
#include "zn_sound_format.h"

namespace {

struct Case {
  const char* name;
  const char* signal;  // sox arguments after the output file name
  uint32_t rate, channels;
  const char* lame;  // encoder options
  uint32_t out_channels;
  // Mono reference as the mean of the reference's two channels: its own mix-down adds the spectra,
  // which goes wrong where the channels' block types differ.
  bool mean_of_stereo = false;
};

// Transient-rich material: noise bursts over a tone, which makes the encoder switch to short blocks.
#define BURSTS "synth 2 sine 440 synth 2 noise amod 10 0 0 0.2 vol 0.7"

const Case cases[] = {
    {"sweep_joint_44k", "synth 2 sine 20-10000 vol -20dB", 44100, 2, "-m j -b 128", 2},
    {"bursts_stereo_44k", BURSTS, 44100, 2, "-m s -b 192", 2},
    {"noise_mono_48k_crc", "synth 2 pinknoise vol 0.5", 48000, 1, "-m m -b 64 -p", 1},
    {"bursts_joint_32k_vbr", BURSTS, 32000, 2, "-m j -V 2", 2},
    {"sweep_forced_ms_48k", "synth 2 sine 100-8000 synth 2 sine mix 300 vol 0.4", 48000, 2, "-m f -b 160", 2},
    {"noise_dual_44k", "synth 2 whitenoise vol 0.3 remix 1 1v0.2", 44100, 2, "-m d -b 256", 2},
    {"loud_noreservoir_44k", "synth 2 whitenoise vol 0.9", 44100, 2, "-m s -b 320 --nores", 2},
    {"bursts_joint_lsf_22k", BURSTS, 22050, 2, "-m j -b 64", 2},
    {"tone_mono_lsf_24k", "synth 2 sine 1000 synth 2 pinknoise mix vol 0.5", 24000, 1, "-m m -b 32 -p --resample 24", 1},
    {"bursts_forced_ms_lsf_16k", BURSTS, 16000, 2, "-m f -b 48", 2},
    {"bursts_stereo_lsf_22k_vbr", BURSTS, 22050, 2, "-m s -V 4", 2},
    {"bursts_stereo_mixed_down_48k", BURSTS, 48000, 2, "-m s -b 160 --resample 48", 1},
    {"lsf_joint_mixed_down_24k", BURSTS, 24000, 2, "-m j -b 64 --resample 24", 1},
    // The channels of a dual-channel file switch block types on their own: edges in one, a tone in the other.
    {"dual_square_and_sine_44k", "synth 2 square 10 sine 440 vol 0.5", 44100, 2, "-m d -b 192", 2},
    {"dual_square_and_sine_mixed_down_44k", "synth 2 square 10 sine 440 vol 0.5", 44100, 2, "-m d -b 192", 1, true},
    {"joint_mixed_down_44k", "synth 2 sine 20-10000 synth 2 pinknoise mix vol 0.5", 44100, 2, "-m j -b 128", 1},
};

class Mp3Reference : public ::testing::TestWithParam<Case> {
 protected:
  IoLibrary library_{0};
};

TEST_P(Mp3Reference, MatchesTheReferenceDecoderSampleForSample) {
  const Case& c = GetParam();
  const std::string path = mp3_make(c.name, c.signal, c.rate, c.channels, c.lame);
  ASSERT_FALSE(path.empty()) << "sox or lame could not make the file";
  const char* mix = c.out_channels == 1 && c.channels == 2 && !c.mean_of_stereo ? " -m" : "";
  ASSERT_TRUE(mp3_shell("mpg123 -q --no-gapless --no-infoframe" + std::string(mix) + " -e f32 -s " + path + " > " +
                        path + ".f32"));
  std::vector<uint8_t> raw = mp3_file_bytes(path + ".f32");
  std::vector<float> ref(raw.size() / 4);
  std::memcpy(ref.data(), raw.data(), ref.size() * 4);
  ASSERT_GT(ref.size(), 10000u) << "mpg123 decoded nothing";
  if (c.mean_of_stereo) {
    for (size_t i = 0; i < ref.size() / 2; ++i) ref[i] = (ref[2 * i] + ref[2 * i + 1]) * 0.5f;
    ref.resize(ref.size() / 2);
  }

  ZN_SOUND_FORMAT format{16, static_cast<uint8_t>(c.out_channels), c.rate, c.rate};
  MP3_STREAM* stream = mp3_open(path.c_str(), MP3_OPEN_MEMORY, &format);
  ASSERT_NE(stream, nullptr);
  std::vector<int16_t> ours;
  std::vector<int16_t> chunk(2304);
  while (ours.size() < ref.size() + chunk.size()) {
    int32_t more = mp3_render(stream, chunk.data(), uint32_t(chunk.size() * 2));
    ours.insert(ours.end(), chunk.begin(), chunk.end());
    if (!more) break;
  }
  mp3_close(stream);
  ASSERT_GE(ours.size(), ref.size()) << "our decode is shorter than the reference";

  double signal = 0, noise = 0, worst = 0;
  size_t exact = 0;
  size_t worst_at = 0;
  for (size_t i = 0; i < ref.size(); ++i) {
    double r = double(ref[i]) * 32768.0;
    double expect = std::trunc(std::fmax(-32768.0, std::fmin(32767.0, r)));
    double d = std::fabs(double(ours[i]) - expect);
    if (d > worst) worst = d, worst_at = i;
    if (d == 0) ++exact;
    double rc = std::fmax(-32768.0, std::fmin(32767.0, r));
    signal += rc * rc;
    noise += (ours[i] - rc) * (ours[i] - rc);
  }
  double snr = 10.0 * std::log10(signal / std::fmax(noise, 1e-9));
  EXPECT_GT(snr, 60.0);
  EXPECT_LE(worst, 1.0) << "worst at sample " << worst_at << " of " << ref.size();
  EXPECT_GE(double(exact) / double(ref.size()), 0.99);
  std::printf("%s: SNR %.1f dB, worst %.0f LSB, %.3f%% exact\n", c.name, snr, worst, 100.0 * exact / ref.size());
}

INSTANTIATE_TEST_SUITE_P(Corpus, Mp3Reference, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
