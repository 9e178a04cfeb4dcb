// Screen snapshots on F9.
#include "zn_dsp_snap.h"

#include <cstdio>
#include <cstring>

#include "zn_bit.h"
#include "zn_dsp_box.h"
#include "zn_dsp_state.h"

namespace {

bool pending = false;

int32_t write_next() {
  const char* format = (zn_dsp.mode_3d || zn_dsp.virtual_depth > 8) ? "Snap%04d.tga" : "Snap%04d.pcx";
  char name[32];
  for (int n = 0;; n++) {
    if (n == 10000) {
      zn_dsp_message_box(
          "Sorry, there are already 10000 snapshots in this directory. Please delete a few of them if you want to "
          "take new ones.",
          nullptr, 0);
      return 0;
    }
    std::snprintf(name, sizeof(name), format, n);
    // The disk itself, not the archive: only a file in the folder takes a number.
    FILE* f = std::fopen(name, "rb");
    if (f == nullptr) break;
    std::fclose(f);
  }
  return zn_bit_save(&zn_dsp.screen, name, nullptr, 0);
}

}  // namespace

int32_t zn_dsp_snapshot() {
  if (zn_dsp.mode_3d && zn_dsp.vendor != nullptr && std::strcmp(zn_dsp.vendor, "SGI") == 0 &&
      zn_dsp.renderer != nullptr && std::strstr(zn_dsp.renderer, "Generic") != nullptr) {
    zn_dsp_message_box(
        "Sorry, it's not possible to take a snapshot under SGI's implementation of OpenGL.dll or OpenGL32.dll. I'm "
        "really sorry to have to say that you should replace it with Microsoft's OpenGL32.dll to take the pictures. "
        "Then you should put SGI's version back because it's much faster.",
        nullptr, 0);
    return 0;
  }
  if (zn_dsp.mode_3d) {
    // Several presses before one frame give one picture: there is only one frame to show.
    pending = true;
    return 1;
  }
  return write_next();
}

bool zn_dsp_snapshot_pending() { return pending; }

int32_t zn_dsp_snapshot_take() {
  if (!pending) return 0;
  pending = false;
  return write_next();
}
