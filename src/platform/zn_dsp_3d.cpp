#include "zn_dsp_3d.h"

#include "zn_dsp_box.h"

namespace {

int32_t early(const char* text) { return zn_dsp_message_box(text, nullptr, 0); }

// Filled by position, so the order must follow the members of ZN_DSP_3D_INTERFACE: bit_3d_put is
// the sixth in both.
constexpr ZN_DSP_3D_INTERFACE kDefaults = {
    zn_dsp_3d_init_default,       zn_dsp_3d_deinit_default,      zn_dsp_3d_video_mode_set_default,
    zn_dsp_3d_resize_default,     zn_dsp_3d_flush_default,       zn_bit_3d_put_default,
    zn_bit_3d_get_default,        zn_bit_3d_free_default,        zn_dsp_3d_screen_clear_default,
    zn_dsp_3d_display_update_default,
};

}  // namespace

// The defaults are constant, so the table is filled before dynamic initialisation and a static
// constructor already finds a function in each slot.
ZN_DSP_3D_INTERFACE zn_dsp_3d = kDefaults;

// The 0 tells the caller that nothing was set up; neither string is stored.
int32_t zn_dsp_3d_init_default(OS_HWND, ZN_RECT, const char**, const char**) {
  early("zn_dsp_3d_init_default called before calling zn_dsp_3d_interface_set ()");
  return 0;
}
int32_t zn_dsp_3d_deinit_default() {
  return early("zn_dsp_3d_deinit_default called before calling zn_dsp_3d_interface_set ()");
}
int32_t zn_dsp_3d_video_mode_set_default(const ZN_VIDEO_MODE*, uint32_t) {
  early("zn_dsp_3d_video_mode_set_default called before calling zn_dsp_3d_interface_set ()");
  return 0;
}
int32_t zn_dsp_3d_resize_default(ZN_RECT) {
  early("zn_dsp_3d_resize_default called before calling zn_dsp_3d_interface_set ()");
  return 0;
}
int32_t zn_dsp_3d_flush_default() {
  return early("zn_dsp_3d_flush_default called before calling zn_dsp_3d_interface_set ()");
}
int32_t zn_bit_3d_put_default(ZN_BITMAP*, const ZN_RECT*, const ZN_RECT*, uint32_t) {
  early("zn_bit_3d_put called before calling zn_dsp_3d_interface_set ()");
  return 0;
}
int32_t zn_bit_3d_get_default(ZN_BITMAP*, const ZN_RECT*, uint32_t) {
  early("zn_bit_3d_get called before calling zn_dsp_3d_interface_set ()");
  return 0;
}
int32_t zn_bit_3d_free_default(ZN_BITMAP*) {
  early("zn_bit_3d_free_default called before calling zn_dsp_3d_interface_set ()");
  return 0;
}
int32_t zn_dsp_3d_screen_clear_default() {
  return early("zn_dsp_3d_screen_clear_default called before calling zn_dsp_3d_interface_set ()");
}
int32_t zn_dsp_3d_display_update_default() {
  return early("zn_dsp_3d_display_update_default called before calling zn_dsp_3d_interface_set ()");
}

void zn_dsp_3d_interface_set(const ZN_DSP_3D_INTERFACE* table) {
  if (table == nullptr) {
    zn_dsp_3d = kDefaults;
    return;
  }
  // An empty slot falls back to kDefaults and not to what was installed before: a second renderer
  // without flush does not inherit the first one's.
  zn_dsp_3d.init = table->init ? table->init : kDefaults.init;
  zn_dsp_3d.deinit = table->deinit ? table->deinit : kDefaults.deinit;
  zn_dsp_3d.video_mode_set = table->video_mode_set ? table->video_mode_set : kDefaults.video_mode_set;
  zn_dsp_3d.resize = table->resize ? table->resize : kDefaults.resize;
  zn_dsp_3d.flush = table->flush ? table->flush : kDefaults.flush;
  zn_dsp_3d.bit_3d_put = table->bit_3d_put ? table->bit_3d_put : kDefaults.bit_3d_put;
  zn_dsp_3d.bit_3d_get = table->bit_3d_get ? table->bit_3d_get : kDefaults.bit_3d_get;
  zn_dsp_3d.bit_3d_free = table->bit_3d_free ? table->bit_3d_free : kDefaults.bit_3d_free;
  zn_dsp_3d.screen_clear = table->screen_clear ? table->screen_clear : kDefaults.screen_clear;
  zn_dsp_3d.display_update = table->display_update ? table->display_update : kDefaults.display_update;
}
