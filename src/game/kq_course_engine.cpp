// The table through which the course game reaches the model store, the collision queries, the sound
// effects and the clock.
#include "kq_course.h"
#include "os_timer.h"
#include "zn_sound.h"

namespace {

// Holds two tables of function pointers: the constant defaults, built once at program start, and
// the current one that callers reach through kq_course_engine. The model and collision entries
// come from kq_course_models_defaults, the sound and clock entries from here. Setting a table
// rewrites the current one in place, so pointers already handed out see the change.
int32_t effect_playing(ZN_SOUND_EFFECT* effect) { return zn_sound_effect_is_playing(effect); }
void effect_play(ZN_SOUND_EFFECT* effect, int32_t loop) { zn_sound_effect_play(effect, 0, loop); }
void effect_stop(ZN_SOUND_EFFECT* effect) { zn_sound_effect_stop(effect); }

KQ_COURSE_ENGINE defaults_make() {
  KQ_COURSE_ENGINE engine{};
  kq_course_models_defaults(&engine);
  engine.effect_playing = effect_playing;
  engine.effect_play = effect_play;
  engine.effect_stop = effect_stop;
  engine.tick = os_tick_count;
  return engine;
}

const KQ_COURSE_ENGINE defaults = defaults_make();
KQ_COURSE_ENGINE current = defaults;

}  // namespace

const KQ_COURSE_ENGINE* kq_course_engine() { return &current; }
const KQ_COURSE_ENGINE* kq_course_engine_default() { return &defaults; }

void kq_course_engine_set(const KQ_COURSE_ENGINE* engine) {
  // Starting from the defaults keeps nothing of an earlier table: after one that sets only tick,
  // one that sets only ray brings the real clock back. It also means that passing
  // kq_course_engine()'s own pointer yields plain defaults.
  current = defaults;
  if (!engine) return;
  if (engine->model_load) current.model_load = engine->model_load;
  if (engine->model_free) current.model_free = engine->model_free;
  if (engine->reference_find) current.reference_find = engine->reference_find;
  if (engine->coll_map_load) current.coll_map_load = engine->coll_map_load;
  if (engine->coll_map_free) current.coll_map_free = engine->coll_map_free;
  if (engine->sphere) current.sphere = engine->sphere;
  if (engine->ray) current.ray = engine->ray;
  if (engine->reference_rotate) current.reference_rotate = engine->reference_rotate;
  if (engine->material_scroll) current.material_scroll = engine->material_scroll;
  if (engine->effect_playing) current.effect_playing = engine->effect_playing;
  if (engine->effect_play) current.effect_play = engine->effect_play;
  if (engine->effect_stop) current.effect_stop = engine->effect_stop;
  if (engine->tick) current.tick = engine->tick;
}
