// Arbitrary bytes as a JPEG file, read with the SIMD code and with the plain code, which must agree;
// the reader refuses pictures larger than their data can hold, so no input asks for a large image.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_platform.h"
#include "zn_bit.h"
#include "zn_error.h"
#include "zn_io.h"
#include "zn_jpeg.h"
#include "zn_list.h"
#include "zn_str.h"

namespace {

bool setup() {
  fuzz_platform_up(false);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = setup();
  (void)ready;
  const char* name = "fuzz_in.jpg";
  if (!fuzz_file_write(name, data, size)) return 0;
  ZN_BITMAP b;
  const int32_t ok = zn_jpeg_load(&b, name, 0);
  // The plain code beside the SIMD code reads every input to the same result, damaged ones included.
  ZN_BITMAP plain;
  zn_jpeg_simd_set(0);
  const int32_t plain_ok = zn_jpeg_load(&plain, name, 0);
  zn_jpeg_simd_set(1);
  if (ok != plain_ok) std::abort();
  if (ok) {
    if (std::memcmp(b.pixels, plain.pixels, size_t(b.width) * b.height * 3) != 0) std::abort();
    zn_bit_free(&b);
    zn_bit_free(&plain);
  }
  return 0;
}
