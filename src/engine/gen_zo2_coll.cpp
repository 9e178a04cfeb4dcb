// Collision maps of ZO2 models: the build, the col cache file and its checks.
#include <cstring>
#include <vector>

#include "gen_coll.h"
#include "gen_gl.h"
#include "gen_info.h"
#include "zn_le.h"
#include "gen_math.h"
#include "gen_mem.h"
#include "gen_zo2.h"
#include "zn_io.h"

namespace {

// Turns a model's triangles into a binary tree of boxes and keeps that tree in a cache file.
// gen_zo2_coll_map_load_or_create is the way in: it takes the cache when the header checksum, the
// reader's checks and the fit to the model all agree, and otherwise builds the map and saves it.
// The build gathers the triangles into one list, then recursively divides it by centroid, giving a
// node its number before its children get theirs. Reader and writer depend on that order. The
// build keeps its state in two file-wide variables, so one build must end before another starts.
const char kStars[] = "**********************************************\n";
// Set only for the length of gen_zo2_coll_map_create. Box and split get their vertices through it,
// so neither works outside a build.
const GEN_ZO2_MODEL* build_model = nullptr;  // the model whose map is being built
int32_t reserved_nodes = 0;                  // nodes promised to splits not yet built

// The three transformed vertices of a triangle of the model being built.
bool build_vertices(const GEN_COLL_TRIANGLE& t, float* out) {
  // The matrix index is checked here because gen_zo2_coll_triangle_vertices uses it unchecked. On
  // false the callers pass over the triangle: it does not widen a box, and a split puts it in
  // neither child.
  const GEN_ZO2_MODEL* model = build_model;
  const int32_t matrix_index = model->references[t.reference].matrix;
  if (matrix_index < 0 || matrix_index >= model->header.num_reference_matrices) {
    gen_assert_failed("matrix_index>=0 && matrix_index<gen_aux_coll_model->num_reference_matrices", __FILE__,
                      __LINE__);
    return false;
  }
  gen_zo2_coll_triangle_vertices(model, &t, out);
  return true;
}

// Fields are put byte by byte at fixed offsets, since the 16-bit child numbers start at the odd
// offset 1 and no struct layout would match. gen_zo2_coll_map_read uses the same offsets, so
// change both together.
void node_put(uint8_t* p, const GEN_COLL_MAP_NODE& n) {
  p[0] = 0;
  zn_le_u16_put(p + 1, n.child[0]);
  zn_le_u16_put(p + 3, n.child[1]);
  for (int k = 0; k < 3; ++k) zn_le_f32_put(p + 5 + 4 * k, n.min[k]);
  for (int k = 0; k < 3; ++k) zn_le_f32_put(p + 17 + 4 * k, n.max[k]);
  zn_le_u32_put(p + 29, n.num_triangles);
  zn_le_u32_put(p + 33, 0);
}

void triangle_put(uint8_t* p, const GEN_COLL_TRIANGLE& t) {
  std::memset(p, 0, GEN_COLL_TRIANGLE_FILE_SIZE);
  // Vertices and plane go out only if they were worked out in this run, zeros otherwise.
  // gen_zo2_coll_map_read does not take them back: it reads just the reference at 52, the vertex
  // offset at 56 and the type at 61.
  for (int k = 0; k < 9; ++k) zn_le_f32_put(p + 4 * k, t.cached ? t.vertices[k] : 0.0f);
  for (int k = 0; k < 4; ++k) zn_le_f32_put(p + 36 + 4 * k, t.cached ? t.plane[k] : 0.0f);
  zn_le_u16_put(p + 52, t.reference);
  zn_le_u32_put(p + 56, t.vertex_offset);
  // Caches are not written: the reader works them out again.
  p[61] = t.type;
}

// Reads a whole file through the file layer.
bool read_file(const char* file_name, std::vector<uint8_t>* bytes, bool report) {
  ZN_FILE* file = zn_io_fopen(file_name, "rb");
  if (file == nullptr) {
    if (report) gen_error("gen_zo2_coll_map_load: cant open %s\n", file_name);
    return false;
  }
  zn_io_fseek(file, 0, 2);
  const int32_t size = zn_io_ftell(file);
  zn_io_fseek(file, 0, 0);
  // An empty file, or a failed size query, gives an empty buffer and still counts as read. The
  // caller's check against the head size then refuses it.
  bytes->assign(size > 0 ? static_cast<size_t>(size) : 0, 0);
  const bool ok = bytes->empty() || zn_io_fread(bytes->data(), 1, static_cast<uint32_t>(bytes->size()), file) ==
                                        static_cast<uint32_t>(bytes->size());
  zn_io_fclose(file);
  return ok;
}

}  // namespace

