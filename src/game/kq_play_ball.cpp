// The course ball: eight physics sub-steps at most every 5 ms against the course model, and the small
// helpers around it (a player's start, vector keys, angles, the course sounds and the level music).
#include <cmath>
#include <cstdio>

#include "gen_math.h"
#include "kq_course.h"
#include "kq_spline.h"
#include "zn_io_ini.h"
#include "zn_sound.h"

namespace {

// Moves the ball in small slices and keeps some play state around it. An update passes a tick
// gate, and a sub-step then settles height and floor contact, the hole, the walls, and last the
// sideways move, drag and wind. Speeds and previous speeds live in the player record and carry
// over between sub-steps, while slope and hole state go to the course record.
constexpr float RAD_TO_DEG = 57.29747f;
constexpr int32_t SUBSTEPS = 8;
constexpr uint32_t PHYSICS_GAP = 5;
constexpr int32_t SOUND_ABOVE_PAR = 1;
constexpr int32_t SOUND_AT_PAR = 2;
constexpr int32_t SOUND_HOLE_IN_ONE = 3;
constexpr int32_t SOUND_WALL = 6;  // + the level's wall kind

// Shifts by whole turns into 0 to 360 with both ends allowed: 725 becomes 5, -30 becomes 330 and
// 360 stays 360.
void rotation_wrap(float* angle) {
  while (*angle < 0.0f) *angle += 360.0f;
  while (*angle > 360.0f) *angle -= 360.0f;
}

void sound_play(int32_t index) {
  // The wall kind comes from the level list: only kinds that name a slot of the table play.
  if (index < 0 || index >= KQ_COURSE_SOUNDS) return;
  kq_play_sound_start(kq_course()->sounds[index], 0);
}

// Half of the change since the previous sub-step plus the previous speed; the speed becomes the
// previous one.
float averaged(float speed, float* previous) {
  // This is the mean of the two speeds: 0.4 after 0.2 gives 0.3. A second call for the same axis
  // in one sub-step would lose the smoothing, because the previous speed is overwritten.
  const float a = (speed - *previous) / 2.0f + *previous;
  *previous = speed;
  return a;
}

}  // namespace

void kq_play_ball_update(KQ_PLAYER* player, float step) {
  if (!player) return;
  if (step < 0.5f) step = 0.5f;
  const KQ_COURSE_ENGINE* engine = kq_course_engine();
  // A run at tick 100 stores 105, and the strict comparison lets the next one through at 106. The
  // step of a call turned away here is not saved up.
  if (engine->tick() <= player->next_physics_tick) return;
  for (int32_t i = 0; i < SUBSTEPS; ++i) kq_play_ball_substep(player, step / SUBSTEPS);
  player->next_physics_tick = engine->tick() + PHYSICS_GAP;
}

void kq_play_ball_substep(KQ_PLAYER* p, float h) {
  ZN_3D_WORLD* world = kq_game_world();
  ZN_3D_NODE* node = zn_3d_world_get_node_pointer(world, p->ball_node_index);
  p->ball_node = node;
  if (!node) return;
  KQ_COURSE* course = kq_course();
  const KQ_COURSE_ENGINE* engine = kq_course_engine();
  float* position = node->position;

  position[1] -= averaged(p->speed_y, &p->previous_speed_y);

  KQ_COLL_HIT hit{};
  if (engine->sphere(position, p->radius, course->course_model, course->coll_map, 1, &hit)) {
    float d = (p->radius - hit.distance) * 2.0f;
    if (position[1] < hit.point[1]) d = -d;
    position[1] += d;
    // Positive speed_y is downward. A landing at 0.5 leaves at 0.2 upward, and a speed of 0.001 or
    // less is cut to zero so that tiny bounces end.
    p->speed_y = std::fabs(p->speed_y) <= 0.001f ? 0.0f : -p->speed_y * 0.4f;
    const float across = std::sqrt(hit.normal[0] * hit.normal[0] + hit.normal[2] * hit.normal[2]);
    course->slope = kq_spline_atan2(hit.normal[1], across) * RAD_TO_DEG;
    if (course->slope > 3.0f) {
      p->speed_x += hit.normal[0] / 100.0f;
      p->speed_z += hit.normal[2] / 100.0f;
    }
  }

  p->speed_y += h * p->gravity;

  // The state set on entry closes this block, so later sub-steps do not play the hole sound again.
  if (p->ball_state != KQ_BALL_IN_HOLE) {
    if (ZN_3D_NODE* hole = zn_3d_world_get_node_pointer(world, course->pinwheel_node)) {
      const float dx = position[0] - hole->position[0];
      const float dy = position[1] - hole->position[1];
      const float dz = position[2] - hole->position[2];
      if (std::sqrt(dx * dx + dy * dy + dz * dz) < 2.0f * p->radius) {
        if (p->points == 1) {
          sound_play(SOUND_HOLE_IN_ONE);
        } else if (p->points > course->par) {
          sound_play(SOUND_ABOVE_PAR);
        } else {
          sound_play(SOUND_AT_PAR);
        }
        p->ball_state = KQ_BALL_IN_HOLE;
        course->state = KQ_COURSE_IN_HOLE;
      }
    }
  }

  bool wall = false;
  float w = 0.0f;
  if (engine->sphere(position, p->radius, course->course_model, course->coll_map, 0, &hit)) {
    const float d = p->radius - hit.distance;
    if (d > 0.0f && d < 0.4f) position[1] += 4.0f * d;
    const float ax = hit.point[0] - position[0], az = hit.point[2] - position[2];
    // A contact within 0.01 sideways of the centre, such as a floor straight below, gives no
    // usable direction and is not treated as a wall.
    if (ax * ax + az * az > 0.0001f) {
      w = gen_math_angle_between_points(hit.point[0], hit.point[2], position[0], position[2]);
      const float v = std::sqrt(p->speed_x * p->speed_x + p->speed_z * p->speed_z) * 0.85f;
      p->speed_x = std::cos(w) * v;
      p->speed_z = std::sin(w) * v;
      wall = true;
      sound_play(SOUND_WALL + course->wall_kind);
    }
  }

  const float ax = averaged(p->speed_x, &p->previous_speed_x);
  position[0] += (h / 2.5f) * ax;
  // The roll uses the same smoothed speed as the move: 80 against 1 / 2.5 makes 200 degrees per
  // unit travelled.
  node->rotation[2] += ax * h * 80.0f;
  rotation_wrap(&node->rotation[2]);
  float m = averaged(p->speed_z, &p->previous_speed_z);
  position[2] += (h / 2.5f) * m;
  node->rotation[0] += m * h * 80.0f;
  rotation_wrap(&node->rotation[0]);

  p->speed_x *= 0.99f;
  p->speed_z *= 0.99f;
  node->rotation[1] = 0.0f;

  // The wall turn is repeated after move and drag, now with the vertical speed in the magnitude.
  // With speed_y at 0, a sideways speed of 1 ends, before wind, as 0.85 * 0.99 * 0.85, about
  // 0.715.
  if (wall) {
    const float v = std::sqrt(p->speed_y * p->speed_y + p->speed_z * p->speed_z + p->speed_x * p->speed_x) * 0.85f;
    p->speed_x = std::cos(w) * v;
    p->speed_z = std::sin(w) * v;
    m = v;
  }

  if (m < -0.02f || m > 0.02f) {
    // Wind 0 gives -90 degrees and pushes toward -z; wind 90 gives -180 and pushes toward -x.
    const float u = -(static_cast<float>(course->wind) + 90.0f) * GEN_DEG_TO_RAD;
    p->speed_x += std::cos(u) / 10000.0f * h;
    p->speed_z += std::sin(u) / 10000.0f * h;
  }
}

