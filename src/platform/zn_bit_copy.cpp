// The bitmap copy family. All members share one frame: the rectangles are clipped against the
// destination (and, so that a careless rectangle never reads outside the source, against the
// source), then the plain, stretched or doubled copy runs for the member's pixel size.
#include "zn_bit_copy.h"

#include <algorithm>
#include <cstring>

#include "zn_bit_conv.h"
#include "zn_bit_dsp.h"

namespace {

// Working copy of both rectangles: d for the destination, s for the source. The clip steps below
// edit it in place, which is why soft_copy takes it by value.
struct Frame {
  int32_t dx, dy, dw, dh;
  int32_t sx, sy, sw, sh;
};

// One mode per copy; the clipping rules differ between them, so each has its own frame function.
enum class Mode { plain, stretch, twice };

// Stretch is tested first, so options that carry both the stretch and the double bit give a
// stretched copy.
Mode mode_of(uint32_t options) {
  if (options & ZN_BIT_COPY_STRETCH) return Mode::stretch;
  if (options & ZN_BIT_COPY_DOUBLE) return Mode::twice;
  return Mode::plain;
}

// Both bitmaps hold pixels and the destination rectangle touches the destination.
bool frame_begin(const ZN_BITMAP* destination, const ZN_BITMAP* source, const ZN_RECT* destination_rect,
                 const ZN_RECT* source_rect, Frame& f) {
  // The destination's own pixels are not tested here: copy_3d needs only its size, and the members
  // that write pixels test them beside this call.
  if (destination == nullptr || source == nullptr || source->pixels == nullptr) return false;
  if (source->width < 1 || source->height < 1 || destination->width < 1 || destination->height < 1) return false;
  // A null rectangle stands for the whole bitmap.
  const ZN_RECT d = destination_rect ? *destination_rect : ZN_RECT{0, 0, destination->width, destination->height};
  const ZN_RECT s = source_rect ? *source_rect : ZN_RECT{0, 0, source->width, source->height};
  f = {d.x, d.y, d.width, d.height, s.x, s.y, s.width, s.height};
  // The rectangles are half open: dx = -10 with dw = 10 ends at column 0 and is refused, while dx
  // = -9 still shows one column. The clips rely on this overlap, since it keeps their destination
  // lengths above zero.
  return f.dw > 0 && f.dh > 0 && f.dx < destination->width && f.dx + f.dw > 0 && f.dy < destination->height &&
         f.dy + f.dh > 0;
}

// Keeps the source rectangle inside the source. In plain and doubled copies the destination moves
// with a cut left or top edge so that every pixel stays where it would have been.
void source_clip(const ZN_BITMAP* source, Frame& f, int32_t scale) {
  // Scale is the number of destination pixels per source pixel, or 0 for a stretch, where the
  // destination stays put. With s = -3, sl = 10 and scale 2, the destination starts 6 pixels later
  // and loses 6, and the source becomes 0 with length 7.
  auto axis = [scale](int32_t& s, int32_t& sl, int32_t& d, int32_t& dl, int32_t limit) {
    if (s < 0) {
      if (scale > 0) {
        d -= s * scale;
        dl += s * scale;
      }
      sl += s;
      s = 0;
    }
    // A source that starts beyond the limit gets a length of zero or less here; the size checks
    // after clipping turn that into no copy.
    if (s + sl > limit) sl = limit - s;
  };
  axis(f.sx, f.sw, f.dx, f.dw, source->width);
  axis(f.sy, f.sh, f.dy, f.dh, source->height);
}

// Plain mode: centre and clip; the copy is w x h pixels.
bool plain_frame(const ZN_BITMAP* destination, Frame& f, uint32_t options, int32_t& w, int32_t& h) {
  // Centring comes before clipping, so it works on the rectangle as it was asked for. A 40 wide
  // source in a 100 wide rectangle moves dx by 30; a 100 wide source in a 40 wide one moves sx by
  // 30 and shows its middle.
  if (options & ZN_BIT_COPY_CENTER) {
    if (f.dw < f.sw) f.sx += (f.sw - f.dw) >> 1;
    else f.dx += (f.dw - f.sw) >> 1;
    if (f.dh < f.sh) f.sy += (f.sh - f.dh) >> 1;
    else f.dy += (f.dh - f.sh) >> 1;
  }
  if (f.dx + f.dw > destination->width) f.dw = destination->width - f.dx;
  if (f.dy + f.dh > destination->height) f.dh = destination->height - f.dy;
  // dx is cleared last because the other three adjustments read it: dx = -5 skips 5 source columns
  // and shortens both widths by 5.
  if (f.dx < 0) f.sx -= f.dx, f.sw += f.dx, f.dw += f.dx, f.dx = 0;
  if (f.dy < 0) f.sy -= f.dy, f.sh += f.dy, f.dh += f.dy, f.dy = 0;
  // Nothing is scaled in this mode, so the shorter length decides and the rest of the destination
  // rectangle keeps its pixels.
  w = std::min(f.dw, f.sw);
  h = std::min(f.dh, f.sh);
  return w > 0 && h > 0;
}

// Stretch mode clipping; cut_x receives the source columns the last horizontal clip removed.
void stretch_clip(const ZN_BITMAP* destination, Frame& f, int32_t* cut_x) {
  int32_t cut = 0;
  // The source shrinks in proportion to the destination. A 100 wide source stretched to 200 with
  // room for 150 keeps 100 * 150 / 200 = 75 columns and cuts 25. The product is taken in 64 bits,
  // and f.dw must still hold the old width when it divides.
  if (f.dx + f.dw > destination->width) {
    const int32_t dw = destination->width - f.dx;
    const int32_t sw = static_cast<int32_t>(static_cast<int64_t>(f.sw) * dw / f.dw);
    cut = f.sw - sw;
    f.sw = sw, f.dw = dw;
  }
  if (f.dy + f.dh > destination->height) {
    const int32_t dh = destination->height - f.dy;
    f.sh = static_cast<int32_t>(static_cast<int64_t>(f.sh) * dh / f.dh);
    f.dh = dh;
  }
  // On the left the removed columns come off the front, so sx moves as well: dx = -50 with 200
  // wide from 100 leaves 150 from 75, starting 25 columns later. When both sides are clipped, this
  // cut replaces the one from the right.
  if (f.dx < 0) {
    const int32_t dw = f.dw + f.dx;
    const int32_t sw = static_cast<int32_t>(static_cast<int64_t>(f.sw) * dw / f.dw);
    cut = f.sw - sw;
    f.sx += f.sw - sw, f.sw = sw, f.dw = dw, f.dx = 0;
  }
  if (f.dy < 0) {
    const int32_t dh = f.dh + f.dy;
    const int32_t sh = static_cast<int32_t>(static_cast<int64_t>(f.sh) * dh / f.dh);
    f.sy += f.sh - sh, f.sh = sh, f.dh = dh, f.dy = 0;
  }
  if (cut_x) *cut_x = cut;
}

// Double mode clipping and centring; the source part is w x h pixels.
bool double_frame(const ZN_BITMAP* destination, Frame& f, uint32_t options, int32_t& w, int32_t& h) {
  // Here clipping precedes centring, the reverse of plain mode, so the picture is centred in the
  // visible part of the rectangle.
  if (f.dx + f.dw > destination->width) f.dw = destination->width - f.dx;
  if (f.dy + f.dh > destination->height) f.dh = destination->height - f.dy;
  if (f.dx < 0) {
    // One source column covers two destination columns, so dx = -6 drops 3 source and 6
    // destination columns. The division rounds down: dx = -5 drops 2 and 5.
    const int32_t c = (-f.dx) / 2;
    f.sx += c, f.sw -= c, f.dw += f.dx, f.dx = 0;
  }
  if (f.dy < 0) {
    const int32_t c = (-f.dy) / 2;
    f.sy += c, f.sh -= c, f.dh += f.dy, f.dy = 0;
  }
  if (options & ZN_BIT_COPY_CENTER) {
    // A 50 wide source needs 100 columns. With 60 available, sx moves by (50 - 30) / 2 = 10; with
    // 120 available, dx moves by 10.
    if (f.dw < 2 * f.sw) f.sx += (f.sw - (f.dw >> 1)) >> 1;
    else f.dx += (f.dw - 2 * f.sw) >> 1;
    if (f.dh < 2 * f.sh) f.sy += (f.sh - (f.dh >> 1)) >> 1;
    else f.dy += (f.dh - 2 * f.sh) >> 1;
  }
  // Halving rounds down, so an odd last destination column stays untouched: dw = 7 shows 3 source
  // columns in 6.
  w = std::min(f.dw >> 1, f.sw);
  h = std::min(f.dh >> 1, f.sh);
  return w > 0 && h > 0;
}

// The value type of one N-byte pixel. The 3-byte form is a plain struct without comparison or
// arithmetic, which is enough because the 24-bit members use the unkeyed path only.
template <int N>
struct Pixel;
template <>
struct Pixel<1> {
  using T = uint8_t;
};
template <>
struct Pixel<2> {
  using T = uint16_t;
};
template <>
struct Pixel<3> {
  struct T {
    uint8_t b[3];
  };
};
template <>
struct Pixel<4> {
  using T = uint32_t;
};

// Going through memcpy keeps reads and writes valid at addresses that are not aligned for T, such
// as a pixel inside a byte buffer.
template <int N>
inline typename Pixel<N>::T load(const uint8_t* p) {
  typename Pixel<N>::T v;
  std::memcpy(&v, p, N);
  return v;
}
template <int N>
inline void store(uint8_t* p, typename Pixel<N>::T v) {
  std::memcpy(p, &v, N);
}

// Copies n pixels, leaving the destination where the source holds the key.
template <int N, bool KEYED>
inline void row_put(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key) {
  if constexpr (!KEYED) {
    // One block copy per row, so source and destination rows must not overlap.
    std::memcpy(d, s, static_cast<size_t>(n) * N);
  } else {
    using T = typename Pixel<N>::T;
    const T k = static_cast<T>(key);
    int32_t i = 0;
    if constexpr (N == 1 || N == 2) {
      // Eight bytes at a time: a lane that differs from the key takes the source, the others keep
      // the destination.
      constexpr int32_t lanes = 8 / N;
      constexpr uint64_t low = N == 1 ? 0x7F7F7F7F7F7F7F7Full : 0x7FFF7FFF7FFF7FFFull;
      constexpr uint64_t top = ~low;
      // The key is repeated in each lane: a 16-bit key 0x1234 becomes 0x1234123412341234.
      const uint64_t keys = N == 1 ? 0x0101010101010101ull * k : 0x0001000100010001ull * k;
      // The loop stops when fewer than eight bytes remain, so nothing past pixel n is read or
      // written. With n = 19 at one byte per pixel it handles 16, and the loop below does the last
      // 3.
      for (; i + lanes <= n; i += lanes) {
        uint64_t v, old;
        std::memcpy(&v, s + i * N, 8);
        std::memcpy(&old, d + i * N, 8);
        const uint64_t x = v ^ keys;
        // Sets a lane's top bit when the lane of x is not zero. Adding low carries into the top
        // bit if a lower bit is set, and or-ing x covers the top bit itself: 0x03 + 0x7F = 0x82,
        // while 0x00 gives 0x7F, whose top bit is clear. No sum exceeds its lane, so lanes cannot
        // disturb each other.
        const uint64_t differs = (((x & low) + low) | x) & top;
        // The top bit moves down to the lane's lowest bit, and the multiplication spreads it over
        // the lane: 0x80 becomes 0x01, then 0xFF.
        const uint64_t take = (differs >> (8 * N - 1)) * (N == 1 ? 0xFFull : 0xFFFFull);
        const uint64_t out = (v & take) | (old & ~take);
        std::memcpy(d + i * N, &out, 8);
      }
    }
    // The rest pixel by pixel, rewriting keyed ones with their old value so the loop needs no branch.
    for (; i < n; i++) {
      const T v = load<N>(s + i * N);
      const T old = load<N>(d + i * N);
      store<N>(d + i * N, v == k ? old : v);
    }
  }
}

// Scales one source row: destination column i shows source column floor(i * step / 65536), as
// long as that lies inside the source part; returns the columns written.
template <int N>
inline int32_t row_scale(uint8_t* d, const uint8_t* s, int32_t dw, int32_t sw, uint32_t step) {
  // Position in 16.16 fixed point, kept in 64 bits so a long row with a large step does not wrap.
  // Widening 3 columns to 6 uses step 32768 and shows columns 0, 0, 1, 1, 2, 2.
  uint64_t pos = 0;
  int32_t i = 0;
  for (; i < dw; i++, pos += step) {
    const auto si = static_cast<int32_t>(pos >> 16);
    // Reached when the step is larger than sw / dw, which the aspect option can cause; the caller
    // then copies only the columns returned.
    if (si >= sw) break;
    std::memcpy(d + i * N, s + si * N, N);
  }
  return i;
}

// Writes 2 * w pixels to d, which must have room for them and must not overlap the source row.
template <int N>
inline void row_twice(uint8_t* d, const uint8_t* s, int32_t w) {
  for (int32_t i = 0; i < w; i++) {
    std::memcpy(d + 2 * i * N, s + i * N, N);
    std::memcpy(d + (2 * i + 1) * N, s + i * N, N);
  }
}

// The shared engine behind the software members. Both bitmaps must already have N bytes per pixel
// and hold pixels; callers check that. Rows are taken as packed, width * N bytes with no padding.
template <int N, bool KEYED>
void soft_copy(ZN_BITMAP* destination, ZN_BITMAP* source, Frame f, uint32_t options, uint32_t key) {
  const size_t dpitch = static_cast<size_t>(destination->width) * N;
  const size_t spitch = static_cast<size_t>(source->width) * N;
  uint8_t* dpix = destination->pixels;
  const uint8_t* spix = source->pixels;
  const Mode mode = mode_of(options);
  const bool half = (options & ZN_BIT_COPY_HALF_LINES) != 0;
  int32_t w, h;

  if (mode == Mode::plain) {
    // The source is clipped first because that can move the destination, which plain_frame then
    // checks against the bitmap's edges.
    source_clip(source, f, 1);
    if (!plain_frame(destination, f, options, w, h)) return;
    uint8_t* d = dpix + f.dy * dpitch + static_cast<size_t>(f.dx) * N;
    const uint8_t* s = spix + f.sy * spitch + static_cast<size_t>(f.sx) * N;
    for (int32_t j = 0; j < h; j++, d += dpitch, s += spitch) row_put<N, KEYED>(d, s, w, key);
    return;
  }

  if (mode == Mode::twice) {
    source_clip(source, f, 2);
    if (!double_frame(destination, f, options, w, h)) return;
    uint8_t* line = nullptr;
    if constexpr (KEYED) {
      // A keyed row has to be merged with what the destination already shows, so the doubled row
      // is built in the scratch line first. One destination row of bytes is enough, since 2 * w
      // never exceeds the clipped width.
      line = zn_bit_dsp_scale_line(static_cast<int32_t>(dpitch));
      if (line == nullptr) return;
    }
    for (int32_t j = 0; j < h; j++) {
      uint8_t* d = dpix + (f.dy + 2 * j) * dpitch + static_cast<size_t>(f.dx) * N;
      const uint8_t* s = spix + (f.sy + j) * spitch + static_cast<size_t>(f.sx) * N;
      if constexpr (KEYED) {
        row_twice<N>(line, s, w);
        row_put<N, true>(d, line, 2 * w, key);
        // With half lines the second row of each pair keeps its old pixels.
        if (!half) row_put<N, true>(d + dpitch, line, 2 * w, key);
      } else {
        row_twice<N>(d, s, w);
        // Without a key the row just written is already the finished picture, so it serves as the
        // source of its twin.
        if (!half) std::memcpy(d + dpitch, d, static_cast<size_t>(2 * w) * N);
      }
    }
    return;
  }

  // Stretch.
  source_clip(source, f, 0);
  stretch_clip(destination, f, nullptr);
  if (f.dw <= 0 || f.dh <= 0 || f.sw <= 0 || f.sh <= 0) return;
  // Rounding the step down keeps the last row inside the source: 100 rows shown on 150 give step
  // 43690, and row 149 lands on source row 99.
  const auto ystep = static_cast<uint32_t>((static_cast<int64_t>(f.sh) << 16) / f.dh);
  // With the aspect option both axes use the vertical step. A 100 x 50 source in a 300 x 100
  // rectangle then doubles both ways and fills 200 columns; the other 100 stay as they were.
  const uint32_t xstep =
      (options & ZN_BIT_COPY_ASPECT) ? ystep : static_cast<uint32_t>((static_cast<int64_t>(f.sw) << 16) / f.dw);
  uint8_t* line = nullptr;
  if constexpr (KEYED) {
    line = zn_bit_dsp_scale_line(static_cast<int32_t>(dpitch));
    if (line == nullptr) return;
  }
  // No source row is -1, so the first pass has to scale a row before anything is reused.
  int32_t last_row = -1, columns = 0;
  const uint8_t* last_written = nullptr;
  uint64_t ypos = 0;
  for (int32_t j = 0; j < f.dh; j++, ypos += ystep) {
    // Skipped rows still advance ypos in the loop header, so the rows that are drawn keep their
    // proper source position.
    if (half && (j & 1)) continue;
    const auto sj = static_cast<int32_t>(ypos >> 16);
    uint8_t* d = dpix + (f.dy + j) * dpitch + static_cast<size_t>(f.dx) * N;
    if constexpr (KEYED) {
      // When enlarging, neighbouring destination rows share a source row; the scaled line is kept
      // and only the merge is repeated.
      if (sj != last_row) {
        columns = row_scale<N>(line, spix + (f.sy + sj) * spitch + static_cast<size_t>(f.sx) * N, f.dw, f.sw, xstep);
        last_row = sj;
      }
      row_put<N, true>(d, line, columns, key);
    } else {
      // Repeats the finished row straight from the destination. The keyed branch cannot do this,
      // as its written row also contains old destination pixels.
      if (sj == last_row) {
        std::memcpy(d, last_written, static_cast<size_t>(columns) * N);
      } else {
        columns = row_scale<N>(d, spix + (f.sy + sj) * spitch + static_cast<size_t>(f.sx) * N, f.dw, f.sw, xstep);
        last_row = sj;
      }
      last_written = d;
    }
  }
}

// With all three channel widths zero there is no pixel format to convert to. The converting
// members then skip conversion and copy only if both bitmaps already have the wanted depth.
bool channels_known() {
  const ZN_BIT_FORMAT format = zn_bit_dsp_format();
  return format.bits[0] != 0 || format.bits[1] != 0 || format.bits[2] != 0;
}

// The 16- and 32-bit members bring both bitmaps to their depth first (for good); an 8-bit pair
// goes to the 8-bit member. Copies between other depths are left alone.
template <int N, bool KEYED>
void converting_copy(ZN_BITMAP* destination, ZN_BITMAP* source, const ZN_RECT* destination_rect,
                     const ZN_RECT* source_rect, uint32_t options, int32_t depth) {
  // Tested ahead of frame_begin because the depths are read next.
  if (destination == nullptr || source == nullptr) return;
  if (destination->bpp == 8 && source->bpp == 8) {
    (KEYED ? zn_bit_copy_transp_soft_8 : zn_bit_copy_soft_8)(destination, source, destination_rect, source_rect,
                                                            options);
    return;
  }
  Frame f;
  if (destination->pixels == nullptr || !frame_begin(destination, source, destination_rect, source_rect, f)) return;
  if (channels_known()) {
    // The depth sits in the low six bits with the key request above it: 16 with the key is 80.
    const uint32_t target = static_cast<uint32_t>(depth) | (KEYED ? ZN_BIT_CONVERT_KEY : 0);
    // The source goes first, so if it fails the destination is still unchanged; if the destination
    // fails, the source stays converted. Conversion keeps width and height, so the frame computed
    // above remains valid.
    if (source->bpp != depth && !zn_bit_convert(source, target)) return;
    if (destination->bpp != depth && !zn_bit_convert(destination, target)) return;
  }
  if (source->bpp != depth || destination->bpp != depth) return;
  soft_copy<N, KEYED>(destination, source, f, options, KEYED ? zn_bit_dsp_format().key : 0);
}

// Never converts: if either bitmap has another depth the call returns without drawing.
template <int N, bool KEYED>
void same_depth_copy(ZN_BITMAP* destination, ZN_BITMAP* source, const ZN_RECT* destination_rect,
                     const ZN_RECT* source_rect, uint32_t options, int32_t depth, uint32_t key) {
  Frame f;
  if (!frame_begin(destination, source, destination_rect, source_rect, f) || destination->pixels == nullptr) return;
  if (source->bpp != depth || destination->bpp != depth) return;
  soft_copy<N, KEYED>(destination, source, f, options, key);
}

// The destination supplies only its size for clipping; its pixels are not touched. The clipped
// rectangles go to the 3D put, which receives source and destination sizes separately.
void copy_3d(ZN_BITMAP* destination, ZN_BITMAP* source, const ZN_RECT* destination_rect, const ZN_RECT* source_rect,
             uint32_t options, uint32_t extra) {
  Frame f;
  if (!frame_begin(destination, source, destination_rect, source_rect, f)) return;
  // Only the low 16 option bits come from the caller; extra is added at the end.
  options &= 0xFFFF;
  // A blended put with the blend value at exactly 100 draws nothing, so it ends before any
  // clipping.
  if ((options & ZN_BIT_COPY_BLEND) && zn_bit_blend_get() == 100) return;
  ZN_RECT d, s;
  int32_t w, h;
  switch (mode_of(options)) {
    case Mode::stretch: {
      source_clip(source, f, 0);
      int32_t cut = 0;
      stretch_clip(destination, f, &cut);
      // With the aspect option the source width is limited to the clipped height less the columns
      // cut: width 100, height 80 and a cut of 10 give 70.
      if (options & ZN_BIT_COPY_ASPECT) f.sw = std::min(f.sw, f.sh - cut);
      if (f.dw <= 0 || f.dh <= 0 || f.sw <= 0 || f.sh <= 0) return;
      d = {int16_t(f.dx), int16_t(f.dy), int16_t(f.dw), int16_t(f.dh)};
      s = {int16_t(f.sx), int16_t(f.sy), int16_t(f.sw), int16_t(f.sh)};
      break;
    }
    case Mode::twice:
      source_clip(source, f, 2);
      if (!double_frame(destination, f, options, w, h)) return;
      if (f.sw <= 0 || f.sh <= 0) return;
      d = {int16_t(f.dx), int16_t(f.dy), int16_t(f.dw), int16_t(f.dh)};
      s = {int16_t(f.sx), int16_t(f.sy), int16_t(f.sw), int16_t(f.sh)};
      break;
    default:
      source_clip(source, f, 1);
      if (!plain_frame(destination, f, options, w, h)) return;
      // Both rectangles get the same w x h, so the put has nothing to scale.
      d = {int16_t(f.dx), int16_t(f.dy), int16_t(w), int16_t(h)};
      s = {int16_t(f.sx), int16_t(f.sy), int16_t(w), int16_t(h)};
      break;
  }
  zn_bit_dsp_3d_put(source, &d, &s, options | extra);
}

}  // namespace

