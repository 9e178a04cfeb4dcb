// Feeds arbitrary bytes to the ZO2 reader; a model it accepts gets a collision map, which is saved,
// read back through its cache and queried, so whatever the reader lets through is safe to use.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_platform.h"
#include "gen_coll.h"
#include "gen_zo2.h"
#include "zn_error.h"
#include "zn_io.h"
#include "zn_list.h"
#include "zn_str.h"

namespace {

// The runtime allocator (no zn_mem_init), so the sanitizer sees every block's exact end.
bool setup() {
  fuzz_scratch_enter();
  fuzz_reports_quiet();
  static ZN_MODULE_CONFIG quiet{0};
  static ZN_IO_CONFIG io{};
  zn_error_init(&quiet);
  zn_list_init(&quiet);
  zn_str_init(&quiet);
  zn_io_init(&io);
  gen_zo2_init();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = setup();
  (void)ready;
  FILE* f = std::fopen("fuzz.zo2", "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  GEN_ZO2_MODEL model{};
  gen_zo2_load(&model, "fuzz.zo2");
  if (!model.in_use) {
    fuzz_input_done();
    return 0;
  }
  gen_coll_set_flags(GEN_COLL_NEAREST | GEN_COLL_BACK_FACES);
  GEN_COLL_MAP map{};
  gen_zo2_coll_map_load_or_create(&model, &map, 4, 8, "fuzz.col");
  if (map.inited) {
    const float a[3] = {-3, 5, 1}, b[3] = {2, -4, -1}, lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
    gen_coll_sphere_zo2(0, 0.5f, 0, 2, &model, &map);
    gen_coll_ray_zo2(a, b, 0, &model, &map);
    gen_coll_ray_zo2(a, b, 0.5f, &model, &map);
    gen_coll_aabb_zo2(lo, hi, &model, &map);
    gen_zo2_coll_map_free(&map);
    gen_zo2_coll_map_load_or_create(&model, &map, 4, 8, "fuzz.col");
    if (map.inited) {
      gen_coll_sphere_zo2(0, 0.5f, 0, 2, &model, &map);
      gen_zo2_coll_map_free(&map);
    }
  }
  std::remove("fuzz.col");
  gen_zo2_free(&model);
  fuzz_input_done();
  return 0;
}