// Uses reference_matrices, not the matrices array that scene operations change, so the result is
// the placement the model was loaded with. Vertices lie 16 bytes apart with the position in the
// first 12, so a triangle at offset 96 reads from 96, 112 and 128. The reference and its matrix
// must be in range.
void gen_zo2_coll_triangle_vertices(const GEN_ZO2_MODEL* model, const GEN_COLL_TRIANGLE* t, float* out) {
  const float* m = model->reference_matrices[model->references[t->reference].matrix].matrix;
  for (int v = 0; v < 3; ++v) {
    float p[3];
    std::memcpy(p, model->vertex_data + t->vertex_offset + 16 * v, sizeof p);
    gen_math_transform_point(m, p, out + 3 * v);
  }
}

// Weights each header byte by its position, so swapping two different bytes changes the sum: a 3
// at index 5 adds 15, at index 6 it adds 18. Byte 0 adds nothing. Only the header is covered, not
// the vertex data, which is why gen_zo2_coll_map_fits checks the offsets separately.
uint32_t gen_zo2_coll_map_checksum(const GEN_ZO2_MODEL* model) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < GEN_ZO2_HEADER_SIZE; ++i) sum += i * model->header.raw[i];
  return sum;
}

void gen_zo2_triangle_list_init(GEN_COLL_TRIANGLE_LIST* list) { std::memset(list, 0, sizeof *list); }

void gen_zo2_triangle_list_free(GEN_COLL_TRIANGLE_LIST* list) {
  if (list->triangles) GEN_FREE(list->triangles);
  list->triangles = nullptr;
  list->count = list->allocated = 0;
}

// Stores where the triangle lies in the vertex data rather than its coordinates, and the cleared
// record marks its cached values as not worked out. Room grows by 100 entries at a time. If that
// fails, the triangle is left out and the count stays.
void gen_zo2_triangle_list_add(GEN_COLL_TRIANGLE_LIST* list, uint16_t reference, uint32_t vertex_offset, uint8_t type) {
  if (list->count >= list->allocated) {
    void* grown = GEN_REALLOC(list->triangles, &list->allocated, list->allocated + 100, sizeof(GEN_COLL_TRIANGLE),
                              "gen_node_triangles");
    if (grown == nullptr) return;
    list->triangles = static_cast<GEN_COLL_TRIANGLE*>(grown);
  }
  GEN_COLL_TRIANGLE& t = list->triangles[list->count++];
  std::memset(&t, 0, sizeof t);
  t.reference = reference;
  t.vertex_offset = vertex_offset;
  t.type = type;
}

// Replaces the list's box with the tight one around its vertices. The start values are inside out,
// so the first vertex sets both ends; a list without usable triangles keeps min 999999 and max
// -999999.
void gen_zo2_triangle_list_compute_box(GEN_COLL_TRIANGLE_LIST* list) {
  for (int k = 0; k < 3; ++k) {
    list->min[k] = 999999.0f;
    list->max[k] = -999999.0f;
  }
  for (int32_t i = 0; i < list->count; ++i) {
    float v[9];
    if (!build_vertices(list->triangles[i], v)) continue;
    for (int p = 0; p < 3; ++p)
      for (int k = 0; k < 3; ++k) {
        if (v[3 * p + k] > list->max[k]) list->max[k] = v[3 * p + k];
        if (v[3 * p + k] < list->min[k]) list->min[k] = v[3 * p + k];
      }
  }
}

