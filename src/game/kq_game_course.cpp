// The course game: the level list, loading and unloading a level, the sequencing of a game, the
// course step and keys, the pinwheel, the wind and the score table.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gen_info.h"
#include "kq_camera.h"
#include "kq_course.h"
#include "kq_script.h"
#include "kq_spline.h"
#include "os_const_dx.h"
#include "zn_bit.h"
#include "zn_bit_conv.h"
#include "zn_dsp_box.h"
#include "zn_input.h"
#include "zn_io.h"
#include "zn_io_ini.h"
#include "zn_mem.h"
#include "zn_sound.h"
#include "zn_str.h"

namespace {

// Drives one shared course record through a game: a level is read from its section of the level
// list, played step by step and torn down before the next one loads. Starting a game or moving on
// unloads, loads and then sets the state, and that state decides whether the fixed step does
// anything. Models, collision map and nodes found by the loader stay in the record for the step
// and the unload to use. The preview bitmap has its own flag and lifetime, apart from the level.
constexpr int32_t TEXT_SIZE = 500;
constexpr int32_t PINWHEEL_UNSEARCHED = -2;
constexpr const char* MODEL_FILES[KQ_COURSE_MODELS] = {
    "gfx\\zo2\\orbix\\ball1.zo2", "gfx\\zo2\\orbix\\ball1.zo2", "gfx\\zo2\\pinwheel\\pinwheel.zo2",
    "gfx\\zo2\\orbix\\ball2.zo2", "gfx\\zo2\\orbix\\ball3.zo2", "gfx\\zo2\\orbix\\ball4.zo2",
    "gfx\\zo2\\orbix\\ball5.zo2",
};
constexpr int32_t PINWHEEL_MODEL = 2;

KQ_COURSE course;
ZN_BITMAP mini_screen{};
bool mini_screen_loaded = false;

// Zero suits most fields, and level 0 means that no level was ever started. The node indices and
// the pinwheel reference need negative markers instead, and one player is the least a level can be
// loaded for.
void course_clear() {
  std::memset(&course, 0, sizeof course);
  course.course_node = -1;
  course.pinwheel_node = -1;
  course.pinwheel_reference = PINWHEEL_UNSEARCHED;
  course.slot_count = 1;
}

// Its constructor runs during static initialisation, so the record has its non-zero defaults
// before the program's entry code uses it.
struct CourseStart {
  CourseStart() { course_clear(); }
} course_start;

// The buffer must hold TEXT_SIZE bytes. It is emptied first, so a caller that goes on after a
// missing key does not pass on the text of an earlier read.
bool text_read(const char* section, const char* key, char* out) {
  out[0] = 0;
  return zn_io_ini_get_string(section, key, out, TEXT_SIZE - 1, KQ_LEVEL_LIST) != 0;
}

// Optional keys: read without a report when they are missing.
bool optional_read(const char* section, const char* key, char* out) {
  zn_io_ini_set_mode(KQ_LEVEL_LIST, ZN_IO_INI_KEY_REPORTS_OFF);
  const bool found = text_read(section, key, out);
  zn_io_ini_set_mode(KQ_LEVEL_LIST, ZN_IO_INI_KEY_REPORTS_TOGGLE);
  return found;
}

bool key_held(KQ_PLAYER* player, int32_t action) { return zn_kb_get_key(&player->key_map, action) != 0; }

// 1 on the press of the action's key only.
bool pressed(KQ_PLAYER* player, int32_t action, uint8_t* latch) {
  const bool held = key_held(player, action);
  // The latch remembers whether the key was down at the last call. A key held over three calls
  // gives true, false, false, and only a call that sees it released arms it again.
  const bool press = held && !*latch;
  *latch = held ? 1 : 0;
  return press;
}

void loaded_memory_log() {
  gen_history("\n\nMemory Allocated Max:  %12d\n\n", zn_mem_used_max_get());
  gen_history("Memory Allocated Current:  %12d\n\n", zn_mem_used_get());
}

}  // namespace