void kq_play_ini_vector_read(const char* section, const char* key, float* x, float* y, float* z, const char* file) {
  char text[1001] = "";
  zn_io_ini_get_string(section, key, text, 1000, file);
  float a = 0, b = 0, c = 0;
  // The count of numbers read decides what is stored, so "1,2" sets x and y and leaves z as the
  // caller had it.
  const int read = std::sscanf(text, "%f,%f,%f", &a, &b, &c);
  if (read >= 1 && x) *x = a;
  if (read >= 2 && y) *y = b;
  if (read >= 3 && z) *z = c;
}

void kq_play_start_read(KQ_PLAYER* player, const char* file, const char* section) {
  if (!player) return;
  char key[16];
  // Index 0 reads startp1, index 8 reads startp9, and index 9 wraps to startp0.
  std::snprintf(key, sizeof key, "startp%d", (player->index + 1) % 10);
  if (ZN_3D_NODE* node = zn_3d_world_get_node_pointer(kq_game_world(), player->ball_node_index))
    kq_play_ini_vector_read(section, key, &node->position[0], &node->position[1], &node->position[2], file);
  zn_io_ini_get_float(section, "angle", &player->angle, file);
}

void kq_play_players_reset() {
  kq_play_players_added_set(0);
  kq_course()->current_player = 0;
}

void kq_play_sound_start(ZN_SOUND_EFFECT* effect, int32_t loop) {
  const KQ_COURSE_ENGINE* engine = kq_course_engine();
  // An effect still playing is left to run on, so wall contact in successive sub-steps does not
  // restart it.
  if (!effect || engine->effect_playing(effect)) return;
  engine->effect_play(effect, loop);
}

// The course sounds are never loaded: a null one is no error.
void kq_play_sound_stop(ZN_SOUND_EFFECT* effect) {
  const KQ_COURSE_ENGINE* engine = kq_course_engine();
  if (effect && engine->effect_playing(effect)) engine->effect_stop(effect);
}

void kq_play_sounds_stop() {
  for (ZN_SOUND_EFFECT* effect : kq_course()->sounds) kq_play_sound_stop(effect);
}

void kq_play_music_free() {
  const uint32_t music = kq_game_level_music();
  // 0 stands for no music, and clearing the handle at the end makes a repeated call return here.
  if (music == 0) return;
  zn_sound_music_stop(music);
  zn_sound_music_unload(music);
  kq_game_level_music_set(0);
}

int32_t kq_play_angle_near(float a, float b, float tolerance) {
  if (b + tolerance > 359.0f) {
    a -= 360.0f;
    b -= 360.0f;
  }
  if (b - tolerance < 0.0f) {
    a += 360.0f;
    b += 360.0f;
  }
  return a > b - tolerance && a < b + tolerance ? 1 : 0;
}

void kq_play_angle_wrap(float* angle) {
  if (angle) rotation_wrap(angle);
}

int32_t kq_play_angle_diff(int32_t a, int32_t b) {
  const double fa = a, fb = b;
  const double value = 1.5707963267948966 - (2.0 * std::atan2(std::sin(fb - fa), std::cos(fb - fa)) +
                                             std::atan2(std::sin(fa), std::cos(fa)));
  return static_cast<int32_t>(value * RAD_TO_DEG) & 0x167;
}
