// Video modes: the search over the mode list.
#include "zn_dsp_mode.h"

#include "zn_dsp_state.h"

int32_t zn_dsp_mode_find(uint32_t width, uint32_t height, uint16_t depth) {
  if (!zn_dsp.modes) return -1;
  for (int32_t i = 0; i < zn_dsp.mode_count; i++) {
    const ZN_VIDEO_MODE& m = zn_dsp.modes[i];
    if (m.width == width && m.height == height && m.depth == depth && !(m.flags & ZN_VIDEO_MODE_STANDARD_VGA)) return i;
  }
  return -1;
}