KQ_COURSE* kq_course() { return &course; }
// This only forgets and frees nothing, so a loaded level has to go through kq_game_level_deinit
// first.
void kq_course_reset() {
  course_clear();
  mini_screen_loaded = false;
}

// Level 7 becomes "level007"; the width is a minimum, so level 1000 gives "level1000".
void kq_game_level_section(char* out, int32_t size, int32_t level) {
  std::snprintf(out, static_cast<size_t>(size), "level%03d", level);
}

// Returns -1 as soon as a required step fails, leaving what was loaded so far for
// kq_game_level_deinit. Missing music also gives -1, but by then the level is complete and its
// state is set.
int32_t kq_game_level_init() {
  const KQ_COURSE_ENGINE* engine = kq_course_engine();
  ZN_3D_WORLD* world = kq_game_world();
  char section[24];
  kq_game_level_section(section, sizeof section, course.level);
  char text[TEXT_SIZE];
  // Only the presence of this key counts; the buffer is reused for later keys.
  if (!text_read(section, "screen", text)) {
    gen_error("screen not found");
    return -1;
  }
  char world_file[TEXT_SIZE];
  if (!text_read(section, "world_file", world_file)) {
    gen_error("Level_file not found");
    return -1;
  }

  zn_3d_world_init(world);
  gen_history("Loading the scenario map (%s)", world_file);
  course.course_model = engine->model_load(world_file);
  if (!course.course_model) {
    gen_error("Cant load the scenario map (%s)", world_file);
    return -1;
  }
  course.course_node = zn_3d_world_add_node(world, course.course_model, nullptr);
  if (ZN_3D_NODE* node = zn_3d_world_get_node_pointer(world, course.course_node)) node->flags |= 1 | 4;

  // The collision map lies beside the world file under the same name with the extension "col". The
  // new name belongs to this function and is freed here.
  if (char* coll_name = zn_io_ext_replace(world_file, "col")) {
    course.coll_map = engine->coll_map_load(course.course_model, coll_name, 50, 20);
    zn_mem_free(coll_name);
  }

  // The first two entries name the same file but are loaded separately, because the unload frees
  // each slot on its own.
  for (int32_t i = 0; i < KQ_COURSE_MODELS; ++i) course.models[i] = engine->model_load(MODEL_FILES[i]);
  const int32_t first = zn_3d_world_add_node(world, course.models[0], nullptr);
  if (ZN_3D_NODE* node = zn_3d_world_get_node_pointer(world, first)) node->flags |= 4;
  course.pinwheel_node = zn_3d_world_add_node(world, course.models[PINWHEEL_MODEL], nullptr);
  // The model has just been loaded anew, so a reference index from the previous level must not be
  // reused.
  course.pinwheel_reference = PINWHEEL_UNSEARCHED;
  if (ZN_3D_NODE* hole = zn_3d_world_get_node_pointer(world, course.pinwheel_node))
    kq_play_ini_vector_read(section, "hole", &hole->position[0], &hole->position[1], &hole->position[2], KQ_LEVEL_LIST);

  zn_io_ini_get_int(section, "par", &course.par, KQ_LEVEL_LIST);
  zn_io_ini_get_int(section, "kind_wall", &course.wall_kind, KQ_LEVEL_LIST);

  // The table is filled anew for every level.
  kq_play_players_reset();
  for (int32_t i = 0; i < course.slot_count; ++i) {
    // A lone player gets model 1. With several players, slots 0 to 3 take models 3 to 6, so their
    // balls differ.
    GEN_ZO2_MODEL* ball = course.models[course.slot_count == 1 ? 1 : i + 3];
    const int32_t ball_node = zn_3d_world_add_node(world, ball, nullptr);
    KQ_PLAYER* player = kq_play_player_add();
    if (!player) break;
    player->ball_node_index = ball_node;
    player->ball_node = zn_3d_world_get_node_pointer(world, ball_node);
    kq_play_start_read(player, KQ_LEVEL_LIST, section);
    kq_play_ini_vector_read(section, "camstart", &player->camera_position[0], &player->camera_position[1],
                            &player->camera_position[2], KQ_LEVEL_LIST);
    player->camera_angle[0] = 90.0f;
    player->camera_angle[1] = 180.0f;
    player->camera_angle[2] = 0.0f;
  }

  if (!text_read(section, "cam_file", text)) gen_error("cam_file not found");
  kq_camera_callback_set(kq_game_camera_event);
  kq_camera_file_load(text);

  if (optional_read(section, "intro", text)) course.intro = kq_spline_trail_load(text);
  if (optional_read(section, "script_file", text)) {
    kq_script_callback_set(kq_game_script_event);
    kq_script_load(text);
  }

  // The fixed step ignores a level in this state; the caller moves it on once its own set-up is
  // done.
  course.state = KQ_COURSE_LOADED;
  if (!text_read(section, "music", text)) {
    gen_error("Music not found");
    loaded_memory_log();
    return -1;
  }
  const uint32_t music = zn_sound_music_load(text);
  if (music != 0) {
    kq_game_level_music_set(music);
    zn_sound_music_play(music);
  }
  loaded_memory_log();
  return 0;
}

