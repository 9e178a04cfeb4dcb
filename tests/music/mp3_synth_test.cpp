// The polyphase synthesis against the standard's filter computed literally in double precision (the
// 1024-value history shifted by 64, the 64 x 32 matrixing, the window), over four granules, so each
// takes the slots of the one before from the history, two channels with histories of their own; and
// the four-float operations of the SSE path against the plain one, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "mp3_internal.h"
#include "mp3_vec.h"

namespace {

// The standard's synthesis filter for one channel, output scaled as the decoder's (32768 x).
struct LiteralSynthesis {
  std::vector<double> v = std::vector<double>(1024, 0.0);
  void slot(const double s[32], double out[32]) {
    const double pi = 3.14159265358979323846;
    const float* d = mp3_tables().synth_d;
    for (int i = 1023; i >= 64; --i) v[i] = v[i - 64];
    for (int i = 0; i < 64; ++i) {
      double a = 0;
      for (int k = 0; k < 32; ++k) a += std::cos((16 + i) * (2 * k + 1) * pi / 64.0) * s[k];
      v[i] = a;
    }
    double u[512];
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 32; ++j) {
        u[64 * i + j] = v[128 * i + j];
        u[64 * i + 32 + j] = v[128 * i + 96 + j];
      }
    for (int j = 0; j < 32; ++j) {
      double sum = 0;
      for (int i = 0; i < 16; ++i) sum += u[32 * i + j] * (double(d[32 * i + j]) / 16384.0);
      out[j] = sum * 32768.0;
    }
  }
};

double expected_sample(double r) { return std::trunc(std::fmax(-32768.0, std::fmin(32767.0, r))); }

TEST(Mp3Synthesis, MatchesTheLiteralFilterAcrossGranulesWithTwoChannels) {
  auto stream = std::make_unique<MP3_STREAM>();
  std::memset(stream.get(), 0, sizeof(MP3_STREAM));
  mp3_l3_reset(stream.get());
  stream->output_channels = stream->stream_channels = 2;
  stream->left_gain = stream->right_gain = stream->volume = 1.0f;

  std::mt19937 random(7);
  // Subband values of a loud signal: the output reaches a few thousand LSB, now and then the clip.
  std::normal_distribution<float> value(0.0f, 0.08f);
  LiteralSynthesis literal[2];
  size_t exact = 0, total = 0;
  double worst = 0;
  for (int granule = 0; granule < 4; ++granule) {
    for (uint32_t ch = 0; ch < 2; ++ch) {
      double in[18][32];
      for (uint32_t sb = 0; sb < 32; ++sb)
        for (uint32_t t = 0; t < 18; ++t) {
          // The second channel is quieter in the upper subbands, so swapped histories would show.
          float x = value(random) * (ch == 1 && sb > 8 ? 0.25f : 1.0f);
          stream->hybrid[sb][t] = x;
          in[t][sb] = x;
        }
      mp3_synth_granule(stream.get(), ch);
      for (uint32_t t = 0; t < 18; ++t) {
        double ref[32];
        literal[ch].slot(in[t], ref);
        for (uint32_t j = 0; j < 32; ++j) {
          const double d = std::fabs(double(mp3_granule_out[ch][t * 32 + j]) - expected_sample(ref[j]));
          worst = std::fmax(worst, d);
          exact += d == 0;
          ++total;
        }
      }
    }
  }
  EXPECT_LE(worst, 1.0);
  EXPECT_GE(double(exact) / double(total), 0.99) << exact << " of " << total << " exact";
}

TEST(Mp3Vectors, SsePathGivesThePlainPathsBits) {
#ifndef MP3_VEC_SSE
  GTEST_SKIP() << "no SSE path on this target";
#else
  // Lanes that straddle the clip and the truncation, then random values of every size.
  std::vector<float> values = {32767.0f, 32767.5f, 32768.0f, 1e9f,      -32768.0f, -32768.5f, -32769.0f, -1e9f,
                               0.7f,     -0.7f,    -0.0f,    -1.5f,     1.5f,      12345.9f,  -12345.9f, 3.0e-39f};
  std::mt19937 random(3);
  std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
  std::uniform_int_distribution<int> exponent(-20, 20);
  while (values.size() < 4096) values.push_back(std::ldexp(mantissa(random), exponent(random)));
  auto bits = [](const float* p) {
    uint32_t u[4];
    std::memcpy(u, p, 16);
    return std::vector<uint32_t>(u, u + 4);
  };
  for (size_t i = 0; i + 16 <= values.size(); i += 16) {
    const float* x = values.data() + i;
    namespace p = mp3v_plain;
    namespace s = mp3v_sse;
    p::F4 pa[4] = {p::load(x) * p::load(x + 4), p::reversed(p::load(x + 4)) - p::load(x + 8),
                   p::load(x + 8) + p::splat(x[3]), p::load(x + 12)};
    s::F4 sa[4] = {s::load(x) * s::load(x + 4), s::reversed(s::load(x + 4)) - s::load(x + 8),
                   s::load(x + 8) + s::splat(x[3]), s::load(x + 12)};
    float before[4][4];
    for (int r = 0; r < 4; ++r) p::store(before[r], pa[r]);
    p::transpose(pa[0], pa[1], pa[2], pa[3]);
    s::transpose(sa[0], sa[1], sa[2], sa[3]);
    for (int r = 0; r < 4; ++r) {
      float a[4], b[4], column[4];
      p::store(a, pa[r]);
      s::store(b, sa[r]);
      for (int l = 0; l < 4; ++l) column[l] = before[l][r];
      ASSERT_EQ(bits(a), bits(column)) << "row " << r << " at value " << i;
      ASSERT_EQ(bits(a), bits(b)) << "row " << r << " at value " << i;
    }
    for (size_t k = 0; k < 16; k += 4) {
      int16_t plain[4], sse[4];
      p::store_samples(plain, p::load(x + k));
      s::store_samples(sse, s::load(x + k));
      for (int l = 0; l < 4; ++l) ASSERT_EQ(plain[l], sse[l]) << "sample of " << x[k + l];
    }
    // Two channels of eight samples each, interleaved.
    int16_t left[8], right[8], plain[16], sse[16];
    std::memcpy(left, x, sizeof left);
    std::memcpy(right, x + 4, sizeof right);
    p::interleave8(plain, left, right);
    s::interleave8(sse, left, right);
    for (int l = 0; l < 8; ++l) {
      ASSERT_EQ(plain[2 * l], left[l]);
      ASSERT_EQ(plain[2 * l + 1], right[l]);
    }
    ASSERT_EQ(std::memcmp(plain, sse, sizeof plain), 0) << "at value " << i;
  }
#endif
}

}  // namespace