void zn_bit_copy_soft_8(ZN_BITMAP* destination, ZN_BITMAP* source, const ZN_RECT* destination_rect,
                        const ZN_RECT* source_rect, uint32_t options) {
  same_depth_copy<1, false>(destination, source, destination_rect, source_rect, options & 0xFF, 8, 0);
}

// Pixels of value 0 are the transparent ones here, whatever the display's key pixel is.
void zn_bit_copy_transp_soft_8(ZN_BITMAP* destination, ZN_BITMAP* source, const ZN_RECT* destination_rect,
                               const ZN_RECT* source_rect, uint32_t options) {
  same_depth_copy<1, true>(destination, source, destination_rect, source_rect, options & 0xFF, 8, 0);
}

void zn_bit_copy_soft_16(ZN_BITMAP* destination, ZN_BITMAP* source, const ZN_RECT* destination_rect,
                         const ZN_RECT* source_rect, uint32_t options) {
  converting_copy<2, false>(destination, source, destination_rect, source_rect, options & 0xFF, 16);
}

void zn_bit_copy_transp_soft_16(ZN_BITMAP* destination, ZN_BITMAP* source, const ZN_RECT* destination_rect,
                                const ZN_RECT* source_rect, uint32_t options) {
  converting_copy<2, true>(destination, source, destination_rect, source_rect, options & 0xFF, 16);
}

