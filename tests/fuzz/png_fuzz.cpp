// Arbitrary bytes as a PNG file (the first byte picks the palette option); a read picture is also
// converted to 32 bits, so what the reader accepts is safe to use.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_platform.h"
#include "os_box.h"
#include "zn_bit.h"
#include "zn_bit_conv.h"
#include "zn_dsp_state.h"
#include "zn_error.h"
#include "zn_io.h"
#include "zn_list.h"
#include "zn_pal.h"
#include "zn_png.h"
#include "zn_str.h"

namespace {

int quiet_box(const OS_BOX_RECORD&, void*) { return 1; }

bool setup() {
  os_box_hook_set(quiet_box, nullptr);
  fuzz_platform_up(false);
  zn_dsp.red_bits = zn_dsp.blue_bits = 5, zn_dsp.green_bits = 6;
  zn_dsp.red_shift = 8, zn_dsp.green_shift = 3, zn_dsp.blue_shift = -3;
  return true;
}

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Small pictures only: a header may ask for gigabytes, which the fuzzer need not allocate.
bool small(const uint8_t* data, size_t size) {
  for (size_t i = 0; i + 12 <= size; i++)
    if (std::memcmp(data + i, "IHDR", 4) == 0 && uint64_t(be32(data + i + 4)) * be32(data + i + 8) > (1u << 18))
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = setup();
  (void)ready;
  if (size < 1 || !small(data + 1, size - 1)) return 0;
  const char* name = "fuzz_in.png";
  if (!fuzz_file_write(name, data + 1, size - 1)) return 0;
  ZN_BITMAP b;
  if (zn_png_load(&b, name, data[0] & 1)) {
    zn_bit_convert(&b, 32 | ZN_BIT_CONVERT_KEY);
    zn_bit_free(&b);
  }
  zn_pal_grayscale_free_all();
  return 0;
}
