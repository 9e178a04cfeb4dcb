// The world of nodes, its camera, the two-pass render, the frame end and the engine's start and stop.
#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "gen_bit.h"
#include "gen_bit_list.h"
#include "gen_cull.h"
#include "gen_gl.h"
#include "gen_info.h"
#include "gen_math.h"
#include "gen_mem.h"
#include "gen_tex.h"
#include "gen_wrap.h"
#include "gen_zn_matrix.h"
#include "gen_zn_world.h"
#include "gen_zo2.h"
#include "gen_zn_zone.h"

// Keeps the nodes of a world in one growing array and draws them through the world's camera.
// Callers init a world, add nodes by number and may give a node its own values for some of its
// model's reference matrices. The render walks the nodes twice, skips those that the zones rule
// out, swaps a node's matrices into its model for the draw and puts the model's own back
// afterwards. What the model drawing and the lighting need to know about the current node travels
// through this one global context, which is rewritten as the walk goes on.
ZN_3D_RENDER_CONTEXT zn_3d_render_context;

namespace {

// Arrays grow by twenty entries at a time, so the 1st, 21st and 41st node are the ones that
// reallocate.
constexpr int32_t kNodeStep = 20;
constexpr int32_t kOverrideStep = 20;

// Reads the world, so the caller must have passed zn_3d_world_check first.
bool node_in_range(ZN_3D_WORLD* world, int32_t node) { return node >= 0 && node < world->num_nodes; }

}  // namespace

void zn_3d_camera_init(ZN_3D_CAMERA* camera) {
  std::memset(camera, 0, sizeof *camera);
  // With this scale a point 40 units ahead lands at eye distance 2 (40 * 0.05), so the clip planes
  // below stand at 40 and 160000 world units.
  camera->scale[0] = camera->scale[1] = camera->scale[2] = 0.05f;
  camera->near_clip = 2.0f;
  camera->far_clip = 8000.0f;
  camera->fov = 60.0f;
  camera->aspect = 1.3333334f;
}

void zn_3d_camera_deinit(ZN_3D_CAMERA*) {}

void zn_3d_camera_apply(const ZN_3D_CAMERA* camera) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gen_gl_perspective(camera->fov, camera->aspect, camera->near_clip, camera->far_clip);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // OpenGL applies the last call to a vertex first: the world is moved by the negated position,
  // turned about y, x and z, and scaled last. Turning before moving would swing the world about
  // its origin instead of about the camera.
  glScalef(camera->scale[0], camera->scale[1], camera->scale[2]);
  glRotatef(camera->angle[2], 0.0f, 0.0f, 1.0f);
  glRotatef(camera->angle[0], 1.0f, 0.0f, 0.0f);
  glRotatef(camera->angle[1], 0.0f, 1.0f, 0.0f);
  glTranslatef(-camera->position[0], -camera->position[1], -camera->position[2]);
}

// Places the camera so that its present angles look straight at the point from the given distance;
// the angles stay unchanged. With both at 0 and a distance of 10 it sits at z + 10, since the view
// looks down negative z; with angle[0] at 90 it sits 10 above the point.
ZN_3D_CAMERA* zn_3d_camera_orbit_point(ZN_3D_CAMERA* camera, const float* point, float distance) {
  const float ax = camera->angle[0] * GEN_DEG_TO_RAD;
  const float ay = camera->angle[1] * GEN_DEG_TO_RAD;
  camera->position[0] = point[0] - std::sin(ay) * distance * std::cos(ax);
  camera->position[1] = point[1] + std::sin(ax) * distance;
  camera->position[2] = point[2] + std::cos(ay) * distance * std::cos(ax);
  return camera;
}

// Clears the struct without freeing anything, so a world already in use must go through
// zn_3d_world_deinit first or its arrays leak.
void zn_3d_world_init(ZN_3D_WORLD* world) {
  std::memset(world, 0, sizeof *world);
  zn_3d_camera_init(&world->camera);
  world->flags = ZN_3D_WORLD_INITED;
  zn_3d_light_init(world);
}