// Sorts by centroid, so a triangle across the border goes whole into one list and is never cut or
// doubled. Both boxes must be set beforehand, though only the first is tested; whatever fails that
// test goes to the second.
void gen_zo2_triangle_list_split(GEN_COLL_TRIANGLE_LIST* first, GEN_COLL_TRIANGLE_LIST* second,
                                 GEN_COLL_TRIANGLE_LIST* input) {
  for (int32_t i = 0; i < input->count; ++i) {
    const GEN_COLL_TRIANGLE& t = input->triangles[i];
    float v[9];
    if (!build_vertices(t, v)) continue;
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
      const float c = (v[k] + v[3 + k] + v[6 + k]) * 0.33333334f;
      // The lower bound belongs to the box and the upper does not. With a border at 6, a centroid
      // at 5.9 can go to the first list, while one at exactly 6 goes to the second.
      if (!(first->min[k] <= c && c < first->max[k])) inside = false;
    }
    gen_zo2_triangle_list_add(inside ? first : second, t.reference, t.vertex_offset, t.type);
  }
}

// Growing may move the node array, so pointers and references to nodes do not outlast this call.
// Numbers do, which is why the tree links by number. Returns -1 when there is no memory.
int32_t gen_zo2_coll_map_add_node(GEN_COLL_MAP* map) {
  if (map->num_nodes >= map->allocated_nodes) {
    void* grown = GEN_REALLOC(map->nodes, &map->allocated_nodes, map->allocated_nodes + 50, sizeof(GEN_COLL_MAP_NODE),
                              "gen_node_triangles");
    if (grown == nullptr) return -1;
    map->nodes = static_cast<GEN_COLL_MAP_NODE*>(grown);
  }
  const int32_t number = map->num_nodes++;
  std::memset(&map->nodes[number], 0, sizeof(GEN_COLL_MAP_NODE));
  return number;
}

// Leaves the child links alone, so it can run after the children are built. A leaf gets its own
// copy of the triangles because the caller frees the list; an inner node keeps just its box, and
// the reader refuses a node with both children and triangles.
void gen_zo2_coll_map_fill_node(int32_t number, GEN_COLL_TRIANGLE_LIST* list, GEN_COLL_MAP* map, bool leaf) {
  GEN_COLL_MAP_NODE& node = map->nodes[number];
  std::memcpy(node.min, list->min, sizeof node.min);
  std::memcpy(node.max, list->max, sizeof node.max);
  node.num_triangles = 0;
  node.triangles = nullptr;
  if (!leaf || list->count == 0) return;
  node.triangles =
      static_cast<GEN_COLL_TRIANGLE*>(GEN_MALLOC(sizeof(GEN_COLL_TRIANGLE) * list->count, "gen_node_triangles"));
  if (node.triangles == nullptr) {
    gen_assert_failed("coll_map->nodes [num_node].triangles!=NULL", __FILE__, __LINE__);
    return;
  }
  std::memcpy(node.triangles, list->triangles, sizeof(GEN_COLL_TRIANGLE) * list->count);
  node.num_triangles = static_cast<uint32_t>(list->count);
}

