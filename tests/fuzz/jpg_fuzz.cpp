// Arbitrary bytes as a JPEG file; the reader refuses pictures larger than their data can hold, so no
// input asks for a large image.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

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
  if (zn_jpeg_load(&b, name, 0)) zn_bit_free(&b);
  return 0;
}
