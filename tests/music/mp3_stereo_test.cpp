// Joint stereo on crafted spectra: where intensity starts (long, short per window, mixed), the MPEG-1
// and LSF intensity rules, illegal positions, and mid/side below the intensity start. Expected values
// come from the standards' formulas in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "mp3_internal.h"

namespace {

// Each case loads the shared decoder state (band tables, side information, scale factors), runs
// mp3_l3_stereo once in place on a dense left and a sparse right spectrum, and compares all 576
// lines with values worked out here. The band pointers must be set first, because layout reads
// them to tell which band and window a line belongs to. That band and window decide whether the
// line is expected as intensity, mid/side or unchanged. A second test probes single entries of the
// lookup tables.
struct Line {
  uint32_t index;
  bool is_short;
  uint32_t band, window;
};

// The lines of one granule in natural order with their band and window.
std::vector<Line> layout(bool short_blocks, bool mixed) {
  std::vector<Line> lines;
  uint32_t long_end = short_blocks ? (mixed ? 36 : 0) : 576;
  // The tables hold each band's last line, inclusive, so the next band starts one later. The start
  // is taken before b moves on; the other order would skip a band.
  for (uint32_t b = 0, start = 0; b < 22 && start < long_end; start = mp3_band_long[b] + 1u, ++b)
    for (uint32_t i = start; i <= mp3_band_long[b] && i < long_end; ++i) lines.push_back({i, false, b, 0});
  if (!short_blocks) return lines;
  for (uint32_t b = mixed ? 3 : 0; b < 13; ++b) {
    uint32_t start = b ? mp3_band_short[b - 1] + 1u : 0, width = mp3_band_short[b] + 1u - start;
    for (uint32_t w = 0; w < 3; ++w)
      for (uint32_t j = 0; j < width; ++j) lines.push_back({3 * start + w * width + j, true, b, w});
  }
  return lines;
}

struct Case {
  const char* what;
  uint32_t id, rate_index, mode_extension;
  bool short_blocks, mixed;
  std::vector<std::pair<uint32_t, float>> right;  // non-zero right-channel lines
  // 576 means that no long line is intensity coded, as 13 does for a window below.
  uint32_t is_long;                              // first intensity line of the long part
  uint32_t is_short[3];                          // first intensity band per window
  uint32_t intensity_scale;
};

const float kSqrtHalf = 0.70710678f;

TEST(Mp3Stereo, IntensityStartsPositionsAndMidSide) {
  const Case cases[] = {
      {"MPEG-1 long, right silent: every line from intensity", 1, 0, 1, false, false, {}, 0, {13, 13, 13}, 0},
      {"MPEG-1 long with mid/side, right up to line 10", 1, 0, 3, false, false, {{3, 0.25f}, {10, -0.5f}}, 12,
       {13, 13, 13}, 0},
      {"LSF short: per window, one non-zero only in band 0", 0, 0, 1, true, false,
       {{3 * 24 + 2, 0.5f}, {3 * 0 + 4 + 1, -0.25f}}, 576, {6, 1, 0}, 1},
      {"MPEG-1 short: all windows take the largest start", 1, 0, 1, true, false,
       {{3 * 22 + 1, 0.5f}, {3 * 0 + 4 + 1, -0.25f}}, 576, {6, 6, 6}, 0},
      {"LSF mixed, short part silent: the long lines give the start", 0, 1, 3, true, true, {{20, 0.5f}}, 24,
       {3, 3, 3}, 0},
      {"LSF mixed, one window non-zero in band 4", 0, 1, 1, true, true, {{5, 0.1f}, {3 * 18 + 8 * 2 + 3, 0.5f}}, 36,
       {3, 3, 5}, 0},
      {"mid/side only", 1, 1, 2, false, false, {{100, 0.5f}}, 576, {13, 13, 13}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MP3_FRAME_HEADER h{};
    h.id = c.id;
    h.sampling_frequency = c.rate_index;
    h.mode = 1;
    h.mode_extension = c.mode_extension;
    // The LSF tables come first, three sampling rates each, so MPEG-1 at rate index 0 is entry 3.
    mp3_band_long = mp3_band_long_table[c.id * 3 + c.rate_index];
    mp3_band_short = mp3_band_short_table[c.id * 3 + c.rate_index];
    std::memset(&mp3_side, 0, sizeof mp3_side);
    std::memset(&mp3_sf, 0, sizeof mp3_sf);
    for (uint32_t ch = 0; ch < 2; ++ch) {
      mp3_side.window_switching_flag[0][ch] = c.short_blocks;
      mp3_side.block_type[0][ch] = c.short_blocks ? 2 : 0;
      mp3_side.mixed_block_flag[0][ch] = c.mixed;
    }
    // Positions cycle through the legal range and one past it; the LSF largest position is 5 or 7.
    for (uint32_t b = 0; b < 21; ++b) {
      // LSF band 6 gets position 6 against a largest of 5 and is illegal; band 13 gets 6 against 7
      // and is legal. For MPEG-1 only 7 is illegal.
      mp3_sf.l[0][1][b] = b % (c.id ? 8 : 7);
      mp3_sf.l_max[b] = b % 2 ? 7 : 5;
    }
    for (uint32_t b = 0; b < 12; ++b)
      for (uint32_t w = 0; w < 3; ++w) mp3_sf.s[0][1][b][w] = (b + 2 * w) % (c.id ? 8 : 7);
    for (uint32_t b = 0; b < 13; ++b) mp3_sf.s_max[b] = b % 2 ? 7 : 5;
    mp3_sf.intensity_scale = c.intensity_scale;

    float left[576], right[576] = {};
    // Left is never zero: every third line runs from -1.00 to -0.04, the others from 1.00 to 1.96,
    // so a wrongly scaled line shows.
    for (uint32_t i = 0; i < 576; ++i) left[i] = 1.0f + 0.01f * float(i % 97) - (i % 3 ? 0.0f : 2.0f);
    uint32_t right_count = 0;
    // The count is one past the highest non-zero line whatever the list order, and 0 for a silent
    // right channel.
    for (auto [i, v] : c.right) right[i] = v, right_count = std::max(right_count, i + 1);
    float l0[576], r0[576];
    std::memcpy(l0, left, sizeof left);
    std::memcpy(r0, right, sizeof right);
    mp3_l3_stereo(h, 0, left, right, right_count);

    const double i0 = c.intensity_scale ? std::pow(2.0, -0.5) : std::pow(2.0, -0.25);
    const bool ms = c.mode_extension & 2;
    size_t intensity_lines = 0;
    for (const Line& line : layout(c.short_blocks, c.mixed)) {
      const uint32_t i = line.index;
      bool is = line.is_short ? line.band >= c.is_short[line.window] : i >= c.is_long;
      // The last band has no position of its own and is expected to act as position 0.
      uint32_t p = line.is_short ? (line.band < 12 ? mp3_sf.s[0][1][line.band][line.window] : 0)
                                 : (line.band < 21 ? mp3_sf.l[0][1][line.band] : 0);
      uint32_t largest = line.is_short ? mp3_sf.s_max[line.band] : mp3_sf.l_max[line.band];
      bool legal = c.id ? p < 7 : p < largest;
      double el = l0[i], er = r0[i];
      if (is && legal) {
        ++intensity_lines;
        double v = l0[i];
        if (c.id) {
          double ratio = std::tan(p * M_PI / 12.0);
          // Position 6 is split off because its tangent has no finite value; position 3 has ratio
          // 1 and halves the signal into both sides.
          el = p == 6 ? v : v * ratio / (1.0 + ratio);
          er = p == 6 ? 0.0 : v / (1.0 + ratio);
        } else if (p & 1) {
          // Odd positions lower the left side and even ones the right: 3 scales left by i0
          // squared, 4 scales right by the same.
          el = v * std::pow(i0, (p + 1) / 2), er = v;
        } else {
          el = v, er = v * std::pow(i0, p / 2);
        }
      } else if (ms) {
        // A line with an illegal position also lands here when mid/side is on; otherwise it must
        // come through unchanged.
        el = (double(l0[i]) + r0[i]) * kSqrtHalf;
        er = (double(l0[i]) - r0[i]) * kSqrtHalf;
      }
      ASSERT_NEAR(left[i], el, 1e-5) << "left line " << i << (is ? " intensity p=" : " plain p=") << p;
      ASSERT_NEAR(right[i], er, 1e-5) << "right line " << i;
    }
    // Without this a case whose starts exclude nearly every line could pass without testing the
    // intensity rules.
    if (c.mode_extension & 1) {
      EXPECT_GT(intensity_lines, 30u);
    }
  }
}

TEST(Mp3Stereo, TablesAtTheirEdges) {
  // An exponent of -125 is a positive gain 2^(-125/4); the largest escape value; the middle ratio.
  const MP3_TABLES& t = mp3_tables();
  // 125 splits into 31 whole powers of two and a remainder of 1, so entry 1 is scaled by 2^-31.
  EXPECT_FLOAT_EQ(std::ldexp(t.pow2_neg[125 & 3], -(125 >> 2)), float(std::pow(2.0, -125.0 / 4)));
  EXPECT_FLOAT_EQ(t.pow43[8206], float(std::pow(8206.0, 4.0 / 3.0)));
  EXPECT_FLOAT_EQ(t.is_ratio[3], 0.5f);
}

}  // namespace
