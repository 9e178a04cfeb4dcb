// Feeds arbitrary bytes to the PCX and TGA readers (the first byte picks the reader); a read
// picture is also converted and saved, so what the readers accept is safe to use.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_platform.h"
#include "os_box.h"
#include "zn_bit.h"
#include "zn_bit_conv.h"
#include "zn_dsp_state.h"
#include "zn_error.h"
#include "zn_io.h"
#include "zn_list.h"
#include "zn_pcx.h"
#include "zn_str.h"
#include "zn_tga.h"
#include <unistd.h>

namespace {

int quiet_box(const OS_BOX_RECORD&, void*) { return 1; }

bool setup() {
  os_box_hook_set(quiet_box, nullptr);
  fuzz_platform_up(false);
  zn_dsp.red_bits = zn_dsp.blue_bits = 5, zn_dsp.green_bits = 6;
  zn_dsp.red_shift = 8, zn_dsp.green_shift = 3, zn_dsp.blue_shift = -3;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = setup();
  (void)ready;
  if (size < 1) return 0;
  const bool pcx = data[0] & 1;
  const char* name = pcx ? "fuzz_in.pcx" : "fuzz_in.tga";
  if (!fuzz_file_write(name, data + 1, size - 1)) return 0;
  ZN_BITMAP b;
  if ((pcx ? zn_bit_pcx_read : zn_bit_tga_read)(&b, name, data[0] & 2 ? 1 : 0)) {
    // Keep the work per input small.
    if (int32_t(b.width) * b.height <= 1 << 16) {
      zn_bit_save(&b, "fuzz_out.pic", nullptr, 128);
      zn_bit_convert(&b, 32 | ZN_BIT_CONVERT_KEY);
    }
    zn_bit_free(&b);
  }
  return 0;
}