int32_t gen_zo2_coll_map_build_node(GEN_COLL_TRIANGLE_LIST* list, GEN_COLL_MAP* map) {
  if (list == nullptr) {
    gen_assert_failed("node!=NULL", __FILE__, __LINE__);
    return 0;
  }
  // The node takes its number before its children, so a child's number is higher than its
  // parent's, as the reader demands. The root is 0, which leaves 0 free to mean no child; that is
  // also what a failed node returns to its parent.
  const int32_t number = gen_zo2_coll_map_add_node(map);
  if (number < 0) return 0;
  // Node numbers are 16-bit: a split needs room for both children beside what earlier splits promised.
  const bool room = map->num_nodes + reserved_nodes + 2 <= GEN_COLL_MAX_NODES;
  // The count wants a split, but depth and room can forbid it, so a leaf may hold more than
  // max_triangles_per_node. The root has depth 0: with max_depth 2, nodes at depths 0 and 1 may
  // split and those at depth 2 are leaves. With 10 nodes made and 3 promised, a split needs a
  // limit of at least 15.
  if (list->count > map->max_triangles_per_node && list->depth < map->max_depth && room) {
    const float extent[3] = {list->max[0] - list->min[0], list->max[1] - list->min[1], list->max[2] - list->min[2]};
    // Takes the longest side, and the earlier axis on a tie: extents 4, 10, 10 give y.
    int axis = extent[1] > extent[0] ? 1 : 0;
    if (extent[2] > extent[axis]) axis = 2;
    GEN_COLL_TRIANGLE_LIST children[2];
    for (auto& child : children) {
      gen_zo2_triangle_list_init(&child);
      child.depth = static_cast<uint16_t>(list->depth + 1);
      std::memcpy(child.min, list->min, sizeof child.min);
      std::memcpy(child.max, list->max, sizeof child.max);
    }
    // The children share the parent's box except on the split axis. A side from 2 to 10 has its
    // middle at 2 + 0.5 * 8 = 6, giving 2 to 6 and 6 to 10.
    const float middle = list->min[axis] + 0.5f * extent[axis];
    children[0].max[axis] = middle;
    children[1].min[axis] = middle;
    gen_zo2_triangle_list_split(&children[0], &children[1], list);
    // Both children are promised numbers now, so that the first one's subtree cannot use up the
    // number the second still needs.
    reserved_nodes += 2;
    for (int c = 0; c < 2; ++c) {
      // The child's own promise ends just before it takes a real number; an empty child gives its
      // number back unused.
      reserved_nodes -= 1;
      if (children[c].count > 0) {
        const int32_t child = gen_zo2_coll_map_build_node(&children[c], map);
        // The node is looked up again by number after the recursion, because building the child
        // may have moved the array.
        map->nodes[number].child[c] = static_cast<uint16_t>(child);
      }
      gen_zo2_triangle_list_free(&children[c]);
    }
    // Until here the box was the cell used for dividing. Triangles sorted by centroid can stick
    // out of that cell, so the stored box is worked out from the vertices, and only after the
    // children have copied the cell.
    gen_zo2_triangle_list_compute_box(list);
    gen_zo2_coll_map_fill_node(number, list, map, false);
  } else {
    gen_zo2_triangle_list_compute_box(list);
    gen_zo2_coll_map_fill_node(number, list, map, true);
  }
  return number;
}

void gen_zo2_coll_map_create(GEN_ZO2_MODEL* model, GEN_COLL_MAP* map, int32_t triangles_per_node, int32_t max_depth) {
  if (model == nullptr) return gen_assert_failed("model!=NULL", __FILE__, __LINE__);
  if (!model->in_use) return gen_assert_failed("model->in_use", __FILE__, __LINE__);
  if (map == nullptr) return gen_assert_failed("coll_map!=NULL", __FILE__, __LINE__);
  // The map is cleared below without freeing anything, so one that still owns nodes must go
  // through gen_zo2_coll_map_free first.
  if (map->inited) return gen_assert_failed("!coll_map->inited", __FILE__, __LINE__);
  build_model = model;
  if (model->header.properties & GEN_ZO2_INTERLEAVED)
    gen_error(
        "gen_zo2_coll_map_create: interleaved data not supported yet. HINT: export the models without interleaved");
  std::memset(map, 0, sizeof *map);
  map->max_triangles_per_node = triangles_per_node;
  map->max_depth = max_depth;
  GEN_COLL_TRIANGLE_LIST root;
  gen_zo2_triangle_list_init(&root);
  for (int32_t i = 0; i < model->header.num_references; ++i) {
    const GEN_ZO2_REFERENCE& r = model->references[i];
    if (r.flags & GEN_ZO2_REF_NO_COLLISION) continue;
    const GEN_ZO2_INTERNAL_REFERENCE& object = model->internal_references[r.internal_reference];
    for (uint32_t g = 0; g < object.num_material_groups; ++g) {
      const GEN_ZO2_MATERIAL_GROUP& group = object.material_groups[g];
      for (uint32_t f = 0; f < group.num_face_groups; ++f) {
        const GEN_ZO2_FACE_GROUP& face = group.face_groups[f];
        const uint32_t n = face.num_vertices;
        if (face.properties & 1) {
          // A strip gives a triangle at each vertex that has two more after it: 5 vertices give 3
          // triangles, at offsets 0, 16 and 32. Writing k + 2 < n instead of k < n - 2 keeps the
          // unsigned count from wrapping for fewer than two vertices.
          for (uint32_t k = 0; k + 2 < n; ++k)
            gen_zo2_triangle_list_add(&root, static_cast<uint16_t>(i), face.vertices + 16 * k, r.collision_type);
        } else {
          // Separate triangles take three vertices, or 48 bytes, each. Leftover vertices are
          // ignored: 7 vertices give 2 triangles, at 0 and 48.
          for (uint32_t k = 0; k < n / 3; ++k)
            gen_zo2_triangle_list_add(&root, static_cast<uint16_t>(i), face.vertices + 48 * k, r.collision_type);
        }
      }
    }
  }
  // The root's box must exist before the build, which picks its first split axis and middle from
  // it.
  gen_zo2_triangle_list_compute_box(&root);
  const char separator[] = "----------------------------------------=====================\n";
  gen_history("%s", separator);
  gen_history("min x %f y %f z %f\n", root.min[0], root.min[1], root.min[2]);
  gen_history("max x %f y %f z %f\n", root.max[0], root.max[1], root.max[2]);
  gen_history("%s", separator);
  reserved_nodes = 0;
  gen_zo2_coll_map_build_node(&root, map);
  gen_zo2_triangle_list_free(&root);
  gen_history("NUM NODES %i\n", map->num_nodes);
  build_model = nullptr;
  // A model without collision triangles still gets a root, an empty leaf, and counts as built. The
  // map stays uninited only if not even the root could be allocated.
  map->inited = map->num_nodes > 0 ? 1 : 0;
}

