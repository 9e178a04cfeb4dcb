// The ZBO reader and model table on generated files.
#include "gen_zbo.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <functional>

#include "gen_info.h"

#include "zbo_fixture.h"

namespace {

// Takes a free record and loads the named file into it. A refused load still gives a non-null
// pointer, so callers test in_use; nullptr means that gen_zbo_create gave no record. The return
// indexes gen_zbos afresh, because loading references can grow the table and leave the earlier
// address behind.
GEN_ZBO_MODEL* load_new(const char* name) {
  const int32_t n = gen_zbo_create();
  if (n < 0) return nullptr;
  gen_zbo_load(&gen_zbos[n], name);
  return &gen_zbos[n];
}

// Two frames; frame 0 an inner root over two leaves, its second space group with every kind of
// encoded vertex; a skeleton of two bones, two frames and three weights; one material.
ZboWriter full_model() {
  // The fixture's leaf stays node 0; leaf 1 and then the root, node 2, are pushed after it. The
  // reader insists that children stand before their parent, so the root comes last. The tests and
  // the damage cases rely on these positions and counts, so an added node, group or weight shifts
  // their limits.
  ZboWriter w = zbo_fixture_d();
  ZboFrameSpec& f = w.frames[0];
  ZboNodeSpec second_leaf;
  second_leaf.indices = {1};
  ZboNodeSpec root;
  root.flags = 1;
  root.min = {-2, -3, -4};
  root.max = {5, 6, 7};
  root.indices = {0, 1};
  f.nodes.push_back(second_leaf);
  f.nodes.push_back(root);
  ZboMaterialGroupSpec all;
  // Properties 7 sets the three size bits, so a vertex takes 3 + 3 + 2 + 3 = 11 floats. Two
  // vertices make 22 floats, from 0.5 to 21.5, and the face indices stay within those two.
  all.properties = 7;
  all.material = 1;
  all.faces = {ZboFaceGroupSpec{9, {1, 0, 1}}};
  for (int i = 0; i < 2 * 11; ++i) all.vertices.push_back(static_cast<float>(i) + 0.5f);
  ZboMaterialGroupSpec skinned;
  // In this skinned group the face indices count the skeleton's texture vertices from
  // first_texture_vertex on: 0, 1, 0 mean texture vertices 1, 2, 1, and 2 is the last of the three
  // set below.
  skinned.properties = 0x12;
  skinned.first_texture_vertex = 1;
  skinned.faces = {ZboFaceGroupSpec{8, {0, 1, 0}}};
  f.space_groups.push_back(ZboSpaceGroupSpec{{all, skinned}, {3}, {}, {4, 5}});
  f.collision_spheres = 2;
  w.frames.push_back(zbo_fixture_d().frames[0]);
  ZboSkeletonSpec& k = w.skeleton;
  k.bones = {7, 8};
  k.frames = 2;
  k.skinned_vertices = 2;
  // The order is vertex, bone, x, y, z, w. Weights of one vertex stand side by side, which the
  // next_same_vertex marks need: vertex 0 is shared half and half by bones 0 and 1, vertex 1 hangs
  // wholly on bone 1.
  k.weights = {{0, 0, 1, 2, 3, 0.5f}, {0, 1, 4, 5, 6, 0.5f}, {1, 1, 7, 8, 9, 1}};
  k.texture_vertices = {{1, 0.25f, 0.75f}, {0, 0.5f, 1}, {1, 1, 0}};
  k.matrices = {zbo_identity_bone(), zbo_identity_bone(), zbo_translation_bone(1, 2, 3), zbo_identity_bone()};
  ZboMaterialSpec m;
  m.red = 10, m.green = 20, m.blue = 30, m.opacity = 40, m.properties = 0x80;
  m.wire_size = 1.5f;
  m.detail_matrix[4] = 0.25f;
  m.maps[0].amount = 0.75f;
  m.maps[4].amount = 2;
  m.maps[5].amount = 3;
  w.materials = {m};
  return w;
}

// The size is checked before the load, so that a changed writer layout shows up as such and not as
// a reader failure. Counts are asserted before their arrays are indexed, as a wrong count could
// send the test past the end.
TEST(ZboLoad, FixtureDReadsEveryBlock) {
  ZboRig rig;
  const std::string bytes = zbo_fixture_d().bytes();
  ASSERT_EQ(bytes.size(), 142u);
  file_write("d.zbo", bytes);
  GEN_ZBO_MODEL* m = load_new("d.zbo");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(rig.errors(), "");
  ASSERT_EQ(m->in_use, 1);
  EXPECT_STREQ(m->name, "d.zbo");
  EXPECT_EQ(m->version, 0x116);
  ASSERT_EQ(m->num_frames, 1);
  const GEN_ZBO_FRAME& f = m->frames[0];
  ASSERT_EQ(f.num_nodes, 1);
  EXPECT_EQ(f.nodes[0].box_max[1], 1.0f);
  ASSERT_EQ(f.nodes[0].num_indices, 1);
  ASSERT_EQ(f.num_space_groups, 1);
  const GEN_ZBO_MATERIAL_GROUP& g = f.space_groups[0].material_groups[0];
  ASSERT_EQ(g.num_face_groups, 1);
  ASSERT_EQ(g.num_encoded_vertices, 3);
  EXPECT_EQ(std::vector<float>(g.encoded_vertices, g.encoded_vertices + 9),
            (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
  const GEN_ZBO_FACE_GROUP& fg = g.face_groups[0];
  EXPECT_EQ(std::vector<uint16_t>(fg.indices, fg.indices + fg.num_indices), (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_EQ(fg.display_list, -1);
  EXPECT_EQ(fg.vertex_list, nullptr);
  // The skeletal record exists even with zero bones, so its presence does not mean that the model
  // is skinned; num_bones does. Materials, by contrast, stay null when the file has none.
  ASSERT_NE(m->skeletal, nullptr);
  EXPECT_EQ(m->skeletal->num_bones, 0);
  EXPECT_EQ(m->materials, nullptr);
  // Record numbers start at 0, so 0 is a hit and -1 a miss. Names in a file's reference list,
  // unlike the ones passed here, are lowered before the lookup.
  EXPECT_EQ(gen_zbo_search("d.zbo"), 0);
  EXPECT_EQ(gen_zbo_search("D.zbo"), -1);  // case counts
}

TEST(ZboLoad, FullModelKeepsTreeGroupsSkeletonAndMaterial) {
  ZboRig rig;
  full_model().write("full.zbo");
  GEN_ZBO_MODEL* m = load_new("full.zbo");
  ASSERT_EQ(m->in_use, 1) << rig.errors();
  EXPECT_EQ(rig.error_count(), 0) << rig.errors();
  ASSERT_EQ(m->num_frames, 2);
  const GEN_ZBO_FRAME& f = m->frames[0];
  ASSERT_EQ(f.num_nodes, 3);
  const GEN_ZBO_NODE& root = f.nodes[2];
  EXPECT_EQ(root.flags, 1);
  EXPECT_EQ(root.box_min[2], -4.0f);
  EXPECT_EQ(root.box_max[0], 5.0f);
  EXPECT_EQ(std::vector<uint16_t>(root.indices, root.indices + 2), (std::vector<uint16_t>{0, 1}));
  int32_t groups[4];
  EXPECT_EQ(gen_zbo_root_space_groups(&f, groups, 4), 2);
  EXPECT_EQ(groups[1], 1);

  const GEN_ZBO_SPACE_GROUP& sg = f.space_groups[1];
  ASSERT_EQ(sg.num_material_groups, 2);
  EXPECT_EQ(sg.num_collision_indices, 1);
  EXPECT_EQ(sg.collision_indices[0], 3);
  EXPECT_EQ(sg.num_reference_indices, 2);
  EXPECT_EQ(sg.reference_indices[1], 5);
  const GEN_ZBO_MATERIAL_GROUP& all = sg.material_groups[0];
  EXPECT_EQ(gen_mgr_vertex_size(&all), 44);
  EXPECT_EQ(all.encoded_vertices[21], 21.5f);  // the last float of the second vertex
  EXPECT_EQ(all.face_groups[0].properties, 9);
  const GEN_ZBO_MATERIAL_GROUP& skinned = sg.material_groups[1];
  EXPECT_EQ(skinned.first_texture_vertex, 1u);
  EXPECT_EQ(skinned.encoded_vertices, nullptr);
  EXPECT_EQ(f.num_collision_spheres, 2);
  EXPECT_EQ(f.collision_spheres[7], 7.0f);
  EXPECT_EQ(m->frames[1].num_nodes, 1);

  const GEN_ZBO_SKELETAL& k = *m->skeletal;
  EXPECT_EQ(k.num_bones, 2);
  EXPECT_EQ(k.bones[1], 8);
  ASSERT_EQ(k.num_weights, 3);
  EXPECT_EQ(k.weights[1].x, 4.0f);
  EXPECT_EQ(k.weights[1].w, 0.5f);
  EXPECT_EQ(k.weights[1].bone, 1);
  // The same-vertex marks and the end record.
  EXPECT_EQ(k.weights[0].next_same_vertex, 1);
  EXPECT_EQ(k.weights[1].next_same_vertex, 0);
  EXPECT_EQ(k.weights[2].next_same_vertex, 0);
  // One record past num_weights closes the list. Its vertex matches no real one, so weight 2 can
  // be compared with its successor like the others and gets mark 0, just as weight 1 does before
  // the change to vertex 1.
  EXPECT_EQ(k.weights[3].vertex, 0xFFFFFFFFu);
  EXPECT_EQ(k.texture_vertices[0].vertex, 1u);
  EXPECT_EQ(k.texture_vertices[0].v, 0.75f);
  // A bone matrix has 12 floats, so frame 1 starts at 1 x 2 bones x 12 = 24, and its translation
  // begins at float 9 of the matrix.
  EXPECT_EQ(k.matrices[24 + 9], 1.0f);  // frame 1, bone 0, translation x
  EXPECT_EQ(k.normals, nullptr);

  ASSERT_NE(m->materials, nullptr);
  const GEN_ZO2_MATERIAL& mat = m->materials[0];
  EXPECT_EQ(mat.red, 10);
  EXPECT_EQ(mat.opacity, 40);
  EXPECT_EQ(mat.properties, 0x80);
  EXPECT_EQ(mat.wire_size, 1.5f);
  EXPECT_EQ(mat.detail_texture_matrix[4], 0.25f);
  EXPECT_EQ(mat.texture_amount, 0.75f);
  EXPECT_EQ(mat.bump_amount, 2.0f);
  EXPECT_EQ(mat.env_amount, 3.0f);
  for (GEN_TEX_NUMBER t : {mat.texture, mat.detail_texture, mat.second_texture, mat.further_texture[0],
                           mat.further_texture[1], mat.env_texture, mat.shadow_texture})
    EXPECT_EQ(t, -1);
  EXPECT_EQ(std::vector<float>(mat.texture_matrix, mat.texture_matrix + 6), (std::vector<float>{1, 0, 0, 1, 0, 0}));

  const int32_t before = rig.used();
  gen_zbo_free(m);
  EXPECT_EQ(m->in_use, 0);
  EXPECT_EQ(m->name, nullptr);
  EXPECT_LT(rig.used(), before);
}

// The size is checked both as gen_mgr_vertex_size computes it and as the reader uses it. Position
// takes 12 bytes, bit 1 adds 12, bit 2 adds 8, bit 4 adds 12 and 0x10 adds nothing: 3 gives 12 +
// 12 + 8 = 32, 0x12 gives 12 + 8 = 20.
TEST(ZboLoad, EncodedVertexSizeFollowsTheGroupBits) {
  struct Case {
    uint8_t properties;
    int32_t bytes;
  };
  for (const Case c : {Case{0, 12}, Case{1, 24}, Case{2, 20}, Case{3, 32}, Case{4, 24}, Case{7, 44}, Case{0x12, 20}}) {
    ZboRig rig;
    ZboWriter w = zbo_fixture_d();
    ZboMaterialGroupSpec& g = w.frames[0].space_groups[0].groups[0];
    // The file gets the size bits alone, since encoded vertices in a skinned group are reported as
    // an error; the 0x10 bit reaches just the probe below.
    g.properties = static_cast<uint8_t>(c.properties & 7);
    g.vertices.clear();
    // Three vertices, as the faces use indices 0 to 2. At 44 bytes that is 3 x 44 / 4 = 33 floats,
    // each holding its own index, so the last one read back must be 32.
    for (int i = 0; i < 3 * c.bytes / 4; ++i) g.vertices.push_back(static_cast<float>(i));
    // A second group after it shows the reader kept its place.
    ZboMaterialGroupSpec after = zbo_fixture_d().frames[0].space_groups[0].groups[0];
    after.vertices[8] = 42;
    w.frames[0].space_groups[0].groups.push_back(after);
    w.write("v.zbo");
    GEN_ZBO_MODEL* m = load_new("v.zbo");
    ASSERT_EQ(m->in_use, 1) << int(c.properties) << rig.errors();
    GEN_ZBO_MATERIAL_GROUP probe{};
    probe.properties = c.properties;
    EXPECT_EQ(gen_mgr_vertex_size(&probe), c.bytes) << int(c.properties);
    const GEN_ZBO_MATERIAL_GROUP& read = m->frames[0].space_groups[0].material_groups[0];
    EXPECT_EQ(read.encoded_vertices[3 * c.bytes / 4 - 1], static_cast<float>(3 * c.bytes / 4 - 1));
    EXPECT_EQ(m->frames[0].space_groups[0].material_groups[1].encoded_vertices[8], 42.0f);
  }
}

TEST(ZboLoad, SwapTextureCoordinatesSwapsAndScalesPositionYAndZ) {
  GEN_ZBO_MATERIAL_GROUP g{};
  g.properties = 2;
  g.num_encoded_vertices = 2;
  // Properties 2 means five floats a vertex: x, y, z, u, v. The new y is the old z times the first
  // factor, the new z the old y times the second: 1, 2, 3 becomes 1, 3 x 10, 2 x 100. The second
  // vertex shows that the stride is right.
  float v[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  g.encoded_vertices = v;
  gen_mgr_swap_texture_coordinates(&g, 10, 100);
  EXPECT_EQ(std::vector<float>(v, v + 10), (std::vector<float>{1, 30, 200, 4, 5, 6, 80, 700, 9, 10}));
}

// One way to spoil a good model: change works on a fresh full_model before it is written. The name
// labels failures, but the loop also picks out the zero-length case by it, so renaming that case
// changes which checks run.
struct Refusal {
  const char* name;
  std::function<void(ZboWriter&)> change;
  const char* message;
};

TEST(ZboLoad, DamagedFilesAreRefusedWithTheirReportAndNothingKept) {
  // The index cases use the first value past the end, to catch a limit that is off by one: space
  // group 2 of 2, encoded vertex 3 of 3, skinned vertex 2 of 2, bone 2 of 2. Materials count from
  // 1, so with one material 1 is good and 2 is not. Node 2 naming itself as a child is refused
  // too, which keeps loops out of the tree.
  const Refusal cases[] = {
      {"old version", [](ZboWriter& w) { w.version = 0x115; }, "wrong file version (0x115) in file bad.zbo"},
      {"no frames", [](ZboWriter& w) { w.frame_count = 0; }, "there should be at least 1 frame in bad.zbo"},
      {"occluder", [](ZboWriter& w) { w.frames[0].occluders = 1; }, "occluders not supported yet -> bad.zbo"},
      {"child not below its node", [](ZboWriter& w) { w.frames[0].nodes[2].indices = {0, 2}; }, "child node out of range"},
      {"space group", [](ZboWriter& w) { w.frames[0].nodes[1].indices = {2}; }, "space group out of range"},
      {"encoded vertex", [](ZboWriter& w) { w.frames[0].space_groups[0].groups[0].faces[0].indices[1] = 3; },
       "encoded vertex out of range"},
      {"texture vertex",
       [](ZboWriter& w) { w.frames[0].space_groups[1].groups[1].faces[0].indices[0] = 2; },  // 2 + first 1
       "texture vertex out of range"},
      {"skinned vertex of a texture vertex", [](ZboWriter& w) { w.skeleton.texture_vertices[2].vertex = 2; },
       "skinned vertex out of range"},
      {"weight vertex", [](ZboWriter& w) { w.skeleton.weights[2].vertex = 2; }, "vertex weight out of range"},
      {"weight bone", [](ZboWriter& w) { w.skeleton.weights[0].bone = 2; }, "vertex weight out of range"},
      {"material", [](ZboWriter& w) { w.frames[0].space_groups[1].groups[0].material = 2; }, "material out of range"},
      {"frame reference", [](ZboWriter& w) { w.frames[0].references = {ZboFrameReferenceSpec{}}; },
       "frame reference out of range"},
      {"bones without frames",
       [](ZboWriter& w) {
         // Two bones times zero frames make zero matrices, so the matrices go as well; otherwise
         // the file would also disagree with its own counts and the case would test two faults at
         // once.
         w.skeleton.frames = 0;
         w.skeleton.matrices.clear();
       },
       "bones without skeletal frames in file bad.zbo"},
      {"skinned group without a skeleton", [](ZboWriter& w) { w.skeleton = ZboSkeletonSpec{}; },
       "texture vertex out of range"},
      {"zero-length name", [](ZboWriter& w) { w.materials[0].maps[2].length = 0; },
       "lenght cant be 0 in bad.zbo"},
  };
  for (const Refusal& c : cases) {
    ZboRig rig;
    ZboWriter w = full_model();
    c.change(w);
    w.write("bad.zbo");
    const int32_t n = gen_zbo_create();
    gen_zbo_load(&gen_zbos[n], "bad.zbo");
    EXPECT_TRUE(rig.reported(c.message)) << c.name << "\n" << rig.errors();
    if (std::string(c.name) == "zero-length name") continue;  // only a report: the map is absent
    EXPECT_EQ(gen_zbos[n].in_use, 0) << c.name;
    EXPECT_EQ(gen_zbos[n].name, nullptr) << c.name;
    EXPECT_EQ(gen_zbo_search("bad.zbo"), -1) << c.name;
    // The report's own buffers are made by the first; a second refusal must leave nothing behind.
    const int32_t before = rig.used();
    gen_zbo_load(&gen_zbos[n], "bad.zbo");
    EXPECT_EQ(rig.used(), before) << c.name << ": the partial model is freed";
  }
}

TEST(ZboLoad, EveryCutOfTheFileIsRefusedWithoutAnOverrun) {
  const std::string bytes = full_model().bytes();
  ZboRig rig;
  const int32_t n = gen_zbo_create();
  int32_t before = -1;
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    file_write("cut.zbo", bytes.substr(0, cut));
    gen_zbo_load(&gen_zbos[n], "cut.zbo");
    ASSERT_EQ(gen_zbos[n].in_use, 0) << cut;
    // Taken after the first refusal and not before the loop, because the first report allocates
    // buffers that stay in use and would look like a leak.
    if (before < 0) before = rig.used();
  }
  EXPECT_EQ(rig.used(), before) << "refused loads leave nothing behind";
  EXPECT_NE(rig.errors().find("gen_zbo_load: file cut.zbo ends inside a block"), std::string::npos);
  // Loading the whole file into the same record shows that the refusals came from the missing
  // bytes and left the record usable.
  file_write("cut.zbo", bytes);
  gen_zbo_load(&gen_zbos[n], "cut.zbo");
  EXPECT_EQ(gen_zbos[n].in_use, 1);
}

TEST(ZboLoad, SkinnedGroupWithEncodedVerticesIsReportedAndRead) {
  ZboRig rig;
  ZboWriter w = full_model();
  ZboMaterialGroupSpec& g = w.frames[0].space_groups[1].groups[1];
  // This mistake is reported but does not stop the load. The 12 + 8 = 20 bytes must still be
  // consumed, or the blocks after them would be read from the wrong place.
  g.vertices = {1, 2, 3, 4, 5};  // one vertex of x, y, z, u, v
  w.write("enc.zbo");
  GEN_ZBO_MODEL* m = load_new("enc.zbo");
  EXPECT_TRUE(rig.reported("there cant be encoded vertices in an skeletal animation, file enc.zbo frame 0 material group 1"));
  ASSERT_EQ(m->in_use, 1);
  EXPECT_EQ(m->frames[0].space_groups[1].material_groups[1].encoded_vertices[4], 5.0f);
}

TEST(ZboStore, LifeCycleAndItsReports) {
  // The set-up is done by hand here, because the first calls have to come before gen_zbo_init.
  TempFolder folder;
  IoLibrary library(0);
  gen_info_init();
  EXPECT_EQ(gen_zbo_create(), -1);
  GEN_ZBO_MODEL record{};
  gen_zbo_load(&record, "x.zbo");
  gen_zbo_init();
  gen_zbo_init();
  gen_zbo_load(nullptr, "x.zbo");
  const int32_t n = gen_zbo_create();
  EXPECT_EQ(n, 0);
  EXPECT_EQ(gen_zbos_count, 50);
  gen_zbo_load(&gen_zbos[n], "none.zbo");
  EXPECT_EQ(gen_zbos[n].in_use, 0);
  EXPECT_EQ(gen_zbo_create(), 0) << "a refused load leaves the record free";
  const std::string errors = folder.read("error.txt").value_or("");
  for (const char* text :
       {"gen_zbo_create: zbo system is not inited", "gen_zbo_load: zbo system is not inited -> x.zbo",
        "gen_zbo_init: already inited", "gen_zbo_load: not a valid pointer for loading -> x.zbo",
        "gen_zbo_load: cant load file none.zbo. HINT: make sure it actually exists in the directory."})
    EXPECT_NE(errors.find(text), std::string::npos) << text;
  gen_zbo_deinit();
  EXPECT_FALSE(gen_zbo_is_inited());
  EXPECT_EQ(gen_zbos, nullptr);
  gen_info_deinit();
}

// A references B twice; B is loaded once.
ZboWriter referring(const std::vector<std::string>& names) {
  // Gives the fixture a list of referenced files and one frame reference to each entry. A frame
  // reference holds a position in that list, not a record number; the loader turns the list itself
  // into record numbers. Matrix float 12 repeats the position, so that a test can tell the
  // references apart.
  ZboWriter w = zbo_fixture_d();
  w.references = names;
  for (size_t i = 0; i < names.size(); ++i) {
    ZboFrameReferenceSpec r;
    r.reference = static_cast<uint16_t>(i);
    r.matrix[12] = static_cast<float>(i);
    w.frames[0].references.push_back(r);
  }
  return w;
}

TEST(ZboReferences, SharedByNameAndKeptByNumberWhileTheTableGrows) {
  ZboRig rig;
  zbo_fixture_d().write("b.zbo");
  zbo_fixture_d().write("c.zbo");
  referring({"B.ZBO", "sub\\b.zbo", ""}).write("a.zbo");
  // 49 records in use, so that B's record grows the table under A's load.
  for (int i = 0; i < 49; ++i) ASSERT_EQ(load_new("c.zbo")->in_use, 1);
  // This is the last of the 50 records, so B takes record 50 and the table grows to 100 in the
  // middle of A's load. The loader was handed an address in the old table, yet the rest of A must
  // land in record 49 of the new one.
  const int32_t a = gen_zbo_create();
  ASSERT_EQ(a, 49);
  gen_zbo_load(&gen_zbos[a], "a.zbo");
  EXPECT_EQ(rig.error_count(), 0) << rig.errors();
  EXPECT_EQ(gen_zbos_count, 100);
  const GEN_ZBO_MODEL& m = gen_zbos[a];
  ASSERT_EQ(m.in_use, 1);
  EXPECT_STREQ(m.name, "a.zbo");
  // Both names come out as "b.zbo" (lower case, last component), loaded once into record 50.
  EXPECT_EQ(m.references[0], 50);
  EXPECT_EQ(m.references[1], 50);
  EXPECT_STREQ(gen_zbos[50].name, "b.zbo");
  // An empty name keeps its place in the list with 0xFFFF, so the positions used by the frame
  // references do not shift.
  EXPECT_EQ(m.references[2], 0xFFFF);
  EXPECT_EQ(m.frames[0].references[1].matrix[12], 1.0f);
}

TEST(ZboReferences, ReferencedModelLoadsOnDemandOnce) {
  ZboRig rig;
  zbo_fixture_d().write("b.zbo");
  referring({"b.zbo", "B.zbo"}).write("a.zbo");
  GEN_ZBO_MODEL* a = load_new("a.zbo");
  ASSERT_EQ(a->in_use, 1) << rig.errors();
  const int32_t b = gen_zbo_search("b.zbo");
  ASSERT_EQ(b, 1);
  EXPECT_EQ(gen_zbos[0].references[0], 1);
  EXPECT_EQ(gen_zbos[0].references[1], 1);
  // Two spellings of one file made one record: the next free number is 2, not 3.
  EXPECT_EQ(gen_zbo_create(), 2);
}

TEST(ZboReferences, CyclesAreRefused) {
  ZboRig rig;
  referring({"self.zbo"}).write("self.zbo");
  referring({"q.zbo"}).write("p.zbo");
  referring({"p.zbo"}).write("q.zbo");
  GEN_ZBO_MODEL* self = load_new("self.zbo");
  EXPECT_EQ(self->in_use, 0);
  EXPECT_TRUE(rig.reported("gen_zbo_load: self.zbo refers to itself through self.zbo"));
  GEN_ZBO_MODEL* p = load_new("p.zbo");
  EXPECT_EQ(p->in_use, 0);
  // The report names the file whose reference closes the circle, then the model that was already
  // loading. Refusing q makes p fail with it, and q's record is given up as well.
  EXPECT_TRUE(rig.reported("gen_zbo_load: q.zbo refers to itself through p.zbo"));
  EXPECT_EQ(gen_zbo_search("q.zbo"), -1);
  const int32_t before = rig.used();
  gen_zbo_load(p, "p.zbo");
  EXPECT_EQ(p->in_use, 0);
  EXPECT_EQ(rig.used(), before);
}

// Loads and draws that are refused or cut short, each in its own words.
TEST(ZboLoad, LongNamesNamelessDetailsDeepNestingAndUnusableRecordsAreReported) {
  ZboRig rig;
  // A chain of references one deeper than the loads may nest.
  for (int i = 0; i <= 16; ++i) {
    // Files n0 to n15 refer to the next one and n16 to nothing, so the chain ends and the refusal
    // is about depth, not about a circle. From n0, n16 is the sixteenth nested load.
    ZboWriter w = zbo_fixture_d();
    if (i < 16) {
      w = referring({"n" + std::to_string(i + 1) + ".zbo"});
    }
    w.write("n" + std::to_string(i) + ".zbo");
  }
  // One folder name of 200 letters is within the usual limit of 255, yet the 206 characters of
  // folder and file leave no room for a texture name. The model still loads, without that texture.
  const std::string folder(200, 'd');
  std::filesystem::create_directory(folder);
  ZboWriter named = zbo_fixture_d();
  ZboMaterialSpec texture;
  texture.maps[0].name = "wall.tga";
  named.materials = {texture};
  named.frames[0].space_groups[0].groups[0].material = 1;
  named.write(folder + "/m.zbo");
  ZboWriter detail = zbo_fixture_d();
  ZboMaterialSpec nameless;
  nameless.maps[2] = {0.5f, "C:\\ART\\"};  // a folder only: the entry is there, its file name is empty
  // Entry 3 is the opacity map that belongs to the detail map in entry 2. It is noted in
  // detail_has_opacity_map although entry 2 yields no texture, and that mismatch is what gets
  // reported.
  nameless.maps[3] = {0.5f, "mask.tga"};
  detail.materials = {nameless};
  detail.write("detail.zbo");
  GEN_ZBO_MODEL unused{};
  struct Case {
    const char* what;
    std::function<void()> call;
    std::string text;
  };
  const Case cases[] = {
      {"references nested too deep", [] { load_new("n0.zbo"); },
       "gen_zbo_load: references nested too deep at n16.zbo in file n15.zbo"},
      {"a model name with no room for its texture names",
       [&] {
         GEN_ZBO_MODEL* m = load_new((folder + "/m.zbo").c_str());
         EXPECT_EQ(m->in_use, 1);
         EXPECT_EQ(m->materials[0].texture, -1) << "no name is made from the entry";
       },
       "gen_zbo_load: name too long for texture_filename in file " + folder + "/m.zbo -> " + folder + "/m.zbo"},
      {"a detail opacity map under a nameless detail",
       [] {
         GEN_ZBO_MODEL* m = load_new("detail.zbo");
         EXPECT_EQ(m->in_use, 1);
         EXPECT_EQ(m->materials[0].detail_has_opacity_map, 1);
       },
       "gen_zbo_load: there should be a detail texture map when there's a detail opacity map in filename detail.zbo"},
      {"drawing no model", [] { gen_zbo_draw(nullptr, 0); }, "gen_zbo_draw: NULL model"},
      {"drawing a record not in use", [&] { gen_zbo_draw(&unused, 0); }, "gen_zbo_draw: model not in use"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The log keeps growing over the cases, so the search starts at its length before the call; an
    // earlier case's report cannot pass for this one.
    const size_t before = rig.errors().size();
    c.call();
    EXPECT_NE(rig.errors().substr(before).find(c.text), std::string::npos) << rig.errors().substr(before);
  }
}

}  // namespace
