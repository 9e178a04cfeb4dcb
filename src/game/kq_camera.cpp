// Course cameras: the table, the per-step moves, the triggers and the camera file.
#include "kq_camera.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "gen_math.h"
#include "kq_course.h"
#include "kq_mem.h"
#include "kq_spline.h"
#include "zn_io_ini.h"
#include "zn_str.h"

namespace {

// Keeps a growable array of cameras and moves them all once per kq_camera_update. An entry starts
// as a copy of the world's camera, and its flag bits then choose the moves: aim, follow a node,
// ride a trail. The moves change only the entry; at the end of the update the current entry alone
// is handed to the world. Indices hold until kq_camera_free_all, but kq_camera_add may move the
// array, so pointers into it must not be kept across an add.
constexpr float RAD_TO_DEG = 57.29747f;
constexpr int32_t FIRST_ROOM = 3;

KQ_CAMERA* table = nullptr;
int32_t count = 0;
int32_t room = 0;
int32_t current = 0;
int32_t triggers = 0;
KQ_CAMERA_CALLBACK callback = nullptr;

float length2(float x, float y) { return std::sqrt(x * x + y * y); }

// The vector runs from the target back to the camera. The pitch is measured against the horizontal
// distance, so it does not depend on the heading; angle[2] is left alone.
void look_at(ZN_3D_CAMERA& camera, const float* target) {
  const float dx = camera.position[0] - target[0];
  const float dy = camera.position[1] - target[1];
  const float dz = camera.position[2] - target[2];
  camera.angle[1] = kq_spline_atan2(dx, dz) * RAD_TO_DEG - 90.0f;
  camera.angle[0] = -kq_spline_atan2(dy, length2(dx, dz)) * RAD_TO_DEG + 90.0f;
}

// Glides towards the point at distance r and heading h from the node. The axis with the farthest
// to go moves by smoothing and the others in proportion, so the path is straight: distances 4, 1,
// 2 with smoothing 0.5 give ratio 8 and steps 0.5, 0.125, 0.25.
void follow_smooth(int32_t i, KQ_CAMERA& entry, const ZN_3D_NODE& node, float r, float h) {
  KQ_CAMERA_PARAMS& p = entry.params;
  float* position = entry.camera.position;
  const float target[3] = {node.position[0] + std::sin(h) * r, node.position[1] + p.offset[1],
                           node.position[2] + std::cos(h) * r};
  float a[3];
  for (int k = 0; k < 3; ++k) a[k] = std::fabs(target[k] - position[k]);
  const int largest = a[0] >= a[1] && a[0] >= a[2] ? 0 : (a[1] >= a[2] ? 1 : 2);
  float step[3];
  if (a[largest] > 0.0f && p.smoothing > 0.0f) {
    const float ratio = a[largest] / p.smoothing;
    for (int k = 0; k < 3; ++k) step[k] = k == largest ? p.smoothing : a[k] / ratio;
  } else {
    // Arrived, or no smoothing: a ratio would be 0 / 0.
    for (int k = 0; k < 3; ++k) step[k] = a[k];
  }
  for (int k = 0; k < 3; ++k) gen_math_approach_value(&position[k], target[k], step[k]);
  bool arrived = true;
  for (int k = 0; k < 3; ++k) arrived = arrived && kq_camera_float_equal(position[k], target[k], 1);
  // Reported on each step that ends at the target, not just on the first.
  if (callback && arrived) callback(i, KQ_CAMERA_ARRIVED, 0);
  // Where a look-at move has just set the angles, this is a fixed offset; without one it adds up
  // step after step.
  if (p.flags & KQ_CAMERA_TURN) {
    entry.camera.angle[0] += p.angle_add_x;
    entry.camera.angle[1] += p.angle_add_y;
  }
}

// Sideways the camera jumps straight to its place; only the height is eased, with offset[1]
// carrying it from step to step.
void follow_direct(KQ_CAMERA& entry, const ZN_3D_NODE& node, float r, float h) {
  KQ_CAMERA_PARAMS& p = entry.params;
  float* position = entry.camera.position;
  position[0] = node.position[0] + std::sin(h) * r;
  // A provisional height: the ray below starts from here, so the view is tested from the resting
  // height and not from the eased one.
  position[1] = node.position[1] + p.height;
  position[2] = node.position[2] + std::cos(h) * r;
  if (p.flags & KQ_CAMERA_TURN) {
    entry.camera.angle[1] = -node.rotation[1];
    entry.camera.angle[0] += p.angle_add_x;
  }
  const float end[3] = {node.position[0], node.position[1] + 0.1f, node.position[2]};
  const KQ_COURSE* course = kq_course();
  const uint8_t hit = kq_course_engine()->ray(position, end, 0.1f, course->course_model, course->coll_map, 4);
  const float wanted = hit ? p.height + 1.0f : p.height;
  // A blocked view lifts the goal by 1 and the camera rises faster than it sinks. With height 2,
  // offset[1] needs about 34 steps to reach 3 and about 100 to come back.
  gen_math_approach_value(&p.offset[1], wanted, wanted > p.offset[1] ? 0.03f : 0.01f);
  position[1] = node.position[1] + p.offset[1];
}

void ride_trail(int32_t i, KQ_CAMERA& entry) {
  KQ_CAMERA_PARAMS& p = entry.params;
  if (!p.trail_current) p.trail_current = p.trail_root;
  if (!p.trail_current || !p.trail_current->curve) return;
  p.trail_t += p.trail_speed;
  // The small margin lets a sum that lands just above 1 still count as the curve's end. With speed
  // 0.25 the curve is read at 0.25, 0.5, 0.75 and 1, then the next one starts at 0.25.
  if (p.trail_t > 1.01f) {
    p.trail_t = p.trail_speed;
    if (p.trail_current->child_count == 0) {
      if (callback) callback(i, KQ_CAMERA_TRAIL_END, 0);
      // Set after the callback, so the trail restarts at the root whatever the callback stored
      // here.
      p.trail_current = p.trail_root;
    } else {
      p.trail_current = p.trail_current->children[0];
    }
  }
  float* position = entry.camera.position;
  const float old[3] = {position[0], position[1], position[2]};
  kq_spline_curve_eval(position, p.trail_current->curve, p.trail_t, 0);
  for (int k = 0; k < 3; ++k) position[k] += p.offset[k];
  if (p.flags & KQ_CAMERA_TURN) {
    const float dx = position[0] - old[0], dy = position[1] - old[1], dz = position[2] - old[2];
    kq_spline_angle_turn(&entry.camera.angle[0], kq_spline_atan2(dy, length2(dx, dz)) * RAD_TO_DEG - 90.0f, 0.5f);
    // This vector points ahead along the travel, where look_at's points backwards, hence +90 here
    // and -90 there. The offset is in both positions and cancels out.
    kq_spline_angle_turn(&entry.camera.angle[1], kq_spline_atan2(dx, dz) * RAD_TO_DEG + 90.0f, 1.0f);
  }
}

float distance3(const float* a, const float* b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

void kq_camera_triggers_enable(int32_t flag) { triggers = flag ? 1 : 0; }
void kq_camera_callback_set(KQ_CAMERA_CALLBACK function) { callback = function; }
KQ_CAMERA* kq_camera_get(int32_t index) { return index >= 0 && index < count ? &table[index] : nullptr; }
int32_t kq_camera_count() { return count; }
int32_t kq_camera_current() { return current; }
// Not checked here: with an index outside the table, kq_camera_update leaves the world's camera as
// it is.
void kq_camera_current_set(int32_t index) { current = index; }

int32_t kq_camera_add(const char* name, const KQ_CAMERA_PARAMS* params) {
  if (!table) {
    table = static_cast<KQ_CAMERA*>(KQ_CALLOC(FIRST_ROOM, sizeof(KQ_CAMERA)));
    if (!table) return -1;
    room = FIRST_ROOM;
  } else if ((count + 1) % FIRST_ROOM == 0 || count >= room) {
    // Growth comes one entry before the table is full: room 3 becomes 6 when the third camera is
    // added and 9 at the sixth. If it fails, the old table and its cameras stay usable.
    const int32_t grown_room = count + 4;
    void* grown = KQ_REALLOC(table, sizeof(KQ_CAMERA) * static_cast<size_t>(grown_room));
    if (!grown) return -1;
    table = static_cast<KQ_CAMERA*>(grown);
    room = grown_room;
  }
  KQ_CAMERA& entry = table[count];
  // Memory gained by growing is not zeroed, so the entry is cleared before its fields are set.
  std::memset(&entry, 0, sizeof entry);
  zn_str_create(&entry.name, name ? name : "", 0);
  entry.unused[0] = 1000.0f;
  entry.unused[1] = 1.0f;
  entry.index = static_cast<uint8_t>(count);
  if (params) entry.params = *params;
  zn_3d_world_get_camera(kq_game_world(), &entry.camera);
  return count++;
}

int32_t kq_camera_room() { return room; }

void kq_camera_params_get(KQ_CAMERA_PARAMS* out, int32_t index) {
  if (out && index >= 0 && index < count) *out = table[index].params;
}

void kq_camera_params_set(const KQ_CAMERA_PARAMS* params, int32_t index) {
  if (!params || index < 0 || index >= count) return;
  table[index].params = *params;
  // follow_direct changes offset[1] as it eases, so the resting height is kept apart. It comes
  // from offset[1], whatever params->height holds.
  table[index].params.height = params->offset[1];
}

// Triggers are switched off too and must be enabled again for the next level; the callback stays
// set.
void kq_camera_free_all() {
  for (int32_t i = 0; i < count; ++i)
    if (table[i].name) zn_str_destroy(table[i].name);
  if (table) KQ_FREE(table);
  table = nullptr;
  count = room = 0;
  current = 0;
  triggers = 0;
}

// Aiming comes before following, so a camera is aimed from where it stood before this step's move.
void kq_camera_update() {
  ZN_3D_WORLD* world = kq_game_world();
  for (int32_t i = 0; i < count; ++i) {
    KQ_CAMERA& entry = table[i];
    KQ_CAMERA_PARAMS& p = entry.params;
    // Node numbers come from files and blocks: a camera whose node is not in the world skips that move.
    if (p.flags & KQ_CAMERA_LOOK_AT_NODE) {
      if (ZN_3D_NODE* node = zn_3d_world_get_node_pointer(world, p.look_at_node)) {
        look_at(entry.camera, node->position);
        // When the node is inside several spheres, the highest index wins. Leaving a sphere
        // changes nothing; the camera stays current until another is chosen.
        if (triggers && (p.flags & KQ_CAMERA_TRIGGER) && distance3(node->position, p.trigger_centre) < p.trigger_radius)
          current = i;
      }
    }
    if (p.flags & KQ_CAMERA_LOOK_AT_POINT) look_at(entry.camera, p.look_at_point);
    if (p.flags & KQ_CAMERA_FOLLOW) {
      if (ZN_3D_NODE* node = zn_3d_world_get_node_pointer(world, p.followed_node)) {
        // Only the length of the horizontal offset counts, since the direction comes from the
        // node's heading: offsets (3, 4) and (-3, 4) both give 5.
        const float r = length2(p.offset[0], p.offset[2]);
        const float h = node->rotation[1] * GEN_DEG_TO_RAD;
        if (p.flags & KQ_CAMERA_SMOOTH) {
          follow_smooth(i, entry, *node, r, h);
        } else {
          follow_direct(entry, *node, r, h);
        }
      }
    }
    if (p.flags & KQ_CAMERA_TRAIL) ride_trail(i, entry);
  }
  if (current >= 0 && current < count) {
    zn_3d_world_set_camera(world, &table[current].camera);
    // Written after the hand-over, so this value stands whatever the entry's camera holds.
    world->camera.near_clip = 0.005f;
  }
}

int32_t kq_camera_float_equal(float a, float b, int32_t decimals) {
  const float scale = std::pow(10.0f, static_cast<float>(decimals));
  return std::trunc(a * scale) == std::trunc(b * scale) ? 1 : 0;
}

// Appends to the cameras already present, reading sections Camera001 upwards. Flags and watched
// node are fixed here, not read from the file.
int32_t kq_camera_file_load(const char* file) {
  int32_t cameras = 0;
  zn_io_ini_get_int("Level Properties", "num_cam", &cameras, file);
  // The section name has room for three digits.
  if (cameras > 999) cameras = 999;
  for (int32_t n = 1; n <= cameras; ++n) {
    char section[24];
    std::snprintf(section, sizeof section, "Camera%03d", n);
    float position[3] = {0, 0, 0};
    KQ_CAMERA_PARAMS params{};
    kq_play_ini_vector_read(section, "position", &position[0], &position[1], &position[2], file);
    kq_play_ini_vector_read(section, "collision_sphere_position", &params.trigger_centre[0],
                            &params.trigger_centre[1], &params.trigger_centre[2], file);
    zn_io_ini_get_float(section, "collision_sphere_radius", &params.trigger_radius, file);
    char name[500] = "";
    zn_io_ini_get_string(section, "name", name, sizeof name - 1, file);
    params.flags = KQ_CAMERA_LOOK_AT_NODE | KQ_CAMERA_TRIGGER;
    params.look_at_node = 3;
    const int32_t index = kq_camera_add(name, &params);
    // Cameras added before the failure stay, and the result is still 0.
    if (index < 0) break;
    // Taken only after the add, which may have moved the table.
    ZN_3D_CAMERA& camera = table[index].camera;
    for (int k = 0; k < 3; ++k) {
      camera.position[k] = position[k];
      camera.angle[k] = 0.0f;
    }
  }
  return 0;
}
