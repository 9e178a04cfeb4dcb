/*
 * Builds small models, turns their triangles into a tree of boxed nodes, and checks that tree in
 * memory and as a cache file. A Zo2Writer lays out the model, LoadedModel writes and loads it, and
 * gen_zo2_coll_map_create splits its triangles over the nodes. The saved file is a 34-byte head,
 * 37 bytes a node and 72 bytes a triangle, and the damage tests reach into it by these sizes.
 * gen_zo2_coll_map_load_or_create takes the file while its checksum matches the model's header and
 * its contents hold up, and otherwise rebuilds and saves. The rig is declared first in each test,
 * so maps and models are released before it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gen_coll.h"
#include "gen_zo2.h"
#include "model_fixture.h"
#include "zn_le.h"

namespace {

// Writes the model to a file and loads it, and frees it at the end of the scope. The constructor
// does not check the load, so a test that depends on it asserts in_use. A Map made from the model
// is declared after it and therefore goes first.
struct LoadedModel {
  explicit LoadedModel(const Zo2Writer& writer, const char* file = "m.zo2") {
    writer.write(file);
    gen_zo2_load(&model, file);
  }
  ~LoadedModel() { gen_zo2_free(&model); }
  GEN_ZO2_MODEL model{};
};

// Frees the map when it was inited. A refused load leaves inited at 0, and the zeroed start makes
// that hold for a map that was not filled at all.
struct Map {
  ~Map() {
    if (map.inited) gen_zo2_coll_map_free(&map);
  }
  GEN_COLL_MAP map{};
};

// n separate triangles in a row along x, one unit apart. They are not flat: a centroid on the upper
// face of its box belongs to no first child, so a flat row would never split.
std::vector<Vec3> row(int n, float z = 0) {
  // Triangle i covers x from i to i + 0.5 with its centroid at i + 1/6, and y from 0 to 1 with the
  // centroid at 1/3. The box of n triangles ends at x = n - 0.5, which the split test uses.
  std::vector<Vec3> points;
  for (int i = 0; i < n; ++i) {
    const float x = static_cast<float>(i);
    points.insert(points.end(), {{x, 0, z}, {x, 0, z + 0.5f}, {x + 0.5f, 1, z}});
  }
  return points;
}

// Collects the triangles in node order. The pointers lead into the map's own arrays, so they hold
// until the map is freed.
std::vector<const GEN_COLL_TRIANGLE*> all_triangles(const GEN_COLL_MAP& map) {
  std::vector<const GEN_COLL_TRIANGLE*> out;
  for (int i = 0; i < map.num_nodes; ++i)
    for (uint32_t k = 0; k < map.nodes[i].num_triangles; ++k) out.push_back(&map.nodes[i].triangles[k]);
  return out;
}

TEST(CollisionMap, TrianglesComeFromListsAndStripsOfEveryCollidingReference) {
  ModelRig rig;
  Zo2Writer w;
  Zo2FaceGroupSpec strip;
  // Properties 1 makes the group a strip: 6 vertices give 6 - 2 = 4 triangles, one starting at
  // each of the first four vertices. The plain list below gives 6 / 3 = 2. At 16 bytes a vertex
  // the strip's triangles start 16 bytes apart and the list's 48, which is where the expected
  // offsets come from.
  strip.properties = 1;
  strip.num_vertices = 6;
  strip.vertices = w.vertices({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}, {2, 0, 0}, {2, 0, 1}});
  Zo2FaceGroupSpec list;
  list.num_vertices = 6;
  list.vertices = w.vertices({{0, 1, 0}, {0, 1, 1}, {1, 1, 0}, {0, 2, 0}, {0, 2, 1}, {1, 2, 0}});
  Zo2MaterialGroupSpec group;
  group.faces = {strip, list};
  const uint16_t object = w.object("thing", {group});
  const uint16_t m = w.identity_matrix();
  w.reference(object, m, "skipped NO_COLLISION");
  w.reference(object, w.translation(10, 0, 0), "pole COLLISION_TYPE 2");
  LoadedModel loaded(w);
  ASSERT_EQ(loaded.model.in_use, 1);
  Map map;
  gen_zo2_coll_map_create(&loaded.model, &map.map, 50, 20);
  ASSERT_EQ(map.map.inited, 1);
  ASSERT_EQ(map.map.num_nodes, 1);
  const auto triangles = all_triangles(map.map);
  ASSERT_EQ(triangles.size(), 6u);
  const uint32_t offsets[] = {strip.vertices,      strip.vertices + 16, strip.vertices + 32,
                              strip.vertices + 48, list.vertices,       list.vertices + 48};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(triangles[i]->vertex_offset, offsets[i]);
    // The skipped reference still counts, so the colliding one keeps its own index 1 in the
    // model's table.
    EXPECT_EQ(triangles[i]->reference, 1);
    EXPECT_EQ(triangles[i]->type, 2);
    EXPECT_EQ(triangles[i]->cached, 0);
  }
  // Model space: the second reference's translation moves the box.
  EXPECT_FLOAT_EQ(map.map.nodes[0].min[0], 10.0f);
  EXPECT_FLOAT_EQ(map.map.nodes[0].max[0], 12.0f);
  EXPECT_FLOAT_EQ(map.map.nodes[0].max[1], 2.0f);
  EXPECT_NE(rig.history().find("NUM NODES 1\n"), std::string::npos);
}

TEST(CollisionMap, OnlyNoCollisionReferencesGiveOneEmptyNodeWithAnInvertedBox) {
  ModelRig rig;
  Zo2Writer w;
  w.triangles("a", "x NO_COLLISION", row(3));
  LoadedModel loaded(w);
  Map map;
  gen_zo2_coll_map_create(&loaded.model, &map.map, 50, 20);
  ASSERT_EQ(map.map.num_nodes, 1);
  EXPECT_EQ(map.map.nodes[0].num_triangles, 0u);
  // The box starts out inverted and points widen it; with no triangles it stays that way. Its
  // minimum lies above its maximum, so no point is inside it.
  EXPECT_FLOAT_EQ(map.map.nodes[0].min[1], 999999.0f);
  EXPECT_FLOAT_EQ(map.map.nodes[0].max[1], -999999.0f);
}

struct SplitCase {
  int triangles;
  int per_node;
  int depth;
  int expect_nodes;
};

TEST(CollisionMap, SplitsFollowTheTriangleAndDepthLimits) {
  // With 51 triangles the box runs to x = 50.5 and is cut at 25.25: centroids up to 25 1/6 go
  // first, giving 26 and 25 triangles, both within the limit of 50. With 8 the cut is at 3.75,
  // then at the middle of each half, until 8 leaves hang under 7 inner nodes: 15 in all.
  const SplitCase cases[] = {
      {50, 50, 20, 1},  // at the limit: one leaf
      {51, 50, 20, 3},  // one more: split once into two leaves
      {51, 50, 0, 1},   // depth limit 0: no split
      {8, 1, 20, 15},   // 8 triangles one unit apart halve down to single leaves
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.triangles << " per " << c.per_node << " depth " << c.depth);
    ModelRig rig;
    Zo2Writer w;
    w.triangles("a", "r", row(c.triangles));
    LoadedModel loaded(w);
    Map map;
    gen_zo2_coll_map_create(&loaded.model, &map.map, c.per_node, c.depth);
    EXPECT_EQ(map.map.num_nodes, c.expect_nodes);
    // No triangle may be lost or put on both sides of a split.
    EXPECT_EQ(all_triangles(map.map).size(), static_cast<size_t>(c.triangles));
    // Inner nodes hold no triangles; every node's box is the tight box of what lies below it.
    for (int i = 0; i < map.map.num_nodes; ++i) {
      const GEN_COLL_MAP_NODE& n = map.map.nodes[i];
      // Child 0 means no child. That works because node 0 is the root and cannot lie below another
      // node.
      if (n.child[0] || n.child[1]) {
        EXPECT_EQ(n.num_triangles, 0u);
      }
    }
    EXPECT_FLOAT_EQ(map.map.nodes[0].max[0], c.triangles - 0.5f);
  }
}

TEST(CollisionMap, LongestAxisSplitsAndACentroidOnThePlaneGoesSecond) {
  ModelRig rig;
  Zo2Writer w;
  // Box 10 x 20 x 20: the split is on y at its middle, 10. One triangle's centroid lies exactly there.
  w.triangles("a", "r",
              {{0, 0, 0}, {0, 0, 20}, {0, 1, 0},        // centroid y 1/3
               {10, 20, 0}, {10, 20, 1}, {9, 20, 0},    // centroid y 20
               {5, 9, 5}, {5, 12, 5}, {5, 9, 6}});      // centroid y 10: on the plane
  LoadedModel loaded(w);
  Map map;
  gen_zo2_coll_map_create(&loaded.model, &map.map, 1, 20);
  // y and z are equally long and y wins; a cut on z at 10 would put all three centroids, 6 2/3,
  // 1/3 and 5 1/3, on the same side. The second child still holds two triangles and is split
  // again, but its box keeps covering both, from 9 to 20.
  const GEN_COLL_MAP_NODE& root = map.map.nodes[0];
  ASSERT_NE(root.child[0], 0);
  ASSERT_NE(root.child[1], 0);
  const GEN_COLL_MAP_NODE& first = map.map.nodes[root.child[0]];
  const GEN_COLL_MAP_NODE& second = map.map.nodes[root.child[1]];
  EXPECT_EQ(first.num_triangles, 1u);  // a leaf already: only the low triangle
  EXPECT_FLOAT_EQ(first.max[1], 1.0f);
  EXPECT_FLOAT_EQ(second.min[1], 9.0f);  // tight box of the two upper triangles
  EXPECT_FLOAT_EQ(second.max[1], 20.0f);
}

// Multiplies each of the first 70 bytes by its position and adds them up, so swapped bytes change
// the sum while byte 0 adds nothing. The cast matters: a signed char above 0x7F would enter as a
// negative number. The file must have at least 70 bytes.
uint32_t header_checksum(const std::string& file) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < 70; ++i) sum += i * static_cast<uint8_t>(file[i]);
  return sum;
}

TEST(CollisionCache, FixtureAFileIsWrittenFieldByField) {
  ModelRig rig;
  const Zo2Writer w = zo2_fixture_a();
  LoadedModel loaded(w);
  Map map;
  gen_zo2_coll_map_create(&loaded.model, &map.map, 50, 20);
  gen_zo2_coll_map_save(&loaded.model, &map.map, "a.col");
  const std::string file = rig.folder.read("a.col").value_or("");
  ASSERT_EQ(file.size(), 143u);  // 34 + 37 + 72
  // In the head, the checksum is at byte 6, the two limits passed to create at 14 and 18, and the
  // node count at 22. The node at 34 has its children at 1 and 3, six box floats from 5 and the
  // triangle count at 29. The triangle follows at 34 + 37 = 71, with its reference at 52 and
  // vertex offset at 56. Numbers are little-endian whatever the machine.
  const uint8_t* b = reinterpret_cast<const uint8_t*>(file.data());
  EXPECT_EQ(b[0], 0x4D);
  EXPECT_EQ(b[1], 0x43);
  EXPECT_EQ(zn_le_u32_get(b + 2), 0x100u);
  EXPECT_EQ(zn_le_u32_get(b + 6), header_checksum(w.bytes()));
  EXPECT_EQ(zn_le_u32_get(b + 6), gen_zo2_coll_map_checksum(&loaded.model));
  EXPECT_EQ(b[10], 1);
  EXPECT_EQ(b[11] | b[12] | b[13], 0);
  EXPECT_EQ(zn_le_u32_get(b + 14), 50u);
  EXPECT_EQ(zn_le_u32_get(b + 18), 20u);
  EXPECT_EQ(zn_le_u32_get(b + 22), 1u);
  EXPECT_EQ(zn_le_u32_get(b + 26), 50u);
  EXPECT_EQ(zn_le_u32_get(b + 30), 0u);
  const uint8_t* node = b + 34;
  EXPECT_EQ(node[0], 0);
  EXPECT_EQ(zn_le_u16_get(node + 1), 0);
  EXPECT_EQ(zn_le_u16_get(node + 3), 0);
  float box[6];
  for (int k = 0; k < 6; ++k) {
    const uint32_t bits = zn_le_u32_get(node + 5 + 4 * k);
    std::memcpy(&box[k], &bits, 4);
  }
  const float expected_box[6] = {-1, 0, -1, 2, 0, 2};
  for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(box[k], expected_box[k]);
  EXPECT_EQ(zn_le_u32_get(node + 29), 1u);
  EXPECT_EQ(zn_le_u32_get(node + 33), 0u);  // no pointer in the file
  const uint8_t* t = b + 71;
  for (int i = 0; i < 52; ++i) EXPECT_EQ(t[i], 0) << i;
  EXPECT_EQ(zn_le_u16_get(t + 52), 0);
  EXPECT_EQ(zn_le_u32_get(t + 56), 0u);
  EXPECT_EQ(t[60], 0);
  EXPECT_EQ(t[61], 1);
  EXPECT_EQ(zn_le_u32_get(t + 64), 0u);
  EXPECT_EQ(zn_le_u32_get(t + 68), 0u);
  EXPECT_NE(rig.history().find("total size 143\n"), std::string::npos);
}

TEST(CollisionCache, LoadGivesTheBuiltTreeAndLoadOrCreateUsesTheFileWhileTheChecksumHolds) {
  ModelRig rig;
  Zo2Writer w;
  w.triangles("a", "r", row(9));
  w.triangles("b", "s COLLISION_TYPE 2", row(4, 5));
  LoadedModel loaded(w);
  Map built;
  gen_zo2_coll_map_load_or_create(&loaded.model, &built.map, 2, 20, "m.col");
  EXPECT_NE(rig.history().find("CREATING COLLISION MAP\n"), std::string::npos);
  EXPECT_EQ(rig.history().find("LOADING COLLISION MAP FROM FILE!!!!\n"), std::string::npos);
  ASSERT_GT(built.map.num_nodes, 3);
  const std::string file = rig.folder.read("m.col").value_or("");
  EXPECT_EQ(file.size(), 34u + 37u * built.map.num_nodes + 72u * 13u);

  Map read;
  gen_zo2_coll_map_load_or_create(&loaded.model, &read.map, 2, 20, "m.col");
  EXPECT_NE(rig.history().find("LOADING COLLISION MAP FROM FILE!!!!\n"), std::string::npos);
  ASSERT_EQ(read.map.inited, 1);
  ASSERT_EQ(read.map.num_nodes, built.map.num_nodes);
  EXPECT_EQ(read.map.allocated_nodes, read.map.num_nodes);
  for (int i = 0; i < built.map.num_nodes; ++i) {
    const GEN_COLL_MAP_NODE& a = built.map.nodes[i];
    const GEN_COLL_MAP_NODE& b = read.map.nodes[i];
    EXPECT_EQ(a.child[0], b.child[0]);
    EXPECT_EQ(a.child[1], b.child[1]);
    // Compared as bytes: the file carries the floats' exact bits, so no rounding is allowed for.
    EXPECT_EQ(std::memcmp(a.min, b.min, sizeof a.min), 0);
    EXPECT_EQ(std::memcmp(a.max, b.max, sizeof a.max), 0);
    ASSERT_EQ(a.num_triangles, b.num_triangles);
    for (uint32_t k = 0; k < a.num_triangles; ++k) {
      EXPECT_EQ(a.triangles[k].reference, b.triangles[k].reference);
      EXPECT_EQ(a.triangles[k].vertex_offset, b.triangles[k].vertex_offset);
      EXPECT_EQ(a.triangles[k].type, b.triangles[k].type);
    }
  }

  // Another header (the model drawn once sets a property bit): the file is rebuilt and overwritten.
  gen_zo2_properties_set(&loaded.model, GEN_ZO2_DRAWN_BY_NODE);
  Map again;
  gen_zo2_coll_map_load_or_create(&loaded.model, &again.map, 50, 20, "m.col");
  // The limit is 50 now, so 13 triangles fit into one node. The old file held more than three,
  // which makes this count proof that the map was rebuilt and not read.
  EXPECT_EQ(again.map.num_nodes, 1);
  const std::string rewritten = rig.folder.read("m.col").value_or("");
  ASSERT_GE(rewritten.size(), 10u);
  EXPECT_EQ(zn_le_u32_get(reinterpret_cast<const uint8_t*>(rewritten.data()) + 6),
            gen_zo2_coll_map_checksum(&loaded.model));
  EXPECT_EQ(rig.error_count(), 0);
}

struct CacheDamage {
  const char* what;
  void (*damage)(std::string& file);
};

// Overwrites bytes in place, in the file's little-endian order, and does not lengthen the string;
// the caller picks an offset with enough room behind it.
void put16(std::string& f, size_t at, uint16_t v) { zn_le_u16_put(reinterpret_cast<uint8_t*>(&f[at]), v); }
void put32(std::string& f, size_t at, uint32_t v) { zn_le_u32_put(reinterpret_cast<uint8_t*>(&f[at]), v); }

// The checksum at byte 6 is left alone, so it is the checks on the contents that must refuse the
// file. Node k starts at 34 + 37k and the triangles at 34 + 3 x 37. Child 3 is one past nodes 0 to
// 2, and child 1 in node 1 points at itself. The vertices take 51 x 48 bytes, so an offset 40
// bytes before their end leaves less than the 48 a triangle needs.
TEST(CollisionCache, DamagedFilesWithAMatchingChecksumAreRefusedAndRebuilt) {
  // The cache of a 3-node tree (root and two leaves) of the 51-triangle row.
  const CacheDamage cases[] = {
      {"truncated", [](std::string& f) { f.resize(f.size() - 30); }},
      {"trailing bytes", [](std::string& f) { f += "xyz"; }},
      {"node count 0", [](std::string& f) { put32(f, 22, 0); }},
      {"node count negative", [](std::string& f) { put32(f, 22, 0xFFFFFFF0u); }},
      {"child before its parent", [](std::string& f) { put16(f, 34 + 37 * 1 + 1, 1); }},
      {"child past the nodes", [](std::string& f) { put16(f, 34 + 1, 3); }},
      {"nodes left out of the tree", [](std::string& f) { put16(f, 34 + 3, 0); put16(f, 34 + 1, 0); }},
      {"huge triangle count", [](std::string& f) { put32(f, 34 + 37 + 29, 0x7FFFFFFFu); }},
      {"reference out of range", [](std::string& f) { put16(f, 34 + 3 * 37 + 52, 9); }},
      {"vertex offset past the block", [](std::string& f) { put32(f, 34 + 3 * 37 + 56, 51 * 48 - 40); }},
      {"wrong magic", [](std::string& f) { f[0] = 'X'; }},
      {"wrong version", [](std::string& f) { put32(f, 2, 0x101); }},
  };
  for (const CacheDamage& c : cases) {
    SCOPED_TRACE(c.what);
    ModelRig rig;
    Zo2Writer w;
    w.triangles("a", "r", row(51));
    LoadedModel loaded(w);
    {
      // This first map is there to write the cache file; the inner scope frees it before the file
      // is damaged.
      Map first;
      gen_zo2_coll_map_load_or_create(&loaded.model, &first.map, 50, 20, "m.col");
      ASSERT_EQ(first.map.num_nodes, 3);
    }
    std::string file = rig.folder.read("m.col").value_or("");
    c.damage(file);
    file_write("m.col", file);
    Map map;
    gen_zo2_coll_map_load_or_create(&loaded.model, &map.map, 50, 20, "m.col");
    EXPECT_GE(rig.error_count(), 1);
    ASSERT_EQ(map.map.inited, 1);
    EXPECT_EQ(map.map.num_nodes, 3);
    EXPECT_EQ(all_triangles(map.map).size(), 51u);
    // The rebuilt map was saved again, so the next start reads a sound file.
    EXPECT_EQ(rig.folder.read("m.col").value_or("").size(), 34u + 37u * 3 + 72u * 51);
  }
}

// Each failure of the map's making, saving and loading in its own words.
TEST(CollisionCache, FailuresAreReportedInTheirOwnWords) {
  ModelRig rig;
  Zo2Writer w;
  w.triangles("a", "r", row(51));
  LoadedModel loaded(w);
  {
    Map first;
    gen_zo2_coll_map_load_or_create(&loaded.model, &first.map, 50, 20, "m.col");
    ASSERT_EQ(first.map.num_nodes, 3);
  }
  std::string mixed = rig.folder.read("m.col").value_or("");
  put32(mixed, 34 + 29, 1);  // the root, which has two children, also claims a triangle
  file_write("mixed.col", mixed);
  file_write("short.col", std::string(10, '\0'));
  // The inited field is the state expected after the call. A refused load leaves the map unset,
  // while a failed save keeps the map that was built, and create sets inited even in the two cases
  // where it reports.
  struct Case {
    const char* what;
    std::function<void(Map&)> call;
    std::string text;
    bool inited;
  };
  const Case cases[] = {
      {"a file shorter than its head", [](Map& m) { gen_zo2_coll_map_load(&m.map, "short.col"); },
       "gen_zo2_coll_map_load: short.col is too short\n", false},
      {"a node with children and triangles", [](Map& m) { gen_zo2_coll_map_load(&m.map, "mixed.col"); },
       "gen_zo2_coll_map_load: node 0 has children and triangles in mixed.col\n", false},
      {"a folder that is not there",
       [&](Map& m) {
         gen_zo2_coll_map_create(&loaded.model, &m.map, 50, 20);
         gen_zo2_coll_map_save(&loaded.model, &m.map, "nowhere/m.col");
       },
       "gen_zo2_coll_map_save: cant create nowhere/m.col\n", true},
      {"a device that takes no bytes",
       [&](Map& m) {
         gen_zo2_coll_map_create(&loaded.model, &m.map, 50, 20);
         // On Linux this device can be opened but refuses written data as if the disk were full,
         // so the case reaches the check on writing and not the one on opening.
         gen_zo2_coll_map_save(&loaded.model, &m.map, "/dev/full");
       },
       "gen_zo2_coll_map_save: cant write /dev/full\n", true},
      {"a reference whose matrix lies past the table",
       [&](Map& m) {
         const uint16_t matrix = loaded.model.references[0].matrix;
         // The model is shared by the cases, so the matrix index is put back after the call; the
         // interleaved case clears its flag for the same reason.
         loaded.model.references[0].matrix = 99;
         gen_zo2_coll_map_create(&loaded.model, &m.map, 50, 20);
         loaded.model.references[0].matrix = matrix;
       },
       "assert failed (matrix_index>=0 && matrix_index<gen_aux_coll_model->num_reference_matrices)", true},
      {"interleaved vertices",
       [&](Map& m) {
         loaded.model.header.properties |= GEN_ZO2_INTERLEAVED;
         gen_zo2_coll_map_create(&loaded.model, &m.map, 50, 20);
         loaded.model.header.properties &= ~GEN_ZO2_INTERLEAVED;
       },
       "gen_zo2_coll_map_create: interleaved data not supported yet. HINT: export the models without interleaved", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Map map;
    const size_t before = rig.errors().size();
    c.call(map);
    EXPECT_NE(rig.errors().substr(before).find(c.text), std::string::npos) << rig.errors().substr(before);
    EXPECT_EQ(map.map.inited, c.inited ? 1 : 0);
  }
}

TEST(CollisionCache, CachedBytesOfAnotherRunAreNotBelieved) {
  ModelRig rig;
  const Zo2Writer w = zo2_fixture_a();
  LoadedModel loaded(w);
  Map built;
  gen_zo2_coll_map_create(&loaded.model, &built.map, 50, 20);
  gen_zo2_coll_map_save(&loaded.model, &built.map, "a.col");
  std::string file = rig.folder.read("a.col").value_or("");
  file[71 + 60] = 1;  // "cached", with zero vertices and a pointer of another process
  put32(file, 71 + 68, 0xDEADBEEF);
  file_write("a.col", file);
  Map read;
  // This load gets no model, so the file's own fields are all it has to go by. The cached flag and
  // the pointer must be cleared here: an address from another process means nothing in this one,
  // and using or freeing it would go wrong.
  gen_zo2_coll_map_load(&read.map, "a.col");
  ASSERT_EQ(read.map.inited, 1);
  const GEN_COLL_TRIANGLE& t = read.map.nodes[0].triangles[0];
  EXPECT_EQ(t.cached, 0);
  EXPECT_EQ(t.face_vertices, nullptr);
}

TEST(CollisionCache, MissingFileIsReportedAndLeavesTheMapNotInited) {
  ModelRig rig;
  Map map;
  gen_zo2_coll_map_load(&map.map, "none.col");
  EXPECT_EQ(map.map.inited, 0);
  EXPECT_TRUE(rig.reported("gen_zo2_coll_map_load: cant open none.col"));
}

}  // namespace
