// Collision maps of ZO2 models (a tree of boxes over their collision triangles, cached in a col file
// beside the model) and the collision queries against them. Everything is in the model's own space.
#pragma once

#include <cstddef>
#include <cstdint>

struct GEN_ZO2_MODEL;
struct GEN_ZBO_MODEL;

constexpr uint16_t GEN_COLL_MAP_MAGIC = 0x434D;
constexpr uint32_t GEN_COLL_MAP_VERSION = 0x100;
constexpr uint32_t GEN_COLL_MAP_HEAD_SIZE = 34;
constexpr uint32_t GEN_COLL_NODE_FILE_SIZE = 37;
constexpr uint32_t GEN_COLL_TRIANGLE_FILE_SIZE = 72;
constexpr int32_t GEN_COLL_MAX_NODES = 65535;

struct GEN_COLL_TRIANGLE {
  float vertices[9];  // cached, in query order
  float plane[4];     // cached
  uint16_t reference;
  uint32_t vertex_offset;  // first of three 16-byte vertex entries in the model's vertex data
  uint8_t cached;
  uint8_t type;
  uint16_t face_count;
  float* face_vertices;
};

struct GEN_COLL_MAP_NODE {
  uint8_t zero;
  uint16_t child[2];  // 0: none
  float min[3];
  float max[3];
  uint32_t num_triangles;
  GEN_COLL_TRIANGLE* triangles;
};

struct GEN_COLL_MAP {
  uint8_t inited;
  int32_t max_triangles_per_node;
  int32_t max_depth;
  int32_t num_nodes;
  int32_t allocated_nodes;
  GEN_COLL_MAP_NODE* nodes;
};

struct GEN_COLL_TRIANGLE_LIST {
  uint16_t depth;
  int32_t count;
  int32_t allocated;
  GEN_COLL_TRIANGLE* triangles;
  float min[3];
  float max[3];
};

void gen_zo2_coll_map_load_or_create(GEN_ZO2_MODEL* model, GEN_COLL_MAP* map, int32_t triangles_per_node,
                                     int32_t max_depth, const char* file_name);
void gen_zo2_coll_map_create(GEN_ZO2_MODEL* model, GEN_COLL_MAP* map, int32_t triangles_per_node, int32_t max_depth);
void gen_zo2_coll_map_save(GEN_ZO2_MODEL* model, GEN_COLL_MAP* map, const char* file_name);
void gen_zo2_coll_map_load(GEN_COLL_MAP* map, const char* file_name);
// The same for a cache file already in memory (file_name names it in the reports).
void gen_zo2_coll_map_read(GEN_COLL_MAP* map, const char* file_name, const uint8_t* data, size_t size);
// True when every triangle of the map addresses the model's references and vertex data.
bool gen_zo2_coll_map_fits(const GEN_ZO2_MODEL* model, const GEN_COLL_MAP* map);
uint32_t gen_zo2_coll_map_checksum(const GEN_ZO2_MODEL* model);
void gen_zo2_coll_map_free(GEN_COLL_MAP* map);
void gen_zo2_coll_map_draw(GEN_ZO2_MODEL* model, GEN_COLL_MAP* map);
int32_t gen_zo2_coll_map_build_node(GEN_COLL_TRIANGLE_LIST* list, GEN_COLL_MAP* map);
int32_t gen_zo2_coll_map_add_node(GEN_COLL_MAP* map);
void gen_zo2_coll_map_fill_node(int32_t node, GEN_COLL_TRIANGLE_LIST* list, GEN_COLL_MAP* map, bool leaf);
void gen_zo2_triangle_list_init(GEN_COLL_TRIANGLE_LIST* list);
void gen_zo2_triangle_list_free(GEN_COLL_TRIANGLE_LIST* list);
void gen_zo2_triangle_list_add(GEN_COLL_TRIANGLE_LIST* list, uint16_t reference, uint32_t vertex_offset, uint8_t type);
void gen_zo2_triangle_list_split(GEN_COLL_TRIANGLE_LIST* first, GEN_COLL_TRIANGLE_LIST* second,
                                 GEN_COLL_TRIANGLE_LIST* input);
void gen_zo2_triangle_list_compute_box(GEN_COLL_TRIANGLE_LIST* list);
// The triangle's three vertices in model space, in file order.
void gen_zo2_coll_triangle_vertices(const GEN_ZO2_MODEL* model, const GEN_COLL_TRIANGLE* triangle, float* out);

// ---- queries ----
enum : uint32_t {
  GEN_COLL_NEAREST = 1,
  GEN_COLL_LIST = 2,
  GEN_COLL_BACK_FACES = 4,
  GEN_COLL_NO_SQUARED_DIST = 8,
};

constexpr int32_t GEN_COLL_MAX_LIST = 300;

struct GEN_COLL_INFO {
  uint8_t hit;
  float distance;
  float normal[3];
  float point[3];
  uint8_t triangle_type;
};

struct GEN_COLL_LIST_ENTRY {
  float vertices[9];
  float plane[4];
  float distance;
  uint8_t unused[8];
};

void gen_coll_set_flags(uint32_t flags);
uint32_t gen_coll_get_flags();
void gen_coll_set_type_mask(uint8_t mask);
uint8_t gen_coll_get_type_mask();
void gen_coll_get_last_info(GEN_COLL_INFO* out);
// Copies at most capacity entries of the last query's list; returns how many it copied.
int32_t gen_coll_get_list(GEN_COLL_LIST_ENTRY* out, int32_t capacity);
uint8_t gen_coll_sphere_zo2(float x, float y, float z, float radius, GEN_ZO2_MODEL* model, GEN_COLL_MAP* map);
uint8_t gen_coll_ray_zo2(const float* start, const float* end, float radius, GEN_ZO2_MODEL* model, GEN_COLL_MAP* map);
uint8_t gen_coll_aabb_zo2(const float* min, const float* max, GEN_ZO2_MODEL* model, GEN_COLL_MAP* map);
// Against the indexed triangles of a ZBO model's frame 0 (no type mask, no cache).
uint8_t gen_coll_sphere_zbo(float x, float y, float z, float radius, GEN_ZBO_MODEL* model);
uint8_t gen_coll_ray_zbo(const float* start, const float* end, float radius, GEN_ZBO_MODEL* model);

bool gen_coll_ray_sphere(const float* origin, const float* direction, const float* centre, float radius,
                         float* distance);
bool gen_coll_segment_plane(const float* p0, const float* p1, const float* plane, float* fraction);
bool gen_coll_segment_aabb(const float* p0, const float* p1, const float* min, const float* max);
