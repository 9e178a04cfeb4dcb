// Vertex reduction: merges, undo and redo, the edge hint, the walk's counts and the block-vertex file.
#include "gen_zbo_rvertex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "gen_zbo.h"
#include "zbo_fixture.h"

namespace {

using Points = std::vector<std::array<float, 3>>;
using Indices = std::vector<uint16_t>;

// Loads a skinned model and poses it as its bind pose would be drawn (one identity bone).
GEN_ZBO_MODEL* skinned(const Points& points, const std::vector<uint32_t>& tv, const Indices& indices,
                       const char* name = "s.zbo") {
  // The load goes through a real file, so the model has the layout the loader gives it. The result
  // is null when the slot is not in use afterwards.
  zbo_skinned(points, tv, indices).write(name);
  const int32_t n = gen_zbo_create();
  gen_zbo_load(&gen_zbos[n], name);
  GEN_ZBO_MODEL* m = &gen_zbos[n];
  if (m->in_use != 1) return nullptr;
  // Nothing is drawn in these tests, so the posed positions the reduction measures are written by
  // hand. They lie four floats apart, of which the first three, 12 bytes, are set.
  for (size_t i = 0; i < points.size(); ++i)
    std::memcpy(m->skeletal->skinned_vertices + 4 * i, points[i].data(), 12);
  return m;
}

// The fixtures here have a single frame, space group and material group, so this reaches the face
// group that the merges work on. It is a reference into the model and shows later changes.
GEN_ZBO_FACE_GROUP& face(GEN_ZBO_MODEL* m) { return m->frames[0].space_groups[0].material_groups[0].face_groups[0]; }

// The indices still in use: a merge lowers num_indices but leaves the dropped triangles in the
// array behind that count.
Indices active(GEN_ZBO_MODEL* m) {
  const GEN_ZBO_FACE_GROUP& f = face(m);
  return Indices(f.indices, f.indices + f.num_indices);
}

// The full array as long as it was in the file, with the dropped triangles at the end. Comparing
// it also catches changes behind the active count.
Indices whole(GEN_ZBO_MODEL* m) {
  const GEN_ZBO_FACE_GROUP& f = face(m);
  return Indices(f.indices, f.indices + f.file_num_indices);
}

// Centre 0 with neighbours 1 to 4 around it: four triangles use vertex 0, two of them vertex 1.
const Points kFan = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
// The first and last triangles hold both 0 and 1 and collapse when these merge. The middle two
// hold only 0 and have one index changed.
const Indices kFanTriangles = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};