void zn_3d_world_deinit(ZN_3D_WORLD* world) {
  if (!(world->flags & ZN_3D_WORLD_INITED)) {
    gen_error("zn_3d_world_deinit: already deinited or was never inited");
    return;
  }
  zn_3d_world_free_zones(world);
  // Each node owns its override list, which must go before the array that holds the pointer to it.
  // The models are not freed here.
  for (int32_t i = 0; i < world->num_nodes; ++i) {
    ZN_3D_NODE& node = world->nodes[i];
    if (node.reference_matrices != nullptr) GEN_FREE(node.reference_matrices);
    node.reference_matrices = nullptr;
    node.num_reference_matrices = node.max_reference_matrices = 0;
  }
  if (world->nodes != nullptr) GEN_FREE(world->nodes);
  world->nodes = nullptr;
  world->num_nodes = world->max_nodes = 0;
  world->flags = 0;
  zn_3d_light_deinit(world);
}

bool zn_3d_world_check(ZN_3D_WORLD* world, const char* caller) {
  if (world != nullptr && (world->flags & ZN_3D_WORLD_INITED)) return true;
  gen_error("%s: world is not inited", caller);
  return false;
}

void zn_3d_world_get_camera(ZN_3D_WORLD* world, ZN_3D_CAMERA* out) { *out = world->camera; }

// Only angle[1] is wrapped, into 0 up to but not including 360; the other angles are stored as
// given.
void zn_3d_world_set_camera(ZN_3D_WORLD* world, const ZN_3D_CAMERA* camera) {
  world->camera = *camera;
  float& y = world->camera.angle[1];
  // Camera files are outside input: an endless or huge angle must not hang the wrap.
  if (!std::isfinite(y)) {
    y = 0.0f;
  } else if (std::fabs(y) > 3600.0f) {
    // fmod keeps the sign: -3700 becomes -100, which the first loop lifts to 260. Angles below
    // this limit need about ten turns of the loops at most.
    y = std::fmod(y, 360.0f);
  }
  while (y < 0.0f) y += 360.0f;
  while (y >= 360.0f) y -= 360.0f;
}

// Returns the new node's index, or -1. Growth can move the array, so a pointer from
// zn_3d_world_get_node_pointer must not be kept across this call; the index may be.
int32_t zn_3d_world_add_node(ZN_3D_WORLD* world, GEN_ZO2_MODEL* model, ZN_3D_NODE_CALLBACK pre_draw) {
  if (!zn_3d_world_check(world, "zn_3d_world_add_node")) return -1;
  if (world->num_nodes >= world->max_nodes) {
    gen_history("allocating world nodes");
    void* grown = GEN_REALLOC(world->nodes, &world->max_nodes, world->max_nodes + kNodeStep, sizeof(ZN_3D_NODE),
                              "world->nodes");
    // world->nodes is replaced only on success, so a failed growth leaves the existing nodes
    // reachable.
    if (grown == nullptr) return -1;
    world->nodes = static_cast<ZN_3D_NODE*>(grown);
  }
  ZN_3D_NODE& node = world->nodes[world->num_nodes];
  const float spare0 = node.spare[0], spare1 = node.spare[1];
  std::memset(&node, 0, sizeof node);
  node.spare[0] = spare0;
  node.spare[1] = spare1;
  node.model = model;
  // The clearing left a scale of zero, which would shrink the model to a point in glScalef.
  node.scale[0] = node.scale[1] = node.scale[2] = 1.0f;
  node.pre_draw = pre_draw;
  return world->num_nodes++;
}

ZN_3D_NODE* zn_3d_world_get_node_pointer(ZN_3D_WORLD* world, int32_t node) {
  if (!zn_3d_world_check(world, "zn_3d_world_get_node_pointer")) return nullptr;
  if (!node_in_range(world, node)) {
    gen_error("zn_3d_world_get_node_pointer: out of range");
    return nullptr;
  }
  return &world->nodes[node];
}

void zn_3d_world_get_node(ZN_3D_WORLD* world, ZN_3D_NODE* out, int32_t node) {
  if (!zn_3d_world_check(world, "zn_3d_world_get_node")) return;
  if (!node_in_range(world, node)) {
    gen_error("zn_3d_world_get_node: out of range");
    return;
  }
  *out = world->nodes[node];
}

// Overwrites the whole node, including the pointer and counts of its override list. A copy taken
// before zn_3d_node_add_reference_matrix must not be written back after it, as that would bring
// back the old count and perhaps the address of a list that has since moved.
void zn_3d_world_set_node(ZN_3D_WORLD* world, const ZN_3D_NODE* node, int32_t number) {
  if (!zn_3d_world_check(world, "zn_3d_world_set_node")) return;
  if (!node_in_range(world, number)) {
    gen_error("zn_3d_world_set_node: out of range");
    return;
  }
  world->nodes[number] = *node;
}

