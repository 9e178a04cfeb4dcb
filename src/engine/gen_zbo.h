// ZBO models: frames of node trees over space groups of material groups, optionally skinned by
// bone weights, placing other ZBO models by reference. Only frame 0 is drawn.
#pragma once

#include <cstdint>

#include "gen_zo2.h"

constexpr uint16_t GEN_ZBO_VERSION = 0x116;

enum : uint16_t {
  GEN_ZBO_DRAW_NODE_TREE = 2,
  GEN_ZBO_NO_NODE_CULLING = 0x80,
};

// Material-group properties.
enum : uint8_t {
  GEN_ZBO_NORMALS = 1,
  GEN_ZBO_TEXTURE_COORDINATES = 2,
  GEN_ZBO_COLOURS = 4,
  GEN_ZBO_SKINNED = 0x10,
  GEN_ZBO_REFILL_TEXTURE_COORDINATES = 0x80,  // set by a merge of the vertex reduction
};

// Face-group properties.
enum : uint8_t {
  GEN_ZBO_STRIP = 1,
  GEN_ZBO_INDEXED = 8,
};

struct GEN_ZBO_FACE_GROUP {
  uint8_t properties;
  uint16_t num_indices;
  // num_indices in use; the vertex reduction keeps dropped triangles right after them, up to the
  // count the file gave.
  uint16_t* indices;
  uint16_t file_num_indices;
  int32_t display_list;  // -1: none
  float* vertex_list;
  float* texcoord_list;
  float* normal_list;
  float* color_list;
};

struct GEN_ZBO_MATERIAL_GROUP {
  uint8_t properties;
  uint16_t material;  // 1-based, 0 none
  uint16_t num_face_groups;
  uint16_t num_encoded_vertices;
  uint32_t first_texture_vertex;
  GEN_ZBO_FACE_GROUP* face_groups;
  float* encoded_vertices;
};

struct GEN_ZBO_SPACE_GROUP {
  uint16_t num_material_groups;
  uint16_t num_collision_indices;
  uint16_t num_occluder_indices;
  uint16_t num_reference_indices;
  GEN_ZBO_MATERIAL_GROUP* material_groups;
  uint16_t* collision_indices;
  uint16_t* occluder_indices;
  uint16_t* reference_indices;
};

struct GEN_ZBO_NODE {
  uint8_t flags;  // bit 0: inner node (indices name child nodes), else leaf (space groups)
  float box_min[3];
  float box_max[3];
  uint8_t num_indices;
  uint16_t* indices;
};

struct GEN_ZBO_FRAME_REFERENCE {
  uint16_t reference;  // into the model's references
  float matrix[16];    // column order
};

struct GEN_ZBO_FRAME {
  uint16_t num_nodes;  // the last node is the root
  uint16_t num_space_groups;
  uint16_t num_collision_spheres;
  uint16_t num_occluders;
  uint16_t num_references;
  GEN_ZBO_NODE* nodes;
  GEN_ZBO_SPACE_GROUP* space_groups;
  float* collision_spheres;  // 4 floats each
  GEN_ZBO_FRAME_REFERENCE* references;
};

struct GEN_ZBO_WEIGHT {
  float x, y, z, w;  // already multiplied by the weight
  uint32_t vertex;   // 0xFFFFFFFF in the end record
  uint16_t bone;
  uint8_t next_same_vertex;
};

struct GEN_ZBO_TEXTURE_VERTEX {
  uint32_t vertex;  // skinned vertex
  float u, v;
};

struct GEN_ZBO_SKELETAL {
  uint16_t num_bones;
  uint16_t num_frames;
  uint16_t num_weights;
  uint16_t num_skinned_vertices;
  uint16_t num_texture_vertices;
  uint16_t* bones;
  GEN_ZBO_WEIGHT* weights;  // num_weights + 1 records
  float* skinned_vertices;  // 4 floats each
  GEN_ZBO_TEXTURE_VERTEX* texture_vertices;
  float* matrices;  // 12 floats each, frame by frame
  float* normals;   // 4 floats per skinned vertex, made at the first drawing
};

struct GEN_ZBO_ANIMATION_NAME {
  float value;
  char* name;
};

struct GEN_ZBO_MODEL {
  uint16_t version;
  uint16_t properties;
  uint16_t num_frames;
  uint8_t num_materials;
  uint8_t reserved;
  uint16_t num_references;
  uint8_t num_animation_names;
  GEN_ZBO_FRAME* frames;
  GEN_ZBO_SKELETAL* skeletal;
  GEN_ZO2_MATERIAL* materials;
  uint16_t* references;  // record numbers in gen_zbos
  GEN_ZBO_ANIMATION_NAME* animation_names;
  uint8_t in_use;
  char* name;
};

extern GEN_ZBO_MODEL* gen_zbos;
extern int32_t gen_zbos_count;

void gen_zbo_init();
void gen_zbo_deinit();
bool gen_zbo_is_inited();
// -1 when refused.
int32_t gen_zbo_create();
int32_t gen_zbo_search(const char* name);
// A refused file leaves the record free and reports why.
void gen_zbo_load(GEN_ZBO_MODEL* model, const char* file_name);
void gen_zbo_free(GEN_ZBO_MODEL* model);
void gen_zbo_free_all();

void gen_zbo_draw(GEN_ZBO_MODEL* model, float time);
void gen_zbo_draw_node(GEN_ZBO_MODEL* model, GEN_ZBO_FRAME* frame, GEN_ZBO_NODE* node, int32_t node_number);
void gen_mgr_draw_material_group(GEN_ZBO_MATERIAL_GROUP* group, GEN_ZO2_MATERIAL* material);
void gen_mgr_draw(GEN_ZBO_FACE_GROUP* face_group, GEN_ZBO_MATERIAL_GROUP* group, int32_t stride);
int32_t gen_mgr_index_size(const GEN_ZBO_FACE_GROUP* face_group);
int32_t gen_mgr_vertex_size(const GEN_ZBO_MATERIAL_GROUP* group);
void gen_mgr_free_material_group(GEN_ZBO_MATERIAL_GROUP* group);
void gen_mgr_swap_texture_coordinates(GEN_ZBO_MATERIAL_GROUP* group, float factor1, float factor2);
void gen_zbo_aux_compute_normals(GEN_ZBO_MODEL* model);
void gen_zbo_draw_cross(float x, float y, float z);

// The culled-node log: the count so far, -1 once the log is off.
int32_t gen_zbo_culled_node_count();
GEN_ZBO_MODEL* gen_zbo_current_model();

// The space groups the root node of a frame leads to, leaf by leaf; returns how many were stored.
int32_t gen_zbo_root_space_groups(const GEN_ZBO_FRAME* frame, int32_t* out, int32_t capacity);
// The drawing's module state: reset by init, its scratch arrays freed by deinit.
void gen_zbo_draw_reset();
void gen_zbo_draw_deinit();