TEST(ZboReduction, MergeChangesTwoIndicesDropsTwoTrianglesAndUndoBringsThemBack) {
  ZboRig rig;
  GEN_ZBO_MODEL* m = skinned(kFan, {0, 1, 2, 3, 4}, kFanTriangles);
  ASSERT_NE(m, nullptr) << rig.errors();
  gen_zbo_aux_add_rvertex(m, 0, 1);
  // The report is raised, yet the merge is carried out all the same, as the record below shows.
  EXPECT_TRUE(rig.reported("vertex reduction is off!"));
  ASSERT_EQ(gen_zbo_rvertex_applied_count(), 1);
  const GEN_ZBO_RVERTEX& r = *gen_zbo_rvertex_record(0);
  EXPECT_EQ(r.removed_vertex, 0u);
  EXPECT_EQ(r.kept_vertex, 1u);
  EXPECT_EQ(r.removed_texture_vertex, 0);
  EXPECT_EQ(r.kept_texture_vertex, 1);
  EXPECT_EQ(r.changed_count, 2);
  EXPECT_EQ(r.changed[0], 0u);  // face group 0 of material group 0, position 0
  // Positions count in the list after the dropped triangles have gone to the back: the two changed
  // triangles began at 3 and 6 and now begin at 0 and 3.
  EXPECT_EQ(r.changed[1], 3u);
  EXPECT_EQ(r.dropped_triangles, 2);
  // Two dropped triangles take six of the twelve indices out of use.
  EXPECT_EQ(face(m).num_indices, 6);
  // The two collapsed triangles wait after the count, the first dropped one last.
  EXPECT_EQ(whole(m), (Indices{1, 2, 3, 1, 3, 4, 0, 4, 1, 0, 1, 2}));
  EXPECT_EQ(gen_zbo_rvertex_triangle_count(), 2);
  // The kept vertex brings another texture vertex, so the group must ask for its texture
  // coordinates to be filled again.
  EXPECT_TRUE(m->frames[0].space_groups[0].material_groups[0].properties & GEN_ZBO_REFILL_TEXTURE_COORDINATES);

  // Undo puts vertex 0 back and raises the count again, but does not restore the file's order: the
  // triangle (0, 1, 2), once first, stays last.
  gen_zbo_rvertex_undo(m);
  EXPECT_EQ(gen_zbo_rvertex_applied_count(), 0);
  EXPECT_EQ(face(m).num_indices, 12);
  EXPECT_EQ(active(m), (Indices{0, 2, 3, 0, 3, 4, 0, 4, 1, 0, 1, 2}));  // the same four triangles
  EXPECT_EQ(gen_zbo_rvertex_triangle_count(), 4);
  gen_zbo_rvertex_undo(m);  // nothing left to take back
  EXPECT_EQ(active(m), (Indices{0, 2, 3, 0, 3, 4, 0, 4, 1, 0, 1, 2}));

  // Redo takes the merge from the record that undo left in place, so no vertices need to be named
  // again.
  gen_zbo_rvertex_redo(m);
  EXPECT_EQ(gen_zbo_rvertex_applied_count(), 1);
  EXPECT_EQ(active(m), (Indices{1, 2, 3, 1, 3, 4}));
  EXPECT_EQ(gen_zbo_rvertex_record(0)->kept_vertex, 1u);
  gen_zbo_rvertex_redo(m);  // at the redo limit
  EXPECT_EQ(gen_zbo_rvertex_applied_count(), 1);
}

TEST(ZboReduction, TwoMergesUndoneInTurnRestoreEachLayout) {
  ZboRig rig;
  // A strip of four triangles over vertices 0..5.
  const Points points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 2, 0}, {1, 2, 0}};
  const Indices triangles = {0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4};
  GEN_ZBO_MODEL* m = skinned(points, {0, 1, 2, 3, 4, 5}, triangles);
  ASSERT_NE(m, nullptr);
  // Collapses (1, 3, 2) and (2, 3, 4), which hold both vertices, and leaves (0, 1, 3) and (3, 5,
  // 4).
  gen_zbo_aux_add_rvertex(m, 2, 3);
  const Indices after_first = whole(m);
  const uint16_t count_first = face(m).num_indices;
  // Starts from the result of the first merge and collapses (3, 5, 4). Its undo must therefore
  // lead back to the layout saved above, not to that of the file.
  gen_zbo_aux_add_rvertex(m, 4, 3);
  EXPECT_EQ(gen_zbo_rvertex_applied_count(), 2);
  gen_zbo_rvertex_undo(m);
  EXPECT_EQ(face(m).num_indices, count_first);
  // Compares only the part in use; the order behind the count is left open.
  EXPECT_EQ(active(m), Indices(after_first.begin(), after_first.begin() + count_first));
  gen_zbo_rvertex_undo(m);
  EXPECT_EQ(face(m).num_indices, 12);
  // Every triangle of the strip is back (in another order).
  std::vector<std::array<uint16_t, 3>> got, want;
  const Indices now = active(m);
  for (size_t i = 0; i < 12; i += 3) {
    // Triangles are compared as sets, because undo may reorder them. The three indices within a
    // triangle are not sorted, so a changed winding would still be noticed.
    std::array<uint16_t, 3> a = {now[i], now[i + 1], now[i + 2]}, b = {triangles[i], triangles[i + 1], triangles[i + 2]};
    got.push_back(a);
    want.push_back(b);
  }
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

