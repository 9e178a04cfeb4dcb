// The camera set of the course game: named cameras, each a copy of the engine camera with the
// parameters of how it moves every step (look at, follow, glide, ride a trail), trigger spheres that
// make a camera the current one, and the level's camera file.
#pragma once

#include <cstdint>

#include "gen_zn_world.h"

struct KQ_SPLINE_NODE;

enum : uint8_t {
  KQ_CAMERA_LOOK_AT_NODE = 0x01,
  KQ_CAMERA_LOOK_AT_POINT = 0x02,
  KQ_CAMERA_FOLLOW = 0x04,
  KQ_CAMERA_TRAIL = 0x08,
  KQ_CAMERA_TURN = 0x10,
  KQ_CAMERA_SMOOTH = 0x20,
  KQ_CAMERA_TRIGGER = 0x40,
};

// Events given to the callback.
enum : int32_t {
  KQ_CAMERA_ARRIVED = 2,
  KQ_CAMERA_TRAIL_END = 3,
};

struct KQ_CAMERA_PARAMS {
  float offset[3];  // follow: (x, z) distance behind the node, y the current height; trail: added
  float angle_add_x;
  float angle_add_y;
  uint8_t flags;
  int32_t followed_node;
  float height;
  KQ_SPLINE_NODE* trail_root;
  float trail_speed;
  KQ_SPLINE_NODE* trail_current;  // null starts at the root
  float trail_t;
  int32_t look_at_node;  // also the node the trigger sphere watches
  float look_at_point[3];
  float smoothing;
  float trigger_radius;
  float trigger_centre[3];
};

struct KQ_CAMERA {
  char* name;
  ZN_3D_CAMERA camera;
  float unused[2];
  uint8_t index;
  KQ_CAMERA_PARAMS params;
};

typedef int32_t (*KQ_CAMERA_CALLBACK)(int32_t camera, int32_t event, int32_t unused);

void kq_camera_triggers_enable(int32_t flag);
void kq_camera_callback_set(KQ_CAMERA_CALLBACK callback);
int32_t kq_camera_add(const char* name, const KQ_CAMERA_PARAMS* params);  // -1 when the table cannot grow
void kq_camera_params_get(KQ_CAMERA_PARAMS* out, int32_t index);
void kq_camera_params_set(const KQ_CAMERA_PARAMS* params, int32_t index);
void kq_camera_free_all();
void kq_camera_update();
int32_t kq_camera_float_equal(float a, float b, int32_t decimals);
int32_t kq_camera_file_load(const char* file_name);

// The table (entry i, null outside), its size, and the current camera.
KQ_CAMERA* kq_camera_get(int32_t index);
int32_t kq_camera_count();
// Entries the table has room for.
int32_t kq_camera_room();
int32_t kq_camera_current();
void kq_camera_current_set(int32_t index);