// The level number serves only as a "something was started" test; when moving on it already names
// the next level. Model and map pointers are cleared after their release, so a repeated unload
// does not free them twice.
void kq_game_level_deinit() {
  if (course.level == 0) return;
  const KQ_COURSE_ENGINE* engine = kq_course_engine();
  gen_history("-------- LEVEL DEINIT ---------\n");
  kq_play_sounds_stop();
  for (GEN_ZO2_MODEL*& model : course.models) {
    if (model) engine->model_free(model);
    model = nullptr;
  }
  ZN_3D_WORLD* world = kq_game_world();
  // A load that stopped at a missing key never set the world up, hence the test.
  if (world->flags & ZN_3D_WORLD_INITED) zn_3d_world_deinit(world);
  if (course.coll_map) engine->coll_map_free(course.coll_map);
  if (course.course_model) engine->model_free(course.course_model);
  course.coll_map = nullptr;
  course.course_model = nullptr;
  course.course_node = course.pinwheel_node = -1;
  kq_spline_tree_free(&course.intro);
  kq_script_deinit();
  kq_camera_free_all();
  kq_play_players_reset();
  kq_play_music_free();
  gen_history("-------- END LEVEL DEINIT ---------");
}

void kq_game_scores_reset() {
  course.hole_counter = 1;
  std::memset(course.scores, 0, sizeof course.scores);
}

// Adds the current points to the stored entries and also writes the sum into the player's record.
// With the hole counter at 5, entries 0 to 2 are added; at 1 or 2 none are. A row number outside
// the table gives 0.
int32_t kq_game_score_total(int32_t player) {
  if (player < 0 || player >= KQ_SCORE_ROWS) return 0;
  KQ_PLAYER* record = kq_play_player(player);
  int32_t total = record ? record->points : 0;
  // The hole counter runs on past the last level: only the row's own entries count.
  int32_t holes = course.hole_counter - 2;
  if (holes < 0) holes = 0;
  if (holes > KQ_LEVELS_MAX) holes = KQ_LEVELS_MAX;
  for (int32_t i = 0; i < holes; ++i) total += course.scores[player][i];
  if (record) record->total = total;
  return total;
}

void kq_game_new(int32_t players) {
  course.slot_count = players < 1 ? 1 : (players > KQ_PLAYER_SLOTS ? KQ_PLAYER_SLOTS : players);
  // The unload must come before the number is set: on a first start the level is still 0 and there
  // is nothing to release.
  kq_game_level_deinit();
  course.level = 1;
  course.mode = KQ_MODE_GAME;
  kq_game_level_init();
  kq_game_scores_reset();
  course.state = KQ_COURSE_READY;
}

