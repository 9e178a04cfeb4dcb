// Course script, trail and camera readers: any bytes read as a script file, a trail file and a camera
// file load without fault, the scripts and cameras they describe run for a while riding the trail, and
// everything is freed without leaking a block.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_platform.h"
#include "gen_zn_world.h"
#include "kq_camera.h"
#include "kq_course.h"
#include "kq_script.h"
#include "kq_spline.h"
#include "zn_io_ini.h"

namespace {

GEN_ZO2_MODEL* no_model(const char*) { return nullptr; }
void no_free(GEN_ZO2_MODEL*) {}

int32_t answer = 0;
int32_t callback(int32_t* node, KQ_SCRIPT_ACTION* action, int32_t, int32_t) {
  if (!node || !action) std::abort();
  return answer;
}

// A camera's node missing from the world is refused on every update, a report each time: once tried,
// the camera looks at and follows nodes there are, or none, so that later updates move it.
void nodes_kept_in_world(const ZN_3D_WORLD* world) {
  auto in_world = [world](int32_t& node, uint8_t& flags, uint8_t flag) {
    if (node >= 0 && node < world->num_nodes) return;
    if (world->num_nodes > 0) {
      node = static_cast<int32_t>(static_cast<uint32_t>(node) % static_cast<uint32_t>(world->num_nodes));
    } else {
      flags = static_cast<uint8_t>(flags & ~flag);
    }
  };
  for (int32_t i = 0; i < kq_camera_count(); ++i) {
    KQ_CAMERA_PARAMS params;
    kq_camera_params_get(&params, i);
    in_world(params.look_at_node, params.flags, KQ_CAMERA_LOOK_AT_NODE);
    in_world(params.followed_node, params.flags, KQ_CAMERA_FOLLOW);
    kq_camera_params_set(&params, i);
  }
}

void round_trip(const char* name, uint8_t pick) {
  ZN_3D_WORLD* world = kq_game_world();
  zn_3d_world_init(world);
  // Held open for the three readers, as the menus and demos hold theirs: closed, it is opened again for
  // every key, which costs far more than the reading. The closed file's reads are the string files' own
  // fuzzer's to try.
  zn_io_ini_set_mode(name, KEEP_OPEN);
  KQ_SPLINE_NODE* trail = kq_spline_trail_load(name);
  kq_course()->intro = trail;
  kq_script_callback_set(callback);
  kq_script_load(name);
  kq_camera_file_load(name);
  zn_io_ini_set_mode(name, KEEP_CLOSE);
  kq_camera_triggers_enable(pick & 1);
  for (int32_t i = 0; i < kq_camera_count(); ++i) {
    // Riding and following as well, on what the file gave.
    KQ_CAMERA_PARAMS params;
    kq_camera_params_get(&params, i);
    params.flags = static_cast<uint8_t>(params.flags | (pick & 0x3E));
    params.trail_root = trail;
    params.trail_speed = 0.3f;
    params.followed_node = i;
    kq_camera_params_set(&params, i);
  }
  for (int i = 0; i < 24; ++i) {
    // Now and then a start is held, or the stop of a completed action refused.
    answer = (pick >> (i % 8)) & 1 ? (i & 1) + 1 : 0;
    kq_script_run();
    kq_camera_update();
    if (i == 0) nodes_kept_in_world(world);
  }
  for (int i = 0; i < kq_script_node_count(); ++i) {
    KQ_SCRIPT_NODE* node = kq_script_node(i);
    if (node->threads && node->world_node < 0) std::abort();
  }
  if (trail) {
    float out[3];
    for (KQ_SPLINE_NODE* n = trail; n; n = n->child_count ? n->children[0] : nullptr)
      kq_spline_curve_eval(out, n->curve, 0.5f, 0);
  }
  kq_script_deinit();
  kq_camera_free_all();
  kq_course()->intro = nullptr;
  kq_spline_tree_free(&trail);
  zn_3d_world_deinit(world);
}

bool bring_up() {
  fuzz_platform_up();
  fuzz_reports_quiet();
  KQ_COURSE_ENGINE engine{};
  engine.model_load = no_model;
  engine.model_free = no_free;
  kq_course_engine_set(&engine);
  // The engine's message buffer and the string files' cache stay once used: made before the counts.
  const char warm[] = "[Level Properties]\nnum_scripts=1\n[Script001]\nnum_action=1\naction001=1\n"
                      "[PointSet]\nPointCount=1\nPoint0000=1,2,3\n";
  fuzz_file_write("s.txt", reinterpret_cast<const uint8_t*>(warm), sizeof warm - 1);
  round_trip("s.txt", 0);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool up = bring_up();
  (void)up;
  if (!fuzz_file_write("s.txt", data, size)) return 0;
  const int32_t blocks = zn_mem_count_get();
  round_trip("s.txt", size ? data[size - 1] : 0);
  if (zn_mem_count_get() != blocks) std::abort();
  fuzz_input_done();
  return 0;
}
