// The model store of ZO2 models and what the world render asks of the model drawing.
#pragma once

#include <cstdint>

#include "gen_tex.h"

struct GEN_ZAF;
struct ZN_3D_OBJECT_STATE;

// Bit 0 skinned models, bit 1 static models, bit 2 2D sprites may be put.
constexpr uint32_t GEN_ZO2_DRAW_MASK = 7;
constexpr uint32_t GEN_ZO2_DRAW_SPRITES = 4;

constexpr uint16_t GEN_ZO2_VERSION = 0x110;
constexpr uint32_t GEN_ZO2_HEADER_SIZE = 70;

enum : uint16_t {
  GEN_ZO2_SKINNED = 2,
  GEN_ZO2_INTERLEAVED = 4,
  GEN_ZO2_DRAWN_BY_NODE = 0x20,
  GEN_ZO2_NO_SKINNING = 0x40,
  GEN_ZO2_NO_CULLING = 0x80,
};

// Reference flags taken from the reference's own name.
enum : uint32_t {
  GEN_ZO2_REF_TRANSLUCENT = 1,
  GEN_ZO2_REF_CLAMP = 2,
  GEN_ZO2_REF_NO_CLIPPING = 4,
  GEN_ZO2_REF_NO_COLLISION = 8,
  GEN_ZO2_REF_INVISIBLE = 16,
  GEN_ZO2_REF_LIT = 0x100,
};

struct GEN_ZO2_HEADER {
  uint16_t version;
  uint16_t properties;
  uint8_t num_materials;
  uint8_t num_animation_names;
  uint16_t num_collision_spheres;
  uint16_t num_references;
  uint16_t num_external_references;
  uint16_t num_internal_references;
  uint16_t num_reference_matrices;
  uint16_t text_block_size;
  uint32_t data_block_size;
  uint32_t skeletal_block_size;
  float bbox_min[3];
  float bbox_max[3];
  float global_radius;
  float sphere[4];
  // The header's bytes as in memory (the collision cache's checksum covers them).
  uint8_t raw[GEN_ZO2_HEADER_SIZE];
};

struct GEN_ZO2_REFERENCE {
  uint8_t properties;  // bit 0: collision triangles keep file order
  uint16_t internal_reference;
  uint16_t matrix;
  uint16_t name_offset;
  uint32_t flags;
  float lod_min;
  float lod_max;
  uint8_t collision_type;  // 1 or 2
  int32_t zone;            // -1: none
};

struct GEN_ZO2_REFERENCE_MATRIX {
  float matrix[16];
  float max_scale;
};

struct GEN_ZO2_FACE_GROUP {
  uint8_t properties;  // bit 0 strip; bit 7 colours converted to floats
  uint16_t num_vertices;
  uint32_t vertices;
  uint32_t normals;
  uint32_t colours;
  uint32_t texture_coordinates;
  uint32_t shadow_texture_coordinates;
  uint32_t skin;
};

struct GEN_ZO2_MATERIAL_GROUP {
  uint8_t properties;  // bit 0 normals, bit 1 texture coordinates, bit 2 colours
  uint16_t material;   // 1-based, 0 none
  uint16_t num_face_groups;
  uint16_t num_unique_vertices;
  GEN_ZO2_FACE_GROUP* face_groups;
};

struct GEN_ZO2_INTERNAL_REFERENCE {
  uint16_t object_name_offset;
  uint8_t properties;
  float bbox_min[3];
  float bbox_max[3];
  float radius;
  float sphere[4];
  uint16_t num_material_groups;
  GEN_ZO2_MATERIAL_GROUP* material_groups;
};

struct GEN_ZO2_MATERIAL {
  uint8_t red, green, blue, opacity, properties;  // properties bit 7: texture matrix on the base texture
  float wire_size;
  float detail_texture_matrix[6];  // 11, 12, 21, 22, 31, 32
  float second_texture_matrix[6];
  float texture_matrix[6];
  GEN_TEX_NUMBER texture;
  uint8_t has_opacity_map;
  float texture_amount;
  float opacity_amount;
  GEN_TEX_NUMBER detail_texture;
  float detail_amount;
  uint8_t detail_has_opacity_map;
  GEN_TEX_NUMBER second_texture;
  float second_amount;
  uint8_t second_flag;
  GEN_TEX_NUMBER further_texture[2];
  float bump_amount;
  GEN_TEX_NUMBER env_texture;
  float env_amount;
  GEN_TEX_NUMBER shadow_texture;
  float shadow_amount;
};

struct GEN_ZO2_MODEL {
  GEN_ZO2_HEADER header;
  GEN_ZO2_REFERENCE* references;
  GEN_ZO2_REFERENCE_MATRIX* reference_matrices;
  float (*matrices)[16];  // drawn with; the scene's reference-matrix operations change these
  GEN_ZO2_INTERNAL_REFERENCE* internal_references;
  GEN_ZO2_MATERIAL* materials;
  uint8_t* vertex_data;
  uint8_t* skeletal_data;
  char* text;
  uint8_t in_use;
  char* name;
};

extern GEN_ZO2_MODEL* gen_zo2s;
extern int32_t gen_zo2s_count;

