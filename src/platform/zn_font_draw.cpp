// Drawing characters and texts of a bitmap font through the transparent bitmap copy.
#include <cstdarg>
#include <cstdio>

#include "zn_font.h"
#include "zn_font_internal.h"

namespace {

// Also guards the divisions by cell width and cell height further down, so every public drawing
// call tests it first.
bool usable(const ZN_FONT* font) { return font && font->cell_width > 0 && font->cell_height > 0; }

// Drawing options and copy options are separate sets of bits, so each one is translated by name
// and never passed through.
uint32_t copy_options_natural(uint32_t options) {
  uint32_t copy = 0;
  if (options & ZN_FONT_DRAW_HALF_LINES) copy |= ZN_BIT_COPY_HALF_LINES;
  if (options & ZN_FONT_DRAW_BLEND) copy |= ZN_BIT_COPY_BLEND;
  return copy;
}

uint32_t copy_options_scaled(uint32_t options) {
  uint32_t copy = ZN_BIT_COPY_STRETCH | copy_options_natural(options);
  if (options & ZN_FONT_DRAW_ASPECT) copy |= ZN_BIT_COPY_ASPECT;
  return copy;
}

// Narrows to 16 bits without a check, so callers must keep values in range; zn_font_text_size
// clamps its width to 32767 for this reason.
ZN_RECT rect(int32_t x, int32_t y, int32_t w, int32_t h) {
  return {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(w), static_cast<int16_t>(h)};
}

// The spreading of leftover pixels over a row of n characters: every period-th character takes one step
// more, until the leftover is used up.
struct Spread {
  // Steps still to hand out; the drawing loops decrease it themselves, along with the counter.
  int32_t left;
  int32_t period;
  int32_t counter;
  int32_t n;
  Spread(int32_t leftover, int32_t count) : left(leftover), n(count) {
    // With 10 characters and 3 pixels over, the period is 3 and characters 3, 6 and 9 take a step.
    // With nothing over, 2 * n puts the next step beyond the end of the row.
    period = left ? n / left : 2 * n;
    counter = period;
  }
  int32_t restart() const { return left ? period : 2 * n; }
};

// Scaled text of fixed cells.
int32_t draw_scaled_cells(const ZN_FONT* font, ZN_BITMAP* destination, ZN_RECT box, uint32_t options,
                          const uint32_t* cps, int32_t n) {
  uint32_t copy = copy_options_scaled(options);
  int32_t end = box.x + box.width;
  int32_t pen = box.x;
  int32_t c;
  Spread spread(0, n);
  if (options & ZN_FONT_DRAW_ASPECT) {
    // One pixel of each cell's share is kept as the gap after it. An 8 by 16 cell in a box 32 high
    // gets 16 pixels: 15 drawn and 1 blank.
    c = static_cast<int32_t>(static_cast<double>(font->cell_width) * box.height / font->cell_height) - 1;
  } else {
    c = box.width / n - 1;
    // A box 42 wide with 4 characters gives c = 9 and leftover 2, so the advances are 10, 11, 10
    // and 11, which add up to 42.
    spread = Spread(box.width - (c + 1) * n, n);
  }
  for (int32_t k = 0; k < n && pen < end; ++k) {
    bool widened = false;
    if (spread.left && spread.counter == 1) {
      ++c;
      --spread.left;
      widened = true;
    }
    // The last character is squeezed into what remains of the box instead of running past its end.
    int32_t w = pen + c > end ? end - pen : c;
    ZN_RECT r[3];
    if (ZN_BITMAP* bitmap = zn_font_char_frame_get(font, cps[k], 1, r)) {
      ZN_RECT target = rect(pen, box.y, w, box.height);
      // A cell narrower than the font's keeps its proportion and is centred in its slot: with w =
      // 15, a cell 4 wide in a font 8 wide is drawn 7 wide, 4 pixels in.
      if (r[0].width < font->cell_width) {
        int32_t narrow = w * r[0].width / font->cell_width;
        target = rect(pen + (w - narrow) / 2, box.y, narrow, box.height);
      }
      zn_bit_copy_transp(destination, bitmap, &target, &r[0], copy);
    }
    pen += w + 1;
    if (spread.counter < 2) {
      // The extra pixel belongs to one character only, so c goes back to the base width before the
      // next.
      if (widened) --c;
      spread.counter = spread.restart();
    } else {
      --spread.counter;
    }
  }
  return pen - box.x;
}

// Scaled proportional text.
int32_t draw_scaled_proportional(const ZN_FONT* font, ZN_BITMAP* destination, ZN_RECT box, uint32_t options,
                                 const char* text, int32_t n) {
  ZN_RECT size;
  if (!zn_font_text_size(font, text, &size, ZN_FONT_DRAW_PROPORTIONAL)) return 0;
  const uint32_t* cps;
  zn_font_text_convert(font, text, &cps);
  int32_t tw = size.width, th = size.height;
  uint32_t copy = copy_options_scaled(options);
  bool aspect = options & ZN_FONT_DRAW_ASPECT;
  if (aspect && (options & ZN_FONT_DRAW_FIT)) {
    // Width the text needs at the box's height. Text of 40 by 16 in a box of 100 by 32 needs 80,
    // so the box moves right by 10 and becomes 80 wide. If the text needs more than the box has,
    // the aspect is given up and the text is fitted to the width.
    int32_t a = tw * box.height / th;
    if (a < box.width) {
      box.x = static_cast<int16_t>(box.x + ((box.width - a) >> 1));
      box.width = static_cast<int16_t>(a);
    } else if (a > box.width) {
      aspect = false;
      copy &= ~ZN_BIT_COPY_ASPECT;
    }
  }
  int32_t scale;
  int32_t leftover = 0;
  if (aspect) {
    // Scale is 16.16 fixed point, in source pixels per target pixel. A height of 16 drawn 32 high
    // gives 32768, and a glyph 6 wide becomes 12.
    scale = (th << 16) / box.height;
  } else {
    scale = (tw << 16) / box.width;
    if (scale < 1) scale = 1;
    int32_t sum = 0;
    ZN_RECT r[3];
    for (int32_t k = 0; k < n; ++k)
      if (zn_font_char_frame_get(font, cps[k], 1, r)) sum += (r[1].width << 16) / scale;
    // The gaps stay one pixel wide at any scale and the one after the last glyph may fall outside
    // the box, hence the + 1. Five glyphs of 7 in a box of 40 leave 40 - 5 - 35 + 1 = 1.
    leftover = box.width - n - sum + 1;
  }
  if (scale < 1) scale = 1;
  // When text shrinks, the unscaled gaps can make the row too long; the leftover is then negative
  // and the chosen glyphs lose a pixel instead of gaining one.
  int32_t step = leftover < 0 ? -1 : 1;
  Spread spread(leftover < 0 ? -leftover : leftover, n);
  int32_t end = box.x + box.width;
  int32_t pen = box.x;
  for (int32_t k = 0; k < n && pen < end; ++k) {
    ZN_RECT r[3];
    ZN_BITMAP* bitmap = zn_font_char_frame_get(font, cps[k], 1, r);
    if (!bitmap) continue;
    int32_t c = (r[1].width << 16) / scale;
    // A cell whose height differs from the font's also fills the box's height, so its width must
    // follow its own scale to keep its shape.
    if (aspect && r[0].height != th) {
      int32_t own = (r[0].height << 16) / box.height;
      c = own > 0 ? (r[1].width << 16) / own : 0;
    }
    if (spread.left && spread.counter == 1) {
      c += step;
      --spread.left;
      spread.counter = spread.restart();
    } else {
      --spread.counter;
    }
    if (pen + c > end) c = end - pen;
    ZN_RECT target = rect(pen, box.y, c, box.height);
    zn_bit_copy_transp(destination, bitmap, &target, &r[1], copy);
    pen += c + 1;
  }
  return pen;
}

}  // namespace

