// The 3D course game: levels from the level list, their loading and unloading, the sequencing of a
// game, the course step and keys, the score table and the ball physics. Nothing in the start-up
// enters it.
#pragma once

#include <cstdint>

#include "kq_game.h"

struct GEN_ZO2_MODEL;
struct GEN_COLL_MAP;
struct ZN_SOUND_EFFECT;
struct ZN_BITMAP;

// What a collision query found: distance from the query's centre, the surface normal and the point.
struct KQ_COLL_HIT {
  float distance;
  float normal[3];
  float point[3];
};

// The course game's way to the model store, the collision queries, sound effects and the clock; the
// defaults are the engine's, the sound module's and the system tick count.
struct KQ_COURSE_ENGINE {
  GEN_ZO2_MODEL* (*model_load)(const char* file_name);  // null when the file could not be read
  void (*model_free)(GEN_ZO2_MODEL* model);
  int32_t (*reference_find)(GEN_ZO2_MODEL* model, const char* name);  // -1 when absent
  GEN_COLL_MAP* (*coll_map_load)(GEN_ZO2_MODEL* model, const char* file_name, int32_t per_node, int32_t depth);
  void (*coll_map_free)(GEN_COLL_MAP* map);
  // Collision flags (1 nearest hit, 4 back faces) apply to the query; 1 on a hit, with hit filled.
  uint8_t (*sphere)(const float* centre, float radius, GEN_ZO2_MODEL* model, GEN_COLL_MAP* map, uint32_t flags,
                    KQ_COLL_HIT* hit);
  uint8_t (*ray)(const float* start, const float* end, float radius, GEN_ZO2_MODEL* model, GEN_COLL_MAP* map,
                 uint32_t flags);
  void (*reference_rotate)(GEN_ZO2_MODEL* model, int32_t reference, float ax, float ay, float az);
  // Sets bit 7 of the properties of every material of the reference and lowers the second translation
  // of its texture matrix by the amount.
  void (*material_scroll)(GEN_ZO2_MODEL* model, int32_t reference, float amount);
  int32_t (*effect_playing)(ZN_SOUND_EFFECT* effect);
  void (*effect_play)(ZN_SOUND_EFFECT* effect, int32_t loop);
  void (*effect_stop)(ZN_SOUND_EFFECT* effect);
  uint32_t (*tick)();
};

// The table in use; setting null brings the defaults back. Fields left null in a table that is set
// take the default.
const KQ_COURSE_ENGINE* kq_course_engine();
void kq_course_engine_set(const KQ_COURSE_ENGINE* engine);
const KQ_COURSE_ENGINE* kq_course_engine_default();
// Fills the model and collision entries with the engine's own.
void kq_course_models_defaults(KQ_COURSE_ENGINE* engine);

// Course states.
enum : uint8_t {
  KQ_COURSE_LOADED = 0,
  KQ_COURSE_INTRO_DONE = 1,
  KQ_COURSE_PLAYING = 2,
  KQ_COURSE_IN_HOLE = 7,
  KQ_COURSE_READY = 9,
  KQ_COURSE_FINISHED = 11,
};

enum : uint8_t {
  KQ_BALL_IN_PLAY = 0,
  KQ_BALL_IN_HOLE = 2,
};

enum : int32_t {
  KQ_MODE_GAME = 1,
  KQ_MODE_SINGLE = 2,
};

constexpr int32_t KQ_LEVELS_MAX = 9;
constexpr int32_t KQ_SCORE_ROWS = 8;
constexpr int32_t KQ_COURSE_SOUNDS = 10;
constexpr int32_t KQ_COURSE_MODELS = 7;
constexpr const char* KQ_LEVEL_LIST = "data\\levels.txt";

// Sequencing and levels.
void kq_game_new(int32_t players);
void kq_game_level_single(int32_t level);
void kq_game_level_next();
int32_t kq_game_level_init();
void kq_game_level_deinit();
void kq_game_step_3d(float step);
void kq_game_player_keys_3d(KQ_PLAYER* player, float step);
void kq_game_scores_reset();
int32_t kq_game_score_total(int32_t player);
void kq_game_wind_change();
void kq_game_pinwheel_ref_find(const char* name, int32_t* index);
void kq_game_pinwheel_rotate(float step);
void kq_game_material_scroll(float step);
void kq_game_cameras_follow_player();
int32_t kq_game_camera_event(int32_t camera, int32_t event, int32_t unused);
struct KQ_SCRIPT_ACTION;
int32_t kq_game_script_event(int32_t* node, KQ_SCRIPT_ACTION* action, int32_t event, int32_t parameter);
void kq_2d_mini_screen_load(int32_t level);

// "level" and the number in three digits.
void kq_game_level_section(char* out, int32_t size, int32_t level);
// The mini screen of the current level, null while none is loaded.
ZN_BITMAP* kq_2d_mini_screen();

// The course state, for the level logic, the ball and the tests.
struct KQ_COURSE {
  int32_t level;
  int32_t mode;
  uint8_t state;
  int32_t hole_counter;
  int32_t par;
  int32_t wall_kind;
  int32_t scores[KQ_SCORE_ROWS][KQ_LEVELS_MAX];
  int32_t wind;
  uint32_t next_wind_time;
  float pinwheel_time;
  int32_t course_node;
  int32_t pinwheel_node;
  int32_t pinwheel_reference;  // -1 until found on this level
  GEN_ZO2_MODEL* course_model;
  GEN_COLL_MAP* coll_map;
  GEN_ZO2_MODEL* models[KQ_COURSE_MODELS];
  ZN_SOUND_EFFECT* sounds[KQ_COURSE_SOUNDS];
  float keys_timer;
  float slope;             // degrees, of the last ground contact
  int32_t current_player;
  int32_t slot_count;      // players of this game, 1 to 4
  struct KQ_SPLINE_NODE* intro;
};
KQ_COURSE* kq_course();
// Back to the state of program start (tests); frees nothing.
void kq_course_reset();

// Ball physics and the helpers around it.
void kq_play_ball_update(KQ_PLAYER* player, float step);
void kq_play_ball_substep(KQ_PLAYER* player, float length);
void kq_play_start_read(KQ_PLAYER* player, const char* file, const char* section);
void kq_play_ini_vector_read(const char* section, const char* key, float* x, float* y, float* z, const char* file);
void kq_play_players_reset();
void kq_play_sound_start(ZN_SOUND_EFFECT* effect, int32_t loop);
void kq_play_sound_stop(ZN_SOUND_EFFECT* effect);
void kq_play_sounds_stop();
void kq_play_music_free();
int32_t kq_play_angle_near(float a, float b, float tolerance);
void kq_play_angle_wrap(float* angle);
int32_t kq_play_angle_diff(int32_t a, int32_t b);
