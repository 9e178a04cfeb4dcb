// Arbitrary bytes as a JPEG file; the reader refuses pictures larger than their data can hold, so no
// input asks for a large image.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "zn_bit.h"
#include "zn_error.h"
#include "zn_io.h"
#include "zn_jpeg.h"
#include "zn_list.h"
#include "zn_str.h"

namespace {

// The runtime allocator (no zn_mem_init), so the sanitizer sees every buffer's exact end.
bool setup() {
  char folder[] = "/tmp/jpg-fuzz-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) abort();
  static ZN_MODULE_CONFIG quiet{0};
  static ZN_IO_CONFIG io{};
  zn_error_init(&quiet);
  zn_list_init(&quiet);
  zn_str_init(&quiet);
  zn_io_init(&io);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = setup();
  (void)ready;
  const char* name = "fuzz_in.jpg";
  FILE* f = std::fopen(name, "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  ZN_BITMAP b;
  if (zn_jpeg_load(&b, name, 0)) zn_bit_free(&b);
  return 0;
}
