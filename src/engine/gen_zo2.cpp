// The model store's life cycle; the models themselves come with the model reader.
#include "gen_zo2.h"

#include "gen_info.h"
#include "gen_zaf.h"
#include "gen_zn_world.h"

namespace {
bool zo2_inited = false;
}

void gen_zo2_init() {
  if (zo2_inited) {
    gen_error("gen_zo2_init: already inited");
    return;
  }
  gen_zo2s = nullptr;
  gen_zo2s_count = 0;
  zn_3d_render_context.node_lit = 0;
  zo2_inited = true;
}

void gen_zo2_deinit() {
  gen_mgr2_free_draw_lists();
  gen_zo2_free_skeletal_scratch();
  gen_zo2_free_all();
  zo2_inited = false;
}

bool gen_zo2_is_inited() { return zo2_inited; }
