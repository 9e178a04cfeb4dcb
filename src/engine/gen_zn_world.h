// The scene interface of the engine: the world of nodes with its camera, the two-pass render, the
// frame end and the engine's start and stop.
#pragma once

#include <cstdint>

#include "gen_ligh.h"

// Describes a world as plain structs that callers may read and fill, with nodes addressed by
// number. A node refers to its model, object state and animation without freeing them, but owns
// its list of matrix overrides; the world owns the node, zone, subzone and portal arrays. A world
// must pass zn_3d_world_init before the other calls take it, and zn_3d_world_deinit gives its
// arrays back.
struct GEN_ZO2_MODEL;
struct GEN_ZAF;
struct ZN_3D_OBJECT_STATE;
struct ZN_3D_ZONE;
struct ZN_3D_SUBZONE;
struct ZN_3D_PORTAL;

struct ZN_3D_CAMERA {
  float position[3];
  // Degrees about x, y and z; zn_3d_camera_apply turns the world about y first and about z last.
  float angle[3];
  float scale[3];
  float near_clip;
  float far_clip;
  float fov;
  float aspect;
};
// Thirteen floats without padding, 52 bytes; an added field stops the build here.
static_assert(sizeof(ZN_3D_CAMERA) == 13 * 4);

enum : uint32_t {
  ZN_3D_WORLD_INITED = 1,
};

enum : uint32_t {
  ZN_3D_NODE_LIT = 2,
  // Adds the node to pass 1; without this flag it is drawn in pass 0 only.
  ZN_3D_NODE_TRANSLUCENT = 4,
  ZN_3D_NODE_HIDDEN = 8,
  ZN_3D_NODE_STATIC = 16,
  // Set by the render after a static node's first turn; clearing it makes the zones be computed
  // again.
  ZN_3D_NODE_ZONES_COMPUTED = 32,
};

constexpr int32_t ZN_3D_WR_MAX_BACK_MATRICES = 20;

struct ZN_3D_NODE_MATRIX {
  float matrix[16];
  // The model's reference whose matrix this one replaces during the draw.
  int32_t reference;
};

struct ZN_3D_NODE;
// Runs with the node's transform loaded and its overrides in the model, just before or just after
// the draw.
typedef void (*ZN_3D_NODE_CALLBACK)(ZN_3D_NODE* node);

struct ZN_3D_NODE {
  uint32_t flags;
  GEN_ZO2_MODEL* model;
  ZN_3D_OBJECT_STATE* object_state;
  GEN_ZAF* animation;
  float position[3];
  float rotation[3];
  float scale[3];
  ZN_3D_NODE_CALLBACK pre_draw;
  ZN_3D_NODE_CALLBACK post_draw;
  float spare[2];
  int32_t num_reference_matrices;
  int32_t max_reference_matrices;
  ZN_3D_NODE_MATRIX* reference_matrices;
};

struct ZN_3D_WORLD {
  ZN_3D_CAMERA camera;
  int32_t num_nodes;
  int32_t max_nodes;
  uint32_t flags;
  ZN_3D_NODE* nodes;
  ZN_3D_LIGHTS lights;
  int32_t num_zones;
  int32_t num_subzones;
  int32_t num_portals;
  int32_t num_fourth;
  int32_t max_zones;
  int32_t max_subzones;
  int32_t max_portals;
  int32_t max_fourth;
  ZN_3D_ZONE* zones;
  ZN_3D_SUBZONE* subzones;
  ZN_3D_PORTAL* portals;
  void* fourth;
};

// What the render hands the model drawing and the lighting for the node being drawn.
struct ZN_3D_RENDER_CONTEXT {
  ZN_3D_WORLD* world;
  float view_matrix[16];
  float node_position[3];
  uint8_t node_lit;
  // Raised to 1 before the callbacks and the draw of each node that has a model.
  uint8_t lights_pending;
  uint8_t zones_computed;
};
extern ZN_3D_RENDER_CONTEXT zn_3d_render_context;

void zn_3d_camera_init(ZN_3D_CAMERA* camera);
void zn_3d_camera_deinit(ZN_3D_CAMERA* camera);
void zn_3d_camera_apply(const ZN_3D_CAMERA* camera);
ZN_3D_CAMERA* zn_3d_camera_orbit_point(ZN_3D_CAMERA* camera, const float* point, float distance);
void zn_3d_world_init(ZN_3D_WORLD* world);
void zn_3d_world_deinit(ZN_3D_WORLD* world);
bool zn_3d_world_check(ZN_3D_WORLD* world, const char* caller);
void zn_3d_world_get_camera(ZN_3D_WORLD* world, ZN_3D_CAMERA* out);
void zn_3d_world_set_camera(ZN_3D_WORLD* world, const ZN_3D_CAMERA* camera);
int32_t zn_3d_world_add_node(ZN_3D_WORLD* world, GEN_ZO2_MODEL* model, ZN_3D_NODE_CALLBACK pre_draw);  // -1 on error
ZN_3D_NODE* zn_3d_world_get_node_pointer(ZN_3D_WORLD* world, int32_t node);  // null on error
void zn_3d_world_get_node(ZN_3D_WORLD* world, ZN_3D_NODE* out, int32_t node);
void zn_3d_world_set_node(ZN_3D_WORLD* world, const ZN_3D_NODE* node, int32_t number);
void zn_3d_world_render(ZN_3D_WORLD* world);
void zn_3d_frame_end(uint32_t unused);

int32_t zn_3d_node_add_reference_matrix(ZN_3D_WORLD* world, int32_t node, int32_t reference);  // -1 on error
bool zn_3d_node_check(ZN_3D_WORLD* world, int32_t node, int32_t matrix, const char* caller);
void zn_3d_node_get_reference_matrix(ZN_3D_WORLD* world, int32_t node, int32_t matrix, float* out);
void zn_3d_node_set_reference_matrix(ZN_3D_WORLD* world, int32_t node, int32_t matrix, const float* in);

void zn_3d_init();
void zn_3d_deinit();
void zn_3d_load_mipmaps_info();