void zn_bit_copy_soft_24(ZN_BITMAP* destination, ZN_BITMAP* source, const ZN_RECT* destination_rect,
                         const ZN_RECT* source_rect, uint32_t options) {
  same_depth_copy<3, false>(destination, source, destination_rect, source_rect, options & 0xFF, 24, 0);
}

// 24-bit pictures carry no key: the transparent member copies every pixel.
void zn_bit_copy_transp_soft_24(ZN_BITMAP* destination, ZN_BITMAP* source, const ZN_RECT* destination_rect,
                                const ZN_RECT* source_rect, uint32_t options) {
  same_depth_copy<3, false>(destination, source, destination_rect, source_rect, options & 0xFF, 24, 0);
}

void zn_bit_copy_soft_32(ZN_BITMAP* destination, ZN_BITMAP* source, const ZN_RECT* destination_rect,
                         const ZN_RECT* source_rect, uint32_t options) {
  converting_copy<4, false>(destination, source, destination_rect, source_rect, options & 0xFF, 32);
}

// Converts with the colour key, then copies every pixel as the opaque member does.
void zn_bit_copy_transp_soft_32(ZN_BITMAP* destination, ZN_BITMAP* source, const ZN_RECT* destination_rect,
                                const ZN_RECT* source_rect, uint32_t options) {
  if (destination == nullptr || source == nullptr) return;
  if (destination->bpp == 8 && source->bpp == 8) {
    zn_bit_copy_transp_soft_8(destination, source, destination_rect, source_rect, options);
    return;
  }
  Frame f;
  if (destination->pixels == nullptr || !frame_begin(destination, source, destination_rect, source_rect, f)) return;
  if (channels_known()) {
    // The key is requested in the conversion but not in the copy, a pairing converting_copy cannot
    // give because its KEYED switch drives both.
    if (source->bpp != 32 && !zn_bit_convert(source, 32 | ZN_BIT_CONVERT_KEY)) return;
    if (destination->bpp != 32 && !zn_bit_convert(destination, 32 | ZN_BIT_CONVERT_KEY)) return;
  }
  if (source->bpp != 32 || destination->bpp != 32) return;
  soft_copy<4, false>(destination, source, f, options & 0xFF, 0);
}

void zn_bit_copy_3d(ZN_BITMAP* destination, ZN_BITMAP* source, const ZN_RECT* destination_rect,
                    const ZN_RECT* source_rect, uint32_t options) {
  copy_3d(destination, source, destination_rect, source_rect, options, 0);
}

void zn_bit_copy_transp_3d(ZN_BITMAP* destination, ZN_BITMAP* source, const ZN_RECT* destination_rect,
                           const ZN_RECT* source_rect, uint32_t options) {
  copy_3d(destination, source, destination_rect, source_rect, options, ZN_BIT_COPY_TRANSPARENT);
}
