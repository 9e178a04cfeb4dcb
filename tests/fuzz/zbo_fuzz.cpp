// The ZBO reader on arbitrary files; a skinned model it accepts is walked by the vertex reduction,
// then everything is freed.
#include <cstddef>
#include <cstdint>

#include "fuzz_platform.h"
#include "gen_info.h"
#include "gen_zbo.h"
#include "gen_zbo_rvertex.h"
#include "os_stack.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_platform_up(false);  // the runtime allocator, so the sanitizer sees every block's exact end
  os_stack_capture_fake_set(nullptr, 0);  // reports without a call-stack walk keep the runs fast
  gen_zbo_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_file_write("f.zbo", data, size)) return 0;
  const int32_t n = gen_zbo_create();
  if (n < 0) return 0;
  gen_zbo_load(&gen_zbos[n], "f.zbo");
  GEN_ZBO_MODEL* model = &gen_zbos[n];
  if (model->in_use == 1 && model->skeletal != nullptr && model->skeletal->num_bones != 0) {
    gen_zbo_aux_mark_shared_vertices(model);
    for (int32_t mode = 0; mode <= 5; ++mode) {
      if (mode == 3) continue;  // a merge needs the pair the hint finds
      int32_t a = 0, b = 1;
      gen_zbo_aux_search_rvertex(model, mode, &a, &b);
    }
    gen_zbo_rvertex_hint(model);
    gen_zbo_rvertex_undo(model);
    gen_zbo_rvertex_redo(model);
  }
  gen_zbo_free_all();
  gen_info_reset_error_file();
  return 0;
}