// Works on a copy of the box; the result is the width after adjustment, and the caller's box stays
// unchanged.
int32_t zn_font_char_draw(const ZN_FONT* font, uint32_t code_point, int16_t frame, ZN_BITMAP* destination,
                          const ZN_RECT* box, uint32_t options) {
  if (!usable(font) || !destination || !box) return 0;
  ZN_RECT r[3];
  ZN_BITMAP* bitmap = zn_font_char_frame_get(font, code_point, frame, r);
  if (!bitmap) return 0;
  ZN_RECT d = *box;
  const ZN_RECT& cell = r[0];
  const ZN_RECT& box_1 = r[1];
  if (options & ZN_FONT_DRAW_SCALE) {
    uint32_t copy = copy_options_scaled(options);
    if (!(options & ZN_FONT_DRAW_PROPORTIONAL)) {
      // The width follows from the height alone, and the box's own width is ignored.
      if (options & ZN_FONT_DRAW_ASPECT)
        d.width = static_cast<int16_t>(static_cast<double>(d.height) * font->cell_width / font->cell_height);
      zn_bit_copy_transp(destination, bitmap, &d, &cell, copy);
    } else {
      if ((options & ZN_FONT_DRAW_ASPECT) && (options & ZN_FONT_DRAW_FIT)) {
        int32_t a = d.height * font->cell_width / font->cell_height;
        if (a < d.width) {
          d.x = static_cast<int16_t>(d.x + ((d.width - a) >> 1));
          d.width = static_cast<int16_t>(a);
        } else if (a > d.width) {
          copy &= ~ZN_BIT_COPY_ASPECT;
        }
      }
      zn_bit_copy_transp(destination, bitmap, &d, &box_1, copy);
    }
  } else {
    // Without scaling, a box wider than the cell is cut down to one character's width; a narrower
    // box keeps its width.
    if (d.width > cell.width) {
      if (options & ZN_FONT_DRAW_ASPECT)
        d.width = static_cast<int16_t>(options & ZN_FONT_DRAW_PROPORTIONAL
                                           ? box_1.width * d.height / font->cell_height
                                           : d.height * font->cell_width / font->cell_height);
      else
        d.width = font->cell_width;
    }
    zn_bit_copy_transp(destination, bitmap, &d, &cell, copy_options_natural(options));
  }
  return d.width;
}