// Gives the node its own value for one reference matrix, starting from the model's present one.
// The result is the position in the node's list, which the get and set calls take as `matrix`, not
// the reference number. The same reference may be added twice; the later entry then wins in the
// render.
int32_t zn_3d_node_add_reference_matrix(ZN_3D_WORLD* world, int32_t number, int32_t reference) {
  if (!zn_3d_world_check(world, "zn_3d_node_add_reference_matrix")) return -1;
  if (!node_in_range(world, number)) {
    gen_error("zn_3d_node_add_reference_matrix: node number out of range");
    return -1;
  }
  ZN_3D_NODE& node = world->nodes[number];
  const float* source = zn_3d_object_get_reference_matrix_pointer(node.model, reference);
  if (source == nullptr) return -1;
  if (node.num_reference_matrices >= node.max_reference_matrices) {
    void* grown = GEN_REALLOC(node.reference_matrices, &node.max_reference_matrices,
                              node.max_reference_matrices + kOverrideStep, sizeof(ZN_3D_NODE_MATRIX),
                              "world->node->reference_matrices");
    if (grown == nullptr) return -1;
    node.reference_matrices = static_cast<ZN_3D_NODE_MATRIX*>(grown);
  }
  ZN_3D_NODE_MATRIX& entry = node.reference_matrices[node.num_reference_matrices];
  zn_3d_matrix_copy(entry.matrix, source);
  entry.reference = reference;
  return node.num_reference_matrices++;
}

bool zn_3d_node_check(ZN_3D_WORLD* world, int32_t node, int32_t matrix, const char* caller) {
  if (!zn_3d_world_check(world, caller)) return false;
  if (!node_in_range(world, node)) {
    gen_error("%s: node number out of range %i", caller, node);
    return false;
  }
  // The bound is read from the node, so the node number has to be checked before this.
  if (matrix < 0 || matrix >= world->nodes[node].num_reference_matrices) {
    gen_error("%s: node matrix num out of range %i", caller, matrix);
    return false;
  }
  return true;
}

void zn_3d_node_get_reference_matrix(ZN_3D_WORLD* world, int32_t node, int32_t matrix, float* out) {
  if (!zn_3d_node_check(world, node, matrix, "zn_3d_node_get_reference_matrix")) return;
  zn_3d_matrix_copy(out, world->nodes[node].reference_matrices[matrix].matrix);
}

// Changes the node's list only; the model receives the value when the render next draws this node.
void zn_3d_node_set_reference_matrix(ZN_3D_WORLD* world, int32_t node, int32_t matrix, const float* in) {
  if (!zn_3d_node_check(world, node, matrix, "zn_3d_node_set_reference_matrix")) return;
  zn_3d_matrix_copy(world->nodes[node].reference_matrices[matrix].matrix, in);
}