void kq_game_level_single(int32_t level) {
  course.slot_count = 1;
  kq_game_level_deinit();
  course.level = level;
  // In this mode kq_game_level_next ends the game instead of loading another level.
  course.mode = KQ_MODE_SINGLE;
  kq_game_scores_reset();
  course.state = KQ_COURSE_PLAYING;
}

void kq_game_level_next() {
  ++course.level;
  ++course.hole_counter;
  // Level KQ_LEVELS_MAX is the last one loaded. When the game finishes the level stays in memory,
  // and the next start of a game unloads it.
  if (course.level < KQ_LEVELS_MAX + 1 && course.mode == KQ_MODE_GAME) {
    gen_history("-- deinit the game\n");
    kq_game_level_deinit();
    gen_history("-- reload the new level\n");
    kq_game_level_init();
    course.state = KQ_COURSE_READY;
  } else {
    course.state = KQ_COURSE_FINISHED;
  }
}

void kq_game_wind_change() {
  // Reseeding affects later draws from the same generator, including the wait before the next wind
  // change.
  zn_rand_seed_set(static_cast<int32_t>(kq_course_engine()->tick()));
  course.wind = static_cast<int32_t>(zn_rand_get() % 360);
}

// Leaves a negative index when the model or the reference is missing. As -1 differs from the
// unsearched mark -2, the search and its error are not repeated on each step.
void kq_game_pinwheel_ref_find(const char* name, int32_t* index) {
  if (!index) return;
  *index = course.models[PINWHEEL_MODEL] ? kq_course_engine()->reference_find(course.models[PINWHEEL_MODEL], name) : -1;
  if (*index < 0) gen_error("Cant find %s reference", name);
}

// The reference is looked for once per level; without it nothing turns.
void kq_game_pinwheel_rotate(float step) {
  if (course.pinwheel_reference == PINWHEEL_UNSEARCHED) kq_game_pinwheel_ref_find("Pinwheel", &course.pinwheel_reference);
  // The speed swings between 2.4 and 8.7. The sine's absolute value repeats every pi, so at 0.01
  // per full step one swell lasts about 314 steps.
  const float speed = std::fabs(std::sin(course.pinwheel_time) * 6.3f) + 2.4f;
  course.pinwheel_time += 0.01f * step;
  if (course.pinwheel_reference < 0) return;
  kq_course_engine()->reference_rotate(course.models[PINWHEEL_MODEL], course.pinwheel_reference, 0.0f, 0.0f,
                                       speed * step);
}

void kq_game_material_scroll(float step) {
  if (!course.course_model) return;
  const KQ_COURSE_ENGINE* engine = kq_course_engine();
  const int32_t reference = engine->reference_find(course.course_model, "box07");
  if (reference < 0) return;
  engine->material_scroll(course.course_model, reference, 0.015f * step);
}

void kq_game_step_3d(float step) {
  if (course.state == KQ_COURSE_LOADED || course.state == KQ_COURSE_FINISHED) return;
  // Both limits are needed: the table can hold fewer records than the slots asked for.
  for (int32_t i = 0; i < course.slot_count && i < kq_play_players_added(); ++i)
    kq_game_player_step(kq_play_player(i), step);
  kq_camera_update();
  kq_script_run();
  kq_game_pinwheel_rotate(step);
  if (course.state == KQ_COURSE_PLAYING) {
    const uint32_t now = kq_course_engine()->tick();
    if (now >= course.next_wind_time) {
      // The next change comes 2000 to 16999 ticks later. The time starts at 0, so the first
      // playing step sets a wind at once.
      course.next_wind_time = now + 2000 + zn_rand_get() % 15000;
      kq_game_wind_change();
    }
  }
  if (course.level == 4) kq_game_material_scroll(step);
}