// The size is zeroed before the checks, so a refused call leaves an empty rectangle.
int32_t zn_font_text_size(const ZN_FONT* font, const char* text, ZN_RECT* size, uint32_t options) {
  if (size) *size = {0, 0, 0, 0};
  if (!usable(font) || !text || !text[0] || !size) return 0;
  const uint32_t* cps;
  int32_t n = zn_font_text_convert(font, text, &cps);
  int32_t width = 0;
  if (options & ZN_FONT_DRAW_PROPORTIONAL) {
    ZN_RECT r[3];
    // Counts a one-pixel gap after each glyph, the last included; characters without a picture add
    // nothing.
    for (int32_t k = 0; k < n; ++k)
      if (zn_font_char_frame_get(font, cps[k], 1, r)) width += r[1].width + 1;
  } else {
    width = font->cell_width * n;
  }
  *size = rect(0, 0, width > 0x7FFF ? 0x7FFF : width, font->cell_height);
  return 1;
}

int32_t zn_font_printf(const ZN_FONT* font, ZN_BITMAP* destination, const ZN_RECT* box, uint32_t options,
                       const char* format, ...) {
  if (!usable(font) || !format || !format[0] || !destination) return 0;
  ZN_RECT b;
  if (box) {
    b = *box;
    // Scaled drawing divides by the box's width and height, so both must be at least 1. A box only
    // partly outside the bitmap is accepted.
    if (b.width < 1 || b.height < 1 || b.x > destination->width || b.x + b.width < 1 || b.y > destination->height ||
        b.y + b.height < 1)
      return 0;
  } else {
    b = rect(0, 0, destination->width, font->cell_height);
  }
  char* text = zn_font_text_buffer();
  if (!text) return 0;
  va_list args;
  va_start(args, format);
  int written = vsnprintf(text, ZN_FONT_TEXT_SIZE, format, args);
  va_end(args);
  // Text that is too long is reported but still drawn, cut to its first 255 bytes.
  if (written >= ZN_FONT_TEXT_SIZE) zn_font_text_long_report(text);
  const uint32_t* cps;
  int32_t n = zn_font_text_convert(font, text, &cps);
  // draw_scaled_cells divides by n, so an empty text must stop here.
  if (n < 1) return 0;
  bool proportional = options & ZN_FONT_DRAW_PROPORTIONAL;
  if (!(options & ZN_FONT_DRAW_SCALE)) {
    uint32_t copy = copy_options_natural(options);
    int32_t pen = b.x;
    int32_t remaining = b.width;
    for (int32_t k = 0; k < n && remaining > 0; ++k) {
      ZN_RECT r[3];
      ZN_BITMAP* bitmap = zn_font_char_frame_get(font, cps[k], 1, r);
      int32_t advance = (proportional ? r[1].width : font->cell_width) + 1;
      if (bitmap) {
        // The target spans the rest of the box, not just this glyph, and the copy gets no stretch
        // option.
        ZN_RECT target = rect(pen, b.y, remaining, b.height);
        zn_bit_copy_transp(destination, bitmap, &target, proportional ? &r[1] : &r[0], copy);
      } else {
        advance = font->cell_width + 1;
      }
      pen += advance;
      remaining -= advance;
    }
    return pen - b.x;
  }
  if (!proportional) return draw_scaled_cells(font, destination, b, options, cps, n);
  return draw_scaled_proportional(font, destination, b, options, text, n) - b.x;
}