void zn_3d_world_render(ZN_3D_WORLD* world) {
  glEnable(GL_DEPTH_TEST);
  // Equal depths must pass, because pass 1 draws translucent nodes again over depths that pass 0
  // may have written.
  glDepthFunc(GL_LEQUAL);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  zn_3d_camera_apply(&world->camera);
  zn_3d_render_context.world = world;

  // Static storage, so a callback must not start another render: it would overwrite matrices still
  // waiting to be put back.
  static float saved[ZN_3D_WR_MAX_BACK_MATRICES][16];
  for (int32_t pass = 0; pass < 2; ++pass) {
    gen_zo2_set_pass(pass);
    for (int32_t i = 0; i < world->num_nodes; ++i) {
      ZN_3D_NODE* node = &world->nodes[i];
      if (node->flags & ZN_3D_NODE_HIDDEN) continue;
      // Pass 0 takes translucent nodes as well, so they can be drawn twice per render, with their
      // callbacks run each time.
      if (pass == 1 && !(node->flags & ZN_3D_NODE_TRANSLUCENT)) continue;
      // A static node has its model's reference zones computed once and is drawn that time without
      // the visibility test. From then on it is tested like other nodes.
      if ((node->flags & ZN_3D_NODE_STATIC) && !(node->flags & ZN_3D_NODE_ZONES_COMPUTED)) {
        if (node->model != nullptr) zn_3d_world_compute_reference_zones(world, node->model);
        node->flags |= ZN_3D_NODE_ZONES_COMPUTED;
      } else if (!zn_3d_world_node_visible(world, node)) {
        continue;
      }
      zn_3d_render_context.zones_computed = (node->flags & ZN_3D_NODE_ZONES_COMPUTED) ? 1 : 0;
      // Read before the node's transform goes on, so it holds the camera alone.
      glGetFloatv(GL_MODELVIEW_MATRIX, zn_3d_render_context.view_matrix);
      glPushMatrix();
      // Vertices are scaled first, then turned about z, x and y, and moved last.
      glTranslatef(node->position[0], node->position[1], node->position[2]);
      glRotatef(node->rotation[1], 0.0f, 1.0f, 0.0f);
      glRotatef(node->rotation[0], 1.0f, 0.0f, 0.0f);
      glRotatef(node->rotation[2], 0.0f, 0.0f, 1.0f);
      glScalef(node->scale[0], node->scale[1], node->scale[2]);
      gen_frustum_update();
      if (node->model != nullptr) {
        gen_zo2_properties_set(node->model, 0x20);
        zn_3d_render_context.lights_pending = 1;
        zn_3d_render_context.node_lit = (node->flags & ZN_3D_NODE_LIT) ? 1 : 0;
        gen_math_copy_vector(zn_3d_render_context.node_position, node->position);
        // A node can carry up to 19 overrides. With 20 the whole render ends here, after a pop
        // that keeps the matrix stack balanced.
        if (node->num_reference_matrices >= ZN_3D_WR_MAX_BACK_MATRICES) {
          gen_error("zn_3d_world_render: node->num_reference_matrices>=ZN_3D_WR_MAX_BACK_MATRICES");
          glPopMatrix();
          return;
        }
        const int32_t overrides = node->num_reference_matrices;
        for (int32_t k = 0; k < overrides; ++k) {
          float* target = zn_3d_object_get_reference_matrix_pointer(node->model, node->reference_matrices[k].reference);
          if (target == nullptr) continue;
          // Nodes may share a model, so its own matrix is saved before this node's value goes in.
          zn_3d_matrix_copy(saved[k], target);
          zn_3d_matrix_copy(target, node->reference_matrices[k].matrix);
        }
        // The transform is already loaded, so a position changed here shows only in a later draw.
        // The model and the override list must stay as they are, since the restore below finds its
        // targets through them again.
        if (node->pre_draw) node->pre_draw(node);
        gen_zo2_draw(node->model, node->object_state, node->animation);
        if (node->post_draw) node->post_draw(node);
        // Callbacks may add nodes and move the array.
        node = &world->nodes[i];
        // Backwards, so that with two overrides of one reference the first save (the model's own matrix)
        // is the last one put back.
        for (int32_t k = overrides - 1; k >= 0; --k) {
          float* target = zn_3d_object_get_reference_matrix_pointer(node->model, node->reference_matrices[k].reference);
          if (target != nullptr) zn_3d_matrix_copy(target, saved[k]);
        }
      }
      glPopMatrix();
    }
  }
  // The stack is back at the camera's view here, so the last node's transform does not linger in
  // the frustum.
  gen_frustum_update();
}

void zn_3d_frame_end(uint32_t) {
  gen_bit_end_frame();
  gen_wrap_frame_complete();
  gen_gl_swap_buffers();
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  // Clearing straight after the swap lets the next frame start drawing without a clear of its own.
  // glClear obeys the depth mask, so depth writes must be on by now.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void zn_3d_init() {
  gen_info_init();
  gen_tex_init();
  gen_zo2_init();
  gen_bit_init();
  glEnable(GL_LIGHTING);
  // OpenGL starts with a global ambient of 0.2 per channel, which would brighten lit surfaces even
  // with no light on them.
  const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
  zn_3d_light_set_ambient(0.0f, 0.0f, 0.0f);
}

// Stops the parts in the reverse order of zn_3d_init, with gen_info last.
void zn_3d_deinit() {
  gen_bit_deinit();
  gen_bit_free_buffers();
  // The immediate-drawing buffers live in the tracked heap too: nothing else hands them back.
  gen_draw_bitmap_free_buffers();
  gen_zo2_deinit();
  gen_tex_deinit();
  gen_info_deinit();
}

// Loads nothing; a call only leaves an error report.
void zn_3d_load_mipmaps_info() { gen_error("zn_3d_load_mipmaps_info: only for PS2 version"); }