void kq_game_player_keys_3d(KQ_PLAYER* player, float step) {
  if (!player) return;
  if (pressed(player, KQ_ACTION_NEXT_CAMERA, &player->next_camera_latch)) {
    const int32_t next = kq_camera_current() + 1;
    kq_camera_current_set(next >= kq_camera_count() ? 0 : next);
  }
  if (pressed(player, KQ_ACTION_NEXT_PLAYER, &player->next_player_latch)) {
    const int32_t next = course.current_player + 1;
    course.current_player = next >= course.slot_count ? 0 : next;
  }
  // The timer belongs to the course, not to the player, so calls for different players all run it
  // down. A held key sets it to 60 again only after it has run out.
  course.keys_timer -= step;
  if (key_held(player, KQ_ACTION_SHOT_TIMER) && course.keys_timer <= 0.0f) course.keys_timer = 60.0f;
  // This stays last because the jump refills the table that player points into.
  if (key_held(player, KQ_ACTION_NEXT_LEVEL) && zn_input_key_get(DIK_RCONTROL) && zn_input_key_get(DIK_RSHIFT))
    kq_game_level_next();
}

// Camera parameters are copied out, changed and written back. The node index belongs to the loaded
// level, so this is needed after a load as well as after a change of player.
void kq_game_cameras_follow_player() {
  KQ_PLAYER* player = kq_play_player(course.current_player);
  if (!player) return;
  for (int32_t i = 0; i < kq_camera_count(); ++i) {
    KQ_CAMERA* camera = kq_camera_get(i);
    if (!camera->name || std::strcmp(camera->name, "cam_followed") != 0) continue;
    KQ_CAMERA_PARAMS params;
    kq_camera_params_get(&params, i);
    params.followed_node = player->ball_node_index;
    kq_camera_params_set(&params, i);
  }
}

int32_t kq_game_camera_event(int32_t camera, int32_t event, int32_t) {
  if (camera != 0 || event != KQ_CAMERA_ARRIVED) return 0;
  KQ_CAMERA_PARAMS params;
  if (kq_camera_count() == 0) return 0;
  kq_camera_params_get(&params, 0);
  // Clearing the flag makes this happen once: later arrivals of camera 0 no longer touch the
  // state.
  if (params.flags & KQ_CAMERA_SMOOTH) {
    params.flags = static_cast<uint8_t>(params.flags & ~KQ_CAMERA_SMOOTH);
    kq_camera_params_set(&params, 0);
    course.state = KQ_COURSE_INTRO_DONE;
  }
  return 0;
}

// Only logs. Actions are shown counting from 1, so 0 stands for no action, and a null node is
// shown as -1.
int32_t kq_game_script_event(int32_t* node, KQ_SCRIPT_ACTION* action, int32_t event, int32_t parameter) {
  gen_history("Node %d -> Action %d (kind = %d) -> %s with param %d \n", node ? *node : -1,
              action ? action->index + 1 : 0, action ? action->kind : 0,
              event == KQ_SCRIPT_STARTING ? "STARTING" : "STOPING", parameter);
  return 0;
}

ZN_BITMAP* kq_2d_mini_screen() { return mini_screen_loaded ? &mini_screen : nullptr; }

void kq_2d_mini_screen_load(int32_t level) {
  // The old picture goes first, so a failed load leaves no preview rather than that of another
  // level.
  if (mini_screen_loaded) {
    zn_bit_free(&mini_screen);
    mini_screen_loaded = false;
  }
  char section[24];
  kq_game_level_section(section, sizeof section, level);
  char name[TEXT_SIZE];
  if (!text_read(section, "mini_screen", name)) {
    gen_error("mini_screen field not found");
    return;
  }
  std::memset(&mini_screen, 0, sizeof mini_screen);
  if (zn_bit_load_traced(__FILE__, __LINE__, &mini_screen, name, 1) != 1) {
    zn_dsp_message_box_traced(__FILE__, __LINE__, "Screenxx's images not found !", "kq_2d_mini_screen_load", 0);
    return;
  }
  mini_screen_loaded = true;
  zn_bit_convert_traced(__FILE__, __LINE__, &mini_screen, 32);
}