TEST(ZboReduction, MergesThatCannotBeMadeChangeNothing) {
  ZboRig rig;
  // A fan of 32 triangles around 0: merging 0 into 1 would change 30 indices and more.
  Points points = {{0, 0, 0}};
  Indices triangles;
  for (int i = 1; i <= 33; ++i) points.push_back({static_cast<float>(i), 1, 0});
  // Triangle i is (0, i, i + 1), so the rim runs from 1 to 33 and only neighbours on it share an
  // edge.
  for (uint16_t i = 1; i <= 32; ++i) triangles.insert(triangles.end(), {0, i, static_cast<uint16_t>(i + 1)});
  std::vector<uint32_t> tv;
  for (uint32_t i = 0; i < points.size(); ++i) tv.push_back(i);
  GEN_ZBO_MODEL* m = skinned(points, tv, triangles);
  ASSERT_NE(m, nullptr);
  // Only the last triangle, (0, 32, 33), holds both vertices. The other 31 would each need an
  // index changed, more than the 30 named in the report.
  gen_zbo_aux_add_rvertex(m, 0, 33);
  EXPECT_TRUE(rig.reported("too many changed tv -> 30 , vertex 0"));
  EXPECT_EQ(gen_zbo_rvertex_applied_count(), 0);
  // The array must match in its original order, so a refused merge may not leave triangles
  // reordered either.
  EXPECT_EQ(whole(m), triangles);

  // No edge between them, and a vertex without texture vertex.
  gen_zbo_aux_add_rvertex(m, 5, 20);
  EXPECT_TRUE(rig.reported("gen_zbo_aux_add_rvertex: no texture vertex for vertex 2 -> 20"));
  gen_zbo_aux_add_rvertex(m, 40, 1);
  EXPECT_TRUE(rig.reported("gen_zbo_aux_add_rvertex: no texture vertex for vertex 1 -> 40"));
  EXPECT_EQ(gen_zbo_rvertex_applied_count(), 0);
  EXPECT_EQ(whole(m), triangles);
}

TEST(ZboReduction, AMergeThatWouldDropTrianglesOfTwoFaceGroupsIsReportedAndTakenBack) {
  ZboRig rig;
  // The fan in two face groups: merging 0 into 1 collapses (0, 1, 2) in the first and (0, 4, 1) in
  // the second, and one merge records dropped triangles of one face group only.
  ZboWriter w = zbo_skinned(kFan, {0, 1, 2, 3, 4}, {});
  w.frames[0].space_groups[0].groups[0].faces = {ZboFaceGroupSpec{8, {0, 1, 2, 0, 2, 3}},
                                                 ZboFaceGroupSpec{8, {0, 3, 4, 0, 4, 1}}};
  w.write("two.zbo");
  const int32_t n = gen_zbo_create();
  gen_zbo_load(&gen_zbos[n], "two.zbo");
  GEN_ZBO_MODEL* m = &gen_zbos[n];
  ASSERT_EQ(m->in_use, 1) << rig.errors();
  // This model does not come from skinned(), so its posed positions are set here in the same way.
  for (size_t i = 0; i < kFan.size(); ++i) std::memcpy(m->skeletal->skinned_vertices + 4 * i, kFan[i].data(), 12);
  const GEN_ZBO_MATERIAL_GROUP& g = m->frames[0].space_groups[0].material_groups[0];
  // The triangles of face group k, each as written, in sorted order: taking a merge back may reorder them.
  auto triangles = [&](int k) {
    const GEN_ZBO_FACE_GROUP& f = g.face_groups[k];
    std::vector<std::array<uint16_t, 3>> out;
    for (int32_t i = 0; i + 2 < f.num_indices; i += 3) out.push_back({f.indices[i], f.indices[i + 1], f.indices[i + 2]});
    std::sort(out.begin(), out.end());
    return out;
  };
  using Triangles = std::vector<std::array<uint16_t, 3>>;
  gen_zbo_aux_add_rvertex(m, 0, 1);
  EXPECT_TRUE(rig.reported("different hmgr ")) << rig.errors();
  EXPECT_EQ(gen_zbo_rvertex_applied_count(), 0);
  // Each face group would have lost one triangle. Both must be back at six indices, including the
  // group whose triangle was dropped before the conflict was found.
  EXPECT_EQ(g.face_groups[0].num_indices, 6);
  EXPECT_EQ(g.face_groups[1].num_indices, 6);
  EXPECT_EQ(triangles(0), (Triangles{{0, 1, 2}, {0, 2, 3}}));
  EXPECT_EQ(triangles(1), (Triangles{{0, 3, 4}, {0, 4, 1}}));
}