void gen_zo2_coll_map_save(GEN_ZO2_MODEL* model, GEN_COLL_MAP* map, const char* file_name) {
  if (map == nullptr) return gen_assert_failed("coll_map!=NULL", __FILE__, __LINE__);
  if (!map->inited) return gen_assert_failed("coll_map->inited", __FILE__, __LINE__);
  uint64_t triangles = 0;
  for (int32_t i = 0; i < map->num_nodes; ++i) triangles += map->nodes[i].num_triangles;
  // The file is the head, then all nodes, then all triangles in node order. No triangle offsets
  // are stored: the reader finds them by adding up the node counts, so both loops below must keep
  // this order.
  const uint64_t total = GEN_COLL_MAP_HEAD_SIZE + static_cast<uint64_t>(GEN_COLL_NODE_FILE_SIZE) * map->num_nodes +
                         GEN_COLL_TRIANGLE_FILE_SIZE * triangles;
  std::vector<uint8_t> bytes(total, 0);
  uint8_t* p = bytes.data();
  zn_le_u16_put(p, GEN_COLL_MAP_MAGIC);
  zn_le_u32_put(p + 2, GEN_COLL_MAP_VERSION);
  zn_le_u32_put(p + 6, gen_zo2_coll_map_checksum(model));
  p[10] = 1;
  zn_le_u32_put(p + 14, static_cast<uint32_t>(map->max_triangles_per_node));
  zn_le_u32_put(p + 18, static_cast<uint32_t>(map->max_depth));
  zn_le_u32_put(p + 22, static_cast<uint32_t>(map->num_nodes));
  zn_le_u32_put(p + 26, static_cast<uint32_t>(map->allocated_nodes));
  p += GEN_COLL_MAP_HEAD_SIZE;
  for (int32_t i = 0; i < map->num_nodes; ++i, p += GEN_COLL_NODE_FILE_SIZE) node_put(p, map->nodes[i]);
  for (int32_t i = 0; i < map->num_nodes; ++i)
    for (uint32_t k = 0; k < map->nodes[i].num_triangles; ++k, p += GEN_COLL_TRIANGLE_FILE_SIZE)
      triangle_put(p, map->nodes[i].triangles[k]);

  ZN_FILE* file = zn_io_fopen(file_name, "wb");
  if (file == nullptr) {
    gen_error("gen_zo2_coll_map_save: cant create %s\n", file_name);
    return;
  }
  gen_history("%s", kStars);
  gen_history("SAVING COLLISION MAP %s\n", file_name);
  gen_history("num nodes %i\n", map->num_nodes);
  gen_history("num allocated_nodes %i\n", map->allocated_nodes);
  gen_history("max_triangles_per_node %i\n", map->max_triangles_per_node);
  gen_history("max_depth %i\n", map->max_depth);
  gen_history("%s", kStars);
  const int32_t written = zn_io_fwrite(bytes.data(), 1, static_cast<uint32_t>(bytes.size()), file);
  // Closing can still fail after a full write, when buffered data goes out, so both results count.
  const int32_t closed = zn_io_fclose(file);
  if (written != static_cast<int32_t>(bytes.size()) || closed != 0) {
    // A short file must not pass for a cache later: leave it empty, so the next run builds the map again.
    gen_error("gen_zo2_coll_map_save: cant write %s\n", file_name);
    ZN_FILE* empty = zn_io_fopen(file_name, "wb");
    if (empty) zn_io_fclose(empty);
    return;
  }
  gen_history("total size %i\n", static_cast<int32_t>(total));
}