void gen_zo2_init();
void gen_zo2_deinit();
bool gen_zo2_is_inited();

// Model store. create returns -1 when refused.
int32_t gen_zo2_create();
int32_t gen_zo2_search(const char* name);
// 0 when the file closed; a refused file leaves the record free.
int32_t gen_zo2_load(GEN_ZO2_MODEL* model, const char* file_name);
void gen_zo2_free(GEN_ZO2_MODEL* model);
void gen_zo2_free_all();
int32_t gen_zo2_find_reference(GEN_ZO2_MODEL* model, const char* object_name);
const char* gen_zo2_get_reference_name(GEN_ZO2_MODEL* model, int32_t reference);
const char* gen_zo2_get_object_name(GEN_ZO2_MODEL* model, int32_t reference);
void gen_zo2_parse_reference_names(GEN_ZO2_MODEL* model);

// A face group's array in the vertex data: `count` entries of `element` bytes, one every
// GEN_ZO2_VERTEX_STRIDE bytes from `offset`, all inside the block's `block` bytes. The loader also
// wants the array on a float boundary, since GL reads it in place; the light pass copies each
// entry out and takes any offset.
constexpr uint32_t GEN_ZO2_VERTEX_STRIDE = 16;
inline bool gen_zo2_array_fits(uint32_t offset, uint32_t count, uint32_t element, uint32_t block) {
  if (count == 0) return true;
  const uint64_t end = static_cast<uint64_t>(offset) + uint64_t{GEN_ZO2_VERTEX_STRIDE} * (count - 1) + element;
  return end <= block;
}
inline bool gen_zo2_aligned_array_fits(uint32_t offset, uint32_t count, uint32_t element, uint32_t block) {
  return count == 0 || (offset % 4 == 0 && gen_zo2_array_fits(offset, count, element, block));
}
// Shares a texture already loaded under that name (its use count raised), else loads it.
GEN_TEX_NUMBER gen_zo2_aux_load_texture(const char* name, const char* alpha_name);

// Drawing.
constexpr int32_t GEN_MGR2_MAX_GROUPS = 32767;

struct GEN_MGR2_DRAW_LIST {
  int16_t first;
  int16_t last;
};

struct GEN_MGR2_DRAW_GROUP {
  int16_t next;
  GEN_ZO2_MATERIAL_GROUP* material_group;
  GEN_ZO2_MATERIAL* material;
  float alpha;
  int16_t reference;
  uint8_t clamp;
  uint16_t pass_mask;
};

extern GEN_ZO2_MODEL* gen_mgr2_current_model;

void gen_mgr2_free_draw_lists();
void gen_zo2_set_pass(int32_t pass);
void gen_zo2_draw(GEN_ZO2_MODEL* model, ZN_3D_OBJECT_STATE* state, GEN_ZAF* animation);
// Sets bits of the model's properties word (0x20: drawn at least once).
void gen_zo2_properties_set(GEN_ZO2_MODEL* model, uint32_t bits);
bool gen_zo2_cull_reference(GEN_ZO2_MODEL* model, int32_t reference);
void gen_zo2_lights_on();
void gen_zo2_lights_off();
void gen_zo2_draw_internal_reference(GEN_ZO2_MODEL* model, GEN_ZO2_INTERNAL_REFERENCE* internal_reference);
void gen_mgr2_draw_material_group(GEN_ZO2_MATERIAL_GROUP* group, GEN_ZO2_MATERIAL* material, float alpha);
void gen_mgr2_draw_face_group(GEN_ZO2_FACE_GROUP* face_group, GEN_ZO2_MATERIAL_GROUP* group);
void gen_mgr2_convert_colours(int32_t count, void* colours);
uint32_t* gen_mgr2_shift_colours(int32_t count, uint32_t* values);
void gen_mgr2_add_to_draw_list(GEN_TEX_NUMBER texture, GEN_ZO2_MATERIAL_GROUP* group, GEN_ZO2_MATERIAL* material,
                               float alpha, uint16_t reference, uint8_t clamp, uint8_t property);
void gen_mgr2_init_texture_matrix();
void gen_mgr2_init_reflection_matrix();
void gen_mgr2_reset_draw_lists();
void gen_mgr2_draw_single_list(GEN_TEX_NUMBER texture);
void gen_mgr2_draw_all_lists();
void gen_mgr2_free_material_group(GEN_ZO2_MATERIAL_GROUP* group);

// The queued groups, for inspection: the heads (count out) and the group array.
const GEN_MGR2_DRAW_LIST* gen_mgr2_draw_lists(int32_t* count);
const GEN_MGR2_DRAW_GROUP* gen_mgr2_draw_groups(int32_t* count);

// The scene interface's access to a model's reference matrices and materials.
float* zn_3d_object_get_reference_matrix_pointer(GEN_ZO2_MODEL* model, int32_t reference);
int32_t zn_3d_object_reference_get_material_list(GEN_ZO2_MODEL* model, int32_t reference, int32_t** list);
void zn_3d_object_get_material(GEN_ZO2_MODEL* model, int32_t material, GEN_ZO2_MATERIAL* out);
void zn_3d_object_set_material(GEN_ZO2_MODEL* model, int32_t material, const GEN_ZO2_MATERIAL* in);