TEST(ZboReduction, SharedVertexIsReportedAndItsLastTextureVertexTaken) {
  ZboRig rig;
  // Texture vertices 0 and 3 both refer to skinned vertex 0.
  GEN_ZBO_MODEL* m = skinned({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 0}, {0, 1, 2, 3, 2, 1});
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(gen_zbo_aux_count_vertex_uses(m, 0), 2);
  EXPECT_EQ(gen_zbo_aux_count_vertex_uses(m, 2), 1);
  gen_zbo_aux_mark_shared_vertices(m);
  const uint8_t* marks = gen_zbo_rvertex_marks(m);
  // Vertex 0 has two texture vertices and gets the shared mark; the other two have one each and
  // stay 0.
  EXPECT_EQ(std::vector<uint8_t>(marks, marks + 3), (std::vector<uint8_t>{1, 0, 0}));
  gen_zbo_aux_add_rvertex(m, 0, 1);
  EXPECT_TRUE(
      rig.reported("gen_zbo_aux_add_rvertex: more than 1 texture vertex for vertex 1 -> 0 (current 3 previous 0)"));
  EXPECT_EQ(gen_zbo_rvertex_record(0)->removed_texture_vertex, 3);
  // Texture vertex 3 sits in the second triangle with 1: that triangle collapses.
  EXPECT_EQ(active(m), (Indices{0, 1, 2}));
}

TEST(ZboReduction, WalkCountsGroupsEdgesAndIndices) {
  ZboRig rig;
  GEN_ZBO_MODEL* m = skinned(kFan, {0, 1, 2, 3, 4}, kFanTriangles);
  ASSERT_NE(m, nullptr);
  struct Case {
    int32_t mode, a, b, result;
  };
  // In the fan, 2-0 and 4-3 are edges, while 1-3 and 2-4 share no triangle. Edge 2-0 belongs to
  // two triangles and still gives 1. Mode 5 gives the 12 indices of the four triangles.
  for (const Case c : {Case{0, 0, 0, 1}, Case{0, 9, 0, 0}, Case{1, 2, 0, 1}, Case{1, 1, 3, 0}, Case{2, 4, 3, 1},
                       Case{2, 2, 4, 0}, Case{5, 0, 0, 12}}) {
    // The walk takes pointers, and mode 4 writes its answer through them, so each case gets copies
    // of its own.
    int32_t a = c.a, b = c.b;
    EXPECT_EQ(gen_zbo_aux_search_rvertex(m, c.mode, &a, &b), c.result) << c.mode << " " << c.a << " " << c.b;
  }
}

TEST(ZboReduction, DistanceSquaredReportsTheFeatureOffOncePerCall) {
  ZboRig rig;
  const float p[3] = {1, 2, 3}, q[3] = {-1, 2, 7};
  // The differences are 2, 0 and -4, so the square is 4 + 0 + 16 = 20, with no root taken.
  EXPECT_FLOAT_EQ(gen_zbo_aux_distance_squared(p, q), 20);
  EXPECT_TRUE(rig.reported("vertex reduction is off!"));
  EXPECT_EQ(rig.error_count(), 1);
  // The edge search measures every edge without a report of its own for each.
  GEN_ZBO_MODEL* m = skinned(kFan, {0, 1, 2, 3, 4}, kFanTriangles);
  ASSERT_NE(m, nullptr);
  int32_t a = -1, b = -1;
  gen_zbo_aux_search_rvertex(m, 4, &a, &b);
  // One report from the direct call above and one for the whole search, however many edges it
  // measures.
  EXPECT_EQ(rig.error_count(), 2);
}