// Reports failure only through map->inited, which stays 0 when the file cannot be read or is
// refused.
void gen_zo2_coll_map_load(GEN_COLL_MAP* map, const char* file_name) {
  if (map == nullptr) return gen_assert_failed("coll_map!=NULL", __FILE__, __LINE__);
  if (map->inited) return gen_assert_failed("!coll_map->inited", __FILE__, __LINE__);
  std::vector<uint8_t> bytes;
  if (!read_file(file_name, &bytes, true)) return;
  gen_zo2_coll_map_read(map, file_name, bytes.data(), bytes.size());
}

void gen_zo2_coll_map_read(GEN_COLL_MAP* map, const char* file_name, const uint8_t* p, size_t size) {
  if (map == nullptr) return gen_assert_failed("coll_map!=NULL", __FILE__, __LINE__);
  if (map->inited) return gen_assert_failed("!coll_map->inited", __FILE__, __LINE__);
  if (size < GEN_COLL_MAP_HEAD_SIZE) {
    gen_error("gen_zo2_coll_map_load: %s is too short\n", file_name);
    return;
  }
  if (zn_le_u16_get(p) != GEN_COLL_MAP_MAGIC) {
    gen_error("gen_zo2_coll_map_load: wrong file type\n");
    return;
  }
  const uint32_t version = zn_le_u32_get(p + 2);
  if (version != GEN_COLL_MAP_VERSION) {
    gen_error("gen_zo2_coll_map_load: wrong version 0x%x (expected 0x%x)\n", version, GEN_COLL_MAP_VERSION);
    return;
  }
  // Everything is read into a local map and handed over at the very end, so a refused file leaves
  // the caller's map as it was.
  GEN_COLL_MAP loaded{};
  loaded.max_triangles_per_node = static_cast<int32_t>(zn_le_u32_get(p + 14));
  loaded.max_depth = static_cast<int32_t>(zn_le_u32_get(p + 18));
  const int32_t n = static_cast<int32_t>(zn_le_u32_get(p + 22));
  loaded.allocated_nodes = static_cast<int32_t>(zn_le_u32_get(p + 26));
  gen_history("%s", kStars);
  gen_history("LOADING COLLISION MAP %s\n", file_name);
  gen_history("num nodes %i\n", n);
  gen_history("num allocated_nodes %i\n", loaded.allocated_nodes);
  gen_history("max_triangles_per_node %i\n", loaded.max_triangles_per_node);
  gen_history("max_depth %i\n", loaded.max_depth);
  gen_history("%s", kStars);
  // A stored count above the signed range turns negative and fails the first test. The size test
  // guarantees that the node records exist before the loop below reads them; the triangles are
  // measured later.
  if (n < 1 || n > GEN_COLL_MAX_NODES ||
      size < GEN_COLL_MAP_HEAD_SIZE + static_cast<uint64_t>(GEN_COLL_NODE_FILE_SIZE) * n) {
    gen_error("gen_zo2_coll_map_load: bad node count %i in %s\n", n, file_name);
    return;
  }
  // Check the whole tree before anything is allocated from it: every node but the root hangs
  // below exactly one earlier node.
  uint64_t triangles = 0;
  std::vector<uint8_t> parents(static_cast<size_t>(n), 0);
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* q = p + GEN_COLL_MAP_HEAD_SIZE + GEN_COLL_NODE_FILE_SIZE * i;
    const uint16_t children[2] = {zn_le_u16_get(q + 1), zn_le_u16_get(q + 3)};
    const uint32_t count = zn_le_u32_get(q + 29);
    for (uint16_t c : children)
      if (c != 0 && (c <= i || c >= n)) {
        gen_error("gen_zo2_coll_map_load: node %i has a bad child %i in %s\n", i, c, file_name);
        return;
      }
    for (uint16_t c : children)
      if (c != 0) parents[c] += 1;
    if (count > 0 && (children[0] || children[1])) {
      gen_error("gen_zo2_coll_map_load: node %i has children and triangles in %s\n", i, file_name);
      return;
    }
    triangles += count;
  }
  // Starts at 1 because the root has no parent: a link of 0 is read as no child.
  for (int32_t i = 1; i < n; ++i)
    if (parents[i] != 1) {
      gen_error("gen_zo2_coll_map_load: node %i is not in the tree of %s\n", i, file_name);
      return;
    }
  const uint64_t expected = GEN_COLL_MAP_HEAD_SIZE + static_cast<uint64_t>(GEN_COLL_NODE_FILE_SIZE) * n +
                            GEN_COLL_TRIANGLE_FILE_SIZE * triangles;
  // The size must match exactly, neither short nor long, so the triangle loop below can step
  // through the records without checking for the end.
  if (size != expected) {
    gen_error("gen_zo2_coll_map_load: %s holds %zu bytes, its tree needs %llu\n", file_name, size,
              static_cast<unsigned long long>(expected));
    return;
  }
  loaded.nodes = static_cast<GEN_COLL_MAP_NODE*>(GEN_MALLOC(sizeof(GEN_COLL_MAP_NODE) * n, "coll map nodes"));
  if (loaded.nodes == nullptr) return;
  // Cleared so that nodes not yet filled have null triangles. gen_zo2_coll_map_free relies on that
  // when an allocation fails halfway.
  std::memset(loaded.nodes, 0, sizeof(GEN_COLL_MAP_NODE) * n);
  // The allocated count from the file was only logged. The array made here holds exactly n nodes,
  // and a later growth must start from that.
  loaded.num_nodes = loaded.allocated_nodes = n;
  const uint8_t* t = p + GEN_COLL_MAP_HEAD_SIZE + GEN_COLL_NODE_FILE_SIZE * static_cast<size_t>(n);
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* q = p + GEN_COLL_MAP_HEAD_SIZE + GEN_COLL_NODE_FILE_SIZE * i;
    GEN_COLL_MAP_NODE& node = loaded.nodes[i];
    node.child[0] = zn_le_u16_get(q + 1);
    node.child[1] = zn_le_u16_get(q + 3);
    for (int k = 0; k < 3; ++k) node.min[k] = zn_le_f32_get(q + 5 + 4 * k);
    for (int k = 0; k < 3; ++k) node.max[k] = zn_le_f32_get(q + 17 + 4 * k);
    const uint32_t count = zn_le_u32_get(q + 29);
    if (count == 0) continue;
    node.triangles =
        static_cast<GEN_COLL_TRIANGLE*>(GEN_MALLOC(sizeof(GEN_COLL_TRIANGLE) * count, "coll map node triangles"));
    if (node.triangles == nullptr) {
      // gen_zo2_coll_map_free refuses a map that is not inited, so the half-filled one is marked
      // first to get its nodes released.
      loaded.inited = 1;
      gen_zo2_coll_map_free(&loaded);
      return;
    }
    node.num_triangles = count;
    for (uint32_t k = 0; k < count; ++k, t += GEN_COLL_TRIANGLE_FILE_SIZE) {
      GEN_COLL_TRIANGLE& tri = node.triangles[k];
      std::memset(&tri, 0, sizeof tri);
      // Caches of another run mean nothing here: they are worked out again on first use.
      tri.reference = zn_le_u16_get(t + 52);
      tri.vertex_offset = zn_le_u32_get(t + 56);
      tri.type = t[61];
    }
  }
  loaded.inited = 1;
  *map = loaded;
}

