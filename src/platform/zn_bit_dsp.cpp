// The display's values as the bitmap modules see them.
#include "zn_bit_dsp.h"

#include "zn_dsp_3d.h"
#include "zn_dsp_box.h"
#include "zn_dsp_state.h"
#include "zn_dsp_window.h"
#include "zn_mem.h"

void zn_bit_dsp_box(const char* text) { zn_dsp_message_box(text, nullptr, 0); }

// Before a window descriptor is present the answer is 0, so block naming is simply off.
int32_t zn_bit_dsp_names_on() { return zn_dsp.window_desc != nullptr && zn_dsp.window_desc->debug != 0; }

int32_t zn_bit_dsp_report_on() { return zn_dsp.display_desc != nullptr && zn_dsp.display_desc->report != 0; }

int32_t zn_bit_dsp_mode_set() { return zn_dsp.mode_set != 0; }

int32_t zn_bit_dsp_3d() { return zn_dsp.mode_3d != 0; }

ZN_BITMAP* zn_bit_dsp_screen() { return &zn_dsp.screen; }

ZN_PALETTE* zn_bit_dsp_palette() { return zn_dsp.palette; }

void zn_bit_dsp_palette_changed() { zn_dsp.palette_changed = 1; }

// Does nothing while the display has no table function installed; the entry call below behaves
// alike.
void zn_bit_dsp_palette_table(const ZN_PALETTE* palette) {
  if (zn_dsp.palette_table != nullptr) zn_dsp.palette_table(palette);
}

void zn_bit_dsp_palette_entry(int32_t index, uint8_t red, uint8_t green, uint8_t blue) {
  if (zn_dsp.palette_entry != nullptr) zn_dsp.palette_entry(index, red, green, blue);
}

uint16_t zn_bit_dsp_lut16(uint8_t index) { return zn_dsp.lut16[index]; }

// Channels are in the order red, green, blue, and users index them that way: shift[0] belongs to
// red. The values are read afresh on each call.
ZN_BIT_FORMAT zn_bit_dsp_format() {
  return {{zn_dsp.red_bits, zn_dsp.green_bits, zn_dsp.blue_bits},
          {zn_dsp.red_shift, zn_dsp.green_shift, zn_dsp.blue_shift},
          zn_dsp.key_pixel};
}

ZN_BIT_COPY_FUNC zn_bit_dsp_copy_current(int32_t transparent) {
  return transparent ? zn_dsp.copy_transp : zn_dsp.copy;
}

ZN_BIT_COPY_FUNC zn_bit_dsp_copy_soft(int32_t transparent) {
  return transparent ? zn_dsp.copy_transp_soft : zn_dsp.copy_soft;
}

// The buffer only grows, and a later, larger request may move it, so a returned pointer should be
// used up before the next call. Its contents are scratch.
uint8_t* zn_bit_dsp_scale_line(int32_t size) {
  if (size > zn_dsp.scale_line_size || zn_dsp.scale_line == nullptr) {
    // On failure the stored pointer and size are left as they were; they are replaced only after
    // the new block is known to exist.
    auto* grown = static_cast<uint8_t*>(zn_mem_realloc(zn_dsp.scale_line, static_cast<size_t>(size > 0 ? size : 1)));
    if (grown == nullptr) return nullptr;
    if (zn_bit_dsp_names_on()) zn_mem_name(grown, "ZN_DSP bit_copy_transp_soft realloc scale line buffer");
    zn_dsp.scale_line = grown;
    zn_dsp.scale_line_size = size;
  }
  return zn_dsp.scale_line;
}

// Returns 0 when no put function is installed, and the get below does the same for its function.
int32_t zn_bit_dsp_3d_put(ZN_BITMAP* bitmap, const ZN_RECT* destination, const ZN_RECT* source, uint32_t options) {
  return zn_dsp_3d.bit_3d_put != nullptr ? zn_dsp_3d.bit_3d_put(bitmap, destination, source, options) : 0;
}

int32_t zn_bit_dsp_3d_get(ZN_BITMAP* bitmap, const ZN_RECT* rect) {
  return zn_dsp_3d.bit_3d_get != nullptr ? zn_dsp_3d.bit_3d_get(bitmap, rect, 0) : 0;
}

void zn_bit_dsp_3d_free(ZN_BITMAP* bitmap) {
  if (zn_dsp_3d.bit_3d_free != nullptr) zn_dsp_3d.bit_3d_free(bitmap);
}