TEST(ZboReduction, HintTakesTheShortestEdgeWithAnUnmarkedEnd) {
  // Two triangles (0, 1, 2) and (1, 3, 2); squared edges in walk order: 0-1 1, 1-2 5, 2-0 4, 1-3 9,
  // 3-2 2, 2-1 5.
  const Points points = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {1, 3, 0}};
  // marks has one byte per vertex. a is the vertex the hint would remove and b the one it keeps;
  // -1 in both means that no edge qualifies.
  struct Case {
    const char* name;
    std::vector<uint8_t> marks;
    int32_t a, b;
  };
  // With only vertex 0 marked, edge 0-1 still wins but its ends swap, so the unmarked 1 is
  // removed. With 0 and 1 marked that edge is out, and 3-2 with square 2 is the next shortest.
  const Case cases[] = {
      {"shortest edge", {0, 0, 0, 0}, 0, 1},
      {"first end marked", {2, 0, 0, 0}, 1, 0},
      {"both ends marked", {2, 1, 0, 0}, 3, 2},
      {"all marked", {1, 1, 1, 1}, -1, -1},
  };
  for (const Case& c : cases) {
    ZboRig rig;
    GEN_ZBO_MODEL* m = skinned(points, {0, 1, 2, 3}, {0, 1, 2, 1, 3, 2});
    ASSERT_NE(m, nullptr);
    // Set before the search, since either kind of mark, 1 or 2, keeps a vertex from being removed.
    std::memcpy(gen_zbo_rvertex_marks(m), c.marks.data(), 4);
    int32_t a = -1, b = -1;
    gen_zbo_aux_search_rvertex(m, 4, &a, &b);
    EXPECT_EQ(a, c.a) << c.name;
    EXPECT_EQ(b, c.b) << c.name;
    // Runs on the same marks as the search above, so it must merge the very pair found there, or
    // nothing at all when none was found.
    gen_zbo_rvertex_hint(m);
    EXPECT_EQ(gen_zbo_rvertex_applied_count(), c.a == -1 ? 0 : 1) << c.name;
    if (c.a != -1) {
      EXPECT_EQ(gen_zbo_rvertex_record(0)->removed_vertex, static_cast<uint32_t>(c.a)) << c.name;
    }
  }
  // Of two equal edges the first found wins.
  ZboRig rig;
  // Edges 0-1 and 2-0 both have square 1, and 0-1 comes first in the walk.
  GEN_ZBO_MODEL* m = skinned({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, {0, 1, 2});
  int32_t a = -1, b = -1;
  gen_zbo_aux_search_rvertex(m, 4, &a, &b);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
}

TEST(ZboReduction, StateFollowsOneModel) {
  ZboRig rig;
  GEN_ZBO_MODEL* first = skinned(kFan, {0, 1, 2, 3, 4}, kFanTriangles, "a.zbo");
  GEN_ZBO_MODEL* second = skinned(kFan, {0, 1, 2, 3, 4}, kFanTriangles, "b.zbo");
  ASSERT_NE(second, nullptr);
  // Taken again by its slot after the second load, rather than relying on the pointer from before
  // it.
  first = &gen_zbos[0];
  gen_zbo_aux_add_rvertex(first, 0, 1);
  EXPECT_EQ(gen_zbo_rvertex_applied_count(), 1);
  // Naming another model moves the reduction over to it with no merges applied. The undo therefore
  // finds nothing to take back and must not use the first model's record on the second.
  gen_zbo_rvertex_undo(second);  // not the model the merge was made on
  EXPECT_EQ(whole(second), kFanTriangles);
  EXPECT_EQ(gen_zbo_rvertex_applied_count(), 0);
}