bool gen_zo2_coll_map_fits(const GEN_ZO2_MODEL* model, const GEN_COLL_MAP* map) {
  if (model == nullptr || map == nullptr || !map->inited) return false;
  for (int32_t i = 0; i < map->num_nodes; ++i)
    for (uint32_t k = 0; k < map->nodes[i].num_triangles; ++k) {
      const GEN_COLL_TRIANGLE& t = map->nodes[i].triangles[k];
      // The third vertex starts at 32 and takes 12 bytes, so a triangle needs 44 bytes from its
      // offset: in a block of 100 bytes, 56 is the last offset that fits. The sum is 64-bit so
      // that a huge offset cannot wrap into range.
      if (t.reference >= model->header.num_references || t.vertex_offset % 4 != 0 ||
          static_cast<uint64_t>(t.vertex_offset) + 44 > model->header.data_block_size)
        return false;
    }
  return true;
}

// The two limits matter only for a build. A map taken from the cache keeps the limits stored in
// it, so delete the cache file after changing them.
void gen_zo2_coll_map_load_or_create(GEN_ZO2_MODEL* model, GEN_COLL_MAP* map, int32_t triangles_per_node,
                                     int32_t max_depth, const char* file_name) {
  if (model == nullptr) return gen_assert_failed("model!=NULL", __FILE__, __LINE__);
  if (map == nullptr) return gen_assert_failed("coll_map!=NULL", __FILE__, __LINE__);
  bool usable = false;
  const uint32_t saved_report = zn_io_open_failure_report;
  zn_io_open_failure_report = 0;  // a missing cache is the normal first run
  ZN_FILE* file = zn_io_fopen(file_name, "rb");
  zn_io_open_failure_report = saved_report;
  if (file != nullptr) {
    uint8_t head[10];
    // A file with fewer than 10 bytes, such as the empty one left by a failed save, is not usable
    // and leads to a new build.
    if (zn_io_fread(head, 1, 10, file) == 10) usable = zn_le_u32_get(head + 6) == gen_zo2_coll_map_checksum(model);
    zn_io_fclose(file);
  }
  if (usable) {
    gen_history("LOADING COLLISION MAP FROM FILE!!!!\n");
    gen_zo2_coll_map_load(map, file_name);
    if (map->inited && !gen_zo2_coll_map_fits(model, map)) {
      gen_error("gen_zo2_coll_map_load: %s does not fit its model\n", file_name);
      // Freeing also clears inited, which sends control on to the build below and meets
      // gen_zo2_coll_map_create's demand for an uninited map.
      gen_zo2_coll_map_free(map);
    }
    if (map->inited) return;
  }
  gen_history("CREATING COLLISION MAP\n");
  gen_zo2_coll_map_create(model, map, triangles_per_node, max_depth);
  if (map->inited) gen_zo2_coll_map_save(model, map, file_name);
}

// Null is ignored, but a map that is not inited trips the assert, and so does a second free,
// because the map is cleared at the end.
void gen_zo2_coll_map_free(GEN_COLL_MAP* map) {
  if (map == nullptr) return;
  if (!map->inited) return gen_assert_failed("coll_map->inited", __FILE__, __LINE__);
  for (int32_t i = 0; i < map->num_nodes; ++i)
    if (map->nodes[i].triangles) GEN_FREE(map->nodes[i].triangles);
  if (map->nodes) GEN_FREE(map->nodes);
  std::memset(map, 0, sizeof *map);
}

// Draws the boxes of inner nodes as well as leaves, so nested boxes overlap. The model is not
// used.
void gen_zo2_coll_map_draw(GEN_ZO2_MODEL*, GEN_COLL_MAP* map) {
  if (map == nullptr || !map->inited) return gen_assert_failed("coll_map->inited", __FILE__, __LINE__);
  for (int32_t i = 0; i < map->num_nodes; ++i) {
    const GEN_COLL_MAP_NODE& n = map->nodes[i];
    gen_gl_draw_box(n.min[0], n.min[1], n.min[2], n.max[0], n.max[1], n.max[2]);
  }
}
