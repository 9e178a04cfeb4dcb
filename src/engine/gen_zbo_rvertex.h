// Vertex reduction of skinned ZBO models, an editing aid that is switched off: every operation
// reports so and then carries on. It merges one skinned vertex into an edge neighbour in the first
// space group of frame 0's root, records each merge for undo and redo, and keeps per-vertex marks.
#pragma once

#include <cstdint>

struct GEN_ZBO_MODEL;

constexpr int32_t GEN_ZBO_RVERTEX_RECORDS = 2000;
constexpr int32_t GEN_ZBO_RVERTEX_CHANGES = 30;
constexpr uint32_t GEN_ZBO_BLOCK_VERTEX_MAGIC = 1234567;

// Per-vertex marks.
enum : uint8_t {
  GEN_ZBO_VERTEX_SHARED = 1,
  GEN_ZBO_VERTEX_BLOCKED = 2,
};

struct GEN_ZBO_RVERTEX {
  uint32_t removed_vertex;
  uint32_t kept_vertex;
  int32_t removed_texture_vertex;  // -1: none found
  int32_t kept_texture_vertex;
  int32_t dropped_triangles;  // -1: none; else face-group id << 16 | number dropped
  uint8_t changed_count;
  uint32_t changed[GEN_ZBO_RVERTEX_CHANGES];  // face-group id << 16 | index position
};

int32_t gen_zbo_rvertex_select(int32_t vertex);
int32_t gen_zbo_rvertex_reduce(GEN_ZBO_MODEL* model);
void gen_zbo_rvertex_hint(GEN_ZBO_MODEL* model);
void gen_zbo_aux_add_rvertex(GEN_ZBO_MODEL* model, uint32_t removed, uint32_t kept);
void gen_zbo_rvertex_undo(GEN_ZBO_MODEL* model);
void gen_zbo_rvertex_redo(GEN_ZBO_MODEL* model);
// Modes: 0 groups using a, 1 skinned edge a-b, 2 texture edge a-b, 3 merge texture vertex a into b,
// 4 shortest mergeable edge into a and b, 5 sum of index counts.
int32_t gen_zbo_aux_search_rvertex(GEN_ZBO_MODEL* model, int32_t mode, int32_t* a, int32_t* b);
float gen_zbo_aux_distance_squared(const float* p, const float* q);
int32_t gen_zbo_aux_count_vertex_uses(GEN_ZBO_MODEL* model, uint32_t vertex);
void gen_zbo_aux_mark_shared_vertices(GEN_ZBO_MODEL* model);
void gen_zbo_aux_block_vertex_save(GEN_ZBO_MODEL* model, const char* file_name);
void gen_zbo_aux_block_vertex_load(const char* file_name);

// Module state, for the drawing and for inspection.
int32_t gen_zbo_rvertex_selected();
int32_t gen_zbo_rvertex_applied_count();
int32_t gen_zbo_rvertex_redo_limit();
int32_t gen_zbo_rvertex_triangle_count();
const GEN_ZBO_RVERTEX* gen_zbo_rvertex_record(int32_t number);
// The marks of the model, one per skinned vertex, made (zeroed) when the model is first used.
uint8_t* gen_zbo_rvertex_marks(GEN_ZBO_MODEL* model);
// Drops all reduction state that belongs to the model (it is being freed).
void gen_zbo_rvertex_forget(const GEN_ZBO_MODEL* model);
void gen_zbo_rvertex_deinit();