TEST(ZboBlockVertexFile, WrittenAndReadBack) {
  ZboRig rig;
  GEN_ZBO_MODEL* m = skinned(kFan, {0, 1, 2, 3, 4}, kFanTriangles);
  ASSERT_NE(m, nullptr);
  gen_zbo_aux_block_vertex_save(m, "none.blk");
  // A save with no blocked vertex makes no file at all, not one with a count of zero.
  EXPECT_FALSE(rig.folder.read("none.blk").has_value()) << "nothing blocked, no file";
  uint8_t* marks = gen_zbo_rvertex_marks(m);
  marks[1] = GEN_ZBO_VERTEX_BLOCKED;
  // Only the blocked bit goes into the file. The shared bit set here is lost, so vertex 3 reads
  // back as 2 below, not 3.
  marks[3] = GEN_ZBO_VERTEX_BLOCKED | GEN_ZBO_VERTEX_SHARED;
  gen_zbo_aux_block_vertex_save(m, "two.blk");
  EXPECT_EQ(rig.folder.read("two.blk").value_or(""), block_vertex_bytes(1234567, {1, 3}));
  // Four words of four bytes: magic, the count 2, and the vertices 1 and 3.
  EXPECT_EQ(rig.folder.read("two.blk").value_or("").size(), 16u);
  EXPECT_NE(rig.history().find("eeeeeeeee\na 0 s 5\na 1 s 5\na 2 s 5\na 3 s 5\na 4 s 5\naaaaaaaaaaaaaaaaaa\n"),
            std::string::npos);

  // Marking shared vertices writes the marks anew. Blocked vertices have to be loaded after it, or
  // they are lost.
  gen_zbo_aux_mark_shared_vertices(m);  // clears the blocked bits
  EXPECT_EQ(marks[1], 0);
  gen_zbo_aux_block_vertex_load("two.blk");
  EXPECT_EQ(std::vector<uint8_t>(marks, marks + 5), (std::vector<uint8_t>{0, 2, 0, 2, 0}));
}

TEST(ZboBlockVertexFile, BadFilesAreReportedAndSetNothing) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  // The head is two words, 8 bytes, and the second case cuts it at 6. The fan's last vertex is 4,
  // so 5 is one too far. The last case announces two numbers but ends after the first, at 12
  // bytes.
  const Case cases[] = {
      {"wrong magic", block_vertex_bytes(1234568, {1}), "gen_zbo_aux_block_vertex_load: wrong file type bad.blk"},
      {"short head", block_vertex_bytes(1234567, {}).substr(0, 6), "wrong file type bad.blk"},
      {"number past the vertices", block_vertex_bytes(1234567, {1, 5}), "damaged file bad.blk"},
      {"count past the file", block_vertex_bytes(1234567, {1, 2}).substr(0, 12), "damaged file bad.blk"},
  };
  for (const Case& c : cases) {
    ZboRig rig;
    GEN_ZBO_MODEL* m = skinned(kFan, {0, 1, 2, 3, 4}, kFanTriangles);
    ASSERT_NE(m, nullptr);
    file_write("bad.blk", c.bytes);
    gen_zbo_rvertex_marks(m);  // the reduction works on this model
    gen_zbo_aux_block_vertex_load("bad.blk");
    EXPECT_TRUE(rig.reported(c.message)) << c.name << rig.errors();
    const uint8_t* marks = gen_zbo_rvertex_marks(m);
    // In both damaged files the first number, 1, is valid, yet it may not be marked either: a file
    // is taken whole or not at all.
    EXPECT_EQ(std::vector<uint8_t>(marks, marks + 5), std::vector<uint8_t>(5, 0)) << c.name;
  }
  // No model is loaded under this rig; the file that cannot be opened is reported even so.
  ZboRig rig;
  gen_zbo_aux_block_vertex_load("missing.blk");
  EXPECT_TRUE(rig.reported("gen_zbo_aux_block_vertex_load: cant open the file missing.blk"));
}

TEST(ZboBlockVertexFile, AFileThatCannotBeMadeIsReported) {
  ZboRig rig;
  GEN_ZBO_MODEL* m = skinned(kFan, {0, 1, 2, 3, 4}, kFanTriangles);
  ASSERT_NE(m, nullptr);
  // At least one vertex has to be blocked, since otherwise the save makes no file and would never
  // reach the failing path.
  gen_zbo_rvertex_marks(m)[1] = GEN_ZBO_VERTEX_BLOCKED;
  gen_zbo_aux_block_vertex_save(m, "nowhere/two.blk");
  EXPECT_TRUE(rig.reported("gen_zbo_aux_block_vertex_save: cant create the file nowhere/two.blk")) << rig.errors();
}

}  // namespace
